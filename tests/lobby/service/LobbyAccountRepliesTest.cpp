// Mains 27, 24 and 25: the lobby log-on notice, sign-in and awards, the user service; and
// the requests whose replies read what the service kept.
#include "tests/lobby/LobbyServiceFixture.h"

#include "platform/kavrel/MessageBox.h"
#include "platform/zeltor/ClientSocket.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Window.h"
#include "tests/support/FakeClientSocket.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/widgets/WidgetTestApp.h"
#include "platform/brannic/LittleEndian.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

using Lines = std::vector<std::string>;

class LobbyAccountTest : public LobbyServiceFixture {
public:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        LobbyServiceFixture::SetUp();
        Record({"SHOW_ERROR_STR", "SHOW_ERROR_ID_MESSAGE", "TOP_WIN_SCORE", "USER_SIGNIN_GET_AWARD",
                "BINDMAC_STATE_CHANGE", "USER_FACE_ID_CHANGE"});
    }
};

TEST_F(LobbyAccountTest, TheLogonNoticeEndsTheRetryAndAsksForTheBag)
{
    CRecordWriter accepted;
    accepted.U32(0).U32(0xABCD);
    ASSERT_TRUE(Reply(27, 100, accepted));
    EXPECT_EQ(service->GetLogonNoticeValue(), 0xABCDu);
    EXPECT_EQ(frame.calls, (Lines{"SetLobbyLogonRetry 0"}));
    EXPECT_EQ(Sent(), (Lines{"22/622 4", "22/610 4"}));

    // The value goes back in every lobby log-on.
    service->SendUserLogon();
    ASSERT_EQ(connection.sent.size(), 1u);
    CRecordReader logon(connection.sent[0].data.data(), connection.sent[0].data.size());
    logon.Skip(12);
    EXPECT_EQ(logon.U32(), 0xABCDu);
    Sent();

    frame.calls.clear();
    CRecordWriter retry;
    retry.U32(1);
    Reply(27, 101, retry);
    EXPECT_EQ(frame.calls, (Lines{"SetLobbyLogonRetry 1"}));
    EXPECT_TRUE(Events().empty()) << "a refusal to retry says nothing";
}

TEST_F(LobbyAccountTest, AnAccountRefusedForGoodIsToldOnceAndTheLobbyStopsReconnecting)
{
    const std::string told = "SHOW_ERROR_STR|0|大厅服务器拒绝了您的帐号：服务器上已没有这个帐号或密码已更改"
                             "（服务器重新启动后不再保留游客帐号）。请注销后重新登录。";
    CRecordWriter noRetry;
    noRetry.U32(0);
    // The server closes after each refusal; the attempts a user's request still makes are
    // refused the same way, and not told again.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Reply(27, 101, noRetry));
    EXPECT_EQ(frame.calls, (Lines{"StopLobbyReconnect", "StopLobbyReconnect", "StopLobbyReconnect"}));
    EXPECT_EQ(Events(), (Lines{told}));
    // Once a log-on is accepted again, a later refusal is news.
    CRecordWriter accepted;
    accepted.U32(0).U32(1);
    ASSERT_TRUE(Reply(27, 100, accepted));
    ASSERT_TRUE(Reply(27, 101, noRetry));
    EXPECT_EQ(Events(), (Lines{told}));
    // So it is after a log-off.
    service->ResetServiceState();
    ASSERT_TRUE(Reply(27, 101, noRetry));
    EXPECT_EQ(Events(), (Lines{told}));
}

TEST_F(LobbyAccountTest, AnOutdatedLobbyLeavesTheServerAndAsksForTheNewVersion)
{
    testsupport::FakeClientSocket socket;
    socket.status = SOCKET_STATUS_CONNECTED;
    service->SetClientSocket(&socket);
    const std::uint8_t accepted[2] = {0, 1};
    ASSERT_TRUE(Reply(27, 104, std::vector<std::uint8_t>(accepted, accepted + 2)));
    EXPECT_TRUE(frame.calls.empty());
    EXPECT_TRUE(user.IsLoggedOn());
    EXPECT_TRUE(Events().empty());

    // Refused: the text the log-on server's refusal shows, kept open; no download starts
    // (a new lobby cannot put itself in place here). The connection goes off line for this
    // sign-in, and what was asked on it waits no more.
    ASSERT_TRUE(service->ChangeLogonPassword("123456", "111111"));
    ASSERT_EQ(accountChanges.Count(), 1u);
    ASSERT_TRUE(Reply(27, 104, std::vector<std::uint8_t>(2, 0)));
    EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_STR|0|游戏大厅版本过旧，请安装新版本的游戏大厅后再登录！"}));
    // The sign-in ends with it, as a log-off ends one.
    EXPECT_EQ(frame.calls, (Lines{"TakeLobbyOffLine 2", "EndSignIn"}));
    EXPECT_FALSE(user.IsLoggedOn());
    EXPECT_EQ(user.lGold, 0);
    EXPECT_EQ(socket.closes, 1);
    EXPECT_EQ(accountChanges.Count(), 0u);
}

