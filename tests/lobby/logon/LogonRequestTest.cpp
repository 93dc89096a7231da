// The log-on manager's requests byte for byte, and its input checks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/ClientConfig.h"
#include "foundation/ClientVersion.h"
#include "lobby/logon/FindPassword.h"
#include "lobby/logon/LogonManager.h"
#include "lobby/logon/RegisterForm.h"
#include "lobby/logon/UsersFile.h"
#include "tests/lobby/LobbyFixture.h"
#include "platform/brannic/LittleEndian.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the text two hex digits at a time into one byte each, so "0a1f" gives {0x0a, 0x1f}. A last
// odd digit is dropped because the loop needs i + 1 inside the text. std::stoi throws on a pair
// that is not hex.
Bytes FromHex(const std::string& hex)
{
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(const Bytes& bytes)
{
    // Writes two lowercase digits per byte, high nibble first, so 0x3f gives "3f". Comparing these
    // strings rather than the byte vectors makes a mismatch print as readable hex.
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// The client version word as four little-endian bytes. Requests built with the version start with
// it, so the expected hex in the cases below leaves it out.
Bytes VersionBytes()
{
    Bytes bytes;
    LittleEndian::AppendU32(bytes, GetClientVersionWord());
    return bytes;
}

class FakeLogonWindow final : public ILogonWindow {
public:
    bool StartLogon() override { return ++starts > 0; }
    const char* GetIdCardText() const override { return idCard.c_str(); }
    int starts = 0;
    std::string idCard;
};

// The field 1000 with the machine identifier "a0b1c2d3e4f5".
const std::string kMachineIdField = "2100e803613062316332643365346635000000000000000000000000000000000000000000";

class LogonRequestTest : public LobbyFixture {
protected:
    void SetUp() override
    {
        LobbyFixture::SetUp();
        // The machine identifier area is zeroed first, so no bytes left by an earlier test follow
        // the 12 characters written next. kMachineIdField depends on exactly this content.
        auto& image = CClientConfig::GetInstance().UsersImage();
        std::memset(image.data() + UsersFile::kMachineIdOffset, 0, UsersFile::kMachineIdSize);
        std::memcpy(image.data() + UsersFile::kMachineIdOffset, "a0b1c2d3e4f5", 12);
        // The manager is a process-wide singleton. It needs this window before Logon can start an
        // attempt, and starts counts those attempts.
        manager.SetLogonWindow(&window);
        // Only these two event kinds are kept. Events() hands back what was recorded and forgets
        // it.
        Record({"MESSAGE_BOX", "SHOW_LOGIN_IN"});
    }

    // Same singleton in every test. Its state carries over between calls, which is why the
    // byte-for-byte cases must run in their given order.
    CLogonManager& manager = CLogonManager::GetInstance();
    FakeLogonWindow window;
};

}  // namespace

TEST_F(LogonRequestTest, RequestsByteForByte)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::uint16_t sub;
        bool versioned;  // the version word comes first
        std::string hex; // the rest
    };
    // The cases share one manager and run in order. The fourth builds on the registration the
    // third started, and the checks after the loop read what the fifth left behind.
    const Case cases[] = {
        {"log-on by account",
         [&] { manager.Logon("  demo1 ", "123456", false); },
         1, true,
         "0010000064656d6f3100000000000000000000000000000000000000000000000000000065313061646333393439626135396162"
         "626535366530353766323066383833650000000000000000000000000000000000000000000000000000000000000000" + kMachineIdField},
        {"log-on by game id",
         [&] {
             // Numbers instead of an account: the request carries a game id rather than the
             // account field.
             manager.SetLogonMode(CLogonManager::LOGON_BY_GAME_ID);
             manager.Logon("800001", "123456", false);
         },
         2, true,
         "01350c006531306164633339343962613539616262653536653035376632306638383365000000000000000000000000" + kMachineIdField},
        {"registration",
         [&] {
             // Changes two bytes of the configured registration form before the check copies it
             // into the registration body. The expected hex of this case holds only with these
             // values.
             auto& form = CClientConfig::GetInstance().RegisterForm();
             form[12] = 7;
             form[13] = 0;
             RegisterFormInput input;
             input.account = "newuser1";
             input.nickname = "新人";
             input.qq = "12345";
             input.password = "secret1";
             input.text6 = "long text";
             input.text9 = "short";
             input.flag = true;
             // A form that passes the check starts a registration, and MakeLogonRequest then
             // builds sub 3.
             ASSERT_TRUE(CheckRegisterForm(input));
         },
         3, true,
         "00000000000000000700016e65777573657231000000000000000000000000000000000000000000000000d0c2c8cb0000000000"
         "00000000000000000000000000000000000000000000006535326439386334353938313961313137373539333664386466626237"
         "39323900000000000000000000000000000000000000000000000000000000000000006c6f6e6720746578740000000000000000"
         "00000000000000000000000000000031323334350000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000073686f727400000000000000000000" + kMachineIdField},
        {"the log-on after a registration sends the password's digest, not the digest's",
         [&] { manager.ClearRegister(); },
         1, true,
         "001000006e6577757365723100000000000000000000000000000000000000000000000065353264393863343539383139613131"
         "373735393336643864666262373932390000000000000000000000000000000000000000000000000000000000000000" + kMachineIdField},
        {"password recovery",
         [&] {
             int i = 0;
             // The draws index the recovery alphabet "abcdefghijklmnopqrst0123456789" used further
             // down. 0, 1 and 2 give 'a', 'b' and 'c'; 't' is 19 and '0' is 20, so 21, 22 and 23
             // give '1', '2' and '3'.
             const int draws[] = {0, 1, 2, 21, 22, 23};  // "abc123"
             // A null message means the input was accepted and the recovery attempt started.
             ASSERT_EQ(SubmitFindPassword("demo1", "我的小学", "春晓小学", [&] { return draws[i++]; }).message, nullptr);
         },
         5, false,
         "64656d6f31000000000000000000000000000000000000000000000000000000ced2b5c4d0a1d1a7000000000000000000000000"
         "00000000000000000000000000000000000000000000b4bacffed0a1d1a700000000000000000000000000000000000000000000"
         "00000000000000000000000065393961313863343238636233386435663236303835333637383932326530330000000000000000"
         "0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        auto request = manager.MakeLogonRequest();
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->main, 71);
        EXPECT_EQ(request->sub, c.sub);
        // The recovery request is the only one built without the leading version word.
        Bytes expected = c.versioned ? VersionBytes() : Bytes{};
        const Bytes rest = FromHex(c.hex);
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(ToHex(request->data), ToHex(expected));
    }
    // Left by the recovery case: the drawn password and the flag that makes the next request a
    // recovery.
    EXPECT_EQ(manager.GetNewPassword(), "abc123");
    EXPECT_TRUE(manager.IsFindPassword());
}

