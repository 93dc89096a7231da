// The record lists and the picture tabs: columns, rows found by their record, the texts of
// each column type, sorting in both directions, a new row keeping the order shown, totals
// that stop at the limits of an amount; tabs of their fixed size drawn from their pictures.
#include "lobby/dialogs/ImageTabCtrl.h"
#include "lobby/dialogs/LobbyDialog.h"
#include "lobby/dialogs/RecordListCtrl.h"
#include "lobby/SelfUserRecord.h"
#include "tests/lobby/dialogs/DialogFixture.h"
#include "tests/support/TempFolder.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <limits>

namespace {

using namespace dialogtest;

// OLE dates: 2024-03-05 is day 45356.
constexpr double kMarch5 = 45356;

SettlementRecord Settle(std::uint32_t key, std::int64_t settled, std::int64_t total, double date, const char* text)
{
    SettlementRecord record;
    record.dwKey = key;
    record.lSettled = settled;
    record.lTotal = total;
    record.dDate = date;
    std::snprintf(record.szText, sizeof record.szText, "%s", text);
    return record;
}

std::vector<std::string> Column(const Kavrel::CSkinListCtrl& list, int column)
{
    std::vector<std::string> texts;
    for (int row = 0; row < list.GetItemCount(); ++row)
        texts.push_back(list.GetItemText(row, column));
    return texts;
}

class RecordListTest : public ::testing::Test {
protected:
    DialogEnvironment environment;
};

TEST_F(RecordListTest, ColumnsAreCutToThirtyOneAndKeepTheirTypes)
{
    CSettleListCtrl list;
    std::vector<tagColumnItem> columns(40);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        columns[i].cxColumnWidth = 50;
        columns[i].wDataDescribe = static_cast<std::uint16_t>(i % 3);
        std::snprintf(columns[i].szColumnName, sizeof columns[i].szColumnName, "列%zu", i);
    }
    // A title that fills its 32 bytes without an end still makes a whole title.
    std::memset(columns[1].szColumnName, 'x', sizeof columns[1].szColumnName);
    ASSERT_TRUE(list.InitColumns(columns.data(), 40));
    EXPECT_EQ(list.GetColumnCount(), 31);
    EXPECT_EQ(list.headerItem()->text(1).size(), 32);

    const SettlementRecord record = Settle(7, 300, 1000, kMarch5, "周赛奖励");
    ASSERT_TRUE(list.InsertRecord(&record));
    EXPECT_EQ(list.GetItemText(0, 0), "周赛奖励");
    EXPECT_EQ(list.GetItemText(0, 1), "700/300");
    EXPECT_EQ(list.GetItemText(0, 2), "2024年03月05日");
    // Each column keeps its own type.
    EXPECT_EQ(list.GetItemText(0, 4), "700/300");
    EXPECT_EQ(list.GetItemText(0, 30), "周赛奖励");

    // New columns replace the old ones.
    ASSERT_TRUE(list.InitColumns(kSettleListColumns, 3));
    EXPECT_EQ(list.GetColumnCount(), 3);
    EXPECT_FALSE(list.InsertRecord(nullptr));
}

