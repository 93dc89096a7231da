// The main frame without a display: creation in order with its settings and first events,
// the lobby connection's parts, the message handlers, closing in order, on a real script
// state (events are recorded by a script handler), a fake socket, a fake clock and an
// engine that needs no 3D.
#include "shell/MainFrame.h"

#include "download/StagedInstall.h"
#include "download/DownLoadServers.h"
#include "foundation/DataTables.h"
#include "foundation/FrameSettings.h"
#include "foundation/GameOption.h"
#include "foundation/SkinList.h"
#include "foundation/WireRecord.h"
#include "foundation/ClientConfig.h"
#include "lobby/gamelist/GameListData.h"
#include "lobby/gamelist/GameListTree.h"
#include "lobby/scriptapi/GameListLuaApi.h"
#include "lobby/AccountChanges.h"
#include "lobby/scriptapi/GeneralLuaApi.h"
#include "lobby/scriptapi/LogonAccountLuaApi.h"
#include "lobby/service/LobbyService.h"
#include "lobby/LobbyServiceLink.h"
#include "lobby/logon/LogonManager.h"
#include "lobby/LogonWindowLink.h"
#include "lobby/SelfUserRecord.h"
#include "platform/brannic/LittleEndian.h"
#include "platform/kavrel/MessageBox.h"
#include "platform/skarn/SkarnWindow.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/MessageQueue.h"
#include "platform/wke/Wke.h"
#include "room/host/RoomHost.h"
#include "room/session/RoomEnvironment.h"
#include "tests/support/RoomHostStandIn.h"
#include "sharedsvc/BassMusicManager.h"
#include "shell/CustomWebBrowser.h"
#include "shell/LobbyWebHost.h"
#include "shell/RenderEngine.h"
#include "shell/WebBindings.h"
#include "tests/support/ChildTest.h"
#include "tests/support/FakeClientSocket.h"
#include "tests/support/FakeClock.h"
#include "tests/support/HangingNameServer.h"
#include "tests/support/HttpServer.h"
#include "tests/support/ProgramOutput.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/ScriptFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <tuple>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

namespace {

using testsupport::FakeClientSocket;

class FakeEngine final : public CRenderEngine {
public:
    bool works = true;
    int frames = 0;
    bool HasRenderSurface(HWND) const override { return true; }
    bool Setup(HWND, HWND) override { return works; }
    void RenderOneFrame() override { ++frames; }
};

class RecordingLogon final : public ILogonWindowLink {
public:
    std::vector<std::string> calls;
    bool loggedOn = false;
    bool pending = false;

    bool CreateLogonWindow(HWND) override { return Call("create"); }
    bool IsUserLoggedOn() override { return loggedOn; }
    bool IsLogonPending() override { return pending; }
    bool StartLogon() override { return Call("start logon"); }
    bool OnGameListMessage(CMD_Command, void*, std::uint16_t, IClientSocket*) override { return Call("game list"); }
    void OnLogonConnectTimeout() override { Call("logon timeout"); }
    void CloseLogonConnection() override { Call("close logon"); }
    std::uint32_t GetPushedAddressCount() override { return 0; }
    std::uint32_t GetPushedAddress(std::uint32_t) override { return 0xFFFFFFFFu; }
    void LoadSavedAccounts() override { Call("accounts"); }
    void ListHistoryAccounts() override { Call("history"); }
    void ClearAccountText() override { Call("clear account"); }
    void LogonWithSavedInput() override { Call("saved logon"); }
    void SubmitRegistration() override { Call("register"); }

private:
    bool Call(const char* what)
    {
        calls.emplace_back(what);
        return true;
    }
};

class RecordingService final : public ILobbyServiceLink {
public:
    std::vector<std::string> calls;
    IClientSocket* socket = reinterpret_cast<IClientSocket*>(1);

    void SetClientSocket(IClientSocket* s) override { socket = s; }
    void SetWheelIdle() override {}
    void OnLobbyConnectionLost() override {}
    void SendUserLogon() override { calls.emplace_back("logon"); }
    void ResetServiceState() override { calls.emplace_back("reset"); }
    bool OnItemMessage(CMD_Command, void*, std::uint16_t, IClientSocket*) override { return true; }
    bool OnBankMessage(CMD_Command, void*, std::uint16_t, IClientSocket*) override { return true; }
    bool OnSignInMessage(CMD_Command, void*, std::uint16_t, IClientSocket*) override { return true; }
    bool OnUserServiceMessage(CMD_Command, void*, std::uint16_t, IClientSocket*) override { return true; }
    bool OnLogonNoticeMessage(CMD_Command, void*, std::uint16_t, IClientSocket*) override { return true; }
    bool OnSystemChatMessage(CMD_Command, void*, std::uint16_t, IClientSocket*) override { return true; }
    bool OnLuckyWheelMessage(CMD_Command, void*, std::uint16_t, IClientSocket*) override { return true; }
    void RefreshTradeItemTimes() override { calls.emplace_back("trade times"); }
    void FreshGold() override { calls.emplace_back("gold"); }
};

// Records what the frame asks of its music player: the opening and closing of the output,
// and each command as "id:op".
class RecordingMusic final : public IFrameMusicPlayer {
public:
    std::vector<std::string>& commands;
    std::vector<std::string> output;  // "open <file>", "close"

    explicit RecordingMusic(std::vector<std::string>& log) : commands(log) {}
    bool Open(HWND, const std::string& file) override
    {
        output.push_back("open " + file);
        return true;
    }
    bool Command(int id, int op) override
    {
        commands.push_back(std::to_string(id) + ":" + std::to_string(op));
        return true;
    }
    void Close() override { output.emplace_back("close"); }
};

const char* const kEvents[] = {"LOAD_FINISHED", "BANK_STATE", "DEFAULT_LOGIN_SERVER", "UPDATE_SOUND_SETTING",
                               "LAST_SKIN", "WINDOW_MAX_SIZED", "SHOW_ERROR_STR", "UPDATE_USER_INFO",
                               "SHOW_BIND_WINDOW", "BACK_TO_RELOGON", "BINDMAC_STATE_CHANGE", "HIDE_SDO_LOGIN",
                               "FRAME_SIZE_CHANGE", "SEND_GOLD_SUCCESS", "DOWN_LOAD_END", "UPDATE_MEMBER_ORDER"};

class MainFrameTest : public ScriptFixture {
protected:
    static void SetUpTestSuite() { testsupport::EnsureQtApplication(); }

    void SetUp() override
    {
        ScriptFixture::SetUp();
        queue = std::make_unique<win32::CMessageQueue>(clock);
        std::string script = "events = ''\n";
        for (const char* name : kEvents)
            script += std::string("RegisterEventHandler('") + name +
                      "', function(e) local line = e; for i = 1, 9 do local v = _G['arg' .. i]; "
                      "if v ~= nil then line = line .. ' ' .. tostring(v) end end; events = events .. line .. '\\n' end)\n";
        Run(script);
        GetSelfUserRecord().Clear();
    }
    void TearDown() override
    {
        frame.reset();
        queue.reset();
        ScriptFixture::TearDown();
    }

