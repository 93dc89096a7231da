#include "lobby/RoomUserHandles.h"

int CRoomUserHandles::HandleOf(const Entry& entry)
{
    const std::uint64_t key =
        std::uint64_t{entry.wKindID} << 48 | std::uint64_t{entry.wServerID} << 32 | entry.dwUserID;
    auto [found, added] = m_byKey.emplace(key, static_cast<int>(m_entries.size()) + 1);
    if (added)
        m_entries.push_back(entry);
    return found->second;
}

std::optional<CRoomUserHandles::Entry> CRoomUserHandles::Find(std::int64_t handle) const
{
    if (handle < 1 || static_cast<std::uint64_t>(handle) > m_entries.size())
        return std::nullopt;
    return m_entries[static_cast<std::size_t>(handle) - 1];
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
    IRoomHost* host = GetRoomHost();
    IGameRoom* room = entry && host != nullptr ? host->FindRoom(entry->wKindID, entry->wServerID) : nullptr;
    return room != nullptr ? room->PeekUserData(entry->dwUserID) : nullptr;
}

CRoomUserHandles& GetRoomUserHandles()
{
    static CRoomUserHandles handles;
    return handles;
}
