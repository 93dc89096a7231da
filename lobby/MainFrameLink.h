// What lobby code asks of the main frame besides the lobby connection (LobbyConnection.h):
// the log-on server addresses, the frame's operations on the lobby connection and the user,
// downloads, skins, music and the window itself. The main frame publishes itself here for
// its lifetime; lobby code never includes the shell.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "platform/win32/WinTypes.h"

class CSkinList;

// A table of server addresses (IPv4 in network order, first octet in the lowest byte),
// filled as host names resolve. The log-on window walks the log-on table; `tries` counts
// the attempts of the current round.
struct CServerAddressTable {
    static constexpr std::uint32_t kCapacity = 120;
    static constexpr std::uint32_t kNoAddress = 0xFFFFFFFFu;

    std::uint32_t count = 0;
    std::uint32_t tries = 0;
    std::uint32_t addresses[kCapacity];

    CServerAddressTable() { Clear(); }
    void Clear()
    {
        count = 0;
        tries = 0;
        for (auto& address : addresses)
            address = kNoAddress;
    }
    // Appends an address; false (and nothing stored) when the table is full.
    bool Add(std::uint32_t address)
    {
        if (count >= kCapacity)
            return false;
        addresses[count++] = address;
        return true;
    }
};

// What the lobby server reports of an item the user used (22/630), as the frame hears of it.
struct ItemUsedRecord {
    std::uint32_t dwUserID = 0;  // the user's id in the room lists
    std::uint32_t dwItemID = 0;
    std::uint32_t dwCount = 0;   // the user's count of the item after the use
    std::uint32_t dwServerID = 0;
};

// Why the lobby server ended the lobby connection for the rest of a sign-in: nothing
// connects it again (no reconnect, no request, no resolved address) until the next log-on.
// The values are those of "BANK_STATE" 4 (docs/lobby/connection.md).
enum class LobbyOffLine : int {
    LoggedOnElsewhere = 1,  // 27/110: the account logged on at another place
    VersionRefused = 2,     // 27/104: the lobby server refuses this version of the lobby
};

class IMainFrameLink {
public:
    // The frame's window: download reports and dialogs' owners go there.
    virtual HWND GetMainWindow() = 0;

    // "GameClient.INI" as the frame read it at creation ("section:key" as iniparser names
    // values); the default when the file or the key is missing. The text is cut to
    // `size` - 1 bytes.
    virtual void GetConfigString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                 std::uint32_t size) = 0;
    virtual int GetConfigInt(const char* section, const char* key, int defaultValue) = 0;

    // The log-on servers' addresses, read by the log-on window.
    virtual CServerAddressTable& GetLogonServerTable() = 0;
    // Starts (3000 ms) or stops the guard of a log-on connection attempt; when it fires the
    // log-on window hears OnLogonConnectTimeout.
    virtual void SetLogonGuard(bool start) = 0;

    // A log-on completed: starts an attempt to reach the lobby server for this user; a
    // connection or attempt still open from before is closed first.
    virtual void ConnectPropertyServer() = 0;
    // The lobby service asks to log on to the lobby server again in 30 s (start), or no
    // longer (stop).
    virtual void SetLobbyLogonRetry(bool start) = 0;
    // The lobby server refuses the signed-in account for good: the lobby connection is not
    // made again by itself until the next log-on (a user's request still tries once).
    virtual void StopLobbyReconnect() = 0;
    // The lobby server ended the lobby connection for this sign-in: the connection closes,
    // every timer of it stops, and it stays off line until the next log-on; a request
    // meanwhile is refused with the reason on screen.
    virtual void TakeLobbyOffLine(LobbyOffLine why) = 0;
    // The lobby server's host names (comma-separated) from the log-on reply; null forgets
    // them. Does not connect.
    virtual void SetPropertyServerAddress(const char* hostList) = 0;
    // After a log-on with AutoConnect set: every 3000 ms the next room of the game list is
    // entered (timer 421), once each; the walk ends after the last room, or as soon as
    // nobody is signed in (a log-off, a log-on elsewhere, a refused version).
    virtual void StartAutoConnect() = 0;
    // Writes SuccessLogonServer and SuccessLogonServerType to "GameClient.INI".
    virtual void SaveSuccessLogonServer() = 0;
    // Resolves every configured host name again (a name still being looked up keeps its
    // look-up).
    virtual bool RestartResolver() = 0;

    // The signed-in user's figures to the scripts and to every open room.
    virtual void UpdateUserInfo() = 0;
    // The sign-in ended, whichever way: the user logged off, the lobby server kicked the
    // user, pushed the account out (27/110) or refused the lobby's version (27/104), a room
    // server logged the user off, a page went back to the log-on card. Every road ends it
    // here, as the user's log-off does: every room closes without asking (a user's log-off
    // asked first), the log-out clean-up runs (the user record and the self panel cleared,
    // the lobby connection closed, its timers, retries and the room walk stopped, the log-on
    // connection closed), and the scripts go back to the log-on card ("BACK_TO_RELOGON").
    // What the road tells the user is the road's own.
    virtual void EndSignIn() = 0;
    // An item was used: a membership card changes the user's membership; the user's entry in
    // the rooms of the record's server is refreshed.
    virtual void OnItemUsed(const ItemUsedRecord& record) = 0;
    // A gift record (22/636, `size` bytes) arrived, before the bag takes it.
    virtual void OnItemGiftReceived(const std::uint8_t* record, std::uint16_t size) = 0;
    // Every open room asks its server for fresh scores.
    virtual void NotifyAllRooms() = 0;
    // True while an open game room is in play.
    virtual bool IsInGameRoom() = 0;

    // Starts the download of a game ("%s.EXE" of `name` unless `file` names one; with kind
    // 0 and no file, the lobby's own program). False when the download cannot start.
    virtual bool DownLoadClient(const char* name, const char* file, std::uint16_t kindId, std::uint8_t flag,
                                std::uint32_t extra) = 0;
    // Starts the download of one log-on advert picture. Always true.
    virtual bool DownLoadLogonAd(const char* name, std::uint8_t flag, std::uint32_t kind) = 0;
    // Stops the download of a game.
    virtual void CancelDownload(std::uint16_t kindId) = 0;

    // The skins of "skin/skindefine.xml" and applying one.
    virtual CSkinList& GetSkinList() = 0;
    // Background music: `mode` bit 0 plays (bit 4: from the start), bit 1 pauses, bit 2
    // stops; mode 1 plays only when the user's sound setting allows it.
    virtual bool PlayMusic(int soundId, int mode) = 0;

    virtual void MinimizeFrame() = 0;
    virtual void MaximizeFrame() = 0;
    virtual void RestoreFrame() = 0;
    // The frame is wider than the configured frame width by more than 30 pixels.
    virtual bool IsMaxSized() = 0;
    // Closes the lobby (the closing sequence runs).
    virtual void CloseFrame() = 0;

protected:
    ~IMainFrameLink() = default;
};

// The running lobby's main frame, or null while there is none.
IMainFrameLink* GetMainFrameLink();
void SetMainFrameLink(IMainFrameLink* frame);