    CMainFrame::Parts MakeParts()
    {
        CMainFrame::Parts parts;
        parts.engine = &engine;
        parts.logon = &logon;
        parts.service = serviceLink != nullptr ? serviceLink : &service;
        parts.createSocket = [this]() -> IClientSocket* { return socketMissing ? nullptr : &socket; };
        parts.messageBox = [this](const char* text) { boxes.emplace_back(text); };
        parts.music = &player;
        parts.clock = &clock;
        parts.programFolder = folder.Path();
        parts.startResolver = startResolver;
        parts.lookUp = lookUp;
        parts.createRoomHost = [] { return std::make_unique<CRoomHostStandIn>(); };
        return parts;
    }
    // Creates the frame with this "GameClient.INI" (null: none), and runs what it put off
    // until the first frame, as the loop's first frames do (unless `firstFrames` is false).
    void CreateFrame(const char* ini, bool firstFrames = true)
    {
        if (ini != nullptr)
            folder.Write("GameClient.INI", ini);
        frame = std::make_unique<CMainFrame>(MakeParts());
        ASSERT_TRUE(frame->Create("vmplay", {0, 0, 1024, 740}));
        while (firstFrames && engine.RunDeferred()) {
        }
    }
    std::vector<std::string> Events()
    {
        std::vector<std::string> lines;
        std::istringstream text(Global("events"));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        Run("events = ''");
        return lines;
    }
    void RunFor(std::uint64_t ms)
    {
        for (std::uint64_t done = 0; done < ms; done += 100) {
            clock.Advance(100);
            MSG msg;
            while (PeekMessage(&msg, PM_REMOVE))
                if (msg.message != WM_QUIT)
                    DispatchMessage(&msg);
        }
    }
    // Opens a stand-in room of game 7 on this server in the frame's room host; null when
    // none can be opened.
    CStandInRoom* OpenRoom(std::uint16_t serverId)
    {
        auto* host = dynamic_cast<CRoomHostStandIn*>(frame->RoomHost());
        if (host == nullptr)
            return nullptr;
        tagGameServer server;
        server.wKindID = 7;
        server.wServerID = serverId;
        return host->OpenRoom(server, tagGameKind{});
    }
    // Puts a game type and a game of it into the program's game list.
    static void AddGame(std::uint16_t typeId, std::uint16_t kindId)
    {
        CGameListData& list = GetGameListData();
        tagGameType type;
        type.wTypeID = typeId;
        list.InsertTypes(&type, 1);
        tagGameKind kind;
        kind.wTypeID = typeId;
        kind.wKindID = kindId;
        list.InsertKinds(&kind, 1);
    }
    bool QuitPosted()
    {
        MSG msg;
        while (PeekMessage(&msg, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                return true;
            DispatchMessage(&msg);
        }
        return false;
    }

    void FullProgramFolder(testsupport::ScratchMount& mount, const std::string& program);

    testsupport::FakeClock clock;
    std::unique_ptr<win32::CMessageQueue> queue;
    FakeEngine engine;
    RecordingLogon logon;
    RecordingService service;
    ILobbyServiceLink* serviceLink = nullptr;  // another service than the recording one
    FakeClientSocket socket;
    bool socketMissing = false;
    std::vector<std::string> boxes;
    std::vector<std::string> music;
    RecordingMusic player{music};
    // The frame's resolver: started at creation or not, and with the name server of the test
    // (empty: the system's).
    bool startResolver = false;
    CThreadHostNameResolver::LookUp lookUp;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(MainFrameTest, CreationReadsTheSettingsAndEndsWithItsFirstEvents)
{
    CreateFrame("[GameFrame]\nSound=1\nSuccessLogonServer=2\nDiffuseColor=0xFF00FF00\nDiffuseAlpha=128\n"
                "AmbientColor=0x102030\n[PLAZA]\nGlobalReplace=a,b,c\nUserPrivate=myfolder\n");
    EXPECT_FALSE(frame->Is3DFailed());
    EXPECT_TRUE(frame->IsCreated());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Events(), (std::vector<std::string>{"UPDATE_SOUND_SETTING true false", "WINDOW_MAX_SIZED false",
                                                  "LOAD_FINISHED", "BANK_STATE 1 -1", "DEFAULT_LOGIN_SERVER 2"}));
    // The output is opened with the background music before it is played.
    EXPECT_EQ(player.output, std::vector<std::string>{"open " + folder.Path() + "/Res/Sound/BackMusic.ogg"});
    EXPECT_EQ(music, std::vector<std::string>{"1:0"});
    EXPECT_EQ(logon.calls, (std::vector<std::string>{"accounts", "create", "history"}));
    EXPECT_EQ(Skarn::getWindowSys()->GetGlobalDiffuse(), 0x8000FF00u);
    EXPECT_EQ(Skarn::getWindowSys()->GetGlobalAmbient(), 0x102030u);
    EXPECT_EQ(Skarn::getWindowSys()->GetReplaceFrom(), "a");
    EXPECT_EQ(Skarn::getWindowSys()->GetReplaceTo(), "b,c");
    EXPECT_EQ(GetFrameSettings().m_strUserPrivate, "myfolder");
    EXPECT_EQ(service.socket, &socket);
    EXPECT_EQ(socket.logFile, "PropertyServerNet.log");
    EXPECT_EQ(GetLobbyConnection(), frame->Connection());
    EXPECT_EQ(GetMainFrameLink(), static_cast<IMainFrameLink*>(frame.get()));
    EXPECT_EQ(frame->Downloads().GetInstallSettings().programFolder, folder.Path()) << "games unpack beside the frame";
    EXPECT_FALSE(frame->Downloads().GetInstallSettings().runNativeInstallers) << "off unless the settings say so";
    EXPECT_NE(LogText().find("*** CMainFrame::OnCreate *****"), std::string::npos);

    // Timer 432 refreshes the trade items every minute.
    RunFor(60000);
    EXPECT_EQ(std::count(service.calls.begin(), service.calls.end(), "trade times"), 1);
}

TEST_F(MainFrameTest, TheMusicWaitsForTheFirstFrameUnlessAScriptAsksFirst)
{
    // Nothing opens the audio output before the log-on screen is drawn; then it opens once.
    CreateFrame("[GameFrame]\nSound=1\n", false);
    EXPECT_TRUE(player.output.empty());
    EXPECT_TRUE(music.empty());
    EXPECT_TRUE(engine.RunDeferred());
    EXPECT_EQ(player.output, std::vector<std::string>{"open " + folder.Path() + "/Res/Sound/BackMusic.ogg"});
    EXPECT_EQ(music, std::vector<std::string>{"1:0"});
    EXPECT_FALSE(engine.RunDeferred());

    // A script that plays music before the first frame opens the output then, once.
    frame.reset();
    player.output.clear();
    music.clear();
    CreateFrame("[GameFrame]\nSound=1\n", false);
    EXPECT_TRUE(frame->PlayMusic(1, 17));
    EXPECT_EQ(player.output.size(), 1u);
    while (engine.RunDeferred()) {
    }
    EXPECT_EQ(player.output.size(), 1u) << "not opened again by the first frame";
    EXPECT_EQ(music, (std::vector<std::string>{"1:0", "1:1"}));

    // Closed, or gone, before the first frame: the output is never opened.
    for (bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "closed");
        frame.reset();
        player.output.clear();
        CreateFrame("[GameFrame]\nSound=1\n", false);
        if (destroyed)
            frame.reset();
        else
            frame->SendMessage(WM_CLOSE, 0, 0);
        while (engine.RunDeferred()) {
        }
        EXPECT_EQ(std::count(player.output.begin(), player.output.end(), "open " + folder.Path() +
                                                                              "/Res/Sound/BackMusic.ogg"),
                  0);
    }
}

TEST_F(MainFrameTest, TheSettingsMayLetDownloadedNativeInstallersRun)
{
    CreateFrame("[Download]\nServerIP=\nRunNativeInstallers=1\n");
    EXPECT_TRUE(frame->Downloads().GetInstallSettings().runNativeInstallers);
    EXPECT_EQ(frame->Downloads().GetInstallSettings().programFolder, folder.Path());
}

TEST_F(MainFrameTest, SoundBitsAndASkinChangeTheFirstEvents)
{
    folder.Write("Skin/skindefine.xml", "<skins><skin id=\"3\" name=\"x\"/></skins>");
    CreateFrame("[GameFrame]\nSound=2\nSkinID=3\n");
    const auto events = Events();
    EXPECT_EQ(events.front(), "LAST_SKIN 3");
    EXPECT_NE(std::find(events.begin(), events.end(), "UPDATE_SOUND_SETTING false true"), events.end());
    EXPECT_TRUE(music.empty()) << "the background music needs bit 0";
    EXPECT_NE(frame->GetSkinList().FindSkin(3), nullptr);
}

TEST_F(MainFrameTest, WithoutASkinTheListIsReadWhenTheScriptsFirstAskForIt)
{
    folder.Write("Skin/skindefine.xml", "<skins><skin id=\"2\" name=\"y\"/><skin id=\"3\" name=\"x\"/></skins>");
    CreateFrame("[GameFrame]\nSkinID=0\n");
    const auto events = Events();
    EXPECT_EQ(std::find_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("LAST_SKIN", 0) == 0; }),
              events.end());
    ASSERT_NE(frame->GetSkinList().FindSkin(2), nullptr) << "read on first use";
    folder.Write("Skin/skindefine.xml", "<skins/>");
    EXPECT_NE(frame->GetSkinList().FindSkin(3), nullptr) << "and only once";
}

TEST_F(MainFrameTest, AMissingIniOrSocketIsToldOnceAndCreationStillFinishes)
{
    socketMissing = true;
    CreateFrame(nullptr);
    EXPECT_EQ(boxes, (std::vector<std::string>{"网络组件创建失败，请重新下载游戏大厅！",
                                               "读取大厅配置文件出错，请检查配置文件的格式！"}));
    const auto events = Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "LOAD_FINISHED"), events.end());
    EXPECT_EQ(service.socket, nullptr);
    // The defaults: every sound on, so the music starts.
    EXPECT_EQ(music, std::vector<std::string>{"1:0"});
    // Without a socket nothing connects and nothing breaks.
    frame->ConnectPropertyServer();
    EXPECT_FALSE(frame->Connection()->SendLobbyData(30, 1));
}

TEST_F(MainFrameTest, AFailed3DSetUpStopsCreationThere)
{
    engine.works = false;
    CreateFrame("[GameFrame]\nSound=1\n");
    EXPECT_TRUE(frame->Is3DFailed());
    EXPECT_FALSE(frame->IsCreated());
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(frame->Connection(), nullptr);
    EXPECT_TRUE(socket.logFile.empty());
    const std::string log = LogText();
    EXPECT_NE(log.find("*** D3d setup Failed *****"), std::string::npos);
    EXPECT_EQ(log.find("*** D3d setup Failed *****"), log.rfind("*** D3d setup Failed *****"));
    RunFor(61000);
    EXPECT_TRUE(service.calls.empty()) << "no timer runs";
}

