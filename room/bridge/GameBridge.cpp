/*
 * Connects a room to its game program. Open makes a private folder, a shared block and a listening
 * channel under a fresh room token, and StartGameProcess then launches the program with that token
 * and the folder in its environment. Until the game announces itself (0/1), relayed and queued
 * messages wait in a queue bounded by bytes. The announcement sets m_peer, sends the room, kind
 * and table-user records, drains the queue and arms the liveness timer. Each tick then either
 * gives up on a game that missed its deadline or clears m_ready and pings it. Close and GiveUp end
 * the process in the background and drop what was kept for it.
 */
#include "room/bridge/GameBridgeImpl.h"

#include "platform/brannic/LittleEndian.h"
#include "foundation/WireRecord.h"
#include "lobby/gamelist/GameListData.h"
#include "lobby/SelfUserRecord.h"
#include "platform/ostrel/ChannelFolder.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/DescriptorWatch.h"
#include "platform/win32/LastError.h"
#include "platform/win32/widgets/ForeignWindow.h"
#include "room/bridge/GameProgram.h"
#include "room/bridge/GameRecords.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <sys/statvfs.h>

namespace {

// Room-type bits the bridge reads.
constexpr std::uint16_t kRoomMatch = 0x0004;
// If any of these bits is set, LeaveTable sends 12/4 even when the own user sits at no table, but
// only when it is called with unseated true.
constexpr std::uint16_t kRoomLeaveUnseated = 0x1020;
// The second room flags' bit that keeps other tables' match users from the game.
constexpr std::uint16_t kSecondOwnTableOnly = 0x0004;

// Relayed messages above this size are dropped first, so the relay frame of 4 + size bytes (at
// most 8196) always fits the u16 size that SendToGame takes.
constexpr std::uint16_t kMaxRelayData = 8192;
// A sub id that RelayToGame drops under every main id, whether the game is connected or not.
constexpr std::uint16_t kFilteredSub = 635;

using LittleEndian::GetU16;

// The window operations of a real program go through the win32 helpers; the constructor uses this
// class when it is given no IGameWindows.
class CProgramGameWindows final : public IGameWindows {
public:
    pid_t ProcessOf(std::uint32_t window) override { return win32::ForeignWindowProcess(window); }
    bool Show(std::uint32_t window, bool show) override { return win32::ShowForeignWindow(window, show); }
    bool Activate(std::uint32_t window) override { return win32::ActivateForeignWindow(window); }
    bool IsChild(std::uint32_t window, std::uint32_t parent) override
    {
        return win32::IsDescendantWindow(window, parent);
    }
};

// Blocks and channels of lobbies that are gone, once per run: their files outlive them. The
// folders under /tmp only while this lobby's own folder is there, and a bounded number of
// them (RemoveEndedFolders).
void RemoveStaleBlocks()
{
    // The flag is static, so it is shared by every bridge in the process. It is set before the
    // work starts, so a clean-up that stops part way is not tried again in this run.
    static bool done = false;
    if (done)
        return;
    done = true;
    bool stoppedAtCap = false;
    // Only a positive count is logged; stoppedAtCap tells that the bounded check count was
    // reached.
    if (const int folders = ostrel::RemoveEndedFolders(ostrel::kEndedFolderChecks, &stoppedAtCap); folders > 0)
        Skarn::Logger::Instance().LogFormat("Rooms: %d folders of lobbies that ended were removed", folders);
    if (stoppedAtCap)
        Skarn::Logger::Instance().LogFormat(
            "Rooms: the clean-up of /tmp stopped after looking into %zu folders of the lobbies' name; "
            "the others are left for another run",
            ostrel::kEndedFolderChecks);
    // A block of kSize is judged by the u32 at its byte 8, taken as a window id. It is stale when
    // no process owns that window, or when kill(owner, 0) fails with ESRCH. A process that exists
    // but refuses the signal (EPERM) keeps its block.
    const int removed = ostrel::CSharedBlock::RemoveStale(GameShareBlock::kSize, [](const std::uint8_t* bytes) {
        const std::uint32_t frame = LittleEndian::GetU32(bytes + 8);
        const pid_t owner = ostrel::ProcessOfWindowId(frame);
        return owner <= 0 || (::kill(owner, 0) != 0 && errno == ESRCH);
    });
    if (removed > 0)
        Skarn::Logger::Instance().LogFormat("Rooms: %d shared blocks of lobbies that ended were removed", removed);
}

// rfind from position 0 is a prefix test: "/tmp/x" matches, while "/tmp" and "/tmpx/" do not.
bool IsUnderTmp(const std::string& path) { return path.rfind("/tmp/", 0) == 0; }

// An overflow can only happen when a and b have the same sign, so b's sign picks the bound. For
// example, max + 1 gives max and min + (-1) gives min.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// A text that ends inside its message.
const char* TextOf(const std::uint8_t* data, std::uint16_t size)
{
    // The bytes count as a C string only when a zero byte lies within size. "abc\0" with size 4
    // yields the text; "abc" with size 3, or any size 0, yields nullptr, so the text never reads
    // past its message.
    return size != 0 && std::memchr(data, 0, size) != nullptr ? reinterpret_cast<const char*>(data) : nullptr;
}

}  // namespace