// The main window: it counts the WM_CLOSE it is sent.
class ClosingWindow final : public win32::CWindow {
public:
    int closes = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_CLOSE) {
            ++closes;
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
};

// A log-on elsewhere: the lobby's main window, and the boxes asked (the hook answers OK, as
// the user's answer comes: from the loop, later). Nobody is signed in, as the frame leaves
// the program when the sign-in ends.
class PushedOutTest : public LobbyAccountTest {
public:
    void SetUp() override
    {
        LobbyAccountTest::SetUp();
        widgettest::EnsureWidgetApplication();
        queue = std::make_unique<win32::CMessageQueue>(clock);
        ASSERT_TRUE(window.Create());
        frame.mainWindow = window.GetSafeHwnd();
        previous = Kavrel::SetMessageBoxHook([this](const Kavrel::tagMesssageBox& box) {
            asked.push_back(box);
            return IDOK;
        });
        GetSelfUserRecord().Clear();
    }
    void TearDown() override
    {
        GetSelfUserRecord().Clear();
        Kavrel::SetMessageBoxHook(previous);
        frame.mainWindow = nullptr;
        window.DestroyWindow();
        queue.reset();
        LobbyAccountTest::TearDown();
    }

    std::unique_ptr<win32::CMessageQueue> queue;
    ClosingWindow window;
    std::vector<Kavrel::tagMesssageBox> asked;
    Kavrel::MessageBoxHook previous;
};

TEST_F(PushedOutTest, ALogOnElsewhereTakesTheLobbyOffLineAndTellsTheOnePushedOutInOneBox)
{
    ASSERT_TRUE(Reply(27, 110));
    // Off line for this sign-in (which stops the log-on retry with every other timer), and
    // the sign-in ends as a log-off ends one (the frame closes the rooms).
    EXPECT_EQ(frame.calls, (Lines{"TakeLobbyOffLine 1", "EndSignIn"}));
    EXPECT_FALSE(user.IsLoggedOn());
    EXPECT_TRUE(Events().empty()) << "no second notice beside the box";
    // One notice, up, that says the user was pushed out (system message 12) and what
    // follows; the window is still there.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_STREQ(asked[0].szTitle, "重复登入提示");
    EXPECT_STREQ(asked[0].szText, "您的帐号在其他地方登录，您已被迫下线。\n"
                                  "本次登录不再连接大厅服务器，游戏大厅将在倒计时结束后关闭。");
    EXPECT_TRUE(asked[0].bAutoClose) << "it closes by itself when nobody answers";
    EXPECT_EQ(asked[0].uSeconds, 30u);
    const std::vector<unsigned> open = Kavrel::OpenMessageBoxes();
    ASSERT_EQ(open.size(), 1u);
    queue->PumpPending();
    EXPECT_EQ(window.closes, 0);

    // A second notice while the first is up asks nothing more.
    ASSERT_TRUE(Reply(27, 110));
    EXPECT_EQ(asked.size(), 1u);

    // Answered: the lobby closes, once.
    ASSERT_TRUE(Kavrel::AnswerMessageBox(open[0], IDOK));
    queue->PumpPending();
    EXPECT_EQ(window.closes, 1);
    EXPECT_TRUE(testsupport::RunNestedLoopUntil([] { return Kavrel::OpenMessageBoxes().empty(); }));
    queue->PumpPending();
    EXPECT_EQ(window.closes, 1);
}

