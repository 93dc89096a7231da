#include "lobby/scriptapi/LogonAccountLuaApi.h"

#include "foundation/ClientConfig.h"
#include "foundation/FrameSettings.h"
#include "foundation/LuaBinder.h"
#include "lobby/IRoomHost.h"
#include "lobby/logon/DlgFindPassword.h"
#include "lobby/logon/IdCardCheck.h"
#include "lobby/service/LobbyService.h"
#include "lobby/logon/LogonManager.h"
#include "lobby/MainFrameLink.h"
#include "lobby/logon/PlazaWnd.h"
#include "lobby/logon/RegisterForm.h"
#include "lobby/logon/SavedAccounts.h"
#include "lobby/ServerAddresses.h"
#include "lobby/logon/UsersFile.h"
#include "platform/luaplus/LuaPlus.h"
#include "platform/skarn/Logger.h"
#include "sharedsvc/ChatFilter.h"

#include <string>
#include <vector>

using LuaPlus::LuaStack;
using LuaPlus::LuaState;

namespace {

CLobbyService& Service()
{
    return CLobbyService::GetInstance();
}

// Log-ons that the scripts start report to the program's log-on window.
void BindLogonWindow()
{
    CLogonManager& manager = CLogonManager::GetInstance();
    if (CPlazaWnd* plaza = CPlazaWnd::GetInstance())
        manager.SetLogonWindow(plaza);
}

// The configured log-on server names ([LOGON] ServerIP), split at commas as the frame
// splits them for its resolver.
std::vector<std::string> LogonServerNames()
{
    std::vector<std::string> names;
    IMainFrameLink* frame = GetMainFrameLink();
    if (frame == nullptr)
        return names;
    char buffer[1024];
    frame->GetConfigString("LOGON", "ServerIP", "", buffer, sizeof buffer);
    std::string rest = buffer;
    for (std::size_t comma; (comma = rest.find(',')) != std::string::npos && comma > 0;) {
        names.push_back(rest.substr(0, comma));
        rest.erase(0, comma + 1);
    }
    names.push_back(rest);
    return names;
}

int Login(LuaState* state)
{
    LuaStack args(state);
    if (HasArgs(args, "ss")) {
        BindLogonWindow();
        CLogonManager::GetInstance().Logon(args[1].GetString(), args[2].GetString(), false);
    }
    return 0;
}

int AddRoomServerIP(LuaState* state)
{
    LuaStack args(state);
    if (HasArgs(args, "s") && !GetPushedServerList().Add(args[1].GetString()))
        Skarn::Logger::Instance().LogMsg(std::string("AddRoomServerIP: not added: ") + args[1].GetString());
    return 0;
}

int IsInvalidString(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "s"))
        return 0;
    std::string text = args[1].GetString();
    std::string word;
    if (!FilterChatString(text.data(), word))
        return 0;
    state->PushString(word.c_str());
    return 1;
}

int GetLogonServerName(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "i"))
        return 0;
    const int index = args[1].GetInteger();
    const std::vector<std::string> names = LogonServerNames();
    if (index < 0 || index >= static_cast<int>(names.size()) || names[static_cast<std::size_t>(index)].empty())
        state->PushNil();
    else
        state->PushString(names[static_cast<std::size_t>(index)].c_str());
    return 1;
}

int RegisterAccount(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "ss"))
        return 0;
    RegisterFormInput form;
    form.account = args[1].GetString();
    form.nickname = args[2].GetString();
    form.password = args[3].GetString();
    form.qq = args[4].GetString();
    form.idNumber = args[5].GetString();
    form.text9 = args[6].GetString();  // the short text: the 12-byte field
    form.flag = args[7].GetBoolean();
    form.text6 = args[8].GetString();  // the long text: the 32-byte field
    BindLogonWindow();
    CheckRegisterForm(form);
    return 0;
}

int SetLogonServer(LuaState* state)
{
    LuaStack args(state);
    if (!HasArgs(args, "si"))
        return 0;
    CFrameSettings& settings = GetFrameSettings();
    settings.m_nSuccessLogonServer = args[2].GetInteger();
    settings.m_nSuccessLogonServerType = args[3].GetBoolean() ? 1 : 0;
    CLogonManager::GetInstance().SetLogonServerText(args[1].GetString());
    return 0;
}