// The default window operations, also used by the constructor when it is given none.
std::unique_ptr<IGameWindows> CreateProgramGameWindows() { return std::make_unique<CProgramGameWindows>(); }

// After construction m_windows is never null, so IsGameWindow, StartGameProcess and OnHandshake
// call it without a check.
CGameBridge::CGameBridge(IGameBridgeRoom& room, std::unique_ptr<IGameWindows> windows, Options options)
    : m_room(room), m_windows(std::move(windows)), m_options(options)
{
    if (!m_windows)
        m_windows = CreateProgramGameWindows();
}

CGameBridge::CGameBridge(IGameBridgeRoom& room, std::unique_ptr<IGameWindows> windows)
    : CGameBridge(room, std::move(windows), Options{})
{
}

CGameBridge::~CGameBridge()
{
    // Close stops a started program and releases the channel, the block and the folder.
    Close();
}

void CGameBridge::Log(const std::string& line) const
{
    // Every log line carries the kind and server id of this room's server record.
    const tagGameServer& server = m_room.ServerRecord();
    Skarn::Logger::Instance().LogFormat("Room %u/%u: %s", server.wKindID, server.wServerID, line.c_str());
}

void* CGameBridge::QueryInterface(const GUID* iid, std::uint32_t version)
{
    // The version is checked before the interface id, so an incompatible version gets nullptr for
    // both interfaces.
    if (!IsInterfaceVersionCompatible(version, ostrel::VER_IChannelMessageSink))
        return nullptr;
    if (IsEqualGUID(iid, &ostrel::IID_IChannelMessageSink))
        return static_cast<ostrel::IChannelMessageSink*>(this);
    if (IsEqualGUID(iid, &IID_IUnknownEx))
        return static_cast<IUnknownEx*>(this);
    return nullptr;
}

// --- set-up and close

bool CGameBridge::Open()
{
    // Close comes first, so a second Open releases the previous program, channel and block. The
    // failure state is reset so that OpenProblem describes only this attempt.
    Close();
    m_openFailure = OpenFailure::None;
    m_failureFolder.clear();
    if (!m_receiver.SetDataRecvNofity(static_cast<IUnknownEx*>(this)))
        return false;
    // Refusals of the game's own messages count toward the cap in LogRefusal.
    m_receiver.SetReport([this](const std::string& line) { LogRefusal("game channel: " + line); });
    // Strangers knocking use up nothing of the game's own refusals.
    m_receiver.SetStrangerReport([this](const std::string& line) { Log("game channel: " + line); });
    if (!MakeNames())
        return false;
    // The block's header is filled only after MakeNames has created it: its size at offset 0, then
    // the frame window id and the room channel's window id.
    m_block.Store16(0, GameShareBlock::kSize);
    m_block.Store32(GameShareBlock::kFrameWindow, ostrel::MainFrameWindowId());
    m_block.Store32(GameShareBlock::kRoomWindow, m_receiver.GetWindowId());
    return true;
}

bool CGameBridge::MakeNames()
{
    std::string problem, passedOver;
    // When the folder cannot be opened, problem and passedOver give the reason for the log.
    m_folder = ostrel::OpenChannelFolder(&problem, &passedOver);
    if (m_folder == nullptr) {
        Log("the room has no private folder for its game channel: " + problem +
            (passedOver.empty() ? "" : " (" + passedOver + ")"));
        m_openFailure = OpenFailure::NoFolder;
        return false;
    }
    // Other users can fill /tmp: where the channel is there, the log says so.
    if (!passedOver.empty())
        Log(passedOver + "; the game channel is in a folder of the lobby's under /tmp: " + m_folder->Path());
    else if (IsUnderTmp(m_folder->Path()))
        Log("the game channel's folder " + m_folder->Path() + " lies under /tmp");
    // Stale blocks are cleaned only once a folder is open, and never more than once per process.
    RemoveStaleBlocks();
    // A name taken already (a lobby that ended left it) is passed over for a new token; a
    // disk with no room for a new file ends the tries; any other failure is the cause told.
    std::string cause;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        // Each try draws a new secret, from the option when one is given, so each try makes a new
        // token.
        const std::uint64_t secret = m_options.secret ? m_options.secret() : MakeTokenSecret();
        std::string token = MakeRoomToken(m_room.ServerRecord(), m_room.Now(), secret);
        int error = 0;
        // A full disk or quota ends the tries at once. EEXIST means the name is taken and is
        // retried without a cause. Any other error is retried but kept as the cause.
        if (!m_block.Create(m_folder, token, GameShareBlock::kSize, &error)) {
            if (error == ENOSPC || error == EDQUOT)
                return FailForSpace("the shared block of the room cannot be made", error);
            Log("the shared block of a new room token cannot be made: " + std::string(std::strerror(error)));
            if (error != EEXIST)
                cause = "its shared block cannot be made: " + std::string(std::strerror(error));
            continue;
        }
        if (!m_receiver.Listen(m_folder, token, &problem, &error)) {
            // Told while the block still holds its place on the disk.
            if (error == ENOSPC || error == EDQUOT) {
                FailForSpace("the game channel of the room cannot be bound", error);
                // FailForSpace leaves m_block alone, so the block made in this try is closed here,
                // after the disk was measured.
                m_block.Close();
                return false;
            }
            m_block.Close();
            Log("the game channel of a new room token cannot be opened: " + problem);
            // EADDRINUSE, like EEXIST above, means a taken name, not a cause.
            if (error != EADDRINUSE)
                cause = "its game channel cannot be opened: " + problem;
            continue;
        }
        // The token is kept only on success; StartGameProcess passes it to the program among its
        // arguments.
        m_token = std::move(token);
        return true;
    }
    // An empty cause means every failure was a taken name, so m_openFailure stays None and
    // OpenProblem returns empty text. A cause from either the block or the channel gives
    // NoChannel.
    if (cause.empty()) {
        Log("no room token was free after " + std::to_string(kNameTries) + " tries: the room cannot be set up");
    } else {
        Log("the room cannot be set up: " + cause);
        m_openFailure = OpenFailure::NoChannel;
    }
    // On every failure path the folder is released, so the next Open starts again from
    // OpenChannelFolder.
    m_folder.reset();
    return false;
}

