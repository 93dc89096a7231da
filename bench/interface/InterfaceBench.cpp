// The default interface in the lobby's real frame (OGRE, the GUI, the interface's scripts):
//
//   bench_interface [program folder] [--launch]     (default: ../bin beside this program)
//
// With --launch only the launch figures are taken (the rest takes minutes).
//
// Figures printed, each with both sides:
// - the frame time of the lobby screen showing a game of 10,000 rooms beside one of 10
//   rooms (median of 300 frames; target: at most 1.5 times);
// - the frame time of the lobby screen with a room of 100 tables and 2,000 users listed
//   beside the lobby screen alone (target: at most 1.5 times);
// - the program's launch (Tarnwick itself, started as a user starts it) to the log-on
//   screen drawn, beside the launch of a bare OGRE program to its first frame
//   (bench/frame/bare_ogre), in three runs of five launches of each taken in turns, the
//   medians compared (target: at most 2 times in each run),
//   with what each step of the start cost and what ran after the first frame, as the
//   program's log tells them (TARNWICK_FRAME_LOG);
// - pressing log-on (demo1 against the simulated platform server, started here on ports
//   the system chose) to the game list drawn, then entering a room to its tables drawn.
// The frame times and the log-on run in a process of their own each (this program,
// started with a mode), under a virtual X server when no display is set.
#include "bench/ProgramRun.h"
#include "bench/XDisplay.h"
#include "foundation/GameListRecords.h"
#include "foundation/UiEventSink.h"
#include "foundation/WireRecord.h"
#include "lobby/IRoomHost.h"
#include "lobby/logon/PlazaWnd.h"
#include "platform/luaplus/LuaPlus.h"
#include "platform/skarn/LaterScripts.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/ScriptManager.h"
#include "platform/win32/MessageQueue.h"
#include "shell/MainFrame.h"
#include "shell/RenderEngine.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The lobby's frame on the X server with its program folder, as the program opens it.
class Lobby {
public:
    bool Open(const std::string& folder)
    {
        unsetenv("QT_QPA_PLATFORM");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("TARNWICK_PROGRAM_DIR", folder.c_str(), 1);
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        m_queue = std::make_unique<win32::CMessageQueue>();
        Skarn::Logger::Instance().StartLog(folder + "/Tarnwick.log", false);
        m_engine = std::make_unique<CRenderEngine>();
        m_engine->SetProgramFolder(folder);
        // What a frame costs to draw is measured: every frame is drawn, changed or not.
        m_engine->SetDrawEveryFrame(true);
        CMainFrame::Parts parts;
        parts.engine = m_engine.get();
        parts.programFolder = folder;
        parts.messageBox = [](const char*) {};
        m_frame = std::make_unique<CMainFrame>(parts);
        return m_frame->Create("vmplay", {0, 0, 1024, 740}) && !m_frame->Is3DFailed();
    }

    // One turn of the program's loop: the toolkit's events, every waiting message, a frame.
    void Turn()
    {
        m_queue->ProcessHostEvents();
        MSG msg;
        while (PeekMessage(&msg, PM_REMOVE))
            DispatchMessage(&msg);
        m_engine->RenderOneFrame();
    }

    bool Script(const std::string& text) { return Skarn::CScriptManager::Instance().DoScript(text, "bench"); }
    bool Holds(const std::string& expression)
    {
        Script("__holds = (" + expression + ") == true");
        return Skarn::CScriptManager::Instance().GetLuaState()->GetGlobal("__holds").GetBoolean();
    }

private:
    int m_argc = 1;
    char m_name[9] = "Tarnwick";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<win32::CMessageQueue> m_queue;
    std::unique_ptr<CRenderEngine> m_engine;
    std::unique_ptr<CMainFrame> m_frame;
};

