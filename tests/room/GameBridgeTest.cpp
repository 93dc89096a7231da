// The bridge to a room's game program with a real channel, a real shared block and the
// simulated platform's game program as a real child process, over a fake room. The game
// is driven by its script and writes what it received to its log, which the tests read.
#include "tests/room/RoomFixture.h"

#include "platform/brannic/LittleEndian.h"
#include "platform/ostrel/ChannelClient.h"
#include "platform/ostrel/ChannelFolder.h"
#include "platform/ostrel/SharedBlock.h"
#include "platform/skarn/Logger.h"
#include "room/bridge/GameBridgeImpl.h"
#include "room/bridge/GameProgram.h"
#include "room/bridge/GameRecords.h"
#include "tests/support/ChannelFolderPath.h"
#include "tests/support/ChildTest.h"
#include "tests/support/EnvironmentScope.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace roomtest {
namespace {

using testsupport::TempFolder;

std::string HexOf(const Bytes& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

Bytes FromHex(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// True when a line of the log file `file` holds `text`.
bool LogHas(const std::string& file, const std::string& text)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// A room as the bridge sees it: records, users and seats set by the test; what the bridge
// asks of it written down as lines.
struct FakeRoom final : IGameBridgeRoom {
    const tagGameServer& ServerRecord() const override { return server; }
    const tagGameKind* KindRecord() const override { return &kind; }
    std::uint16_t RoomTypeFlags() const override { return flags; }
    std::uint16_t SecondFlags() const override { return secondFlags; }
    bool IsHideUserInfo() const override { return false; }
    std::uint32_t RoomInfoValue(int index) const override { return values[index]; }
    std::uint16_t ChairsPerTable() const override { return 3; }
    const std::string& ProgramFolder() const override { return folder; }
    IUserManager& Users() override { return users; }
    IUserItem* OwnUser() const override { return own; }
    void GetQueuedSeat(std::uint16_t& table, std::uint16_t& chair) const override
    {
        table = queuedTable;
        chair = queuedChair;
    }
    void SetQueuedSeat(std::uint16_t table, std::uint16_t chair) override
    {
        queuedTable = table;
        queuedChair = chair;
    }
    void SetTimer(unsigned id, unsigned ms) override { timers[id] = ms; }
    void KillTimer(unsigned id) override { timers.erase(id); }
    std::uint64_t NowMs() const override { return nowMs; }
    // Rooms of tests that run at once have tokens of their own.
    std::time_t Now() const override { return 1700000000 + ::getpid(); }
    void MinimizeFrame() override { calls.push_back("minimize"); }
    void UpdateUserInfo() override { calls.push_back("user info"); }
    void UserChanged(IUserItem& item) override { calls.push_back("changed " + std::to_string(item.GetUserID())); }
    bool SendRequest(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        std::string line = "request " + std::to_string(main) + "/" + std::to_string(sub);
        if (size != 0)
            line += " " + HexOf(Bytes(bytes, bytes + size));
        calls.push_back(line);
        return true;
    }
    void RequestSitDown(std::uint16_t table, std::uint16_t chair) override
    {
        calls.push_back("sit " + std::to_string(table) + " " + std::to_string(chair));
    }
    void QuickStart() override { calls.push_back("quick start"); }
    void RequestRevive() override { calls.push_back("revive"); }
    void RequestJoinGame() override { calls.push_back("join"); }
    void CancelMatchApply() override { calls.push_back("cancel match"); }
    void SendRoomChat(const char* text) override { calls.push_back(std::string("room chat ") + text); }
    void SendLobbyChat(const char* text) override { calls.push_back(std::string("lobby chat ") + text); }
    void TellUser(const char* text) override { told.push_back(text); }
    void OnGameStarting() override { calls.push_back("starting"); }
    void OnGameStopping() override { calls.push_back("stopping"); }

    // Adds a user of the room.
    IUserItem* AddUser(std::uint32_t userId, const char* name, std::uint16_t table, std::uint16_t chair,
                       std::uint8_t status)
    {
        UserRecord record;
        record.dwUserID = userId;
        record.dwGameID = userId + 500;
        CopyWireText(record.szNickName, name, std::strlen(name));
        record.wTableID = table;
        record.wChairID = chair;
        record.cbUserStatus = status;
        return users.ActiveUserItem(record);
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    tagGameServer server = TestServer();
    tagGameKind kind = TestKind();
    std::uint16_t flags = 0;
    std::uint16_t secondFlags = 0;
    std::uint32_t values[3] = {5, 6, 700};
    std::string folder;
    CUserItemManager users;
    IUserItem* own = nullptr;
    std::uint16_t queuedTable = kNoTable, queuedChair = kNoChair;
    std::map<unsigned, unsigned> timers;
    std::uint64_t nowMs = 100000;
    std::vector<std::string> calls;
    std::vector<std::string> told;  // the notes to the user
};

// Windows as the test says they are.
struct FakeWindows final : IGameWindows {
    pid_t ProcessOf(std::uint32_t window) override { return owners.count(window) ? owners[window] : 0; }
    bool Show(std::uint32_t window, bool show) override
    {
        calls.push_back((show ? "show " : "hide ") + std::to_string(window));
        return true;
    }
    bool Activate(std::uint32_t window) override
    {
        calls.push_back("activate " + std::to_string(window));
        return true;
    }
    bool IsChild(std::uint32_t window, std::uint32_t parent) override
    {
        return children.count(window) != 0 && children[window] == parent;
    }
    std::map<std::uint32_t, pid_t> owners;
    std::map<std::uint32_t, std::uint32_t> children;
    std::vector<std::string> calls;
};

// Holds the names of the given tokens before a room takes them, as a lobby of this user
// that ended without removing its files would: the block files and the bound channels,
// in the user's private folder.
class NameHolder {
public:
    NameHolder(const std::vector<std::string>& blockTokens, const std::vector<std::string>& channelTokens)
        : m_folder(ostrel::OpenChannelFolder())
    {
        m_ready = m_folder != nullptr;
        for (const std::string& token : blockTokens) {
            const std::string file = testsupport::SharedBlockPath(token);
            const int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
            // The block of a lobby that still runs (this process's window in it): the first
            // room's clean-up of stale blocks, whichever test runs first, leaves it alone.
            std::uint8_t frame[4];
            LittleEndian::PutU32(frame, ostrel::MakeWindowId(::getpid(), 1));
            m_ready = m_ready && fd >= 0 && ::ftruncate(fd, GameShareBlock::kSize) == 0 &&
                      ::pwrite(fd, frame, sizeof frame, GameShareBlock::kFrameWindow) == sizeof frame;
            if (fd >= 0)
                ::close(fd);
            m_files.push_back(file);
        }
        for (const std::string& token : channelTokens) {
            sockaddr_un address;
            const socklen_t length = m_ready ? ostrel::ChannelAddress(*m_folder, token, address) : 0;
            const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
            m_ready = m_ready && length != 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                      ::listen(fd, 1) == 0;
            m_sockets.push_back(fd);
            if (m_ready)
                m_files.push_back(m_folder->PathOf(ostrel::NameInFolder(ostrel::kChannelPrefix, token)));
        }
    }
    ~NameHolder()
    {
        for (int fd : m_sockets)
            ::close(fd);
        for (const std::string& file : m_files)
            ::unlink(file.c_str());
    }
    bool Ready() const { return m_ready; }

private:
    ostrel::Folder m_folder;
    bool m_ready = true;
    std::vector<int> m_sockets;
    std::vector<std::string> m_files;
};

// A user and group id that exist nowhere else on the machine.
uid_t UnusedUser()
{
    uid_t user = 47000;
    while (user < 60000 && (::getpwuid(user) != nullptr || ::getgrgid(user) != nullptr))
        ++user;
    return user;
}

// Another user of the machine: a helper program of the tests (tests/support/helpers),
// started as root with `user` (as its user and group), this process as the lobby and the
// rest of its arguments, which runs as that user. Lines go to it and come from it; what
// it says it reached is kept.
class OtherUserProgram {
public:
    OtherUserProgram(const char* name, uid_t user, const std::vector<std::string>& rest)
    {
        const std::string program = testsupport::ProgramFolder() + "/" + name;
        std::vector<std::string> arguments = {program, std::to_string(user), std::to_string(user),
                                              std::to_string(::getpid())};
        arguments.insert(arguments.end(), rest.begin(), rest.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        int input[2], output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        ::posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        const int error = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_in = input[1];
        m_out = output[0];
        if (error != 0) {
            m_pid = -1;
            m_problem = std::string(name) + " cannot be started: " + std::strerror(error);
            return;
        }
        const std::string first = Line();
        if (first != "ready")
            m_problem = first.empty() ? std::string(name) + " said nothing" : first;
    }
    ~OtherUserProgram()
    {
        if (m_in >= 0)
            ::close(m_in);
        if (m_out >= 0)
            ::close(m_out);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    bool Ready() const { return m_problem.empty(); }
    const std::string& Problem() const { return m_problem; }
    // Ends it: its "summary" line.
    std::string End()
    {
        Say("end");
        ReadUntil("summary");
        return m_last;
    }

    std::vector<std::string> reached;
    std::vector<std::string> notes;  // what else it said

protected:
    bool Say(const std::string& line)
    {
        const std::string text = line + "\n";
        return m_in >= 0 && ::write(m_in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    bool ReadUntil(const std::string& word)
    {
        for (std::string line = Line(); !line.empty(); line = Line()) {
            m_last = line;
            if (line.rfind(word, 0) == 0)
                return true;
            if (line.rfind("reached ", 0) == 0)
                reached.push_back(line.substr(8));
            else
                notes.push_back(line);
        }
        return false;
    }

private:
    // The next line, waiting up to 20 s for it; empty at the end.
    std::string Line()
    {
        for (;;) {
            const std::size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            pollfd entry{m_out, POLLIN, 0};
            if (m_out < 0 || ::poll(&entry, 1, 20000) <= 0)
                return {};
            char chunk[4096];
            const ssize_t got = ::read(m_out, chunk, sizeof chunk);
            if (got <= 0)
                return {};
            m_buffer.append(chunk, static_cast<std::size_t>(got));
        }
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
    std::string m_last;
    std::string m_problem;
};

// Another user watching for a lobby's names: tarnwick_name_watcher. Each Round lets it take
// what it saw since and try every name of the lobby's it found.
class NameWatcher : public OtherUserProgram {
public:
    NameWatcher(const std::string& folder, const std::string& prefix, const std::vector<std::string>& watched)
        : OtherUserProgram("tarnwick_name_watcher", UnusedUser(), Arguments(folder, prefix, watched))
    {
    }
    // One round; false when the watcher did not finish it.
    bool Round() { return Say("round") && ReadUntil("done"); }

private:
    static std::vector<std::string> Arguments(const std::string& folder, const std::string& prefix,
                                              const std::vector<std::string>& watched)
    {
        std::vector<std::string> arguments = {folder, prefix};
        arguments.insert(arguments.end(), watched.begin(), watched.end());
        return arguments;
    }
};

class GameBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::EnsureQtApplication();
        GetFrameSettings() = CFrameSettings{};
        GetSelfUserRecord().Clear();
        GetSelfUserRecord().dwUserID = kSelfId;
        GetSelfUserRecord().lIngot = 40;
        GetSelfUserRecord().lBankGold = 300;
        AddToGameList(TestServer());
        // A second game, of type 1: the game does not hear of it.
        tagGameKind chess;
        chess.wKindID = 20;
        chess.wTypeID = 1;
        CopyWireText(chess.szKindName, "象棋", sizeof "象棋");
        CopyWireText(chess.szProcessName, "ChessVD.exe", sizeof "ChessVD.exe");
        tagGameType type;
        type.wTypeID = 1;
        GetGameListData().InsertTypes(&type, 1);
        GetGameListData().InsertKinds(&chess, 1);

        room.folder = folder.Path();
        const std::string game = testsupport::ProgramFolder() + "/TarnwickTestGame";
        ASSERT_EQ(::symlink(game.c_str(), (folder / "LandVD").c_str()), 0) << game;
        log = folder / "game.log";
        ::setenv("TARNWICK_TEST_GAME_LOG", log.c_str(), 1);
        Script("announce");
    }
    void TearDown() override
    {
        bridge.reset();
        ::unsetenv("TARNWICK_TEST_GAME_SCRIPT");
        ::unsetenv("TARNWICK_TEST_GAME_LOG");
        GetSelfUserRecord().Clear();
    }

    void Script(const std::string& script) { ::setenv("TARNWICK_TEST_GAME_SCRIPT", script.c_str(), 1); }

    void MakeBridge(CGameBridge::Options options = {})
    {
        options.selfText = "SELF";
        auto made = std::make_unique<FakeWindows>();
        windows = made.get();
        bridge = std::make_unique<CGameBridge>(room, std::move(made), options);
        ASSERT_TRUE(bridge->Open());
    }

    // The own user seated at table 1, chair 0.
    void SeatOwnUser(std::uint8_t status = US_SIT)
    {
        room.own = room.AddUser(kSelfId, "自己", 1, 0, status);
    }

    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // What the game received, as "M/S HEX".
    std::vector<std::string> Received() const
    {
        std::vector<std::string> received;
        for (const std::string& line : LogLines()) {
            if (line.rfind("recv ", 0) == 0)
                received.push_back(line.substr(5));
        }
        return received;
    }
    bool GameLogged(const std::string& line) const
    {
        for (const std::string& logged : LogLines())
            if (logged.rfind(line, 0) == 0)
                return true;
        return false;
    }
    bool Until(const std::function<bool()>& done, int ms = 10000) { return testsupport::RunNestedLoopUntil(done, ms); }
    bool UntilGameGot(const std::string& what) { return Until([&] { return GameLogged("recv " + what); }); }
    bool ProcessGone(pid_t pid) const { return ::kill(pid, 0) != 0 && errno == ESRCH; }
    std::chrono::milliseconds LongestStall(const std::function<void()>& act, const std::function<bool()>& done)
    {
        bool finished = false;
        const std::chrono::milliseconds stall = testsupport::LongestLoopStall(act, done, 10000, &finished);
        EXPECT_TRUE(finished);
        return stall;
    }

    // Lets a game that waits for it go on ("wait 19/77").
    void Go() { bridge->RelayToGame(19, 77, nullptr, 0); }

    // Starts the game and waits for its handshake to end.
    void StartAndShake()
    {
        ASSERT_EQ(bridge->StartGameProcess(false), 1);
        ASSERT_TRUE(UntilGameGot("4/1")) << ::testing::PrintToString(LogLines());
        ASSERT_TRUE(Until([&] { return bridge->HasGameWindow(); }));
    }

    TempFolder folder;
    std::string log;
    FakeRoom room;
    FakeWindows* windows = nullptr;
    std::unique_ptr<CGameBridge> bridge;
};

// --- the records

TEST(GameRecords, RoomRecordIsLaidOutByteForByte)
{
    tagGameServer server = TestServer(0x0004, 7);
    server.dwFigures[0] = 0x11223344;
    server.Match.wFirstMatchNumber = 0xA1A2;
    CopyWireText(server.Match.szDescription, "冠军", sizeof "冠军");
    const tagGameKind kind = TestKind();
    GameRoomFacts facts;
    facts.userId = 1001;
    facts.table = 2;
    facts.chair = 1;
    facts.server = &server;
    facts.kind = &kind;
    facts.roomTypeFlags = 0x0004;
    facts.chairsPerTable = 3;
    facts.secondFlags = 0x0102;
    facts.roomValues[0] = 5;
    facts.roomValues[1] = 6;
    facts.roomValues[2] = 700;
    const Bytes expected = FromHex(
        "e9030000" "44332211" "06000000" "05000000" "bc020000"  // user, room record u32 at 8, values at 4, 0, 8
        "0200" "0100" "0a00" "0700" "0400" "0300"               // table, chair, kind, server, flags, chairs
        "b6b7b5d8d6f7" + std::string(52, '0') +                 // 斗地主
        "d0c2cad6b7bf" + std::string(52, '0') +                 // 新手房
        "4c616e6456442e657865" + std::string(44, '0') +         // LandVD.exe
        "0201"                                                  // second flags
        "a2a1" + std::string(2 * 46, '0') +                     // match block: first number ... kept
        "b9dabefc" + std::string(56, '0') +                     // its description 冠军
        "0000");
    const Bytes record = BuildGameRoomRecord(facts);
    EXPECT_EQ(record.size(), kGameRoomRecordSize);
    EXPECT_EQ(HexOf(record), HexOf(expected));
}

TEST(GameRecords, KindUserAndSystemRecords)
{
    EXPECT_EQ(HexOf(BuildGameKindRecord(TestKind())),
              "0a00" "b6b7b5d8d6f7" + std::string(52, '0') + "4c616e6456442e657865" + std::string(44, '0'));

    UserRecord user;
    user.lGold = 1000;
    user.lScore = -2;
    user.lThirdAmount = 77;
    user.dwUserID = 2002;
    user.dwGameID = 602;
    user.dwValue36 = 9;
    user.dwCustomFaceVersion = 3;
    user.wFaceID = 4;
    user.wLevel = 5;
    user.wTableID = 1;
    user.wChairID = 2;
    user.cbUserFlags = 0x10;
    user.cbMemberOrder = 2;
    user.cbUserStatus = US_PLAYING;
    user.cbValue181 = 0x7F;
    CopyWireText(user.szNickName, "乙", sizeof "乙");
    CopyWireText(user.szText9, "t9", 2);
    user.dwGameCounters[0] = 1;
    user.dwGameCounters[3] = 4;
    user.dwExperience = 250;
    user.dwRankValue = 8;
    user.wMatchGroup = 3;
    user.cbContestLevel = 2;
    const std::string head = "e803000000000000" "feffffffffffffff" "d2070000" "5a020000" "09000000" "03000000"
                             "0400" "0500" "0100" "0200" "10" "02" "05" "0000000000";
    const std::string fields = "0300" "0d00" "d2d200"  // nickname 乙
                               "0100" "3001" "7f"      // byte 181
                               "0300" "0900" "743900"  // text 9
                               "0100" "2d01" "00"      // text 301
                               "1400" "3801" "01000000" "00000000" "00000000" "04000000" "fa000000";
    EXPECT_EQ(HexOf(BuildGameUserRecord(user, false, "SELF", false)), head + fields);
    EXPECT_EQ(HexOf(BuildGameUserRecord(user, true, "SELF", true)),
              head + fields + "0800" "1a00" "4d00000000000000"  // third amount
                  "0500" "1b00" "53454c4600"                    // the signed-in user's text
                  "1800" "3701" "08000000" "00000000" "00000000" "00000000" "00000000" "0300" "02" "00");

    EXPECT_EQ(HexOf(BuildGameSystemMessage("开赛", 0x0102)), "0201" "0500" "bfaac8fc00");
    const std::string longText(2000, 'x');
    const Bytes cut = BuildGameSystemMessage(longText.c_str(), 2);
    EXPECT_EQ(cut.size(), 4u + 1024u) << "at most 1023 characters and the zero";
}

TEST(GameProgram, TokenArgumentsAndConfiguration)
{
    tagGameServer server = TestServer();
    server.dwServerAddr = 0x8001A8C0;  // 192.168.1.128: a negative 32-bit number
    EXPECT_EQ(MakeRoomToken(server, 1700000000, 4321), "0x8-2147374912900017000000004321");
    EXPECT_EQ(MakeRoomToken(server, 1700000000, ~0ull), "0x8-214737491290001700000000" "18446744073709551615")
        << "all 64 bits, within the 63 characters of a token";
    const tagGameKind kind = TestKind();
    EXPECT_EQ(GameArguments("0x8123", 0x1004, true, kind),
              (std::vector<std::string>{"/RoomToken:0x8123", "/ServerType:4100", "/HideUserInfo:1",
                                        "/ProcessName:LandVD.exe"}));
    EXPECT_EQ(GameProgramPath("/games", kind), "/games/LandVD");
    EXPECT_FALSE(GameProgramPath("", kind)) << "never a program at the root";
    for (const char* bad : {"../LandVD.exe", "a/b.exe", "", "..", "x\\y.exe", "LandVD.exe /x"}) {
        tagGameKind named = kind;
        CopyWireText(named.szProcessName, bad, std::strlen(bad));
        EXPECT_FALSE(GameProgramPath("/games", named)) << bad;
    }

    TempFolder folder;
    GetFrameSettings() = CFrameSettings{};
    EXPECT_EQ(ReadTableAnimateId(folder.Path(), &kind), 0) << "no animation unless the frame enables it";
    EXPECT_FALSE(ReadMinimizeOnStart(folder.Path(), &kind));
    GetFrameSettings().m_nEnableTableAnimate = 1;
    EXPECT_EQ(ReadTableAnimateId(folder.Path(), &kind), 519) << "the default";
    EXPECT_EQ(ReadHandshakeTimeoutMs(folder.Path(), &kind), 30000u) << "the default";
    folder.Write("Land/Config.INI", "[TABLE]\nAnimateID=612\n[GameOption]\nMiniFrame=1\nHandshakeTimeout=45\n");
    EXPECT_EQ(ReadTableAnimateId(folder.Path(), &kind), 612);
    EXPECT_TRUE(ReadMinimizeOnStart(folder.Path(), &kind));
    EXPECT_EQ(ReadHandshakeTimeoutMs(folder.Path(), &kind), 45000u);
    for (const char* outOfRange : {"0", "601", "-5", "x"}) {
        folder.Write("Land/Config.INI", std::string("[GameOption]\nHandshakeTimeout=") + outOfRange + "\n");
        EXPECT_EQ(ReadHandshakeTimeoutMs(folder.Path(), &kind), 30000u) << outOfRange;
    }
    GetFrameSettings() = CFrameSettings{};
}

// --- the program and its channel

TEST_F(GameBridgeTest, TheGameGetsTheCommandLineAndTheBlock)
{
    CGameBridge::Options options;
    options.secret = [] { return 4321; };
    MakeBridge(options);
    const std::string token = bridge->RoomToken();
    EXPECT_EQ(token, "0x8167772269000" + std::to_string(room.Now()) + "4321") << "10.0.0.1, port 9000, the time, the secret";
    ASSERT_EQ(bridge->StartGameProcess(false), 1);
    ASSERT_TRUE(Until([&] { return GameLogged("block"); })) << ::testing::PrintToString(LogLines());
    const std::vector<std::string> lines = LogLines();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "argv 0 " + folder.Path() + "/LandVD");
    EXPECT_EQ(lines[1], "argv 1 /RoomToken:" + token);
    EXPECT_EQ(lines[2], "argv 2 /ServerType:0");
    EXPECT_EQ(lines[3], "argv 3 /HideUserInfo:0");
    EXPECT_EQ(lines[4], "argv 4 /ProcessName:LandVD.exe");
    // 16, 0, no game window yet, the main frame, the room's channel window.
    CRecordWriter block;
    block.U16(16).U16(0).U32(0).U32(ostrel::MainFrameWindowId()).U32(bridge->RoomWindow());
    EXPECT_EQ(lines[5], "block " + HexOf(block.Data()));
}

TEST_F(GameBridgeTest, TheHandshakeSendsRoomKindsAndTableUsersInOrder)
{
    room.AddUser(3003, "丙", 2, 0, US_SIT);             // another table: not sent
    room.AddUser(2002, "乙", 1, 1, US_SIT);             // a player at the table
    room.AddUser(4004, "丁", 1, 1, US_LOOKON);          // an onlooker: last
    SeatOwnUser();                                       // announced after the others, sent first
    room.AddUser(5005, "戊", 1, 2, US_READY);
    MakeBridge();
    StartAndShake();

    std::vector<std::string> order;
    for (const std::string& line : Received())
        order.push_back(line.substr(0, line.find(' ')));
    ASSERT_EQ(order, (std::vector<std::string>{"2/1", "5/1", "3/1", "3/1", "3/1", "3/1", "4/1"}));
    const std::vector<std::string> received = Received();
    GameRoomFacts facts;
    facts.userId = kSelfId;
    facts.table = 1;
    facts.chair = 0;
    facts.server = &room.server;
    facts.kind = &room.kind;
    facts.chairsPerTable = 3;
    facts.roomValues[0] = 5;
    facts.roomValues[1] = 6;
    facts.roomValues[2] = 700;
    EXPECT_EQ(received[0], "2/1 " + HexOf(BuildGameRoomRecord(facts)));
    EXPECT_EQ(received[1], "5/1 " + HexOf(BuildGameKindRecord(room.kind))) << "the room's game, not the one of type 1";
    // The users by id: own, the players in the room's order, the onlooker last.
    auto userOf = [](const std::string& line) { return line.substr(4 + 32, 8); };
    EXPECT_EQ(userOf(received[2]), "e9030000");
    EXPECT_EQ(userOf(received[3]), "d2070000");
    EXPECT_EQ(userOf(received[4]), "8d130000");
    EXPECT_EQ(userOf(received[5]), "a40f0000");
    EXPECT_NE(received[2].find("0500" "1b00" "53454c4600"), std::string::npos) << "the table's users carry field 27";
    EXPECT_TRUE(bridge->IsReady());
    EXPECT_EQ(room.timers[kGameLivenessTimer], 30000u);
    EXPECT_TRUE(bridge->IsGameProcessRunning());
}

TEST_F(GameBridgeTest, WhatArrivesBeforeTheHandshakeFollowsItInOrderWithoutSub635)
{
    SeatOwnUser();
    MakeBridge();
    bridge->RelayToGame(19, 1, "\x01\x02", 2);
    bridge->RelayToGame(21, 635, "\x09", 1);
    bridge->QueueForGame(GAME_QUEUE_TABLE_STATUS, 3, 13, "ABCDEFGH", 8);
    bridge->RelayToGame(20, 300, "\x02\x00\x01\x00\x00", 5);
    EXPECT_EQ(bridge->QueuedCount(), 3u);
    EXPECT_EQ(room.queuedTable, 1);
    StartAndShake();
    ASSERT_TRUE(UntilGameGot("1/2 1400" "2c01"));
    std::vector<std::string> after;
    bool past = false;
    for (const std::string& line : Received()) {
        if (past)
            after.push_back(line);
        past = past || line == "4/1 ";
    }
    EXPECT_EQ(after, (std::vector<std::string>{"1/2 1300" "0100" "0102", "3/13 4142434445464748",
                                               "1/2 1400" "2c01" "0200010000"}));
    EXPECT_EQ(bridge->QueuedCount(), 0u);
    EXPECT_EQ(room.queuedTable, kNoTable);

    // With the game there, 635 is still never relayed.
    bridge->RelayToGame(19, 635, "\x01", 1);
    bridge->RelayToGame(19, 7, "\x01", 1);
    ASSERT_TRUE(UntilGameGot("1/2 1300" "0700" "01"));
    EXPECT_FALSE(GameLogged("recv 1/2 1300" "7b02"));
}

TEST_F(GameBridgeTest, NothingIsKeptForAUserWithoutASeatAndTheQueueIsBounded)
{
    CGameBridge::Options options;
    options.queueBytes = 100;
    MakeBridge(options);
    bridge->RelayToGame(19, 1, "\x01", 1);
    EXPECT_EQ(bridge->QueuedCount(), 0u) << "no own user";
    SeatOwnUser();
    const Bytes data(40, 7);
    for (int i = 0; i < 5; ++i)
        bridge->RelayToGame(19, static_cast<std::uint16_t>(i), data.data(), 40);
    EXPECT_EQ(bridge->QueuedCount(), 2u) << "the oldest went";
    const Bytes tooLarge(8193, 0);
    bridge->RelayToGame(19, 9, tooLarge.data(), 8193);
    EXPECT_EQ(bridge->QueuedCount(), 2u);
}

TEST_F(GameBridgeTest, RelaysGoBothWays)
{
    SeatOwnUser();
    Script("announce; wait 19/5; relay 19/6 abcd; relay 12/3; send 4/3 01000200; send 4/3 ffff0200; send 4/8 0200; "
           "send 4/9 0000; send 4/10 686900; send 4/11 796f00; relay 99/99");
    MakeBridge();
    StartAndShake();
    room.Take();
    bridge->RelayToGame(19, 5, "\xEE", 1);
    ASSERT_TRUE(UntilGameGot("1/2 1300" "0500" "ee"));
    ASSERT_TRUE(Until([&] { return !room.calls.empty() && room.calls.back() == "request 99/99"; }));
    EXPECT_EQ(room.Take(), (std::vector<std::string>{"request 19/6 abcd", "request 12/3", "sit 1 2", "revive",
                                                     "cancel match", "room chat hi", "lobby chat yo",
                                                     "request 99/99"}));
}

// The simulated game's "sleep" lasts its time however many messages come meanwhile (it
// handles them all the same).
TEST_F(GameBridgeTest, TheSimulatedGameSleepsItsFullTimeWhileMessagesCome)
{
    SeatOwnUser();
    Script("announce; wait 19/5; sleep 600; relay 19/9");
    MakeBridge();
    StartAndShake();
    room.Take();
    const auto start = std::chrono::steady_clock::now();
    bridge->RelayToGame(19, 5, nullptr, 0);
    for (int i = 0; i < 3; ++i)
        bridge->RelayToGame(19, 6, nullptr, 0);
    ASSERT_TRUE(Until([&] { return !room.calls.empty() && room.calls.back() == "request 19/9"; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
    EXPECT_TRUE(GameLogged("recv 1/2 13000600")) << "messages are handled while the game sleeps";
}

TEST_F(GameBridgeTest, MessagesOfTheWrongSizeAreDropped)
{
    SeatOwnUser();
    const std::string bank(112, 'a');  // 56 bytes
    Script("announce; wait 19/77; send 4/3 010002; send 4/3 0100020003; send 4/5 " + std::string(38, '0') +
           "; send 4/8 01; send 4/8 010000; send 4/9 000000; send 4/10 6869; send 4/11 ; send 4/12 " +
           bank.substr(2) + "; send 4/12 " + bank + "00; send 4/4 00; send 0/3 00; send 1/1 0c0003; send 7/1; "
           "send 4/12 " + bank + "; send 4/6; relay 99/99");
    MakeBridge();
    StartAndShake();
    room.Take();
    Go();
    ASSERT_TRUE(Until([&] { return !room.calls.empty() && room.calls.back() == "request 99/99"; }));
    EXPECT_EQ(room.Take(), (std::vector<std::string>{"request 23/2 " + bank, "request 99/99"}));
    EXPECT_TRUE(bridge->HasGameWindow()) << "a closing message with data closes nothing";
}

// A game that sends nothing but broken messages: the room goes on, takes what is sound, and
// its log tells of the first refusals only; the next game's refusals are told again.
TEST_F(GameBridgeTest, AFloodOfBrokenMessagesFillsNeitherTheRoomNorItsLog)
{
    const std::string roomLog = folder / "Tarnwick.log";
    ASSERT_TRUE(Skarn::Logger::Instance().StartLog(roomLog, false));
    auto count = [&](const std::string& text) {
        std::ifstream in(roomLog);
        int found = 0;
        for (std::string line; std::getline(in, line);)
            found += line.find(text) != std::string::npos;
        return found;
    };
    SeatOwnUser();
    std::string script = "announce; wait 19/77";
    for (int i = 0; i < 300; ++i)
        script += i % 2 == 0 ? "; send 7/1 00" : "; send 4/3 01";
    Script(script + "; relay 99/99");
    MakeBridge();
    StartAndShake();
    room.Take();
    Go();
    ASSERT_TRUE(Until([&] { return !room.calls.empty() && room.calls.back() == "request 99/99"; }));
    EXPECT_EQ(room.Take(), (std::vector<std::string>{"request 99/99"}));
    EXPECT_TRUE(bridge->HasGameWindow()) << "broken messages are dropped, the game plays on";
    EXPECT_EQ(count("was dropped"), 50);
    EXPECT_EQ(count("further refusals of this game are not logged"), 1);

    bridge->StopGameProcess();
    Script("announce; wait 4/1; send 4/9 01");
    StartAndShake();
    ASSERT_TRUE(Until([&] { return count("was dropped") == 51; })) << "a new game's refusals are told";
    Skarn::Logger::Instance().StopLog();
}

TEST_F(GameBridgeTest, AmountsApplyOnlyToTheSignedInUser)
{
    SeatOwnUser();
    room.AddUser(2002, "乙", 1, 1, US_SIT);
    // Amounts for another user in the room, for a user who is not in it, then for the
    // signed-in user (third amount 5000, second amount + 25).
    Script("announce; wait 19/77; send 4/5 8813000000000000" "1900000000000000" "d2070000; "
           "send 4/5 8813000000000000" "1900000000000000" "09090000; score 5000 25; relay 99/99");
    MakeBridge();
    StartAndShake();
    room.Take();
    Go();
    ASSERT_TRUE(Until([&] { return !room.calls.empty() && room.calls.back() == "request 99/99"; }));
    EXPECT_EQ(room.Take(), (std::vector<std::string>{"user info", "changed 1001", "request 99/99"}));
    EXPECT_EQ(GetSelfUserRecord().lBankGold, 5000);
    EXPECT_EQ(GetSelfUserRecord().lIngot, 65);
    EXPECT_EQ(room.own->GetUserData()->lThirdAmount, 5000);
    EXPECT_EQ(room.own->GetUserData()->lSecondAmount, 65);
    EXPECT_EQ(room.users.SearchUserByUserID(2002)->GetUserData()->lThirdAmount, 0) << "another user's stay";
}

TEST_F(GameBridgeTest, AnotherProcessIsNotHeard)
{
    SeatOwnUser();
    MakeBridge();
    // Before any game runs, and while the game runs, this test's own process speaks.
    ostrel::CChannelClient stranger;
    ASSERT_TRUE(stranger.Connect(bridge->RoomToken(), bridge->RoomWindow()));
    stranger.Send(0x4242, 0, 1);
    StartAndShake();
    const std::uint32_t peer = bridge->PeerWindow();
    ostrel::CChannelClient second;
    ASSERT_TRUE(second.Connect(bridge->RoomToken(), bridge->RoomWindow()));
    second.Send(0x4242, 0, 1);
    const Bytes stand = FromHex("0c000300");
    second.Send(peer, 1, 1, stand.data(), stand.size());
    ASSERT_TRUE(Until([&] { return second.Receive(0) == ostrel::CChannelClient::ReadResult::Closed; }));
    EXPECT_EQ(bridge->PeerWindow(), peer);
    for (const std::string& call : room.calls)
        EXPECT_EQ(call.find("request"), std::string::npos) << call;
}

TEST_F(GameBridgeTest, AGameThatEndsBeforeItsHandshakeIsNotRunning)
{
    SeatOwnUser(US_PLAYING);
    Script("exit 3");
    MakeBridge();
    ASSERT_EQ(bridge->StartGameProcess(false), 1);
    EXPECT_TRUE(bridge->IsGameProcessRunning() || GameLogged("exit"));
    ASSERT_TRUE(Until([&] { return !bridge->IsGameProcessRunning() && bridge->GameProcessId() == 0; }));
    // The user no longer plays at a table without a game.
    EXPECT_EQ(room.Take(), (std::vector<std::string>{"request 12/4", "request 12/3"}));
    Script("announce");
    EXPECT_EQ(bridge->StartGameProcess(false), 1) << "a new start starts a new game";
    ASSERT_TRUE(UntilGameGot("4/1"));
}

TEST_F(GameBridgeTest, AGameThatCrashesIsGivenUp)
{
    SeatOwnUser();
    Script("announce; wait 19/77; crash");
    MakeBridge();
    StartAndShake();
    Go();
    ASSERT_TRUE(Until([&] { return !bridge->HasGameWindow(); }));
    EXPECT_FALSE(bridge->IsGameProcessRunning());
    EXPECT_EQ(room.timers.count(kGameLivenessTimer), 0u);
    EXPECT_EQ(room.calls.back(), "request 12/3");
}

TEST_F(GameBridgeTest, AHungGameIsEndedAfterTheStopWait)
{
    SeatOwnUser();
    Script("announce; wait 4/1; hang hard");
    CGameBridge::Options options;
    options.stopWaitMs = 200;
    options.endWaitMs = 200;
    MakeBridge(options);
    StartAndShake();
    ASSERT_TRUE(Until([&] { return GameLogged("hang"); }));
    const pid_t pid = bridge->GameProcessId();
    const auto start = std::chrono::steady_clock::now();
    bridge->StopGameProcess();
    EXPECT_FALSE(bridge->IsGameProcessRunning()) << "the room lets go of it at once";
    EXPECT_FALSE(ProcessGone(pid)) << "while the game still has its time";
    EXPECT_FALSE(bridge->HasGameWindow());
    EXPECT_EQ(room.calls.back(), "stopping");
    ASSERT_TRUE(Until([&] { return ProcessGone(pid); })) << "ended and collected";
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_GE(spent, std::chrono::milliseconds(400)) << "it was asked twice";
    EXPECT_LT(spent, std::chrono::milliseconds(3000));
}

TEST_F(GameBridgeTest, AGameThatStopsAnsweringIsGivenUpAndEnded)
{
    SeatOwnUser(US_PLAYING);
    Script("announce; wait 4/1; probes off");
    CGameBridge::Options options;
    options.stopWaitMs = 2000;
    MakeBridge(options);
    StartAndShake();
    const pid_t pid = bridge->GameProcessId();
    room.Take();
    bridge->OnLivenessTimer();  // probes
    ASSERT_TRUE(UntilGameGot("4/4"));
    EXPECT_FALSE(bridge->IsReady());
    bridge->OnLivenessTimer();  // no answer: given up
    EXPECT_EQ(room.Take(), (std::vector<std::string>{"request 12/4", "request 12/3"}));
    ASSERT_TRUE(Until([&] { return ProcessGone(pid); })) << "the game went on its stop message";
    EXPECT_TRUE(GameLogged("recv 4/2"));
    EXPECT_FALSE(bridge->IsGameProcessRunning());
    EXPECT_EQ(room.timers.count(kGameLivenessTimer), 0u);
}

TEST_F(GameBridgeTest, AGameThatAnswersStaysReady)
{
    SeatOwnUser();
    MakeBridge();
    StartAndShake();
    bridge->OnLivenessTimer();
    EXPECT_FALSE(bridge->IsReady());
    ASSERT_TRUE(Until([&] { return bridge->IsReady(); }));
    bridge->OnLivenessTimer();
    EXPECT_TRUE(bridge->IsGameProcessRunning());
}

TEST_F(GameBridgeTest, ALivenessTickWithoutAGameStandsNobodyUp)
{
    SeatOwnUser(US_PLAYING);
    MakeBridge();
    room.SetTimer(kGameLivenessTimer, kGameLivenessMs);  // a tick that was under way
    bridge->OnLivenessTimer();
    EXPECT_TRUE(room.Take().empty());
    EXPECT_EQ(room.timers.count(kGameLivenessTimer), 0u);

    // Nor after a game that was given up.
    Script("announce; wait 4/1; probes off");
    StartAndShake();
    bridge->OnLivenessTimer();
    bridge->OnLivenessTimer();
    EXPECT_EQ(room.Take(), (std::vector<std::string>{"request 12/4", "request 12/3"}));
    bridge->OnLivenessTimer();
    EXPECT_TRUE(room.Take().empty());
}

TEST_F(GameBridgeTest, TheGameClosingLeavesTheTable)
{
    SeatOwnUser(US_PLAYING);
    Script("announce; wait 4/1; close");
    MakeBridge();
    ASSERT_EQ(bridge->StartGameProcess(false), 1);
    ASSERT_TRUE(Until([&] { return GameLogged("exit") && !bridge->HasGameWindow() && !room.calls.empty(); }));
    EXPECT_TRUE(GameLogged("recv 4/1"));
    EXPECT_EQ(room.calls, (std::vector<std::string>{"request 12/4", "request 12/3"}));
    EXPECT_EQ(room.timers.count(kGameLivenessTimer), 0u);
    EXPECT_FALSE(bridge->IsGameProcessRunning());
}

TEST_F(GameBridgeTest, ASecondStartShowsTheRunningGameAndRepeatsTheHandshake)
{
    SeatOwnUser();
    Script("id 0x5000; announce");
    MakeBridge();
    StartAndShake();
    const pid_t pid = bridge->GameProcessId();
    windows->owners[0x5000] = pid;
    EXPECT_EQ(bridge->StartGameProcess(true), 2);
    EXPECT_EQ(windows->calls, (std::vector<std::string>{"show 20480", "activate 20480"}));
    ASSERT_TRUE(Until([&] {
        const auto received = Received();
        return std::count_if(received.begin(), received.end(), [](const std::string& l) { return l == "4/1 "; }) == 2;
    }));
    EXPECT_EQ(bridge->GameProcessId(), pid);

    bridge->ShowGameWindow(true);
    EXPECT_EQ(windows->calls.back(), "hide 20480");
    // A window the game names that is not its own is left alone.
    windows->owners[0x5000] = pid + 1;
    windows->calls.clear();
    EXPECT_EQ(bridge->StartGameProcess(false), 2);
    bridge->ShowGameWindow(false);
    EXPECT_TRUE(windows->calls.empty());
}

TEST_F(GameBridgeTest, AStartingGameIsLeftToStartThenRestartedWithoutAWindow)
{
    SeatOwnUser();
    Script("");  // runs, never shows a window
    MakeBridge();
    ASSERT_EQ(bridge->StartGameProcess(true), 1);
    const pid_t first = bridge->GameProcessId();
    room.nowMs += 5000;
    EXPECT_EQ(bridge->StartGameProcess(true), 1);
    EXPECT_EQ(bridge->GameProcessId(), first) << "still starting: nothing new";
    room.nowMs += 6000;
    EXPECT_EQ(bridge->StartGameProcess(true), 1);
    EXPECT_NE(bridge->GameProcessId(), first);
    EXPECT_TRUE(Until([&] { return ProcessGone(first); }));
}

TEST_F(GameBridgeTest, AnAnnouncementFromAChildWindowIsIgnored)
{
    SeatOwnUser();
    Script("id 0x5000; announce_child; sleep 200; announce");
    MakeBridge();
    ASSERT_EQ(bridge->StartGameProcess(false), 1);
    windows->children[0x5001] = 0x5000;
    ASSERT_TRUE(UntilGameGot("4/1"));
    const auto received = Received();
    EXPECT_EQ(std::count_if(received.begin(), received.end(), [](const std::string& l) { return l.rfind("2/1", 0) == 0; }),
              1);
    EXPECT_EQ(bridge->PeerWindow(), 0x5000u);
}

TEST_F(GameBridgeTest, AGameThatDoesNotReadIsEnded)
{
    SeatOwnUser();
    Script("announce; wait 4/1; hang");
    CGameBridge::Options options;
    options.endWaitMs = 2000;
    MakeBridge(options);
    StartAndShake();
    ASSERT_TRUE(Until([&] { return GameLogged("hang"); }));
    const pid_t pid = bridge->GameProcessId();
    room.Take();
    const Bytes data(8000, 3);
    for (int i = 0; i < 1000 && bridge->HasGameWindow(); ++i)
        bridge->RelayToGame(19, 1, data.data(), static_cast<std::uint16_t>(data.size()));
    EXPECT_FALSE(bridge->HasGameWindow());
    EXPECT_TRUE(Until([&] { return ProcessGone(pid); }));
    EXPECT_EQ(room.Take(), (std::vector<std::string>{"request 12/3"}));
}

TEST_F(GameBridgeTest, ANameThatIsNoPlainFileStartsNothing)
{
    CopyWireText(room.kind.szProcessName, "../LandVD.exe", 13);
    MakeBridge();
    EXPECT_EQ(bridge->StartGameProcess(false), 0);
    EXPECT_EQ(bridge->GameProcessId(), 0);
    EXPECT_FALSE(GameLogged("argv 0"));
}

TEST_F(GameBridgeTest, TheFrameIsMinimisedWhenTheGameAsksForIt)
{
    folder.Write("Land/Config.INI", "[GameOption]\nMiniFrame=1\n");
    MakeBridge();
    ASSERT_EQ(bridge->StartGameProcess(false), 1);
    EXPECT_EQ(room.calls, (std::vector<std::string>{"minimize"}));
}

TEST_F(GameBridgeTest, ClosingEndsTheGameAndRemovesTheBlockAndTheChannel)
{
    SeatOwnUser();
    MakeBridge();
    const std::string token = bridge->RoomToken();
    const std::uint32_t window = bridge->RoomWindow();
    ostrel::CSharedBlock same;
    EXPECT_FALSE(same.Create(ostrel::OpenChannelFolder(), token, 16)) << "the room's block exists";
    StartAndShake();
    const pid_t pid = bridge->GameProcessId();
    bridge->StopGameProcess();
    bridge->Close();
    EXPECT_FALSE(same.Open(token)) << "the block's name is gone";
    ostrel::CChannelClient client;
    EXPECT_FALSE(client.Connect(token, window));
    EXPECT_TRUE(Until([&] { return ProcessGone(pid); }));
    EXPECT_TRUE(GameLogged("recv 4/2")) << "the stop message still reached it";
    EXPECT_EQ(bridge->StartGameProcess(false), 0) << "a closed room starts nothing";
}

// --- names nobody can guess or take

TEST_F(GameBridgeTest, RoomTokensCarryTheSystemsRandomBits)
{
    MakeBridge();
    CGameBridge second(room, std::make_unique<FakeWindows>());
    ASSERT_TRUE(second.Open());
    EXPECT_NE(bridge->RoomToken(), second.RoomToken()) << "the same room in the same second";
    const std::string known = "0x8167772269000" + std::to_string(room.Now());
    for (const std::string& token : {bridge->RoomToken(), second.RoomToken()}) {
        ASSERT_EQ(token.rfind(known, 0), 0u) << token;
        EXPECT_NO_THROW((void)std::stoull(token.substr(known.size()))) << "the rest is the secret number";
    }
    // The channel has the token's name: a program that knows only the room's window id,
    // which follows from the lobby's process id, finds nothing.
    ostrel::CChannelClient client;
    EXPECT_TRUE(client.Connect(bridge->RoomToken(), bridge->RoomWindow()));
    char guessed[16];
    std::snprintf(guessed, sizeof guessed, "%08x", bridge->RoomWindow());
    EXPECT_FALSE(ostrel::CChannelClient().Connect(guessed, bridge->RoomWindow()));
}

// Names that are taken already (a lobby that died left them) are given up for new tokens.
TEST_F(GameBridgeTest, NamesTakenAlreadyAreLeftForNewOnes)
{
    SeatOwnUser();
    auto tokenOf = [&](std::uint64_t secret) { return MakeRoomToken(room.server, room.Now(), secret); };
    // The first token's block and the second token's channel are taken.
    NameHolder holder({tokenOf(101)}, {tokenOf(102)});
    ASSERT_TRUE(holder.Ready());
    std::vector<std::uint64_t> secrets = {101, 102, 103};
    CGameBridge::Options options;
    options.secret = [&] {
        const std::uint64_t next = secrets.front();
        secrets.erase(secrets.begin());
        return next;
    };
    MakeBridge(options);
    EXPECT_EQ(bridge->RoomToken(), tokenOf(103));
    EXPECT_TRUE(secrets.empty());
    StartAndShake();
    EXPECT_TRUE(GameLogged("argv 1 /RoomToken:" + tokenOf(103))) << "the game finds its room by the new token";

    // Taken at every try: the room cannot be set up, and says so.
    NameHolder every({tokenOf(7)}, {});
    ASSERT_TRUE(every.Ready());
    CGameBridge::Options stuck;
    int tries = 0;
    stuck.secret = [&] {
        ++tries;
        return 7;
    };
    CGameBridge other(room, std::make_unique<FakeWindows>(), stuck);
    EXPECT_FALSE(other.Open());
    EXPECT_GT(tries, 1) << "tried again";
    EXPECT_LE(tries, 10) << "a few times";
    EXPECT_EQ(other.RoomWindow(), 0u);
}

// A room whose folder in a trusted runtime folder is refused is not set up and says why;
// nothing of it is left, and with a usable folder the next room opens.
TEST_F(GameBridgeTest, ARoomWithoutAUsableFolderIsNotSetUpAndSaysWhy)
{
    const std::string roomLog = folder / "Tarnwick.log";
    ASSERT_TRUE(Skarn::Logger::Instance().StartLog(roomLog, false));
    TempFolder open, file;
    ASSERT_EQ(::mkdir((open / "tarnwick").c_str(), 0755), 0);
    ::chmod((open / "tarnwick").c_str(), 0755);
    file.Write("tarnwick", "");
    const struct {
        std::string runtime;
        std::string said;
    } cases[] = {
        {open.Path(), "the room has no private folder for its game channel: " + open.Path() +
                          "/tarnwick is open to others (mode 755)"},
        {file.Path(), "the room has no private folder for its game channel: " + file.Path() +
                          "/tarnwick is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runtime);
        testsupport::EnvironmentScope scope;
        scope.Set("XDG_RUNTIME_DIR", c.runtime);
        scope.Set(ostrel::kFolderVariable, std::nullopt);
        CGameBridge refused(room, std::make_unique<FakeWindows>());
        EXPECT_FALSE(refused.Open());
        EXPECT_TRUE(LogHas(roomLog, c.said));
        EXPECT_EQ(refused.RoomWindow(), 0u);
        EXPECT_EQ(refused.BlockName(), "");
    }
    EXPECT_EQ(open.ListNames(), "tarnwick");
    EXPECT_TRUE(std::filesystem::is_empty(open / "tarnwick")) << "no block was left";
    MakeBridge();
    EXPECT_NE(bridge->RoomWindow(), 0u);
    Skarn::Logger::Instance().StopLog();
}

// Other users can fill /tmp: whenever the rooms' names are there, the log says so and why,
// be XDG_RUNTIME_DIR unset, refused, or itself under /tmp.
TEST_F(GameBridgeTest, AFolderUnderTmpIsAlwaysLogged)
{
    const std::string roomLog = folder / "Tarnwick.log";
    ASSERT_TRUE(Skarn::Logger::Instance().StartLog(roomLog, false));
    TempFolder underTmp;  // private, under /tmp
    const struct {
        std::optional<std::string> runtime;
        std::string said;
    } cases[] = {
        {std::nullopt, "XDG_RUNTIME_DIR is not set; the game channel is in a folder of the lobby's under /tmp: /tmp/tarnwick-"},
        {"relative", "XDG_RUNTIME_DIR (relative) is not used: it is not an absolute path; the game channel is in a "
                     "folder of the lobby's under /tmp: /tmp/tarnwick-"},
        {underTmp.Path(), "the game channel's folder " + underTmp.Path() + "/tarnwick lies under /tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        testsupport::EnvironmentScope scope;
        scope.Set("XDG_RUNTIME_DIR", c.runtime);
        scope.Set(ostrel::kFolderVariable, std::nullopt);
        MakeBridge();
        EXPECT_TRUE(LogHas(roomLog, c.said));
        bridge.reset();
    }
    Skarn::Logger::Instance().StopLog();
}

// Names of the shape of the lobbies' /tmp folders, 200,000 of another user's there, cost the
// first room's set-up on the caller's thread no more than a bounded clean-up when the
// lobby's own folder is under /tmp (the log says where it stopped), and nothing when it has
// a runtime folder (the clean-up leaves /tmp alone). Each in a process of its own (the
// clean-up is once per run) with a /tmp of its own; the times go to the test's log.
TEST(GameBridgeCleanUp, ManyNamesInTmpDoNotHoldUpTheFirstRoom)
{
    for (const char* which : {"WithTheTmpFallBack", "WithARuntimeFolder"}) {
        std::string why;
        const pid_t child = testsupport::StartChildTest(
            std::string("GameBridgeOnATmpOfItsOwn.DISABLED_ManyNamesInTmp") + which, {{}, true}, &why);
        if (child < 0)
            GTEST_SKIP() << "no mount namespace here (" << why << "): no /tmp of its own to fill with names";
        EXPECT_EQ(testsupport::WaitForChildTest(child), 0) << which;
    }
}

class GameBridgeOnATmpOfItsOwn : public ::testing::Test {
protected:
    void SetUp() override
    {
        tmp = std::make_unique<testsupport::ScratchMount>("/tmp", "size=64m,nr_inodes=400k,mode=1777");
        ASSERT_TRUE(tmp->Mounted()) << tmp->Error();
        testsupport::EnsureQtApplication();
        AddToGameList(TestServer());
        ASSERT_TRUE(Skarn::Logger::Instance().StartLog(roomLog, false));
    }
    void TearDown() override
    {
        bridge.reset();
        Skarn::Logger::Instance().StopLog();
    }
    // Another user makes `count` empty folders of the lobbies' name; false when it could not.
    static bool Plant(int count)
    {
        return testsupport::RunAsNobody([count] {
                   char name[64];
                   for (int i = 0; i < count; ++i) {
                       std::snprintf(name, sizeof name, "/tmp/tarnwick-%d-placed", i);
                       if (::mkdir(name, 0700) != 0)
                           return 1;
                   }
                   return 0;
               }) == 0;
    }
    // The first room's set-up, timed on this thread: the log line of its figure.
    void TimeTheFirstRoom(const char* what)
    {
        const auto begin = std::chrono::steady_clock::now();
        bridge = std::make_unique<CGameBridge>(room, std::make_unique<FakeWindows>());
        ASSERT_TRUE(bridge->Open());
        const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
        std::printf("[  FIGURE  ] the first room's set-up %s, with 200,000 planted names in /tmp: %.1f ms on the "
                    "calling thread\n",
                    what, static_cast<double>(spent.count()) / 1000.0);
    }

    std::unique_ptr<testsupport::ScratchMount> tmp;
    testsupport::EnvironmentScope scope;
    const std::string roomLog = "/tmp/Tarnwick.log";
    FakeRoom room;
    std::unique_ptr<CGameBridge> bridge;
};

TEST_F(GameBridgeOnATmpOfItsOwn, DISABLED_ManyNamesInTmpWithTheTmpFallBack)
{
    if (!Plant(200000))
        GTEST_SKIP() << "no other user to plant the names";
    scope.Set("XDG_RUNTIME_DIR", std::nullopt);
    scope.Set(ostrel::kFolderVariable, std::nullopt);
    TimeTheFirstRoom("using /tmp");
    EXPECT_EQ(bridge->BlockName().rfind("/tmp/tarnwick-", 0), 0u);
    EXPECT_TRUE(LogHas(roomLog, "Rooms: the clean-up of /tmp stopped after looking into " +
                                    std::to_string(ostrel::kEndedFolderChecks) + " folders of the lobbies' name"));
    // What looking into every one of them costs, for comparison.
    const auto begin = std::chrono::steady_clock::now();
    ostrel::RemoveEndedFolders(std::numeric_limits<std::size_t>::max());
    const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
    std::printf("[  FIGURE  ] a clean-up that looks into all 200,000 planted names: %.1f ms\n",
                static_cast<double>(spent.count()) / 1000.0);
}

TEST_F(GameBridgeOnATmpOfItsOwn, DISABLED_ManyNamesInTmpWithARuntimeFolder)
{
    if (!Plant(200000))
        GTEST_SKIP() << "no other user to plant the names";
    TempFolder runtime;
    scope.Set("XDG_RUNTIME_DIR", runtime.Path());
    scope.Set(ostrel::kFolderVariable, std::nullopt);
    TimeTheFirstRoom("with a runtime folder");
    EXPECT_EQ(bridge->BlockName().rfind(runtime.Path() + "/tarnwick/", 0), 0u);
    EXPECT_FALSE(LogHas(roomLog, "clean-up of /tmp"));
    EXPECT_EQ(ostrel::RemoveEndedFolders(), 0) << "a lobby with a runtime folder leaves /tmp alone";
}

// A runtime folder short enough for the paths of its sockets holds the rooms' names; a
// longer one is passed over for a folder under /tmp. Either way every room opens and its
// game starts, each of 20 times.
TEST_F(GameBridgeTest, EveryRoomOpensAndItsGameStartsWhateverTheLengthOfTheRuntimeFolder)
{
    SeatOwnUser();
    constexpr int kSetUps = 20;
    const struct {
        std::size_t length;
        bool used;
    } cases[] = {{64, true}, {96, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        TempFolder scratch;
        const std::string runtime = scratch.Path() + "/" + std::string(c.length - scratch.Path().size() - 1, 'r');
        ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
        testsupport::EnvironmentScope scope;
        scope.Set("XDG_RUNTIME_DIR", runtime);
        scope.Set(ostrel::kFolderVariable, std::nullopt);
        int started = 0;
        for (int i = 0; i < kSetUps; ++i) {
            bridge = std::make_unique<CGameBridge>(room, std::make_unique<FakeWindows>());
            ASSERT_TRUE(bridge->Open()) << "set-up " << i;
            EXPECT_EQ(bridge->BlockName().rfind(c.used ? runtime + "/tarnwick/" : std::string("/tmp/tarnwick-"), 0), 0u)
                << bridge->BlockName();
            if (bridge->StartGameProcess(false) == 1 && Until([&] { return bridge->HasGameWindow(); }))
                ++started;
            bridge.reset();
        }
        EXPECT_EQ(started, kSetUps);
    }
}

// A runtime folder of another user is not used: the rooms' names are in a folder of the
// lobby's under /tmp, and it says so. Its owner exchanges the lobby's folder there with a
// link to a folder of its own, as fast as it can, and listens there on the channels of
// every game's token, while rooms open and start their games: every room opens, every
// game starts, and the owner reaches nothing. So too when XDG_RUNTIME_DIR is a link in a
// folder of the other user's, which it points now at a folder of the lobby's user (which
// nobody else can write), now at a folder of its own.
TEST_F(GameBridgeTest, ARuntimeFolderOfAnotherUserIsNotUsedAndItsOwnerReachesNoGame)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's runtime folder needs this test to run as root, to give it away";
    SeatOwnUser();
    const std::string roomLog = folder / "Tarnwick.log";
    ASSERT_TRUE(Skarn::Logger::Instance().StartLog(roomLog, false));
    const uid_t other = UnusedUser();
    struct Case {
        const char* what;
        const char* link;  // XDG_RUNTIME_DIR is this link of the other user's in its folder
        int starts;
        const char* left;  // the names in the other user's folder at the end
    };
    const Case cases[] = {
        {"the runtime folder is the other user's", nullptr, 300, "bait decoy tarnwick"},
        {"the runtime folder is a link of the other user's, to a folder of the lobby's user or its own", "run",
         100, "bait decoy flip run tarnwick"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder runtime, lobbys;
        ASSERT_EQ(::chown(runtime.Path().c_str(), other, other), 0);
        ::chmod(runtime.Path().c_str(), 0755);
        const std::string given = c.link != nullptr ? runtime / c.link : runtime.Path();
        testsupport::EnvironmentScope scope;
        scope.Set("XDG_RUNTIME_DIR", given);
        scope.Set(ostrel::kFolderVariable, std::nullopt);
        std::vector<std::string> arguments = {runtime.Path()};
        if (c.link != nullptr)
            arguments.insert(arguments.end(), {c.link, lobbys.Path()});
        OtherUserProgram swapper("tarnwick_folder_swapper", other, arguments);
        if (!swapper.Ready())
            GTEST_SKIP() << "no swapper of another user: " << swapper.Problem();
        int opened = 0, started = 0;
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < c.starts; ++i) {
            bridge = std::make_unique<CGameBridge>(room, std::make_unique<FakeWindows>());
            if (!bridge->Open())
                continue;
            ++opened;
            if (bridge->StartGameProcess(false) == 1 && Until([&] { return bridge->HasGameWindow(); }))
                ++started;
            bridge.reset();
        }
        RecordProperty(std::string("ms for the game starts when ") + c.what,
                       static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - begin)
                                            .count()));
        const std::string summary = swapper.End();
        EXPECT_EQ(opened, c.starts);
        EXPECT_EQ(started, c.starts);
        EXPECT_TRUE(swapper.reached.empty()) << ::testing::PrintToString(swapper.reached);
        // "summary <exchanges> <tokens found>": it was at work all the while.
        std::istringstream fields(summary);
        std::string word;
        unsigned long exchanges = 0, tokens = 0;
        fields >> word >> exchanges >> tokens;
        EXPECT_EQ(word, "summary");
        EXPECT_GT(exchanges, 0u);
        EXPECT_GT(tokens, 0u) << "it read the games' tokens";
        RecordProperty(std::string("exchanges when ") + c.what, static_cast<int>(exchanges));
        EXPECT_TRUE(LogHas(roomLog, "XDG_RUNTIME_DIR (" + given + ") is not used: " + runtime.Path() +
                                        " belongs to another user (" + std::to_string(other) +
                                        "); the game channel is in a folder of the lobby's under /tmp"));
        EXPECT_EQ(runtime.ListNames(), c.left) << "nothing of the lobby's is there";
        EXPECT_EQ(lobbys.ListNames(), "") << "nor in the folder the link led to";
    }
    Skarn::Logger::Instance().StopLog();
}

// A game whose room's channel is held by a listener of another user says nothing to it:
// it connects, sees the listener's user and leaves.
TEST_F(GameBridgeTest, AGameRefusesAChannelListenerOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a listener of another user needs this test to run as root, to give it its user";
    SeatOwnUser();
    MakeBridge();
    // The room's channel gives way to another user's at the same name.
    ostrel::CIPCRecvCopyData::FromWindow(bridge->RoomWindow())->Close();
    const ostrel::Folder channels = ostrel::OpenChannelFolder();
    ASSERT_NE(channels, nullptr);
    sockaddr_un address;
    const socklen_t length = ostrel::ChannelAddress(*channels, bridge->RoomToken(), address);
    ASSERT_NE(length, 0u);
    const uid_t other = UnusedUser();
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t listener = ::fork();
    if (listener == 0) {
        // System calls only: this process has threads. The credentials of a listener are
        // those it has when it starts listening.
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        char said = 'f';
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::setgroups(0, nullptr) == 0 &&
            ::setgid(other) == 0 && ::setuid(other) == 0 && ::listen(fd, 1) == 0) {
            (void)!::write(report[1], "r", 1);
            pollfd waiting{fd, POLLIN, 0};
            said = 'n';  // nobody came
            if (::poll(&waiting, 1, 10000) == 1) {
                const int connection = ::accept(fd, nullptr, nullptr);
                pollfd reading{connection, POLLIN, 0};
                char bytes[64];
                said = ::poll(&reading, 1, 5000) == 1 && ::recv(connection, bytes, sizeof bytes, 0) == 0 ? '0' : 's';
            }
        }
        (void)!::write(report[1], &said, 1);
        ::_exit(0);
    }
    ASSERT_GT(listener, 0);
    ::close(report[1]);
    char ready = 0, said = 0;
    ASSERT_EQ(::read(report[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'r') << "the listener of another user is there";
    ASSERT_EQ(bridge->StartGameProcess(false), 1);
    EXPECT_EQ(::read(report[0], &said, 1), 1);
    ::close(report[0]);
    ::waitpid(listener, nullptr, 0);
    EXPECT_EQ(said, '0') << "it came and said nothing ('n': it never came, 's': it spoke)";
    EXPECT_TRUE(Until([&] { return GameLogged("exit 4"); }));
    EXPECT_TRUE(GameLogged("no channel: the channel's listener runs as another user (" + std::to_string(other) + ")"))
        << ::testing::PrintToString(LogLines());
}

// Another user of the machine watches every folder a room could use, the sockets the
// system lists and the command lines of the lobby's games, and tries every name of the
// lobby's it finds, while rooms are set up one after another and some start their game:
// every room opens, and the watcher reaches nothing, though it reads the room tokens.
TEST_F(GameBridgeTest, AnotherUserWatchingCanNeitherReachNorStopARoom)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a watcher of another user needs this test to run as root, to give the watcher its user";
    SeatOwnUser();
    TempFolder runtime;
    ::chmod(runtime.Path().c_str(), 0755);  // the watcher may look into it
    struct Case {
        const char* what;
        bool underRuntimeFolder;
    };
    const Case cases[] = {{"without XDG_RUNTIME_DIR: a folder of the lobby's under /tmp", false},
                          {"under XDG_RUNTIME_DIR, which others may read", true}};
    constexpr int kRooms = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::EnvironmentScope scope;
        scope.Set("XDG_RUNTIME_DIR", c.underRuntimeFolder ? std::optional<std::string>(runtime.Path()) : std::nullopt);
        scope.Set(ostrel::kFolderVariable, std::nullopt);
        std::string problem;
        const std::string folder = testsupport::ChannelFolderPath(&problem);
        ASSERT_FALSE(folder.empty()) << problem;
        std::vector<std::string> watched = {"/dev/shm", "/tmp"};
        if (c.underRuntimeFolder)
            watched.push_back(runtime.Path());
        // What anyone can tell of the room's tokens: its address, port and time.
        const std::string prefix = MakeRoomToken(room.server, room.Now(), 0);
        NameWatcher watcher(folder, prefix.substr(0, prefix.size() - 1), watched);
        if (!watcher.Ready())
            GTEST_SKIP() << "no watcher of another user: " << watcher.Problem();
        ASSERT_TRUE(watcher.Round());
        int opened = 0, games = 0;
        for (int i = 0; i < kRooms; ++i) {
            CGameBridge::Options options;
            options.selfText = "SELF";
            bridge = std::make_unique<CGameBridge>(room, std::make_unique<FakeWindows>(), options);
            if (bridge->Open())
                ++opened;
            ASSERT_TRUE(watcher.Round());
            if (i % 10 == 0 && bridge->StartGameProcess(false) == 1) {
                ASSERT_TRUE(Until([&] { return bridge->HasGameWindow(); }));
                ++games;
                ASSERT_TRUE(watcher.Round());
            }
            bridge.reset();
        }
        EXPECT_EQ(opened, kRooms);
        EXPECT_EQ(games, kRooms / 10);
        const std::string summary = watcher.End();
        EXPECT_TRUE(watcher.reached.empty()) << ::testing::PrintToString(watcher.reached);
        // "summary <names seen> <tokens found>": it knew the games' tokens all the same.
        std::istringstream fields(summary);
        std::string word;
        std::size_t seen = 0, tokens = 0;
        fields >> word >> seen >> tokens;
        EXPECT_EQ(word, "summary");
        EXPECT_EQ(tokens, static_cast<std::size_t>(games)) << "the watcher read every game's token";
        RecordProperty(std::string("names tried when ") + c.what, static_cast<int>(seen));
        RecordProperty(std::string("watches when ") + c.what, ::testing::PrintToString(watcher.notes));
    }
}

// --- games that will not end

// Each game is ended while the room's loop runs on: the room lets go of it at once, the
// waits are the process ender's, and the loop never stalls.
TEST_F(GameBridgeTest, GamesThatWillNotEndAreEndedWithoutHoldingTheLoop)
{
    struct Case {
        const char* what;
        const char* script;
        bool shakeFirst;
        std::function<void()> act;
        std::vector<std::string> calls;
        std::chrono::milliseconds atLeast;  // what it was given before the end
    };
    const Case cases[] = {
        {"it says it closes (0/3) and stays", "announce; wait 4/1; close stay; hang hard", false, [] {},
         {"request 12/4", "request 12/3"}, std::chrono::milliseconds(600)},
        {"it never announces itself", "", false,
         [&] {
             room.nowMs += 30000;
             bridge->OnLivenessTimer();  // timer 106, due
         },
         {"request 12/4", "request 12/3"}, std::chrono::milliseconds(0)},
        {"it ignores the stop message and SIGTERM", "announce; wait 4/1; hang hard", true,
         [&] { bridge->StopGameProcess(); }, {"stopping"}, std::chrono::milliseconds(600)},
    };
    SeatOwnUser(US_PLAYING);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        room.Take();
        room.timers.clear();
        ::unlink(log.c_str());
        Script(c.script);
        CGameBridge::Options options;
        options.stopWaitMs = 300;
        options.endWaitMs = 300;
        MakeBridge(options);
        if (c.shakeFirst)
            StartAndShake();
        else
            ASSERT_EQ(bridge->StartGameProcess(false), 1);
        EXPECT_EQ(room.timers[kGameLivenessTimer], 30000u) << "the time to announce itself, or the probe";
        const pid_t pid = bridge->GameProcessId();
        ASSERT_GT(pid, 0);
        room.Take();
        bridge->RelayToGame(19, 1, "\x01", 1);  // kept for the game or sent to it
        const auto start = std::chrono::steady_clock::now();
        bool freed = false;
        const std::chrono::milliseconds stall = LongestStall(c.act, [&] {
            // The room is free the moment it lets go of the game.
            freed = freed || (!bridge->IsGameProcessRunning() && bridge->GameProcessId() == 0);
            return freed && ProcessGone(pid);
        });
        // A loop that waited for the game would stall for a whole wait (300 ms); the limit
        // leaves room for a loaded machine's hiccups (52-70 ms seen under a load of 36).
        EXPECT_LT(stall, std::chrono::milliseconds(150)) << "the loop's longest stall";
        RecordProperty(std::string("longest stall (ms) when ") + c.what, static_cast<int>(stall.count()));
        EXPECT_TRUE(ProcessGone(pid)) << "ended and collected";
        EXPECT_GE(std::chrono::steady_clock::now() - start, c.atLeast);
        EXPECT_EQ(room.Take(), c.calls);
        EXPECT_FALSE(bridge->HasGameWindow());
        EXPECT_EQ(room.timers.count(kGameLivenessTimer), 0u);
        EXPECT_EQ(bridge->QueuedCount(), 0u);

        // Free for the next game.
        Script("announce");
        StartAndShake();
        bridge.reset();
    }
}

TEST_F(GameBridgeTest, AGameHasTheConfiguredTimeToAnnounceItself)
{
    SeatOwnUser();
    folder.Write("Land/Config.INI", "[GameOption]\nHandshakeTimeout=5\n");
    Script("");
    MakeBridge();
    bridge->RelayToGame(19, 1, "\x01", 1);
    ASSERT_EQ(bridge->StartGameProcess(false), 1);
    EXPECT_EQ(room.timers[kGameLivenessTimer], 5000u);
    const pid_t pid = bridge->GameProcessId();
    room.Take();
    room.nowMs += 4999;
    bridge->OnLivenessTimer();  // a tick that came early
    EXPECT_TRUE(bridge->IsGameProcessRunning());
    EXPECT_TRUE(room.Take().empty());
    room.nowMs += 1;
    bridge->OnLivenessTimer();
    EXPECT_FALSE(bridge->IsGameProcessRunning());
    EXPECT_EQ(room.Take(), (std::vector<std::string>{"request 12/3"}));
    EXPECT_EQ(bridge->QueuedCount(), 0u) << "nothing is kept for a game that is gone";
    EXPECT_EQ(room.queuedTable, kNoTable);
    EXPECT_TRUE(Until([&] { return ProcessGone(pid); }));
}

// Every way a game is lost takes the user off its table with a note in the room that says
// what happened, once: a game that crashes or is killed, one that never announces itself,
// one that stops answering, one whose channel closes. A game that says it closes, and one
// the room stops, go without a note.
TEST_F(GameBridgeTest, ALostGameIsToldInTheRoom)
{
    SeatOwnUser(US_PLAYING);
    struct Case {
        const char* what;
        const char* script;
        std::function<void()> lose;
        const char* note;  // none: nullptr
    };
    const Bytes flood(8000, 3);
    const Case cases[] = {
        {"it crashes", "announce; wait 19/77; crash",
         [&] {
             StartAndShake();
             Go();
         },
         "游戏程序意外退出，你已离开游戏桌。"},
        {"it is killed", "announce",
         [&] {
             StartAndShake();
             ASSERT_EQ(::kill(bridge->GameProcessId(), SIGKILL), 0);
         },
         "游戏程序意外退出，你已离开游戏桌。"},
        {"it never announces itself", "",
         [&] {
             ASSERT_EQ(bridge->StartGameProcess(false), 1);
             room.nowMs += room.timers[kGameLivenessTimer];
             bridge->OnLivenessTimer();
         },
         "游戏程序没有按时启动，已被关闭，你已离开游戏桌。"},
        {"it stops answering", "announce; wait 4/1; probes off",
         [&] {
             StartAndShake();
             bridge->OnLivenessTimer();
             ASSERT_TRUE(UntilGameGot("4/4"));
             bridge->OnLivenessTimer();
         },
         "游戏程序没有响应，已被关闭，你已离开游戏桌。"},
        {"its channel closes", "announce; wait 4/1; hang",
         [&] {
             StartAndShake();
             ASSERT_TRUE(Until([&] { return GameLogged("hang"); }));
             for (int i = 0; i < 1000 && bridge->HasGameWindow(); ++i)
                 bridge->RelayToGame(19, 1, flood.data(), static_cast<std::uint16_t>(flood.size()));
         },
         "与游戏程序的连接已断开，游戏程序已被关闭，你已离开游戏桌。"},
        {"it says it closes", "announce; wait 4/1; close",
         [&] {
             ASSERT_EQ(bridge->StartGameProcess(false), 1);
             ASSERT_TRUE(Until([&] { return GameLogged("exit") && !bridge->HasGameWindow(); }));
         },
         nullptr},
        {"the room stops it", "announce",
         [&] {
             StartAndShake();
             bridge->StopGameProcess();
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bridge.reset();
        Script(c.script);
        CGameBridge::Options options;
        options.endWaitMs = 500;
        MakeBridge(options);
        room.told.clear();
        room.Take();
        c.lose();
        if (c.note != nullptr) {
            ASSERT_TRUE(Until([&] { return !room.told.empty(); })) << "nothing was told";
            EXPECT_EQ(room.told, (std::vector<std::string>{c.note}));
            EXPECT_EQ(room.calls.back(), "request 12/3") << "the user left the table";
        }
        // Nothing more comes once the game is gone.
        ASSERT_TRUE(Until([&] { return !bridge->IsGameProcessRunning(); }));
        testsupport::RunNestedLoopUntil([] { return false; }, 200);
        EXPECT_EQ(room.told.size(), c.note != nullptr ? 1u : 0u);
    }
}

// A room whose game channel cannot be bound because its folder's disk has no inode left
// (the room's block took the last one) is not set up: the tries stop at once, and the note
// and the log name the cause, not a room token. With a file gone, the next room opens. In
// a process of its own, with the channels' disk mounted where only it sees it.
TEST(GameBridgeOnAFullDisk, AChannelWithoutAnInodeNamesTheCause)
{
    testsupport::ChildTestOptions options;
    options.ownMounts = true;
    std::string why;
    const pid_t child =
        testsupport::StartChildTest("GameBridgeTest.DISABLED_AChannelWithoutAnInodeNamesTheCauseInItsOwnMounts", options, &why);
    if (child < 0)
        GTEST_SKIP() << "no mount namespace here (" << why << "): no disk of its own to fill";
    EXPECT_EQ(testsupport::WaitForChildTest(child), 0);
}

TEST_F(GameBridgeTest, DISABLED_AChannelWithoutAnInodeNamesTheCauseInItsOwnMounts)
{
    const std::string channels = folder / "channels";
    testsupport::ScratchMount disk(channels, "size=1m,nr_inodes=24,mode=0700");
    ASSERT_TRUE(disk.Mounted()) << disk.Error();
    testsupport::EnvironmentScope scope;
    scope.Set(ostrel::kFolderVariable, channels);
    // Every inode of the disk taken, then one given back.
    int files = 0;
    for (;; ++files) {
        const int fd = ::open((channels + "/filler-" + std::to_string(files)).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) {
            ASSERT_EQ(errno, ENOSPC);
            break;
        }
        ::close(fd);
    }
    ASSERT_GT(files, 2);
    ASSERT_EQ(::unlink((channels + "/filler-0").c_str()), 0);
    const std::string roomLog = folder / "Tarnwick.log";
    ASSERT_TRUE(Skarn::Logger::Instance().StartLog(roomLog, false));
    int tries = 0;
    CGameBridge::Options counted;
    counted.secret = [&] { return static_cast<std::uint64_t>(++tries); };
    CGameBridge refused(room, std::make_unique<FakeWindows>(), counted);
    EXPECT_FALSE(refused.Open());
    EXPECT_EQ(tries, 1) << "no second token for a disk without room";
    EXPECT_EQ(refused.OpenProblem(), "存放房间私有文件夹 " + channels +
                                         " 的磁盘已不能再建新文件（文件数已达上限），房间无法打开。请删除不用的文件后再进入房间。");
    EXPECT_TRUE(LogHas(roomLog, "the game channel of the room cannot be bound: the disk of " + channels +
                                    " has no free inode left (No space left on device)"));
    EXPECT_FALSE(LogHas(roomLog, "room token"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(channels), std::filesystem::directory_iterator()),
              files - 1)
        << "the block made for the room is gone";
    ASSERT_EQ(::unlink((channels + "/filler-1").c_str()), 0);
    ASSERT_EQ(::unlink((channels + "/filler-2").c_str()), 0);
    MakeBridge();
    EXPECT_NE(bridge->RoomWindow(), 0u);
    bridge.reset();
    Skarn::Logger::Instance().StopLog();
}

}  // namespace
}  // namespace roomtest