bool CGameBridge::FailForSpace(const std::string& what, int error)
{
    // Which of the disk's limits was met: its bytes, or the number of its files.
    struct statvfs disk {};
    // A zero f_files means the file system reports no inode count and counts as full. A failed
    // fstatvfs also counts as full. For example, f_files 1000 with f_favail 0 gives NoInode.
    const bool noInode = ::fstatvfs(m_folder->Descriptor(), &disk) == 0 && disk.f_files != 0 && disk.f_favail == 0;
    Log(what + ": the disk of " + m_folder->Path() + (noInode ? " has no free inode left" : " is full") + " (" +
        std::strerror(error) + ")");
    m_openFailure = noInode ? OpenFailure::NoInode : OpenFailure::DiskFull;
    // The path is kept before m_folder is reset, because OpenProblem names it later.
    m_failureFolder = m_folder->Path();
    m_folder.reset();
    return false;
}

std::string CGameBridge::OpenProblem() const
{
    // The folder path is converted from UTF-8 to GBK to match the rest of the user's sentence;
    // None gives empty text.
    switch (m_openFailure) {
    case OpenFailure::DiskFull:
        return "磁盘已满，存放房间私有文件夹 " + win32::Utf8ToGbk(m_failureFolder) + " 的磁盘没有剩余空间，房间无法打开。请清理出空间后再进入房间。";
    case OpenFailure::NoInode:
        return "存放房间私有文件夹 " + win32::Utf8ToGbk(m_failureFolder) +
               " 的磁盘已不能再建新文件（文件数已达上限），房间无法打开。请删除不用的文件后再进入房间。";
    case OpenFailure::NoFolder:
        return "无法建立存放房间通道的私有文件夹，房间无法打开。原因已记录在日志中。";
    case OpenFailure::NoChannel:
        return "无法建立房间与游戏程序之间的通道，房间无法打开。原因已记录在日志中。";
    case OpenFailure::None:
        break;
    }
    return {};
}

void CGameBridge::Close()
{
    // The program is stopped before the receiver closes, because StopGameProcess first tries to
    // send the game its end request over that channel.
    if (m_process.IsStarted())
        StopGameProcess();
    m_receiver.Close();
    m_block.Close();
    m_token.clear();
    m_folder.reset();
    m_queue.clear();
    m_queueBytes = 0;
}

// --- the program

bool CGameBridge::IsGameProcessRunning() const { return m_process.IsStarted() && !m_process.HasEnded(); }

// A zero window, or any window while no program is started, is never the game's. Otherwise the
// window's owning process must be the started one.
bool CGameBridge::IsGameWindow(std::uint32_t window)
{
    // The block is the game's to write: a window is only shown or raised when it is the
    // game's own.
    return window != 0 && m_process.IsStarted() && m_windows->ProcessOf(window) == m_process.ProcessId();
}