TEST_F(RecordListTest, TheCellTextsOfEveryColumnType)
{
    TransferListRecord sent;  // to another player: the user sent it
    sent.lAmount = -1234567890123;
    sent.dDate = kMarch5 + 0.75;
    sent.dwPeerGameID = 300002;
    sent.dwSecondID = 77;
    std::snprintf(sent.szPeerName, sizeof sent.szPeerName, "%s", "演示二号");
    TransferListRecord received = sent;  // the peer's game id is the user's own
    received.dwPeerGameID = kGameID;

    CRecordListCtrl transfers;
    const struct {
        std::uint16_t type;
        const char* sentText;
        const char* receivedText;
    } rows[] = {
        {0, "演示一号", "演示二号"}, {1, "演示二号", "演示一号"},          {2, "77", "77"},
        {3, "300002", "200001"},     {4, "-1234567890123", "-1234567890123"}, {5, "2024年03月05日", "2024年03月05日"},
        {6, "", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(transfers.CellText(sent, row.type), row.sentText) << row.type;
        EXPECT_EQ(transfers.CellText(received, row.type), row.receivedText) << row.type;
    }

    CSettleListCtrl settlements;
    const SettlementRecord record = Settle(1, 5, std::numeric_limits<std::int64_t>::min(), 1e300, "x");
    EXPECT_EQ(settlements.CellText(record, 0), "x");
    // Total minus settled stops at the least amount instead of wrapping round.
    EXPECT_EQ(settlements.CellText(record, 1), "-9223372036854775808/5");
    EXPECT_EQ(settlements.CellText(record, 2), "");  // no calendar date
    EXPECT_EQ(settlements.CellText(record, 3), "");

    const std::pair<double, const char*> dates[] = {
        {0, "1899年12月30日"},       {-1.5, "1899年12月29日"}, {2958465.99, "9999年12月31日"},
        {2958466, ""},               {-657435, ""},           {std::numeric_limits<double>::quiet_NaN(), ""},
        {36526, "2000年01月01日"},
    };
    for (const auto& [date, text] : dates)
        EXPECT_EQ(FormatRecordDate(date), text) << date;
}

TEST_F(RecordListTest, RowsAreFoundByTheirRecordAndShownOnce)
{
    CSettleListCtrl list;
    ASSERT_TRUE(list.InitColumns(kSettleListColumns, 3));
    SettlementRecord a = Settle(1, 0, 100, kMarch5, "甲");
    const SettlementRecord b = Settle(2, 0, 200, kMarch5 + 1, "乙");
    EXPECT_FALSE(list.UpdateRecord(&a));
    EXPECT_FALSE(list.DeleteRecord(&a));
    ASSERT_TRUE(list.InsertRecord(&a));
    ASSERT_TRUE(list.InsertRecord(&a));  // the same record again: one row
    ASSERT_TRUE(list.InsertRecord(&b));
    EXPECT_EQ(list.GetItemCount(), 2);

    a.lSettled = 40;
    ASSERT_TRUE(list.UpdateRecord(&a));
    EXPECT_EQ(list.GetItemText(list.FindRecord(&a), 1), "60/40");
    ASSERT_TRUE(list.DeleteRecord(&a));
    EXPECT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.FindRecord(&a), -1);
    EXPECT_EQ(list.RecordAt(0), &b);

    // A list without columns shows nothing.
    CSettleListCtrl bare;
    EXPECT_FALSE(bare.InsertRecord(&a));
    EXPECT_EQ(bare.GetItemCount(), 0);
}

TEST_F(RecordListTest, ClicksSortBothWaysAndNewRowsKeepTheOrderShown)
{
    CSettleListCtrl list;
    ASSERT_TRUE(list.InitColumns(kSettleListColumns, 3));
    std::vector<SettlementRecord> records;
    for (int day = 0; day < 6; ++day)
        records.push_back(Settle(static_cast<std::uint32_t>(day), 0, 100 * ((day * 7) % 5), kMarch5 + day,
                                 std::string(1, static_cast<char>('a' + (day * 5) % 6)).c_str()));
    // The first row sorts the list by its first column, descending; every row after it
    // keeps that order instead of turning it round.
    for (const SettlementRecord& record : records) {
        ASSERT_TRUE(list.InsertRecord(&record));
        const auto texts = Column(list, 0);
        EXPECT_TRUE(std::is_sorted(texts.rbegin(), texts.rend())) << list.GetItemCount();
    }
    // A click on the dates sorts by them, and new rows keep that.
    list.OnColumnClick(2);
    const SettlementRecord early = Settle(98, 0, 0, kMarch5 - 9, "early");
    ASSERT_TRUE(list.InsertRecord(&early));
    const auto dates = Column(list, 2);
    EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end()));
    EXPECT_EQ(list.RecordAt(0), &early);
    // Two clicks on a column give opposite orders, and a new row keeps the last one.
    list.OnColumnClick(0);
    const auto first = Column(list, 0);
    list.OnColumnClick(0);
    const auto second = Column(list, 0);
    EXPECT_TRUE(std::is_sorted(first.rbegin(), first.rend()));  // the direction went on from the dates' click
    EXPECT_TRUE(std::is_sorted(second.begin(), second.end()));
    const SettlementRecord late = Settle(99, 0, 0, kMarch5, "c");
    ASSERT_TRUE(list.InsertRecord(&late));
    const auto kept = Column(list, 0);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    EXPECT_EQ(kept.size(), 8u);

    // Equal keys compare equal.
    EXPECT_EQ(list.Compare(records[0], records[0], 1), 0);
    EXPECT_EQ(list.Compare(records[0], records[0], 0), 0);
    EXPECT_EQ(list.Compare(records[0], records[0], 2), 0);
    // Total minus settled is compared without overflow.
    const SettlementRecord huge = Settle(1, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), 0, "");
    const SettlementRecord small = Settle(2, 0, 1, 0, "");
    EXPECT_GT(list.Compare(huge, small, 1), 0);
    // The texts compare as unsigned bytes: GBK sorts after ASCII.
    EXPECT_GT(list.Compare(Settle(1, 0, 0, 0, "乙"), Settle(2, 0, 0, 0, "z"), 0), 0);
}

