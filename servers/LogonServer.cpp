/*
 * Serves the logon side of the simulated server: the constructor routes five logon sub-commands to
 * their handlers. Logon by account name or by game id checks the request's exact layout, its
 * machine-id field, its version word and any forced error, in that order. Only then does it look
 * up the account and compare password digests. LogOn then issues a fresh pass token, ties the
 * connection to the user and sends the success record, an optional server list and a finish
 * message. Registration, password recovery and face requests each answer once; every refusal goes
 * through Refuse, which also closes the connection.
 */
#include "servers/LogonServer.h"

#include "servers/RequestLayout.h"

#include "foundation/PacketFields.h"
#include "foundation/WireRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace SimServer {

namespace {

// Sub-command numbers under the logon main command: requests are 1 to 5, replies 100 to 105.
constexpr std::uint16_t kSubLogonAccount = 1;
constexpr std::uint16_t kSubLogonGameId = 2;
constexpr std::uint16_t kSubRegister = 3;
constexpr std::uint16_t kSubCustomFace = 4;
constexpr std::uint16_t kSubFindPassword = 5;
constexpr std::uint16_t kSubLogonSuccess = 100;
constexpr std::uint16_t kSubLogonError = 101;
constexpr std::uint16_t kSubLogonFinish = 102;
constexpr std::uint16_t kSubCustomFaceData = 103;
constexpr std::uint16_t kSubRegisterResult = 104;
constexpr std::uint16_t kSubFindPasswordResult = 105;
constexpr std::uint16_t kSubOutOfDate = 100;  // main 3

// Exact request sizes. Parsing must end exactly at these offsets, and the password-recovery size
// is compared against the request size itself.
constexpr std::size_t kLogonAccountSize = 104;
constexpr std::size_t kLogonGameIdSize = 52;
constexpr std::size_t kRegisterSize = 264;
constexpr std::size_t kFindPasswordSize = 158;
// Both low bits must be set for a guest registration: flags 0x01 is not a guest, while 0x07 is.
constexpr std::uint8_t kGuestFlags = 0x03;
// Byte budget of the logon success record; its text fields get what is left after the fixed part.
constexpr std::size_t kFieldCapacity = 8192;

// Used when Refuse is given empty text. Codes 1, 2, 3 and 6 have fixed texts; any other code is
// formatted into a 64-byte buffer, which snprintf truncates if needed.
std::string DefaultRefusalText(std::uint32_t code)
{
    switch (code) {
    case 1: return "请求格式错误，请重新登录！";
    case 2: return "帐号不存在，请确认后再登录！";
    case 3: return "密码错误，请重新输入！";
    case 6: return "您的帐号已绑定其他机器，不能在此机器上登录！";
    default: {
        char text[64];
        std::snprintf(text, sizeof text, "登录失败（错误号 %u）", code);
        return text;
    }
    }
}

// Compares version words byte by byte, major first.
bool IsOlder(std::uint32_t word, std::uint32_t minimum)
{
    // Starts at the lowest byte, and the first differing byte decides. Example: 0x01020304 against
    // 0x01020305 differs at byte 0, so it is older. An equal word returns false, so the minimum
    // itself is accepted.
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t a = (word >> (8 * i)) & 0xFF, b = (minimum >> (8 * i)) & 0xFF;
        if (a != b)
            return a < b;
    }
    return false;
}

// A tiny picture for accounts with a custom face: a 2 by 2 PNG.
const std::uint8_t kFacePicture[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD, 0xD4, 0x9A,
    0x73, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xB0, 0xE9, 0x3D, 0x01,
    0x44, 0x0C, 0x10, 0x0A, 0x00, 0x29, 0xBA, 0x06, 0x45, 0x30, 0x70, 0x87, 0xB5, 0x00, 0x00, 0x00,
    0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,
};

}  // namespace