int CGameBridge::StartGameProcess(bool sendRoomData)
{
    // This call comes before the block check, so the room is told even when nothing can start.
    if (m_room.IsHideUserInfo())
        m_room.OnGameStarting();
    if (!m_block.IsOpen())
        return 0;
    // With a program running, one whose window is already announced is only shown, raised and
    // optionally sent the handshake again, and 2 is returned.
    if (IsGameProcessRunning()) {
        const std::uint32_t window = m_block.Load32(GameShareBlock::kGameWindow);
        if (window != 0) {
            if (IsGameWindow(window)) {
                m_windows->Show(window, true);
                m_windows->Activate(window);
            }
            // The handshake records are sent again only to a game that has announced itself.
            if (sendRoomData && m_peer != 0) {
                SendRoomInfoToGame();
                SendTableUsersToGame();
                SendToGame(4, 1, nullptr, 0);
            }
            m_ready = true;
            m_room.SetTimer(kGameLivenessTimer, kGameLivenessMs);
            return 2;
        }
        // A program that has not shown its window yet may still be starting.
        if (m_room.NowMs() - m_startTick < m_options.startGraceMs)
            return 1;
        // Reached when the grace time has passed: with startGraceMs 5000, a windowless program at
        // 3000 ms returns 1, but at 6000 ms it is ended and a new one is started.
        Log("the game program runs without a window: it is ended and started again");
        EndProcess(0);
    }
    // Any earlier program, whether ended, stopped or never started, is let go here: the peer and
    // the game window in the block are reset before a new start.
    DropProcess();

    const tagGameKind* kind = m_room.KindRecord();
    if (kind == nullptr) {
        Log("the room has no game to start");
        return 0;
    }
    // The room's frame is minimized before launch when the kind's setting says so.
    if (ReadMinimizeOnStart(m_room.ProgramFolder(), kind))
        m_room.MinimizeFrame();
    // A nullopt means the kind's process name is not a plain file name, and nothing is launched.
    const std::optional<std::string> program = GameProgramPath(m_room.ProgramFolder(), *kind);
    if (!program) {
        Log("the game's process name is not a plain file name: nothing was started");
        return 0;
    }
    const std::vector<std::string> arguments =
        GameArguments(m_token, m_room.RoomTypeFlags(), m_room.IsHideUserInfo(), *kind);
    // The game finds its room's names in the folder they were made in.
    const std::string folder = std::string(ostrel::kFolderVariable) + "=" + m_folder->Path();
    // The only added environment entry is the folder variable, so the game can find the token's
    // files in the folder Open made.
    if (!m_process.Start(program->c_str(), arguments, {folder})) {
        Log("the game program " + *program + " cannot be started (error " + std::to_string(win32::GetLastError()) +
            ")");
        return 0;
    }
    // m_startTick serves both the start grace above and the handshake deadline. The refusal log
    // cap starts again for each program.
    m_startTick = m_room.NowMs();
    m_refusalsLogged = 0;
    // Until the game announces itself, timer 106 is its deadline to do so.
    m_handshakeMs = ReadHandshakeTimeoutMs(m_room.ProgramFolder(), kind);
    // The first tick falls on the handshake deadline, which OnLivenessTimer checks against
    // m_startTick.
    m_room.SetTimer(kGameLivenessTimer, m_handshakeMs);
    // The receiver learns the new process id; DropProcess sets it back to 0.
    m_receiver.SetPeerProcess(m_process.ProcessId());
    // The process's end descriptor becomes readable when the program ends, which calls
    // OnProcessEnded; a negative descriptor gets no watch.
    if (m_process.EndDescriptor() >= 0) {
        m_processWatch = std::make_unique<win32::CDescriptorWatch>(m_process.EndDescriptor());
        m_processWatch->SetReadable([this] { OnProcessEnded(); });
    }
    Log("the game program " + *program + " was started (process " + std::to_string(m_process.ProcessId()) + ")");
    return 1;
}

void CGameBridge::OnProcessEnded()
{
    // The watch is released before anything else so it cannot fire again. Wait(0) collects the
    // exit status that is logged before the bridge gives up.
    m_processWatch.reset();
    m_process.Wait(0);
    Log("the game program ended (status " + std::to_string(m_process.ExitCode()) + ")");
    GiveUp("its process has ended", "游戏程序意外退出，你已离开游戏桌。");
}

void CGameBridge::DropProcess()
{
    m_processWatch.reset();
    // m_peer 0 marks "not announced": every send and the liveness timer test it.
    m_peer = 0;
    m_block.Store32(GameShareBlock::kGameWindow, 0);
    m_process.Close();
    m_receiver.SetPeerProcess(0);
}

bool CGameBridge::AskToEnd()
{
    // The end request goes out only to an announced, still running program. The result decides
    // whether the program gets stopWaitMs of grace or none.
    if (m_peer == 0 || !m_process.IsStarted() || m_process.HasEnded() || !m_receiver.Send(m_peer, 4, 2, nullptr, 0))
        return false;
    // Out now as far as the socket takes it: the connection goes with the process.
    m_receiver.Flush(m_peer, 0);
    return true;
}

void CGameBridge::EndProcess(std::uint32_t graceMs)
{
    m_processWatch.reset();
    // An already ended program is not signalled, but DropProcess runs in every case.
    if (m_process.IsStarted() && !m_process.HasEnded()) {
        Log("the game program (process " + std::to_string(m_process.ProcessId()) + ") is ended: " +
            std::to_string(graceMs) + " ms to end by itself, then SIGTERM and " + std::to_string(m_options.endWaitMs) +
            " ms, then SIGKILL");
        m_process.EndInBackground(graceMs, m_options.endWaitMs);
    }
    DropProcess();
}

void CGameBridge::StopGameProcess()
{
    // The timer is killed and m_ready cleared before the room is told, so no liveness tick can
    // follow a stop.
    m_room.KillTimer(kGameLivenessTimer);
    m_ready = false;
    m_room.OnGameStopping();
    // The grace of stopWaitMs is given only when the end request was sent; otherwise the
    // background ending starts with 0 ms of grace.
    EndProcess(AskToEnd() ? m_options.stopWaitMs : 0);
}

