/*
 * Implements the settlement part shared by two account dialogs. A query sends the user id under
 * main command 25. The records reply merges each record by key into records this dialog owns and
 * shows them in the bound list. The settle-all button sends a settle request when the list still
 * has something unsettled, and a result reply triggers a fresh query. The totals area under the
 * list is repainted from the list's own sums.
 */
#include "lobby/dialogs/SettlementDialog.h"

#include "foundation/WireRecord.h"
#include "lobby/SelfUserRecord.h"
#include "platform/kavrel/KavrelText.h"
#include "platform/kavrel/SkinAttribute.h"

#include <QPainter>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace {

// Where the totals are written, in dialog pixels.
const QRect kTotalsRect(QPoint(10, 350), QPoint(200, 382));

}  // namespace

CSettlementDialog::CSettlementDialog(Kavrel::DlgTemplate dialogTemplate, win32::IClock& clock, QWidget* parent)
    : CLobbyDialog(std::move(dialogTemplate), kMainCommand, clock, parent)
{
    OnCommand(kSettleAll, [this] { OnSettleAll(); });
}

void CSettlementDialog::DoDataExchange(Kavrel::CDataExchange* pDX)
{
    CLobbyDialog::DoDataExchange(pDX);
    // Until this binding runs, m_listSettle is null and every use of it is skipped.
    Kavrel::DDX_Control(pDX, kSettleList, m_listSettle);
}

void CSettlementDialog::RunSettlementQuery()
{
    // The request is the user id as one u32. Settle-all stays disabled until a records reply shows
    // something unsettled, and the send time starts the refresh throttle.
    Send(kSubQuery, CRecordWriter().U32(GetSelfUserRecord().dwUserID).Data());
    EnableItem(kSettleAll, false);
    m_lUnsettled = 0;
    m_lGrandTotal = 0;
    m_bSettleQueried = true;
    m_dwLastQueryMs = NowMs();
}

bool CSettlementDialog::RefreshAllowed(bool ranBefore, std::uint64_t lastMs)
{
    // The first run is never throttled. Afterwards, for example 1200 ms after the last query, 1800
    // ms remain and the user is told 2 seconds.
    const unsigned wait = ranBefore ? SecondsToWait(NowMs(), lastMs, kRefreshMs) : 0;
    if (wait == 0)
        return true;
    char text[128];
    std::snprintf(text, sizeof text, "你更新速度太快，你%u秒后重试！", wait);
    ShowMessage(text, 5);
    return false;
}

void CSettlementDialog::RefreshSettlement()
{
    if (RefreshAllowed(m_bSettleQueried, m_dwLastQueryMs))
        RunSettlementQuery();
}

void CSettlementDialog::OnSettleAll()
{
    if (m_listSettle == nullptr)
        return;
    std::int64_t grandTotal = 0;
    // The request is sent only when the shown rows have a positive unsettled sum; it holds the
    // user id followed by a zero u32.
    if (m_listSettle->SumRecords(grandTotal) > 0)
        Send(kSubSettle, CRecordWriter().U32(GetSelfUserRecord().dwUserID).U32(0).Data());
}

bool CSettlementDialog::OnSettlementReply(std::uint16_t sub, const void* data, std::size_t size)
{
    if (sub == kSubRecords) {
        // A reply that is not a whole number of records is refused outright, before any record is
        // read.
        if (size % SettlementRecord::kWireSize != 0)
            return false;
        CRecordReader in(data, size);
        while (in.Remaining() >= SettlementRecord::kWireSize) {
            SettlementRecord received;
            ReadRecord(in, received);
            m_lGrandTotal = SaturatedAdd(m_lGrandTotal, received.lTotal);
            m_lUnsettled = SaturatedAdd(m_lUnsettled, SaturatedSub(received.lTotal, received.lSettled));
            // Records are matched by key. A known record gets its new amounts and its row is
            // rewritten. A new record is kept behind a unique_ptr, so its address, which the list
            // row stores, stays fixed as the vector grows.
            auto held = std::find_if(m_records.begin(), m_records.end(),
                                     [&](const auto& record) { return record->dwKey == received.dwKey; });
            if (held != m_records.end()) {
                (*held)->lSettled = received.lSettled;
                (*held)->lTotal = received.lTotal;
                if (m_listSettle != nullptr)
                    m_listSettle->UpdateRecord(held->get());
            } else {
                m_records.push_back(std::make_unique<SettlementRecord>(received));
                if (m_listSettle != nullptr)
                    m_listSettle->InsertRecord(m_records.back().get());
            }
        }
        EnableItem(kSettleAll, m_lUnsettled > 0);
        InvalidateTotals();
        return true;
    }
    if (sub == kSubResult) {
        // The lobby service tells the user what the settlement brought (its notice of 25/13);
        // the dialog asks for the records again.
        if (size != 16)
            return false;
        // Re-running the query resets the totals before the fresh records arrive.
        RunSettlementQuery();
        InvalidateTotals();
        return true;
    }
    return false;
}

// The totals rectangle is in dialog pixels, caption included, and shifting it by the client area's
// top-left gives the painting coordinates.
void CSettlementDialog::InvalidateTotals() { InvalidateRect(kTotalsRect.translated(-ClientRect().topLeft())); }

void CSettlementDialog::OnPaint(QPainter& painter)
{
    if (m_listSettle == nullptr || m_listSettle->isHidden())
        return;
    // What the rows hold now (the totals above count every reply, repeated records again).
    std::int64_t grandTotal = 0;
    const std::int64_t unsettled = m_listSettle->SumRecords(grandTotal);
    char text[128];
    std::snprintf(text, sizeof text, "未结算：%" PRId64 "\n总计：%" PRId64, unsettled, grandTotal);
    painter.setPen(Kavrel::ToQColor(Kavrel::SkinAttribute().m_crText));
    painter.drawText(kTotalsRect.translated(-ClientRect().topLeft()), Qt::AlignLeft | Qt::AlignVCenter,
                     Kavrel::FromGbk(text));
}
