// The general script functions: signed service addresses, web pages, the marquee, chat,
// the signed-in user's values, the gold titles and the frame window.
#include "foundation/DataTables.h"
#include "foundation/FrameSettings.h"
#include "foundation/GameOption.h"
#include "foundation/PacketFields.h"
#include "lobby/scriptapi/GeneralLuaApi.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Process.h"
#include "platform/win32/Window.h"
#include "lobby/service/LobbyServiceInternal.h"
#include "tests/lobby/scriptapi/ScriptApiFixture.h"
#include "tests/support/widgets/WidgetTestApp.h"
#include "platform/brannic/LittleEndian.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test writes this token into the signed-in user's record, and each test finds it again in
// the user service address. The log test then checks that the token never shows up in the log
// text.
constexpr const char* kToken = "7f3a9c2e5b1d4f6a8c0e2b4d6f8a0c2e";

// Holds every address the launcher was asked to open, in call order. SetUp clears it so each test
// sees only its own addresses.
std::vector<std::string> g_opened;
// SetUp installs this as the launcher. It records the address and reports success, so tests read
// g_opened and no browser starts.
bool RecordLaunch(const std::string& url)
{
    g_opened.push_back(url);
    return true;
}

class GeneralLuaApiTest : public ScriptApiFixture {
protected:
    // The fixture's SetUp must run first so the self record exists before the token goes into it.
    // The launcher and the machine id are installed again for every test. The expected addresses
    // are built from the machine id "0a1b2c3d4e5f".
    void SetUp() override
    {
        ScriptApiFixture::SetUp();
        std::snprintf(GetSelfUserRecord().szPassToken, sizeof GetSelfUserRecord().szPassToken, "%s", kToken);
        g_opened.clear();
        win32::SetUrlLauncher(&RecordLaunch);
        SetScriptMachineId([] { return std::string("0a1b2c3d4e5f"); });
    }
    // Both hooks are cleared before the fixture tears down, so no later test in the binary reaches
    // RecordLaunch or the fixed machine id.
    void TearDown() override
    {
        win32::SetUrlLauncher(nullptr);
        SetScriptMachineId({});
        ScriptApiFixture::TearDown();
    }
    // The text the last lobby chat line carried.
    std::string SentChatText() const
    {
        // With nothing sent, the result is an empty string rather than a read past the end.
        if (connection.sent.empty())
            return {};
        const std::vector<std::uint8_t>& data = connection.sent.back().data;
        // The name length is a little-endian 16-bit value at byte 12, and the text starts right
        // after it. For example, with nameSize 8 the text runs from byte 24 to the first zero
        // byte, so the packet must hold that zero.
        const std::uint16_t nameSize = LittleEndian::GetU16(data.data() + 12);
        return std::string(reinterpret_cast<const char*>(data.data()) + 16 + nameSize);
    }
};