void CGameBridge::GiveUp(const char* why, const char* note)
{
    Log(std::string("the game program is given up: ") + why);
    // With unseated false, the user leaves only a table they sit at.
    LeaveTable(false);
    EndProcess(AskToEnd() ? m_options.stopWaitMs : 0);
    m_ready = false;
    m_room.KillTimer(kGameLivenessTimer);
    // The queue and its seat are cleared, so nothing kept for this program reaches a later one.
    DropQueue();
    m_room.SetQueuedSeat(kNoTable, kNoChair);
    m_room.TellUser(note);
}

void CGameBridge::LeaveTable(bool unseated)
{
    // A seated user who is playing sends 12/4 before 12/3. An unseated user sends 12/4 only when
    // asked and when the room bits allow it.
    const IUserItem* own = m_room.OwnUser();
    const UserRecord* record = own != nullptr ? own->GetUserData() : nullptr;
    if (record != nullptr && record->wTableID != kNoTable) {
        if (record->cbUserStatus == US_PLAYING)
            m_room.SendRequest(12, 4, nullptr, 0);
        m_room.SendRequest(12, 3, nullptr, 0);
    } else if (unseated && (m_room.RoomTypeFlags() & kRoomLeaveUnseated) != 0) {
        m_room.SendRequest(12, 4, nullptr, 0);
    }
}

void CGameBridge::OnLivenessTimer()
{
    // With no program, the timer stops. Before the announcement, a tick is a handshake deadline
    // check. After it, a game that did not answer the last 4/4 ping with 4/4 is given up; one that
    // did is cleared and pinged again. So it has one interval to answer.
    if (!m_process.IsStarted()) {
        m_room.KillTimer(kGameLivenessTimer);  // nothing to watch
        return;
    }
    if (m_peer == 0) {
        // Not announced yet: the tick is the deadline for the handshake.
        if (m_room.NowMs() - m_startTick >= m_handshakeMs)
            GiveUp("it did not announce itself in time", "游戏程序没有按时启动，已被关闭，你已离开游戏桌。");
        return;
    }
    if (!m_ready) {
        GiveUp("it did not answer in time", "游戏程序没有响应，已被关闭，你已离开游戏桌。");
        return;
    }
    m_ready = false;
    SendToGame(4, 4, nullptr, 0);
}

void CGameBridge::ShowGameWindow(bool hide)
{
    // The block is written by the game, so the window it holds is checked before it is shown or
    // hidden.
    const std::uint32_t window = m_block.Load32(GameShareBlock::kGameWindow);
    if (IsGameWindow(window))
        m_windows->Show(window, !hide);
}

// --- to the game

bool CGameBridge::SendToGame(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size)
{
    if (m_peer == 0)
        return false;
    // A sender is built for each message from the peer and the room's window id. A failed send
    // with the channel still connected just returns false; a closed channel also gives the game
    // up.
    if (ostrel::CIPCSendCopyData(m_peer, m_receiver.GetWindowId()).SendData(main, sub, data, size))
        return true;
    // A game whose channel was closed (it stopped reading, or closed it) cannot play on.
    if (!m_receiver.IsConnectedTo(m_peer))
        GiveUp("its channel is closed", "与游戏程序的连接已断开，游戏程序已被关闭，你已离开游戏桌。");
    return false;
}

void CGameBridge::RelayToGame(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size)
{
    // The size is checked before the filtered sub id and before queuing, so an oversized message
    // is logged in both states.
    if (size > kMaxRelayData) {
        Log("a room-server message " + std::to_string(main) + "/" + std::to_string(sub) + " of " +
            std::to_string(size) + " bytes is too large for the game: dropped");
        return;
    }
    if (sub == kFilteredSub)
        return;  // never the game's, queued or not
    // Before the announcement, a message is kept only while the own user has both a table and a
    // chair. That seat is recorded, which lets DrainQueue send the queue later.
    if (m_peer == 0) {
        const IUserItem* own = m_room.OwnUser();
        const UserRecord* record = own != nullptr ? own->GetUserData() : nullptr;
        if (record == nullptr || record->wTableID == kNoTable || record->wChairID == kNoChair)
            return;
        m_room.SetQueuedSeat(record->wTableID, record->wChairID);
        Keep(0, main, sub, data, size);
        return;
    }
    // {u16 main, u16 sub, data}, built in storage that is kept.
    m_relay.resize(4 + std::size_t{size});
    // m_relay is reused across calls. Data of 10 bytes, for example, makes a 14-byte payload:
    // main, sub, then the data.
    LittleEndian::PutU16(m_relay.data(), main);
    LittleEndian::PutU16(m_relay.data() + 2, sub);
    if (size != 0)
        std::memcpy(m_relay.data() + 4, data, size);
    // At most 8196 bytes, because size was checked against kMaxRelayData.
    SendToGame(1, 2, m_relay.data(), static_cast<std::uint16_t>(m_relay.size()));
}

void CGameBridge::QueueForGame(int kind, std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size)
{
    // Queued messages are kept regardless of m_peer; only DrainQueue or DropQueue remove them.
    Keep(kind, main, sub, data, size);
}

