/*
 * Implements the shared spare pool and the per-room manager that takes its items from it.
 * ActiveUserItem takes an item, fills it and indexes it in the active list and the user-id map
 * before telling the sink. DeleteUserItem undoes both, returns the item to the pool and tells the
 * sink before resetting it. The pool's m_Items keeps every item alive for the whole process, so
 * pointers held elsewhere stay valid.
 */
#include "room/users/UserManager.h"

#include "foundation/WireRecord.h"

#include <algorithm>

CUserItemPool& CUserItemPool::Instance()
{
    static CUserItemPool pool;
    return pool;
}

CUserItem* CUserItemPool::Take()
{
    // Scans from the newest spare back; held items are skipped and stay in m_Spare for a later
    // call.
    for (auto spare = m_Spare.rbegin(); spare != m_Spare.rend(); ++spare) {
        if ((*spare)->GetHolderCount() == 0) {
            CUserItem* item = *spare;
            // std::next(spare).base() is the forward iterator to this same element.
            m_Spare.erase(std::next(spare).base());
            return item;
        }
    }
    // When there are no spares, or every spare is held, a new item is made and the pool owns it.
    m_Items.push_back(std::make_unique<CUserItem>());
    return m_Items.back().get();
}

void CUserItemPool::Give(CUserItem* item)
{
    if (item != nullptr)
        m_Spare.push_back(item);
}

CUserItemManager::~CUserItemManager()
{
    for (CUserItem* item : m_Active) {
        // Each active item is reset and returned, and the sink is not told.
        item->Reset();
        CUserItemPool::Instance().Give(item);
    }
}

IUserItem* CUserItemManager::ActiveUserItem(UserRecord& record)
{
    CUserItem* item = CUserItemPool::Instance().Take();
    if (item == nullptr)
        return nullptr;
    // The placeholder goes into the caller's record before the copy, so both carry it.
    if (record.szNickName[0] == '\0')
        CopyWireText(record.szNickName, "请设置昵称", sizeof "请设置昵称");
    item->Activate(record);
    m_Active.push_back(item);
    // emplace keeps an existing entry, so with a repeated user id the map keeps pointing at the
    // first item.
    m_ByUserID.emplace(record.dwUserID, item);
    if (m_pSink != nullptr)
        m_pSink->OnUserItemActive(item);
    return item;
}

bool CUserItemManager::DeleteUserItem(IUserItem* item)
{
    auto found = std::find(m_Active.begin(), m_Active.end(), item);
    if (found == m_Active.end())
        return false;
    CUserItem* own = *found;
    m_Active.erase(found);
    auto indexed = m_ByUserID.find(own->GetUserID());
    if (indexed != m_ByUserID.end() && indexed->second == own) {
        m_ByUserID.erase(indexed);
        // Another active item of the same id (a server that repeated an id) takes its place.
        for (CUserItem* other : m_Active) {
            if (other->GetUserID() == own->GetUserID()) {
                m_ByUserID.emplace(other->GetUserID(), other);
                break;
            }
        }
    }
    // The item goes back to the pool before the sink is told, but it is reset only afterwards, so
    // OnUserItemDelete can still read the record.
    CUserItemPool::Instance().Give(own);
    if (m_pSink != nullptr)
        m_pSink->OnUserItemDelete(own);
    own->Reset();
    return true;
}

bool CUserItemManager::UpdateUserItem(IUserItem* item)
{
    if (m_pSink != nullptr && item != nullptr)
        m_pSink->OnUserItemUpdate(item);
    return true;
}

bool CUserItemManager::UpdateUserItemStatus(IUserItem* item, const UserStatusRecord& status)
{
    // A null item counts as success, and the sink is not told.
    if (item == nullptr)
        return true;
    item->SetUserStatus(status);
    if (m_pSink != nullptr)
        m_pSink->OnUserItemUpdate(item);
    return true;
}

IUserItem* CUserItemManager::EnumUserItem(int index) const
{
    // Negative indexes and indexes at or past the count give null.
    if (index < 0 || index >= static_cast<int>(m_Active.size()))
        return nullptr;
    return m_Active[static_cast<std::size_t>(index)];
}

IUserItem* CUserItemManager::SearchUserByUserID(std::uint32_t userId) const
{
    auto found = m_ByUserID.find(userId);
    return found != m_ByUserID.end() ? found->second : nullptr;
}

IUserItem* CUserItemManager::SearchUserByGameID(std::uint32_t gameId) const
{
    // A linear scan: the first active item in arrival order wins.
    for (CUserItem* item : m_Active) {
        if (item->GetGameID() == gameId)
            return item;
    }
    return nullptr;
}

void CUserItemManager::ResetUserItems()
{
    // Items are returned without Reset, so each keeps its record until a later Activate overwrites
    // it.
    for (CUserItem* item : m_Active)
        CUserItemPool::Instance().Give(item);
    m_Active.clear();
    m_ByUserID.clear();
}
