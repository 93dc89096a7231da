// 200 log-ons against the simulated server on 127.0.0.1, each timed from the script's
// "Login" to "LOGON_SUCCESS" (a new connection, the request, the reply read, the record
// filled, the account saved), beside 200 bare exchanges of the same sizes through the
// client-socket component, each timed from the connection's start to the answer (a new
// connection, a request of the log-on request's size, an answer of the log-on answer's
// size). The two alternate, one of each per round. Prints both sums and medians and their
// ratios (target: at most 2).
#include <QApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/ClientConfig.h"
#include "platform/zeltor/ClientSocket.h"
#include "foundation/FrameSettings.h"
#include "lobby/scriptapi/LogonAccountLuaApi.h"
#include "lobby/logon/PlazaWnd.h"
#include "lobby/logon/UsersFile.h"
#include "platform/luaplus/LuaPlus.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/ScriptManager.h"
#include "platform/win32/AppProfile.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/MessageQueue.h"
#include "tests/lobby/PlazaFakes.h"
#include "tests/support/SimulatedServer.h"
#include "tests/support/TestPeer.h"

namespace {

constexpr int kRounds = 200;
using Clock = std::chrono::steady_clock;

void PumpUntil(const std::function<bool()>& done)
{
    const auto give_up = Clock::now() + std::chrono::seconds(10);
    while (!done() && Clock::now() < give_up)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// The bare exchange: connect, send, take the answers, close.
class BareSink final : public IClientSocketSink {
public:
    bool IsValid() override { return true; }
    bool Release() override { return true; }
    void* QueryInterface(const GUID* iid, std::uint32_t version) override { return QuerySocketSink(this, iid, version); }
    bool OnSocketConnect(int error, const char*, IClientSocket* socket) override
    {
        if (error == 0)
            socket->SendData(71, 1, request.data(), static_cast<std::uint16_t>(request.size()));
        else
            failed = true;
        return true;
    }
    bool OnSocketRead(CMD_Command command, void*, std::uint16_t, IClientSocket* socket) override
    {
        if (command.wSubCmdID == 100)
            answered = Clock::now();
        if (command.wSubCmdID == 102) {
            socket->CloseSocket(false);
            done = true;
        }
        return true;
    }
    bool OnSocketClose(IClientSocket*, bool) override { return true; }

    std::vector<std::uint8_t> request;
    Clock::time_point answered;
    bool done = false;
    bool failed = false;
};

// The sum of the times, and their median, in seconds.
struct Times {
    double sum = 0;
    double median = 0;
};

Times Summarise(std::vector<double> each)
{
    Times times;
    for (double t : each)
        times.sum += t;
    if (!each.empty()) {
        std::nth_element(each.begin(), each.begin() + static_cast<std::ptrdiff_t>(each.size() / 2), each.end());
        times.median = each[each.size() / 2];
    }
    return times;
}

// The bare exchanges against a test peer that answers every request at once.
class BareExchanges {
public:
    BareExchanges(std::size_t requestSize, std::size_t successSize) : m_peer(PeerOptions())
    {
        m_peer.SetHandler([successSize](TestSupport::CTestPeer& self, const TestSupport::PeerMessage&) {
            self.Send(71, 100, std::vector<std::uint8_t>(successSize, 1));
            self.Send(71, 102, {});
        });
        m_sink.request.assign(requestSize, 2);
        if (!m_helper.CreateInstance()) {
            std::fprintf(stderr, "client socket: %s\n", m_helper.GetErrorText());
            return;
        }
        m_helper->SetSocketSink(&m_sink);
        m_ready = true;
    }
    ~BareExchanges() { m_helper.CloseInstance(); }

    // One exchange: the seconds from the connection's start to the answer; < 0 on failure.
    double Run()
    {
        if (!m_ready || m_sink.failed)
            return -1;
        m_sink.done = false;
        const auto start = Clock::now();
        m_helper->Connect(TestSupport::CTestPeer::Address(), m_peer.Port(), 0);
        PumpUntil([&] { return m_sink.done || m_sink.failed; });
        return m_sink.done ? std::chrono::duration<double>(m_sink.answered - start).count() : -1;
    }

private:
    static TestSupport::CTestPeer::Options PeerOptions()
    {
        TestSupport::CTestPeer::Options options;
        options.record = false;
        return options;
    }
    TestSupport::CTestPeer m_peer;
    CSocketComponentHelper m_helper;
    BareSink m_sink;
    bool m_ready = false;
};

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("TARNWICK_PROGRAM_DIR", TARNWICK_PROGRAM_DIR, 0);  // where libZeltor.so is
    // The user's files (Users.dat, the key store) go to memory-backed folders when there
    // are some, so the disk's flushes do not stand for the log-on's own cost.
    const std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    const std::string home = base + "/tarnwick-logon-bench-" + std::to_string(::getpid());
    std::filesystem::create_directories(home);
    // Removed last, after the objects below have written their last lines and the writer
    // thread its last files.
    struct RemoveAtEnd {
        std::string path;
        ~RemoveAtEnd()
        {
            win32::WaitForBackgroundWrites();
            std::filesystem::remove_all(path);
        }
    } removeAtEnd{home};
    // The network log ("LogonNet.log") and the GUI's log land there too.
    std::filesystem::current_path(home);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (home + "/documents").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QApplication app(argc, argv);
    win32::CMessageQueue queue;
    Skarn::Logger::Instance().StartLog(home + "/Tarnwick.log", false);
    Skarn::CScriptManager::Instance().Start();
    LuaPlus::LuaState* state = Skarn::CScriptManager::Instance().GetLuaState();
    win32::SetRegistryKey("MiravelGame", "Tarnwick");
    CClientConfig::GetInstance().Load(home);

    TestSupport::CSimulatedServer server;
    server.Platform().Core().SetRecordRequests(false);
    // The timed part ends at "LOGON_SUCCESS", before the game list: the server sends none,
    // so that its work on the list does not compete with the client's for the processor.
    server.Platform().Logon().SetServerListSender({});
    FakeMainFrame frame;
    frame.logonServers.Add(TestSupport::CSimulatedServer::Address());
    frame.configInts["LOGON:ServerPort"] = server.LogonPort();
    GetFrameSettings().m_nSuccessLogonServer = 1;
    UsersFile::Load(CClientConfig::GetInstance(), "00163e5a7bc1");
    CPlazaWnd plaza;
    plaza.CreateLogonWindow(nullptr);
    RegisterLogOnAccountLuaApi(state);
    // The handler notes when the event came.
    static Clock::time_point succeeded;
    static int done = 0;
    state->GetGlobals().Register("NoteLogonSuccess", [](LuaPlus::LuaState*) -> int {
        succeeded = Clock::now();
        ++done;
        return 0;
    });
    Skarn::CScriptManager::Instance().DoScript("RegisterEventHandler('LOGON_SUCCESS', NoteLogonSuccess)", "bench");

    // The answer's size as the server sends it, from one log-on before the timed rounds.
    Skarn::CScriptManager::Instance().DoScript("Login('demo1', '123456')", "bench");
    PumpUntil([&] { return done == 1 && plaza.IsUserLoggedOn(); });
    std::size_t successSize = 0;
    for (const std::string& line : server.Platform().Core().LogLines())
        std::sscanf(line.c_str(), "  replies 71/100 (%zu bytes)", &successSize);
    BareExchanges bareExchanges(104 + 37, successSize);

    // Each round a log-on and a bare exchange, so that both meet the same load of the
    // machine.
    std::vector<double> logonEach, bareEach;
    for (int i = 0; i < kRounds; ++i) {
        plaza.CloseLogonConnection();  // logged out: the next Login sends its request
        const auto start = Clock::now();
        Skarn::CScriptManager::Instance().DoScript("Login('demo1', '123456')", "bench");
        PumpUntil([&] { return done == i + 2; });
        logonEach.push_back(std::chrono::duration<double>(succeeded - start).count());
        // The rest of the log-on (the game list, the end) is not timed.
        PumpUntil([&] { return plaza.IsUserLoggedOn(); });
        const double bare = bareExchanges.Run();
        if (bare < 0)
            break;
        bareEach.push_back(bare);
    }
    const Times logon = Summarise(logonEach);
    const Times bare = Summarise(bareEach);

    if (done != kRounds + 1 || bareEach.size() != static_cast<std::size_t>(kRounds)) {
        std::fprintf(stderr, "log-ons done: %d, bare exchanges: %zu of %d\n", done - 1, bareEach.size(), kRounds);
        return 1;
    }
    std::printf("%d log-ons from \"Login\" to \"LOGON_SUCCESS\": %.1f ms in all, median %.0f us\n", kRounds,
                logon.sum * 1000, logon.median * 1e6);
    std::printf("%d bare exchanges of the same sizes through the client socket, connection to answer: "
                "%.1f ms in all, median %.0f us\n",
                kRounds, bare.sum * 1000, bare.median * 1e6);
    std::printf("ratio %.2f of the sums, %.2f of the medians (target: at most 2)\n", logon.sum / bare.sum,
                logon.median / bare.median);
    return 0;
}
