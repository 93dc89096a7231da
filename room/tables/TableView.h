// The tables of one room. The view is a model, not a window: the scripts draw the tables,
// and every change they must show leaves the view as the UI event "TABLE_STATUS_CHANGE".
// The view reads the game's table settings from "<game folder>/Config.INI" and makes its
// tables when the room information tells how many there are.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "room/tables/TableItem.h"

class IUiEventSink;
class QPainter;
struct tagGameKind;

namespace Kavrel {
class CSkinImage;
}

// What the view asks of its room.
class ITableViewOwner {
public:
    // The room's rule whether the scripts are told about a table.
    virtual bool IsTableShown(std::uint16_t table) const = 0;
    // The room's mode code for the scripts.
    virtual int GetRoomKind() const = 0;
    // The game's table animation id.
    virtual int GetTableAnimateId() const = 0;
    virtual IUiEventSink& GetEvents() = 0;
    // Shows an error (no auto-close).
    virtual void ShowTableError(const char* text, const char* caption) = 0;

protected:
    ~ITableViewOwner() = default;
};

// Clicks on seats, from whatever draws the tables.
class ITableViewSink {
public:
    virtual void OnLButtonHitTable(std::uint16_t table, std::uint16_t chair, bool) = 0;
    virtual void OnRButtonHitTable(std::uint16_t table, std::uint16_t chair) = 0;
    virtual void OnDoubleHitTable(std::uint16_t table, bool) = 0;

protected:
    ~ITableViewSink() = default;
};

class ITableView {
public:
    virtual void UpdateTable(std::uint16_t table, bool redraw) = 0;

protected:
    ~ITableView() = default;
};

// The settings of "Config.INI" [TABLE] of a game's folder.
struct TableConfig {
    std::uint16_t wRoomMode = 0;  // roommode
    int nTableX = 0, nTableY = 0;    // TBxPos, TByPos
    int nButtonX = 0, nButtonY = 0;  // BTxPos, BTyPos
};

// Reads the game's table settings; defaults for a game without the file or a process name
// that is not one plain file name.
TableConfig ReadTableConfig(const std::string& programFolder, const tagGameKind& kind);

class CTableView final : public ITableView {
public:
    // The most tables a room may have; a room information that asks for more is refused.
    static constexpr std::uint16_t kMaxTables = 1000;

    CTableView() = default;
    ~CTableView() = default;
    CTableView(const CTableView&) = delete;
    CTableView& operator=(const CTableView&) = delete;

    // The room the view belongs to, its server id; the contest figures start off.
    void SetRoomWindow(ITableViewOwner* owner, std::uint32_t serverId);
    // Makes `tableCount` tables of `chairCount` chairs with the game's settings. On failure
    // (no tables or chairs, too many of either, no sink) the error text the user is shown,
    // and the view holds no tables.
    std::optional<std::string> LoadTableConfig(std::uint16_t tableCount, std::uint16_t chairCount,
                                               const TableConfig& config, ITableViewSink* sink);
    // Deletes every table and clears the counts, flags and the room.
    void ResetTableView();

    void UpdateTable(std::uint16_t, bool) override {}
    ITableItem* GetTableItem(std::uint16_t table) const;
    void SetViewFlag(std::uint8_t flag) { m_bViewFlag = flag; }
    std::uint8_t GetViewFlag() const { return m_bViewFlag; }
    bool EnsureVisibleTable(std::uint16_t) { return true; }
    bool FlashChair(std::uint16_t, std::uint16_t) { return true; }
    std::uint16_t GetTableCount() const { return m_wTableCount; }
    std::uint16_t GetChairCount() const { return m_wChairCount; }
    std::uint16_t GetRoomMode() const { return m_wRoomMode; }
    void SetRoomMode(std::uint16_t mode) { m_wRoomMode = mode; }
    const TableConfig& GetConfig() const { return m_Config; }
    ITableViewSink* GetSink() const { return m_pSink; }

    // Seats (or, with null, unseats) a user; a table that does not exist is told to the
    // user ("读取资源出错…") and gives false; so does, untold, a chair the tables do not have.
    bool SetChairUser(std::uint16_t table, std::uint16_t chair, IUserItem* user);
    // Empties every chair that holds `user` (a user who left): first the seat it is known
    // by, then, while the user is still held (UserItem.h), every other chair.
    void RemoveUser(IUserItem* user, std::uint16_t table, std::uint16_t chair);
    // Empties every chair of every table.
    void ClearAllChairs();
    void SetPlayStatus(std::uint16_t table, std::uint8_t playing);
    void SetTableLock(std::uint16_t table, std::uint8_t locked);
    void SetTableName(std::uint16_t table, const char* text, std::size_t length);
    IUserItem* GetChairUser(std::uint16_t table, std::uint16_t chair) const;
    int GetEmptyChairCount(std::uint16_t table, std::uint16_t& chair) const;
    std::uint8_t GetPlayStatus(std::uint16_t table) const;
    std::uint8_t GetTableLock(std::uint16_t table) const;
    const tagTableAttrib* GetTableAttrib(std::uint16_t table) const;

    // Writes `number` in decimal with a digit strip (the digits 0 to 9 side by side, each a
    // tenth of the strip's width and its whole height) at (x, y): for align 0 the first
    // digit starts at x, for align 6 the digits are centred on x (spacing not counted), for
    // any other align the last digit ends at x. Digits stand `spacing` pixels apart; the
    // strip's magenta (0xFF00FF) is left out.
    static void DrawNumber(QPainter& dc, const Kavrel::CSkinImage& digits, int x, int y, int spacing,
                           std::uint32_t number, int align);
    // Where DrawNumber starts: 507 right-aligned at x = 100 with 10-pixel digits and
    // spacing 2 starts at 66.
    static int NumberStartX(int x, int digitWidth, int spacing, int digitCount, int align);

    // Contest figures the room sets while a contest runs: count -1 is off.
    std::int32_t m_nContestCount = -1;
    float m_fContestStep = 0.0f;
    std::uint32_t m_dwRedrawMode = 0;

private:
    ITableViewOwner* m_pOwner = nullptr;
    ITableViewSink* m_pSink = nullptr;
    std::uint32_t m_dwServerID = 0;
    std::uint8_t m_bViewFlag = 0;
    std::uint16_t m_wTableCount = 0;
    std::uint16_t m_wChairCount = 0;
    std::uint16_t m_wRoomMode = 0;
    TableConfig m_Config;
    std::vector<std::unique_ptr<CTableItem>> m_Tables;
};
