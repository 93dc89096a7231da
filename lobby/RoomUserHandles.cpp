/*
 * Keeps two maps in one pool, handle to entry and (room address, user id) to handle, changed
 * together so each live handle has one entry in each. HandleOf reuses the key's handle or draws an
 * unused number; Forget and ForgetRoom erase both sides. Lookups ask the room host again every
 * time, so an entry whose room object is no longer the open one yields nothing.
 */
#include "lobby/RoomUserHandles.h"

#include <limits>

CRoomUserHandles::Key CRoomUserHandles::KeyOf(const IGameRoom* room, std::uint32_t userId)
{
    // Keying by the room's address orders all keys of one room together by user id, which
    // ForgetRoom relies on.
    return {reinterpret_cast<std::uintptr_t>(room), userId};
}

int CRoomUserHandles::HandleOf(const Entry& entry)
{
    const Key key = KeyOf(entry.pRoom, entry.dwUserID);
    if (auto found = m_byKey.find(key); found != m_byKey.end())
        return found->second;
    // The next number no living handle has; after the last int the count starts again at 1.
    do {
        m_nLast = m_nLast == std::numeric_limits<int>::max() ? 1 : m_nLast + 1;
    } while (m_byHandle.count(m_nLast) != 0);
    m_byHandle.emplace(m_nLast, entry);
    m_byKey.emplace(key, m_nLast);
    return m_nLast;
}

std::optional<CRoomUserHandles::Entry> CRoomUserHandles::Find(std::int64_t handle) const
{
    // Script values arrive as 64-bit; anything outside 1 to the int maximum was never handed out,
    // so it is refused before the narrowing cast.
    if (handle < 1 || handle > std::numeric_limits<int>::max())
        return std::nullopt;
    const auto found = m_byHandle.find(static_cast<int>(handle));
    if (found == m_byHandle.end())
        return std::nullopt;
    return found->second;
}

void CRoomUserHandles::Forget(const IGameRoom* room, std::uint32_t userId)
{
    const auto found = m_byKey.find(KeyOf(room, userId));
    if (found == m_byKey.end())
        return;
    m_byHandle.erase(found->second);
    m_byKey.erase(found);
}

void CRoomUserHandles::ForgetRoom(const IGameRoom* room)
{
    // User id 0 is the smallest key of this room, so lower_bound lands on its first entry; the
    // loop stops at the first key of another room.
    auto it = m_byKey.lower_bound(KeyOf(room, 0));
    const std::uintptr_t owner = reinterpret_cast<std::uintptr_t>(room);
    while (it != m_byKey.end() && it->first.first == owner) {
        m_byHandle.erase(it->second);
        it = m_byKey.erase(it);
    }
}

IGameRoom* CRoomUserHandles::OpenRoomOf(const Entry& entry) const
{
    IRoomHost* host = GetRoomHost();
    IGameRoom* room = host != nullptr ? host->FindRoom(entry.wKindID, entry.wServerID) : nullptr;
    // A different room object under the same ids means the handle's room closed, so the handle
    // names nothing.
    return room == entry.pRoom ? room : nullptr;
}

std::optional<RoomUserView> CRoomUserHandles::FindUser(std::int64_t handle) const
{
    const RoomUserView* user = PeekUser(handle);
    if (user == nullptr)
        return std::nullopt;
    return *user;
}

const RoomUserView* CRoomUserHandles::PeekUser(std::int64_t handle) const
{
    const std::optional<Entry> entry = Find(handle);
    IGameRoom* room = entry ? OpenRoomOf(*entry) : nullptr;
    return room != nullptr ? room->PeekUserData(entry->dwUserID) : nullptr;
}

CRoomUserHandles& GetRoomUserHandles()
{
    static CRoomUserHandles handles;
    return handles;
}