// The log-on card is under the notice: a user who logs on again before it closes keeps the
// lobby; the close was the ended sign-in's. The new sign-in's lobby log-on takes the notice
// down; one that closes before it (the user logged on, the lobby not yet) closes nothing.
TEST_F(PushedOutTest, ALogOnAgainBeforeTheNoticeClosesKeepsTheLobby)
{
    ASSERT_TRUE(Reply(27, 110));
    const std::vector<unsigned> open = Kavrel::OpenMessageBoxes();
    ASSERT_EQ(open.size(), 1u);
    GetSelfUserRecord().dwUserID = 10002;  // the next sign-in
    ASSERT_TRUE(Kavrel::AnswerMessageBox(open[0], IDOK));
    EXPECT_TRUE(testsupport::RunNestedLoopUntil([] { return Kavrel::OpenMessageBoxes().empty(); }));
    queue->PumpPending();
    EXPECT_EQ(window.closes, 0);

    // Pushed out again: the next sign-in's lobby log-on takes the notice down unanswered.
    GetSelfUserRecord().Clear();
    ASSERT_TRUE(Reply(27, 110));
    ASSERT_EQ(Kavrel::OpenMessageBoxes().size(), 1u);
    GetSelfUserRecord().dwUserID = 10002;
    service->SendUserLogon();
    EXPECT_TRUE(Kavrel::OpenMessageBoxes().empty());
    testsupport::RunNestedLoopUntil([] { return false; }, 50);  // the hook's answer, had it any use
    queue->PumpPending();
    EXPECT_EQ(window.closes, 0);
    EXPECT_NE(LogText().find("the notice of the log-on elsewhere goes: a new sign-in"), std::string::npos);
}

TEST_F(LobbyAccountTest, TopWinnersAreAnnouncedThreeTimesInListOrder)
{
    CRecordWriter winners;
    TopWinnerRecord a;
    a.tTime = 1709251200;
    a.nFirstFigure = -5;
    a.nSecondFigure = 9;
    CopyWireText(a.szWinner, "甲", 36);
    TopWinnerRecord b = a;
    CopyWireText(b.szWinner, "乙", 36);
    WriteRecord(winners, a);
    WriteRecord(winners, b);
    ASSERT_TRUE(Reply(27, 105, winners));
    const std::string first = "TOP_WIN_SCORE|甲|2024-03-01日|-5|9", second = "TOP_WIN_SCORE|乙|2024-03-01日|-5|9";
    EXPECT_EQ(Events(), (Lines{first, second, first, second, first, second}));
    EXPECT_TRUE(Reply(27, 105));
    EXPECT_TRUE(Events().empty());
}

TEST_F(LobbyAccountTest, SignIn)
{
    CRecordWriter state;
    state.U32(0x82);
    ASSERT_TRUE(Reply(24, 9, state));
    EXPECT_EQ(Events(), (Lines{"USER_SIGNIN_GET_AWARD|1", "USER_SIGNIN_GET_AWARD|7"}));
    EXPECT_EQ(service->GetSignInState(), 0x82u);

    service->RequestLogonAward();
    EXPECT_EQ(service->GetSignInState(), 0u);

    CRecordWriter award;
    award.U32(300).U8(3).Zeros(3);
    Reply(24, 7, award);
    EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_STR|10|领取成功，获得300晶豆！", "USER_SIGNIN_GET_AWARD|3"}));

    CRecordWriter gold;
    gold.U32(0).U32(0);
    Reply(24, 4, gold);
    CRecordWriter refused;
    refused.U32(15).U32(0);
    Reply(24, 4, refused);
    EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_STR|10|领取晶豆成功，您当前晶豆总数为：120000", "SHOW_ERROR_ID_MESSAGE|15"}));
}

TEST_F(LobbyAccountTest, ServiceDataChunksFillTheWorkAreaWithinItsSize)
{
    auto chunk = [](std::uint32_t length, std::uint8_t fill, std::size_t size = 4100) {
        std::vector<std::uint8_t> bytes(size, fill);
        LittleEndian::PutU32(bytes.data(), length);
        return bytes;
    };
    service->RequestUserServiceData();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Reply(25, 2, chunk(4096, static_cast<std::uint8_t>(i + 1))));
    EXPECT_EQ(service->GetWorkAreaOffset(), 4u * 4096u);
    EXPECT_FALSE(Reply(25, 2, chunk(18000 - 4 * 4096 + 1, 9))) << "it would pass the 18000 bytes";
    EXPECT_FALSE(Reply(25, 2, chunk(5000, 9, 4100))) << "longer than what follows it";
    EXPECT_EQ(service->GetWorkAreaOffset(), 4u * 4096u);
    ASSERT_TRUE(Reply(25, 2, chunk(18000 - 4 * 4096, 5)));
    EXPECT_EQ(service->GetWorkAreaOffset(), 18000u);
    EXPECT_EQ(service->GetWorkArea()[4096], 2);
    EXPECT_EQ(service->GetWorkArea()[17999], 5);

    service->RequestUserServiceData();
    EXPECT_EQ(service->GetWorkAreaOffset(), 0u);
    EXPECT_EQ(service->GetWorkArea()[4096], 0);
}

