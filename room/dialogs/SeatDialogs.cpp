/*
 * Builds the table password and find-seat dialogs from fixed templates and connects them to the
 * room through IRoomDialogHost. The password dialog caps the input and shows either the default
 * prompt or a red reason. On OK it copies the typed text into its buffer, closes, then calls onOk
 * with that buffer. The find-seat dialog remembers the last table and chair it found. Each Search
 * hands the ticked conditions to the room's seat search, starting after that table, shows the
 * result and enables the sit-down button on a hit; SitDown spends that hit.
 */
#include "room/dialogs/SeatDialogs.h"

#include <QLabel>

#include "foundation/WireRecord.h"
#include "platform/kavrel/KavrelText.h"
#include "platform/skarn/Logger.h"
#include "room/dialogs/RoomDialogs.h"
#include "room/tables/SeatRules.h"
#include "room/users/UserItem.h"

using Kavrel::ControlKind;

namespace {

// The default prompt, shown whenever no reason is set.
constexpr const char* kPasswordPrompt = "该桌已被锁定，请输入密码。";

const Kavrel::DlgTemplate kPasswordTemplate{
    208,
    70,
    "桌子密码",
    Kavrel::kDlgCaption,
    {
        {CDlgTablePassword::kPrompt, ControlKind::Static, 12, 10, 184, 10, kPasswordPrompt},
        {CDlgTablePassword::kPassword, ControlKind::PasswordEdit, 12, 26, 184, 13},
        {IDOK, ControlKind::DefButton, 88, 50, 50, 15, "确  定"},
        {IDCANCEL, ControlKind::Button, 146, 50, 50, 15, "取  消"},
    },
};

const Kavrel::DlgTemplate kFindSeatTemplate{
    159,
    113,
    "查找座位",
    Kavrel::kDlgCaption,
    {
        {CDlgFindSeat::kConditions, ControlKind::GroupBox, 8, 4, 143, 78, " 查找条件 "},
        {CDlgFindSeat::kOneEmpty, ControlKind::CheckBox, 18, 18, 126, 12, "一个空位的桌子"},
        {CDlgFindSeat::kTwoEmpty, ControlKind::CheckBox, 18, 33, 126, 12, "两个空位的桌子"},
        {CDlgFindSeat::kNotFull, ControlKind::CheckBox, 18, 48, 126, 12, "不全满位的桌子"},
        {CDlgFindSeat::kEmptyTable, ControlKind::CheckBox, 18, 63, 126, 12, "无人的桌子"},
        {IDOK, ControlKind::DefButton, 36, 91, 54, 15, "查  找"},
        {CDlgFindSeat::kSitDown, ControlKind::Button, 97, 91, 54, 15, "坐  下"},
    },
};

}  // namespace

// ---- table password -------------------------------------------------------------------------

CDlgTablePassword::CDlgTablePassword(QWidget* parent) : CRoomDialog(kPasswordTemplate, "TablePassword", parent) {}

bool CDlgTablePassword::OnInitDialog()
{
    CRoomDialog::OnInitDialog();
    // Caps typing at kPasswordMax (12), so the text plus its terminator fits the 13-byte
    // m_szPassword.
    LimitInput(kPassword, static_cast<int>(kPasswordMax));
    ShowPrompt();
    FocusItem(kPassword);
    return false;
}

void CDlgTablePassword::SetReason(const std::string& gbkReason)
{
    m_strReason = gbkReason;
    // Before the window exists the reason is only stored; OnInitDialog's ShowPrompt then displays
    // it.
    if (IsWindow())
        ShowPrompt();
}

void CDlgTablePassword::ShowPrompt()
{
    auto* prompt = Item<QLabel>(kPrompt);
    if (prompt == nullptr)
        return;
    // An empty reason restores the default prompt and colour; a reason replaces the prompt in red
    // (#D00000) and is also logged.
    prompt->setText(Kavrel::FromGbk(m_strReason.empty() ? kPasswordPrompt : m_strReason.c_str()));
    prompt->setStyleSheet(m_strReason.empty() ? QString() : QString("color: #D00000;"));
    if (!m_strReason.empty())
        Skarn::Logger::Instance().LogFormat("UI: table password says %s", m_strReason.c_str());
}