TEST_F(RecordListTest, TheTransferListSortsByDateInEveryColumn)
{
    CRecordListCtrl list;
    ASSERT_TRUE(list.InitColumns(kTransferListColumns, 6));
    TransferListRecord records[3];
    const double dates[] = {kMarch5 + 2, kMarch5, kMarch5 + 1};
    for (int i = 0; i < 3; ++i) {
        records[i].dDate = dates[i];
        records[i].lAmount = 10 - i;
        ASSERT_TRUE(list.InsertRecord(&records[i]));
    }
    list.OnColumnClick(4);  // the amount's column, sorted by the date all the same
    EXPECT_EQ(Column(list, 5), (std::vector<std::string>{"2024年03月05日", "2024年03月06日", "2024年03月07日"}));
    std::int64_t grand = 5;
    EXPECT_EQ(list.SumRecords(grand), 0);
    EXPECT_EQ(grand, 0);
}

TEST_F(RecordListTest, SettlementSumsStopAtTheLimitsOfAnAmount)
{
    CSettleListCtrl list;
    ASSERT_TRUE(list.InitColumns(kSettleListColumns, 3));
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    const SettlementRecord a = Settle(1, 100, 1000, 0, "a");
    const SettlementRecord b = Settle(2, 0, 50, 0, "b");
    ASSERT_TRUE(list.InsertRecord(&a));
    ASSERT_TRUE(list.InsertRecord(&b));
    std::int64_t grand = 0;
    EXPECT_EQ(list.SumRecords(grand), 950);
    EXPECT_EQ(grand, 1050);
    const SettlementRecord c = Settle(3, -most, most, 0, "c");
    ASSERT_TRUE(list.InsertRecord(&c));
    EXPECT_EQ(list.SumRecords(grand), most);
    EXPECT_EQ(grand, most);
}

TEST_F(RecordListTest, TabsTakeTheirSizeAndDrawTheHalfOfTheirPictureForTheirState)
{
    CFixedImageTabCtrl fixed;
    CImageTabCtrl image;
    EXPECT_EQ(fixed.ImageCount(), 5);
    EXPECT_EQ(image.ImageCount(), 12);
    for (CPngTabCtrl* tabs : {static_cast<CPngTabCtrl*>(&fixed), static_cast<CPngTabCtrl*>(&image)}) {
        tabs->InsertItem(0, "存款");
        tabs->InsertItem(1, "取款");
        tabs->InsertItem(2, "赠送");
    }
    EXPECT_EQ(fixed.GetItemRect(1).size(), QSize(107, 26));
    EXPECT_EQ(image.GetItemRect(1).size(), QSize(102, 27));
    EXPECT_EQ(fixed.GetItemText(2), "赠送");
    EXPECT_FALSE(fixed.LoadTabImage(5, LobbyDialogPicture("FixedTab.png").c_str()));
    EXPECT_FALSE(fixed.LoadTabImage(0, "/nonexistent.png"));

    // A picture whose chosen half is red and whose other half is green.
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x)
            picture.setPixelColor(x, y, Qt::red);
    testsupport::TempFolder folder;
    const std::string path = folder / "tab.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(path)));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(fixed.LoadTabImage(i, path.c_str()));
    fixed.resize(400, 31);
    int changes = 0;
    fixed.onSelChange = [&] { ++changes; };
    fixed.SetCurSel(1);
    EXPECT_EQ(changes, 0);  // chosen by the program: no notification
    EXPECT_EQ(fixed.SetCurSel(7), 1);
    EXPECT_EQ(fixed.GetCurSel(), 1);
    const QImage drawn = fixed.grab().toImage();
    const QRect first = fixed.GetItemRect(0), second = fixed.GetItemRect(1);
    // Two pixels above the tab's top: the picture's row 5 is at the tab's row 3.
    EXPECT_EQ(drawn.pixelColor(first.left() + 5, first.top() + 3), QColor(Qt::green));
    EXPECT_EQ(drawn.pixelColor(second.left() + 5, second.top() + 3), QColor(Qt::red));
    // Past half the picture's width nothing of it is drawn.
    EXPECT_NE(drawn.pixelColor(second.left() + 25, second.top() + 3), QColor(Qt::green));

    // The user's click is a choice: the owner hears of it.
    QTest::mouseClick(&fixed, Qt::LeftButton, {}, fixed.GetItemRect(2).center());
    EXPECT_EQ(fixed.GetCurSel(), 2);
    EXPECT_EQ(changes, 1);
}

}  // namespace