// The log-on server's game list: 3 types of 8 games; game 10 has `rooms` rooms (every tenth
// a match room), the others 20 each.
void FillGameList(CPlazaGameList& list, int rooms)
{
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> messages;
    CRecordWriter types, kinds, servers;
    for (int t = 1; t <= 3; ++t) {
        tagGameType type;
        type.wTypeID = static_cast<std::uint16_t>(t);
        std::snprintf(type.szTypeName, sizeof type.szTypeName, "类型%d", t);
        WriteRecord(types, type);
    }
    for (int k = 10; k < 18; ++k) {
        tagGameKind kind;
        kind.wTypeID = static_cast<std::uint16_t>(k % 3 + 1);
        kind.wKindID = static_cast<std::uint16_t>(k);
        std::snprintf(kind.szKindName, sizeof kind.szKindName, "游戏%d", k);
        std::snprintf(kind.szProcessName, sizeof kind.szProcessName, "Game%dVD.exe", k);
        WriteRecord(kinds, kind);
    }
    messages.emplace_back(SUB_GP_LIST_TYPE, types.Data());
    messages.emplace_back(SUB_GP_LIST_KIND, kinds.Data());
    for (int k = 10; k < 18; ++k) {
        for (int r = 0; r < (k == 10 ? rooms : 20); ++r) {
            tagGameServer room;
            room.wKindID = static_cast<std::uint16_t>(k);
            room.wServerID = static_cast<std::uint16_t>(r + 1);
            room.wServerFlags = r % 10 == 9 ? SERVER_FLAG_MATCH : 0;
            room.dwOnLineCount = static_cast<std::uint32_t>(r * 7 % 400);
            room.dwServerAddr = 0x0100007F;
            room.wServerPort = 9000;
            std::snprintf(room.szServerName, sizeof room.szServerName, "房间%d-%d", k, r);
            if (servers.Size() + room.WireSize() > 65535) {
                messages.emplace_back(SUB_GP_LIST_SERVER, servers.Data());
                servers = CRecordWriter();
            }
            WriteRecord(servers, room);
        }
    }
    messages.emplace_back(SUB_GP_LIST_SERVER, servers.Data());
    messages.emplace_back(SUB_GP_LIST_FINISH, std::vector<std::uint8_t>{});
    for (const auto& [sub, body] : messages)
        list.OnServerListMessage(CMD_Command{MDM_GP_SERVER_LIST, sub}, body.data(), static_cast<std::uint16_t>(body.size()));
}

// Prints the median time of 300 frames (after 30 to warm up) and ends the process.
[[noreturn]] void PrintMedianFrame(Lobby& lobby)
{
    std::vector<double> times;
    for (int i = 0; i < 330; ++i) {
        const std::int64_t start = NowNs();
        lobby.Turn();
        if (i >= 30)
            times.push_back(static_cast<double>(NowNs() - start) / 1e6);
    }
    std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
    std::printf("frame %.3f\n", times[times.size() / 2]);
    std::fflush(stdout);
    std::_Exit(0);
}

// The lobby screen with game 10 chosen: its rooms in the tree and the room list, then the
// median time of 300 frames with the GUI's clock running (the marquee moves).
int RunFrames(const std::string& folder, int rooms)
{
    Lobby lobby;
    if (!lobby.Open(folder) || CPlazaWnd::GetInstance() == nullptr)
        return 1;
    FillGameList(CPlazaWnd::GetInstance()->GameList(), rooms);
    if (!lobby.Script("Logon.Hide() Lobby.Show() GameList.ShowGame(10) PushScrollMarquee('欢迎来到游戏大厅，祝您游戏愉快！')"))
        return 1;
    if (!lobby.Holds("#GameList.roomList == " + std::to_string(rooms)))
        return 1;
    PrintMedianFrame(lobby);
}

// Fires a room's UI event with values as the room's sink does, the room named while it runs.
void FireRoomEvent(const char* name, std::initializer_list<UiEventValue> values)
{
    const CFiringRoomScope room(RoomKey{10, 1});
    ScriptUiEvents().Fire(name, values);
}