void CDlgTablePassword::OnOK()
{
    const std::optional<std::string> typed = SendableText(kPassword);
    // When SendableText yields nothing, the dialog stays open with focus back in the box and onOk
    // is not called.
    if (!typed) {
        FocusItem(kPassword);
        return;
    }
    // The typed text goes into m_szPassword, the buffer onOk is handed.
    CopyWireText(m_szPassword, typed->data(), typed->size());
    EndDialog(IDOK);
    DestroyWindow();
    if (onOk) {
        const auto answer = onOk;  // the answer may close this dialog
        answer(m_szPassword);
    }
}

// ---- find seat --------------------------------------------------------------------------------

CDlgFindSeat::CDlgFindSeat(IRoomDialogHost& room, QWidget* parent) : CRoomDialog(kFindSeatTemplate, "FindSeat", parent), m_room(room)
{
    // Only the sit-down button needs its own route; the find button is IDOK, which OnOK sends to
    // Search.
    OnCommand(kSitDown, [this] { SitDown(); });
}

bool CDlgFindSeat::OnInitDialog()
{
    CRoomDialog::OnInitDialog();
    SetWindowText("查找座位");
    // A reopened dialog keeps the sit-down button enabled only if the previous search hit and was
    // not yet used.
    EnableItem(kSitDown, m_bFound);
    return true;
}

void CDlgFindSeat::OnCancel()
{
    // Cancel forgets the result, so the next search starts again at table 0 and SitDown does
    // nothing.
    m_wResultTable = 0xFFFF;
    m_bFound = false;
    EnableItem(kSitDown, false);
    DestroyWindow();
}

void CDlgFindSeat::Search()
{
    const bool oneEmpty = IsChecked(kOneEmpty), twoEmpty = IsChecked(kTwoEmpty);
    const bool notFull = IsChecked(kNotFull), emptyTable = IsChecked(kEmptyTable);
    if (!oneEmpty && !twoEmpty && !notFull && !emptyTable) {
        ShowNotice("请选择查找条件！");
        return;
    }
    const IUserItem* own = m_room.RoomOwnUser();
    // A user who is playing may not change seat, so no search runs.
    if (own != nullptr && own->GetUserData()->cbUserStatus == US_PLAYING) {
        ShowNotice("你正在游戏中，暂时不能换位置，请先结束游戏！");
        return;
    }
    SeatSearch search;
    search.oneEmpty = oneEmpty;
    // On tables of two chairs the two-empty condition is never passed to the room's search.
    search.twoEmpty = twoEmpty && m_room.ChairsPerTable() != 2;
    search.anyPlayer = notFull;
    search.allEmpty = emptyTable;
    search.skipLocked = true;
    // Resumes after the last hit: a hit at table 4 starts the next search at table 5, and no hit
    // (0xFFFF) starts at table 0.
    search.wStartTable = m_wResultTable == 0xFFFF ? 0 : static_cast<std::uint16_t>(m_wResultTable + 1);
    const bool found = m_room.SearchSeat(search);
    // On a miss both become 0xFFFF, which ShowSeat reads as "none found".
    m_wResultTable = found ? search.wResultTable : 0xFFFF;
    m_wResultChair = found ? search.wResultChair : 0xFFFF;
    m_bFound = found;
    EnableItem(kSitDown, found);
    m_room.ShowSeat(m_wResultTable, m_wResultChair);
    if (!found)
        ShowNotice("对不起，没有符合您要求的座位！");
}

void CDlgFindSeat::SitDown()
{
    if (m_wResultTable == 0xFFFF || m_wResultChair == 0xFFFF)
        return;
    // After one sit-down request m_bFound is false, so a second click only shows a notice until
    // the user searches again.
    if (!m_bFound) {
        ShowNotice("请先查找座位！");
        return;
    }
    // Cleared before the request so repeated clicks cannot send the same request twice.
    m_bFound = false;
    m_room.RequestSitDown(m_wResultTable, m_wResultChair);
}
