// The room window's commands, quick start, clicks on seats, the seat rules with their
// consequences and the table password handed back by the scripts.
#include "room/session/RoomSession.h"

#include "foundation/WireRecord.h"
#include "platform/skarn/Logger.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Master-right bits of the user-menu commands.
constexpr std::uint32_t kRightSystemMessage = 0x400;
// All these bits are tested against the signed-in user's dwMasterRight in OnUserMenuCommand.
constexpr std::uint32_t kRightWarning = 0x200;
constexpr std::uint32_t kRightViewAddress = 0x100;
constexpr std::uint32_t kRightKick = 0x100000;
constexpr std::uint32_t kRightFreeze = 0x40;
constexpr std::uint32_t kRightConfigureRoom = 0x2000;

}  // namespace

// Ids 1324 through 1380 go to the user-menu handler; any other id not listed here is ignored.
void CRoomSession::OnCommand(unsigned id)
{
    switch (id) {
    case 1034:
        if (m_Env.dialogs != nullptr) {
            // The callback captures host, ids and serial instead of this. When the options dialog
            // closes it finds the room again, so the rules are sent only if a room with the same
            // serial is still open.
            m_Env.dialogs->ShowOptions(m_pRuleRecord, [host = m_Env.host, kind = KindID(), server = ServerID(),
                                                       serial = m_qwSerial] {
                CRoomSession* room = host != nullptr ? host->FindRoomSession(kind, server) : nullptr;
                if (room != nullptr && room->Serial() == serial)
                    room->SendUserRuleIfLoggedOn();
            });
        }
        return;
    case 1111:
        // Without a rectangle, the speaker menu opens at the cursor.
        OnCommandAt(id, IRoomDialogs::kAtCursor, IRoomDialogs::kAtCursor, IRoomDialogs::kAtCursor,
                    IRoomDialogs::kAtCursor);
        return;
    case 1119:
    case 1130:
        QuickStart();
        return;
    case 1120:
        if (!m_bHideUserInfo && m_Env.dialogs != nullptr)
            m_Env.dialogs->ShowFindSeat();
        return;
    case 1131:
        // Each command clears the first flag and flips the second between 0 and 1.
        m_cbFlag1131A = 0;
        m_cbFlag1131B ^= 1;
        return;
    default:
        if (id >= 1324 && id <= 1380)
            OnUserMenuCommand(id);
        return;
    }
}

void CRoomSession::OnCommandAt(unsigned id, int left, int top, int right, int bottom)
{
    // Only 1111 uses the rectangle. OnCommand calls back here for 1111 with kAtCursor, so the two
    // never loop.
    if (id != 1111) {
        OnCommand(id);
        return;
    }
    if (m_Env.dialogs != nullptr)
        m_Env.dialogs->ShowSpeakerMenu(left, top, right, bottom);
}

