// The web pages' bindings over a fake argument source: each binding's conversions, what it
// stores and what it posts to the main frame, without a browser.
#include "shell/WebBindings.h"

#include "foundation/ClientConfig.h"
#include "lobby/logon/LogonManager.h"
#include "lobby/SelfUserRecord.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Process.h"
#include "platform/wke/Wke.h"
#include "shell/LobbyWebHost.h"
#include "tests/platform/win32/QueueFixture.h"
#include "tests/shell/FakeWebHost.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using wke::JsArgument;

// Narrow literals are GBK here, as everywhere in the program.
JsArgument T(const std::string& gbk)
{
    // Hands the page's text over as a UTF-16 string, so each binding must convert it back to GBK;
    // the checks compare against the same narrow literal, so only a lossless round trip passes.
    return JsArgument::String(win32::GbkToUtf16(gbk));
}
// Numbers arrive as doubles; the cases pass fractions and negatives to see how each binding
// narrows them.
JsArgument N(double n) { return JsArgument::Number(n); }

// One posted message, reduced to the three fields a binding chooses; the defaulted equality lets a
// whole vector of them be compared in one EXPECT_EQ.
struct Posted {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Posted&) const = default;
};

class WebBindingsTest : public QueueTest {
protected:
    // Declared before the two references below, so `frame` and `host` bind to members of a scope
    // that already exists.
    WebBindingsScope scope;
    RecordingWindow& frame = scope.frame;
    FakeWebHost& host = scope.host;

    void SetUp() override
    {
        // The scope is started before the shared client configuration is reset, and every test
        // below runs inside it.
        scope.Start();
        CClientConfig& config = CClientConfig::GetInstance();
        // Empties every registration field, so a refused registration leaves field 0 as "" and
        // RegistrationNeedsTheFirstThirdAndSixthTexts can tell.
        std::memset(config.WebRegisterForm(), 0, sizeof config.WebRegisterForm());
        config.GetScoreForm() = {};
        // A value that is neither 0 nor 1, so the registration test proves the binding wrote its
        // flag rather than found it there.
        config.UsersImage()[10] = 0xEE;
    }
    void TearDown() override { scope.Stop(); }

    // Calls the binding as a page would and answers what reached the frame.
    std::vector<Posted> Call(const char* name, std::vector<JsArgument> args)
    {
        // Invoke answers false for an unknown binding name. The log is cleared after the call and
        // before the drain, so only what the drain delivers counts; earlier leftovers and anything
        // sent during the call are dropped.
        EXPECT_TRUE(wke::Invoke(wke::BindingKind::Function, name, std::move(args))) << name;
        frame.log.clear();
        Drain();
        std::vector<Posted> posted;
        // Keeps only message, wParam and lParam of each received message, in arrival order.
        for (const Received& r : frame.log)
            posted.push_back({r.message, r.wParam, r.lParam});
        return posted;
    }
    std::string Log() const { return scope.Log(); }
};

// One row of the table: an empty `posted` means nothing may reach the frame, and a null `check`
// means the posted messages are all that is tested.
struct BindingCase {
    const char* name;
    std::vector<JsArgument> args;
    std::vector<Posted> posted;
    std::function<void(const FakeWebHost&, const std::string& log)> check;
};

// A wParam of -1 as the bindings make it: N(-1) to js_ShowBindWindow posts 0xFFFFFFFF, a 32-bit
// value.
constexpr WPARAM kMinusOne = 0xFFFFFFFFu;

