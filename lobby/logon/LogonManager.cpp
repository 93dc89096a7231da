/*
 * Holds what the log-on, registration and recovery pages typed and turns it into the one request a
 * new connection sends. Typed input goes through Logon or LogonAs into CheckInput, which writes
 * the account and password into the 264-byte registration body itself, so GetAccount and
 * GetPassword read fixed offsets of that array. StartRegister and StartFindPassword replace the
 * body or the recovery record and set the flags. When the log-on window reports a connection,
 * BuildLogonRequest calls MakeLogonRequest, which checks recovery first, then registration, then
 * the log-on mode, and keeps the digest it put in the request.
 */
#include "lobby/logon/LogonManager.h"

#include "foundation/ClientConfig.h"
#include "platform/zeltor/ClientSocket.h"
#include "foundation/ClientVersion.h"
#include "foundation/WireRecord.h"
#include "lobby/logon/SavedAccounts.h"
#include "lobby/logon/UsersFile.h"
#include "platform/brannic/MD5Encrypt.h"
#include "platform/skarn/UIGroupInterface.h"
#include "platform/win32/Profile.h"
#include "platform/brannic/LittleEndian.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// These offsets are shared: the log-on by account reads its account and password from the same
// slots of the registration body, so moving them changes what GetAccount, GetPassword and both
// request kinds see.
constexpr std::size_t kAccountOffset = 15;   // in the registration body
constexpr std::size_t kAccountSize = 32;
constexpr std::size_t kPasswordOffset = 79;
constexpr std::size_t kPasswordSize = 42;
// The digest buffer is as wide as the password slot, so MakeLogonRequest can lay it over the
// password field of the registration copy in a single memcpy.
constexpr std::size_t kDigestSize = 42;

// Returns a view into the caller's text, not a copy, valid only while that text lives; null reads
// as empty. "  bob\t" gives "bob".
std::string_view Trim(const char* text)
{
    std::string_view view = text != nullptr ? text : "";
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!view.empty() && blank(view.front()))
        view.remove_prefix(1);
    while (!view.empty() && blank(view.back()))
        view.remove_suffix(1);
    return view;
}

void FireMessageBox(const char* key)
{
    Skarn::CUIGroupInterface::Instance().FireUiEvent("MESSAGE_BOX", key);
}

// The machine identifier as packet field 1000: its 33 bytes.
void AddMachineId(CRecordWriter& writer)
{
    char machineId[33];
    UsersFile::GetMachineID(CClientConfig::GetInstance(), machineId);
    // The field is always 33 bytes, whatever the identifier's length; the last argument is what is
    // left of the 8192-byte capacity after the body already written.
    writer.AddField(CLogonManager::kMachineIdField, machineId, sizeof machineId,
                    CLogonManager::kFieldCapacity - writer.Size());
}

}  // namespace

CLogonManager& CLogonManager::GetInstance()
{
    // Made on first use; the pages and the log-on window all share this instance.
    static CLogonManager manager;
    return manager;
}

CLogonManager::CLogonManager() = default;

void CLogonManager::Reset()
{
    // Zeroing both records leaves the account and password slots reading as empty strings.
    m_RegisterBody.fill(0);
    m_FindPasswordRecord.fill(0);
    m_dwGameId = 0;
    m_dwLogonMode = LOGON_BY_ACCOUNT;
    m_remember = REMEMBER_UNSET;
    m_bRegister = m_bPassFromHistory = m_bFindPassword = false;
    m_bShowRegisterPage = m_bGuestRegister = m_bGuestLogon = false;
    m_strLogonServer.clear();
    m_strWebAccount.clear();
    m_strWebToken.clear();
    m_strNewPassword.clear();
    std::memset(m_szSentDigest, 0, sizeof m_szSentDigest);
}

const char* CLogonManager::GetAccount() const
{
    // Points into the body itself, so the text changes whenever CheckInput or StartRegister
    // rewrites the body.
    return reinterpret_cast<const char*>(m_RegisterBody.data() + kAccountOffset);
}

const char* CLogonManager::GetPassword() const
{
    return reinterpret_cast<const char*>(m_RegisterBody.data() + kPasswordOffset);
}

