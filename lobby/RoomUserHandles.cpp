#include "lobby/RoomUserHandles.h"

std::uint64_t CRoomUserHandles::KeyOf(const Entry& entry)
{
    return std::uint64_t{entry.wKindID} << 48 | std::uint64_t{entry.wServerID} << 32 | entry.dwUserID;
}

int CRoomUserHandles::HandleOf(const Entry& entry)
{
    auto [found, added] = m_byKey.emplace(KeyOf(entry), static_cast<int>(m_entries.size()) + 1);
    if (added) {
        m_entries.push_back(entry);
        m_live.push_back(true);
    }
    return found->second;
}

std::optional<CRoomUserHandles::Entry> CRoomUserHandles::Find(std::int64_t handle) const
{
    if (handle < 1 || static_cast<std::uint64_t>(handle) > m_entries.size() ||
        !m_live[static_cast<std::size_t>(handle) - 1])
        return std::nullopt;
    return m_entries[static_cast<std::size_t>(handle) - 1];
}

void CRoomUserHandles::Forget(const Entry& entry)
{
    auto found = m_byKey.find(KeyOf(entry));
    if (found == m_byKey.end())
        return;
    m_live[static_cast<std::size_t>(found->second) - 1] = false;
    m_byKey.erase(found);
}

void CRoomUserHandles::ForgetRoom(std::uint16_t kindId, std::uint16_t serverId)
{
    const std::uint64_t first = KeyOf({kindId, serverId, 0});
    auto it = m_byKey.lower_bound(first);
    while (it != m_byKey.end() && it->first - first <= 0xFFFFFFFFu) {
        m_live[static_cast<std::size_t>(it->second) - 1] = false;
        it = m_byKey.erase(it);
    }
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
