// One log-on attempt from its start to its end, on the log-on window with its own timers on
// a fake clock and its look-ups on threads of their own (the name server is the test's):
// each stage shows the progress with its Cancel until the attempt ends, each has a deadline
// that brings the log-on card back with a message, and what comes for an attempt that has
// ended (a reply, a connection, an address, a posted command) changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>

#include "foundation/ClientConfig.h"
#include "lobby/logon/RegisterForm.h"
#include "lobby/logon/UsersFile.h"
#include "lobby/SelfUserRecord.h"
#include "tests/lobby/logon/LogonWindowFixture.h"
#include "tests/support/HangingNameServer.h"
#include "tests/support/QtTestApp.h"

namespace {

using logonbytes::Bytes;
using logonbytes::kLogonRecord;

const std::vector<std::string> kEvents = {"START_STATUS_PROGRESS", "STOP_STATUS_PROGRESS", "SHOW_ERROR_STR",
                                          "SHOW_LOGIN_IN", "LOGON_SUCCESS"};

class LogonAttemptTest : public LogonWindowFixture {
protected:
    void SetUp() override
    {
        LogonWindowFixture::SetUp();
        CLogonManager::GetInstance().SetLogonWindow(plaza.get());
        auto& image = CClientConfig::GetInstance().UsersImage();
        std::memcpy(image.data() + UsersFile::kMachineIdOffset, "a0b1c2", 6);
        Record(kEvents);
    }
    void TearDown() override
    {
        // A look-up still hanging is let go; its thread ends by itself.
        names->Answer();
        LogonWindowFixture::TearDown();
    }
    CThreadHostNameResolver::LookUp LookUp() override { return testsupport::HangingNameServer::LookUpOn(names); }

    // Lets `ms` pass on the window timers' clock and handles what fell due.
    void Advance(std::uint64_t ms)
    {
        clock.Advance(ms);
        queue->PumpPending();
    }
    // The user's log-on: the progress shows, the posted command connects.
    void LogOn()
    {
        ASSERT_TRUE(CLogonManager::GetInstance().Logon("demo1", "123456", false));
        queue->PumpPending();
    }
    void Cancel()
    {
        plaza->PostMessage(WM_COMMAND, CPlazaWnd::kCommandCancel, 0);
        queue->PumpPending();
    }
    // A whole log-on that works.
    void LogOnToTheEnd(const Bytes& record = kLogonRecord)
    {
        LogOn();
        Connected();
        Reply(71, 100, record);
        Reply(72, 100, logonbytes::TypeListBody());
        Reply(71, 102, {});
    }
    static bool Has(const std::vector<std::string>& events, const std::string& event)
    {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    // The progress events among `events`.
    static std::vector<std::string> Progress(const std::vector<std::string>& events)
    {
        std::vector<std::string> progress;
        for (const std::string& event : events)
            if (event.rfind("START_STATUS_PROGRESS", 0) == 0 || event == "STOP_STATUS_PROGRESS")
                progress.push_back(event);
        return progress;
    }

    // The name server of the test: its look-ups hang until it is told to answer 10.0.0.9.
    std::shared_ptr<testsupport::HangingNameServer> names =
        std::make_shared<testsupport::HangingNameServer>(inet_addr("10.0.0.9"));
};

}  // namespace

// From the button to the list: each stage says what it does, each with the Cancel and with
// no time of its own (the pop-up stays until the attempt ends); the pop-up goes once, at the
// end of the list.
TEST_F(LogonAttemptTest, EveryStageShowsItsProgressWithCancelUntilTheAttemptEnds)
{
    CLogonManager::GetInstance().SetLogonServerText("logon.example");
    names->Answer();
    LogOn();
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return !socket.connects.empty(); }));
    EXPECT_EQ(socket.connects.front().first, inet_addr("10.0.0.9"));
    Connected();
    Reply(71, 100, kLogonRecord);
    Advance(50000);
    Reply(72, 100, logonbytes::TypeListBody());
    Reply(71, 102, {});
    EXPECT_TRUE(plaza->IsUserLoggedOn());
    EXPECT_EQ(Progress(Events()), (std::vector<std::string>{
                                      "START_STATUS_PROGRESS|正在连接服务器，请耐心等候1分钟...|0|true",
                                      "START_STATUS_PROGRESS|正在查找服务器[logon.example]的地址，请稍候...|0|true",
                                      "START_STATUS_PROGRESS|正在尝试连接指定的服务器[10.0.0.9]，请稍候...|0|true",
                                      "START_STATUS_PROGRESS|正在验证用户登录信息...|0|true",
                                      "START_STATUS_PROGRESS|正在读取服务器列表信息...|0|true",
                                      "STOP_STATUS_PROGRESS",
                                  }));

    // A guest's registration answered "the account exists" (71/104, code 5): the log-on
    // that follows keeps the pop-up up to the end of its list.
    plaza->CloseLogonConnection();
    GetSelfUserRecord().Clear();
    CLogonManager::GetInstance().SetLogonServerText("");
    Events();
    CreateGuestAccount(true, [] { return 7; });
    queue->PumpPending();
    Connected();
    Reply(71, 104, testsupport::WireLayout(168).U32(0, 5).Text(8, "GU777777").bytes);
    queue->PumpPending();
    Connected();
    Reply(71, 100, kLogonRecord);
    Reply(71, 102, {});
    EXPECT_TRUE(plaza->IsUserLoggedOn());
    const std::vector<std::string> progress = Progress(Events());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(std::count(progress.begin(), progress.end(), "STOP_STATUS_PROGRESS"), 1);
    EXPECT_EQ(progress.back(), "STOP_STATUS_PROGRESS");
}