TEST_F(LogonRequestTest, InputErrorsSendNothingAndNameTheirKey)
{
    struct Case {
        std::uint32_t mode;
        const char* account;
        const char* password;
        const char* event;
    };
    const Case cases[] = {
        {CLogonManager::LOGON_BY_ACCOUNT, "   ", "pw", "MESSAGE_BOX|EMPTY_ACCOUNT"},
        {CLogonManager::LOGON_BY_ACCOUNT, "demo1", "", "MESSAGE_BOX|EMPTY_PASS"},
        {CLogonManager::LOGON_BY_GAME_ID, "0", "pw", "MESSAGE_BOX|EMPTY_ID"},
        {CLogonManager::LOGON_BY_GAME_ID, "abc", "pw", "MESSAGE_BOX|EMPTY_ID"},
    };
    // Events() drains the recorder, so each case sees only the single event its own input
    // produced.
    for (const Case& c : cases) {
        manager.SetLogonMode(c.mode);
        EXPECT_FALSE(manager.Logon(c.account, c.password, false));
        EXPECT_EQ(Events(), std::vector<std::string>{c.event});
    }
    // No refused input reached the window, so no attempt was started.
    EXPECT_EQ(window.starts, 0);

    manager.SetLogonMode(CLogonManager::LOGON_BY_ACCOUNT);
    // The third argument asks for a guest log-on. Valid input starts exactly one attempt and keeps
    // the guest flag.
    ASSERT_TRUE(manager.Logon("demo1", "pw", true));
    EXPECT_EQ(window.starts, 1);
    EXPECT_TRUE(manager.IsGuestLogon());
    EXPECT_EQ(Events(), std::vector<std::string>{"SHOW_LOGIN_IN|false"});
}

TEST_F(LogonRequestTest, LongTextsAreCutToTheirFields)
{
    // The ID card text is read from the window when the request is built. It lands at offset 82 as
    // a zero-terminated string.
    window.idCard = "110105199003071239";
    const std::string longAccount(40, 'a');
    ASSERT_TRUE(manager.Logon(longAccount.c_str(), std::string(60, 'p').c_str(), false));
    // 40 characters of account are cut to 31 and 60 of password to 41. Both stay short enough to
    // leave room for their terminators.
    EXPECT_EQ(std::string(manager.GetAccount()), std::string(31, 'a'));
    EXPECT_EQ(std::string(manager.GetPassword()), std::string(41, 'p'));
    auto request = manager.MakeLogonRequest();
    ASSERT_TRUE(request.has_value());
    // The account field starts at byte 8, after the 4-byte version word and 4 more bytes. Its 31
    // characters fill bytes 8 to 38, so byte 39 is the terminator.
    EXPECT_EQ(request->data[8 + 31], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(request->data.data() + 82)), "110105199003071239");
}

