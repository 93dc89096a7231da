/*
 * Keeps one room's tables as a list of table items indexed by table id, with their seated users,
 * play status, locks and names. ReadTableConfig supplies the settings, SetRoomWindow binds the
 * owner that receives errors and events, and LoadTableConfig builds the tables. Until a load
 * succeeds, every per-table call finds no item. Seat changes go straight to the items; only a play
 * status change is announced, as TABLE_STATUS_CHANGE through the owner's event sink, and only for
 * tables the owner says are shown.
 */
#include "room/tables/TableView.h"

#include "foundation/GameListRecords.h"
#include "foundation/UiEventSink.h"
#include "platform/win32/Profile.h"
#include "room/users/UserItem.h"

TableConfig ReadTableConfig(const std::string& programFolder, const tagGameKind& kind)
{
    TableConfig config;
    const std::string folder = GetGameFolderName(kind);
    // A game without a folder name keeps every TableConfig default, all zero.
    if (folder.empty())
        return config;
    const std::string file = programFolder + "/" + folder + "/Config.INI";
    // Each key of the [TABLE] section is read with 0 as its default.
    config.wRoomMode = static_cast<std::uint16_t>(win32::GetPrivateProfileIntA("TABLE", "roommode", 0, file.c_str()));
    config.nTableX = static_cast<int>(win32::GetPrivateProfileIntA("TABLE", "TBxPos", 0, file.c_str()));
    config.nTableY = static_cast<int>(win32::GetPrivateProfileIntA("TABLE", "TByPos", 0, file.c_str()));
    config.nButtonX = static_cast<int>(win32::GetPrivateProfileIntA("TABLE", "BTxPos", 0, file.c_str()));
    config.nButtonY = static_cast<int>(win32::GetPrivateProfileIntA("TABLE", "BTyPos", 0, file.c_str()));
    return config;
}

void CTableView::SetRoomWindow(ITableViewOwner* owner, std::uint32_t serverId)
{
    m_pOwner = owner;
    m_dwServerID = serverId;
    // The contest figures go back to off (count -1) whenever the view is bound to a room.
    m_nContestCount = -1;
    m_fContestStep = 0.0f;
}

std::optional<std::string> CTableView::LoadTableConfig(std::uint16_t tableCount, std::uint16_t chairCount,
                                                       const TableConfig& config, ITableViewSink* sink)
{
    m_Config = config;
    // The room mode is set before the tables are built because each item is initialised with
    // m_wRoomMode; the config and mode are kept even when the call then fails.
    SetRoomMode(config.wRoomMode);
    // Old tables go first, so a failing call leaves the view empty rather than holding the
    // previous room's tables.
    m_Tables.clear();
    m_wTableCount = 0;
    m_wChairCount = 0;
    // Table counts from 1 to kMaxTables and chair counts from 1 to kMaxChairs are accepted; the
    // returned texts are for the caller to show.
    if (tableCount == 0 || tableCount > kMaxTables || chairCount == 0 || chairCount > kMaxChairs)
        return std::string("可能系统资源不足，无法创建游戏桌子！");
    if (sink == nullptr)
        return std::string("接口查询失败，无法创建游戏桌子！");
    m_Tables.reserve(tableCount);
    for (std::uint16_t i = 0; i < tableCount; ++i) {
        m_Tables.push_back(std::make_unique<CTableItem>());
        // Each item learns its own index, the chair count, this view and the room mode.
        m_Tables.back()->InitTableItem(i, chairCount, this, m_wRoomMode);
    }
    // The counts and the sink are set only after every item exists, so a failed load leaves them
    // zero and null.
    m_wTableCount = tableCount;
    m_wChairCount = chairCount;
    m_pSink = sink;
    return std::nullopt;
}

void CTableView::ResetTableView()
{
    m_Tables.clear();
    m_wTableCount = 0;
    m_wChairCount = 0;
    m_bViewFlag = 0;
    m_pOwner = nullptr;
    m_pSink = nullptr;
    m_dwServerID = 0;
    m_nContestCount = -1;
    m_fContestStep = 0.0f;
}

ITableItem* CTableView::GetTableItem(std::uint16_t table) const
{
    // Indexes straight into m_Tables; any id at or past the count, including kNoTable (0xFFFF),
    // gives null.
    return table < m_Tables.size() ? m_Tables[table].get() : nullptr;
}