int RegisterGuestAccount(LuaState*)
{
    BindLogonWindow();
    CreateGuestAccount(false);
    return 0;
}

// "记住密码" of the card for the log-ons it starts (its 登录 and 游客试玩). An unticked box
// that shows what is stored for the account, untouched by the user since (a second value
// true), keeps what the account has stored: a card that showed less than the store holds
// never writes an empty password over a kept one. Unticked by the user, the password goes.
int SetRemeberPass(LuaState* state)
{
    LuaStack args(state);
    const bool ticked = args[1].IsBoolean() && args[1].GetBoolean();
    const bool asStored = args[2].IsBoolean() && args[2].GetBoolean();
    SetRememberMode(ticked ? REMEMBER_PASSWORD : asStored ? REMEMBER_UNSET : REMEMBER_ACCOUNT);
    return 0;
}

// What "Users.dat" keeps, as it was stored by the last log-on (also of an earlier run): the
// account remembered with "记住密码" ticked, which it keeps only then, and its password.
int GetRemeberPass(LuaState* state)
{
    const CClientConfig& config = CClientConfig::GetInstance();
    const bool remember = UsersFile::RemembersPassword(config);
    const std::string cipher = UsersFile::RememberedCipher(config);
    const std::string password = remember && !cipher.empty() ? DecipherPassword(cipher.c_str(), 42) : std::string();
    state->PushBoolean(remember);
    state->PushString(UsersFile::RememberedAccount(config).c_str());
    state->PushString(password.c_str());
    return 3;
}

int ChangeLogonPassword(LuaState* state)
{
    LuaStack args(state);
    if (HasArgs(args, "ss"))
        Service().ChangeLogonPassword(args[1].GetString(), args[2].GetString());
    return 0;
}

int ChangePasswordProtectInfo(LuaState* state)
{
    LuaStack args(state);
    if (HasArgs(args, "ss"))
        Service().ChangePasswordProtectInfo(args[1].GetString(), args[2].GetString(), args[3].GetString());
    return 0;
}

int IsValidIDCard(LuaState* state)
{
    LuaStack args(state);
    state->PushBoolean(HasArgs(args, "s") && CheckIdCardNumber(args[1].GetString()) == IDCARD_VALID);
    return 1;
}

int SendGetGold(LuaState*)
{
    Service().SendGetGold();
    return 0;
}

int LogonGetGold(LuaState* state)
{
    LuaStack args(state);
    if (HasArgs(args, "i"))
        Service().LogonGetGold(static_cast<std::uint8_t>(args[1].GetInteger()));
    return 0;
}

int RequestLogonAward(LuaState*)
{
    Service().RequestLogonAward();
    return 0;
}

// Closes every room (asking the user first when `ask` is set); true when no room is open
// afterwards.
bool CloseRooms(bool ask)
{
    IRoomHost* host = GetRoomHost();
    if (host == nullptr)
        return true;
    host->CloseAllRooms(ask);
    return host->HasNoRoom();
}

// The user's log-off. ChangeAccount(false) closes the rooms without asking: the user has
// answered the question about a running game already (AskAboutRunningGame "logoff"). Then the
// frame ends the sign-in, as every other end of one does, and sends the scripts back to the
// log-on card ("BACK_TO_RELOGON").
int ChangeAccount(LuaState* state)
{
    const LuaStack args(state);
    const bool ask = !(HasArgs(args, "b") && !args[1].GetBoolean());
    // A user who chose to stay in a room stays logged on.
    if (!CloseRooms(ask))
        return 0;
    if (IMainFrameLink* frame = GetMainFrameLink())
        frame->EndSignIn();
    return 0;
}

int UpdateUserPassWord(LuaState* state)
{
    LuaStack args(state);
    if (HasArgs(args, "i"))
        CLogonManager::GetInstance().UpdateHistoryPassword(static_cast<std::uint32_t>(args[1].GetInteger()));
    return 0;
}