TEST_F(WebBindingsTest, EachBindingConvertsStoresAndPosts)
{
    // Worked rows: "7" posts 7 and "0x10" posts 16, since text is parsed with its base prefix;
    // 12.9 and -3.5 post 12 and -3, cut toward zero; a kind id of 0, or a missing second number,
    // posts nothing; a missing number to js_ShowBindWindow posts 0.
    const BindingCase cases[] = {
        {"msgBox", {T("a"), T("b")}, {}, nullptr},
        {"js_UserLogonSucess", {T("玩家1"), T("secret-pass")}, {{webmsg::kWebLogon, 0, 0}},
         [](const FakeWebHost& h, const std::string& log) {
             // The account comes back as the GBK bytes of the page's text.
             EXPECT_EQ(h.account, std::string("玩家1"));
             EXPECT_EQ(h.token, "secret-pass");
             EXPECT_NE(log.find(std::string("cal js_UserLogonSucess, Acc=玩家1")), std::string::npos);
             // The log names the account but must not hold the password.
             EXPECT_EQ(log.find("secret-pass"), std::string::npos);  // never the password
         }},
        {"js_UserLogonSucess", {T("player"), T("")}, {},
         [](const FakeWebHost& h, const std::string& log) {
             // An empty password stores no account and posts nothing.
             EXPECT_EQ(h.account, "");
             EXPECT_NE(log.find("cal js_UserLogonSucess Invalid Account or pass "), std::string::npos);
         }},
        {"js_UserLogonSucess", {T("player")}, {}, nullptr},  // the password not given at all
        {"js_QQLogon", {T("qq"), T("qq-token")}, {{webmsg::kWebLogon, 0, 0}},
         [](const FakeWebHost& h, const std::string& log) {
             EXPECT_EQ(h.token, "qq-token");
             EXPECT_NE(log.find("cal js_QQLogon, Acc=qq"), std::string::npos);
             EXPECT_EQ(log.find("qq-token"), std::string::npos);
         }},
        {"js_QQLogon", {T(""), T("tok")}, {},
         [](const FakeWebHost&, const std::string& log) {
             EXPECT_NE(log.find("cal js_QQLogon Invalid Account or pass "), std::string::npos);
         }},
        {"js_ShowBindWindow", {N(3)}, {{webmsg::kShowBindWindow, 3, 0}}, nullptr},
        {"js_ShowBindWindow", {N(-1)}, {{webmsg::kShowBindWindow, kMinusOne, 0}}, nullptr},
        {"js_ShowBindWindow", {T("7")}, {{webmsg::kShowBindWindow, 7, 0}}, nullptr},  // a number as text
        {"js_ShowBindWindow", {}, {{webmsg::kShowBindWindow, 0, 0}}, nullptr},
        {"js_ShowWindow", {T("银行窗口")}, {{webmsg::kShowWindow, 0, 0}},
         [](const FakeWebHost& h, const std::string&) { EXPECT_EQ(h.windowName, std::string("银行窗口")); }},
        {"js_MessgeBox", {T("余额不足")}, {{webmsg::kMessageBox, 0, 0}},
         [](const FakeWebHost& h, const std::string& log) {
             EXPECT_EQ(h.messageText, std::string("余额不足"));
             EXPECT_NE(log.find("cal js_MessgeBox"), std::string::npos);
         }},
        {"js_EnterRoom", {N(12), N(340)}, {{webmsg::kEnterRoom, 12, 340}}, nullptr},
        {"js_EnterRoom", {T("12"), T("0x10")}, {{webmsg::kEnterRoom, 12, 16}}, nullptr},
        {"js_EnterRoom", {N(0), N(340)}, {}, nullptr},  // no kind id: nothing
        {"js_EnterRoom", {N(12)}, {}, nullptr},
        {"js_EnterRoom", {N(12.9), N(-3.5)}, {{webmsg::kEnterRoom, 12, -3}}, nullptr},
        {"jsSendScoreRecord", {N(100), T("对方"), N(200), T("备注"), N(3), N(4), N(5)},
         {{webmsg::kScoreRecord, 100, 200}},
         [](const FakeWebHost&, const std::string& log) {
             // The numbers at argument positions 0, 2, 4, 5 and 6 fill the five values in order;
             // the texts at 1 and 3 fill texts[0] and texts[1]; the first two numbers are also
             // wParam and lParam of the message.
             const auto& form = CClientConfig::GetInstance().GetScoreForm();
             EXPECT_EQ(std::vector<std::uint32_t>(form.values, form.values + 5),
                       (std::vector<std::uint32_t>{100, 200, 3, 4, 5}));
             EXPECT_EQ(std::string(form.texts[0]), std::string("对方"));
             EXPECT_EQ(std::string(form.texts[1]), std::string("备注"));
             EXPECT_NE(log.find("cal jsSendScoreRecord "), std::string::npos);
         }},
        {"jsSendScoreRecord", {N(100), T("a"), N(200), T(""), N(3)}, {},
         [](const FakeWebHost&, const std::string& log) {
             // Five arguments with an empty text are refused; the form was zeroed before the case,
             // so a 0 here shows nothing was written.
             EXPECT_EQ(CClientConfig::GetInstance().GetScoreForm().values[0], 0u);
             EXPECT_NE(log.find("cal jsSendScoreRecord with invalid param"), std::string::npos);
         }},
        {"js_UpdateUserBindInfo", {N(1), N(0)}, {{webmsg::kUpdateBindInfo, 1, 0}},
         [](const FakeWebHost&, const std::string& log) {
             EXPECT_NE(log.find("cal js_UpdateUserBindInfo"), std::string::npos);
         }},
        {"js_BackToLogon", {}, {{webmsg::kBackToLogon, 0, 0}}, nullptr},
        {"js_CloseIPPromt", {N(9)}, {{webmsg::kCloseIpPrompt, 0, 0}}, nullptr},
        {"js_OnUserScoreChange", {N(10), N(-5)}, {{webmsg::kScoreChange, 10, -5}},
         [](const FakeWebHost&, const std::string& log) {
             EXPECT_NE(log.find("cal js_OnUserScoreChange"), std::string::npos);
         }},
        {"js_CopyString", {T("邀请码 ABC")}, {},
         [](const FakeWebHost& h, const std::string& log) {
             // Copying posts nothing; the GBK text reaches the host's clipboard exactly once.
             EXPECT_EQ(h.clipboard, std::vector<std::string>{std::string("邀请码 ABC")});
             EXPECT_NE(log.find("cal js_CopyString"), std::string::npos);
         }},
        {"js_WebBrowse", {T("https://pay.example.com/a?b=1")}, {},
         [](const FakeWebHost& h, const std::string&) {
             EXPECT_EQ(h.opened, std::vector<std::string>{"https://pay.example.com/a?b=1"});
         }},
        {"OpenPayWeb", {N(9), T("https://pay.example.com/?uid=%d&acc=%s")}, {},
         [](const FakeWebHost& h, const std::string&) {
             // The default FakeWebHost answers user id 1234 and account "player", which fill %d
             // and %s in order; the page's number 9 appears nowhere in the address.
             EXPECT_EQ(h.opened, std::vector<std::string>{"https://pay.example.com/?uid=1234&acc=player"});
         }},
        {"js_WebBrowse2", {N(3), T("https://u.example.com/?id=%d&t=%s&n=%d&time=%lld&sign=%s")}, {},
         [](const FakeWebHost& h, const std::string& log) {
             ASSERT_EQ(h.opened.size(), 1u);
             // id gets the user id, t the token, n the page's number 3 and time 1700000000; the
             // fifth placeholder gets the signature pinned here as a literal, so any change in how
             // it is made fails this case.
             EXPECT_EQ(h.opened[0], "https://u.example.com/?id=1234&t=tok42&n=3&time=1700000000"
                                    "&sign=2cba262d2b8049ff90fabbd6e34e54bf");
             EXPECT_EQ(log.find("u.example.com"), std::string::npos);  // the signed address is not logged
             EXPECT_EQ(log.find("tok42"), std::string::npos);
         }},
        {"js_WebBrowse2", {N(3), T("https://u.example.com/?id=%d")}, {},  // fewer placeholders
         [](const FakeWebHost& h, const std::string&) {
             // A pattern with fewer placeholders is filled as far as it goes and still opened.
             EXPECT_EQ(h.opened, std::vector<std::string>{"https://u.example.com/?id=1234"});
         }},
    };
    for (const BindingCase& c : cases) {
        SCOPED_TRACE(c.name);
        scope.clock.Advance(60000);  // a minute apart: each may open an address
        // Assigns through the reference, so the object registered with the bindings stays the same
        // and only its recorded state starts empty.
        host = FakeWebHost{};
        // The fresh host has no frame; without this every case would post nothing, as
        // WithoutAFrameNothingIsPosted shows.
        host.frame = frame.GetSafeHwnd();
        CClientConfig::GetInstance().GetScoreForm() = {};
        EXPECT_EQ(Call(c.name, c.args), c.posted);
        if (c.check)
            c.check(host, Log());
    }
}