// Each address is filled from its configured format in this order: user id 10001, the token, the
// argument, time 1700000000 and a signature. The phone format's %I64d is accepted like %lld. In
// the log, the token is masked as *** and the expected hex values must not appear.
TEST_F(GeneralLuaApiTest, SignedAddressesCarryTheirDigestAndStayOutOfTheLog)
{
    frame.configStrings["PLAZA:UserService3"] = "http://svc.example/u?id=%d&token=%s&n=%d&t=%lld&sign=%s";
    frame.configStrings["PLAZA:PhoneVerify"] = "https://svc.example/p?n=%d&p=%s&m=%s&t=%I64d&sign=%s";
    EXPECT_EQ(Result("UserService(3)"), std::string("http://svc.example/u?id=10001&token=") + kToken +
                                            "&n=3&t=1700000000&sign=f34b3439b1a8ad91b0294b8d9ea135cf");
    EXPECT_EQ(Result("GetPhoneVerifyURL(5, 'secret')"),
              "https://svc.example/p?n=5&p=5eb65d433a752f20d1da4eb86c784c8a&m=0a1b2c3d4e5f&t=1700000000"
              "&sign=02b3694c56f0dcc61a1a2d1ca306e500");
    const std::string log = LogText();
    // The token and every hex value in the expected addresses must be absent from the whole log,
    // not just from the line for the call.
    for (const char* secret : {kToken, "f34b3439b1a8ad91b0294b8d9ea135cf", "5eb65d433a752f20d1da4eb86c784c8a",
                               "02b3694c56f0dcc61a1a2d1ca306e500"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    EXPECT_NE(log.find("UserService(3): http://svc.example/u?id=10001&token=***"), std::string::npos) << log;
}

// Each format here has a conversion the call cannot fill. The user service format has %n, the
// phone format has %x, and the charge format has an extra %s. Each such call must give no result
// and open nothing. Matching formats then work.
TEST_F(GeneralLuaApiTest, AddressFormatsWithOtherConversionsAreRefused)
{
    frame.configStrings["PLAZA:UserService1"] = "http://svc.example/%n%d";
    frame.configStrings["PLAZA:TUI"] = "http://svc.example/tui?%s";  // a text where the game id goes
    frame.configStrings["PLAZA:CHARGE"] = "http://svc.example/pay?%d&%s&%s";
    frame.configStrings["PLAZA:PhoneVerify"] = "http://svc.example/%x";
    EXPECT_TRUE(Results("UserService(1)").empty());
    EXPECT_TRUE(Results("GetTuiWeb(0)").empty());
    EXPECT_TRUE(Results("GetPhoneVerifyURL(1, 'x')").empty());
    Run("OpenPayWeb(0)");
    EXPECT_TRUE(g_opened.empty());

    // With the conversions right, the tui address takes the game id 800001. The pay address takes
    // the user id and then the account name.
    frame.configStrings["PLAZA:TUI"] = "http://svc.example/tui?id=%d";
    frame.configStrings["PLAZA:CHARGE"] = "https://svc.example/pay?u=%d&a=%s";
    std::snprintf(GetSelfUserRecord().szAccounts, 32, "%s", "player1");
    EXPECT_EQ(Result("GetTuiWeb(0)"), "http://svc.example/tui?id=800001");
    Run("OpenPayWeb(0)");
    EXPECT_EQ(g_opened, (std::vector<std::string>{"https://svc.example/pay?u=10001&a=player1"}));
}

// Only http and https addresses open. A file address, a bare path, a key missing from the INI, a
// javascript address and a shell path are all dropped. The two web addresses open in the order
// they were called.
TEST_F(GeneralLuaApiTest, OnlyWebAddressesOpen)
{
    folder.Write("GameClient.INI", "[PLAZA]\nHome=https://www.example.com/\nLocal=file:///etc/passwd\n"
                                   "Program=/usr/bin/xterm\n");
    Run("OpenWeb('Home') OpenWeb('Local') OpenWeb('Program') OpenWeb('Missing')");
    Run("WebBrowse('http://news.example/') WebBrowse('javascript:alert(1)') WebBrowse('/bin/sh')");
    EXPECT_EQ(g_opened, (std::vector<std::string>{"https://www.example.com/", "http://news.example/"}));
}

TEST_F(GeneralLuaApiTest, MarqueeShowsTheFirstAtOnceAndKeepsAHundredWaiting)
{
    // Drains anything already waiting, so the counts below start from an empty queue.
    while (!Results("GetNextScrollMarquee()").empty()) {
    }
    Record({"SHOW_SCROLL_MARQUEE"});
    // With nothing waiting, the first push fires SHOW_SCROLL_MARQUEE at once and is not kept for
    // GetNextScrollMarquee.
    Run("PushScrollMarquee('一')");
    EXPECT_EQ(Events(), (std::vector<std::string>{"SHOW_SCROLL_MARQUEE|一"}));
    // While a marquee is shown, later pushes only wait, in push order, and fire no event.
    Run("PushScrollMarquee('二') PushScrollMarquee('三')");
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(Result("GetNextScrollMarquee()"), "二");
    EXPECT_EQ(Result("GetNextScrollMarquee()"), "三");
    EXPECT_TRUE(Results("GetNextScrollMarquee()").empty());

    // After the drain, m1 shows at once and m2 to m150 wait: 149 of them. Only the newest 100 are
    // kept, m51 to m150.
    Run("for i = 1, 150 do PushScrollMarquee('m' .. i) end");
    EXPECT_EQ(Events(), (std::vector<std::string>{"SHOW_SCROLL_MARQUEE|m1"}));
    // The shown one goes, then the oldest until 100 wait.
    EXPECT_EQ(Result("GetNextScrollMarquee()"), "m51");
    // After m51 is taken, m52 to m150 remain: 99 entries. Exactly 99 calls empty the queue.
    Run("for i = 1, 99 do GetNextScrollMarquee() end");
    EXPECT_TRUE(Results("GetNextScrollMarquee()").empty());
}

TEST_F(GeneralLuaApiTest, ReservedEmoticonCodesLeaveLobbyChat)
{
    // Each row gives a code, a page and a file. Codes on page 100 (12 and 123) are removed from
    // chat, while codes on other pages (5 and 7) stay. A '#' is followed by at most three digits,
    // read as a number. For "#1234", the digits "123" are removed and "4" stays.
    StartGuiCore("5 1 5.gif\n123 100 123.gif\n12 100 12.gif\n7 99 7.gif\n");
    const struct {
        const char* text;
        const char* sent;
    } cases[] = {
        {"hi#5 and #123!", "hi#5 and !"},
        {"#1234", "4"},        // three digits at most
        {"#12#5", "#5"},       // the scan goes on where the code was
        {"##123", "#"},
        {"#7 #", "#7 #"},
        {"#", "#"},
        {"你好#123世界", "你好世界"},
        {"#0123", "3"},         // "012" is 12
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoveReservedEmoticons(c.text), c.sent) << c.text;

    // With no prop needed, the message goes straight out. The packet must carry the filtered text,
    // not the typed text.
    GetFrameSettings().m_nChatNeedProp = 0;
    Run("SendChatMsg('hi#5 and #123!')");
    ASSERT_EQ(connection.sent.size(), 1u);
    EXPECT_EQ(SentChatText(), "hi#5 and !");
}

TEST_F(GeneralLuaApiTest, EmoticonPages)
{
    // GetMaxEmotionPage gives 99, so page 100, which holds code 123, is not counted.
    // UpdateAllEmotion(1) lists page-1 codes in table order with a running index: 5 gets 0 and 7
    // gets 1, while 6 on page 3 is skipped.
    StartGuiCore("5 1 5.gif\n6 3 6.gif\n7 1 7.gif\n123 100 123.gif\n8 99 8.gif\n");
    EXPECT_EQ(Result("GetMaxEmotionPage()"), "99");
    Record({"ADD_ANIMATE_ID"});
    Run("UpdateAllEmotion(1)");
    EXPECT_EQ(Events(), (std::vector<std::string>{"ADD_ANIMATE_ID|5|0", "ADD_ANIMATE_ID|7|1"}));
}

TEST_F(GeneralLuaApiTest, GoldTitles)
{
    CDBCFile& table = GetGoldTitleTable().Table();
    // The first line gives the column types and the second the column names. The rows follow with
    // ascending thresholds.
    const std::string rows = "INT\tSTRING\tSTRING\tSTRING\nthreshold\ttitle\tface\tface\n"
                             "0\t平民\ta\tb\n1000\t富农\ta\tb\n100000\t地主\ta\tb\n";
    ASSERT_TRUE(table.OpenFromMemory(rows.data(), rows.data() + rows.size(), "GoldTitle.txt"));
    // The title comes from the last row whose threshold is at most the gold. A threshold is
    // inclusive: 999 gives the first row and 1000 gives the second.
    EXPECT_EQ(Result("GetGoldTitle(999)"), "平民");
    EXPECT_EQ(Result("GetGoldTitle(1000)"), "富农");
    EXPECT_EQ(Result("GetGoldTitle(5000000)"), "地主");
    EXPECT_EQ(Result("GetGoldTitle(-5)"), "平民");  // below every threshold: the first row
    table.Clear();
    // An empty table gives no result at all, not an empty text.
    EXPECT_TRUE(Results("GetGoldTitle(5)").empty());
}

TEST_F(GeneralLuaApiTest, TheSignedInUser)
{
    SelfUserRecord& self = GetSelfUserRecord();
    std::snprintf(self.szAccounts, 32, "%s", "player1");
    std::snprintf(self.szText20, 32, "%s", "twenty");
    std::snprintf(self.szText9, 32, "%s", "nine");
    // The hide-info flag makes field 5 read "0". The master flag and a right of 77 appear in the
    // account attributes, which end with user id 10001.
    self.wStatus = SelfUserRecord::kStatusHideInfo | SelfUserRecord::kStatusMaster;
    self.dwMasterRight = 77;
    const std::vector<std::string> info = Results("GetMyBasicInfo()");
    ASSERT_EQ(info.size(), 14u);
    EXPECT_EQ(info[0], "800001");
    EXPECT_EQ(info[1], "player1");
    EXPECT_EQ(info[2], "演示一号");
    EXPECT_EQ(info[5], "0");  // the profile is hidden
    EXPECT_EQ(info[8], "twenty");
    EXPECT_EQ(info[13], "nine");
    EXPECT_EQ(Results("GetMyAccountAttri()"), (std::vector<std::string>{"false", "true", "77", "10001"}));

    EXPECT_EQ(Result("GetMyTotalScore()"), "120000");
    // With a dividend of 100, the total is divided and shown with two decimals: 120000 becomes
    // 1200.00.
    GetFrameSettings().m_nFloatDividend = 100;
    EXPECT_EQ(Result("GetMyTotalScore()"), "1200.00");
    GetFrameSettings().m_nFloatDividend = 1;
    // INT64_MAX plus 1 does not fit in a signed 64-bit value. The expected 9223372036854775808
    // shows the sum is formed without wrapping negative.
    self.lGold = INT64_MAX;
    self.lBankGold = 1;
    EXPECT_EQ(Result("GetMyTotalScore()"), "9223372036854775808");

    EXPECT_EQ(Result("IsRightBankPassword('654321')"), "true");
    EXPECT_EQ(Result("IsRightBankPassword('123456')"), "false");
    std::snprintf(self.szBankPassword, 42, "%s", "C39338CCFD28D5E87D0ECAD3EB584A0B");
    EXPECT_EQ(Result("IsRightBankPassword('654321')"), "true");  // letter case does not matter

    // A user who is not a member gets no result. Member order 2 gives the expiry as a local date
    // in year-month-day form.
    EXPECT_TRUE(Results("GetMemberOverDate()").empty());
    self.cbMemberOrder = 2;
    self.tMemberExpiry = kNow;
    EXPECT_EQ(Result("GetMemberOverDate()"), FormatLocalTime(kNow, "%Y-%m-%d"));
}

TEST_F(GeneralLuaApiTest, ProfileFieldsGoOutAsTheFormFillsThem)
{
    SelfUserRecord& self = GetSelfUserRecord();
    std::snprintf(self.szText17, 32, "%s", "kept17");
    // Argument 4 becomes the flag byte. Every non-empty text argument except the third must appear
    // in the packet, which goes out as main 25, sub 6.
    Run("SaveMyBasicInfo('新昵称', 'a16', 'typed17', 1, 'a21', 'a22', 'a20', 'a15', 'a19', 'a long text 18')");
    ASSERT_EQ(connection.sent.size(), 1u);
    EXPECT_EQ(connection.sent[0].main, 25);
    EXPECT_EQ(connection.sent[0].sub, 6);
    const std::vector<std::uint8_t>& data = connection.sent[0].data;
    const std::string bytes(data.begin(), data.end());
    EXPECT_EQ(data[4], 1);  // the flag byte
    for (const char* text : {"新昵称", "a16", "a21", "a22", "a20", "a15", "a19", "a long text 18"})
        EXPECT_NE(bytes.find(text), std::string::npos) << text;
    // Argument 3 gives way to the record's own text 17, which is unchanged: not sent.
    EXPECT_EQ(bytes.find("typed17"), std::string::npos);
}

// Texts 9 and 301 have no place in the form: a save keeps them as they are instead of
// clearing them, so only what the form changed goes out.
TEST_F(GeneralLuaApiTest, TextsTheProfileFormHasNoPlaceForAreKept)
{
    SelfUserRecord& self = GetSelfUserRecord();
    std::snprintf(self.szText9, 32, "%s", "nine");
    std::snprintf(self.szText301, 32, "%s", "三零一");
    Run("SaveMyBasicInfo('新昵称', '', '', 0, '', '', '', '', '', '')");
    ASSERT_EQ(connection.sent.size(), 1u);
    const std::vector<std::uint8_t>& data = connection.sent[0].data;
    ASSERT_GE(data.size(), 8u);
    // The fields start after an 8-byte head. The reader is given only the remaining length.
    CPacketReader fields(data.data() + 8, static_cast<std::uint16_t>(data.size() - 8));
    std::vector<int> types;
    FieldHead head;
    // The field list ends at a field of type 0. Only one field of type 13 is expected, since every
    // other argument is empty and texts 9 and 301 are unchanged.
    for (fields.GetNextField(head); head.wDataType != 0; fields.GetNextField(head))
        types.push_back(head.wDataType);
    EXPECT_EQ(types, std::vector<int>{13});
}

TEST_F(GeneralLuaApiTest, BitsAndTheFrameWindow)
{
    // 6 is binary 110 and 9 is 1001, which share no bit, so the result is false. 2 is binary 10,
    // which 6 contains, so the result is true.
    EXPECT_EQ(Result("bitTest(6, 9)"), "false");
    EXPECT_EQ(Result("bitTest(6, 2)"), "true");

    EXPECT_EQ(Result("IsFrameMaxSized()"), "false");
    // With no window attached, these calls are recorded as MaximizeFrame and then CloseFrame.
    Run("MinMaxRoom(true) CloseTarnwick()");
    widgettest::EnsureWidgetApplication();  // the widget tests of this binary need its kind
    win32::CMessageQueue queue;
    win32::CWindow window;
    ASSERT_TRUE(window.Create());
    // With a real window handle in place, MinMaxRoom can ask whether the window is iconic before
    // choosing what to do.
    frame.mainWindow = window.GetSafeHwnd();
    Run("MinMaxRoom(false)");  // not minimised: minimised
    window.SetIconic(true);
    Run("MinMaxRoom(false)");  // minimised: restored
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"MaximizeFrame", "CloseFrame", "MinimizeFrame", "RestoreFrame"}));
    window.DestroyWindow();
}

