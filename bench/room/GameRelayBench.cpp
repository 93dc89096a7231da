// Two figures of a room's game program:
// - 10,000 room-server messages of 1 KiB (19/1) handed to a room as its connection hands
//   them over, relayed through the room's bridge to the simulated game program, which
//   answers each (19/2) back through the bridge to the room's connection; beside the same
//   10,000 messages sent to an echoing child process over a plain AF_UNIX socket pair in
//   the same run (the relay should reach at least half the plain rate). Both keep the same
//   number of messages under way.
// - the CPU time the room's process and the game take in 3 seconds while the game runs
//   and nothing happens.
// The room's TCP connection to its server is left out here: bench_zeltor measures it.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/room/QuietRoom.h"
#include "foundation/WireRecord.h"
#include "lobby/SelfUserRecord.h"
#include "room/bridge/GameBridgeImpl.h"
#include "room/session/RoomGameLink.h"
#include "room/session/RoomSession.h"

namespace {

constexpr int kMessages = 10000;
constexpr std::size_t kSize = 1024;
constexpr int kUnderWay = 32;
constexpr int kRounds = 5;

// The room's connection: counts the game's answers the room sends to its server.
class CountingSocket final : public IClientSocket {
public:
    bool IsValid() override { return true; }
    bool Release() override { return true; }
    void* QueryInterface(const GUID* iid, std::uint32_t version) override
    {
        if (!IsInterfaceVersionCompatible(version, VER_IClientSocket))
            return nullptr;
        return IsEqualGUID(iid, &IID_IClientSocket) || IsEqualGUID(iid, &IID_IUnknownEx) ? this : nullptr;
    }
    bool SetSocketSink(IUnknownEx* sink) override
    {
        this->sink = static_cast<IClientSocketSink*>(sink->QueryInterface(&IID_IClientSocketSink, VER_IClientSocketSink));
        return this->sink != nullptr;
    }
    void SetLogFile(const char*) override {}
    void SetStatusText(const char*) override {}
    int GetSocketStatus() override { return SOCKET_STATUS_CONNECTED; }
    int GetCloseReason() override { return SOCKET_CLOSED_BY_SERVER; }
    bool Connect(std::uint32_t, std::uint16_t, std::uint32_t) override { return true; }
    bool SendData(std::uint16_t main, std::uint16_t sub, const void*, std::uint16_t size) override
    {
        answers += main == 19 && sub == 2 && size == kSize;
        return true;
    }
    bool SendData(std::uint16_t, std::uint16_t) override { return true; }
    void CloseSocket(bool) override {}
    std::uint32_t ResolveHostAddress(const char*) override { return 0xFFFFFFFFu; }

    IClientSocketSink* sink = nullptr;
    int answers = 0;
};

// Runs the loop until `done`, as the program's loop would: waiting for the next event.
bool Pump(const std::function<bool()>& done, int ms)
{
    bool late = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { late = true; });
    guard.start(ms);
    while (!done() && !late)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return !late || done();
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The plain pair: a child process echoes every packet; `kUnderWay` packets are under way.
double PlainRate()
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pair[0]);
        std::uint8_t buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(pair[1], buffer, sizeof buffer, 0);
            if (got <= 0 || ::send(pair[1], buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) != got)
                ::_exit(0);
        }
    }
    ::close(pair[1]);
    const std::vector<std::uint8_t> message(kSize + 4, 0x5A);
    std::uint8_t buffer[4096];
    double best = 0;
    for (int round = 0; round < kRounds; ++round) {
        int sent = 0, answered = 0;
        const auto start = std::chrono::steady_clock::now();
        while (answered < kMessages) {
            while (sent < kMessages && sent - answered < kUnderWay) {
                ::send(pair[0], message.data(), message.size(), MSG_NOSIGNAL);
                ++sent;
            }
            if (::recv(pair[0], buffer, sizeof buffer, 0) <= 0)
                break;
            ++answered;
        }
        best = std::max(best, kMessages / Seconds(std::chrono::steady_clock::now() - start));
    }
    ::close(pair[0]);
    ::waitpid(child, nullptr, 0);
    return best;
}

// CPU seconds of a process so far (user and system).
double ProcessCpu(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoul(field);
        if (i == 15)
            stime = std::stoul(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double OwnCpu()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::setenv("TARNWICK_TEST_GAME_SCRIPT", "announce; echo 19/1 19/2", 1);
    ::unsetenv("TARNWICK_TEST_GAME_LOG");
    GetSelfUserRecord().dwUserID = 1001;

    const tagGameKind kind = BenchKind();
    tagGameServer server;
    server.dwServerAddr = 0x0100007F;
    server.wKindID = 10;
    server.wServerID = 1;
    server.wServerPort = 9000;

    Quiet quiet;
    CountingSocket socket;
    CRoomGameLink link;
    CGameBridge bridge(link, nullptr);
    RoomEnvironment env = QuietEnvironment(quiet);
    env.socket = &socket;
    env.bridge = &bridge;
    env.random = [] { return static_cast<int>(::getpid() % 32768); };
    env.programFolder = TARNWICK_PROGRAM_DIR;
    CRoomSession room(server, &kind, env);
    link.Attach(room);
    if (!room.InitGameChannel() || bridge.StartGameProcess(false) != 1 ||
        !Pump([&] { return bridge.HasGameWindow(); }, 10000)) {
        std::fprintf(stderr, "the game program did not start and announce itself (is %s/LandVD built?)\n",
                     TARNWICK_PROGRAM_DIR);
        return 1;
    }

    std::vector<std::uint8_t> message(kSize, 0x5A);
    double relayRate = 0;
    for (int round = 0; round < kRounds; ++round) {
        socket.answers = 0;
        int sent = 0;
        const auto start = std::chrono::steady_clock::now();
        const bool done = Pump(
            [&] {
                while (sent < kMessages && sent - socket.answers < kUnderWay) {
                    socket.sink->OnSocketRead(CMD_Command{19, 1}, message.data(), kSize, &socket);
                    ++sent;
                }
                return socket.answers >= kMessages;
            },
            60000);
        if (!done) {
            std::fprintf(stderr, "the relay stopped after %d answers\n", socket.answers);
            return 1;
        }
        relayRate = std::max(relayRate, kMessages / Seconds(std::chrono::steady_clock::now() - start));
    }
    const double plainRate = PlainRate();
    std::printf("%d messages of 1 KiB to the game and back, %d under way, best of %d rounds\n", kMessages, kUnderWay,
                kRounds);
    std::printf("  plain AF_UNIX socket pair:  %9.0f msg/s\n", plainRate);
    std::printf("  through the room's bridge:  %9.0f msg/s\n", relayRate);
    std::printf("  ratio %.2f (target at least 0.50)\n", plainRate > 0 ? relayRate / plainRate : 0.0);

    // Idle: the game runs, nothing happens.
    const pid_t game = bridge.GameProcessId();
    const double ownBefore = OwnCpu(), gameBefore = ProcessCpu(game);
    const auto idleStart = std::chrono::steady_clock::now();
    QEventLoop idle;
    QTimer::singleShot(3000, &idle, &QEventLoop::quit);
    idle.exec();
    const double wall = Seconds(std::chrono::steady_clock::now() - idleStart);
    std::printf("idle for %.1f s with the game running: room's process %.2f %% CPU, game %.2f %% CPU\n", wall,
                100.0 * (OwnCpu() - ownBefore) / wall, 100.0 * (ProcessCpu(game) - gameBefore) / wall);

    room.CloseRoom();
    return 0;
}