TEST_F(WebBindingsTest, RegistrationFormTakesTheFieldsInItsOrder)
{
    // Seven arguments, as the page's registration form gives them: the eighth and ninth
    // fields stay empty and the flag 0.
    EXPECT_EQ(Call("js_RegisterAccount", {T("acc"), T("nick"), T("pass"), T("id"), T("t5"), T("qq"), T("t7")}),
              (std::vector<Posted>{{webmsg::kRegister, 0, 0}}));
    auto& form = CClientConfig::GetInstance().WebRegisterForm();
    // Seven arguments map as 0→0, 1→1, 5→2, 2→3, 3→4, 4→5, 6→7; fields 6 and 8 stay "" and the
    // flag becomes 0.
    const char* expected[9] = {"acc", "nick", "qq", "pass", "id", "t5", "", "t7", ""};
    for (int i = 0; i < 9; ++i)
        EXPECT_STREQ(form[i], expected[i]) << "field " << i;
    EXPECT_EQ(CClientConfig::GetInstance().UsersImage()[10], 0);

    // Ten arguments still post one message; the seventh to tenth feed field 7, field 6, field 8
    // and the flag.
    EXPECT_EQ(Call("js_RegisterAccount",
                   {T("a"), T("b"), T("c"), T("d"), T("e"), T("f"), T("g"), T("h"), T("i"), N(1)}).size(),
              1u);
    // From "a".."i": argument 5 ("f") lands in field 2 and argument 7 ("h") in field 6, the tenth
    // argument 1 sets UsersImage()[10].
    const char* full[9] = {"a", "b", "f", "c", "d", "e", "h", "g", "i"};
    for (int i = 0; i < 9; ++i)
        EXPECT_STREQ(form[i], full[i]) << "field " << i;
    EXPECT_EQ(CClientConfig::GetInstance().UsersImage()[10], 1);
}

