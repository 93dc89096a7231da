/*
 * Keeps the face-request queue as a vector whose front entry is the request in flight. Request
 * appends or refreshes an entry, OnReply pops the front only for the front's user, and Drop
 * removes any user's entry. Each returns the entry the caller must send next, so the sending stays
 * with the caller.
 */
#include "room/messages/FaceRequests.h"

#include <algorithm>

std::optional<CFaceRequests::Entry> CFaceRequests::Request(std::uint32_t userId, std::uint32_t faceVersion)
{
    for (Entry& entry : m_entries) {
        if (entry.userId == userId) {
            entry.faceVersion = faceVersion;
            return std::nullopt;
        }
    }
    m_entries.push_back({userId, faceVersion});
    // Only a request that lands in an empty queue goes out at once; later ones wait behind the
    // head until its reply or its user's departure.
    if (m_entries.size() == 1)
        return m_entries.front();
    return std::nullopt;
}

std::optional<CFaceRequests::Entry> CFaceRequests::OnReply(std::uint32_t userId, bool& advanced)
{
    advanced = !m_entries.empty() && m_entries.front().userId == userId;
    if (!advanced)
        return std::nullopt;
    m_entries.erase(m_entries.begin());
    if (m_entries.empty())
        return std::nullopt;
    return m_entries.front();
}

std::optional<CFaceRequests::Entry> CFaceRequests::Drop(std::uint32_t userId)
{
    const auto found =
        std::find_if(m_entries.begin(), m_entries.end(), [userId](const Entry& e) { return e.userId == userId; });
    if (found == m_entries.end())
        return std::nullopt;
    // Removing a waiting entry leaves the in-flight head alone, so nothing new is sent.
    const bool wasHead = found == m_entries.begin();
    m_entries.erase(found);
    if (!wasHead || m_entries.empty())
        return std::nullopt;
    return m_entries.front();
}
