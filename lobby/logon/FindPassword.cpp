/*
 * Validates the three recovery texts and draws a six-character password from kNewPasswordAlphabet.
 * It packs the texts and the password's MD5 digest into the fixed record. It then gives the log-on
 * manager the plain password and the record, in that order.
 */
#include "lobby/logon/FindPassword.h"

#include "foundation/WireRecord.h"
#include "lobby/logon/LogonManager.h"
#include "platform/brannic/MD5Encrypt.h"
#include "platform/win32/CodePage.h"

#include <cstdlib>
#include <cstring>

namespace {

// At most `limit` bytes of the text, never half a character.
std::string Cut(const std::string& text, std::size_t limit)
{
    return text.substr(0, win32::GbkCutLength(text, limit));
}

}  // namespace

FindPasswordResult SubmitFindPassword(const std::string& accountText, const std::string& questionText,
                                      const std::string& answerText, const std::function<int()>& random)
{
    // Each text is cut one byte short of its field width, counted in bytes and never inside a GBK
    // character.
    const std::string account = Cut(accountText, 31);
    const std::string question = Cut(questionText, 41);
    const std::string answer = Cut(answerText, 41);
    // The length is counted in bytes after the cut.
    if (account.size() < 5)
        return {FindPasswordField::Account, "请输入你需要找回密码的帐号！"};
    if (question.empty())
        return {FindPasswordField::Question, "请输入你设置的密码保护问题！"};
    if (answer.empty())
        return {FindPasswordField::Answer, "请输入你设置的密码保护问题答案！"};

    std::string password;
    for (int i = 0; i < 6; ++i) {
        const int value = random ? random() : std::rand();
        // The double modulo keeps negative draws in range: -7 gives -7, then 23, the character
        // '3'.
        password += kNewPasswordAlphabet[((value % 30) + 30) % 30];
    }
    char digest[CMD5Encrypt::kResultSize];
    CMD5Encrypt::EncryptData(password.c_str(), digest);

    CRecordWriter record;
    record.Text(account, 32).Text(question, 42).Text(answer, 42).Text(digest, 42);
    std::array<std::uint8_t, CLogonManager::kFindPasswordSize> bytes{};
    std::memcpy(bytes.data(), record.Data().data(), bytes.size());

    CLogonManager& manager = CLogonManager::GetInstance();
    // The new password is stored before the request starts, so it is already there when the reply
    // comes.
    manager.SetNewPassword(password);
    manager.StartFindPassword(bytes);
    return {};
}