TEST_F(WebBindingsTest, RegistrationNeedsTheFirstThirdAndSixthTexts)
{
    for (int missing : {0, 2, 5}) {
        std::vector<JsArgument> args{T("1"), T("2"), T("3"), T("4"), T("5"), T("6"), T("7")};
        args[static_cast<std::size_t>(missing)] = T("");
        EXPECT_TRUE(Call("js_RegisterAccount", args).empty()) << missing;
        // When the missing text is the third or sixth, field 0 would read "1" had anything been
        // stored, so "" shows the refusal writes no field at all.
        EXPECT_STREQ(CClientConfig::GetInstance().WebRegisterForm()[0], "");
    }
}

TEST_F(WebBindingsTest, LongTextsAreCutOnACharacterBoundary)
{
    // 30 Chinese characters are 60 bytes: a 42-byte field keeps 20 of them (40 bytes), never
    // a lead byte without its trail.
    std::string chinese;
    for (int i = 0; i < 30; ++i)
        chinese += "中";
    // Six arguments, the fourth and fifth empty, are accepted: the form fills.
    Call("js_RegisterAccount", {T(chinese), T("b"), T("x" + chinese), T(""), T(""), T("f")});
    auto& form = CClientConfig::GetInstance().WebRegisterForm();
    // 41 bytes are usable: a 21st character would need bytes 41 and 42, so the cut falls at 40.
    EXPECT_EQ(std::strlen(form[0]), 40u);
    // With the leading "x", 1 + 20 × 2 = 41 bytes fit exactly.
    EXPECT_EQ(std::strlen(form[3]), 41u);  // "x" and 20 characters
    EXPECT_EQ(std::string(form[3]).substr(1), std::string(form[0]));

    std::string longName;
    for (int i = 0; i < 200; ++i)
        longName += "窗";
    Call("js_ShowWindow", {T("a" + longName)});
    // The window name keeps up to 259 bytes: "a" plus 129 characters is 259, and a 130th would
    // reach 261.
    EXPECT_EQ(host.windowName.size(), 259u);  // "a" and 129 characters
    Call("js_ShowWindow", {T(longName)});
    // Without the "a", 130 characters would be 260 bytes, one too many, so 129 remain.
    EXPECT_EQ(host.windowName.size(), 258u);
    // A round trip through UTF-16 gives the same bytes, so no character was split.
    EXPECT_EQ(win32::Utf16ToGbk(win32::GbkToUtf16(host.windowName)), host.windowName);
}

