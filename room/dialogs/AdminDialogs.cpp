/*
 * Builds the room's administrator dialogs from fixed templates and sends their requests through
 * the room host. The warning and rights dialogs share CTargetUserDialog, which keeps the target by
 * user id and game id and finds that user again in the room's user list before OK acts. The
 * warning and system-message dialogs read their text through SendableText, send it with CR/LF
 * added as 15/1 or 15/2, pass the text cut at kAdminTextMax to CopyText and clear the edit. The
 * command panel builds its buttons from AdminPanelButtons and sends each button's two-byte record
 * as 15/7.
 */
#include "room/dialogs/AdminDialogs.h"

#include <QTextCursor>

#include "platform/win32/CodePage.h"
#include "room/dialogs/DialogRequests.h"
#include "room/dialogs/RoomDialogs.h"
#include "room/users/UserManager.h"

using Kavrel::ControlKind;

namespace {

const Kavrel::DlgTemplate kWarningTemplate{
    220,
    150,
    "发送警告信息",
    Kavrel::kDlgCaption,
    {
        {CTargetUserDialog::kNickLabel, ControlKind::Static, 8, 9, 40, 10, "目标用户："},
        {CTargetUserDialog::kNickName, ControlKind::Edit, 50, 7, 162, 13},
        {CTargetUserDialog::kGameIdLabel, ControlKind::Static, 8, 26, 40, 10, "用户 ID："},
        {CTargetUserDialog::kGameId, ControlKind::Edit, 50, 24, 162, 13},
        {CDlgSendWarning::kText, ControlKind::RichEdit, 8, 42, 204, 80},
        {CDlgSendWarning::kPreview, ControlKind::Button, 50, 129, 50, 15, "预  览"},
        {IDOK, ControlKind::DefButton, 106, 129, 50, 15, "发  送"},
        {IDCANCEL, ControlKind::Button, 162, 129, 50, 15, "取  消"},
    },
};

const Kavrel::DlgTemplate kRightTemplate{
    200,
    166,
    "用户权限设置",
    Kavrel::kDlgCaption,
    {
        {CTargetUserDialog::kNickLabel, ControlKind::Static, 8, 9, 40, 10, "用户名："},
        {CTargetUserDialog::kNickName, ControlKind::Edit, 50, 7, 142, 13},
        {CTargetUserDialog::kGameIdLabel, ControlKind::Static, 8, 26, 40, 10, "游戏ID："},
        {CTargetUserDialog::kGameId, ControlKind::Edit, 50, 24, 142, 13},
        {CDlgUserRight::kNoPlay, ControlKind::CheckBox, 12, 46, 84, 12, "禁止进行游戏"},
        {CDlgUserRight::kNoLookOn, ControlKind::CheckBox, 104, 46, 84, 12, "禁止游戏旁观"},
        {CDlgUserRight::kNoLobbyWhisper, ControlKind::CheckBox, 12, 62, 84, 12, "禁止大厅私聊"},
        {CDlgUserRight::kNoLobbyChat, ControlKind::CheckBox, 104, 62, 84, 12, "禁止大厅公聊"},
        {CDlgUserRight::kNoGameChat, ControlKind::CheckBox, 12, 78, 84, 12, "禁止游戏聊天"},
        {CDlgUserRight::kBindGame, ControlKind::CheckBox, 12, 104, 84, 12, "绑定游戏权限"},
        {CDlgUserRight::kBindAccount, ControlKind::CheckBox, 104, 104, 84, 12, "绑定帐号权限"},
        {IDOK, ControlKind::DefButton, 86, 145, 50, 15, "确  定"},
        {IDCANCEL, ControlKind::Button, 142, 145, 50, 15, "取  消"},
    },
};

const Kavrel::DlgTemplate kSystemMessageTemplate{
    220,
    130,
    "系统消息：",
    Kavrel::kDlgCaption,
    {
        {CDlgSystemMessage::kText, ControlKind::RichEdit, 8, 6, 204, 80},
        {CDlgSystemMessage::kRoomMessage, ControlKind::CheckBox, 8, 92, 60, 12, "房间消息"},
        {CDlgSystemMessage::kGameMessage, ControlKind::CheckBox, 72, 92, 60, 12, "游戏消息"},
        {CDlgSystemMessage::kPreview, ControlKind::Button, 50, 109, 50, 15, "预  览"},
        {IDOK, ControlKind::DefButton, 106, 109, 50, 15, "发  布"},
        {IDCANCEL, ControlKind::Button, 162, 109, 50, 15, "取  消"},
    },
};

// Buttons fill two columns in list order, 84 units apart across and 26 down: the button at index 3
// has column 1 and row 1, so it sits at x 92, y 34.
Kavrel::DlgTemplate PanelTemplate()
{
    Kavrel::DlgTemplate panel{176, 170, "房间管理", Kavrel::kDlgCaption, {}};
    int index = 0;
    for (const AdminPanelButton& button : AdminPanelButtons()) {
        const int column = index % 2, row = index / 2;
        panel.items.push_back({button.id, ControlKind::Button, 8 + column * 84, 8 + row * 26, 76, 18, button.caption});
        ++index;
    }
    return panel;
}

// Does nothing when the id has no rich edit, so the caller needs no check.
void ClearEdit(CRoomDialog& dialog, int id)
{
    if (auto* edit = dialog.Item<Kavrel::CSkinRichEdit>(id)) {
        edit->clear();
        edit->setFocus();
    }
}

}  // namespace

