/*
 * Validates a registration form and writes its fields into the registration body kept in the
 * client configuration, then hands that body to the log-on manager; it also logs on with a saved
 * guest account or registers a new one. Form checks run in order, and the first failing one shows
 * its text and returns false. Fields already written stay in the body. Just before a form
 * registration starts, the register time in "Users.dat" is refreshed, and the save count is reset
 * if the day has changed.
 */
#include "lobby/logon/RegisterForm.h"

#include "foundation/ClientConfig.h"
#include "foundation/WireRecord.h"
#include "lobby/logon/IdCardCheck.h"
#include "lobby/LobbyMessages.h"
#include "lobby/logon/LogonManager.h"
#include "lobby/logon/UsersFile.h"
#include "sharedsvc/ChatFilter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Each offset is the previous one plus its width: account 15 + 32 = 47, and password 79 + 42 =
// 121.
constexpr std::size_t kFlagsOffset = 14;
constexpr std::size_t kAccountOffset = 15;
constexpr std::size_t kNicknameOffset = 47;
constexpr std::size_t kPasswordOffset = 79;
constexpr std::size_t kIdNumberOffset = 121;
constexpr std::size_t kText6Offset = 143;
constexpr std::size_t kQQOffset = 175;
constexpr std::size_t kText9Offset = 249;
constexpr std::uint8_t kGuestFlags = 0x03;

std::string Trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    // For "  ab \n", first is 2 and the last non-blank is 3, so two bytes "ab" are kept; an
    // all-blank text gives "".
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Copies a text into the body: at most width - 1 bytes, never half a character.
void Put(std::array<std::uint8_t, CClientConfig::kRegisterFormSize>& body, std::size_t offset, std::size_t width,
         const std::string& text)
{
    CopyWireText(reinterpret_cast<char*>(body.data() + offset), width, text.data(), text.size());
}

// The banned word in the text, or "".
std::string BannedWord(const std::string& text)
{
    // The filter gets a writable buffer, so the copy keeps the caller's text as it was.
    std::string copy = text;
    std::string word;
    return FilterChatString(copy.data(), word) ? word : std::string();
}

// Always returns false, so a check can return its result directly.
bool Refuse(const char* text, int seconds)
{
    ShowErrorString(text, "提示信息", 0, true, seconds);
    return false;
}

bool RefuseWord(const char* format, const std::string& word)
{
    char text[256];
    // A longer text is cut to 255 bytes by snprintf.
    std::snprintf(text, sizeof text, format, word.c_str());
    return Refuse(text, 5);
}

bool IsOtherUtcDay(std::time_t a, std::time_t b)
{
    // Integer division gives the UTC day number: 86399 and 86400 fall on different days.
    return a / 86400 != b / 86400;
}

}  // namespace

bool CheckRegisterForm(const RegisterFormInput& form, std::time_t now)
{
    CClientConfig& config = CClientConfig::GetInstance();
    auto& body = config.RegisterForm();

    const std::string account = Trimmed(form.account);
    // The length counts bytes after trimming, not characters.
    if (account.size() < 5)
        return Refuse("帐号名字的长度最短为 5 位字符，请重新输入注册帐号！", 3);
    if (const std::string word = BannedWord(account); !word.empty())
        return RefuseWord("你申请的帐号包含非法字符[%s]，请重新输入注册帐号！", word);

    // A form registers an ordinary account: the guest bits a guest registration left in the
    // shared body go first, then the form's flag.
    body[kFlagsOffset] &= static_cast<std::uint8_t>(~kGuestFlags);
    if (form.flag)
        body[kFlagsOffset] |= 0x01;
    else
        body[kFlagsOffset] &= static_cast<std::uint8_t>(~0x02);

    const std::string nickname = Trimmed(form.nickname);
    if (nickname.empty())
        return Refuse("游戏昵称不能为空，请重新输入游戏昵称！", 3);
    if (const std::string word = BannedWord(nickname); !word.empty())
        return RefuseWord("你游戏昵称包含非法字符[%s]，请重新输入游戏昵称！", word);

    // A setting above 1 makes QQ required; otherwise an empty QQ is written as it is.
    if (config.GetIncludeQQ() > 1 && form.qq.empty())
        return Refuse("联系QQ不能为空，请输入你的常用QQ号！", 3);
    Put(body, kQQOffset, 32, form.qq);
    Put(body, kAccountOffset, 32, account);
    Put(body, kNicknameOffset, 32, nickname);

    const std::string password = Trimmed(form.password);
    // This failure uses its own refusal display instead of Refuse.
    if (password.size() < 6) {
        ShowPasswordRefusal("游戏密码长度最短为 6 位字符，请重新输入游戏密码！");
        return false;
    }
    Put(body, kPasswordOffset, 42, password);

    // With identity checks off, any text is accepted, truncated to 21 bytes.
    if (config.GetIdentity() != 0 && CheckIdCardNumber(form.idNumber.c_str(), now) != IDCARD_VALID)
        return Refuse("请输入正确的身份证号码！", 3);
    Put(body, kIdNumberOffset, 22, form.idNumber);
    Put(body, kText6Offset, 32, form.text6);
    Put(body, kText9Offset, 12, form.text9);

    // One count of account saves per day: a submission on another day starts it again.
    const std::time_t moment = now != 0 ? now : std::time(nullptr);
    // A stored value of 0 or less means no earlier date, so the count is kept.
    const auto stored = static_cast<std::int32_t>(UsersFile::ReadWord(config, UsersFile::kRegisterTimeOffset));
    if (stored > 0 && IsOtherUtcDay(stored, moment))
        UsersFile::WriteWord(config, UsersFile::kSaveCountOffset, 0);
    UsersFile::WriteWord(config, UsersFile::kRegisterTimeOffset, static_cast<std::uint32_t>(moment));

    // false marks a form registration; the guest path passes true.
    CLogonManager::GetInstance().StartRegister(false, body);
    return true;
}

void CreateGuestAccount(bool force, const std::function<int()>& digit)
{
    // Six digits plus the terminator needed for the string concatenation.
    char digits[7] = {};
    for (int i = 0; i < 6; ++i) {
        const int value = digit ? digit() : std::rand();
        // The double modulo keeps negative draws in range: -13 % 10 is -3, then +10 gives 7, and %
        // 10 leaves 7.
        digits[i] = static_cast<char>('0' + ((value % 10) + 10) % 10);
    }
    CClientConfig& config = CClientConfig::GetInstance();
    auto& body = config.RegisterForm();
    CLogonManager& manager = CLogonManager::GetInstance();
    const std::string saved = UsersFile::GuestAccount(config);
    // With force set, the saved guest is ignored and a new one is registered.
    if (!saved.empty() && !force) {
        // A log-on, not a registration: the registration body is left as it is.
        manager.SetGuestLogon(true);
        manager.SetLogonMode(CLogonManager::LOGON_BY_ACCOUNT);
        manager.Logon(saved.c_str(), CLogonManager::kGuestPassword, true);
        return;
    }
    // Clears whatever an earlier form left before the guest fields are written.
    body.fill(0);
    Put(body, kAccountOffset, 32, std::string("GU") + digits);
    Put(body, kNicknameOffset, 32, std::string("游客") + digits);
    Put(body, kPasswordOffset, 42, CLogonManager::kGuestPassword);
    // These bits are the ones CheckRegisterForm clears again for an ordinary account.
    body[kFlagsOffset] |= kGuestFlags;
    manager.StartRegister(true, body);
}