TEST_F(WebBindingsTest, NothingButHttpAndHttpsIsOpened)
{
    const char* refused[] = {
        "file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "xterm", "FILE:///tmp/x",
        "data:text/html,hi", "http://a b", "https://", "ftp://example.com/",
    };
    for (const char* url : refused) {
        Call("js_WebBrowse", {T(url)});
        Call("OpenPayWeb", {N(0), T(url)});
        Call("js_WebBrowse2", {N(0), T(url)});
    }
    EXPECT_TRUE(host.opened.empty());
    // A pattern that would read or write memory under printf is refused, not formatted.
    for (const char* pattern : {"https://a/?%n", "https://a/?%d%s%d%lld%s%s", "https://a/?%s", "https://a/?%08d"}) {
        Call("js_WebBrowse2", {N(0), T(pattern)});
        Call("OpenPayWeb", {N(0), T(pattern)});
    }
    EXPECT_TRUE(host.opened.empty());
    // Only js_WebBrowse2's refusal line is checked by name.
    EXPECT_NE(Log().find("js_WebBrowse2: the page's address pattern was refused"), std::string::npos);
}

TEST_F(WebBindingsTest, PagesOpenAtMostOneAddressASecondAndNoRepeats)
{
    struct Step {
        std::uint64_t atMs;
        const char* binding;
        std::vector<JsArgument> args;
        const char* opened;  // null: nothing
    };
    // Trace: the first open at 0 sets the pace; anything before 1000 is dropped whichever binding
    // asks; at 1000 the same address as the last open is dropped while another opens; at 2500
    // "a/1" is no longer the last and opens; as the last again it is dropped until 12500, ten
    // seconds after it opened.
    const Step steps[] = {
        {0, "js_WebBrowse", {T("https://a.example.com/1")}, "https://a.example.com/1"},
        {0, "js_WebBrowse", {T("https://a.example.com/2")}, nullptr},  // the same moment
        {999, "OpenPayWeb", {N(0), T("https://pay.example.com/?u=%d")}, nullptr},  // every binding counts
        {999, "js_WebBrowse", {T("file:///etc/passwd")}, nullptr},  // refused before the pace
        {1000, "js_WebBrowse", {T("https://a.example.com/1")}, nullptr},  // the last one again
        {1000, "js_WebBrowse2", {N(1), T("https://u.example.com/?id=%d")}, "https://u.example.com/?id=1234"},
        {2500, "js_WebBrowse", {T("https://a.example.com/1")}, "https://a.example.com/1"},  // no longer the last
        {4000, "js_WebBrowse", {T("https://a.example.com/1")}, nullptr},
        {12499, "js_WebBrowse", {T("https://a.example.com/1")}, nullptr},
        {12500, "js_WebBrowse", {T("https://a.example.com/1")}, "https://a.example.com/1"},  // ten seconds on
    };
    // Steps are offsets from this moment, set absolutely.
    const std::uint64_t start = scope.clock.NowMs();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.atMs);
        scope.clock.Set(start + step.atMs);
        host.opened.clear();
        Call(step.binding, step.args);
        EXPECT_EQ(host.opened, step.opened ? std::vector<std::string>{step.opened} : std::vector<std::string>{});
    }
    // One line for each run of drops, however long.
    EXPECT_EQ(CountIn(Log(), "web view: a page's address was not opened (at most one a second, no repeats)"), 2u);

    // A new host starts afresh.
    SetWebBindingHost(&host);
    host.opened.clear();
    Call("js_WebBrowse", {T("https://a.example.com/1")});
    EXPECT_EQ(host.opened, std::vector<std::string>{"https://a.example.com/1"});
}

TEST_F(WebBindingsTest, TestCountIsOneProcessWideNumber)
{
    wke::JsArgument value;
    // The setter takes a number and the getter writes the stored value into `value`.
    ASSERT_TRUE(wke::Invoke(wke::BindingKind::Setter, "testCount", {N(41)}));
    ASSERT_TRUE(wke::Invoke(wke::BindingKind::Getter, "testCount", {}, &value));
    EXPECT_EQ(value.kind, JsArgument::Kind::Number);
    EXPECT_EQ(value.number, 41);
    // The page's value is the one the program reads.
    EXPECT_EQ(GetWebTestCount(), 41);
}