// The random engine is seeded once per server and supplies pass-token input. Each handler is
// routed by its main and sub-command pair.
CLogonServer::CLogonServer(CAccountStore& accounts, LogonServerOptions options)
    : CServerSide("logon"), m_accounts(accounts), m_options(std::move(options)), m_random(std::random_device{}())
{
    Handle(kMainLogon, kSubLogonAccount, [this](CExchange& e) { OnLogonByAccount(e); });
    Handle(kMainLogon, kSubLogonGameId, [this](CExchange& e) { OnLogonByGameId(e); });
    Handle(kMainLogon, kSubRegister, [this](CExchange& e) { OnRegister(e); });
    Handle(kMainLogon, kSubCustomFace, [this](CExchange& e) { OnCustomFace(e); });
    Handle(kMainLogon, kSubFindPassword, [this](CExchange& e) { OnFindPassword(e); });
}

// An old client gets main-system sub 100 with body {1, 0} and is closed. Callers then return
// without Refuse, because the connection is already closed.
bool CLogonServer::CheckVersion(CExchange& exchange, std::uint32_t versionWord)
{
    if (!IsOlder(versionWord, m_options.minVersionWord))
        return true;
    exchange.server.Log("  version word " + std::to_string(versionWord) + " is out of date");
    exchange.Reply(kMainSystem, kSubOutOfDate, {1, 0});
    exchange.Close();
    return false;
}

// Reply layout: code, a zero word, two zero 16-bit words, then the text in a 128-byte field. Every
// refusal closes the connection.
void CLogonServer::Refuse(CExchange& exchange, std::uint32_t code, const std::string& text)
{
    exchange.server.Log("  refused with code " + std::to_string(code));
    CRecordWriter reply;
    reply.U32(code).U32(0).U16(0).U16(0).Text(text.empty() ? DefaultRefusalText(code) : text, 128);
    exchange.Reply(kMainLogon, kSubLogonError, reply.Data());
    exchange.Close();
}

// Layout: 4 + 4 + 32 + 42 + 22 = 104 bytes. The second word must be 0x1000, and the identity-card
// text is read but unused.
void CLogonServer::OnLogonByAccount(CExchange& exchange)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t version = check.U32();
    if (check.U32() != 0x1000)
        check.Fail("the word at 4 is not 0x1000");
    const std::string account = check.Text(32, "the account", false);
    const std::string digest = check.Digest(42, "the password digest");
    check.Text(22, "the identity-card text");
    // The offset equals the expected size only when every field was read, which catches short
    // records that raise no parse problem. A layout fault is both reported as a violation and
    // refused with code 1.
    if (!check.Problem().empty() || check.Offset() != kLogonAccountSize) {
        exchange.Violation(check.Problem().empty() ? "the record is cut off" : check.Problem());
        return Refuse(exchange, 1);
    }
    if (!CheckMachineIdField(exchange, kLogonAccountSize))
        return Refuse(exchange, 1);
    if (!CheckVersion(exchange, version))
        return;
    // A forced error is applied after the version check but before the lookup, so it wins over an
    // unknown account or wrong password.
    if (auto forced = exchange.ForcedError())
        return Refuse(exchange, static_cast<std::uint32_t>(*forced), exchange.ForcedErrorText());
    Account* found = m_accounts.FindByAccount(account);
    if (found == nullptr)
        return Refuse(exchange, 2);
    // Digests are compared as whole strings against the stored one.
    if (found->passwordDigest != digest)
        return Refuse(exchange, 3);
    LogOn(exchange, *found);
}

// Layout: version, game id, 42-byte digest and two zero bytes, 52 bytes in all. The checks run in
// the same order as logon by account.
void CLogonServer::OnLogonByGameId(CExchange& exchange)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t version = check.U32();
    const std::uint32_t gameId = check.U32();
    const std::string digest = check.Digest(42, "the password digest");
    check.Zeros(2, "the two bytes after the digest");
    if (!check.Problem().empty() || check.Offset() != kLogonGameIdSize) {
        exchange.Violation(check.Problem().empty() ? "the record is cut off" : check.Problem());
        return Refuse(exchange, 1);
    }
    if (!CheckMachineIdField(exchange, kLogonGameIdSize))
        return Refuse(exchange, 1);
    if (!CheckVersion(exchange, version))
        return;
    if (auto forced = exchange.ForcedError())
        return Refuse(exchange, static_cast<std::uint32_t>(*forced), exchange.ForcedErrorText());
    Account* found = m_accounts.FindByGameId(gameId);
    if (found == nullptr)
        return Refuse(exchange, 2);
    if (found->passwordDigest != digest)
        return Refuse(exchange, 3);
    LogOn(exchange, *found);
}