TEST_F(MainFrameTest, MusicFollowsTheModeBitsAndTheSoundSetting)
{
    CreateFrame("[GameFrame]\nSound=2\n");
    music.clear();
    const struct {
        int id, mode;
        bool answer;
        const char* call;  // empty: nothing played
    } cases[] = {
        {-1, 1, false, ""},      // no such sound
        {1, 1, false, ""},       // music switched off (bit 0 clear)
        {2, 1, true, "2:0"},     // other sounds on (bit 1)
        {1, 3, true, "1:0"},     // any mode but 1 plays whatever the setting
        {1, 17, true, "1:1"},    // bit 4: from the start
        {4, 2, true, "4:2"},     // pause
        {4, 4, true, "4:3"},     // stop
        {4, 8, true, ""},        // nothing to do
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " mode " + std::to_string(c.mode));
        music.clear();
        EXPECT_EQ(frame->PlayMusic(c.id, c.mode), c.answer);
        EXPECT_EQ(music, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
}

// The program's own player on SDL's dummy audio driver, with the music that ships.
TEST_F(MainFrameTest, TheShippedBackgroundMusicPlaysOnTheAudioOutput)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string shipped;
    ASSERT_EQ(win32::ReadWholeFile(TARNWICK_DATA_DIR "/Res/Sound/BackMusic.ogg", shipped), 0);
    EXPECT_LT(shipped.size(), 200u * 1024) << "small on disk";
    folder.Write("Res/Sound/BackMusic.ogg", shipped);
    CBassMusicManager* output = CBassMusicManager::GetInstance();
    auto create = [this](const char* ini) {
        folder.Write("GameClient.INI", ini);
        CMainFrame::Parts parts = MakeParts();
        parts.music = nullptr;
        frame = std::make_unique<CMainFrame>(std::move(parts));
        const bool created = frame->Create("vmplay", {0, 0, 1024, 740});
        while (engine.RunDeferred()) {
        }
        return created;
    };

    ASSERT_TRUE(create("[GameFrame]\nSound=1\n"));
    EXPECT_TRUE(output->IsPlaying(1));
    EXPECT_TRUE(frame->PlayMusic(1, 2));
    EXPECT_FALSE(output->IsPlaying(1)) << "paused";
    EXPECT_TRUE(frame->PlayMusic(1, 17));
    EXPECT_TRUE(output->IsPlaying(1)) << "from the start";
    frame->SendMessage(WM_CLOSE, 0, 0);
    EXPECT_FALSE(output->IsPlaying(1)) << "closing stops the music";
    frame.reset();

    // Music switched off: loaded, silent until a script asks for it; the frame's end closes
    // the output, so the next frame opens it again.
    ASSERT_TRUE(create("[GameFrame]\nSound=2\n"));
    EXPECT_FALSE(output->IsPlaying(1));
    EXPECT_TRUE(frame->PlayMusic(1, 3));
    EXPECT_TRUE(output->IsPlaying(1));
    frame.reset();
    EXPECT_FALSE(output->IsPlaying(1));

    // Without the file the lobby starts all the same and says why there is no music.
    ASSERT_EQ(std::remove((folder / "Res/Sound/BackMusic.ogg").c_str()), 0);
    ASSERT_TRUE(create("[GameFrame]\nSound=1\n"));
    EXPECT_TRUE(frame->IsCreated());
    EXPECT_FALSE(output->IsPlaying(1));
    EXPECT_NE(LogText().find("*** Music: no audio output, or "), std::string::npos);
}

TEST_F(MainFrameTest, ResolvedNamesFillTheirTablesAndConnectOnceLoggedOn)
{
    ClearDownLoadServers();
    CreateFrame("[LOGON]\nServerIP=10.1.0.1\n[PROPERTY]\nServerIP=10.2.0.1\nServerPort=41000\nServerPortCount=1\n"
                "[Download]\nServerIP=down.invalid:8080\n");
    logon.loggedOn = true;
    logon.pending = true;
    ASSERT_TRUE(frame->RestartResolver());
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] {
        return !socket.attempts.empty() && frame->GetLogonServerTable().count == 1 && GetDownLoadServerCount() == 1;
    }));
    EXPECT_EQ(socket.attempts[0].address, inet_addr("10.2.0.1"));
    EXPECT_EQ(socket.attempts[0].port, 41000);
    EXPECT_EQ(frame->GetLogonServerTable().addresses[0], inet_addr("10.1.0.1"));
    EXPECT_EQ(std::count(logon.calls.begin(), logon.calls.end(), "start logon"), 1);
    EXPECT_EQ(GetDownLoadServers(), std::vector<std::string>{"down.invalid:8080"});
    EXPECT_NE(LogText().find("OnURLResolved,10.2.0.1 IP=10.2.0.1"), std::string::npos);
    ClearDownLoadServers();
}

TEST_F(MainFrameTest, RoomsInPlayRefuseItemsAndTheBank)
{
    CreateFrame("[GameFrame]\n");
    auto* host = dynamic_cast<CRoomHostStandIn*>(frame->RoomHost());
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(frame->CanBuyItems());
    EXPECT_FALSE(frame->IsInGameRoom());
    tagGameServer server;
    server.wKindID = 7;
    server.wServerID = 9;
    tagGameKind kind;
    CStandInRoom* room = host->OpenRoom(server, kind);
    ASSERT_NE(room, nullptr);
    room->m_wRoomTypeFlags = ROOM_TYPE_CURRENCY;
    Events();
    EXPECT_TRUE(frame->IsInGameRoom());
    EXPECT_FALSE(frame->CanBuyItems());
    frame->SendMessage(WM_COMMAND, 1006, 0);
    EXPECT_EQ(Events(), (std::vector<std::string>{"SHOW_ERROR_STR 10 请先退出游戏房间，再购买道具！",
                                                  "SHOW_ERROR_STR 10 请先退出游戏房间，再打开游戏银行！"}));
    frame->NotifyAllRooms();
    EXPECT_EQ(room->Requests().back(), "RequestScoreRefresh");
}

TEST_F(MainFrameTest, UserFiguresGoToTheScriptsAndTheRooms)
{
    CreateFrame("[GameFrame]\nFloatDividend=100\n");
    SelfUserRecord& self = GetSelfUserRecord();
    self.dwUserID = 42;
    self.dwGameID = 1042;
    self.lGold = 123456;
    self.lIngot = 50;
    self.lBankGold = -7;
    self.wLevel = 3;
    self.dwExperience = 77;
    std::snprintf(self.szNickName, sizeof self.szNickName, "%s", "玩家");
    Events();
    frame->UpdateUserInfo();
    EXPECT_EQ(Events(), std::vector<std::string>{"UPDATE_USER_INFO 玩家 1234.56 0.50 -0.07 3 0 77 100000000 1042"});

    GetFrameSettings().m_nFloatDividend = 1;
    frame->UpdateUserInfo();
    EXPECT_EQ(Events(), std::vector<std::string>{"UPDATE_USER_INFO 玩家 123,456 50 -7 3 0 77 100000000 1042"});

    GetGlobalOption().SetSignedInUser("玩家账号", 1042);
    frame->ResetAfterLogout();
    EXPECT_EQ(GetSelfUserRecord().dwUserID, 0u);
    EXPECT_EQ(GetSelfUserRecord().wLevel, 1);
    EXPECT_FALSE(GetGlobalOption().IsSignedIn()) << "nobody's folder until the next log-on";
    EXPECT_EQ(std::count(service.calls.begin(), service.calls.end(), "reset"), 1) << "the user's lobby state goes too";
    EXPECT_NE(std::find(logon.calls.begin(), logon.calls.end(), "close logon"), logon.calls.end());
    EXPECT_NE(std::find(logon.calls.begin(), logon.calls.end(), "clear account"), logon.calls.end());
}

TEST_F(MainFrameTest, MessagesOfOtherPartsBecomeEventsAndCalls)
{
    CreateFrame("[GameFrame]\n");
    Events();
    GetSelfUserRecord().wStatus = SelfUserRecord::kStatusMachineBound | SelfUserRecord::kStatusBind100;
    frame->SendMessage(CMainFrame::kMsgShowBindWindow, 3, 0);
    frame->SendMessage(CMainFrame::kMsgBindMachineState, 0, 0);
    GetLobbyWebHost().SetPendingMessageText("网页消息");
    frame->SendMessage(CMainFrame::kMsgShowPendingText, 0, 0);
    frame->SendMessage(CMainFrame::kMsgSavedLogon, 0, 0);
    frame->SendMessage(CMainFrame::kMsgRegister, 0, 0);
    frame->SendMessage(CMainFrame::kMsgFreshGold, 0, 0);
    frame->SendMessage(CMainFrame::kMsgFrameSizeChange, 0, 0);
    EXPECT_EQ(Events(), (std::vector<std::string>{"SHOW_BIND_WINDOW 3", "BINDMAC_STATE_CHANGE true false false true",
                                                  "SHOW_ERROR_STR 10 网页消息", "HIDE_SDO_LOGIN 0",
                                                  "FRAME_SIZE_CHANGE 0 0"}));
    EXPECT_EQ(engine.frames, 1);
    EXPECT_EQ(logon.calls.back(), "register");
    EXPECT_NE(std::find(logon.calls.begin(), logon.calls.end(), "saved logon"), logon.calls.end());
    EXPECT_EQ(service.calls.back(), "gold");

    // Commands the frame does not know pass on; the empty ones are taken.
    EXPECT_EQ(frame->SendMessage(WM_COMMAND, 1129, 0), 0);
    frame->SendMessage(WM_COMMAND, 1009, 0);
    frame->SendMessage(WM_COMMAND, 1032, 0);
    auto* host = dynamic_cast<CRoomHostStandIn*>(frame->RoomHost());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->Requests(), (std::vector<std::string>{"OnFrameCommand1009", "ResetRoomState"}));

    // A page's way back to the log-on card ends the sign-in: the rooms close, the user is shown
    // cleared, then the scripts go back.
    frame->SendMessage(CMainFrame::kMsgBackToRelogon, 0, 0);
    EXPECT_EQ(Events(), (std::vector<std::string>{"UPDATE_USER_INFO  0 0 0 1 0 0 100000000 0", "BACK_TO_RELOGON"}));
    EXPECT_EQ(host->Requests().back(), "CloseAllRooms 0");
    EXPECT_EQ(GetSelfUserRecord().wStatus, 0);

    // The log-on guard: timer 439 times the log-on attempt out once.
    frame->SetLogonGuard(true);
    RunFor(3000);
    EXPECT_EQ(std::count(logon.calls.begin(), logon.calls.end(), "logon timeout"), 1);
    RunFor(6000);
    EXPECT_EQ(std::count(logon.calls.begin(), logon.calls.end(), "logon timeout"), 1);
}