// The lobby screen with a room open on it: 100 tables of 4 chairs (every seat of the first
// 50 tables taken, every third table playing) and 2,000 users listed; then the median time of
// 300 frames, as RunFrames.
int RunRoomFrames(const std::string& folder)
{
    Lobby lobby;
    if (!lobby.Open(folder) || CPlazaWnd::GetInstance() == nullptr)
        return 1;
    FillGameList(CPlazaWnd::GetInstance()->GameList(), 10);
    if (!lobby.Script("Logon.Hide() Lobby.Show() GameList.ShowGame(10) PushScrollMarquee('欢迎来到游戏大厅，祝您游戏愉快！')"))
        return 1;
    FireRoomEvent("SHOW_ROOM_TABLES", {100, 10, 1, "房间10-0", 0, 4});
    char name[32];
    for (int user = 0; user < 2000; ++user) {
        std::snprintf(name, sizeof name, "玩家%d", user);
        const int table = user < 200 ? user / 4 : -1;
        if (table >= 0)
            FireRoomEvent("ROOM_USER_COME", {name, table, user % 4, 1, 2, "", 0, false, 0});
        FireRoomEvent("ADD_USER_ITEM", {name, static_cast<unsigned long>(user + 1),
                                        std::to_string(1000 + user * 37).c_str(), 1, table, 0, "贫农", false});
    }
    for (int table = 0; table < 100; table += 3)
        FireRoomEvent("TABLE_STATUS_CHANGE", {table, true, 0, table % 2 == 0, 4, 0});
    // The user list is drawn a moment after the users came.
    for (int i = 0; i < 100 && !lobby.Holds("GetWindow('RoomUsers'):GetRowCount() > 0"); ++i)
        lobby.Turn();
    if (!lobby.Holds("Room.rooms[Room.shown].userCount == 2000 and GetWindow('RoomUsers'):GetRowCount() > 0"))
        return 1;
    PrintMedianFrame(lobby);
}

// Pressing log-on on the log-on screen to the game list drawn, against the server that the
// program folder's "GameClient.INI" names.
int RunLogon(const std::string& folder)
{
    Lobby lobby;
    if (!lobby.Open(folder))
        return 1;
    // The log-on screen as a user meets it: drawn, and what the start put off after it
    // done (a user takes longer than that to type).
    lobby.Turn();
    for (int i = 0; i < 200 && Skarn::LaterScripts::Pending(); ++i)
        lobby.Turn();
    lobby.Turn();
    if (!lobby.Holds("Logon.IsShown()"))
        return 1;
    lobby.Script("RegisterEventHandler('GAME_KIND_FINISH', function() __listed = true end)");
    const std::int64_t pressed = NowNs();
    lobby.Script("Login('demo1', '123456')");
    const std::int64_t deadline = pressed + 30'000'000'000LL;
    while (!lobby.Holds("__listed") && NowNs() < deadline)
        lobby.Turn();
    if (!lobby.Holds("__listed"))
        return 1;
    lobby.Turn();
    const std::int64_t listed = NowNs();
    std::printf("logon_to_list %.1f\n", static_cast<double>(listed - pressed) / 1e6);
    // Entering the first room of 斗地主 (its game is installed in the folder) to its tables
    // drawn on the room screen.
    const std::int64_t entering = NowNs();
    lobby.Script("EnterLockedRoom(CombineKindIDServerID(1, 10))");
    const char* const drawnTables = "Room.shown ~= nil and Room.rooms[Room.shown].tableCount > 0";
    while (!lobby.Holds(drawnTables) && NowNs() < entering + 30'000'000'000LL)
        lobby.Turn();
    if (lobby.Holds(drawnTables)) {
        lobby.Turn();
        std::printf("enter_to_tables %.1f\n", static_cast<double>(NowNs() - entering) / 1e6);
    }
    std::fflush(stdout);
    std::_Exit(0);
}

// A step of the start as the program's log names it ("*** Start: <step> <ms> ms *****").
struct StartStep {
    std::string name;
    double ms = 0;
    bool deferred = false;  // run after the first frame
};

struct Launch {
    double ms = -1;  // launch to the first frame (the log-on screen) drawn
    std::vector<StartStep> steps;
};

std::vector<StartStep> ReadStartSteps(const std::string& log)
{
    std::vector<StartStep> steps;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("*** Start");
        const std::size_t colon = line.find(": ", at);
        const std::size_t end = line.rfind(" ms *****");
        if (at == std::string::npos || colon == std::string::npos || end == std::string::npos || end < colon)
            continue;
        const std::string text = line.substr(colon + 2, end - colon - 2);
        const std::size_t space = text.rfind(' ');
        if (space == std::string::npos)
            continue;
        StartStep step;
        step.name = text.substr(0, space);
        step.ms = std::strtod(text.c_str() + space + 1, nullptr);
        step.deferred = line.compare(at, 34, "*** Start (after the first frame):") == 0;
        steps.push_back(step);
    }
    return steps;
}

