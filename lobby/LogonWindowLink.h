// What the main frame asks of the log-on window and its log-on manager. The log-on window
// implements it; the frame holds it from its creation to its end.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "platform/zeltor/ClientSocket.h"
#include "platform/win32/WinTypes.h"

class ILogonWindowLink {
public:
    // Creates the window as a child of the frame (control id 10).
    virtual bool CreateLogonWindow(HWND frame) = 0;
    // The user is logged on (the lobby server may be connected).
    virtual bool IsUserLoggedOn() = 0;
    // A log-on waits for a log-on server address.
    virtual bool IsLogonPending() = 0;
    // Starts (or retries) the pending log-on.
    virtual bool StartLogon() = 0;
    // A game-list reply (main 72) that came over the lobby connection.
    virtual bool OnGameListMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) = 0;
    // The frame's guard of a log-on connection attempt fired: the attempt has timed out.
    virtual void OnLogonConnectTimeout() = 0;
    // Log-out: closes the log-on connection and stops its progress display.
    virtual void CloseLogonConnection() = 0;
    // The server addresses the scripts pushed (AddRoomServerIP): when there are any, both
    // the log-on and the lobby connection choose among them instead of the configured ones.
    virtual std::uint32_t GetPushedAddressCount() = 0;
    virtual std::uint32_t GetPushedAddress(std::uint32_t index) = 0;

    // The log-on manager's part.
    // Reads the accounts saved by earlier log-ons (at the frame's creation, before the
    // window is made).
    virtual void LoadSavedAccounts() = 0;
    // Tells the scripts the accounts of earlier log-ons (at the frame's creation).
    virtual void ListHistoryAccounts() = 0;
    // Log-out: forgets the account text of the last log-on.
    virtual void ClearAccountText() = 0;
    // Logs on with the account and password the user entered last (a web page's request).
    virtual void LogonWithSavedInput() = 0;
    // Submits the registration form the client configuration holds.
    virtual void SubmitRegistration() = 0;

protected:
    ~ILogonWindowLink() = default;
};