void CLogonServer::LogOn(CExchange& exchange, Account& account)
{
    // Each logon makes a new pass token, replacing the stored one. The connection's user id set
    // next is what the custom-face request checks.
    account.passToken = MakePassToken(account, static_cast<std::uint32_t>(m_random()));
    exchange.connection.userId = account.userId;
    exchange.server.Log("  " + std::to_string(account.userId) + " logged on");

    CRecordWriter reply;
    reply.I64(account.ingot)
        .I64(account.gold)
        .I64(account.bankGold)
        .I64(0)                 // fourth value
        .I64(account.memberExpiry)
        .U32(account.userId)
        .U32(account.gameId)
        .U32(account.userId)    // face key
        .U32(0)
        .U32(account.experience)
        .U16(account.faceId)
        .U16(account.status)
        .U8(account.memberOrder)
        .U8(0)
        .U16(account.level)
        .U16(m_options.roomLimit)
        .U16(0)                 // sign-in days
        .U16(0)
        .Zeros(6);
    // Computed once from the fixed part; the same value is passed to every text field below.
    const std::size_t capacity = kFieldCapacity - reply.Size();
    reply.AddTextField(3, account.account, capacity);
    reply.AddTextField(13, account.nickname, capacity);
    reply.AddTextField(4, account.passToken, capacity);
    // The optional fields are added only when they are non-empty.
    if (!account.bankPasswordDigest.empty())
        reply.AddTextField(25, account.bankPasswordDigest, capacity);
    if (!m_options.lobbyAddress.empty())
        reply.AddTextField(28, m_options.lobbyAddress, capacity);
    if (!m_options.serverAddress.empty())
        reply.AddTextField(1001, m_options.serverAddress, capacity);
    exchange.Reply(kMainLogon, kSubLogonSuccess, reply.Data());
    // The optional server-list callback runs between the success record and the finish message.
    if (m_sendServerList)
        m_sendServerList(exchange, account);
    exchange.Reply(kMainLogon, kSubLogonFinish);
}

void CLogonServer::OnRegister(CExchange& exchange)
{
    // Field sizes add up to 264: 8 + 6 + 1 + 32 + 32 + 42 + 22 + 32 + 32, giving 207, then 42 + 12
    // + 3. Promoter id and reserved bytes are skipped.
    LayoutCheck check(exchange.request);
    const std::uint32_t version = check.U32();
    check.U32();    // promoter id
    check.Skip(6);  // reserved; the registration form may mark its last two bytes
    const std::uint8_t flags = check.U8();
    const std::string account = check.Text(32, "the account", false);
    const std::string nickname = check.Text(32, "the nickname", false);
    const std::string digest = check.Digest(42, "the password digest");
    check.Text(22, "the identity-card number");
    check.Text(32, "the form text");
    check.Text(32, "the contact number");
    check.Zeros(42, "the reserved bytes at 207");
    check.Text(12, "the short form text");
    check.Zeros(3, "the last three bytes");
    if (!check.Problem().empty() || check.Offset() != kRegisterSize) {
        exchange.Violation(check.Problem().empty() ? "the record is cut off" : check.Problem());
        return Refuse(exchange, 1);
    }
    if (!CheckMachineIdField(exchange, kRegisterSize))
        return Refuse(exchange, 1);
    if (!CheckVersion(exchange, version))
        return;

    // Code 0 means success. A forced error comes first, then a duplicate account name, which gives
    // code 5.
    std::uint32_t code = 0;
    std::string message;
    if (auto forced = exchange.ForcedError()) {
        code = static_cast<std::uint32_t>(*forced);
        message = exchange.ForcedErrorText().empty() ? "注册失败，请稍后再试！" : exchange.ForcedErrorText();
    } else if (m_accounts.FindByAccount(account) != nullptr) {
        code = 5;
        message = "该帐号已被注册，请换一个帐号！";
    } else {
        // A guest gets guest status and no bank password. Any other account's bank opens with its
        // logon digest.
        const bool guest = (flags & kGuestFlags) == kGuestFlags;
        Account added;
        added.account = account;
        added.nickname = nickname;
        added.passwordDigest = digest;
        added.status = guest ? Account::kStatusGuest : 0;
        // The bank opens with the password the account was registered with (the user
        // changes it in the bank); a guest has no bank.
        if (!guest)
            added.bankPasswordDigest = digest;
        // Every new account starts with 1000 gold. Add returns the stored copy, whose user id is
        // logged.
        added.gold = 1000;
        Account* stored = m_accounts.Add(std::move(added));
        exchange.server.Log("  registered " + std::to_string(stored->userId) + (guest ? " (guest)" : ""));
        message = "注册成功！";
    }
    CRecordWriter reply;
    reply.U32(code).U32(0).Text(account, 32).Text(message, 128);
    exchange.Reply(kMainLogon, kSubRegisterResult, reply.Data());
    // Only a failed registration closes the connection; a successful one leaves it open.
    if (code != 0)
        exchange.Close();
}

