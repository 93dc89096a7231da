/*
 * Computes a row's picture index and cell texts from a user record, and keeps the find-user list
 * control. InitListColumns resets the list to the picture and status columns plus one column per
 * descriptor, recording each column's kind in m_kinds. Insert, update and delete find a row by the
 * user id stored as its item data. FillRow redraws a row's icon and texts by those kinds. m_keys
 * runs parallel to the rows and holds each row's score and member order from when the row was
 * inserted, so InsertPosition can place new rows; an update changes a row's texts but does not
 * move it.
 */
#include "room/dialogs/UserListCtrl.h"

#include <QPainter>
#include <QPixmap>

#include <cstdio>

#include "platform/kavrel/KavrelText.h"
#include "room/users/UserItem.h"

// With the picture and status columns in front they fit the dialog's list beside its
// scroll bar: 22 + 34 + 96 + 76 + 58 + 40 pixels.
const tagUserColumn kFindUserColumns[4] = {
    {96, kColumnNickName, "用户名"},
    {76, kColumnGameId, "游戏ID"},
    {58, kColumnScore, "积分"},
    {40, kColumnTable, "桌号"},
};

// Example: member order 2 gives class 3, and status 3 gives 3×7+2 = 23; no member order but a
// right bit set gives class 5, so status 0 gives 35.
int UserRowImage(const UserRecord& record)
{
    int userClass = 0;
    if (record.cbMemberOrder != 0)
        userClass = record.cbMemberOrder + 1;
    else if ((record.dwUserRight & 0x0F000000u) != 0)
        userClass = 5;
    // Status 0 and status 1 both give class×7.
    return record.cbUserStatus == 0 ? userClass * 7 : userClass * 7 + (record.cbUserStatus - 1);
}

std::string UserCellText(const UserRecord& record, std::uint16_t kind)
{
    // Forty bytes hold any decimal 64-bit value and its terminator.
    char text[40] = {};
    switch (kind) {
    case kColumnNickName:
        return record.szNickName;
    case kColumnGameId:
        std::snprintf(text, sizeof text, "%u", record.dwGameID);
        return text;
    case kColumnScore:
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(record.lScore));
        return text;
    case kColumnTable:
        // A user with no table gets a blank cell; others are shown 1-based, so table 0 reads "1".
        if (record.wTableID == kNoTable)
            return "";
        std::snprintf(text, sizeof text, "%u", record.wTableID + 1u);
        return text;
    case kColumnStatus:
        switch (record.cbUserStatus) {
        case US_SIT:
        case US_READY:
            return "坐";
        case US_LOOKON:
            return "旁";
        case US_PLAYING:
            return "玩";
        default:
            return "";
        }
    case kColumnGames:
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(record.GamesPlayed()));
        return text;
    default:
        return "";
    }
}

namespace {

// The picture of a row: a dot in the colour of the user's class, hollow while the user has
// no seat.
QIcon RowIcon(int image)
{
    // One colour per class 0 to 5.
    static const QColor kClassColours[] = {
        QColor(0x8A, 0x97, 0xA6), QColor(0x2F, 0x8F, 0x4E), QColor(0x1F, 0x6F, 0xC0),
        QColor(0x8E, 0x44, 0xAD), QColor(0xD3, 0x8B, 0x12), QColor(0xC0, 0x39, 0x2B),
    };
    // Classes above 5 reuse the last colour: image 42 is class 6, drawn as class 5.
    const int userClass = std::min(image / 7, 5);
    // Filled only for a status above 1, since status 0 and 1 both leave the remainder at 0.
    const bool seated = image % 7 >= 1;
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kClassColours[userClass], 1.5));
    painter.setBrush(seated ? QBrush(kClassColours[userClass]) : QBrush(Qt::white));
    painter.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    return QIcon(pixmap);
}

}  // namespace

CUserListCtrl::CUserListCtrl(QWidget* parent) : CSkinListCtrl(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Matches the 12×12 pixmaps RowIcon draws.
    setIconSize(QSize(12, 12));
}

