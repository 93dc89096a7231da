// A client socket that connects nowhere: it records what its owner asks of it and lets the
// test play the server's side by calling the owner's sink. Header only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/zeltor/ClientSocket.h"

namespace testsupport {

// Tests drive it in order: the owner calls SetSocketSink and Connect, then the test answers with
// Accept or Refuse, and only after Accept are SendData calls recorded. Accept, Refuse, Deliver and
// ServerCloses all call through `sink` unchecked, so SetSocketSink must have succeeded first.
class FakeClientSocket final : public IClientSocket {
public:
    struct Attempt {
        std::uint32_t address;
        std::uint16_t port;
    };
    struct Sent {
        std::uint16_t main;
        std::uint16_t sub;
        std::vector<std::uint8_t> data;
    };

    // IUnknownEx: owned by the test.
    bool IsValid() override { return true; }
    bool Release() override { return true; }
    // The version check comes first, so an incompatible version gets null even for a known
    // interface id; both ids are checked against VER_IClientSocket.
    void* QueryInterface(const GUID* iid, std::uint32_t version) override
    {
        if (!IsInterfaceVersionCompatible(version, VER_IClientSocket))
            return nullptr;
        if (IsEqualGUID(iid, &IID_IClientSocket))
            return static_cast<IClientSocket*>(this);
        if (IsEqualGUID(iid, &IID_IUnknownEx))
            return static_cast<IUnknownEx*>(this);
        return nullptr;
    }

    // The sink is kept only when it answers for IClientSocketSink; when refused or unanswered, any
    // earlier sink stays in place.
    bool SetSocketSink(IUnknownEx* sink) override
    {
        if (refuseSink || sink == nullptr)
            return false;
        void* answer = sink->QueryInterface(&IID_IClientSocketSink, VER_IClientSocketSink);
        if (answer == nullptr)
            return false;
        this->sink = static_cast<IClientSocketSink*>(answer);
        return true;
    }
    void SetLogFile(const char* fileName) override { logFile = fileName != nullptr ? fileName : ""; }
    void SetStatusText(const char* text) override { statusTexts.push_back(text != nullptr ? text : ""); }
    int GetSocketStatus() override { return status; }
    int GetCloseReason() override { return SOCKET_CLOSED_BY_SERVER; }
    // Every attempt is recorded, refused ones too, so a test can count retries; the status stays
    // at connecting until the test calls Accept.
    bool Connect(std::uint32_t address, std::uint16_t port, std::uint32_t) override
    {
        attempts.push_back({address, port});
        if (refuseConnect)
            return false;
        status = SOCKET_STATUS_CONNECTING;
        return true;
    }
    // Only a connected socket records a message, copying `size` bytes from `data`.
    bool SendData(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) override
    {
        if (status != SOCKET_STATUS_CONNECTED)
            return false;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        sent.push_back({main, sub, std::vector<std::uint8_t>(bytes, bytes + size)});
        return true;
    }
    bool SendData(std::uint16_t main, std::uint16_t sub) override
    {
        if (status != SOCKET_STATUS_CONNECTED)
            return false;
        sent.push_back({main, sub, {}});
        return true;
    }
    // Every call is counted, even on an idle socket, but the sink hears of it only when `notify`
    // is set and the socket was not idle, with false as the last argument; ServerCloses passes
    // true instead.
    void CloseSocket(bool notify) override
    {
        ++closes;
        const bool wasOpen = status != SOCKET_STATUS_IDLE;
        status = SOCKET_STATUS_IDLE;
        if (notify && wasOpen && sink != nullptr)
            sink->OnSocketClose(this, false);
    }
    std::uint32_t ResolveHostAddress(const char*) override { return 0xFFFFFFFFu; }

    // The server's side.
    void Accept()
    {
        status = SOCKET_STATUS_CONNECTED;
        sink->OnSocketConnect(0, "", this);
    }
    void Refuse(int error = 111, const char* text = "服务器拒绝了连接")
    {
        status = SOCKET_STATUS_IDLE;
        sink->OnSocketConnect(error, text, this);
    }
    // A zero byte is appended after the payload but left out of the size passed on, so a sink
    // reading it as text finds a terminator: {0x41, 0x42} goes out as three bytes with size 2. The
    // vector is taken by value, so the caller's copy is untouched.
    bool Deliver(std::uint16_t main, std::uint16_t sub, std::vector<std::uint8_t> data = {})
    {
        data.push_back(0);
        return sink->OnSocketRead(CMD_Command{main, sub}, data.data(), static_cast<std::uint16_t>(data.size() - 1), this);
    }
    void ServerCloses()
    {
        status = SOCKET_STATUS_IDLE;
        sink->OnSocketClose(this, true);
    }

    // Public so that tests set refuseSink and refuseConnect beforehand and read attempts, sent,
    // closes and statusTexts afterwards.
    IClientSocketSink* sink = nullptr;
    int status = SOCKET_STATUS_IDLE;
    bool refuseSink = false;
    bool refuseConnect = false;
    std::string logFile;
    std::vector<Attempt> attempts;
    std::vector<Sent> sent;
    int closes = 0;
    std::vector<std::string> statusTexts;
};

}  // namespace testsupport
