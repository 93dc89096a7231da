// The program's own services behind a room's environment.
#include "room/session/RoomEnvironment.h"

#include "foundation/ClientConfig.h"
#include "foundation/CustomFaceStore.h"
#include "foundation/FrameSettings.h"
#include "foundation/StatusProgress.h"
#include "lobby/gamelist/GameListData.h"
#include "lobby/IRoomHost.h"
#include "lobby/LobbyMessages.h"
#include "lobby/service/LobbyService.h"
#include "lobby/MainFrameLink.h"
#include "lobby/gamelist/PlayedRecords.h"
#include "lobby/ServerAddresses.h"
#include "lobby/logon/UsersFile.h"
#include "platform/win32/Clock.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/CrtRand.h"
#include "platform/win32/Folders.h"
#include "platform/win32/widgets/Clipboard.h"
#include "room/session/RoomSession.h"

namespace {

// Forwards the room's notices to the program's message boxes and status progress. Error boxes get
// a zero third argument and keep the caller's auto-close choice and seconds.
class CProgramNotices final : public IRoomNotices {
public:
    void ShowError(const char* text, const char* caption, bool autoClose, int seconds) override
    {
        ShowErrorString(text, caption, 0, autoClose, seconds);
    }
    void ShowRecharge(const char* text, std::int64_t amount) override { ShowRechargeString(text, amount); }
    // Entry progress is keyed by the (kind id, server id) pair, so StopEntryProgress must be given
    // the same pair as the start to end that progress.
    void StartEntryProgress(std::uint16_t kindId, std::uint16_t serverId, const char* text) override
    {
        AfxGetStatusProgress().StartRoomEntryProgress(text, kindId, serverId);
    }
    void StopEntryProgress(std::uint16_t kindId, std::uint16_t serverId) override
    {
        AfxGetStatusProgress().StopRoomEntryProgress(kindId, serverId);
    }
};

// Both kinds of line become the script event "CHAT_RECV_MSG". A system line carries an empty
// sender and no game id; a user line adds its game id, widened to unsigned long.
class CProgramChat final : public IRoomChatSink {
public:
    void PostSystemLine(const char* text, int kind) override
    {
        ScriptUiEvents().Fire("CHAT_RECV_MSG", {"", text, kind});
    }
    void PostUserLine(const char* sender, const char* text, int kind, std::uint32_t gameId) override
    {
        ScriptUiEvents().Fire("CHAT_RECV_MSG", {sender, text, kind, static_cast<unsigned long>(gameId)});
    }
};

// Hands item and bank messages, and chat names, unchanged to the lobby service singleton, along
// with the socket they arrived on.
class CProgramLobby final : public IRoomLobby {
public:
    void OnItemMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) override
    {
        CLobbyService::GetInstance().OnItemMessage(command, data, size, socket);
    }
    void OnBankMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) override
    {
        CLobbyService::GetInstance().OnBankMessage(command, data, size, socket);
    }
    void SetChatUserName(std::uint32_t gameId, const char* name) override
    {
        CLobbyService::GetInstance().SetChatUserName(gameId, name);
    }
};

class CProgramRecents final : public IRoomRecents {
public:
    void SavePlayedRecord(std::uint16_t kindId, std::uint16_t serverId) override
    {
        // Stamps the record with the current wall-clock seconds and caps the history at the frame
        // settings' m_nMaxHistoryItem.
        SavePlayedRoomRecord(kindId, serverId, static_cast<std::uint32_t>(std::time(nullptr)),
                             GetFrameSettings().m_nMaxHistoryItem);
    }
    // No kind or server id is passed, so ListRecentServers works only from the shared game list
    // data.
    void AddRecentServer() override { ListRecentServers(GetGameListData()); }
};

}  // namespace

RoomEnvironment ProgramRoomEnvironment()
{
    // The adapters are function-local statics, so every environment built here points at the same
    // four instances, which live until the program exits.
    static CProgramNotices notices;
    static CProgramChat chat;
    static CProgramLobby lobby;
    static CProgramRecents recents;
    // Only the program's services are filled in. The socket, timers, questions, images, bridge,
    // dialogs, host, hosts, resolver and rules stay null for the room's window and host to set.
    RoomEnvironment env;
    env.clock = &win32::SystemClock();
    env.now = [] { return std::time(nullptr); };
    env.random = [] { return win32::CrtRand(); };
    env.events = &ScriptUiEvents();
    env.notices = &notices;
    env.chat = &chat;
    env.frame = GetMainFrameLink();
    env.lobby = &lobby;
    env.recents = &recents;
    env.faces = &CCustomFaceStore::GetInstance();
    env.pushed = &GetPushedServerList();
    // The room limit is read on each call, not fixed when the environment is built.
    env.portCount = [] { return GetRoomLimit(); };
    env.machineId = [] {
        // The zeroed buffer holds 32 characters plus a terminator, so the string ends at the first
        // zero byte.
        char machine[33] = {};
        UsersFile::GetMachineID(CClientConfig::GetInstance(), machine);
        return std::string(machine);
    };
    // A null text becomes an empty string, so the clipboard call is never given null.
    env.copyText = [](const char* text) { return win32::SetClipboardText(text != nullptr ? text : ""); };
    // Converted once here from UTF-8 to GBK, because the field holds program text in GBK.
    env.programFolder = win32::Utf8ToGbk(win32::ProgramFolderPath());
    return env;
}