void CRoomSession::OnUserMenuCommand(unsigned id)
{
    // The command acts on the user chosen when the menu opened; if that user has left the room,
    // nothing happens.
    IUserItem* user = m_UserManager.SearchUserByUserID(m_dwMenuUserID);
    if (user == nullptr)
        return;
    const std::uint32_t userId = user->GetUserID();
    // Without an own user, rights are 0, so every right-gated case below does nothing.
    const std::uint32_t rights = OwnUser() != nullptr ? OwnUser()->GetUserData()->dwMasterRight : 0;
    // target holds just the 4-byte user id, which the 15/3 and 15/4 requests send as their whole
    // body.
    CRecordWriter target;
    target.U32(userId);
    switch (id) {
    case 1324:
        if (!IsOwnUser(user))
            OpenPrivateChat(userId);
        return;
    case 1325:
        if (m_Env.copyText)
            m_Env.copyText(user->GetNickName());
        return;
    case 1326:
        if (!IsOwnUser(user))
            m_dwChatPartnerID = userId;
        return;
    case 1327:
        m_dwChatPartnerID = 0;
        return;
    case 1328: {
        const UserRecord& record = *user->GetUserData();
        // A user with no table or no chair has no seat to show.
        if (record.wTableID == kNoTable || record.wChairID == kNoChair)
            return;
        m_TableView.EnsureVisibleTable(record.wTableID);
        // The table is always brought into view, but a looker-on's chair is not flashed.
        if (record.cbUserStatus != US_LOOKON)
            m_TableView.FlashChair(record.wTableID, record.wChairID);
        return;
    }
    case 1329: {
        const IUserItem* own = OwnUser();
        // Inviting needs a logged-on room and an own user.
        if (m_nRoomState != ROOM_STATE_USABLE || own == nullptr)
            return;
        const UserRecord& self = *own->GetUserData();
        // Nobody is invited to the table where the user already sits, nor to a full one.
        if (self.cbUserStatus == US_PLAYING || self.wTableID == kNoTable ||
            user->GetUserData()->wTableID == self.wTableID || !OwnTableHasFreeChair())
            return;
        CRecordWriter out;
        // The body is 8 bytes: the invited user's id (4), the own table id (2) and two zero bytes.
        out.U32(userId).U16(self.wTableID).Zeros(2);
        SendRequest(12, 301, out.Data().data(), static_cast<std::uint16_t>(out.Size()));
        PostSystemLine("成功发送用户邀请命令");
        return;
    }
    case 1330:
        ShowFindUser();
        return;
    case 1332:
        OnUserItemUpdate(user);
        return;
    case 1374:
        if (m_Env.dialogs != nullptr)
            m_Env.dialogs->ShowUserRight(userId);
        return;
    case 1375:
        if ((rights & kRightSystemMessage) != 0 && m_Env.dialogs != nullptr)
            m_Env.dialogs->ShowSystemMessage();
        return;
    case 1376:
        // "游戏房间配置...": the room's settings, in the command panel.
        if ((rights & kRightConfigureRoom) != 0)
            ShowCommandPanel();
        return;
    case 1377:
        if ((rights & kRightWarning) != 0 && m_Env.dialogs != nullptr)
            m_Env.dialogs->ShowSendWarning(userId);
        return;
    case 1378:
        if ((rights & kRightViewAddress) != 0)
            SendRequest(15, 3, target.Data().data(), 4);
        return;
    case 1379:
        if ((rights & kRightKick) != 0)
            SendRequest(15, 4, target.Data().data(), 4);
        return;
    case 1380: {
        if ((rights & kRightFreeze) == 0)
            return;
        // snprintf cuts a long nickname to fit the 128 bytes rather than overflow them.
        char question[128];
        std::snprintf(question, sizeof question, "确实要冻结 [ %s ] 的帐号吗？", user->GetNickName());
        const std::string name = user->GetNickName();
        // The answer runs later. The freeze is sent only if the menu still names this user and
        // that user is still in the room; otherwise the captured name reports the failure.
        AskYesNo(question, m_Server.szServerName, [this, userId, name] {
            if (m_dwMenuUserID == userId && m_UserManager.SearchUserByUserID(userId) != nullptr) {
                CRecordWriter out;
                out.U32(userId);
                SendRequest(15, 5, out.Data().data(), 4);
            } else {
                char line[160];
                std::snprintf(line, sizeof line, "用户 [ %s ] 已经离开了游戏房间，帐号冻结失败", name.c_str());
                PostSystemLine(line);
            }
        });
        return;
    }
    default:
        return;
    }
}

void CRoomSession::QuickStart()
{
    // In a logged-on room, 0xFFFF for both table and chair asks for any seat. A player whose game
    // process is running is refused with a notice that closes after 10 seconds.
    if (m_nRoomState == ROOM_STATE_USABLE) {
        if (OwnStatus() == US_PLAYING && IsGameProcessRunning()) {
            ShowNotice("你正在游戏中，暂时不能换位置，请先结束游戏！", "提示信息", true, 10);
            return;
        }
        RequestSitDown(0xFFFF, 0xFFFF);
        return;
    }
    // The connection is down: on yes the room is left and entered anew, and the new room
    // seats the user as soon as its log-on succeeds.
    AskYesNo("与游戏服务器的连接已经中断，是否退出当前游戏房间？", "提示信息", [this] {
        IRoomHostLink* host = m_Env.host;
        // The ids are taken before ForceQuitRoom. The room that EnterGameRoom returns, or null,
        // becomes the quick-start room.
        const std::uint16_t kind = KindID(), server = ServerID();
        host->ForceQuitRoom(*this, true);
        host->SetQuickStartRoom(host->EnterGameRoom(kind, server));
    });
}

// Built anew for each check, so the rules always see the current log-on state, own user, game
// process and rule record.
SeatRulesInput CRoomSession::SeatInput() const
{
    SeatRulesInput input;
    input.view = &m_TableView;
    input.loggedOn = m_nRoomState == ROOM_STATE_USABLE;
    input.self = OwnUser();
    input.gameRunning = IsGameProcessRunning();
    input.rules = m_pRuleRecord;
    return input;
}