void CGameBridge::Keep(int kind, std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size)
{
    // Every entry is stored as {main, sub, data}. Kind 0 is sent whole as the 1/2 relay payload;
    // other kinds are unpacked into their own ids.
    CRecordWriter out;
    out.U16(main).U16(sub).Bytes(data, size);
    Queued entry{kind, out.Data()};
    // The oldest entries go until the new one fits; an entry larger than the whole limit still
    // goes in once the queue is empty. The overflow is logged once until DropQueue resets the
    // flag.
    while (!m_queue.empty() && m_queueBytes + entry.bytes.size() > m_options.queueBytes) {
        if (!m_queueOverflowLogged)
            Log("the game is not ready and its queue is full: the oldest messages are dropped");
        m_queueOverflowLogged = true;
        m_queueBytes -= m_queue.front().bytes.size();
        m_queue.pop_front();
    }
    m_queueBytes += entry.bytes.size();
    m_queue.push_back(std::move(entry));
}

void CGameBridge::DropQueue()
{
    m_queue.clear();
    m_queueBytes = 0;
    m_queueOverflowLogged = false;
}

void CGameBridge::DrainQueue()
{
    // Without a seat recorded by RelayToGame, nothing is sent: the whole queue, QueueForGame
    // entries included, is dropped.
    std::uint16_t table = kNoTable, chair = kNoChair;
    m_room.GetQueuedSeat(table, chair);
    if (table != kNoTable && chair != kNoChair) {
        // m_peer is tested on each pass, because a failed send can give the game up, which sets it
        // to 0 and empties the queue.
        while (!m_queue.empty() && m_peer != 0) {
            // The entry is moved out before the pop, so its bytes stay valid while it is sent.
            const Queued entry = std::move(m_queue.front());
            m_queue.pop_front();
            m_queueBytes -= entry.bytes.size();
            // For any other kind the first four bytes are the ids and the rest is the data: an
            // entry of 12 bytes sends 8.
            if (entry.kind == 0)
                SendToGame(1, 2, entry.bytes.data(), static_cast<std::uint16_t>(entry.bytes.size()));
            else
                SendToGame(GetU16(entry.bytes.data()), GetU16(entry.bytes.data() + 2), entry.bytes.data() + 4,
                           static_cast<std::uint16_t>(entry.bytes.size() - 4));
        }
    }
    // What was kept for another seat is not this game's.
    DropQueue();
    m_room.SetQueuedSeat(kNoTable, kNoChair);
}

void CGameBridge::SendSystemMessage(const char* text, std::uint16_t type)
{
    // The message goes through RelayToGame, so it is kept before the handshake and is subject to
    // the same size limit.
    const std::vector<std::uint8_t> message = BuildGameSystemMessage(text, type);
    RelayToGame(20, 300, message.data(), static_cast<std::uint16_t>(message.size()));
}

void CGameBridge::SendRoomInfoToGame()
{
    const IUserItem* own = m_room.OwnUser();
    GameRoomFacts facts;
    // Without an own user item, the id comes from the signed-in record, and table and chair keep
    // GameRoomFacts' defaults.
    facts.userId = own != nullptr ? own->GetUserID() : GetSelfUserRecord().dwUserID;
    if (own != nullptr) {
        facts.table = own->GetUserData()->wTableID;
        facts.chair = own->GetUserData()->wChairID;
    }
    facts.server = &m_room.ServerRecord();
    facts.kind = m_room.KindRecord();
    facts.roomTypeFlags = m_room.RoomTypeFlags();
    facts.chairsPerTable = m_room.ChairsPerTable();
    facts.secondFlags = m_room.SecondFlags();
    // The first three room info values, by index.
    for (int i = 0; i < 3; ++i)
        facts.roomValues[i] = m_room.RoomInfoValue(i);
    const std::vector<std::uint8_t> record = BuildGameRoomRecord(facts);
    SendToGame(2, 1, record.data(), static_cast<std::uint16_t>(record.size()));

    // Every game kind of the list but those of type 1, in list order.
    CGameListData& list = GetGameListData();
    // Kinds come in list order; missing items and kinds of type 1 are skipped.
    for (int i = 0; i < list.GetKindCount(); ++i) {
        const CGameListKindItem* item = list.GetKindItem(i);
        if (item == nullptr || item->GetKindInfo().wTypeID == 1)
            continue;
        const std::vector<std::uint8_t> kind = BuildGameKindRecord(item->GetKindInfo());
        SendToGame(5, 1, kind.data(), static_cast<std::uint16_t>(kind.size()));
    }
}