TEST_F(LobbyAccountTest, BindingStateChangesTheRightsBitsItsMaskNames)
{
    user.wStatus = SelfUserRecord::kStatusBind100;
    CRecordWriter bound;
    bound.U32(0).U32(0x10 | 0x1 | 0x4);
    Reply(25, 5, bound);
    EXPECT_EQ(user.wStatus, SelfUserRecord::kStatusBind100 | SelfUserRecord::kStatusMachineBound |
                                SelfUserRecord::kStatusBind8);
    CRecordWriter unbound;
    unbound.U32(0).U32(0x2 | 0x4);
    Reply(25, 5, unbound);
    EXPECT_EQ(user.wStatus, SelfUserRecord::kStatusBind100 | SelfUserRecord::kStatusMachineBound);
    EXPECT_EQ(Events(), (Lines{"BINDMAC_STATE_CHANGE|true|true|true|false", "BINDMAC_STATE_CHANGE|true|false|true|false"}));
}

TEST_F(LobbyAccountTest, ProfileFaceSignatureAndPasswordsTakeWhatTheServiceKept)
{
    ProfileRecord profile;
    profile.cbFlag = 1;
    CopyWireText(profile.szNickName, "新名字", 32);
    CopyWireText(profile.szText18, "地址", 128);
    service->SaveMyBasicInfo(profile);
    CRecordWriter saved;
    saved.U32(50).U32(0);
    Reply(25, 7, saved);
    EXPECT_STREQ(user.szNickName, "新名字");
    EXPECT_STREQ(user.szText18, "地址");
    EXPECT_TRUE(user.wStatus & SelfUserRecord::kStatusHideInfo);
    EXPECT_EQ(frame.calls, (Lines{"UpdateUserInfo"}));
    EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_STR|10|您信息的已经保存，获得晶豆奖励: 50！"}));

    // Two face changes: the reply applies the second.
    clock.Advance(1000);
    service->SaveUserFaceID(3);
    clock.Advance(1000);
    service->SaveUserFaceID(8);
    CRecordWriter face;
    face.U32(0).U32(0);
    Reply(25, 26, face);
    EXPECT_EQ(user.wFaceID, 8);
    EXPECT_EQ(Events(), (Lines{"USER_FACE_ID_CHANGE|8", "SHOW_ERROR_STR|10|头像保存成功！"}));

    // A signature of 200 bytes is cut to 127 bytes on a character boundary; the record keeps
    // what fits in its field.
    clock.Advance(1000);
    std::string signature = "a";
    for (int i = 0; i < 100; ++i)
        signature += "签";
    Sent();
    ASSERT_TRUE(service->SaveUnderWrite(signature.c_str()));
    ASSERT_EQ(connection.sent.size(), 1u);
    EXPECT_EQ(connection.sent[0].data.size(), 4u + 127u + 1u);
    EXPECT_EQ(connection.sent[0].data.back(), 0);
    Sent();
    CRecordWriter signed_;
    signed_.U32(0).U32(0);
    Reply(25, 28, signed_);
    EXPECT_EQ(std::strlen(user.szUnderWrite), 31u);
    EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_STR|10|保存成功!"}));
    clock.Advance(1000);
    EXPECT_FALSE(service->SaveUnderWrite(user.szUnderWrite)) << "the same signature is not sent";

    // The log-on password: the old one must match (a refusal of the password typed, which
    // sends the form back to it); the reply stores the new digest, and the new password is
    // kept for "记住密码".
    clock.Advance(1000);
    EXPECT_FALSE(service->ChangeLogonPassword("wrong", "111111"));
    EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_STR|10|当前密码错误，请输入正确的当前密码！|password"}));
    ASSERT_TRUE(service->ChangeLogonPassword("123456", "111111"));
    CRecordWriter changed;
    changed.U32(0);
    Reply(25, 15, changed);
    EXPECT_STREQ(user.szPassword, "96e79218965eb72c92a549dd5a330112");
    EXPECT_EQ(remembered, (Lines{"10001|111111"}));
    CRecordWriter failed;
    failed.U32(1);
    Reply(25, 15, failed);
    EXPECT_STREQ(user.szPassword, "96e79218965eb72c92a549dd5a330112");
    EXPECT_EQ(remembered, (Lines{"10001|111111"})) << "an answer to nothing asked keeps nothing";
    // A success that answers no waiting change (the one asked was answered) leaves the
    // stored digest alone.
    std::strcpy(user.szPassword, "e10adc3949ba59abbe56e057f20f883e");
    Reply(25, 15, changed);
    EXPECT_STREQ(user.szPassword, "e10adc3949ba59abbe56e057f20f883e");
    std::strcpy(user.szPassword, "96e79218965eb72c92a549dd5a330112");
    Events();

    clock.Advance(1000);
    ASSERT_TRUE(service->ChangePasswordProtectInfo("111111", "一个很长很长很长很长很长很长的问题", "答案"));
    Reply(25, 17, changed);
    EXPECT_STREQ(user.szProtectQuestion, "一个很长很长很长很长很长很长的");
    EXPECT_STREQ(user.szProtectAnswer, "答案");
    EXPECT_EQ(Events(), (Lines{"SHOW_ERROR_STR|10|您的密码保护资料修改成功！"}));

    // 25/23 changes the profile's text 301, never the signature.
    CRecordWriter renamed;
    renamed.Text("改过的名字", 32);
    const std::string kept = user.szUnderWrite;
    Reply(25, 23, renamed);
    EXPECT_STREQ(user.szText301, "改过的名字");
    EXPECT_EQ(user.szUnderWrite, kept);
}

