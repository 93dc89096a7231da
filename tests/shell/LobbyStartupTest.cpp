// Start-up of the lobby with stand-ins for the desktop: the order of its steps, the
// single-instance rule, the settings' defaults and the end when the 3D engine cannot start.
#include "shell/AppGlobals.h"
#include "shell/LobbyApp.h"

#include "foundation/DBCFile.h"
#include "foundation/DataTables.h"
#include "foundation/Notice.h"
#include "platform/kavrel/MessageBox.h"

#include "platform/skarn/Logger.h"
#include "platform/skarn/SkarnCore.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/MessageQueue.h"
#include "tests/support/EnvironmentScope.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Each desktop-facing step of CLobbyApp is overridden to append its name to `steps` in call order.
// The instance check and the frame creation still reach the base class when asked, so the real
// frame is made and logs.
class RecordingLobbyApp : public CLobbyApp {
public:
    bool anotherInstance = false;
    // When false, IsAnotherInstanceRunning returns `anotherInstance` without touching any lock.
    bool realInstance = false;  // the real instance lock instead of `anotherInstance`
    // Whole vectors are compared against this, so a step added to start-up changes every expected
    // list.
    std::vector<std::string> steps;
    std::vector<std::string> messages;

protected:
    void InstallCrashFilter() override { steps.push_back("crash filter"); }
    bool IsAnotherInstanceRunning(const std::string& regPath, bool handOver) override
    {
        // " hand over" is appended only when the running instance is to be asked to come forward;
        // SingleInstanceRule searches the recorded steps for it.
        steps.push_back("instance " + regPath + (handOver ? " hand over" : ""));
        if (realInstance)
            return CLobbyApp::IsAnotherInstanceRunning(regPath, handOver);
        return anotherInstance;
    }
    void BindJsFunctions() override { steps.push_back("js"); }
    void LoadSkinAttributes() override { steps.push_back("skin attributes"); }
    void LoadGlobalOptions() override { steps.push_back("options"); }
    void SetRegistryKey(const char* key) override { steps.push_back(std::string("registry ") + key); }
    void InitGmCommandList() override { steps.push_back("gm list"); }
    void RemoveGmCommandList() override { steps.push_back("gm list removed"); }
    void RegisterFrameClass(const std::string& className) override { steps.push_back("class " + className); }
    // A fixed 1280x1024 work area gives the frame's top-left 128,142: (1280-1024)/2 and
    // (1024-740)/2, as in FrameRect's first case.
    void GetWorkArea(int& width, int& height) override
    {
        steps.push_back("work area");
        width = 1280;
        height = 1024;
    }
    // The class name and top-left are recorded, then the base class makes the frame, so OnCreate
    // and the failed 3D setup still happen and log.
    std::unique_ptr<CMainFrame> CreateMainFrame(const std::string& className, const FrameRect& rect) override
    {
        steps.push_back("frame " + className + " " + std::to_string(rect.left) + "," + std::to_string(rect.top));
        return CLobbyApp::CreateMainFrame(className, rect);
    }
    // The title is dropped; only the text is compared.
    void ShowMessage(const char* text, const char*) override { messages.push_back(text); }
};

class LobbyStartup : public ::testing::Test {
protected:
    // The program path points into the temporary folder, so the log and GameClient.INI are read
    // and written there.
    void SetUp() override
    {
        // The current folder is saved because one test changes it with chdir; TearDown goes back
        // to it.
        getcwd(m_previousFolder, sizeof m_previousFolder);
        AfxGetGlobals().SetProgramPath(folder / "Tarnwick");
    }
    void TearDown() override
    {
        // The logger is one object for the whole process; its log is stopped so the next test's
        // start opens its own.
        Skarn::Logger::Instance().StopLog();
        AfxGetGlobals().SetProgramPath("");
        chdir(m_previousFolder);
    }
    std::string Log() const { return folder.Read("Tarnwick.log"); }

    // QCoreApplication keeps references to argc and argv, so these members are declared before
    // `core`: they are built first and outlive it.
    int argc = 1;
    char name[9] = "Tarnwick";
    // By the C convention, argv ends with a null pointer.
    char* argv[2] = {name, nullptr};
    // No GUI application: the frame can have no window on screen, as without a display.
    QCoreApplication core{argc, argv};
    win32::CMessageQueue queue;
    testsupport::TempFolder folder;
    char m_previousFolder[4096] = {};
};