TEST_F(MainFrameTest, AGoldTransferIsToldWithTheUserFirstOrTheOtherPartyFirst)
{
    CreateFrame("[GameFrame]\n");
    SelfUserRecord& self = GetSelfUserRecord();
    self.dwUserID = 42;
    self.dwGameID = 800001;
    std::snprintf(self.szNickName, sizeof self.szNickName, "%s", "玩家");
    CClientConfig::ScoreForm& form = CClientConfig::GetInstance().GetScoreForm();
    form = CClientConfig::ScoreForm{};
    form.values[1] = 800002;  // the other party
    form.values[2] = 5000;    // the amount
    form.values[3] = 7;
    form.values[4] = 99;
    std::snprintf(form.texts[0], sizeof form.texts[0], "%s", "对方");
    std::snprintf(form.texts[1], sizeof form.texts[1], "%s", "转账备注");
    Events();
    // The record's flag (its first value) chooses the order: 0 the user first.
    frame->SendMessage(CMainFrame::kMsgSendGoldSuccess, 0, 0);
    form.values[0] = 1;
    frame->SendMessage(CMainFrame::kMsgSendGoldSuccess, 0, 0);
    EXPECT_EQ(Events(), (std::vector<std::string>{"SEND_GOLD_SUCCESS 800001 玩家 800002 对方 5000 转账备注 7 99",
                                                  "SEND_GOLD_SUCCESS 800002 对方 800001 玩家 5000 转账备注 7 99"}));
    form = CClientConfig::ScoreForm{};
}

TEST_F(MainFrameTest, AMembershipCardChangesTheMembershipAndTheRoomsOfItsServerShowTheUser)
{
    SetDataTableFolder(win32::Utf8ToGbk(TARNWICK_DATA_DIR));  // a path of the program's text
    RegisterLuaFunctions(state, GeneralLuaFunctions());
    CreateFrame("[GameFrame]\n");
    SelfUserRecord& self = GetSelfUserRecord();
    self.dwUserID = 42;
    self.cbMemberOrder = 1;
    const std::int64_t later = static_cast<std::int64_t>(std::time(nullptr)) + 100 * 86400;
    self.tMemberExpiry = later;
    CStandInRoom* shows = OpenRoom(9);
    CStandInRoom* plain = OpenRoom(9);
    CStandInRoom* other = OpenRoom(8);
    ASSERT_TRUE(shows != nullptr && plain != nullptr && other != nullptr);
    shows->m_wRoomTypeFlags = 0x0001;
    other->m_wRoomTypeFlags = 0x0001;
    for (CStandInRoom* room : {shows, plain, other})
        room->m_Users[42] = RoomUserView{};
    Events();

    // The blue card (order 1, 30 days) used by a blue member: one card's days more, though
    // two are left in the bag.
    ItemUsedRecord used;
    used.dwUserID = 42;
    used.dwItemID = 30001;
    used.dwCount = 2;
    used.dwServerID = 9;
    frame->OnItemUsed(used);
    EXPECT_EQ(self.tMemberExpiry, later + 30 * 86400);
    EXPECT_EQ(self.cbMemberOrder, 1);
    EXPECT_EQ(Events(), std::vector<std::string>{"UPDATE_MEMBER_ORDER 1"});
    Run("date = GetMemberOverDate()");
    char expected[32];
    const std::time_t end = static_cast<std::time_t>(self.tMemberExpiry);
    std::tm local{};
    ASSERT_NE(localtime_r(&end, &local), nullptr);
    std::strftime(expected, sizeof expected, "%Y-%m-%d", &local);
    EXPECT_EQ(Global("date"), expected);
    // Only the room of the record's server that shows item use hears of the user.
    EXPECT_EQ(shows->Requests(), (std::vector<std::string>{"NotifyUserChanged 42", "OnUserGoldChanged"}));
    EXPECT_TRUE(plain->Requests().empty());
    EXPECT_TRUE(other->Requests().empty());

    // A member of another order: the card's order, its days from now.
    self.cbMemberOrder = 3;
    self.tMemberExpiry = later;
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
    frame->OnItemUsed(used);
    const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));
    EXPECT_EQ(self.cbMemberOrder, 1);
    EXPECT_GE(self.tMemberExpiry, before + 30 * 86400);
    EXPECT_LE(self.tMemberExpiry, after + 30 * 86400);
    EXPECT_EQ(Events(), std::vector<std::string>{"UPDATE_MEMBER_ORDER 1"});

    // Another item changes no membership; its rooms still show the user anew.
    const std::int64_t expiry = self.tMemberExpiry;
    used.dwItemID = 40003;
    used.dwServerID = 8;
    frame->OnItemUsed(used);
    EXPECT_EQ(self.tMemberExpiry, expiry);
    EXPECT_EQ(self.cbMemberOrder, 1);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(other->Requests(), (std::vector<std::string>{"NotifyUserChanged 42", "OnUserGoldChanged"}));

    // The walk ends at the first such room without the user.
    shows->m_Users.clear();
    plain->m_wRoomTypeFlags = 0x0001;
    used.dwServerID = 9;
    frame->OnItemUsed(used);
    EXPECT_EQ(shows->Requests().size(), 4u) << "twice notified, by the two cards";
    EXPECT_TRUE(plain->Requests().empty());
}

TEST_F(MainFrameTest, AnInstalledGameHandsItsRoomsToTheGameListAgain)
{
    CreateFrame("[GameFrame]\n");
    CGameListTree tree;
    CGameListData& list = GetGameListData();
    list.Initialize(&tree);
    AddGame(911, 912);
    CGameListKindItem* game = list.FindKind(912);
    ASSERT_NE(game, nullptr);
    game->SetOnLineCount(0);  // the list outlives the test: a run before may have summed it
    tagGameServer rooms[3];
    rooms[0].wKindID = rooms[1].wKindID = 912;
    rooms[0].wServerID = 1;
    rooms[0].dwOnLineCount = 12;
    rooms[1].wServerID = 2;
    rooms[1].dwOnLineCount = 30;
    rooms[2].wKindID = 913;  // a room of a game the list does not hold
    list.InsertServers(rooms, 3);
    ASSERT_EQ(game->GetKindInfo().dwOnLineCount, 0u) << "rooms arriving do not sum their game";

    frame->SendMessage(CMainFrame::kMsgGameDownloaded, 912, 0);
    EXPECT_EQ(game->GetKindInfo().dwOnLineCount, 42u);
    list.DetachSink(&tree);
}

TEST_F(MainFrameTest, WhatPagesCallReachesTheFrameThroughTheBindings)
{
    CreateFrame("[GameFrame]\n");
    CLobbyWebHost& host = GetLobbyWebHost();
    host.SetMainWindow(frame->GetSafeHwnd());
    SetWebBindingHost(&host);
    wke::ClearBindings();
    BindJsFunctions();
    CLogonManager::GetInstance().Reset();
    Events();
    auto page = [](const char* name, std::vector<std::string> texts) {
        std::vector<wke::JsArgument> args;
        for (const auto& text : texts)
            args.push_back(wke::JsArgument::String(win32::GbkToUtf16(text)));
        EXPECT_TRUE(wke::Invoke(wke::BindingKind::Function, name, std::move(args))) << name;
    };
    page("js_MessgeBox", {"网页消息"});
    page("js_UserLogonSucess", {"网页帐号", "token"});
    RunFor(100);
    EXPECT_EQ(Events(), (std::vector<std::string>{"SHOW_ERROR_STR 10 网页消息", "HIDE_SDO_LOGIN 0"}));
    EXPECT_EQ(logon.calls.back(), "saved logon");
    EXPECT_EQ(CLogonManager::GetInstance().GetWebAccount(), "网页帐号");
    // The page's way back to the log-on card ends the sign-in, which forgets the account the
    // page handed over.
    page("js_BackToLogon", {});
    RunFor(100);
    EXPECT_EQ(Events(), (std::vector<std::string>{"UPDATE_USER_INFO  0 0 0 1 0 0 100000000 0", "BACK_TO_RELOGON"}));
    EXPECT_EQ(logon.calls.back(), "clear account");
    EXPECT_TRUE(CLogonManager::GetInstance().GetWebAccount().empty());
    SetWebBindingHost(nullptr);
    wke::ClearBindings();
    host.SetMainWindow(nullptr);
}

// The room walk of AutoConnect: each room of the list once, for the user who logged on.
class AutoConnectTest : public MainFrameTest {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        // The game list lives for the whole run, so rooms that earlier tests of this process
        // put into it are walked too: what is expected is read from the list itself.
        CreateFrame("[GameFrame]\n");
        CGameListData& list = GetGameListData();
        AddGame(901, 902);
        tagGameServer rooms[2];
        rooms[0].wKindID = rooms[1].wKindID = 902;
        rooms[0].wServerID = 1;
        rooms[1].wServerID = 2;
        list.InsertServers(rooms, 2);
        ASSERT_NE(list.FindServer(902, 1), nullptr);
        ASSERT_NE(list.FindServer(902, 2), nullptr);
        count = list.GetServerCount();
        host = dynamic_cast<CRoomHostStandIn*>(frame->RoomHost());
        ASSERT_NE(host, nullptr);
        SignIn();
        Events();
    }
    static void SignIn()
    {
        SelfUserRecord& user = GetSelfUserRecord();
        user.dwUserID = 10001;
        user.dwGameID = 800001;
    }
    // The rooms of the list from `first`, as the walk enters them.
    static std::vector<std::string> Rooms(int first, int end)
    {
        std::vector<std::string> lines;
        for (int index = first; index < end; ++index) {
            const tagGameServer& room = GetGameListData().GetServerItem(index)->GetServerInfo();
            lines.push_back("EnterGameRoom " + std::to_string(room.wKindID) + " " + std::to_string(room.wServerID));
        }
        return lines;
    }
    // The rooms entered since the last look.
    std::vector<std::string> Entered()
    {
        std::vector<std::string> lines;
        const std::vector<std::string> requests = host->Requests();
        for (std::size_t i = seen; i < requests.size(); ++i)
            if (requests[i].rfind("EnterGameRoom ", 0) == 0)
                lines.push_back(requests[i]);
        seen = requests.size();
        return lines;
    }

    int count = 0;
    CRoomHostStandIn* host = nullptr;
    std::size_t seen = 0;
};

