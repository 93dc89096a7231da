// The client-socket component: one TCP connection to a server, carrying messages of a
// main command, a sub command and up to 65535 bytes of data. Created by name from the
// module "Zeltor.dll" (libZeltor.so) through CSocketComponentHelper; every notification
// reaches the owner's IClientSocketSink on the GUI thread. The framing on the wire is
// described in docs/protocol.md.
#pragma once

#include <cstdint>

#include "platform/win32/Component.h"

#pragma pack(push, 1)
// The command head of a message: main command, then sub command.
struct CMD_Command {
    std::uint16_t wMainCmdID;
    std::uint16_t wSubCmdID;
};
#pragma pack(pop)

// {8891DD72-9870-43F0-8C20-FD9DC0BE0101}
inline constexpr GUID IID_IClientSocket = {
    0x8891DD72, 0x9870, 0x43F0, {0x8C, 0x20, 0xFD, 0x9D, 0xC0, 0xBE, 0x01, 0x01}};
// {D8FFAFE1-66BB-4360-85AB-0A4A876FAFF9}
inline constexpr GUID IID_IClientSocketSink = {
    0xD8FFAFE1, 0x66BB, 0x4360, {0x85, 0xAB, 0x0A, 0x4A, 0x87, 0x6F, 0xAF, 0xF9}};

inline constexpr std::uint32_t VER_IClientSocket = 0x01010100;
inline constexpr std::uint32_t VER_IClientSocketSink = 0x01010100;

// Values of IClientSocket::GetSocketStatus.
enum SocketStatus : int {
    SOCKET_STATUS_IDLE = 0,
    SOCKET_STATUS_CONNECTING = 1,
    SOCKET_STATUS_CONNECTED = 2,
};

// Values of IClientSocket::GetCloseReason: who ended the last connection.
enum SocketCloseReason : int {
    SOCKET_CLOSED_BY_SERVER = 0,  // the peer closed or reset it (also: nothing closed yet)
    SOCKET_CLOSED_BY_OWNER = 1,   // CloseSocket, Release, or Connect over an open connection
    SOCKET_CLOSED_BY_FAULT = 2,   // this side gave up: bad frame, output queue full, I/O error,
                                  // connect time-out
};

// Error codes of OnSocketConnect besides the system's errno values.
inline constexpr int SOCKET_ERROR_TIMEOUT = 99;  // no answer within the connect time-out

class IClientSocket;

// Implemented by every owner of a connection. Slots after the three of IUnknownEx:
//   3 OnSocketConnect, 4 OnSocketRead, 5 OnSocketClose.
class IClientSocketSink : public CUnknownExBase {
public:
    // error 0: connected. Otherwise the attempt failed and `errorText` (GBK) says why;
    // SOCKET_ERROR_TIMEOUT with "连接超时" when the server never answered.
    virtual bool OnSocketConnect(int error, const char* errorText, IClientSocket* socket) = 0;
    // One whole message; `data` is valid only during the call.
    virtual bool OnSocketRead(CMD_Command command, void* data, std::uint16_t size,
                              IClientSocket* socket) = 0;
    // The connection ended without the owner asking. `closedByServer` is false when this
    // side gave up on it (a bad frame, a full output queue) or the owner closed it with
    // notification.
    virtual bool OnSocketClose(IClientSocket* socket, bool closedByServer) = 0;

protected:
    ~IClientSocketSink() = default;
};

// What a socket sink's QueryInterface answers: the sink itself for its own id and for
// IUnknownEx, at a version compatible with the sink's; null otherwise.
inline void* QuerySocketSink(IClientSocketSink* sink, const GUID* iid, std::uint32_t version)
{
    if (!IsInterfaceVersionCompatible(version, VER_IClientSocketSink))
        return nullptr;
    if (IsEqualGUID(iid, &IID_IClientSocketSink))
        return sink;
    if (IsEqualGUID(iid, &IID_IUnknownEx))
        return static_cast<IUnknownEx*>(sink);
    return nullptr;
}

// The component. Slots after the three of IUnknownEx (0 IsValid, 1 Release,
// 2 QueryInterface), in this order:
//   3 SetSocketSink      4 SetLogFile        5 SetStatusText     6 GetSocketStatus
//   7 GetCloseReason     8 Connect           9 SendData (data)  10 SendData (no data)
//  11 CloseSocket       12 ResolveHostAddress
// Every call answers at once; nothing blocks but ResolveHostAddress.
class IClientSocket : public IUnknownEx {
public:
    // The owner's sink, given as its IUnknownEx; false when it does not answer for
    // IClientSocketSink (the earlier sink then stays).
    virtual bool SetSocketSink(IUnknownEx* sink) = 0;
    // Names the connection's network log (events, commands and sizes; never data).
    virtual void SetLogFile(const char* fileName) = 0;
    // A text describing what the owner is doing; written to the network log.
    virtual void SetStatusText(const char* text) = 0;
    virtual int GetSocketStatus() = 0;  // SocketStatus
    virtual int GetCloseReason() = 0;   // SocketCloseReason of the last connection
    // Starts a non-blocking connection to an IPv4 address in network order. False when it
    // cannot even start (no sink, no address, no local network); otherwise exactly one
    // OnSocketConnect follows. A connection already open is closed first, silently.
    virtual bool Connect(std::uint32_t address, std::uint16_t port, std::uint32_t reserved) = 0;
    // Queues one message; false when not connected or when the connection had to be given
    // up because its output queue is full (OnSocketClose follows in that case).
    virtual bool SendData(std::uint16_t main, std::uint16_t sub, const void* data,
                          std::uint16_t size) = 0;
    virtual bool SendData(std::uint16_t main, std::uint16_t sub) = 0;
    // Ends the connection; OnSocketClose(socket, false) only when `notify` and something
    // was open.
    virtual void CloseSocket(bool notify) = 0;
    // The IPv4 address (network order) of a host name or dotted text; 0xFFFFFFFF when it
    // cannot be resolved. Blocks while the name is looked up.
    virtual std::uint32_t ResolveHostAddress(const char* hostName) = 0;

protected:
    ~IClientSocket() = default;
};

// The module and create function that CSocketComponentHelper binds.
inline constexpr const char* kClientSocketModule = "Zeltor.dll";
inline constexpr const char* kClientSocketCreateFunction = "CreateClientSocket";

// The loader of one client socket; each connection owner holds one. `operator->` gives the
// IClientSocket once CreateInstance succeeded. Never close it (or destroy its owner) from
// inside one of the socket's own notifications: that would unload the module under the
// running call when no other socket keeps it loaded.
class CSocketComponentHelper : public CComponentHelper<IClientSocket> {
public:
    CSocketComponentHelper()
        : CComponentHelper(&IID_IClientSocket, VER_IClientSocket, kClientSocketModule,
                           kClientSocketCreateFunction)
    {
    }
};
