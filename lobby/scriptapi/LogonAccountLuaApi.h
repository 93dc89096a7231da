// The script functions of the log-on and account pages (21 of them, registered in this
// order): Login, AddRoomServerIP, IsInvalidString, GetLogonServerName, RegisterAccount,
// SetLogonServer, RegisterGuestAccount, SetRemeberPass, GetRemeberPass,
// ChangeLogonPassword, ChangePasswordProtectInfo, IsValidIDCard, SendGetGold,
// LogonGetGold, RequestLogonAward, ChangeAccount, UpdateUserPassWord, CloseAllRoom,
// DelHistoryAccount, SetUserCardId, SavePassAndID. docs/lobby/logon.md describes each.
//
// A function whose required arguments have the wrong kind does nothing and returns no
// result. The account requests of the lobby server go through the lobby service.
#pragma once

namespace LuaPlus {
class LuaState;
}

void RegisterLogOnAccountLuaApi(LuaPlus::LuaState* state);