TEST_F(AutoConnectTest, EachRoomOfTheGameListIsEnteredOnceInTurn)
{
    frame->StartAutoConnect();
    RunFor(2900);
    EXPECT_TRUE(Entered().empty());
    // Every 3000 ms the next room; the tick past the last one ends the walk.
    RunFor(3000 * count + 100);
    EXPECT_EQ(Entered(), Rooms(0, count));
    RunFor(60000);
    EXPECT_TRUE(Entered().empty()) << "the walk does not begin again";

    // The next log-on walks from the first room again.
    frame->StartAutoConnect();
    RunFor(3000 * 2 + 100);
    EXPECT_EQ(Entered(), Rooms(0, std::min(count, 2)));
}

// Whoever ends the sign-in ends the walk: nothing is entered for nobody, and nothing tells
// the log-on card "你还没有登录" every few seconds.
TEST_F(AutoConnectTest, TheWalkEndsWithTheSignIn)
{
    const struct {
        const char* how;
        std::function<void(CMainFrame&)> end;
    } cases[] = {
        {"log-off", [](CMainFrame& f) { f.ResetAfterLogout(); }},
        {"pushed out or refused (the user record cleared)", [](CMainFrame&) { GetSelfUserRecord().Clear(); }},
    };
    ASSERT_GE(count, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        SignIn();
        frame->StartAutoConnect();
        RunFor(3000 + 100);
        EXPECT_EQ(Entered(), Rooms(0, 1));
        c.end(*frame);
        Events();  // the log-off's own
        RunFor(60000);
        EXPECT_TRUE(Entered().empty());
        EXPECT_TRUE(Events().empty()) << "no notice";
        EXPECT_TRUE(boxes.empty());

        // A log-on after it walks from the first room again.
        SignIn();
        frame->StartAutoConnect();
        RunFor(3000 + 100);
        EXPECT_EQ(Entered(), Rooms(0, 1));
        frame->ResetAfterLogout();
        Events();
    }
}

// Every road by which a sign-in ends, through the program's own lobby service on the frame
// and its fake socket: each ends it as the user's log-off does. The rooms close, the user is
// shown cleared, the scripts go back to the log-on card; then for 60 s of the clock nothing
// connects the lobby, no lobby log-on (27/2) goes out and no room is entered; and the next
// log-on sends exactly one 27/2, of its own user.
class SignInEndTest : public MainFrameTest {
protected:
    void SetUp() override
    {
        MainFrameTest::SetUp();
        CLobbyService::Environment environment;
        environment.clock = &clock;
        environment.machineId = [] { return std::string("0a1b2c3d4e5f60718293a4b5c6d7e8f9"); };
        environment.accountChanges = &changes;
        lobby = std::make_unique<CLobbyService>(environment);
        serviceLink = lobby.get();
        CreateFrame("[GameFrame]\n");
        RegisterLogOnAccountLuaApi(state);
        AddGame(911, 912);
        tagGameServer room;
        room.wKindID = 912;
        room.wServerID = 1;
        GetGameListData().InsertServers(&room, 1);
        host = dynamic_cast<CRoomHostStandIn*>(frame->RoomHost());
        ASSERT_NE(host, nullptr);
        // The notice of a log-on elsewhere is answered only when the test says so: its answer
        // waits for a Qt loop, which the frame's messages do not run.
        previousHook = Kavrel::SetMessageBoxHook([](const Kavrel::tagMesssageBox&) { return IDOK; });
    }
    void TearDown() override
    {
        for (unsigned id : Kavrel::OpenMessageBoxes())
            Kavrel::WithdrawMessageBox(id);
        Kavrel::SetMessageBoxHook(previousHook);
        frame.reset();
        lobby.reset();
        MainFrameTest::TearDown();
    }

    // A log-on as the log-on window completes one: the user record, the lobby server's
    // address, the lobby connected for this user; then the room walk and a room of its own.
    void SignIn(std::uint32_t userId)
    {
        SelfUserRecord& self = GetSelfUserRecord();
        self.Clear();
        self.dwUserID = userId;
        self.dwGameID = 800000 + userId;
        std::snprintf(self.szNickName, sizeof self.szNickName, "%s", "玩家");
        std::snprintf(self.szPassword, sizeof self.szPassword, "%s", "e10adc3949ba59abbe56e057f20f883e");
        logon.loggedOn = true;
        frame->SetPropertyServerAddress("10.2.0.1");
        frame->ConnectPropertyServer();
        if (socket.status == SOCKET_STATUS_CONNECTING)
            socket.Accept();
        frame->StartAutoConnect();
        ASSERT_NE(OpenRoom(7), nullptr);
    }
    // The lobby log-ons sent so far, by the user id each carries.
    std::vector<std::uint32_t> LobbyLogons() const
    {
        std::vector<std::uint32_t> ids;
        for (const auto& sent : socket.sent) {
            if (sent.main != 27 || sent.sub != 2)
                continue;
            CRecordReader in(sent.data.data(), sent.data.size());
            in.Skip(8);
            ids.push_back(in.U32());
        }
        return ids;
    }
    std::size_t RoomsEntered() const
    {
        const std::vector<std::string> requests = host->Requests();
        return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [](const std::string& line) {
            return line.rfind("EnterGameRoom ", 0) == 0;
        }));
    }

    CAccountChanges changes;
    std::unique_ptr<CLobbyService> lobby;
    CRoomHostStandIn* host = nullptr;
    Kavrel::MessageBoxHook previousHook;
};

TEST_F(SignInEndTest, EveryRoadEndsTheSignInAsTheLogOffDoes)
{
    const std::string cleared = "UPDATE_USER_INFO  0 0 0 1 0 0 100000000 0";
    const struct {
        const char* road;
        std::function<void()> end;
        std::vector<std::string> told;  // the road's own words after the frame's events
    } roads[] = {
        {"the user's log-off (the running game's question answered)",
         [this] { Run("ChangeAccount(false)"); }, {}},
        {"an administrator's kick (30/6)", [this] { socket.Deliver(30, 6); },
         {"SHOW_ERROR_STR 10 你已经被管理员踢下线！"}},
        {"a log-on elsewhere (27/110)", [this] { socket.Deliver(27, 110); }, {}},
        {"a refused version (27/104)", [this] { socket.Deliver(27, 104, {0, 0}); },
         {"SHOW_ERROR_STR 0 游戏大厅版本过旧，请安装新版本的游戏大厅后再登录！"}},
        {"a room server's log-off (the room host's ForceLogOff ends it here)",
         [this] { frame->EndSignIn(); }, {}},
        {"a page's way back to the log-on card",
         [this] { frame->SendMessage(CMainFrame::kMsgBackToRelogon, 0, 0); }, {}},
    };
    std::uint32_t userId = 10001;
    SignIn(userId);
    ASSERT_EQ(LobbyLogons(), std::vector<std::uint32_t>{userId});
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        RunFor(3100);  // a room of the walk entered
        ASSERT_GT(RoomsEntered(), 0u);
        const std::size_t attempts = socket.attempts.size(), logons = LobbyLogons().size();
        const std::size_t entered = RoomsEntered();
        ASSERT_TRUE(lobby->ChangeLogonPassword("123456", "654321"));  // waits for its answer
        ASSERT_EQ(changes.Count(), 1u);
        Events();

        r.end();
        const std::vector<std::string> events = Events();
        const auto at = std::find(events.begin(), events.end(), cleared);
        ASSERT_NE(at, events.end()) << "the self panel shows nobody";
        const std::vector<std::string> after(at, events.end());
        std::vector<std::string> expected{cleared, "BACK_TO_RELOGON"};
        expected.insert(expected.end(), r.told.begin(), r.told.end());
        EXPECT_EQ(after, expected);
        EXPECT_TRUE(host->HasNoRoom());
        EXPECT_FALSE(GetSelfUserRecord().IsLoggedOn());
        EXPECT_EQ(socket.status, SOCKET_STATUS_IDLE) << "the lobby connection closed";
        EXPECT_EQ(changes.Count(), 0u) << "an account change waits for an answer that cannot come";
        logon.loggedOn = false;  // the frame closed the log-on window's connection

        // A late request of the ended sign-in (a panel's, a timer's) connects nothing.
        EXPECT_FALSE(lobby->LogonGetGold(1));
        RunFor(60000);
        EXPECT_EQ(socket.attempts.size(), attempts) << "the lobby connected again";
        EXPECT_EQ(LobbyLogons().size(), logons) << "a lobby log-on for nobody";
        EXPECT_EQ(RoomsEntered(), entered) << "the room walk went on";
        EXPECT_FALSE(frame->IsClosing());

        // The next log-on: one attempt, one lobby log-on, its own user's.
        ++userId;
        SignIn(userId);
        EXPECT_EQ(socket.attempts.size(), attempts + 1);
        const std::vector<std::uint32_t> sent = LobbyLogons();
        EXPECT_EQ(sent.size(), logons + 1);
        EXPECT_EQ(sent.back(), userId);
    }
    // The notice of the log-on elsewhere closes (answered, or at the end of its count-down):
    // the lobby stays for the user who logged on since.
    for (unsigned id : Kavrel::OpenMessageBoxes())
        Kavrel::AnswerMessageBox(id, IDOK);
    RunFor(100);
    EXPECT_FALSE(frame->IsClosing());
}

TEST_F(MainFrameTest, ServerListsOfTheIniReachTheResolverWithinItsBounds)
{
    const std::string longest(259, 'a');
    const std::string tooLong(260, 'b');
    CreateFrame(("[LOGON]\nServerIP=" + longest + "," + tooLong + ",10.0.0.1\n").c_str());
    CHostResolver& resolver = frame->Resolver();
    ASSERT_EQ(resolver.GetHostCount(), 2);
    EXPECT_EQ(resolver.GetHostName(0), longest);
    EXPECT_EQ(resolver.GetHostName(1), "10.0.0.1");
    EXPECT_EQ(resolver.GetHostState(1), 1u);
}

