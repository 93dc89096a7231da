/*
 * Finds users of the room by part of a nickname, by a game id, or both, and lists them in a user
 * list control. OnInitDialog limits the nickname edit, restricts the game-id edit to up to ten
 * digits and hooks the list's context menu. Search then walks the room's user manager, merges the
 * two kinds of match without duplicates and fills the list. While the window exists, the room's
 * update and delete calls keep the rows in step, and a right click passes the row's user id to the
 * room's user menu.
 */
#include "room/dialogs/DlgFindUser.h"

#include <QRegularExpressionValidator>

#include <charconv>
#include <vector>

#include "room/dialogs/DialogRequests.h"
#include "room/dialogs/RoomDialogs.h"
#include "room/users/UserManager.h"

using Kavrel::ControlKind;

namespace {

// The list is created through CreateControl<CUserListCtrl>, so Item<CUserListCtrl>(kList) in
// List() finds it with that type.
const Kavrel::DlgTemplate kTemplate{
    250,
    182,
    "查找用户",
    Kavrel::kDlgCaption,
    {
        {CDlgFindUser::kNickLabel, ControlKind::Static, 8, 9, 36, 10, "用户名："},
        {CDlgFindUser::kNickName, ControlKind::Edit, 44, 7, 96, 13},
        {CDlgFindUser::kGameIdLabel, ControlKind::Static, 8, 27, 36, 10, "游戏ID："},
        {CDlgFindUser::kGameId, ControlKind::Edit, 44, 25, 96, 13},
        {IDOK, ControlKind::DefButton, 188, 6, 54, 15, "查  找"},
        {IDCANCEL, ControlKind::Button, 188, 24, 54, 15, "关  闭"},
        {CDlgFindUser::kList, ControlKind::ListCtrl, 8, 46, 234, 128, "", &Kavrel::CreateControl<CUserListCtrl>},
    },
};

std::uint32_t ParseGameId(const std::string& text)
{
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Malformed text and values beyond 32 bits both give 0, which Search takes as no game id; ten
    // digits such as 9999999999 pass the validator but overflow here.
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

CDlgFindUser::CDlgFindUser(IRoomDialogHost& room, QWidget* parent) : CRoomDialog(kTemplate, "FindUser", parent), m_room(room) {}

bool CDlgFindUser::OnInitDialog()
{
    CRoomDialog::OnInitDialog();
    if (auto* nick = Item<Kavrel::CSkinEdit>(kNickName))
        nick->LimitText(31);
    if (auto* gameId = Item<Kavrel::CSkinEdit>(kGameId)) {
        gameId->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,10}"), gameId));
    }
    if (CUserListCtrl* list = List()) {
        list->InitListColumns(kFindUserColumns, std::size(kFindUserColumns));
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(list, &QWidget::customContextMenuRequested, this,
                         [this](const QPoint& point) { OnRightClick(point); });
    }
    FocusItem(kNickName);
    return true;
}

void CDlgFindUser::Search()
{
    // SendableText gives none when the typed nickname may not be sent; the search then stops with
    // the focus back on the edit.
    const std::optional<std::string> typed = SendableText(kNickName);
    if (!typed) {
        FocusItem(kNickName);
        return;
    }
    const std::string& nick = *typed;
    const std::string gameIdText = GetDlgItemText(kGameId);
    if (nick.empty() && gameIdText.empty()) {
        ShowNotice("请输入要查找的 用户名字 或者 游戏ID！");
        FocusItem(kNickName);
        return;
    }
    IUserManager& users = m_room.RoomUsers();
    std::vector<IUserItem*> found;
    // The nickname match walks every user by index until EnumUserItem gives null; an empty
    // nickname skips it entirely.
    if (!nick.empty())
        for (int index = 0; IUserItem* item = users.EnumUserItem(index); ++index)
            if (NicknameContains(item->GetNickName(), nick))
                found.push_back(item);
    // A user found both by nickname and by game id is listed only once.
    if (const std::uint32_t gameId = ParseGameId(gameIdText); gameId != 0)
        if (IUserItem* item = users.SearchUserByGameID(gameId))
            if (std::find(found.begin(), found.end(), item) == found.end())
                found.push_back(item);
    if (found.empty()) {
        ShowNotice("找不到适合条件的用户信息！");
        FocusItem(kNickName);
        return;
    }
    CUserListCtrl* list = List();
    if (list == nullptr)
        return;
    // The columns are set up again before the new rows are inserted, the same way OnInitDialog
    // does it.
    list->InitListColumns(kFindUserColumns, std::size(kFindUserColumns));
    for (IUserItem* item : found)
        list->InsertUserItem(*item);
}

void CDlgFindUser::OnUserItemUpdate(const IUserItem& item)
{
    // IsWindow keeps updates away from a dialog whose window OnCancel has destroyed.
    if (CUserListCtrl* list = IsWindow() ? List() : nullptr)
        list->UpdateUserItem(item);
}

void CDlgFindUser::OnUserItemDelete(std::uint32_t userId)
{
    if (CUserListCtrl* list = IsWindow() ? List() : nullptr)
        list->DeleteUserItem(userId);
}

void CDlgFindUser::OnRightClick(const QPoint& point)
{
    CUserListCtrl* list = List();
    // A list control's context-menu position is in viewport coordinates, which is what itemAt
    // takes; mapToGlobal goes through the viewport for the same reason.
    QTreeWidgetItem* hit = list != nullptr ? list->itemAt(point) : nullptr;
    if (hit == nullptr)
        return;
    const int row = list->indexOfTopLevelItem(hit);
    const QPoint screen = list->viewport()->mapToGlobal(point);
    m_room.OpenUserMenu(list->RowUserId(row), screen.x(), screen.y());
}