bool CTableView::SetChairUser(std::uint16_t table, std::uint16_t chair, IUserItem* user)
{
    ITableItem* item = GetTableItem(table);
    if (item == nullptr) {
        // The error is shown only when an owner is bound; without one the failure is silent.
        if (m_pOwner != nullptr)
            m_pOwner->ShowTableError("读取资源出错，确认大厅是否配置了此游戏的桌子！", "进入房间");
        return false;
    }
    // The chair's range is judged by the item.
    return item->SetChairUser(chair, user);
}

void CTableView::RemoveUser(IUserItem* user, std::uint16_t table, std::uint16_t chair)
{
    if (user == nullptr)
        return;
    // The known seat is cleared only if it still holds this user, so a stale table and chair pair
    // cannot unseat someone else.
    if (ITableItem* item = GetTableItem(table); item != nullptr && item->GetChairUser(chair) == user)
        item->SetChairUser(chair, nullptr);
    // A user held by nothing skips the scan of every table.
    if (user->GetHolderCount() == 0)
        return;
    for (auto& other : m_Tables) {
        // Each table is scanned up to kMaxChairs, whatever chair count was loaded.
        for (std::uint16_t seat = 0; seat < kMaxChairs; ++seat) {
            if (other->GetChairUser(seat) == user)
                other->SetChairUser(seat, nullptr);
        }
    }
}

void CTableView::ClearAllChairs()
{
    for (auto& table : m_Tables) {
        for (std::uint16_t chair = 0; chair < kMaxChairs; ++chair) {
            // Only occupied chairs get a call, so empty chairs are left untouched.
            if (table->GetChairUser(chair) != nullptr)
                table->SetChairUser(chair, nullptr);
        }
    }
}

void CTableView::SetPlayStatus(std::uint16_t table, std::uint8_t playing)
{
    ITableItem* item = GetTableItem(table);
    if (item == nullptr)
        return;
    item->SetPlayStatus(playing);
    // The item's status is updated either way; the event needs a bound owner that shows this
    // table.
    if (m_pOwner != nullptr && m_pOwner->IsTableShown(table)) {
        // The arguments are table id, playing flag, room kind, lock flag, chair count and
        // animation id.
        m_pOwner->GetEvents().Fire("TABLE_STATUS_CHANGE",
                                   {static_cast<int>(table), playing != 0, m_pOwner->GetRoomKind(),
                                    item->GetTableLock() != 0, static_cast<int>(m_wChairCount),
                                    m_pOwner->GetTableAnimateId()});
    }
}

void CTableView::SetTableLock(std::uint16_t table, std::uint8_t locked)
{
    if (ITableItem* item = GetTableItem(table))
        item->SetTableLock(locked);
}

void CTableView::SetTableName(std::uint16_t table, const char* text, std::size_t length)
{
    if (ITableItem* item = GetTableItem(table))
        item->SetTableName(text, length);
}

IUserItem* CTableView::GetChairUser(std::uint16_t table, std::uint16_t chair) const
{
    const ITableItem* item = GetTableItem(table);
    return item != nullptr ? item->GetChairUser(chair) : nullptr;
}

int CTableView::GetEmptyChairCount(std::uint16_t table, std::uint16_t& chair) const
{
    // The chair starts as 0xFFFF, so a missing table reports no free chair and a count of 0;
    // otherwise the item fills it in.
    chair = 0xFFFF;
    const ITableItem* item = GetTableItem(table);
    return item != nullptr ? item->GetEmptyChairCount(chair) : 0;
}

std::uint8_t CTableView::GetPlayStatus(std::uint16_t table) const
{
    const ITableItem* item = GetTableItem(table);
    return item != nullptr ? item->GetPlayStatus() : 0;
}

std::uint8_t CTableView::GetTableLock(std::uint16_t table) const
{
    const ITableItem* item = GetTableItem(table);
    return item != nullptr ? item->GetTableLock() : 0;
}

const tagTableAttrib* CTableView::GetTableAttrib(std::uint16_t table) const
{
    const ITableItem* item = GetTableItem(table);
    // Points into the item's own attributes, valid only while the tables exist; LoadTableConfig
    // and ResetTableView destroy them.
    return item != nullptr ? &item->GetTableAttrib() : nullptr;
}
