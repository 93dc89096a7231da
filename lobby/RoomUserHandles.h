// Handles of room users for the scripts: a number that names (room, user id) and is looked
// up again on every use, so a script that keeps a handle of a user who left (or of a room
// that closed) gets nothing, never a freed record. The room forgets a handle when its user
// leaves and all of its handles when its user list starts again or it goes: a forgotten
// handle names nobody for good (numbers are not given twice while any handle of that
// number lives, and not before the counter has gone round 2^31 - 1 handles), and the user
// gets a new one when it comes back. The table holds only the handles that live, so it
// shrinks as users leave.
//
// A handle belongs to the room object that asked for it, not to the room's (kind id,
// server id): a room that goes forgets its own handles only, even while a newer room of the
// same ids is open, and a handle of a room that closed names nobody in the newer one.
//
// Room code hands a handle to the scripts with each user it lists (the user list's items
// carry it as their data); the script functions that take a user handle read the user
// through it.
//
// GUI thread only.
#pragma once

#include "lobby/IRoomHost.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory_resource>
#include <optional>
#include <unordered_map>
#include <utility>

class CRoomUserHandles {
public:
    struct Entry {
        const IGameRoom* pRoom;  // the room that handed the handle out
        std::uint16_t wKindID;
        std::uint16_t wServerID;
        std::uint32_t dwUserID;
    };

    // The handle of a user of the room: the same number every time until it is forgotten,
    // counted from 1.
    int HandleOf(const Entry& entry);
    std::optional<Entry> Find(std::int64_t handle) const;
    // Forgets the handle of one user of a room, or of every user of a room.
    void Forget(const IGameRoom* room, std::uint32_t userId);
    void ForgetRoom(const IGameRoom* room);
    // The open room a handle names: the host's room of its (kind id, server id) while that
    // is still the room that handed it out; null otherwise.
    IGameRoom* OpenRoomOf(const Entry& entry) const;
    // The user a handle names, read from the open room; nothing when the handle is unknown,
    // the room is closed or the user left it.
    std::optional<RoomUserView> FindUser(std::int64_t handle) const;
    // The same user's record in the room's table, without a copy: read it at once (see
    // IGameRoom::PeekUserData); null where FindUser gives nothing.
    const RoomUserView* PeekUser(std::int64_t handle) const;
    // The handles that live.
    std::size_t Count() const { return m_byHandle.size(); }

private:
    using Key = std::pair<std::uintptr_t, std::uint32_t>;  // (room, user id)
    static Key KeyOf(const IGameRoom* room, std::uint32_t userId);

    int m_nLast = 0;  // the last number handed out
    std::pmr::unsynchronized_pool_resource m_pool;  // the nodes of both maps
    std::pmr::unordered_map<int, Entry> m_byHandle{&m_pool};
    std::pmr::map<Key, int> m_byKey{&m_pool};
};

CRoomUserHandles& GetRoomUserHandles();
