// What the main frame talks to until the log-on window exists: it answers as an empty lobby
// would and logs what reaches it.
//
// The log-on stand-in treats the user as logged on, so a lobby server named in
// "GameClient.INI" is connected at start; the real log-on window connects only after a
// log-on.
#pragma once

#include "lobby/LogonWindowLink.h"

class CLogonWindowStandIn final : public ILogonWindowLink {
public:
    bool CreateLogonWindow(HWND) override { return true; }
    bool IsUserLoggedOn() override { return true; }
    bool IsLogonPending() override { return false; }
    bool StartLogon() override { return false; }
    bool OnGameListMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) override;
    void OnLogonConnectTimeout() override {}
    void CloseLogonConnection() override {}
    std::uint32_t GetPushedAddressCount() override { return 0; }
    std::uint32_t GetPushedAddress(std::uint32_t) override { return 0xFFFFFFFFu; }
    void LoadSavedAccounts() override {}
    void ListHistoryAccounts() override {}
    void ClearAccountText() override {}
    void LogonWithSavedInput() override {}
    void SubmitRegistration() override {}
};
