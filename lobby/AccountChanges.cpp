/*
 * The unanswered changes sit in a deque, oldest first. An answer removes the first change of its
 * kind. A departing asker is erased from its changes, but the changes stay queued. The lobby and
 * the dialogs share one static instance.
 */
#include "lobby/AccountChanges.h"

#include <algorithm>

std::optional<CAccountChanges::Change> CAccountChanges::TakeOldest(AccountChange kind)
{
    const auto oldest = std::find_if(m_changes.begin(), m_changes.end(),
                                     [kind](const Change& change) { return change.kind == kind; });
    if (oldest == m_changes.end())
        return std::nullopt;
    // The change is moved out before erase, because erase invalidates the iterator.
    Change change = std::move(*oldest);
    m_changes.erase(oldest);
    return change;
}

void CAccountChanges::Forget(const IAccountChangeAsker* asker)
{
    for (Change& change : m_changes)
        if (change.asker == asker)
            change.asker = nullptr;
}

bool CAccountChanges::Waits(const IAccountChangeAsker* asker, AccountChange kind) const
{
    return std::any_of(m_changes.begin(), m_changes.end(),
                       [&](const Change& change) { return change.asker == asker && change.kind == kind; });
}

CAccountChanges& GetAccountChanges()
{
    static CAccountChanges changes;
    return changes;
}