TEST_F(MainFrameTest, DownloadsTakeOnlyPlainNamesAndEveryEndedMissionIsRetired)
{
    CreateFrame("[GameFrame]\n");
    EXPECT_FALSE(frame->DownLoadClient("../../bin/sh", nullptr, 7, 1, 0));
    EXPECT_FALSE(frame->DownLoadClient("斗地主", "a/b.exe", 7, 1, 0));
    EXPECT_EQ(frame->Downloads().GetMissionCount(), 0);
    Events();
    // No download server is known: the mission fails at once and reports its end.
    ASSERT_TRUE(frame->DownLoadClient("斗地主", nullptr, 7, 1, 0));
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([this] {
        for (const auto& line : Events())
            if (line.rfind("DOWN_LOAD_END", 0) == 0)
                return true;
        return false;
    }));
    EXPECT_EQ(frame->Downloads().GetMissionCount(), 0) << "retired after its end";
    EXPECT_TRUE(folder.Exists("DownLoad"));
}

TEST_F(MainFrameTest, WhatTheInstallStepCouldNotDoStaysOnScreen)
{
    ClearDownLoadServers();
    TestSupport::CHttpServer http;
    TestSupport::HttpAnswer lobby;
    lobby.body = "MZ: a new lobby for another system";
    http.Route("/down/Tarnwick.exe", lobby);
    CreateFrame(("[Download]\nServerIP=" + http.HostPort() + "\n").c_str());
    ASSERT_TRUE(frame->RestartResolver());
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([] { return GetDownLoadServerCount() == 1; }));
    Events();
    // The lobby's own new version (kind 0, no file): fetched, never run here.
    ASSERT_TRUE(frame->DownLoadClient("游戏大厅", nullptr, 0, 1, 0));
    std::vector<std::string> shown;
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] {
        for (const auto& line : Events())
            if (line.rfind("SHOW_ERROR_STR", 0) == 0)
                shown.push_back(line);
        return !shown.empty();
    }));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("SHOW_ERROR_STR 0 游戏大厅的新版本已下载到", 0), 0u) << shown[0];
    EXPECT_EQ(http.CountRequests("/down/Tarnwick.exe"), 1);
    EXPECT_EQ(frame->Downloads().GetMissionCount(), 0);
    ClearDownLoadServers();
}

// A game's package as a download server has it, each entry stored as it is after a stand-in
// program: the game's program (an ELF executable), its version, and `dataSize` bytes of data.
std::string StoredGamePackage(const std::string& program, const char* version, std::size_t dataSize,
                              std::uint32_t kindId)
{
    std::ifstream elf("/bin/true", std::ios::binary);
    const std::vector<std::pair<std::string, std::string>> entries = {
        {program, std::string(std::istreambuf_iterator<char>(elf), {})},
        {program + ".ver", version},
        {"Res\\" + program + "\\data.bin", std::string(dataSize, 'd')},
    };
    std::string package = "stand-in program";
    const auto first = static_cast<std::uint32_t>(package.size());
    for (const auto& [name, content] : entries) {
        std::string head(80, '\0');
        head.replace(0, name.size(), name);
        package += head;
        LittleEndian::AppendU32(package, static_cast<std::uint32_t>(content.size()));
        LittleEndian::AppendU32(package, 0);  // stored as it is
        package += content;
    }
    for (std::uint32_t word : {0x45585443u, first, 3u, static_cast<std::uint32_t>(package.size() + 20), kindId})
        LittleEndian::AppendU32(package, word);
    return package;
}

// The scenario of a full program folder, on a tmpfs of 320 KB mounted at `program`: a game's
// package fits there once, not twice, so the download succeeds and the unpacking does not.
// The user double-clicks the game's room (the interface's script call); the frame downloads.
void MainFrameTest::FullProgramFolder(testsupport::ScratchMount& mount, const std::string& program)
{
    ClearDownLoadServers();
    TestSupport::CHttpServer http;
    const std::string landPackage = StoredGamePackage("LandVD", "1.2.0.0\n", 160 * 1024, 10);
    const std::string chessPackage = StoredGamePackage("Chess", "1.2.0.0\n", 160 * 1024, 11);
    // The server names its files' versions, so that a package kept on the disk can be proven
    // to be still the server's.
    TestSupport::HttpAnswer answer;
    answer.body = landPackage;
    answer.etag = "\"land-1.2\"";
    http.Route("/down/LandVD.exe", answer);
    answer.body = chessPackage;
    answer.etag = "\"chess-1.2\"";
    http.Route("/down/Chess.exe", answer);
    // Chess is installed at an older version than its rooms ask for; it prints what it is.
    std::filesystem::create_directories(program + "/Res/Chess");
    std::ofstream(program + "/Chess") << "#!/bin/sh\necho the older chess\n";
    ::chmod((program + "/Chess").c_str(), 0755);
    std::ofstream(program + "/Chess.ver") << "1.0.0.0\n";
    std::ofstream(program + "/Res/Chess/data.bin") << "older data";

    std::vector<std::string> entered;
    auto parts = MakeParts();
    parts.programFolder = program;
    parts.createRoomHost = [program, &entered] {
        RoomHostParts host;
        host.base = ProgramRoomEnvironment();
        host.base.programFolder = win32::Utf8ToGbk(program);
        host.createRoom = [&entered](const tagGameServer& server, const tagGameKind*, RoomEnvironment) {
            entered.push_back(std::to_string(server.wKindID) + "/" + std::to_string(server.wServerID));
            return std::unique_ptr<IRoomHolder>();
        };
        return std::make_unique<CRoomHost>(std::move(host));
    };
    std::ofstream(program + "/GameClient.INI") << "[Download]\nServerIP=" << http.HostPort() << "\n";
    frame = std::make_unique<CMainFrame>(std::move(parts));
    ASSERT_TRUE(frame->Create("vmplay", {0, 0, 1024, 740}));
    while (engine.RunDeferred()) {
    }
    ASSERT_TRUE(frame->RestartResolver());
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([] { return GetDownLoadServerCount() == 1; }));
    RegisterGameListRoomsMatchesLuaApi(state);
    CGameListData& list = GetGameListData();
    tagGameType type;
    type.wTypeID = 1;
    list.InsertTypes(&type, 1);
    const std::tuple<int, const char*, const char*> games[] = {{10, "斗地主", "LandVD.exe"}, {11, "象棋", "Chess.exe"}};
    for (const auto& [kindId, name, process] : games) {
        tagGameKind kind;
        kind.wTypeID = 1;
        kind.wKindID = static_cast<std::uint16_t>(kindId);
        kind.dwRequiredVersion = 0x01020000;
        std::snprintf(kind.szKindName, sizeof kind.szKindName, "%s", name);
        std::snprintf(kind.szProcessName, sizeof kind.szProcessName, "%s", process);
        list.InsertKinds(&kind, 1);
        tagGameServer room;
        room.wKindID = kind.wKindID;
        room.wServerID = 3;
        list.InsertServers(&room, 1);
    }
    GetSelfUserRecord().dwUserID = 1001;
    Events();
    // A double click on the game's room, as the interface makes it; the note it ends with.
    auto click = [&](int kindId) -> std::string {
        Run("EnterLockedRoom(CombineKindIDServerID(3, " + std::to_string(kindId) + "))");
        std::string note;
        EXPECT_TRUE(testsupport::RunNestedLoopUntil(
            [&] {
                bool ended = false;
                for (const std::string& line : Events()) {
                    if (line.rfind("SHOW_ERROR_STR", 0) == 0)
                        note = line;
                    ended = ended || line.rfind("DOWN_LOAD_END", 0) == 0;
                }
                return ended;
            },
            20000));
        return note;
    };
    auto fullNote = [&](const char* game) {
        return "SHOW_ERROR_STR 0 " + std::string(game) + "安装失败：文件夹" + win32::Utf8ToGbk(program) +
               "已满，请清理磁盘空间后重试。";
    };
    // The package kept in the download folder: its inode, 0 when there is none.
    auto kept = [&](const char* game) -> ino_t {
        struct stat info {};
        return ::stat((program + "/DownLoad/" + win32::GbkToUtf8(game) + ".EXE").c_str(), &info) == 0 ? info.st_ino : 0;
    };
    auto gameFiles = [&](const char* game) {
        std::string names;
        for (const char* name : {"", ".ver"})
            if (std::filesystem::exists(program + "/" + game + name))
                names += std::string(game) + name + " ";
        if (std::filesystem::exists(program + "/Res/" + game))
            names += "Res/" + std::string(game);
        return names;
    };
    auto staged = [&] {
        int count = 0;
        std::error_code error;
        for (const auto& e : std::filesystem::directory_iterator(program + "/.install", error))
            count += e.is_directory() ? 1 : 0;
        return count;
    };

    // The game that is not installed: downloaded, not unpacked; nothing of it stays, and the
    // next click offers it again and takes the package kept on the disk (the server answers
    // that its file has not changed).
    EXPECT_EQ(click(10), fullNote("斗地主"));
    const ino_t package = kept("斗地主");
    EXPECT_NE(package, 0u);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        if (attempt == 2) {
            EXPECT_EQ(click(10), fullNote("斗地主"));
        }
        EXPECT_EQ(gameFiles("LandVD"), "");
        EXPECT_EQ(staged(), 0);
        EXPECT_EQ(http.CountRequests("/down/LandVD.exe"), attempt);
        EXPECT_EQ(kept("斗地主"), package);
        EXPECT_EQ(frame->Downloads().GetMissionCount(), 0);
    }
    EXPECT_TRUE(entered.empty());
    // Room again: the next click installs it and enters the room.
    ASSERT_TRUE(mount.Resize("size=4m"));
    EXPECT_EQ(click(10), "");
    EXPECT_EQ(gameFiles("LandVD"), "LandVD LandVD.ver Res/LandVD");
    EXPECT_EQ(entered, std::vector<std::string>{"10/3"});
    EXPECT_EQ(kept("斗地主"), 0u) << "an installed package is not kept";

    // The older chess, with room for its new package but not for unpacking it: the older
    // version stays whole and runs, and the next click offers the new one again.
    // The room measured is the room there is: the download worker lets go of the package it
    // installed and removed (whose blocks it holds till then) a moment after the end is told.
    const auto holdsARemovedFile = [&program] {
        std::error_code error;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error)) {
            const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
            if (target.rfind(program + "/", 0) == 0 && target.size() > 10 &&
                target.compare(target.size() - 10, 10, " (deleted)") == 0)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return !holdsARemovedFile(); }, 20000));
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(program.c_str(), &disk), 0);
    const std::uint64_t room = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    std::ofstream(program + "/filler.bin") << std::string(room - chessPackage.size() - 64 * 1024, 'f');
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(click(11), fullNote("象棋"));
        EXPECT_EQ(gameFiles("Chess"), "Chess Chess.ver Res/Chess");
        std::ifstream version(program + "/Chess.ver");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(version), {}), "1.0.0.0\n");
        std::ifstream data(program + "/Res/Chess/data.bin");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(data), {}), "older data");
        EXPECT_EQ(testsupport::OutputOf({program + "/Chess"}), "the older chess\n");
        EXPECT_EQ(http.CountRequests("/down/Chess.exe"), attempt);
        EXPECT_EQ(staged(), 0);
    }
    EXPECT_EQ(entered, std::vector<std::string>{"10/3"});
    frame.reset();
    ClearDownLoadServers();
}