TEST_F(LobbyStartup, WithoutADisplayStartUpRunsInOrderAndEndsOnTheMissing3DEngine)
{
    RecordingLobbyApp app;
    app.SetCommandLine({"/UserToken:1", "x"});
    EXPECT_FALSE(app.InitInstance());
    // Code 1 marks the end on the failed 3D setup; a start that ends as the second instance leaves
    // 0.
    EXPECT_EQ(app.InitFailureCode(), 1);

    // A missing "GameClient.INI": OnlyOneInstance 0 (the name is taken, nobody is asked),
    // RegPath "vmplay".
    EXPECT_EQ(app.OnlyOneInstance(), 0);
    EXPECT_EQ(app.RegPath(), "vmplay");
    // "128,142" comes from the recording work area of 1280x1024 centring a 1024x740 frame.
    const std::vector<std::string> expected{"crash filter", "js", "instance vmplay", "registry MiravelGame", "skin attributes", "options",
                                            "class vmplay", "gm list", "work area", "frame vmplay 128,142"};
    EXPECT_EQ(app.steps, expected);

    std::string log = Log();
    std::size_t init = log.find("*** Initializing App*****");
    std::size_t cmd = log.find("Cmd:/UserToken:1 x");
    std::size_t create = log.find("*** CMainFrame::OnCreate *****");
    std::size_t failed = log.find("*** D3d setup Failed *****");
    // Each position is checked before the comparisons, since npos is the largest size_t and would
    // make them meaningless.
    ASSERT_NE(init, std::string::npos) << log;
    ASSERT_NE(cmd, std::string::npos) << log;
    ASSERT_NE(create, std::string::npos) << log;
    ASSERT_NE(failed, std::string::npos) << log;
    EXPECT_LT(init, cmd);
    EXPECT_LT(cmd, create);
    EXPECT_LT(create, failed);

    ASSERT_EQ(app.messages.size(), 1u);
    // The box shows the program's code-page text unchanged, while the log holds it converted to
    // UTF-8.
    EXPECT_STREQ(app.messages[0].c_str(), kNoDisplayText);
    // The reason is logged once; nothing of the GUI stays up.
    const std::string reason = win32::GbkToUtf8(kNoDisplayText);
    EXPECT_NE(log.find(reason), std::string::npos);
    // The first and last occurrences coincide only when the text appears exactly once.
    EXPECT_EQ(log.find(reason), log.rfind(reason));
    EXPECT_EQ(log.find("*** D3d setup Failed *****"), log.rfind("*** D3d setup Failed *****"));
    EXPECT_EQ(app.Engine().GetGuiCore(), nullptr);
    EXPECT_EQ(Skarn::GetSystemCore(), nullptr);

    // Steps are cleared so that only what ExitInstance does is compared.
    app.steps.clear();
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(app.steps, std::vector<std::string>{"gm list removed"});
}

TEST_F(LobbyStartup, TheLogAndTheSettingsAreTakenFromTheProgramFolderWhateverTheCurrentFolder)
{
    // CRLF line ends must read the same as bare LF ones.
    folder.Write("GameClient.INI", "[GameFrame]\r\nOnlyOneInstance=1\r\nRegPath=lobbyX\r\n");
    testsupport::TempFolder elsewhere;
    // The current folder is moved elsewhere, so any path taken relative to it would put the log
    // there.
    ASSERT_EQ(chdir(elsewhere.Path().c_str()), 0);

    RecordingLobbyApp app;
    // With OnlyOneInstance=1 and another instance reported, start-up ends before any frame is
    // made.
    app.anotherInstance = true;
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.OnlyOneInstance(), 1);
    EXPECT_EQ(app.RegPath(), "lobbyX");
    EXPECT_FALSE(elsewhere.Exists("Tarnwick.log"));
    EXPECT_NE(Log().find("*** Initializing App*****"), std::string::npos);
}

