/*
 * A first-in, first-out queue of bank-password changes. TakeOldest pops the front, or returns
 * nothing when the queue is empty. Forget removes an asker but keeps its changes. One static
 * instance is shared by all callers.
 */
#include "lobby/BankPasswordChanges.h"

std::optional<CBankPasswordChanges::Change> CBankPasswordChanges::TakeOldest()
{
    if (m_changes.empty())
        return std::nullopt;
    Change oldest = std::move(m_changes.front());
    m_changes.pop_front();
    return oldest;
}

void CBankPasswordChanges::Forget(const IBankPasswordAsker* asker)
{
    for (Change& change : m_changes)
        if (change.asker == asker)
            change.asker = nullptr;
}

CBankPasswordChanges& GetBankPasswordChanges()
{
    static CBankPasswordChanges changes;
    return changes;
}
