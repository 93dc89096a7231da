// The script functions of the log-on and account pages (21 of them, registered in this
// order): Login, AddRoomServerIP, IsInvalidString, GetLogonServerName, RegisterAccount,
// SetLogonServer, RegisterGuestAccount, SetRemeberPass, GetRemeberPass,
// ChangeLogonPassword, ChangePasswordProtectInfo, IsValidIDCard, SendGetGold,
// LogonGetGold, RequestLogonAward, ChangeAccount, UpdateUserPassWord, CloseAllRoom,
// DelHistoryAccount, SetUserCardId, SavePassAndID. docs/logon.md describes each.
//
// A function whose required arguments have the wrong kind does nothing and returns no
// result. Requests that the lobby service sends go through ILogonAccountService.
#pragma once

#include <cstdint>

namespace LuaPlus {
class LuaState;
}

// The lobby service's requests that the account pages make.
class ILogonAccountService {
public:
    virtual void ChangeLogonPassword(const char* oldPassword, const char* newPassword) = 0;
    virtual void ChangePasswordProtectInfo(const char* question, const char* answer, const char* third) = 0;
    virtual void SendGetGold() = 0;
    virtual void LogonGetGold(int value) = 0;
    virtual void RequestLogonAward() = 0;
    virtual void SavePassAndID(const char* first, const char* second, const char* third) = 0;

protected:
    ~ILogonAccountService() = default;
};

// The lobby service installs itself (null withdraws it); until then those functions only
// log that there is no lobby service.
void SetLogonAccountService(ILogonAccountService* service);

void RegisterLogOnAccountLuaApi(LuaPlus::LuaState* state);
