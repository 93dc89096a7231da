// A main frame for lobby tests: it publishes itself as the main frame link while it lives,
// writes every call down as one line of text ("DownLoadClient 斗地主 Game.exe 10 1 0") and
// answers with the values set on it. Header only; the tests that use it link lobby.
#pragma once

#include "foundation/SkinList.h"
#include "lobby/MainFrameLink.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// Getters (GetMainWindow, the config reads, IsInGameRoom, IsMaxSized, GetSkinList,
// GetLogonServerTable) record nothing; every other call appends one line to `calls` in call order.
class FakeMainFrameLink : public IMainFrameLink {
public:
    FakeMainFrameLink() { SetMainFrameLink(this); }
    ~FakeMainFrameLink()
    {
        // Clears the link only when it still points here, so destroying an older fake does not
        // clear a newer one that registered itself later.
        if (GetMainFrameLink() == this)
            SetMainFrameLink(nullptr);
    }
    FakeMainFrameLink(const FakeMainFrameLink&) = delete;
    FakeMainFrameLink& operator=(const FakeMainFrameLink&) = delete;

    std::vector<std::string> calls;
    HWND mainWindow = nullptr;
    bool downloadStarts = true;
    bool inGameRoom = false;
    CServerAddressTable logonServers;
    // Built with an empty name and no owner.
    CSkinList skins{"", nullptr};
    // Values of GetConfigString and GetConfigInt by "section:key"; others read as their
    // default.
    std::map<std::string, std::string> configStrings;
    std::map<std::string, int> configInts;

    HWND GetMainWindow() override { return mainWindow; }
    // Looks up "section:key", so configStrings["A:B"] = "x" answers section "A", key "B". snprintf
    // writes at most size - 1 characters and a terminator; a null buffer or zero size writes
    // nothing, and a null default writes an empty string.
    void GetConfigString(const char* section, const char* key, const char* defaultValue, char* buffer,
                         std::uint32_t size) override
    {
        auto found = configStrings.find(std::string(section) + ":" + key);
        const char* value = found != configStrings.end() ? found->second.c_str() : defaultValue;
        if (buffer != nullptr && size > 0)
            std::snprintf(buffer, size, "%s", value != nullptr ? value : "");
    }
    int GetConfigInt(const char* section, const char* key, int defaultValue) override
    {
        auto found = configInts.find(std::string(section) + ":" + key);
        return found != configInts.end() ? found->second : defaultValue;
    }
    CServerAddressTable& GetLogonServerTable() override { return logonServers; }
    // The flag is written as "1" or "0".
    void SetLogonGuard(bool start) override { calls.push_back(std::string("SetLogonGuard ") + (start ? "1" : "0")); }
    void ConnectPropertyServer() override { calls.push_back("ConnectPropertyServer"); }
    void SetLobbyLogonRetry(bool start) override
    {
        calls.push_back(std::string("SetLobbyLogonRetry ") + (start ? "1" : "0"));
    }
    void StopLobbyReconnect() override { calls.push_back("StopLobbyReconnect"); }
    // The reason is written as its integer value.
    void TakeLobbyOffLine(LobbyOffLine why) override
    {
        calls.push_back("TakeLobbyOffLine " + std::to_string(static_cast<int>(why)));
    }
    // A null host list is written as "(none)".
    void SetPropertyServerAddress(const char* hostList) override
    {
        calls.push_back(std::string("SetPropertyServerAddress ") + (hostList != nullptr ? hostList : "(none)"));
    }
    void StartAutoConnect() override { calls.push_back("StartAutoConnect"); }
    void SaveSuccessLogonServer() override { calls.push_back("SaveSuccessLogonServer"); }
    // Always reports success.
    bool RestartResolver() override
    {
        calls.push_back("RestartResolver");
        return true;
    }
    void UpdateUserInfo() override { calls.push_back("UpdateUserInfo"); }
    void EndSignIn() override { calls.push_back("EndSignIn"); }
    // Writes user, item, count and server ids in that order.
    void OnItemUsed(const ItemUsedRecord& record) override
    {
        calls.push_back("OnItemUsed " + std::to_string(record.dwUserID) + " " + std::to_string(record.dwItemID) + " " +
                        std::to_string(record.dwCount) + " " + std::to_string(record.dwServerID));
    }
    // Only the size is written, not the bytes.
    void OnItemGiftReceived(const std::uint8_t*, std::uint16_t size) override
    {
        calls.push_back("OnItemGiftReceived " + std::to_string(size));
    }
    void NotifyAllRooms() override { calls.push_back("NotifyAllRooms"); }
    bool IsInGameRoom() override { return inGameRoom; }
    // Null name or file is written as "(none)"; the uint8_t flag promotes to int in
    // std::to_string, so it is written as a number. The result is `downloadStarts`, which lets a
    // test make the download fail to start.
    bool DownLoadClient(const char* name, const char* file, std::uint16_t kindId, std::uint8_t flag,
                        std::uint32_t extra) override
    {
        calls.push_back(std::string("DownLoadClient ") + (name != nullptr ? name : "(none)") + " " +
                        (file != nullptr ? file : "(none)") + " " + std::to_string(kindId) + " " +
                        std::to_string(flag) + " " + std::to_string(extra));
        return downloadStarts;
    }
    // Unlike DownLoadClient, a null name is written as an empty string; the result is always true.
    bool DownLoadLogonAd(const char* name, std::uint8_t flag, std::uint32_t kind) override
    {
        calls.push_back(std::string("DownLoadLogonAd ") + (name != nullptr ? name : "") + " " + std::to_string(flag) +
                        " " + std::to_string(kind));
        return true;
    }
    void CancelDownload(std::uint16_t kindId) override { calls.push_back("CancelDownload " + std::to_string(kindId)); }
    // Empty unless a test loads a list into it; skins change no GUI here.
    CSkinList& GetSkinList() override { return skins; }
    // Always true.
    bool PlayMusic(int soundId, int mode) override
    {
        calls.push_back("PlayMusic " + std::to_string(soundId) + " " + std::to_string(mode));
        return true;
    }
    void MinimizeFrame() override { calls.push_back("MinimizeFrame"); }
    void MaximizeFrame() override { calls.push_back("MaximizeFrame"); }
    void RestoreFrame() override { calls.push_back("RestoreFrame"); }
    // Always false, whatever MaximizeFrame or RestoreFrame were called.
    bool IsMaxSized() override { return false; }
    void CloseFrame() override { calls.push_back("CloseFrame"); }
};
