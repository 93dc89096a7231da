/*
 * Implements the record lists. A template base keeps one row per record, stores the record's
 * address as the row's item data, fills each column from CellText by the column's type and
 * re-sorts through Compare. The transfer and settlement lists supply those two functions.
 * InitColumns sets the column types that every later row write and sort reads, and inserting a row
 * re-applies the current order. Helpers format OLE dates and add or subtract 64-bit amounts
 * without wrapping.
 */
#include "lobby/dialogs/RecordListCtrl.h"

#include "lobby/SelfUserRecord.h"
#include "platform/kavrel/SkinAttribute.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

const tagColumnItem kTransferListColumns[6] = {
    {90, 0, "赠送人"}, {90, 1, "接收人"}, {60, 2, "编号"}, {70, 3, "对方ID"}, {80, 4, "数量"}, {110, 5, "日期"},
};
const tagColumnItem kSettleListColumns[3] = {
    {150, 0, "项目"}, {150, 1, "未结算/已结算"}, {110, 2, "日期"},
};

// Returns empty when OleDateToYmd rejects the date; otherwise the month and day are padded to two
// digits.
std::string FormatRecordDate(double date)
{
    int year = 0, month = 0, day = 0;
    if (!OleDateToYmd(date, year, month, day))
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%d年%02d月%02d日", year, month, day);
    return text;
}