void CLogonManager::SetPassword(const char* password)
{
    // A null password is passed with length 0 rather than handed to strlen.
    CopyWireText(reinterpret_cast<char*>(m_RegisterBody.data() + kPasswordOffset), kPasswordSize, password,
                 password != nullptr ? std::strlen(password) : 0);
}

void CLogonManager::SetWebLogon(const std::string& account, const std::string& token)
{
    m_strWebAccount = account;
    m_strWebToken = token;
}

bool CLogonManager::CheckInput(const char* account, const char* password)
{
    // Only the account is trimmed; the password is stored exactly as typed, spaces included.
    const std::string_view typed = Trim(account);
    if (m_dwLogonMode == LOGON_BY_ACCOUNT) {
        if (typed.empty()) {
            FireMessageBox("EMPTY_ACCOUNT");
            return false;
        }
        // Copied by the view's size, because the trimmed view is not NUL-ended where it stops.
        CopyWireText(reinterpret_cast<char*>(m_RegisterBody.data() + kAccountOffset), kAccountSize, typed.data(),
                     typed.size());
    } else if (m_dwLogonMode == LOGON_BY_GAME_ID) {
        // The view is copied into a string first because it is not NUL-ended. strtoul stops at the
        // first non-digit, so "12ab" gives 12, while "abc" or "0" give 0 and are refused.
        m_dwGameId = static_cast<std::uint32_t>(std::strtoul(std::string(typed).c_str(), nullptr, 10));
        if (m_dwGameId == 0) {
            FireMessageBox("EMPTY_ID");
            return false;
        }
    }
    // Cleared on every check that gets this far, including one that then fails for an empty
    // password. An unknown mode skips both account checks and is only checked for a password.
    m_bPassFromHistory = false;
    SetPassword(password);
    if (GetPassword()[0] == '\0') {
        FireMessageBox("EMPTY_PASS");
        return false;
    }
    return true;
}

bool CLogonManager::Logon(const char* account, const char* password, bool guest)
{
    // The card's current remember setting decides how the account is saved after a successful
    // log-on.
    return LogonAs(account, password, guest, GetRememberMode());
}

bool CLogonManager::LogonAs(const char* account, const char* password, bool guest, int remember)
{
    // Set before the input check, so a refused input still leaves this remember mode stored.
    m_remember = remember;
    if (!CheckInput(account, password))
        return false;
    // Every attempt says afresh what it is: nothing of an earlier attempt (a registration, a
    // recovery, a guest) decides what this one sends or how its account is saved.
    m_bRegister = false;
    m_bFindPassword = false;
    m_bGuestRegister = false;
    m_bGuestLogon = guest;
    // Without a window the flags are set but nothing connects.
    if (m_pLogonWindow != nullptr)
        m_pLogonWindow->StartLogon();
    Skarn::CUIGroupInterface::Instance().FireUiEvent("SHOW_LOGIN_IN", false);
    return true;
}

void CLogonManager::LogonWithSavedInput()
{
    // Copies, so the pointers handed to LogonAs stay valid even if the stored web strings are
    // replaced while it runs.
    const std::string account = m_strWebAccount;
    const std::string token = m_strWebToken;
    LogonAs(account.c_str(), token.c_str(), false, REMEMBER_UNSET);
}

void CLogonManager::StartRegister(bool guest, const std::array<std::uint8_t, kRegisterBodySize>& body)
{
    m_dwLogonMode = LOGON_BY_ACCOUNT;
    m_bRegister = true;
    m_bFindPassword = false;
    m_bGuestRegister = guest;
    m_bGuestLogon = false;
    // Only a guest registration takes the card's remember setting; a form registration is saved as
    // a new account.
    m_remember = guest ? GetRememberMode() : REMEMBER_UNSET;
    m_RegisterBody = body;
    // The promoter: [REGISTER] SpreadGameID, replaced by AgentID when that is given.
    const std::string& ini = CClientConfig::GetInstance().GetIniPath();
    // Both keys are read in order and a later non-empty value overwrites the earlier one; atoi
    // makes a non-numeric value 0. With SpreadGameID=500 and AgentID=7 the promoter is 7.
    std::uint32_t promoter = 0;
    for (const char* key : {"SpreadGameID", "AgentID"}) {
        char value[64] = {};
        if (win32::GetPrivateProfileStringA("REGISTER", key, "", value, sizeof value, ini.c_str()) > 0)
            promoter = static_cast<std::uint32_t>(std::atoi(value));
    }
    // Bytes 4..7 of the body carry the promoter; bytes 0..3 are replaced by the version word when
    // the request is built.
    LittleEndian::PutU32(m_RegisterBody.data() + 4, promoter);
    if (m_pLogonWindow != nullptr)
        m_pLogonWindow->StartLogon();
}

