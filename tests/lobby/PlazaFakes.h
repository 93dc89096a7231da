// Stand-ins around the log-on window: a socket that records what it is asked, and a main
// frame with a log-on address table, the connect guard and the frame's operations noted.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "foundation/ClientSocket.h"
#include "lobby/MainFrameLink.h"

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
    bool SendData(std::uint16_t main, std::uint16_t sub) override { return SendData(main, sub, nullptr, 0); }
    void CloseSocket(bool) override
    {
        ++closes;
        status = SOCKET_STATUS_IDLE;
    }
    std::uint32_t ResolveHostAddress(const char*) override { return 0xFFFFFFFFu; }

    std::vector<std::pair<std::uint32_t, std::uint16_t>> connects;
    std::vector<Sent> sent;
    int closes = 0;
    int status = SOCKET_STATUS_IDLE;
    int closeReason = SOCKET_CLOSED_BY_SERVER;
    bool connectAnswer = true;
};

class FakeMainFrame final : public IMainFrameLink {
public:
    HWND GetMainWindow() override { return nullptr; }
    void GetConfigString(const char*, const char*, const char* defaultValue, char* buffer, std::uint32_t size) override
    {
        std::snprintf(buffer, size, "%s", defaultValue);
    }
    int GetConfigInt(const char* section, const char* key, int defaultValue) override
    {
        auto found = config.find(std::string(section) + ":" + key);
        return found != config.end() ? found->second : defaultValue;
    }
    CServerAddressTable& GetLogonServerTable() override { return table; }
    void SetLogonGuard(bool start) override { guard.push_back(start); }
    void ConnectPropertyServer() override { calls.push_back("ConnectPropertyServer"); }
    void SetLobbyLogonRetry(bool) {}
    void SetPropertyServerAddress(const char* hostList) override
    {
        calls.push_back(std::string("SetPropertyServerAddress ") + (hostList != nullptr ? hostList : "(null)"));
    }
    void SaveSuccessLogonServer() override { calls.push_back("SaveSuccessLogonServer"); }
    bool RestartResolver() override { return true; }
    void UpdateUserInfo() override { calls.push_back("UpdateUserInfo"); }
    void ResetAfterLogout() override { calls.push_back("ResetAfterLogout"); }
    void NotifyAllRooms() override {}
    bool IsInGameRoom() override { return false; }
    bool DownLoadClient(const char*, const char*, std::uint16_t, std::uint8_t, std::uint32_t) override { return false; }
    bool DownLoadLogonAd(const char*, std::uint8_t, std::uint32_t) override { return true; }
    void CancelDownload(std::uint16_t) override {}
    CSkinList& GetSkinList() override { std::abort(); }
    bool PlayMusic(int, int) override { return false; }
    void MinimizeFrame() override {}
    void MaximizeFrame() override {}
    void RestoreFrame() override {}
    bool IsMaxSized() override { return false; }
    void CloseFrame() override { calls.push_back("CloseFrame"); }

    // Adds log-on servers 10.0.0.1, 10.0.0.2, ...
    void AddServers(int count)
    {
        for (int i = 1; i <= count; ++i)
            table.Add(Address(10, 0, 0, static_cast<std::uint8_t>(i)));
    }
    static std::uint32_t Address(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
    {
        return a | (b << 8) | (c << 16) | (static_cast<std::uint32_t>(d) << 24);
    }

    CServerAddressTable table;
    std::vector<bool> guard;
    std::vector<std::string> calls;
    std::map<std::string, int> config;
};
