// The bridge between a room and its game's own program.
//
// What it makes when the room is set up (Open): the room token, which holds 64 bits of the
// system's random source; the shared block named by it (16 bytes: +0 u16 16, +2 u16 0, +4
// u32 the game's top-level window, written by the game, +8 u32 the lobby's main frame, +12
// u32 the room's channel window); and the room's channel (platform/ostrel/CopyData.h),
// named by it too, on which the game program announces itself. Both are files in the
// user's private folder (platform/ostrel/ChannelFolder.h), which the program is told in
// its environment; their names are of one length, made from the token. A name that is
// taken all the same is given up for a new token, a few times, before the room's set-up
// fails.
//
// The program is started by its absolute path with the arguments of GameProgram.h, never
// through a shell or a search. Only the started process is heard on the channel. It
// announces its window (0/1) and gets, in this order, the room record (2/1), one record per
// game kind that is not of type 1 (5/1), the users of its table (3/1: the signed-in user
// first, onlookers last outside match rooms) and the end of the handshake (4/1), then what
// was kept for it. Room-server messages of mains 19 to 21 are relayed (1/2), kept in a
// bounded queue until the handshake while the user is seated, never with sub 635. A game
// has the handshake time-out ("Config.INI", GameProgram.h) to announce itself; then every
// 30 s it is probed (4/4). A game that missed either, or whose process ended, is given up:
// the user leaves the game and stands up, the process is stopped. Stopping asks the game
// to end (4/2) and gives it the stop wait, then asks the system (SIGTERM) and gives it the
// end wait, then ends it; a game that says it closes (0/3) gets the stop wait too. The
// waiting is never the GUI thread's: the room lets go of the process at once and the
// process's ender thread (win32::CChildProcess::EndInBackground) ends and collects it.
//
// Messages from the game (after its handshake) are checked for their exact sizes; a
// message of a wrong size, before the handshake, or of an unknown main id is dropped with
// a log line.
//
// GUI thread only; the program's Qt application object must exist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/ostrel/CopyData.h"
#include "platform/ostrel/SharedBlock.h"
#include "platform/win32/Process.h"
#include "room/bridge/GameBridge.h"
#include "room/bridge/GameBridgeRoom.h"

namespace win32 {
class CDescriptorWatch;
}

// The windows of the game program (X11 top-level windows on Linux).
class IGameWindows {
public:
    virtual ~IGameWindows() = default;
    virtual pid_t ProcessOf(std::uint32_t window) = 0;
    virtual bool Show(std::uint32_t window, bool show) = 0;
    virtual bool Activate(std::uint32_t window) = 0;
    // `window` lies inside `parent`.
    virtual bool IsChild(std::uint32_t window, std::uint32_t parent) = 0;
};

// The program's windows, through its X connection.
std::unique_ptr<IGameWindows> CreateProgramGameWindows();

// Timer 106.
inline constexpr unsigned kGameLivenessTimer = 106;
inline constexpr unsigned kGameLivenessMs = 30000;

// The shared block's layout.
struct GameShareBlock {
    static constexpr std::size_t kSize = 16;
    static constexpr std::size_t kGameWindow = 4;
    static constexpr std::size_t kFrameWindow = 8;
    static constexpr std::size_t kRoomWindow = 12;
};

class CGameBridge final : public IGameBridge, private ostrel::IChannelMessageSink {
public:
    struct Options {
        // A started program that has not shown a window yet counts as starting this long:
        // a second start in that time starts nothing.
        std::uint32_t startGraceMs = 10000;
        // After the stop message (4/2), and after SIGTERM.
        std::uint32_t stopWaitMs = 1000;
        std::uint32_t endWaitMs = 1000;
        // What the relay queue may hold before its oldest entries go.
        std::size_t queueBytes = 1u << 20;
        // The room token's 64 secret bits; null: the system's random source.
        std::function<std::uint64_t()> secret;
        // The text of the signed-in user the game's table users carry (field 27); null:
        // the program's signed-in user record.
        const char* selfText = nullptr;
    };

    CGameBridge(IGameBridgeRoom& room, std::unique_ptr<IGameWindows> windows, Options options);
    CGameBridge(IGameBridgeRoom& room, std::unique_ptr<IGameWindows> windows);
    ~CGameBridge() override;
    CGameBridge(const CGameBridge&) = delete;
    CGameBridge& operator=(const CGameBridge&) = delete;