// ---- target user ----------------------------------------------------------------------------------

CTargetUserDialog::CTargetUserDialog(Kavrel::DlgTemplate dialogTemplate, const char* traceName, IRoomDialogHost& room,
                                     QWidget* parent)
    : CRoomDialog(std::move(dialogTemplate), traceName, parent), m_room(room)
{
}

bool CTargetUserDialog::OnInitDialog()
{
    // The nickname and game id edits only show the target; the target changes only through
    // SetTargetUser.
    CRoomDialog::OnInitDialog();
    for (const int id : {kNickName, kGameId})
        if (auto* edit = Item<Kavrel::CSkinEdit>(id))
            edit->SetReadOnly(true);
    return true;
}

// Both ids are kept because FindTarget falls back to the game id when the user id no longer
// matches.
bool CTargetUserDialog::SetTargetUser(const IUserItem& user)
{
    m_dwTargetUserID = user.GetUserID();
    m_dwTargetGameID = user.GetGameID();
    SetDlgItemText(kGameId, std::to_string(m_dwTargetGameID).c_str());
    SetDlgItemText(kNickName, user.GetNickName());
    return true;
}

// When the user found by the kept user id now shows another game id, the game id decides. The kept
// user id is then updated, so the request that follows goes to the user's current id.
IUserItem* CTargetUserDialog::FindTarget()
{
    IUserManager& users = m_room.RoomUsers();
    IUserItem* user = users.SearchUserByUserID(m_dwTargetUserID);
    if (user == nullptr || user->GetGameID() != m_dwTargetGameID)
        user = users.SearchUserByGameID(m_dwTargetGameID);
    if (user != nullptr)
        m_dwTargetUserID = user->GetUserID();
    return user;
}

// ---- warning ------------------------------------------------------------------------------------------

CDlgSendWarning::CDlgSendWarning(IRoomDialogHost& room, QWidget* parent)
    : CTargetUserDialog(kWarningTemplate, "SendWarning", room, parent)
{
    // The preview button is routed by id; OK and Cancel come through the overridden OnOK and
    // OnCancel.
    OnCommand(kPreview, [this] { OnPreview(); });
}

bool CDlgSendWarning::OnInitDialog()
{
    CTargetUserDialog::OnInitDialog();
    // The warning text is limited to kAdminTextMax, the same bound used for the text handed to
    // CopyText.
    MakeInput(kText, static_cast<int>(kAdminTextMax));
    return true;
}

void CDlgSendWarning::OnOK()
{
    if (FindTarget() == nullptr) {
        ShowNotice("目标用户已经离开了游戏房间，无法向此用户发送警告通知！");
        return;
    }
    // An empty optional ends OK with no notice shown here, unlike empty text, which gets a notice.
    const std::optional<std::string> sendable = SendableText(kText);
    if (!sendable)
        return;
    const std::string& text = *sendable;
    if (text.empty()) {
        ShowNotice("警告消息不能为空，请写入警告消息内容！");
        FocusItem(kText);
        return;
    }
    // The request carries the text with CR/LF added; the copy handed to CopyText is the text as
    // typed.
    const std::vector<std::uint8_t> request = BuildWarningRequest(m_dwTargetUserID, WithCrLf(text));
    m_room.SendRoomRequest(15, 1, request.data(), static_cast<std::uint16_t>(request.size()));
    // The cut length comes from GbkCutLength rather than a plain byte count.
    m_room.CopyText(text.substr(0, win32::GbkCutLength(text, kAdminTextMax)).c_str());
    // The dialog stays open after sending; the edit is emptied and focused for the next warning.
    ClearEdit(*this, kText);
}

void CDlgSendWarning::OnPreview()
{
    const std::string text = GetDlgItemText(kText);
    // Preview shows the edit's raw text, without the checks SendableText makes on OK.
    ShowNotice(text.empty() ? "警告消息不能为空，请写入警告消息内容！" : text.c_str());
    FocusItem(kText);
}

// ---- rights -------------------------------------------------------------------------------------------

CDlgUserRight::CDlgUserRight(IRoomDialogHost& room, QWidget* parent) : CTargetUserDialog(kRightTemplate, "UserRight", room, parent) {}

bool CDlgUserRight::OnInitDialog()
{
    CTargetUserDialog::OnInitDialog();
    // Both Apply steps run again here because before the window exists they only return; rights
    // set before creation reach the boxes at this point.
    ApplyMasterRight();
    ApplyUserRight();
    return true;
}

bool CDlgUserRight::SetMasterRight(std::uint32_t masterRight)
{
    m_dwMasterRight = masterRight;
    ApplyMasterRight();
    return true;
}