int CloseAllRoom(LuaState* state)
{
    state->PushBoolean(CloseRooms(true));
    return 1;
}

// The saved accounts as the key store holds them now, one "ADD_HISTORY_ACCOUNT" each.
int ListHistoryAccounts(LuaState*)
{
    CLogonManager::GetInstance().ListHistoryAccounts();
    return 0;
}

int DelHistoryAccount(LuaState*)
{
    CLogonManager::GetInstance().DeleteHistoryAccounts();
    return 0;
}

int SetUserCardId(LuaState* state)
{
    LuaStack args(state);
    if (HasArgs(args, "s"))
        if (CPlazaWnd* plaza = CPlazaWnd::GetInstance())
            plaza->SetIdCardText(args[1].GetString());
    return 0;
}

int SavePassAndID(LuaState* state)
{
    LuaStack args(state);
    if (HasArgs(args, "ss"))
        Service().SavePassAndID(args[1].GetString(), args[2].GetString(), args[3].IsString() ? args[3].GetString() : "");
    return 0;
}

// The log-on page's choice between logging on by account (0) and by game id (1); other
// values are ignored.
int SetLogonMode(LuaState* state)
{
    LuaStack args(state);
    if (HasArgs(args, "i")) {
        const int mode = args[1].GetInteger();
        if (mode == CLogonManager::LOGON_BY_ACCOUNT || mode == CLogonManager::LOGON_BY_GAME_ID)
            CLogonManager::GetInstance().SetLogonMode(static_cast<std::uint32_t>(mode));
    }
    return 0;
}

// Opens the find-password dialog from the log-on page.
int ShowFindPassword(LuaState*)
{
    BindLogonWindow();
    ShowFindPasswordDialog();
    return 0;
}

// The progress pop-up's Cancel: asks the log-on window to end its attempt (command 32776),
// posted, as the pop-up's button does; nothing when there is no log-on window.
int CancelLogonConnect(LuaState*)
{
    CPlazaWnd* plaza = CPlazaWnd::GetInstance();
    if (plaza != nullptr && plaza->IsWindow())
        plaza->PostMessage(WM_COMMAND, CPlazaWnd::kCommandCancel, 0);
    return 0;
}

}  // namespace

void RegisterLogOnAccountLuaApi(LuaState* state)
{
    CLuaBinder(state)
        .Def("Login", &Login)
        .Def("AddRoomServerIP", &AddRoomServerIP)
        .Def("IsInvalidString", &IsInvalidString)
        .Def("GetLogonServerName", &GetLogonServerName)
        .Def("RegisterAccount", &RegisterAccount)
        .Def("SetLogonServer", &SetLogonServer)
        .Def("RegisterGuestAccount", &RegisterGuestAccount)
        .Def("SetRemeberPass", &SetRemeberPass)
        .Def("GetRemeberPass", &GetRemeberPass)
        .Def("ChangeLogonPassword", &ChangeLogonPassword)
        .Def("ChangePasswordProtectInfo", &ChangePasswordProtectInfo)
        .Def("IsValidIDCard", &IsValidIDCard)
        .Def("SendGetGold", &SendGetGold)
        .Def("LogonGetGold", &LogonGetGold)
        .Def("RequestLogonAward", &RequestLogonAward)
        .Def("ChangeAccount", &ChangeAccount)
        .Def("UpdateUserPassWord", &UpdateUserPassWord)
        .Def("CloseAllRoom", &CloseAllRoom)
        .Def("DelHistoryAccount", &DelHistoryAccount)
        .Def("SetUserCardId", &SetUserCardId)
        .Def("SavePassAndID", &SavePassAndID)
        // The log-on page's own three: log-on by game id, the find-password dialog, and the
        // saved accounts read again when the card comes back.
        .Def("SetLogonMode", &SetLogonMode)
        .Def("ShowFindPassword", &ShowFindPassword)
        .Def("ListHistoryAccounts", &ListHistoryAccounts)
        // The progress pop-up's Cancel during a log-on.
        .Def("CancelLogonConnect", &CancelLogonConnect);
}
