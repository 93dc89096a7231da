// The settlement part that the exchange dialog and the user-centre dialog share: the user's
// settlement records in list 1183, their totals, the query (25/10) under a 3000 ms refresh
// rule, settling everything at once (25/11, button 1185) and the replies 25/12 (records)
// and 25/13 (the result, after which the records are asked for again; the lobby service
// tells the user the amount, so the dialog does not tell it a second time).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/UserServiceRecords.h"
#include "lobby/dialogs/LobbyDialog.h"
#include "lobby/dialogs/RecordListCtrl.h"

class CSettlementDialog : public CLobbyDialog {
public:
    static constexpr std::uint16_t kMainCommand = 25;
    static constexpr std::uint16_t kSubQuery = 10;
    static constexpr std::uint16_t kSubSettle = 11;
    static constexpr std::uint16_t kSubRecords = 12;
    static constexpr std::uint16_t kSubResult = 13;
    static constexpr std::uint64_t kRefreshMs = 3000;

    static constexpr int kSettleList = 1183;
    static constexpr int kRefresh = 1184;
    static constexpr int kSettleAll = 1185;

    CSettleListCtrl* SettleList() const { return m_listSettle; }
    std::int64_t UnsettledTotal() const { return m_lUnsettled; }
    std::int64_t GrandTotal() const { return m_lGrandTotal; }
    std::size_t RecordCount() const { return m_records.size(); }

protected:
    CSettlementDialog(Kavrel::DlgTemplate dialogTemplate, win32::IClock& clock, QWidget* parent);

    void DoDataExchange(Kavrel::CDataExchange* pDX) override;
    // Draws the sums of the list's rows below it while it is shown.
    void OnPaint(QPainter& painter) override;

    // Asks for the records (sub 10): 1185 waits for them, the totals start again from 0.
    void RunSettlementQuery();
    // The query, unless it ran less than 3000 ms ago: then the user is told how many
    // seconds to wait.
    void RefreshSettlement();
    // True when what ran at `lastMs` (if it ran) may run again; otherwise tells the user how
    // many seconds are left.
    bool RefreshAllowed(bool ranBefore, std::uint64_t lastMs);
    // Settles every record when something is left to settle (sub 11).
    void OnSettleAll();
    // Replies 12 and 13; false for another sub or a reply of the wrong size.
    bool OnSettlementReply(std::uint16_t sub, const void* data, std::size_t size);

    bool m_bSettleQueried = false;

private:
    void InvalidateTotals();

    CSettleListCtrl* m_listSettle = nullptr;
    std::vector<std::unique_ptr<SettlementRecord>> m_records;
    std::int64_t m_lUnsettled = 0;
    std::int64_t m_lGrandTotal = 0;
    std::uint64_t m_dwLastQueryMs = 0;
};