TEST_F(WebBindingsTest, WithoutAFrameNothingIsPosted)
{
    host.frame = nullptr;
    EXPECT_TRUE(Call("js_BackToLogon", {}).empty());
    // No frame means no post of any kind, not one lost on delivery.
    EXPECT_EQ(queue.PostedCount(), 0u);
    SetWebBindingHost(nullptr);
    // With no host at all, the binding still exists (Invoke answers true) but posts and opens
    // nothing.
    EXPECT_TRUE(Call("js_UserLogonSucess", {T("a"), T("b")}).empty());
    EXPECT_TRUE(Call("js_WebBrowse2", {N(1), T("https://a/?%d")}).empty());
}

}  // namespace

namespace {

std::vector<std::string> g_launched;
bool RecordLaunch(const std::string& url)
{
    // Records each address the launcher is given and reports it launched.
    g_launched.push_back(url);
    return true;
}

TEST_F(WebBindingsTest, TheLobbysHostSignsWithTheSignedInUserAndOpensThroughTheLauncher)
{
    SelfUserRecord& record = GetSelfUserRecord();
    record.Clear();
    record.dwUserID = 1234;
    std::strcpy(record.szAccounts, "player");
    // The signed-in user the lobby host signs with: the same id, account and token the fake host
    // answers, so the addresses match the first test's.
    std::strcpy(record.szPassToken, "tok42");
    CLobbyWebHost& lobbyHost = GetLobbyWebHost();
    lobbyHost.SetMainWindow(frame.GetSafeHwnd());
    // From here on the bindings use the lobby's host, whose frame is the test's frame.
    SetWebBindingHost(&lobbyHost);
    win32::SetUrlLauncher(&RecordLaunch);
    g_launched.clear();

    Call("OpenPayWeb", {N(0), T("https://pay.example.com/?uid=%d&acc=%s")});
    // A second apart, so the pace lets the next address open.
    scope.clock.Advance(1000);
    Call("js_WebBrowse2", {N(3), T("https://u.example.com/?id=%d&t=%s&n=%d&time=%lld")});
    scope.clock.Advance(1000);
    // Refused, so exactly two addresses reach the launcher.
    Call("js_WebBrowse", {T("file:///etc/passwd")});
    // The page's account and token go to the log-on manager, whose log-on (started by the
    // frame on WM_USER+18) sends the token as the password digest of exactly that account.
    CLogonManager& logon = CLogonManager::GetInstance();
    logon.Reset();
    EXPECT_EQ(Call("js_UserLogonSucess", {T("player"), T("pw")}), (std::vector<Posted>{{webmsg::kWebLogon, 0, 0}}));
    EXPECT_EQ(logon.GetWebAccount(), "player");
    logon.LogonWithSavedInput();
    const auto request = logon.MakeLogonRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->sub, CLogonManager::kSubLogonAccount);
    ASSERT_GE(request->data.size(), CLogonManager::kLogonAccountSize);
    // In the account log-on request, the account sits at byte 8 and the password at byte 40; the
    // page's token "pw" is sent as the password.
    EXPECT_STREQ(reinterpret_cast<const char*>(request->data.data() + 8), "player");
    EXPECT_STREQ(reinterpret_cast<const char*>(request->data.data() + 40), "pw");
    lobbyHost.ClearWebAccount();
    EXPECT_TRUE(logon.GetWebAccount().empty()) << "log-out forgets the page's account";
    logon.Reset();
    Call("js_ShowWindow", {T("Bank")});
    EXPECT_STREQ(lobbyHost.GetPendingWindowName(), "Bank");

    // Shared state is restored before the ASSERT below, so a failure there does not leave the
    // launcher, main window or user record set for later tests.
    win32::SetUrlLauncher(nullptr);
    lobbyHost.SetMainWindow(nullptr);
    record.Clear();
    ASSERT_EQ(g_launched.size(), 2u);
    EXPECT_EQ(g_launched[0], "https://pay.example.com/?uid=1234&acc=player");
    // Only the prefix is compared, since rfind from position 0 is 0 exactly when the launched
    // address starts with it; the time part is not fixed in this scope.
    EXPECT_EQ(g_launched[1].rfind("https://u.example.com/?id=1234&t=tok42&n=3&time=", 0), 0u);
}

}  // namespace