// The program started in a copy of `folder` to its first frame, as the launcher sees it
// (its log read every millisecond), with the steps its log gives once what it put off has
// run.
Launch LaunchProgram(const std::string& folder)
{
    Launch launch;
    std::ifstream iniFile(fs::path(folder) / "GameClient.INI");
    std::stringstream ini;
    ini << iniFile.rdbuf();
    bench::ProgramRun run;
    if (!run.Start(folder, "interface-launch", ini.str(), {"TARNWICK_FRAME_LOG=1"}))
        return launch;
    bench::ProgramRun::Clock::time_point seen;
    if (!run.WaitForLog("*** First frame rendered *****", std::chrono::seconds(60), std::chrono::milliseconds(1),
                        &seen)) {
        std::fprintf(stderr, "no first frame within 60 s (see %s)\n", run.Folder().c_str());
        run.Stop(true);
        return launch;
    }
    launch.ms = std::chrono::duration<double, std::milli>(seen - run.Started()).count();
    // What was put off runs on the frames that follow.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    launch.steps = ReadStartSteps(run.Log());
    return launch;
}

// Runs `program` with `arguments`, and reads its "key value" lines until it ends (or, with
// `until`, until a line starting so arrives, when it is killed).
std::map<std::string, double> Child(const std::string& program, const std::vector<std::string>& arguments,
                                    const std::string& until = "")
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    std::map<std::string, double> values;
    FILE* in = fdopen(pipeEnds[0], "r");
    char line[512];
    while (in != nullptr && std::fgets(line, sizeof line, in) != nullptr) {
        if (!until.empty() && std::strncmp(line, until.c_str(), until.size()) == 0) {
            values[until] = 1;
            kill(pid, SIGTERM);
            break;
        }
        char key[128];
        double value = 0;
        if (std::sscanf(line, "%127s %lf", key, &value) == 2)
            values[key] = value;
    }
    if (in != nullptr)
        std::fclose(in);
    int status = 0;
    waitpid(pid, &status, 0);
    return values;
}

// A launch's time swings widely on a busy machine (a single one has read half and twice
// the usual figure): a run is the median of this many launches of each program, taken in
// turns.
constexpr int kLaunchesPerRun = 5;

template <typename T, typename Key>
const T& Median(std::vector<T>& values, Key key)
{
    std::sort(values.begin(), values.end(), [&key](const T& a, const T& b) { return key(a) < key(b); });
    return values[values.size() / 2];
}