bool CUserListCtrl::InitListColumns(const tagUserColumn* columns, std::uint16_t count)
{
    setUpdatesEnabled(false);
    DeleteAllItems();
    // Keys are cleared with the rows so that m_keys stays index-aligned with them.
    m_keys.clear();
    m_kinds = {kColumnImage, kColumnStatus};
    setColumnCount(0);
    InsertColumn(0, "", kImageColumnWidth);
    InsertColumn(1, "状态", kStatusColumnWidth);
    // At most 31 descriptors are read, and picture descriptors are skipped because column 0
    // already is the picture.
    for (std::uint16_t i = 0; columns != nullptr && i < count && i < 31; ++i) {
        if (columns[i].wKind == kColumnImage)
            continue;
        // szTitle need not end in a terminator; copying it into a zeroed buffer one byte longer
        // always ends it.
        char title[sizeof columns[i].szTitle + 1] = {};
        std::copy(std::begin(columns[i].szTitle), std::end(columns[i].szTitle), title);
        InsertColumn(GetColumnCount(), title, columns[i].wWidth);
        m_kinds.push_back(columns[i].wKind);
    }
    setUpdatesEnabled(true);
    return true;
}

int CUserListCtrl::FindUserRow(std::uint32_t userId) const
{
    for (int row = 0; row < GetItemCount(); ++row)
        if (RowUserId(row) == userId)
            return row;
    return -1;
}

int CUserListCtrl::InsertPosition(const UserRecord& record) const
{
    // By score, a new row goes before the first row with a lower score, so equal scores keep
    // arrival order: keys 900, 500, 500 and a new 500 give position 3.
    for (std::size_t row = 0; row < m_keys.size(); ++row) {
        if ((m_dwFlags & kOrderByScore) != 0) {
            if (m_keys[row].score < record.lScore)
                return static_cast<int>(row);
        } else {
            // In member order, users without one always go to the end.
            if (record.cbMemberOrder == 0)
                break;
            if (m_keys[row].memberOrder < record.cbMemberOrder)
                return static_cast<int>(row);
        }
    }
    return static_cast<int>(m_keys.size());
}

bool CUserListCtrl::InsertUserItem(const IUserItem& item)
{
    if (FindUserRow(item.GetUserID()) >= 0)
        return UpdateUserItem(item);
    // Without columns (before InitListColumns) no row is added.
    if (GetColumnCount() == 0)
        return false;
    const UserRecord& record = *item.GetUserData();
    const int row = InsertItem(InsertPosition(record), "");
    // The key goes in at the index InsertItem returned, keeping m_keys aligned with the rows.
    m_keys.insert(m_keys.begin() + row, RowKey{record.lScore, record.cbMemberOrder});
    // RowUserId reads this id back, and FindUserRow matches on it.
    SetItemData(row, record.dwUserID);
    FillRow(row, record);
    return true;
}

bool CUserListCtrl::UpdateUserItem(const IUserItem& item)
{
    const int row = FindUserRow(item.GetUserID());
    if (row < 0)
        return false;
    FillRow(row, *item.GetUserData());
    return true;
}

bool CUserListCtrl::DeleteUserItem(std::uint32_t userId)
{
    const int row = FindUserRow(userId);
    if (row < 0)
        return false;
    DeleteItem(row);
    // The key at the same index goes too, keeping both aligned.
    m_keys.erase(m_keys.begin() + row);
    return true;
}

void CUserListCtrl::FillRow(int row, const UserRecord& record)
{
    if (QTreeWidgetItem* entry = topLevelItem(row))
        entry->setIcon(0, RowIcon(UserRowImage(record)));
    // Texts start at column 1 because column 0 shows only the icon; column 1 holds the status.
    for (std::size_t column = 1; column < m_kinds.size(); ++column)
        SetItemText(row, static_cast<int>(column), UserCellText(record, m_kinds[column]).c_str());
}