// Run by the test below in a mount namespace of its own, where it mounts the small program
// folder that nobody else sees.
TEST_F(MainFrameTest, DISABLED_FullProgramFolderInItsOwnMounts)
{
    testsupport::ScratchMount mount(folder / "program", "size=320k");
    ASSERT_TRUE(mount.Mounted()) << mount.Error();
    FullProgramFolder(mount, folder / "program");
}

// The probe: when the program folder filled while a game unpacked, the game's program and its
// version were in place already and the game counted as installed without its data; the
// download was never offered again.
TEST_F(MainFrameTest, AFullProgramFolderLeavesNoHalfGameAndTheNextClickOffersItAgain)
{
    testsupport::ChildTestOptions options;
    options.ownMounts = true;
    std::string why;
    const pid_t child = testsupport::StartChildTest("MainFrameTest.DISABLED_FullProgramFolderInItsOwnMounts", options,
                                                    &why);
    if (child > 0) {
        EXPECT_EQ(testsupport::WaitForChildTest(child), 0) << "the scenario failed in its own mount namespace (above)";
        return;
    }
    // Without a namespace: a tmpfs of this process's own, where it may mount one.
    testsupport::ScratchMount mount(folder / "program", "size=320k");
    if (!mount.Mounted())
        GTEST_SKIP() << "no small file system can be made here (" << why << "; mounting here: " << mount.Error() << ")";
    FullProgramFolder(mount, folder / "program");
}

// A lobby killed while it moved a newer version into place left the game half moved (the
// newer program in place, its older one aside, the rest not moved): the next lobby's start
// puts the older version back before any room is entered, and the dead install goes.
TEST_F(MainFrameTest, TheStartPutsBackAGameThatALobbyKilledInItsMoveLeftHalfMoved)
{
    folder.Write("LandVD.ver", "1.0.0.0\n");
    folder.Write("Res/LandVD/a.dat", "older data");
    folder.Write(".install/Cut0ff/moving", "LandVD\nLandVD.ver\nRes/LandVD/a.dat\n");
    folder.Write(".install/Cut0ff/old/0", "older program");
    folder.Write("LandVD", "newer program");
    folder.Write(".install/Cut0ff/files/LandVD.ver", "1.2.0.0\n");
    folder.Write(".install/Cut0ff/files/Res/LandVD/a.dat", "newer data");
    // Which file the move placed: only that one is taken back.
    folder.Write(".install/Cut0ff/placed", PlacedLine(folder / "LandVD") + "\n-\n-\n");
    CreateFrame(nullptr);
    EXPECT_EQ(folder.Read("LandVD"), "older program");
    EXPECT_EQ(folder.Read("LandVD.ver"), "1.0.0.0\n");
    EXPECT_EQ(folder.Read("Res/LandVD/a.dat"), "older data");
    EXPECT_FALSE(folder.Exists(".install/Cut0ff"));
}

TEST_F(MainFrameTest, MaximisingNeedsTheSettingAndTheCaptionCommandToggles)
{
    CreateFrame("[GameFrame]\nEnableMaxWindow=0\n");
    frame->SendMessage(WM_COMMAND, 1001, 0);
    EXPECT_FALSE(frame->IsMaximizedMark());
    GetFrameSettings().m_nEnableMaxWindow = 1;
    frame->SendMessage(WM_COMMAND, 1001, 0);
    EXPECT_TRUE(frame->IsMaximizedMark());
    frame->SendMessage(WM_COMMAND, 1001, 0);
    EXPECT_FALSE(frame->IsMaximizedMark());
}

TEST_F(MainFrameTest, TheEmoticonPickerClosesWhenAnythingElseIsClicked)
{
    CreateFrame("[GameFrame]\n");
    Skarn::setResourceFile("");
    Skarn::ISystemCore* gui = Skarn::Initialize(nullptr, nullptr, nullptr, "");
    ASSERT_NE(gui, nullptr);
    Skarn::WindowSys* windows = Skarn::getWindowSys();
    windows->SetRootName("Tarnwick");
    Skarn::Window* picker = windows->GetRootWindow()->AddChild("EMotion");
    Skarn::Window* face = picker->AddChild("Face3");
    Skarn::Window* chat = windows->GetRootWindow()->AddChild("Chat");
    windows->FireWindowEvent(Skarn::kWindowEventMouseDown, face);
    windows->FireWindowEvent(Skarn::kWindowEventMouseDown, picker);
    EXPECT_TRUE(picker->IsVisible());
    windows->FireWindowEvent(Skarn::kWindowEventMouseDown + 1, chat);
    EXPECT_TRUE(picker->IsVisible()) << "only mouse-down events";
    windows->FireWindowEvent(Skarn::kWindowEventMouseDown, chat);
    EXPECT_FALSE(picker->IsVisible());

    // The pending window of a web page is shown by name.
    GetLobbyWebHost().SetPendingWindowName("EMotion");
    frame->SendMessage(CMainFrame::kMsgShowPendingWindow, 0, 0);
    EXPECT_TRUE(picker->IsVisible());
    Skarn::UnInitialize(gui);
}

TEST_F(MainFrameTest, ASkinSetsPropertiesOfScriptWindowsByNameAndChild)
{
    Skarn::setResourceFile("");
    Skarn::ISystemCore* gui = Skarn::Initialize(nullptr, nullptr, nullptr, "");
    ASSERT_NE(gui, nullptr);
    Skarn::WindowSys* windows = Skarn::getWindowSys();
    windows->SetRootName("Tarnwick");
    Skarn::Window* logon = windows->GetRootWindow()->AddChild("Logon");
    Skarn::Window* title = logon->AddChild("Frame")->AddChild("Title");
    std::unique_ptr<ISkinGui> skin = CreateSkarnSkinGui();
    EXPECT_TRUE(skin->SetWindowProperty("Logon", "Title", "Text", "欢迎"));
    EXPECT_EQ(title->GetText(), "欢迎");
    EXPECT_TRUE(skin->SetWindowProperty("Logon", "", "Visible", "false"));
    EXPECT_FALSE(logon->IsVisible());
    EXPECT_FALSE(skin->SetWindowProperty("Nowhere", "", "Text", "x"));
    EXPECT_FALSE(skin->SetWindowProperty("Logon", "Missing", "Text", "x"));
    Skarn::UnInitialize(gui);
}

TEST_F(MainFrameTest, ClosingRunsInOrderOnceAndTheWindowGoesAfter1500Ms)
{
    CreateFrame("[GameFrame]\n");
    frame->Connection()->AddResolvedAddress(inet_addr("10.0.0.1"));
    frame->ConnectPropertyServer();  // an attempt is pending
    ASSERT_EQ(socket.status, SOCKET_STATUS_CONNECTING);
    ASSERT_TRUE(ShowWebPage(frame->GetSafeHwnd(), {0, 0, 400, 300}, "https://pages.invalid/logon.html"));
    frame->SendMessage(WM_CLOSE, 0, 0);
    frame->SendMessage(WM_CLOSE, 0, 0);  // twice is one closing
    EXPECT_EQ(GetWebPage(), nullptr) << "the browser goes with the frame";
    EXPECT_EQ(player.output.back(), "close") << "the music stops with the frame";
    EXPECT_EQ(std::count(player.output.begin(), player.output.end(), "close"), 1);
    EXPECT_TRUE(frame->IsClosing());
    EXPECT_FALSE(frame->IsCreated());
    EXPECT_EQ(socket.status, SOCKET_STATUS_IDLE);
    EXPECT_EQ(GetLobbyConnection(), frame->Connection());
    const std::string log = LogText();
    const std::vector<std::string> steps{"*** CMainFrame::OnClose *****", "Closing: rooms", "Closing: log-out",
                                         "Closing: downloads", "Closing: resolver", "Closing: options",
                                         "Closing: music and web page"};
    std::size_t at = 0;
    for (const auto& step : steps) {
        const std::size_t found = log.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << "\n" << log;
        at = found;
        EXPECT_EQ(log.find(step, found + 1), std::string::npos) << step << " twice";
    }
    // Nothing reconnects or times out while closing; the window goes after 1500 ms.
    RunFor(1400);
    EXPECT_TRUE(frame->IsWindow());
    EXPECT_EQ(socket.attempts.size(), 1u);
    clock.Advance(100);
    EXPECT_TRUE(QuitPosted());
    EXPECT_FALSE(frame->IsWindow());
    RunFor(10000);
    EXPECT_EQ(socket.attempts.size(), 1u);
    frame.reset();
    EXPECT_EQ(GetLobbyConnection(), nullptr);
    EXPECT_EQ(GetMainFrameLink(), nullptr);
    EXPECT_EQ(std::count(player.output.begin(), player.output.end(), "close"), 1) << "closed once";
}