// With showMessages off, Locked and Refuse both just return false and show nothing.
bool CRoomSession::CheckSeatRules(std::uint16_t table, std::uint16_t chair, bool lookOn, bool showMessages)
{
    const SeatCheck check = ::CheckSeatRules(SeatInput(), table, chair, lookOn);
    switch (check.verdict) {
    case SeatVerdict::Accept:
        return true;
    case SeatVerdict::Locked:
        // A locked table marks the password path and clears any old reason, so the first password
        // dialog opens without an error line.
        m_bTablePassword = true;
        m_strPasswordReason.clear();
        if (showMessages)
            Fire("SHOW_PASS_DLG", {static_cast<int>(KindID()), static_cast<int>(ServerID()), static_cast<int>(table),
                                   static_cast<int>(chair), lookOn});
        return false;
    case SeatVerdict::Refuse:
        if (showMessages && !check.text.empty())
            ShowNotice(check.text.c_str(), "提示信息", true, 10);
        return false;
    }
    return false;
}

bool CRoomSession::FindSeat(SeatSearch& search)
{
    // The search checks without messages, so a locked table counts as not acceptable and no dialog
    // or notice opens during the search.
    return ::FindSeat(search, m_TableView, OwnTable(), [this](std::uint16_t table, std::uint16_t chair) {
        return ::CheckSeatRules(SeatInput(), table, chair, false).verdict == SeatVerdict::Accept;
    });
}

void CRoomSession::OnLButtonHitTable(std::uint16_t table, std::uint16_t chair, bool)
{
    // 0xFFFF in either coordinate means the click hit no seat.
    if (table == 0xFFFF || chair == 0xFFFF)
        return;
    if (m_nRoomState == ROOM_STATE_DOWN) {
        // The question of the lost connection, the same one and in the same box as when the
        // connection was lost (the interface asks it once at a time); yes leaves the room.
        Fire("MESSAGE_BOX", {"ROOM_OFFLINE", false});
        return;
    }
    if (RefusedWhileDown("请稍候再入座"))
        return;
    // Hidden user info and contest rooms give no choice of seat; any click there runs a quick
    // start.
    if (m_bHideUserInfo || HasFlag(RT_CONTEST)) {
        QuickStart();
        return;
    }
    IUserItem* seated = m_TableView.GetChairUser(table, chair);
    // An empty chair asks to sit. The user's own chair stands the user up only below US_PLAYING.
    // Another user's chair asks to look on, unless the own record already places the user at that
    // very seat.
    if (seated == nullptr) {
        RequestSitDown(table, chair);
    } else if (IsOwnUser(seated)) {
        if (OwnStatus() < US_PLAYING) {
            SendStandUp();
            StopGameProcess();
        }
    } else {
        const IUserItem* own = OwnUser();
        const bool atThatSeat = own != nullptr && own->GetUserData()->wTableID == table &&
                                own->GetUserData()->wChairID == chair;
        if (!atThatSeat)
            RequestLookOn(table, chair);
    }
}

void CRoomSession::OnRButtonHitTable(std::uint16_t table, std::uint16_t chair)
{
    // A right click on an empty chair does nothing.
    if (const IUserItem* seated = m_TableView.GetChairUser(table, chair))
        OpenUserMenu(seated->GetUserID(), IRoomDialogs::kAtCursor, IRoomDialogs::kAtCursor);
}

void CRoomSession::OpenUserMenu(std::uint32_t userId, int x, int y)
{
    if (m_Env.dialogs == nullptr || m_UserManager.SearchUserByUserID(userId) == nullptr)
        return;
    // The menu user is set before the menu shows, so a command picked from it acts on that user.
    SetMenuUser(userId);
    m_Env.dialogs->ShowUserMenu(userId, x, y);
}

void CRoomSession::RunUserMenuCommand(std::uint32_t userId, unsigned id)
{
    // The menu stayed open while the room went on: the user may have left, and the user's
    // state or the signed-in user's rights may have changed what it offers.
    const std::vector<UserMenuItem> menu = UserMenu(userId);
    const auto item = std::find_if(menu.begin(), menu.end(), [id](const UserMenuItem& entry) { return entry.id == id; });
    // A command that the rebuilt menu lacks, or shows disabled, is logged and dropped instead of
    // run.
    if (item == menu.end() || !item->enabled) {
        Skarn::Logger::Instance().LogFormat("Room %u/%u: user menu item %u for user %u is no longer offered", KindID(),
                                            ServerID(), id, userId);
        return;
    }
    SetMenuUser(userId);
    OnCommand(id);
}