// The signature is not one of the profile's texts: saving the profile keeps it, and the
// profile's text 301 goes its own way.
TEST_F(LobbyAccountTest, SavingTheProfileKeepsTheSignature)
{
    CRecordWriter done;
    done.U32(0).U32(0);
    ASSERT_TRUE(service->SaveUnderWrite("我的签名"));
    Reply(25, 28, done);
    ASSERT_STREQ(user.szUnderWrite, "我的签名");

    clock.Advance(1000);
    ProfileRecord profile;
    CopyWireText(profile.szNickName, "演示一号", 32);
    CopyWireText(profile.szText301, "资料", 32);
    ASSERT_TRUE(service->SaveMyBasicInfo(profile));
    Reply(25, 7, done);
    EXPECT_STREQ(user.szUnderWrite, "我的签名");
    EXPECT_STREQ(user.szText301, "资料");

    // And the next save of the signature compares with the signature, not with text 301.
    clock.Advance(1000);
    EXPECT_FALSE(service->SaveUnderWrite("我的签名"));
    EXPECT_TRUE(service->SaveUnderWrite("资料"));
}

}  // namespace

namespace {

// The lobby log-on and the ingot exchange carry the digest of the password the user has
// now: the one of the log-on, then, once a change was taken, the new one.
TEST_F(LobbyAccountTest, TheLobbyLogonAndTheExchangeCarryTheCurrentPasswordsDigest)
{
    auto digestAt = [&](std::size_t offset) {
        const std::vector<std::uint8_t>& data = connection.sent.back().data;
        return std::string(reinterpret_cast<const char*>(data.data() + offset));
    };
    service->SendUserLogon();
    EXPECT_EQ(digestAt(16), "e10adc3949ba59abbe56e057f20f883e");
    ASSERT_TRUE(service->ExchangeYuanBao(1));
    EXPECT_EQ(digestAt(8), "e10adc3949ba59abbe56e057f20f883e");

    clock.Advance(1000);
    ASSERT_TRUE(service->ChangeLogonPassword("123456", "111111"));
    Reply(25, 15, CRecordWriter().U32(0));
    service->SendUserLogon();
    EXPECT_EQ(digestAt(16), "96e79218965eb72c92a549dd5a330112");
    clock.Advance(1000);
    ASSERT_TRUE(service->ExchangeYuanBao(1));
    EXPECT_EQ(digestAt(8), "96e79218965eb72c92a549dd5a330112");
}

}  // namespace