bool CDlgUserRight::SetTargetUser(const IUserItem& user)
{
    CTargetUserDialog::SetTargetUser(user);
    m_dwUserRight = user.GetUserData()->dwUserRight;
    ApplyUserRight();
    return true;
}

void CDlgUserRight::ApplyMasterRight()
{
    // Before the dialog is created only the field is kept, and OnInitDialog applies it later.
    if (!IsWindow())
        return;
    const struct {
        int id;
        std::uint32_t bit;
    } boxes[] = {{kBindGame, kMasterBindGame},          {kNoPlay, kMasterNoPlay},
                 {kBindAccount, kMasterBindAccount},    {kNoLobbyChat, kMasterNoLobbyChat},
                 {kNoGameChat, kMasterNoGameChat},      {kNoLobbyWhisper, kMasterNoLobbyWhisper},
                 {kNoLookOn, kMasterNoLookOn}};
    // Each box is enabled only when the administrator holds its bit, e.g. 0x8 enables only the
    // lobby-chat box.
    for (const auto& box : boxes)
        EnableItem(box.id, (m_dwMasterRight & box.bit) != 0);
    // OK needs any master bit at all, including bits with no box here, such as kMasterWarning.
    EnableItem(IDOK, m_dwMasterRight != 0);
}

void CDlgUserRight::ApplyUserRight()
{
    if (!IsWindow())
        return;
    // The two bind boxes are never checked from the user's rights. For example, rights 0x9 check
    // only the no-play and no-lobby-chat boxes.
    SetCheck(kNoPlay, (m_dwUserRight & 0x1) != 0);
    SetCheck(kNoLookOn, (m_dwUserRight & 0x2) != 0);
    SetCheck(kNoLobbyChat, (m_dwUserRight & 0x8) != 0);
    SetCheck(kNoGameChat, (m_dwUserRight & 0x10) != 0);
    SetCheck(kNoLobbyWhisper, (m_dwUserRight & 0x4) != 0);
}

// The room server has no request for a user's rights: OK only checks the user is still
// there and closes.
void CDlgUserRight::OnOK()
{
    // With the user gone the dialog stays open behind the notice; otherwise it is destroyed with
    // no request sent.
    if (FindTarget() == nullptr) {
        ShowNotice("目标用户已经离开了游戏房间，用户权限设置失败！");
        return;
    }
    DestroyWindow();
}

// ---- system message -------------------------------------------------------------------------------

CDlgSystemMessage::CDlgSystemMessage(IRoomDialogHost& room, QWidget* parent)
    : CRoomDialog(kSystemMessageTemplate, "SystemMessage", parent), m_room(room)
{
    OnCommand(kPreview, [this] { OnPreview(); });
}

bool CDlgSystemMessage::OnInitDialog()
{
    CRoomDialog::OnInitDialog();
    MakeInput(kText, kTextLimit, InputLimit::Characters);
    return true;
}

void CDlgSystemMessage::OnOK()
{
    // Both boxes are read before the text, but an empty text is refused before a missing message
    // type.
    const bool roomMessage = IsChecked(kRoomMessage), gameMessage = IsChecked(kGameMessage);
    const std::optional<std::string> sendable = SendableText(kText);
    if (!sendable)
        return;
    const std::string& text = *sendable;
    if (text.empty()) {
        ShowNotice("系统消息不能为空，请写入系统消息内容！");
        FocusItem(kText);
        return;
    }
    if (!roomMessage && !gameMessage) {
        ShowNotice("发送失败，请选择系统消息的类型！");
        return;
    }
    // The game flag goes first and the room flag second, the reverse of the order the boxes are
    // read in.
    const std::vector<std::uint8_t> request = BuildSystemMessageRequest(gameMessage, roomMessage, WithCrLf(text));
    m_room.SendRoomRequest(15, 2, request.data(), static_cast<std::uint16_t>(request.size()));
    m_room.CopyText(text.substr(0, win32::GbkCutLength(text, kAdminTextMax)).c_str());
    ClearEdit(*this, kText);
}

void CDlgSystemMessage::OnPreview()
{
    const std::string text = GetDlgItemText(kText);
    ShowNotice(text.empty() ? "系统消息不能为空，请写入系统消息内容！" : text.c_str());
    FocusItem(kText);
}

// ---- command panel ------------------------------------------------------------------------------

CAdminCommandPanel::CAdminCommandPanel(IRoomDialogHost& room, QWidget* parent)
    : CRoomDialog(PanelTemplate(), "CommandPanel", parent), m_room(room)
{
    // Each handler captures its button's id by value, so one lambda per button passes its own id
    // to OnPanelCommand.
    for (const AdminPanelButton& button : AdminPanelButtons())
        OnCommand(button.id, [this, id = button.id] { OnPanelCommand(id); });
}

bool CAdminCommandPanel::OnPanelCommand(int id)
{
    // An id with no command sends nothing, yet the handler still reports the command as handled.
    if (const std::optional<AdminCommand> command = AdminPanelCommand(id)) {
        // The record is the command's code followed by its state, two bytes in all.
        const std::uint8_t record[2] = {command->code, command->state};
        m_room.SendRoomRequest(15, 7, record, sizeof record);
    }
    return true;
}