void CLogonManager::StartFindPassword(const std::array<std::uint8_t, kFindPasswordSize>& record)
{
    m_dwLogonMode = LOGON_BY_ACCOUNT;
    m_FindPasswordRecord = record;
    m_bFindPassword = true;
    if (m_pLogonWindow != nullptr)
        m_pLogonWindow->StartLogon();
}

void CLogonManager::MakeDigest(char digest[kDigestSize]) const
{
    // Zeroed first, so a shorter token or MD5 text leaves the rest of the 42 bytes zero.
    std::memset(digest, 0, kDigestSize);
    // The web page's ready token stands for the password of its own account only.
    if (!m_strWebAccount.empty() && m_strWebAccount == GetAccount()) {
        // At most 41 bytes are copied, so the field always ends in a zero; a longer token is cut.
        std::memcpy(digest, m_strWebToken.data(), std::min(m_strWebToken.size(), kDigestSize - 1));
        return;
    }
    char md5[CMD5Encrypt::kResultSize];
    CMD5Encrypt::EncryptData(GetPassword(), md5);
    std::memcpy(digest, md5, sizeof md5);
}

std::optional<CLogonManager::Request> CLogonManager::MakeLogonRequest()
{
    char digest[kDigestSize];
    MakeDigest(digest);
    const std::uint32_t version = GetClientVersionWord();
    Request request;
    CRecordWriter w;
    // Recovery sends its record unchanged: no machine field, and the sent digest of the last
    // log-on stays as it was.
    if (m_bFindPassword) {
        request.sub = kSubFindPassword;
        request.data.assign(m_FindPasswordRecord.begin(), m_FindPasswordRecord.end());
        return request;
    }
    if (m_dwLogonMode == LOGON_BY_ACCOUNT && m_bRegister) {
        // A copy: the body keeps the password itself for the log-on that follows.
        std::array<std::uint8_t, kRegisterBodySize> body = m_RegisterBody;
        std::memcpy(body.data() + kPasswordOffset, digest, kDigestSize);
        // The version word takes the place of the body's first four bytes: 4 + 260 = 264 bytes.
        w.U32(version).Bytes(body.data() + 4, body.size() - 4);
        request.sub = kSubRegister;
    } else if (m_dwLogonMode == LOGON_BY_ACCOUNT) {
        // 4 + 4 + 32 + 42 = 82 bytes so far; the 22-byte identity text below brings it to 104.
        w.U32(version).U32(0x1000).Text(GetAccount(), kAccountSize).Bytes(digest, kDigestSize);
        w.Text(m_pLogonWindow != nullptr ? m_pLogonWindow->GetIdCardText() : "", 22);
        request.sub = kSubLogonAccount;
    } else if (m_dwLogonMode == LOGON_BY_GAME_ID) {
        // 4 + 4 + 42 + 2 = 52 bytes.
        w.U32(version).U32(m_dwGameId).Bytes(digest, kDigestSize).Zeros(2);
        request.sub = kSubLogonGameId;
    } else {
        return std::nullopt;
    }
    AddMachineId(w);
    // Recorded for every request that carries a digest; OnLogonSuccess copies it into the
    // signed-in user record.
    std::memcpy(m_szSentDigest, digest, sizeof m_szSentDigest);
    request.data = w.Data();
    return request;
}

bool CLogonManager::BuildLogonRequest(IClientSocket* socket)
{
    std::optional<Request> request = MakeLogonRequest();
    // The socket is checked after the request is made, so the sent digest is already updated when
    // there is no socket to send on.
    if (!request || socket == nullptr)
        return false;
    socket->SendData(request->main, request->sub, request->data.data(),
                     static_cast<std::uint16_t>(request->data.size()));
    return true;
}