TEST_F(LobbyStartup, SingleInstanceRule)
{
    const struct {
        const char* ini;
        bool running;
        bool handOver;  // the running one is asked to come forward
        // The start stops at the instance check: no frame step, the "already run" log line,
        // failure code 0 and no message.
        bool endsAsSecond;
    } cases[] = {
        {"", true, false, false},                                            // default 0: any number run
        {"[GameFrame]\nOnlyOneInstance=0\n", true, false, false},
        {"[GameFrame]\nOnlyOneInstance=1\n", false, true, false},           // first instance
        {"[GameFrame]\nOnlyOneInstance=1\n", true, true, true},             // second instance
        {"[GameFrame]\nOnlyOneInstance=2\nRegPath=abc\n", true, true, true},  // any non-zero value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ini) + (c.running ? " running" : " alone"));
        // Write overwrites the file of the previous case; the folder and the log are shared by
        // every case.
        folder.Write("GameClient.INI", c.ini);
        RecordingLobbyApp app;
        app.anotherInstance = c.running;
        EXPECT_FALSE(app.InitInstance());  // no display: every path ends, one way or the other
        bool handOver = false, frame = false;
        for (const auto& step : app.steps) {
            handOver = handOver || step.find(" hand over") != std::string::npos;
            // rfind with position 0 tests whether the step begins with "frame ".
            frame = frame || step.rfind("frame ", 0) == 0;
        }
        EXPECT_EQ(handOver, c.handOver);
        // A frame step appears exactly when the start did not end as the second instance.
        EXPECT_EQ(frame, !c.endsAsSecond);
        std::string log = Log();
        EXPECT_EQ(log.find("*** OnlyOneInstance, already run *****") != std::string::npos, c.endsAsSecond);
        if (c.endsAsSecond) {
            EXPECT_EQ(app.InitFailureCode(), 0);
            EXPECT_NE(log.find("Cmd:"), std::string::npos);
            EXPECT_TRUE(app.messages.empty());
        }
    }
}

TEST_F(LobbyStartup, AStartWhileAnotherInstanceRunsAddsToItsLogInsteadOfEmptyingIt)
{
    const std::string earlier = "2026-01-01 10:00:00 the running instance's line\n";
    for (const char* ini : {"[GameFrame]\nOnlyOneInstance=1\n", "[GameFrame]\nOnlyOneInstance=0\n"}) {
        SCOPED_TRACE(ini);
        folder.Write("GameClient.INI", ini);
        // The log is rewritten before each case, so each start finds the earlier line again.
        folder.Write("Tarnwick.log", earlier);
        RecordingLobbyApp app;
        app.anotherInstance = true;
        EXPECT_FALSE(app.InitInstance());
        // The shared logger is stopped before the file is read and before the next case starts it
        // again.
        Skarn::Logger::Instance().StopLog();
        const std::string log = Log();
        // The log still begins with the earlier line, with or without the rule, because another
        // instance was reported running.
        EXPECT_EQ(log.rfind(earlier, 0), 0u) << log;
        const std::size_t init = log.find("*** Initializing App*****");
        const std::size_t cmd = log.find("Cmd:");
        ASSERT_NE(init, std::string::npos) << log;
        EXPECT_LT(init, cmd);
        // Only with the rule on is the "already run" line written, and it comes after the command
        // line.
        if (std::string(ini).find("=1") != std::string::npos) {
            EXPECT_LT(cmd, log.find("*** OnlyOneInstance, already run *****"));
        }
    }

    // Alone, the start begins a fresh log.
    folder.Write("GameClient.INI", "[GameFrame]\nOnlyOneInstance=1\n");
    folder.Write("Tarnwick.log", earlier);
    RecordingLobbyApp alone;
    // No other instance is reported here, so the earlier line is expected to be gone.
    EXPECT_FALSE(alone.InitInstance());
    Skarn::Logger::Instance().StopLog();
    EXPECT_EQ(Log().find(earlier), std::string::npos);
    EXPECT_NE(Log().find("*** Initializing App*****"), std::string::npos);
}