// Each wait of an attempt ends at its deadline, back at the log-on card with its message,
// and nobody is signed in; the next log-on goes through.
TEST_F(LogonAttemptTest, EveryStageEndsAtItsDeadlineWithTheCardBack)
{
    struct Case {
        const char* name;
        std::function<void()> reach;  // from the log-on to the stage that waits
        std::uint64_t deadline;       // from the moment `reach` returns
        std::string message;
    };
    const Case cases[] = {
        {"a name look-up that hangs",
         [&] {
             CLogonManager::GetInstance().SetLogonServerText("logon.example");
             LogOn();
             ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return names->Asked() == 1; }));
         },
         CPlazaWnd::kLookUpDeadlineMs, "查找服务器[logon.example]的地址超时，请检查网络连接或选择其他服务器登录！"},
        {"a server that takes the request and says nothing",
         [&] {
             LogOn();
             Connected();
         },
         CPlazaWnd::kReplyDeadlineMs, "服务器没有响应，请稍后再试或选择其他服务器登录！"},
        {"a game list that comes slowly and never ends",
         [&] {
             LogOn();
             Connected();
             Reply(71, 100, kLogonRecord);
             // A reply within each minute: the server is not silent, only slow.
             for (int i = 0; i < 2; ++i) {
                 Advance(50000);
                 Reply(72, 100, logonbytes::TypeListBody());
             }
             Advance(CPlazaWnd::kListDeadlineMs - 100000 - 10000);
             Reply(72, 100, logonbytes::TypeListBody());
             Advance(9999);
         },
         1, "读取游戏列表超时，请稍后再试或选择其他服务器登录！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame.calls.clear();
        c.reach();
        Advance(c.deadline - 1);
        std::vector<std::string> events = Events();
        EXPECT_FALSE(Has(events, "STOP_STATUS_PROGRESS")) << "the progress stays while the attempt goes on";
        EXPECT_FALSE(Has(events, "SHOW_LOGIN_IN|true"));
        EXPECT_TRUE(plaza->IsLogonPending() || GetSelfUserRecord().dwUserID != 0);
        socket.closes = 0;
        Advance(1);
        events = Events();
        EXPECT_TRUE(Has(events, "STOP_STATUS_PROGRESS"));
        EXPECT_TRUE(Has(events, "SHOW_LOGIN_IN|true"));
        EXPECT_TRUE(Has(events, "SHOW_ERROR_STR|10|" + c.message));
        EXPECT_FALSE(plaza->IsLogonPending());
        EXPECT_FALSE(plaza->IsUserLoggedOn());
        EXPECT_EQ(GetSelfUserRecord().dwUserID, 0u) << "nobody is signed in";
        EXPECT_EQ(std::count(frame.calls.begin(), frame.calls.end(), "ConnectPropertyServer"), 0);
        // Nothing more comes of that attempt.
        Advance(CPlazaWnd::kListDeadlineMs);
        EXPECT_TRUE(Events().empty());

        // The next log-on (to the configured server) goes through.
        CLogonManager::GetInstance().SetLogonServerText("");
        LogOnToTheEnd();
        EXPECT_TRUE(plaza->IsUserLoggedOn());
        plaza->CloseLogonConnection();  // logged off
        GetSelfUserRecord().Clear();
        Events();
    }
}

