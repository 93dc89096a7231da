// What the main frame asks of the lobby service: the socket it sends on, the log-on to the
// lobby server, the handlers of the lobby server's replies by main command, and the
// frame's periodic refreshes. The lobby service implements it.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "platform/zeltor/ClientSocket.h"

class ILobbyServiceLink {
public:
    // The lobby connection's socket (null: the lobby runs without one).
    virtual void SetClientSocket(IClientSocket* socket) = 0;
    // A connection attempt ended: the lucky wheel is idle again.
    virtual void SetWheelIdle() = 0;
    // The connection ended: what was asked on it will not be answered.
    virtual void OnLobbyConnectionLost() = 0;
    // Logs the signed-in user on to the lobby server (after connecting, and again when the
    // server asks for it).
    virtual void SendUserLogon() = 0;
    // The user logged off: the lobby state of that user is forgotten.
    virtual void ResetServiceState() = 0;

    // Replies by main command; each answers whether it handled the message.
    virtual bool OnItemMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) = 0;         // 22
    virtual bool OnBankMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) = 0;         // 23
    virtual bool OnSignInMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) = 0;       // 24
    virtual bool OnUserServiceMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) = 0;  // 25
    virtual bool OnLogonNoticeMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) = 0;  // 27
    virtual bool OnSystemChatMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) = 0;   // 30
    virtual bool OnLuckyWheelMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) = 0;   // 31

    // Every minute: the remaining times of the items on trade.
    virtual void RefreshTradeItemTimes() = 0;
    // The gold figures changed outside the lobby (a web page's request).
    virtual void FreshGold() = 0;

protected:
    ~ILobbyServiceLink() = default;
};