void CRoomSession::ShowSeat(std::uint16_t table, std::uint16_t chair)
{
    // A seat that is not there is reported to the scripts as (-1, -1).
    if (table == kNoTable || chair == kNoChair) {
        Fire("FIND_SEAT_RESULT", {-1, -1});
        return;
    }
    m_TableView.EnsureVisibleTable(table);
    m_TableView.FlashChair(table, chair);
    // The view is a model: the room's screen turns to the table and marks the seat.
    Fire("FIND_SEAT_RESULT", {static_cast<int>(table), static_cast<int>(chair)});
}

void CRoomSession::ShowFindUser()
{
    if (m_Env.dialogs != nullptr)
        m_Env.dialogs->ShowFindUser();
}

void CRoomSession::ShowCommandPanel()
{
    if (m_Env.dialogs != nullptr)
        m_Env.dialogs->ShowCommandPanel();
}

void CRoomSession::AskTablePassword(int table, int chair, bool lookOn)
{
    // Table and chair must lie in 0 to 0xFFFE. The pending reason goes to the dialog and is
    // cleared in the same step, so each reason is shown once.
    if (m_Env.dialogs == nullptr || table < 0 || chair < 0 || table >= 0xFFFF || chair >= 0xFFFF)
        return;
    // The answer finds the room again: it may have closed while the dialog was up.
    m_Env.dialogs->AskTablePassword(
        [host = m_Env.host, kind = KindID(), server = ServerID(), serial = m_qwSerial, table, chair,
         lookOn](const char* password) {
            CRoomSession* room = host != nullptr ? host->FindRoomSession(kind, server) : nullptr;
            if (room != nullptr && room->Serial() == serial)
                room->RequestSeatWithPassword(table, chair, lookOn, password);
        },
        std::exchange(m_strPasswordReason, std::string()));
}

void CRoomSession::ShowQuickStartButton(bool shown, int left, int top, int right, int bottom)
{
    if (m_Env.dialogs == nullptr)
        return;
    // A rectangle with no width or no height hides the button, the same as shown being false; for
    // example left 10, right 10.
    if (shown && right > left && bottom > top)
        m_Env.dialogs->ShowQuickStart(left, top, right, bottom);
    else
        m_Env.dialogs->HideQuickStart();
}

void CRoomSession::HitTable(int table, int chair, int button)
{
    // Script values outside 0 to 0xFFFF are dropped; 0xFFFF itself passes and is then turned away
    // as no seat.
    if (table < 0 || chair < 0 || table > 0xFFFF || chair > 0xFFFF)
        return;
    const auto t = static_cast<std::uint16_t>(table);
    const auto c = static_cast<std::uint16_t>(chair);
    // Button 0 is a left click and 1 a right click; any other value counts as a double click on
    // the table.
    if (button == 0)
        OnLButtonHitTable(t, c, false);
    else if (button == 1)
        OnRButtonHitTable(t, c);
    else
        OnDoubleHitTable(t, false);
}

void CRoomSession::RequestSeatWithPassword(int table, int chair, bool lookOn, const char* password)
{
    if (table < 0 || chair < 0 || table >= 0xFFFF || chair >= 0xFFFF)
        return;
    const auto t = static_cast<std::uint16_t>(table);
    const auto c = static_cast<std::uint16_t>(chair);
    const ITableItem* item = m_TableView.GetTableItem(t);
    // Only a locked table that exists takes a password; otherwise the call does nothing.
    if (item == nullptr || item->GetTableLock() == 0)
        return;
    m_bTablePassword = true;
    // The table's password is read from its name.
    const std::string tablePassword = item->GetTableName();
    const IUserItem* own = OwnUser();
    // Privileged means no own user, a nonzero GM level or any master right. Such users sit with
    // the table's own password, and whatever was typed is ignored.
    const bool privileged = own == nullptr || own->GetUserData()->cbGmLevel != 0 || own->GetUserData()->dwMasterRight != 0;
    const char* chosen = nullptr;
    if (privileged) {
        chosen = tablePassword.c_str();
    } else if (password == nullptr || tablePassword != password) {
        // Asked again, the reason above the box where the next one is typed.
        m_strPasswordReason = "桌子密码错误，请重新输入！";
        // A wrong or missing password reopens the dialog through the scripts. AskTablePassword
        // then hands over the reason set just above.
        Fire("SHOW_PASS_DLG", {static_cast<int>(KindID()), static_cast<int>(ServerID()), table, chair, lookOn});
        return;
    } else {
        chosen = password;
    }
    // The chosen text is copied into the wire buffer by length. That buffer, not the caller's
    // string, goes to SendLookOn or SendSitDown.
    CopyWireText(m_szTablePassword, chosen, std::strlen(chosen));
    if (lookOn)
        SendLookOn(t, c, m_szTablePassword);
    else
        SendSitDown(t, c, m_szTablePassword);
}
