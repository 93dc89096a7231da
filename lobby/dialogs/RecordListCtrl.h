// The record lists of the exchange and user-centre dialogs: the transfer list
// (`CRecordListCtrl`) and the settlement list (`CSettleListCtrl`). Each row shows one
// record that its dialog owns; the row keeps the record's address and is found by it. The
// owner gives the columns (`InitColumns`): each column shows one field of the record by
// its type and sorts by it when its header is clicked.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/UserServiceRecords.h"
#include "platform/kavrel/SkinControls.h"

// A column of a record list: its width in pixels, what it shows (a type of the list) and
// its title (GBK).
struct tagColumnItem {
    std::uint16_t cxColumnWidth = 0;
    std::uint16_t wDataDescribe = 0;
    char szColumnName[32] = {};
};

// A gold transfer shown by the transfer list.
struct TransferListRecord {
    std::int64_t lAmount = 0;
    double dDate = 0;  // OLE automation date
    std::uint32_t dwPeerGameID = 0;
    std::uint32_t dwSecondID = 0;
    char szPeerName[33] = {};
};

template <typename Record>
class CRecordListT : public Kavrel::CSkinListCtrl {
public:
    static constexpr int kMaxColumns = 31;

    explicit CRecordListT(QWidget* parent = nullptr);

    // Replaces the columns; at most 31 are made.
    bool InitColumns(const tagColumnItem* columns, int count);
    // Shows the record in a new row at the top (when there is at least one column) and sorts
    // the list again as it is sorted now; a record already shown is updated instead.
    bool InsertRecord(const Record* record);
    // Writes every column of the record's row again; false when no row shows it.
    bool UpdateRecord(const Record* record);
    bool DeleteRecord(const Record* record);
    // The row showing the record, or -1.
    int FindRecord(const Record* record) const;
    const Record* RecordAt(int row) const { return reinterpret_cast<const Record*>(GetItemData(row)); }

    // A click on the header of `column`: sorts by its type in the direction of the flag,
    // then turns the flag round, so that the next click sorts the other way.
    void OnColumnClick(int column);
    bool GetSortAscending() const { return m_bAscending; }

    // What a column of this type shows for the record ("" for an unknown type).
    virtual std::string CellText(const Record& record, std::uint16_t type) const = 0;
    // Negative when `a` sorts before `b` in ascending order, 0 when they are equal.
    virtual int Compare(const Record& a, const Record& b, std::uint16_t type) const = 0;

private:
    void WriteRow(int row, const Record& record);
    void Sort(int column, bool ascending);

    int m_wColumnCount = 0;
    std::uint16_t m_wColumnType[32] = {};
    bool m_bAscending = false;  // the direction of the next click
    bool m_bSorted = false;
    int m_nSortColumn = 0;      // the column and direction of the order shown
    bool m_bShownAscending = false;
};

// The transfer list. Types: 0 the sender (the signed-in user unless the peer sent it),
// 1 the receiver, 2 the second id, 3 the peer's game id, 4 the amount, 5 the date. Every
// column sorts by the date.
class CRecordListCtrl : public CRecordListT<TransferListRecord> {
public:
    explicit CRecordListCtrl(QWidget* parent = nullptr);
    // Text in the skin's colour on the list's own light background.
    void OnInitCtrl();
    // The transfer list adds nothing up: 0, and the grand total 0.
    std::int64_t SumRecords(std::int64_t& grandTotal) const;

    std::string CellText(const TransferListRecord& record, std::uint16_t type) const override;
    int Compare(const TransferListRecord& a, const TransferListRecord& b, std::uint16_t type) const override;
};

// The settlement list. Types: 0 the text, 1 "unsettled/settled", 2 the date.
class CSettleListCtrl : public CRecordListT<SettlementRecord> {
public:
    explicit CSettleListCtrl(QWidget* parent = nullptr) : CRecordListT(parent) {}
    // The sum over the rows of what is not settled yet (total - settled); `grandTotal` gets
    // the sum of the totals. Sums stop at the limits of a 64-bit amount.
    std::int64_t SumRecords(std::int64_t& grandTotal) const;

    std::string CellText(const SettlementRecord& record, std::uint16_t type) const override;
    int Compare(const SettlementRecord& a, const SettlementRecord& b, std::uint16_t type) const override;
};

// The columns the openers of the dialogs give their lists.
extern const tagColumnItem kTransferListColumns[6];
extern const tagColumnItem kSettleListColumns[3];

// An OLE date as "%Y年%m月%d日"; "" for a date outside the calendar.
std::string FormatRecordDate(double date);
// Amounts that stop at the limits of a 64-bit amount instead of wrapping.
std::int64_t SaturatedAdd(std::int64_t a, std::int64_t b);
std::int64_t SaturatedSub(std::int64_t a, std::int64_t b);