TEST_F(GeneralLuaApiTest, SeatRulesRoundTrip)
{
    const std::string documents = folder / "docs";
    GetGlobalOption().SetFolders(documents, "vmplay");
    // Saving under the documents folder and reading back must give all eight values. The second
    // save overwrites each value, including an empty password.
    Run("SaveUserRuleParam(true, 9000, 10, true, 25, true, true, '密码123')");
    EXPECT_EQ(Results("GetUserRuleParam()"),
              (std::vector<std::string>{"true", "9000", "10", "true", "25", "true", "true", "密码123"}));
    Run("SaveUserRuleParam(false, 1, 2, false, 3, false, false, '')");
    EXPECT_EQ(Results("GetUserRuleParam()"),
              (std::vector<std::string>{"false", "1", "2", "false", "3", "false", "false", ""}));
}

TEST_F(GeneralLuaApiTest, ConfigurationThroughTheFrame)
{
    frame.configInts["GameFrame:SkinID"] = 3;
    frame.configStrings["PLAZA:Title"] = "大厅";
    EXPECT_EQ(Result("GetConfigFileString('PLAZA', 'Title')"), "大厅");
    // A missing key gives an empty string, not an empty result list.
    EXPECT_EQ(Result("GetConfigFileString('PLAZA', 'Missing')"), "");
    EXPECT_EQ(Result("GetConfigFileInt('GameFrame', 'SkinID')"), "3");
}

}  // namespace