    // IGameBridge
    bool Open() override;
    int StartGameProcess(bool sendRoomData) override;
    void StopGameProcess() override;
    bool IsGameProcessRunning() const override;
    bool HasGameWindow() const override { return m_peer != 0; }
    void RelayToGame(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) override;
    bool SendToGame(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) override;
    void QueueForGame(int kind, std::uint16_t main, std::uint16_t sub, const void* data,
                      std::uint16_t size) override;
    void DropQueue() override;
    void SendUserToGame(const IUserItem& user) override;
    void ShowGameWindow(bool hide) override;
    void SendSystemMessage(const char* text, std::uint16_t type) override;
    void OnLivenessTimer() override;
    void Close() override;
    std::string OpenProblem() const override;

    // A message from the game program (the channel's sink).
    bool OnGameProcessData(const ostrel::IPC_Head& head, const void* data, std::uint16_t size, std::uint32_t sender);

    // --- what tests and the room may look at
    const std::string& RoomToken() const { return m_token; }
    std::string BlockName() const { return m_block.Name(); }
    std::uint32_t RoomWindow() const { return m_receiver.GetWindowId(); }
    pid_t GameProcessId() const { return m_process.IsStarted() ? m_process.ProcessId() : 0; }
    std::uint32_t PeerWindow() const { return m_peer; }
    bool IsReady() const { return m_ready; }
    std::size_t QueuedCount() const { return m_queue.size(); }

private:
    struct Queued {
        int kind;
        std::vector<std::uint8_t> bytes;  // u16 main, u16 sub, data
    };

    // IUnknownEx and the channel sink.
    bool IsValid() override { return true; }
    bool Release() override { return true; }
    void* QueryInterface(const GUID* iid, std::uint32_t version) override;
    bool OnChannelMessage(const ostrel::IPC_Head& head, const void* data, std::uint16_t size,
                          std::uint32_t sender) override;

    // A new token with its shared block and channel; false when every try found a name taken.
    bool MakeNames();
    void OnHandshake(std::uint32_t sender);
    void OnGameClosing();
    bool OnGameRequest(std::uint16_t sub, const std::uint8_t* data, std::uint16_t size);
    bool OnGameAmounts(const std::uint8_t* data);
    // Logs a dropped game message; false.
    bool Dropped(std::uint16_t main, std::uint16_t sub, std::uint16_t size, const char* why);
    // Logs what was refused from the game, the first kRefusalLogLines of each game.
    void LogRefusal(const std::string& line);
    void SendRoomInfoToGame();
    bool SendTableUsersToGame();
    void SendUserRecord(const IUserItem& user);
    void DrainQueue();
    void Keep(int kind, std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size);
    // The user leaves the game (when playing) and stands up (when seated); `unseated`
    // also leaves the game in rooms of bits 0x1020 when the user sits nowhere.
    void LeaveTable(bool unseated);
    // The game is given up (`why` for the log): the user leaves its table, the program is
    // stopped, what was kept for it goes, and the room tells the user `note`.
    void GiveUp(const char* why, const char* note);
    // Sends the stop message (4/2) to a game that has announced itself; true when it went.
    bool AskToEnd();
    // Hands the program over to be ended (it has `graceMs` first, then SIGTERM and the end
    // wait, then SIGKILL) and forgets it.
    void EndProcess(std::uint32_t graceMs);
    // Forgets the program: no peer, no window in the block, the process let go of.
    void DropProcess();
    void OnProcessEnded();
    bool IsGameWindow(std::uint32_t window);
    void Log(const std::string& line) const;

    // Why the last Open failed, where the user can be told.
    enum class OpenFailure { None, NoFolder, DiskFull, NoInode, NoChannel };
    // The disk of the channel's folder has no room for a new file (`error`, ENOSPC or
    // EDQUOT, met by `what`): logged and kept for the note with which of its limits was met,
    // and the folder let go of. False.
    bool FailForSpace(const std::string& what, int error);

    IGameBridgeRoom& m_room;
    std::unique_ptr<IGameWindows> m_windows;
    Options m_options;
    std::string m_token;
    ostrel::Folder m_folder;  // where the block and the channel are, held while the room is set up
    OpenFailure m_openFailure = OpenFailure::None;
    std::string m_failureFolder;  // the folder whose disk had no room
    ostrel::CSharedBlock m_block;
    ostrel::CIPCRecvCopyData m_receiver;
    win32::CChildProcess m_process;
    std::unique_ptr<win32::CDescriptorWatch> m_processWatch;
    std::uint64_t m_startTick = 0;
    std::uint32_t m_handshakeMs = 0;  // the started game's time to announce itself
    std::uint32_t m_peer = 0;
    bool m_ready = false;
    std::deque<Queued> m_queue;
    std::size_t m_queueBytes = 0;
    bool m_queueOverflowLogged = false;
    std::vector<std::uint8_t> m_relay;  // the relayed message being sent
    // How many tokens are tried before the room gives up on its names.
    static constexpr int kNameTries = 5;
    static constexpr int kRefusalLogLines = 50;
    int m_refusalsLogged = 0;
};
