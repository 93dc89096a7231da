// Stand-ins around the log-on window: a socket that records what it is asked, and the test
// main frame with log-on servers.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/zeltor/ClientSocket.h"
#include "lobby/MainFrameLink.h"
#include "tests/support/FakeMainFrameLink.h"
#include "platform/brannic/LittleEndian.h"

// Records each Connect as an address/port pair and each send with a copy of its body. Connect
// moves the status to connecting and CloseSocket counts the call and returns it to idle. Tests set
// connectAnswer and closeReason to steer the code under test.
class FakeSocket final : public IClientSocket {
public:
    struct Sent {
        std::uint16_t main, sub;
        std::vector<std::uint8_t> data;
    };

    bool IsValid() override { return true; }
    bool Release() override { return true; }
    void* QueryInterface(const GUID*, std::uint32_t) override { return nullptr; }
    bool SetSocketSink(IUnknownEx*) override { return true; }
    void SetLogFile(const char*) override {}
    void SetStatusText(const char*) override {}
    int GetSocketStatus() override { return status; }
    int GetCloseReason() override { return closeReason; }
    bool Connect(std::uint32_t address, std::uint16_t port, std::uint32_t) override
    {
        connects.push_back({address, port});
        status = SOCKET_STATUS_CONNECTING;
        return connectAnswer;
    }
    bool SendData(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        sent.push_back({main, sub, std::vector<std::uint8_t>(bytes, bytes + size)});
        return true;
    }
    // A send without a body is stored as an empty byte vector, because the null, zero-size range
    // copies nothing.
    bool SendData(std::uint16_t main, std::uint16_t sub) override { return SendData(main, sub, nullptr, 0); }
    void CloseSocket(bool) override
    {
        ++closes;
        status = SOCKET_STATUS_IDLE;
    }
    // Every host name resolves to the same all-ones value.
    std::uint32_t ResolveHostAddress(const char*) override { return 0xFFFFFFFFu; }

    std::vector<std::pair<std::uint32_t, std::uint16_t>> connects;
    std::vector<Sent> sent;
    int closes = 0;
    int status = SOCKET_STATUS_IDLE;
    int closeReason = SOCKET_CLOSED_BY_SERVER;
    bool connectAnswer = true;
};

// The test frame with log-on servers 10.0.0.1, 10.0.0.2, ... added on request.
class FakeMainFrame final : public FakeMainFrameLink {
public:
    // The last byte is a uint8_t cast, so counts above 255 wrap back to low addresses.
    void AddServers(int count)
    {
        for (int i = 1; i <= count; ++i)
            logonServers.Add(Address(10, 0, 0, static_cast<std::uint8_t>(i)));
    }
    // The bytes are read little-endian, so the first octet lands in the lowest byte: Address(10,
    // 0, 0, 1) is 0x0100000A.
    static std::uint32_t Address(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
    {
        const std::uint8_t bytes[4] = {a, b, c, d};
        return LittleEndian::GetU32(bytes);
    }
    // The connect guard's starts (true) and stops (false), in order.
    std::vector<bool> Guard() const
    {
        std::vector<bool> guard;
        for (const std::string& call : calls) {
            if (call.rfind("SetLogonGuard ", 0) == 0)
                guard.push_back(call.back() == '1');
        }
        return guard;
    }
    // The calls other than the guard's.
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> other;
        for (const std::string& call : calls) {
            if (call.rfind("SetLogonGuard ", 0) != 0)
                other.push_back(call);
        }
        return other;
    }
};