TEST_F(LobbyStartup, AFirstInstanceWithoutTheRuleStillAnswersALaterSingleInstanceStart)
{
    testsupport::TempFolder runtime;
    // The value is copied at once, since setenv may invalidate the pointer getenv returned.
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    const std::string kept = previous != nullptr ? previous : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    folder.Write("GameClient.INI", "[GameFrame]\nOnlyOneInstance=0\nRegPath=lobbyOne\n");
    {
        RecordingLobbyApp first;
        // The real lock is taken even though OnlyOneInstance=0 asks nothing of others.
        first.realInstance = true;
        first.InitInstance();  // ends without a display, holding the name
        win32::CSingleInstance later("lobbyOne");
        // A second claimant of the same registry path finds the name held and can still ask the
        // first to come forward.
        EXPECT_EQ(later.Acquire(), win32::CSingleInstance::Role::Second);
        EXPECT_TRUE(later.AskFirstToActivate());
    }
    if (previous != nullptr)
        ::setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

// A runtime folder that cannot be trusted (here a file) holds no lock: the name is held in
// the configuration folder, a later start finds it there, and the log says why.
TEST_F(LobbyStartup, ARuntimeFolderThatCannotBeTrustedLeavesTheLockToTheConfigurationFolder)
{
    testsupport::TempFolder home;
    // "runtime" is written as a file, so XDG_RUNTIME_DIR names something that is not a folder.
    const std::string runtime = home.Write("runtime", "");
    // The scope puts the variables back when it ends.
    testsupport::EnvironmentScope scope;
    scope.Set("XDG_RUNTIME_DIR", runtime);
    scope.Set("XDG_CONFIG_HOME", home / "config");
    folder.Write("GameClient.INI", "[GameFrame]\nOnlyOneInstance=0\nRegPath=lobbyTwo\n");
    RecordingLobbyApp first;
    first.realInstance = true;
    first.InitInstance();  // ends without a display, holding the name
    EXPECT_NE(Log().find("The single-instance lock is in the configuration folder: XDG_RUNTIME_DIR (" + runtime +
                         ") is not used: " + runtime + " is not a folder"),
              std::string::npos)
        << Log();
    // The lock file lies in a folder named after the program inside XDG_CONFIG_HOME.
    EXPECT_TRUE(home.Exists("config/Tarnwick/instance"));
    win32::CSingleInstance later("lobbyTwo");
    EXPECT_EQ(later.Acquire(), win32::CSingleInstance::Role::Second);
    EXPECT_TRUE(later.AskFirstToActivate());
}

// left is (width-1024)/2 and top is (height-740)/2, with right and bottom adding 1024 and 740; for
// example 1920x1050 gives 448,155 to 1472,895.
TEST(FrameRect, IsCentredInTheWorkAreaFromTheScreenOrigin)
{
    const struct {
        int width, height;
        FrameRect expected;
    } cases[] = {
        {1280, 1024, {128, 142, 1152, 882}},
        {1024, 740, {0, 0, 1024, 740}},
        {1920, 1050, {448, 155, 1472, 895}},
        {800, 600, {-112, -70, 912, 670}},    // narrower than the frame: negative left
        {1023, 739, {0, 0, 1024, 740}},       // -1 / 2 rounds toward zero
        {1021, 737, {-1, -1, 1023, 739}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        FrameRect r = ComputeFrameRect(c.width, c.height);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

// From start-up on, what the foundation's readers must tell the user (a data table that does
// not read) comes up as the lobby's message box; once the application object is gone, only
// the log hears it.
TEST_F(LobbyStartup, DataFileErrorsAreShownToTheUserFromStartUpOn)
{
    std::vector<std::string> boxes;
    // The hook takes the place of the message box and returns 1 as the answer; the previous hook
    // is restored at the end.
    const Kavrel::MessageBoxHook previous = Kavrel::SetMessageBoxHook([&boxes](const Kavrel::tagMesssageBox& box) {
        boxes.push_back(std::string(box.szTitle) + ":" + box.szText);
        return 1;
    });
    // The reader rejects this table as badly formed, while GameHelp.txt is never written and so
    // cannot be opened.
    const std::string items = folder.Write("GameItems.txt", "INT\tNUMBER\nid\tprice\n1\t2\n");
    const std::string help = folder / "GameHelp.txt";
    {
        RecordingLobbyApp app;
        EXPECT_FALSE(app.InitInstance());
        // Whatever start-up raised through the hook is dropped, so that only the two table reads
        // are compared.
        boxes.clear();
        CDBCFile table(kGameItemsTable.tableId);
        EXPECT_FALSE(LoadDataTable(table, kGameItemsTable, folder.Path()));
        CDBCFile missing(kGameHelpTable.tableId);
        EXPECT_FALSE(LoadDataTable(missing, kGameHelpTable, folder.Path()));
        EXPECT_EQ(boxes, (std::vector<std::string>{"错误提示:配置文件[" + items + "]格式不对！",
                                                   "错误提示:打开配置文件[" + help + "]失败！"}));
        EXPECT_NE(Log().find(win32::GbkToUtf8("[错误提示] 配置文件[" + items + "]格式不对！")), std::string::npos) << Log();
    }
    // The application object is gone by now, so the notice reaches only the log and the boxes stay
    // at two.
    ShowNotice("after the application", "notice");
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_NE(Log().find("[notice] after the application"), std::string::npos) << Log();
    Kavrel::SetMessageBoxHook(previous);
}

}  // namespace