// The program's launch and the bare OGRE program's, three runs of launches taken in turns,
// printed with the steps of the median launch of the median run. False when a launch
// failed.
bool PrintLaunches(const std::string& folder, const std::string& benchFolder)
{
    struct Run {
        Launch program;  // the median launch
        double bare = 0;  // the median
        double programLow = 0, programHigh = 0, bareLow = 0, bareHigh = 0;
    };
    std::vector<Run> runs;
    for (int run = 0; run < 3; ++run) {
        std::vector<Launch> launches;
        std::vector<double> bares;
        for (int launch = 0; launch < kLaunchesPerRun; ++launch) {
            launches.push_back(LaunchProgram(folder));
            const std::int64_t start = NowNs();
            const bool drawn = !Child(benchFolder + "/bare_ogre", {folder}, "first frame").empty();
            bares.push_back(drawn ? static_cast<double>(NowNs() - start) / 1e6 : -1);
            if (launches.back().ms < 0 || bares.back() < 0) {
                std::fprintf(stderr, "launch run %d failed\n", run + 1);
                return false;
            }
        }
        Run taken;
        taken.program = Median(launches, [](const Launch& l) { return l.ms; });
        taken.programLow = launches.front().ms;
        taken.programHigh = launches.back().ms;
        taken.bare = Median(bares, [](double ms) { return ms; });
        taken.bareLow = bares.front();
        taken.bareHigh = bares.back();
        runs.push_back(std::move(taken));
    }
    std::printf("launch to the log-on screen drawn (the program as a user starts it), beside a bare OGRE\n"
                "program's launch to its first frame; each run the median of %d launches of each, in turns\n"
                "(their range in brackets):\n",
                kLaunchesPerRun);
    for (std::size_t run = 0; run < runs.size(); ++run) {
        const Run& r = runs[run];
        std::printf("  run %zu   program %7.1f ms (%.0f-%.0f)   bare OGRE %7.1f ms (%.0f-%.0f)   ratio %.2f\n", run + 1,
                    r.program.ms, r.programLow, r.programHigh, r.bare, r.bareLow, r.bareHigh, r.program.ms / r.bare);
    }
    std::printf("  target: ratio <= 2.00 in every run\n");
    // The steps of the run in the middle.
    std::vector<std::size_t> order{0, 1, 2};
    std::sort(order.begin(), order.end(),
              [&runs](std::size_t a, std::size_t b) { return runs[a].program.ms < runs[b].program.ms; });
    const Launch& middle = runs[order[1]].program;
    std::printf("the steps of the start (run %zu; the first from the process's start, as the system counts it):\n",
                order[1] + 1);
    for (const StartStep& step : middle.steps)
        if (!step.deferred)
            std::printf("  %-40s %7.1f ms\n", step.name.c_str(), step.ms);
    std::printf("after the first frame, on the frames that follow:\n");
    for (const StartStep& step : middle.steps)
        if (step.deferred)
            std::printf("  %-40s %7.1f ms\n", step.name.c_str(), step.ms);
    return true;
}

