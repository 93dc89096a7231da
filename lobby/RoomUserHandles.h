// Handles of room users for the scripts: a number that names (room, user id) and is looked
// up again on every use, so a script that keeps a handle of a user who left (or of a room
// that closed) gets nothing, never a freed record. The room forgets a handle when its user
// leaves and all of them when its user list starts again or it closes: a forgotten handle
// names nobody for good, and the user gets a new one when it comes back. Room code hands a handle to the scripts
// with each user it lists (the user list's items carry it as their data); the script
// functions that take a user handle read the user through it.
//
// GUI thread only.
#pragma once

#include "lobby/IRoomHost.h"

#include <cstdint>
#include <map>
#include <memory_resource>
#include <optional>
#include <vector>

class CRoomUserHandles {
public:
    struct Entry {
        std::uint16_t wKindID;
        std::uint16_t wServerID;
        std::uint32_t dwUserID;
    };

    // The handle of a user of the room (kind id, server id): the same number every time,
    // counted from 1.
    int HandleOf(const Entry& entry);
    std::optional<Entry> Find(std::int64_t handle) const;
    // Forgets the handle of one user, or of every user of a room.
    void Forget(const Entry& entry);
    void ForgetRoom(std::uint16_t kindId, std::uint16_t serverId);
    // The user a handle names, read from the open room; nothing when the handle is unknown,
    // the room is closed or the user left it.
    std::optional<RoomUserView> FindUser(std::int64_t handle) const;
    // The same user's record in the room's table, without a copy: read it at once (see
    // IGameRoom::PeekUserData); null where FindUser gives nothing.
    const RoomUserView* PeekUser(std::int64_t handle) const;

private:
    static std::uint64_t KeyOf(const Entry& entry);

    std::vector<Entry> m_entries;
    std::vector<bool> m_live;
    std::pmr::unsynchronized_pool_resource m_pool;  // the nodes of m_byKey
    std::pmr::map<std::uint64_t, int> m_byKey{&m_pool};
};

CRoomUserHandles& GetRoomUserHandles();
