// The room's custom-face requests (12/7): one in flight at a time, the rest waiting in
// the order they were asked for, each user at most once. The head is the request in
// flight; a reply for the head's user moves the queue on whether or not that user is
// still in the room, and a user who leaves is dropped from it (a departed head lets the
// next request go at once), so the queue never waits on someone who is gone.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

class CFaceRequests {
public:
    struct Entry {
        std::uint32_t userId = 0;
        std::uint32_t faceVersion = 0;
    };

    // Asks for a user's face: a user already queued gets the new version (nothing is
    // sent); otherwise the entry is appended. The request to send now, when the queue was
    // empty.
    std::optional<Entry> Request(std::uint32_t userId, std::uint32_t faceVersion);
    // A reply for `userId` arrived. When it is the head's, the head goes and the next
    // request to send (if any) is returned; a reply for anyone else changes nothing.
    std::optional<Entry> OnReply(std::uint32_t userId, bool& advanced);
    // A user left: dropped from the queue; the next request to send when it was the head.
    std::optional<Entry> Drop(std::uint32_t userId);
    void Clear() { m_entries.clear(); }

    bool Empty() const { return m_entries.empty(); }
    std::size_t Size() const { return m_entries.size(); }
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};