// A program folder of links to the build's, with a "GameClient.INI" of its own naming the
// simulated server's log-on port.
std::string ServerFolder(const std::string& program, int logonPort, int lobbyPort)
{
    const fs::path folder = fs::temp_directory_path() / ("tarnwick-interface-bench-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const fs::directory_entry& entry : fs::directory_iterator(program))
        if (entry.path().filename() != "GameClient.INI" && entry.path().extension() != ".log")
            fs::create_symlink(entry.path(), folder / entry.path().filename());
    // The game of 斗地主 (process "LandVD.exe") is installed, so its rooms are entered.
    if (!fs::exists(folder / "LandVD")) {
        std::ofstream(folder / "LandVD") << "#!/bin/sh\nexit 0\n";
        fs::permissions(folder / "LandVD", fs::perms::owner_all);
        std::ofstream(folder / "LandVD.ver") << "1.2.0.0\n";
    }
    std::ofstream(folder / "GameClient.INI") << "[GameFrame]\nInitMaxWindow=0\n[LOGON]\nServerIP=127.0.0.1\nServerPort="
                                             << logonPort << "\nServerPortCount=1\n[PROPERTY]\nServerIP=127.0.0.1\n"
                                             << "ServerPort=" << lobbyPort << "\nServerPortCount=1\n";
    return folder;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string self;
    std::string folder;
    if (!bench::Begin(argc, argv, self, folder))
        return 1;
    if (argc > 3 && std::strcmp(argv[2], "--frames") == 0)
        return RunFrames(folder, std::atoi(argv[3]));
    if (argc > 2 && std::strcmp(argv[2], "--room-frames") == 0)
        return RunRoomFrames(folder);
    if (argc > 2 && std::strcmp(argv[2], "--logon") == 0)
        return RunLogon(folder);
    const std::string benchFolder = fs::path(self).parent_path();
    if (folder.empty())
        folder = bench::BuildProgramFolder(self);
    if (std::strcmp(argv[argc - 1], "--launch") == 0)
        return PrintLaunches(folder, benchFolder) ? 0 : 1;

    // Frame times: three runs of each side, taken in turns; the best of each.
    std::map<int, double> frame;
    for (int run = 0; run < 3; ++run) {
        for (int rooms : {10, 10000}) {
            const std::map<std::string, double> values = Child(self, {folder, "--frames", std::to_string(rooms)});
            if (values.count("frame") == 0) {
                std::fprintf(stderr, "the run with %d rooms failed (see %s/Tarnwick.log)\n", rooms, folder.c_str());
                return 1;
            }
            frame[rooms] = frame.count(rooms) == 0 ? values.at("frame") : std::min(frame[rooms], values.at("frame"));
        }
    }
    double room = 0;
    for (int run = 0; run < 3; ++run) {
        const std::map<std::string, double> values = Child(self, {folder, "--room-frames"});
        if (values.count("frame") == 0) {
            std::fprintf(stderr, "the run with a room open failed (see %s/Tarnwick.log)\n", folder.c_str());
            return 1;
        }
        room = run == 0 ? values.at("frame") : std::min(room, values.at("frame"));
    }
    std::printf("frame time of the lobby screen, one game's rooms listed (median of 300 frames, best of 3 runs):\n");
    std::printf("  10,000 rooms %6.3f ms   10 rooms %6.3f ms   ratio %.2f (target <= 1.50)\n", frame[10000],
                frame[10], frame[10000] / frame[10]);
    std::printf("  a room of 100 tables and 2,000 users %6.3f ms   the lobby screen alone %6.3f ms   ratio %.2f "
                "(target <= 1.50)\n",
                room, frame[10], room / frame[10]);

    if (!PrintLaunches(folder, benchFolder))
        return 1;

    // The simulated platform server, on ports the system chose.
    int serverOut[2];
    if (pipe(serverOut) != 0)
        return 1;
    const std::string server = folder + "/PlatformServer";
    const pid_t serverPid = fork();
    if (serverPid == 0) {
        dup2(serverOut[1], STDOUT_FILENO);
        close(serverOut[0]);
        close(serverOut[1]);
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        execl(server.c_str(), server.c_str(), "--logon-port", "0", "--lobby-port", "0", "--log", "/dev/null", nullptr);
        _exit(127);
    }
    close(serverOut[1]);
    FILE* ready = fdopen(serverOut[0], "r");
    char line[256] = {};
    int logonPort = 0, lobbyPort = 0;
    while (ready != nullptr && std::fgets(line, sizeof line, ready) != nullptr)
        if (std::sscanf(line, "READY logon=%d lobby=%d", &logonPort, &lobbyPort) == 2)
            break;
    if (logonPort == 0) {
        std::fprintf(stderr, "the simulated server did not start (%s)\n", server.c_str());
        kill(serverPid, SIGTERM);
        return 1;
    }
    const std::string serverFolder = ServerFolder(folder, logonPort, lobbyPort);

    double logon = -1;
    double enter = -1;
    for (int run = 0; run < 3; ++run) {
        const std::map<std::string, double> values = Child(self, {serverFolder, "--logon"});
        if (values.count("logon_to_list") != 0)
            logon = logon < 0 ? values.at("logon_to_list") : std::min(logon, values.at("logon_to_list"));
        if (values.count("enter_to_tables") != 0)
            enter = enter < 0 ? values.at("enter_to_tables") : std::min(enter, values.at("enter_to_tables"));
    }
    kill(serverPid, SIGTERM);
    waitpid(serverPid, nullptr, 0);
    if (ready != nullptr)
        std::fclose(ready);
    if (logon < 0) {
        std::fprintf(stderr, "the log-on runs failed (see %s/Tarnwick.log)\n", serverFolder.c_str());
        return 1;
    }
    fs::remove_all(serverFolder);
    std::printf("pressing log-on to the game list drawn %7.1f ms (best of 3 runs; demo1, simulated server on 127.0.0.1)\n",
                logon);
    if (enter >= 0)
        std::printf("entering a room to its tables drawn %7.1f ms (best of 3 runs; the first room of game 10, on 127.0.0.1)\n",
                    enter);
    else
        std::printf("entering a room: its tables were not drawn (see the log of the log-on runs)\n");
    return 0;
}