std::int64_t SaturatedAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    // An overflowing sum can only pass the limit on the side of b's sign: max plus 1 stays at max,
    // and min plus -1 stays at min.
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t SaturatedSub(std::int64_t a, std::int64_t b)
{
    std::int64_t difference;
    if (!__builtin_sub_overflow(a, b, &difference))
        return difference;
    // Subtracting a negative can only overflow upward: max minus -1 stays at max, and min minus 1
    // stays at min.
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

namespace {

template <typename T>
int ThreeWay(const T& a, const T& b)
{
    // Uses only operator< and gives -1, 1 or 0; for doubles, a NaN compares equal to everything.
    return a < b ? -1 : b < a ? 1 : 0;
}

}  // namespace

// ---- the lists' common rows and sorting ----

template <typename Record>
CRecordListT<Record>::CRecordListT(QWidget* parent) : CSkinListCtrl(parent)
{
    // Header clicks from the skinned list are routed to OnColumnClick.
    onColumnClick = [this](int column) { OnColumnClick(column); };
}

template <typename Record>
bool CRecordListT<Record>::InitColumns(const tagColumnItem* columns, int count)
{
    setColumnCount(0);
    // The count is clamped to 0..31, and a null table makes it 0, which leaves the list without
    // columns.
    count = std::clamp(count, 0, columns != nullptr ? kMaxColumns : 0);
    // Repainting is held off while the columns are rebuilt.
    setUpdatesEnabled(false);
    std::fill(std::begin(m_wColumnType), std::end(m_wColumnType), std::uint16_t{0});
    for (int i = 0; i < count; ++i) {
        // The title buffer is one byte longer than the name field, so a name that fills all 32
        // bytes still ends with a terminator.
        char title[sizeof columns[i].szColumnName + 1] = {};
        std::memcpy(title, columns[i].szColumnName, sizeof columns[i].szColumnName);
        InsertColumn(i, title, columns[i].cxColumnWidth);
        m_wColumnType[i] = columns[i].wDataDescribe;
    }
    m_wColumnCount = count;
    setUpdatesEnabled(true);
    return true;
}

template <typename Record>
int CRecordListT<Record>::FindRecord(const Record* record) const
{
    // Rows are matched by the record's address through a linear scan, so each lookup costs one
    // pass over the rows.
    const auto data = reinterpret_cast<std::uintptr_t>(record);
    for (int row = 0; row < GetItemCount(); ++row)
        if (GetItemData(row) == data)
            return row;
    return -1;
}

template <typename Record>
void CRecordListT<Record>::WriteRow(int row, const Record& record)
{
    for (int column = 0; column < m_wColumnCount; ++column)
        SetItemText(row, column, CellText(record, m_wColumnType[column]).c_str());
}

template <typename Record>
bool CRecordListT<Record>::InsertRecord(const Record* record)
{
    if (record == nullptr)
        return false;
    // A record already shown is rewritten in place, and its row does not move.
    if (FindRecord(record) >= 0)
        return UpdateRecord(record);
    // With no columns there is nothing to show, so the record is not added.
    if (m_wColumnCount == 0)
        return false;
    // The row goes in at the top and the sort then moves it. If the list has never been sorted,
    // OnColumnClick(0) sorts by column 0 in the direction of the click flag and then turns that
    // flag, as a header click would.
    const int row = InsertItem(0, "");
    SetItemData(row, reinterpret_cast<std::uintptr_t>(record));
    WriteRow(row, *record);
    // The new row takes its place in the order shown, whose direction stays as it is.
    if (m_bSorted)
        Sort(m_nSortColumn, m_bShownAscending);
    else
        OnColumnClick(0);
    return true;
}

template <typename Record>
bool CRecordListT<Record>::UpdateRecord(const Record* record)
{
    const int row = FindRecord(record);
    if (row < 0)
        return false;
    WriteRow(row, *record);
    return true;
}

template <typename Record>
bool CRecordListT<Record>::DeleteRecord(const Record* record)
{
    const int row = FindRecord(record);
    return row >= 0 && DeleteItem(row);
}

template <typename Record>
void CRecordListT<Record>::Sort(int column, bool ascending)
{
    // A column outside the current columns sorts with type 0xFFFF, which the settlement list's
    // Compare treats as equal.
    const std::uint16_t type = column >= 0 && column < m_wColumnCount ? m_wColumnType[column] : 0xFFFF;
    SortItems(
        [this, type, ascending](std::uintptr_t a, std::uintptr_t b, std::uintptr_t) {
            // Rows whose item data is 0 hold no record and compare equal to every row.
            if (a == 0 || b == 0)
                return 0;
            const int order = Compare(*reinterpret_cast<const Record*>(a), *reinterpret_cast<const Record*>(b), type);
            return ascending ? order : -order;
        },
        0);
    // Recording the column and direction lets InsertRecord re-apply this exact order.
    m_bSorted = true;
    m_nSortColumn = column;
    m_bShownAscending = ascending;
}

template <typename Record>
void CRecordListT<Record>::OnColumnClick(int column)
{
    Sort(column, m_bAscending);
    m_bAscending = !m_bAscending;
}

// Explicit instantiations are needed because the template's members are defined here and not in
// the header.
template class CRecordListT<TransferListRecord>;
template class CRecordListT<SettlementRecord>;

// ---- the transfer list ----

CRecordListCtrl::CRecordListCtrl(QWidget* parent) : CRecordListT(parent) { OnInitCtrl(); }

void CRecordListCtrl::OnInitCtrl()
{
    SetTextColor(Kavrel::SkinAttribute().m_crControlText);
    SetBkColor(0xE3F9FF);
}

std::int64_t CRecordListCtrl::SumRecords(std::int64_t& grandTotal) const
{
    grandTotal = 0;
    return 0;
}

std::string CRecordListCtrl::CellText(const TransferListRecord& record, std::uint16_t type) const
{
    const SelfUserRecord& self = GetSelfUserRecord();
    // When the peer's game id differs from the user's, the user is shown as sender and the peer as
    // receiver; otherwise the two are swapped.
    const bool peerIsOther = record.dwPeerGameID != self.dwGameID;
    char text[32];
    switch (type) {
    case 0:
        return peerIsOther ? self.szNickName : record.szPeerName;
    case 1:
        return peerIsOther ? record.szPeerName : self.szNickName;
    case 2:
        return std::to_string(record.dwSecondID);
    case 3:
        return std::to_string(record.dwPeerGameID);
    case 4:
        std::snprintf(text, sizeof text, "%" PRId64, record.lAmount);
        return text;
    case 5:
        return FormatRecordDate(record.dDate);
    default:
        return {};
    }
}

int CRecordListCtrl::Compare(const TransferListRecord& a, const TransferListRecord& b, std::uint16_t) const
{
    return ThreeWay(a.dDate, b.dDate);
}

// ---- the settlement list ----

std::int64_t CSettleListCtrl::SumRecords(std::int64_t& grandTotal) const
{
    grandTotal = 0;
    std::int64_t unsettled = 0;
    // Example: a row with total 100 and settled 40 plus a row with total 50 and settled 50 give a
    // grand total of 150 and an unsettled sum of 60.
    for (int row = 0; row < GetItemCount(); ++row) {
        const SettlementRecord* record = RecordAt(row);
        if (record == nullptr)
            continue;
        grandTotal = SaturatedAdd(grandTotal, record->lTotal);
        unsettled = SaturatedAdd(unsettled, SaturatedSub(record->lTotal, record->lSettled));
    }
    return unsettled;
}

std::string CSettleListCtrl::CellText(const SettlementRecord& record, std::uint16_t type) const
{
    char text[64];
    switch (type) {
    case 0:
        return record.szText;
    case 1:
        // Shown as unsettled/settled: for example, total 100 and settled 40 give "60/40".
        std::snprintf(text, sizeof text, "%" PRId64 "/%" PRId64, SaturatedSub(record.lTotal, record.lSettled),
                      record.lSettled);
        return text;
    case 2:
        return FormatRecordDate(record.dDate);
    default:
        return {};
    }
}

int CSettleListCtrl::Compare(const SettlementRecord& a, const SettlementRecord& b, std::uint16_t type) const
{
    switch (type) {
    case 0: {
        const int order = std::strcmp(a.szText, b.szText);  // compares the bytes as unsigned
        // strcmp may return any value with the right sign, and ThreeWay narrows it to -1, 0 or 1.
        return ThreeWay(order, 0);
    }
    case 1:
        // The difference is taken in 128 bits so it cannot overflow, unlike the saturated value
        // the cell shows.
        return ThreeWay(static_cast<__int128>(a.lTotal) - a.lSettled, static_cast<__int128>(b.lTotal) - b.lSettled);
    case 2:
        return ThreeWay(a.dDate, b.dDate);
    default:
        return 0;
    }
}