bool CGameBridge::SendTableUsersToGame()
{
    const IUserItem* own = m_room.OwnUser();
    // Nothing is sent while the own user sits at no table, and the caller gets false.
    if (own == nullptr || own->GetUserData()->wTableID == kNoTable)
        return false;
    const UserRecord& self = *own->GetUserData();
    const bool matchRoom = (m_room.RoomTypeFlags() & kRoomMatch) != 0;
    // The own record goes first and unfiltered. Then come the others through SendUserToGame's
    // match filter, and last the lookers-on of a room that is not a match room.
    SendUserRecord(*own);
    IUserManager& users = m_room.Users();
    for (int i = 0; IUserItem* item = users.EnumUserItem(i); ++i) {
        if (item == own)
            continue;
        const UserRecord& user = *item->GetUserData();
        // A player sits at the own table and is not looking on. In a match room, users of the own
        // match group are sent as well.
        const bool player = user.wTableID == self.wTableID && user.cbUserStatus != US_LOOKON;
        if (player || (matchRoom && user.wMatchGroup == self.wMatchGroup))
            SendUserToGame(*item);
    }
    // In a room that is not a match room, lookers-on come in a second pass so that every player
    // arrives before any of them.
    if (!matchRoom) {
        for (int i = 0; IUserItem* item = users.EnumUserItem(i); ++i) {
            const UserRecord& user = *item->GetUserData();
            if (item != own && user.wTableID == self.wTableID && user.cbUserStatus == US_LOOKON)
                SendUserToGame(*item);
        }
    }
    return true;
}

void CGameBridge::SendUserToGame(const IUserItem& user)
{
    const IUserItem* own = m_room.OwnUser();
    const UserRecord& record = *user.GetUserData();
    // In a match room, a user at another table is skipped when looking on, when in another group,
    // or whenever the second-flags bit is set. Users at the own table always pass.
    if ((m_room.RoomTypeFlags() & kRoomMatch) != 0 && own != nullptr) {
        const UserRecord& self = *own->GetUserData();
        if (record.wTableID != self.wTableID &&
            (record.cbUserStatus == US_LOOKON || record.wMatchGroup != self.wMatchGroup ||
             (m_room.SecondFlags() & kSecondOwnTableOnly) != 0))
            return;
    }
    SendUserRecord(user);
}

void CGameBridge::SendUserRecord(const IUserItem& user)
{
    if (m_peer == 0)
        return;
    const IUserItem* own = m_room.OwnUser();
    const UserRecord& record = *user.GetUserData();
    // sameTable is false whenever the own user is unseated, even if the other user is also
    // unseated.
    const bool sameTable =
        own != nullptr && own->GetUserData()->wTableID != kNoTable && record.wTableID == own->GetUserData()->wTableID;
    // The signed-in user's text after the pass token.
    const char* selfText = m_options.selfText != nullptr ? m_options.selfText : GetSelfUserRecord().szBankPassword;
    const std::vector<std::uint8_t> message =
        BuildGameUserRecord(record, sameTable, selfText, (m_room.RoomTypeFlags() & kRoomMatch) != 0);
    SendToGame(3, 1, message.data(), static_cast<std::uint16_t>(message.size()));
}

// --- from the game

bool CGameBridge::OnChannelMessage(const ostrel::IPC_Head& head, const void* data, std::uint16_t size,
                                   std::uint32_t sender)
{
    // Channel messages and game data take the same checks.
    return OnGameProcessData(head, data, size, sender);
}

bool CGameBridge::OnGameProcessData(const ostrel::IPC_Head& head, const void* data, std::uint16_t size,
                                    std::uint32_t sender)
{
    const std::uint16_t main = head.wMainCmdID, sub = head.wSubCmdID;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    auto drop = [&](const char* why) { return Dropped(main, sub, size, why); };
    // Only main ids 0, 1 and 4 are accepted; each drop counts toward the refusal cap and returns
    // false.
    if (main != 0 && main != 1 && main != 4)
        return drop("unknown main id");
    // The announcement is checked before the peer test, because it is what sets m_peer.
    if (main == 0 && sub == 1) {
        if (size != 0)
            return drop("the announcement carries no data");
        OnHandshake(sender);
        return true;
    }
    // Everything else comes from a game that has announced itself.
    if (m_peer == 0)
        return drop("the game has not announced itself");
    switch (main) {
    case 0:
        // Other subs of main 0 are accepted and ignored.
        if (sub == 3) {
            if (size != 0)
                return drop("the closing message carries no data");
            OnGameClosing();
        }
        return true;
    case 1:
        if (sub != 1)
            return true;
        // Data of 10 bytes sends the ids from its first four bytes and the remaining 6 bytes to
        // the room server.
        if (size < 4)
            return drop("a room-server message needs its main and sub id");
        m_room.SendRequest(GetU16(bytes), GetU16(bytes + 2), bytes + 4, static_cast<std::uint16_t>(size - 4));
        return true;
    default:
        // Only main 4 reaches here.
        return OnGameRequest(sub, bytes, size);
    }
}

void CGameBridge::OnHandshake(std::uint32_t sender)
{
    // A sender that is a child of the announced window is ignored. Any other sender, including any
    // sender when no window is known, becomes the peer.
    const std::uint32_t window = m_block.Load32(GameShareBlock::kGameWindow);
    if (window != 0 && sender != window && m_windows->IsChild(sender, window)) {
        Log("an announcement from a child window of the game was ignored");
        return;
    }
    // The peer is set first, because every send below checks it. Room facts, table users and 4/1
    // go out before the queue is drained.
    m_peer = sender;
    SendRoomInfoToGame();
    SendTableUsersToGame();
    SendToGame(4, 1, nullptr, 0);
    DrainQueue();
    // Any send above can give the game up, which leaves m_peer at 0 and must not arm the timer.
    if (m_peer == 0)
        return;  // given up while the handshake was sent
    m_ready = true;
    m_room.SetTimer(kGameLivenessTimer, kGameLivenessMs);
}

