// The users of one room: the active user items, found by position, user id or game id,
// and the room (the manager's sink) told when an item becomes active, changes or goes.
//
// Removed items wait in one spare pool that all rooms share and serve the next user who
// comes. The pool owns every item it ever made; a manager that goes away gives its items
// back to it, and an item that something still holds (UserItem.h) is never handed out
// again.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <unordered_map>
#include <vector>

#include "room/users/UserItem.h"

class IUserManagerSink {
public:
    virtual void OnUserItemActive(IUserItem* item) = 0;
    virtual void OnUserItemUpdate(IUserItem* item) = 0;
    // The item still holds its record during the call.
    virtual void OnUserItemDelete(IUserItem* item) = 0;

protected:
    ~IUserManagerSink() = default;
};

class IUserManager {
public:
    virtual void SetUserManagerSink(IUserManagerSink* sink) = 0;
    // A new active item with a copy of `record` (an empty nickname becomes "请设置昵称",
    // in `record` too); null when no item can be had.
    virtual IUserItem* ActiveUserItem(UserRecord& record) = 0;
    // False when the item is not active here.
    virtual bool DeleteUserItem(IUserItem* item) = 0;
    virtual bool UpdateUserItem(IUserItem* item) = 0;
    virtual bool UpdateUserItemStatus(IUserItem* item, const UserStatusRecord& status) = 0;
    virtual int GetActiveUserCount() const = 0;
    // The active item at `index`, or null past the end.
    virtual IUserItem* EnumUserItem(int index) const = 0;
    virtual IUserItem* SearchUserByUserID(std::uint32_t userId) const = 0;
    virtual IUserItem* SearchUserByGameID(std::uint32_t gameId) const = 0;
    // Empties the list: every item goes to the spare pool as it is, nobody is told.
    virtual void ResetUserItems() = 0;

protected:
    ~IUserManager() = default;
};

// The process-wide spare pool.
class CUserItemPool {
public:
    static CUserItemPool& Instance();

    // The most recently returned item that nothing holds, or a new one.
    CUserItem* Take();
    void Give(CUserItem* item);
    int GetSpareCount() const { return static_cast<int>(m_Spare.size()); }
    int GetItemCount() const { return static_cast<int>(m_Items.size()); }

private:
    std::vector<std::unique_ptr<CUserItem>> m_Items;  // every item made
    std::vector<CUserItem*> m_Spare;
};

class CUserItemManager final : public IUserManager {
public:
    CUserItemManager() = default;
    ~CUserItemManager();
    CUserItemManager(const CUserItemManager&) = delete;
    CUserItemManager& operator=(const CUserItemManager&) = delete;

    void SetUserManagerSink(IUserManagerSink* sink) override { m_pSink = sink; }
    IUserItem* ActiveUserItem(UserRecord& record) override;
    bool DeleteUserItem(IUserItem* item) override;
    bool UpdateUserItem(IUserItem* item) override;
    bool UpdateUserItemStatus(IUserItem* item, const UserStatusRecord& status) override;
    int GetActiveUserCount() const override { return static_cast<int>(m_Active.size()); }
    IUserItem* EnumUserItem(int index) const override;
    IUserItem* SearchUserByUserID(std::uint32_t userId) const override;
    IUserItem* SearchUserByGameID(std::uint32_t gameId) const override;
    void ResetUserItems() override;

private:
    std::vector<CUserItem*> m_Active;
    // Active items by user id (the first one announced when ids repeat); its nodes come
    // from a pool of the manager's own, so a room of thousands of users coming and going
    // does not ask the heap for each.
    std::pmr::unsynchronized_pool_resource m_IndexPool;
    std::pmr::unordered_map<std::uint32_t, CUserItem*> m_ByUserID{&m_IndexPool};
    IUserManagerSink* m_pSink = nullptr;
};