// The server names of the settings are looked up when the frame is made; one look-up never
// answers. The other names are used meanwhile, the close does not wait for the hung one, nor
// does the frame's end, and its late answer reaches nothing: its thread ends by itself.
TEST_F(MainFrameTest, AHungLookUpOfAServerNameHoldsUpNeitherTheOtherNamesNorTheClose)
{
    auto names = std::make_shared<testsupport::HangingNameServer>(inet_addr("10.7.7.7"));
    const std::weak_ptr<testsupport::HangingNameServer> watch = names;
    auto returned = std::make_shared<std::atomic<int>>(0);  // hung look-ups that returned
    CThreadHostNameResolver::LookUp hungLookUp = [server = testsupport::HangingNameServer::LookUpOn(names),
                                                  returned](const std::string& name) {
        const std::uint32_t address = server(name);
        ++*returned;
        return address;
    };
    lookUp = [hungLookUp](const std::string& name) -> std::uint32_t {
        return name == "lobby.example" ? inet_addr("10.2.0.9") : hungLookUp(name);
    };
    startResolver = true;
    logon.loggedOn = true;
    CreateFrame("[LOGON]\nServerIP=logon.example\n[PROPERTY]\nServerIP=lobby.example\nServerPort=41000\n"
                "ServerPortCount=1\n");
    lookUp = {};
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return !socket.attempts.empty() && names->Asked() == 1; }));
    EXPECT_EQ(socket.attempts[0].address, inet_addr("10.2.0.9")) << "the lobby's name is used while the other hangs";
    EXPECT_EQ(frame->GetLogonServerTable().count, 0u);

    for (bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "the frame destroyed" : "the frame closed");
        const auto before = std::chrono::steady_clock::now();
        if (destroyed) {
            frame.reset();
        } else {
            frame->SendMessage(WM_CLOSE, 0, 0);
            RunFor(1500);
            EXPECT_FALSE(frame->IsWindow());
        }
        // A bound for a close that would otherwise wait for the look-up without end.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
        if (destroyed)
            break;
        EXPECT_NE(LogText().find("Closing: the look-up of logon.example is left behind; it ends by itself"),
                  std::string::npos);
        // Closed but not yet gone: the answer that comes now is dropped.
        names->Answer();
        ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return *returned == 1; }, 10000));
        testsupport::RunNestedLoopUntil([] { return false; }, 300);
        EXPECT_EQ(LogText().find("OnURLResolved,logon.example"), std::string::npos);
        EXPECT_EQ(frame->GetLogonServerTable().count, 0u);
        // Made again, with a look-up that hangs until the frame has gone.
        names->Hang();
        lookUp = hungLookUp;
        CreateFrame("[LOGON]\nServerIP=logon.example\n");
        lookUp = {};
        ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return names->Asked() == 2; }));
    }
    names->Answer();
    hungLookUp = {};
    names.reset();
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return watch.expired(); }, 10000)) << "the thread never ended";
    RunFor(100);
    EXPECT_EQ(LogText().find("OnURLResolved,logon.example"), std::string::npos);
}

// The window manager's close while a room's game runs asks the room host's question about
// it and closes nothing; the answer's yes closes through the scripts. Without a game it
// closes at once.
TEST_F(MainFrameTest, TheWindowManagersCloseAsksAboutARunningGameFirst)
{
    CreateFrame("[GameFrame]\n");
    auto* host = dynamic_cast<CRoomHostStandIn*>(frame->RoomHost());
    ASSERT_NE(host, nullptr);
    host->m_gameRunning = true;
    frame->OnFrameClose();
    RunFor(100);
    EXPECT_EQ(host->Requests().back(), "AskAboutRunningGame close");
    EXPECT_FALSE(frame->IsClosing());
    EXPECT_TRUE(frame->IsCreated());
    host->m_gameRunning = false;
    frame->OnFrameClose();
    RunFor(100);
    EXPECT_TRUE(frame->IsClosing());
}

TEST_F(MainFrameTest, TheFrameSizePumpRunsFromAnotherThreadUntilClosing)
{
    CreateFrame("[GameFrame]\n");
    std::atomic<bool> ended{false};
    std::thread pump([this, &ended] {
        CMainFrame::PumpFrameSizeChange(frame.get());
        ended = true;
    });
    // Each message renders one frame on the frame's own thread.
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([this] { return engine.frames >= 4; }));
    frame->SendMessage(WM_CLOSE, 0, 0);
    EXPECT_TRUE(testsupport::RunNestedLoopUntil([&ended] { return ended.load(); }));
    pump.join();
    const int frames = engine.frames;
    RunFor(1000);
    EXPECT_EQ(engine.frames, frames) << "closed: nothing more is rendered";
    CMainFrame::PumpFrameSizeChange(nullptr);  // nothing to pump
}

TEST(FrameSettings, DefaultsOfAnEmptyOrMissingIni)
{
    testsupport::TempFolder folder;
    folder.Write("empty.ini", "");
    folder.Write("other.ini", "[PLAZA]\nSomething=1\n");
    for (const char* name : {"missing.ini", "empty.ini", "other.ini"}) {
        SCOPED_TRACE(name);
        CIniDictionary ini;
        ini.Load(folder / name);
        CFrameSettings settings;
        settings.m_nSkinID = 99;  // Read starts from the defaults
        settings.Read(ini);
        const CFrameSettings defaults;
        EXPECT_EQ(settings.m_strUserPrivate, "vmplay");
        EXPECT_EQ(settings.m_nUserFaceWidth, 100);
        EXPECT_EQ(settings.m_nUserFaceHeight, 100);
        EXPECT_EQ(settings.m_nMainButton, 65535);
        EXPECT_EQ(settings.m_nEnableMaxWindow, 1);
        EXPECT_FALSE(settings.m_bNoTableLobby);
        EXPECT_EQ(settings.m_nFloatDividend, 1);
        EXPECT_EQ(settings.m_nChatNeedProp, 1);
        EXPECT_EQ(settings.m_nDefaultFrameWidth, 1024);
        EXPECT_EQ(settings.m_nUserFaceType, 0);
        EXPECT_EQ(settings.m_nGameHistory, 0);
        EXPECT_EQ(settings.m_nShowInOutMessage, 0);
        EXPECT_EQ(settings.m_nEnableTableAnimate, 0);
        EXPECT_EQ(settings.m_nGmShowNormal, 0);
        EXPECT_EQ(settings.m_nSendRevenue, 0);
        EXPECT_EQ(settings.m_nHideMatchUser, 0);
        EXPECT_EQ(settings.m_nMasterApp, 0);
        EXPECT_EQ(settings.m_nAutoConnect, 0);
        EXPECT_EQ(settings.m_nSkinID, 0);
        EXPECT_EQ(settings.m_nMaxHistoryItem, 3);
        EXPECT_EQ(settings.m_nShowRealUser, 0);
        EXPECT_EQ(settings.m_nOvikLobby, 0);
        EXPECT_EQ(settings.m_nInitMaxWindow, 1);
        EXPECT_EQ(settings.m_nSuccessLogonServer, 0);
        EXPECT_EQ(settings.m_nSuccessLogonServerType, 0);
        EXPECT_EQ(settings.m_nDiffuseColor, -1);
        EXPECT_EQ(settings.m_nAmbientColor, 0);
        EXPECT_EQ(settings.m_nDiffuseAlpha, 255);
        EXPECT_EQ(settings.m_strGlobalReplace, "");
        EXPECT_EQ(settings.m_nSound, -1);
        EXPECT_EQ(settings.m_nLobbyPortBase, 9920);
        EXPECT_EQ(settings.m_nLobbyPortCount, 3);
        EXPECT_EQ(settings.DiffuseArgb(), 0xFFFFFFFFu);
        std::string from, to;
        EXPECT_FALSE(settings.SplitGlobalReplace(from, to));
    }
}

TEST(FrameSettings, ColoursReplacementsAndPorts)
{
    testsupport::TempFolder folder;
    const struct {
        const char* ini;
        std::uint32_t diffuse;
        const char* replace;  // "from|to", or "" for none
        int portBase, portCount;
    } cases[] = {
        {"DiffuseColor=-1\nDiffuseAlpha=255\n", 0xFFFFFFFFu, "", 9920, 3},
        {"DiffuseColor=0xFF00FF00\nDiffuseAlpha=128\n", 0x8000FF00u, "", 9920, 3},
        {"[PLAZA]\nGlobalReplace=abc\n", 0xFFFFFFFFu, "", 9920, 3},
        {"[PLAZA]\nGlobalReplace=a,b,c\n", 0xFFFFFFFFu, "a|b,c", 9920, 3},
        {"[PROPERTY]\nServerPort=41000\nServerPortCount=1\n", 0xFFFFFFFFu, "", 41000, 1},
        {"[PROPERTY]\nServerPort=70000\nServerPortCount=9\n", 0xFFFFFFFFu, "", 9920, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        CIniDictionary ini;
        ASSERT_TRUE(ini.Load(folder.Write("GameClient.INI", std::string("[GameFrame]\n") + c.ini)));
        CFrameSettings settings;
        settings.Read(ini);
        EXPECT_EQ(settings.DiffuseArgb(), c.diffuse);
        std::string from, to;
        const bool split = settings.SplitGlobalReplace(from, to);
        EXPECT_EQ(split ? from + "|" + to : std::string(), c.replace);
        EXPECT_EQ(settings.m_nLobbyPortBase, c.portBase);
        EXPECT_EQ(settings.m_nLobbyPortCount, c.portCount);
    }
}

}  // namespace