TEST_F(LogonRequestTest, TheWebTokenStandsForItsOwnAccountOnly)
{
    // The token only replaces the password digest when the account typed matches the web log-on's
    // account exactly.
    const std::string token = "0123456789abcdef0123456789abcdef01234567";
    manager.SetWebLogon("alice", token);
    auto digestSent = [&](const char* account) {
        EXPECT_TRUE(manager.Logon(account, "typed", false));
        auto request = manager.MakeLogonRequest();
        // Offset 40 is 8 plus the 32-byte account field, where the password digest starts.
        return std::string(reinterpret_cast<const char*>(request->data.data() + 40));
    };
    EXPECT_EQ(digestSent("alice"), token);
    EXPECT_EQ(digestSent("alice2"), "710914450f935be2b55c4a1dbef7aedd");  // MD5 of "typed"
    // The match is case-sensitive: "ALICE" gets the digest of the typed text, not the token.
    EXPECT_NE(digestSent("ALICE"), token);
}

TEST_F(LogonRequestTest, TheKindOfRequestIsDecidedWhenConnected)
{
    ASSERT_TRUE(manager.Logon("demo1", "123456", false));
    std::array<std::uint8_t, CLogonManager::kRegisterBodySize> body{};
    manager.StartRegister(false, body);
    std::array<std::uint8_t, CLogonManager::kFindPasswordSize> record{};
    manager.StartFindPassword(record);
    // Both a registration and a recovery are pending here; the recovery is built first.
    EXPECT_EQ(manager.MakeLogonRequest()->sub, 5);  // recovery first
    manager.ClearFindPassword();
    EXPECT_EQ(manager.MakeLogonRequest()->sub, 3);  // then registration
    ASSERT_TRUE(manager.Logon("demo1", "123456", false));
    EXPECT_EQ(manager.MakeLogonRequest()->sub, 1);  // Logon clears both
    // A mode that is neither account nor game id yields no request at all.
    manager.SetLogonMode(7);
    EXPECT_FALSE(manager.MakeLogonRequest().has_value());
}

// The promoter is the U32 right after the version word. A non-empty AgentID wins. An empty AgentID
// falls back to SpreadGameID. With no settings at all it is 0.
TEST_F(LogonRequestTest, ThePromoterComesFromTheConfigurationAgentIdFirst)
{
    struct Case {
        const char* ini;
        std::uint32_t promoter;
    };
    const Case cases[] = {
        {"[REGISTER]\r\nSpreadGameID=1234\r\n", 1234},
        {"[REGISTER]\r\nSpreadGameID=1234\r\nAgentID=77\r\n", 77},
        {"[REGISTER]\r\nAgentID=\r\nSpreadGameID=5\r\n", 5},
        {"", 0},
    };
    for (const Case& c : cases) {
        WriteIni(c.ini);
        ReloadConfig();
        // An all-zero registration body. Only the promoter the request takes from the
        // configuration is checked.
        manager.StartRegister(false, {});
        auto request = manager.MakeLogonRequest();
        ASSERT_TRUE(request.has_value());
        const std::uint8_t* at = request->data.data() + 4;
        EXPECT_EQ(LittleEndian::GetU32(at), static_cast<std::uint32_t>(c.promoter)) << c.ini;
    }
}

TEST_F(LogonRequestTest, FindPasswordChecksItsInputAndDrawsFromItsAlphabet)
{
    struct Case {
        const char* account;
        const char* question;
        const char* answer;
        FindPasswordField field;
    };
    // An account of four characters is refused, as is an empty question or an empty answer. Each
    // result names the field at fault.
    const Case cases[] = {
        {"abcd", "q", "a", FindPasswordField::Account},
        {"abcde", "", "a", FindPasswordField::Question},
        {"abcde", "q", "", FindPasswordField::Answer},
    };
    for (const Case& c : cases) {
        const FindPasswordResult result = SubmitFindPassword(c.account, c.question, c.answer);
        EXPECT_EQ(result.field, c.field);
        EXPECT_NE(result.message, nullptr);
    }
    EXPECT_EQ(window.starts, 0);
    int next = 0;
    // The draws grow by 7 and run far past the alphabet's 30 characters. The test still expects
    // every character of each new password to come from the alphabet.
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(SubmitFindPassword("abcde", "q", "a", [&] { return next++ * 7; }).message, nullptr);
        for (char ch : manager.GetNewPassword())
            EXPECT_NE(std::string("abcdefghijklmnopqrst0123456789").find(ch), std::string::npos) << ch;
    }
    // Each of the 20 accepted submissions started one attempt; the three refusals above started
    // none.
    EXPECT_EQ(window.starts, 20);
}