// The look-up of a name that hangs is never waited for: Cancel brings the card back at once.
// The next attempt for the same name waits for the same look-up (no second thread); an
// answer that comes after its attempt ended is dropped, connecting nowhere.
TEST_F(LogonAttemptTest, AHungLookUpIsLeftBehindAndItsLateAnswerDropped)
{
    CLogonManager::GetInstance().SetLogonServerText("logon.example");
    LogOn();
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return names->Asked() == 1; }));
    Events();
    Cancel();
    std::vector<std::string> events = Events();
    EXPECT_TRUE(Has(events, "SHOW_LOGIN_IN|true"));
    EXPECT_TRUE(Has(events, "STOP_STATUS_PROGRESS"));
    EXPECT_FALSE(plaza->IsLogonPending());

    // Again: the same look-up is waited for, within the new attempt's own deadline.
    LogOn();
    Advance(CPlazaWnd::kLookUpDeadlineMs - 1);
    EXPECT_FALSE(Has(Events(), "SHOW_LOGIN_IN|true"));
    names->Answer();
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return !socket.connects.empty(); }));
    EXPECT_EQ(names->Asked(), 1) << "one look-up for both attempts";
    EXPECT_EQ(socket.connects.back().first, inet_addr("10.0.0.9"));
    Cancel();
    socket.connects.clear();

    // An answer for an attempt that has ended: dropped with a log line.
    names->Hang();
    CLogonManager::GetInstance().SetLogonServerText("other.example");
    LogOn();
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return names->Asked() == 2; }));
    Advance(CPlazaWnd::kLookUpDeadlineMs);
    EXPECT_TRUE(Has(Events(), "SHOW_ERROR_STR|10|查找服务器[other.example]的地址超时，请检查网络连接或选择其他服务器登录！"));
    names->Answer();
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] {
        return LogText().find("log-on server other.example: its address came after the attempt that asked ended, "
                              "dropped") != std::string::npos;
    }));
    EXPECT_TRUE(socket.connects.empty());
    EXPECT_TRUE(Events().empty());
}