void CGameBridge::OnGameClosing()
{
    // The timer stops before the table is left. With unseated true, 12/4 may be sent even when the
    // user has no seat.
    m_ready = false;
    m_room.KillTimer(kGameLivenessTimer);
    LeaveTable(true);
    Log("the game program closes");
    // It has the stop wait to end as it said it would; one that stays is ended.
    EndProcess(m_options.stopWaitMs);
}

bool CGameBridge::OnGameRequest(std::uint16_t sub, const std::uint8_t* data, std::uint16_t size)
{
    // Logs the needed byte count and returns false, like every drop.
    auto wrongSize = [&](std::uint16_t needed) {
        return Dropped(4, sub, size, ("it needs " + std::to_string(needed) + " bytes").c_str());
    };
    switch (sub) {
    case 3: {
        if (size != 4)
            return wrongSize(4);
        // A table or chair equal to the "none" value makes the request a no-op that is still
        // accepted.
        const std::uint16_t table = GetU16(data), chair = GetU16(data + 2);
        if (table != kNoTable && chair != kNoChair)
            m_room.RequestSitDown(table, chair);
        return true;
    }
    case 4:
        if (size != 0)
            return wrongSize(0);
        // The answer to the 4/4 ping that OnLivenessTimer waits for.
        m_ready = true;
        return true;
    case 5:
        if (size != 20)
            return wrongSize(20);
        // 20 bytes: two i64 amounts and a u32 user id.
        return OnGameAmounts(data);
    case 8:
        if (size != 2)
            return wrongSize(2);
        // Values other than 1, 2 and 3 are accepted and ignored.
        switch (GetU16(data)) {
        case 1: m_room.QuickStart(); break;
        case 2: m_room.RequestRevive(); break;
        case 3: m_room.RequestJoinGame(); break;
        default: break;
        }
        return true;
    case 9:
        if (size != 2)
            return wrongSize(2);
        // Any nonzero value starts; zero cancels.
        if (GetU16(data) != 0)
            m_room.QuickStart();
        else
            m_room.CancelMatchApply();
        return true;
    case 10:
    case 11: {
        // Both chat kinds need a zero byte inside the message; the text ends at the first one.
        const char* text = TextOf(data, size);
        if (text == nullptr) {
            return Dropped(4, sub, size, "its text does not end inside it");
        }
        if (sub == 10)
            m_room.SendRoomChat(text);
        else
            m_room.SendLobbyChat(text);
        return true;
    }
    case 12:
        // The 56 bytes are forwarded unchanged as 23/2, and only once the room has its own user.
        if (size != 56)
            return wrongSize(56);
        if (m_room.OwnUser() == nullptr) {
            return Dropped(4, sub, size, "the room does not know its user yet");
        }
        m_room.SendRequest(23, 2, data, size);
        return true;
    default:
        // Unknown subs of main 4 are accepted without a log line.
        return true;
    }
}

bool CGameBridge::Dropped(std::uint16_t main, std::uint16_t sub, std::uint16_t size, const char* why)
{
    // Always returns false, so a drop reports the message as unhandled.
    LogRefusal("a game message " + std::to_string(main) + "/" + std::to_string(sub) + " of " + std::to_string(size) +
               " bytes was dropped: " + why);
    return false;
}

void CGameBridge::LogRefusal(const std::string& line)
{
    // A game that sends nothing but broken messages does not fill the log.
    if (m_refusalsLogged < kRefusalLogLines)
        Log(line);
    // With a cap of 3, refusals 1 to 3 are logged and the third adds the notice; later ones only
    // raise the counter, which StartGameProcess resets.
    if (++m_refusalsLogged == kRefusalLogLines)
        Log("further refusals of this game are not logged");
}

bool CGameBridge::OnGameAmounts(const std::uint8_t* data)
{
    // Read in order: the third amount, the second amount, then the user id.
    CRecordReader in(data, 20);
    const std::int64_t third = in.I64();
    const std::int64_t second = in.I64();
    const std::uint32_t userId = in.U32();
    IUserItem* item = m_room.Users().SearchUserByUserID(userId);
    // An unknown user id returns false without a log line.
    if (item == nullptr)
        return false;
    SelfUserRecord& self = GetSelfUserRecord();
    // A zero self id means no signed-in user; amounts for any other user are logged and accepted
    // without effect.
    if (self.dwUserID == 0 || userId != self.dwUserID) {
        Log("the game's amounts for user " + std::to_string(userId) + ", who is not the signed-in user, were ignored");
        return true;
    }
    // The third amount replaces the stored one, while the second is added with saturation: an
    // ingot of 100 and a second of -30 gives 70.
    self.lBankGold = third;
    self.lIngot = SaturatingAdd(self.lIngot, second);
    m_room.UpdateUserInfo();
    item->SetThirdAmount(self.lBankGold);
    item->SetSecondAmount(self.lIngot);
    // The item mirrors the self record, and the room is told the user changed.
    m_room.UserChanged(*item);
    return true;
}