void CLogonServer::OnFindPassword(CExchange& exchange)
{
    // Four fields of 32 + 42 + 42 + 42 = 158 bytes. Here the request size is compared directly,
    // and neither the machine-id field nor the version is checked.
    LayoutCheck check(exchange.request);
    const std::string account = check.Text(32, "the account", false);
    const std::string question = check.Text(42, "the question");
    const std::string answer = check.Text(42, "the answer");
    const std::string digest = check.Digest(42, "the new password digest");
    if (!check.Problem().empty() || exchange.request.size != kFindPasswordSize) {
        exchange.Violation(check.Problem().empty() ? "the record is not 158 bytes" : check.Problem());
        return Refuse(exchange, 1);
    }
    std::uint32_t code = 0;
    std::string text = "密码已重置";
    Account* found = m_accounts.FindByAccount(account);
    if (auto forced = exchange.ForcedError()) {
        code = static_cast<std::uint32_t>(*forced);
        text = exchange.ForcedErrorText().empty() ? "取回密码失败，请稍后再试！" : exchange.ForcedErrorText();
    } else if (found == nullptr || found->question.empty() || found->question != question || found->answer != answer) {
        code = 1;
        text = "密码保护问题或答案不正确，无法取回密码！";
    } else {
        found->passwordDigest = digest;
        exchange.server.Log("  password of " + std::to_string(found->userId) + " reset");
    }
    CRecordWriter reply;
    reply.U32(code).Text(text, 128);
    exchange.Reply(kMainLogon, kSubFindPasswordResult, reply.Data());
    // The connection is closed after the result, whatever the outcome.
    exchange.Close();
}

void CLogonServer::OnCustomFace(CExchange& exchange)
{
    // Read with a plain reader: exactly two words, user id and face key.
    CRecordReader reader(exchange.request.data, exchange.request.size);
    const std::uint32_t userId = reader.U32();
    const std::uint32_t faceKey = reader.U32();
    if (!reader.Ok() || exchange.request.size != 8) {
        exchange.Violation("the record is not 8 bytes");
        return exchange.Close();
    }
    const Account* account = m_accounts.FindByUserId(userId);
    // The picture is sent only for an account whose face id is 0xFFFF, and only when it asks about
    // the user logged on over this connection.
    const bool hasFace = account != nullptr && account->faceId == 0xFFFF && userId == exchange.connection.userId;
    CRecordWriter reply;
    reply.U32(userId).U32(faceKey);
    if (hasFace) {
        // The picture's size is written twice, then its bytes; with no face both sizes are zero.
        reply.U16(sizeof kFacePicture).U16(sizeof kFacePicture).Bytes(kFacePicture, sizeof kFacePicture);
    } else {
        reply.U16(0).U16(0);
    }
    exchange.Reply(kMainLogon, kSubCustomFaceData, reply.Data());
    exchange.Close();
}

}  // namespace SimServer