// A reply belongs to the attempt that asked for it. After the attempt ended (the list loaded
// with the connection kept for the user's picture, cancelled by the user, refused by the
// server), a late log-on reply, refusal, list end, out-of-date notice or list changes nothing
// and is logged; a connection or a posted command of the ended attempt sends nothing. Then
// a second log-on goes through.
TEST_F(LogonAttemptTest, RepliesOfAnAttemptThatHasEndedChangeNothing)
{
    struct Ending {
        const char* name;
        std::function<void()> end;
        bool loggedOn;
    };
    const Ending endings[] = {
        {"loaded", [&] { LogOnToTheEnd(logonbytes::CustomFaceLogonRecord()); }, true},
        {"cancelled",
         [&] {
             LogOn();
             Connected();
             Cancel();
         },
         false},
        {"refused",
         [&] {
             LogOn();
             Connected();
             Reply(71, 101, logonbytes::RefusalBody(3, "密码错误"));
         },
         false},
    };
    struct Late {
        const char* name;
        std::uint16_t main, sub;
        Bytes body;
    };
    const Late lates[] = {
        {"71/100", 71, 100, kLogonRecord},
        {"71/101", 71, 101, logonbytes::RefusalBody(3, "密码错误")},
        {"71/102", 71, 102, {}},
        {"3/100", 3, 100, logonbytes::kOutOfDate},
        {"72/100", 72, 100, logonbytes::TypeListBody()},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        ending.end();
        ASSERT_EQ(plaza->IsUserLoggedOn(), ending.loggedOn);
        const std::uint32_t user = GetSelfUserRecord().dwUserID;
        ASSERT_EQ(user != 0, ending.loggedOn);
        const std::size_t types = GetGameListData().GetTypeCount();
        for (const Late& late : lates) {
            SCOPED_TRACE(late.name);
            Events();
            frame.calls.clear();
            socket.closes = 0;
            socket.sent.clear();
            EXPECT_TRUE(Reply(late.main, late.sub, late.body));
            EXPECT_TRUE(Events().empty());
            EXPECT_TRUE(frame.calls.empty());
            EXPECT_EQ(socket.closes, 0);
            EXPECT_EQ(plaza->IsUserLoggedOn(), ending.loggedOn);
            EXPECT_EQ(GetSelfUserRecord().dwUserID, user);
            EXPECT_EQ(GetGameListData().GetTypeCount(), types);
            EXPECT_NE(LogText().find("log-on server: " + std::string(late.name) + " of no running attempt dropped"),
                      std::string::npos);
        }
        // A connection that comes for it is not used.
        Connected();
        EXPECT_TRUE(socket.sent.empty());
        EXPECT_EQ(plaza->IsUserLoggedOn(), ending.loggedOn);

        // The next log-on goes through.
        plaza->CloseLogonConnection();
        GetSelfUserRecord().Clear();
        LogOnToTheEnd();
        EXPECT_TRUE(plaza->IsUserLoggedOn());
        EXPECT_EQ(GetSelfUserRecord().dwUserID, 10001u);
        plaza->CloseLogonConnection();
        GetSelfUserRecord().Clear();
    }

    // Cancelled before the posted command came: nothing connects.
    socket.connects.clear();
    ASSERT_TRUE(CLogonManager::GetInstance().Logon("demo1", "123456", false));
    plaza->WindowProc(WM_COMMAND, CPlazaWnd::kCommandCancel, 0);
    queue->PumpPending();
    EXPECT_TRUE(socket.connects.empty());
    EXPECT_FALSE(plaza->IsLogonPending());
}

// With a picture of the user's own the connection stays for it: 60 s, then it is closed and
// the user stays signed in.
TEST_F(LogonAttemptTest, TheFaceIsWaitedForBoundedly)
{
    LogOnToTheEnd(logonbytes::CustomFaceLogonRecord());
    ASSERT_TRUE(plaza->IsUserLoggedOn());
    ASSERT_FALSE(socket.sent.empty());
    EXPECT_EQ(socket.sent.back().sub, 4);
    Events();
    socket.closes = 0;
    Advance(CPlazaWnd::kReplyDeadlineMs - 1);
    EXPECT_EQ(socket.closes, 0);
    Advance(1);
    EXPECT_EQ(socket.closes, 1);
    EXPECT_TRUE(plaza->IsUserLoggedOn());
    EXPECT_TRUE(Events().empty());
    EXPECT_NE(LogText().find("no custom face within 60 s"), std::string::npos);

    // The server closes it first: no deadline is left behind.
    plaza->CloseLogonConnection();
    LogOnToTheEnd(logonbytes::CustomFaceLogonRecord());
    plaza->OnSocketClose(&socket, true);
    socket.closes = 0;
    Advance(CPlazaWnd::kReplyDeadlineMs);
    EXPECT_EQ(socket.closes, 0);
    EXPECT_TRUE(plaza->IsUserLoggedOn());
}
