#include "lobby/logon/SavedAccounts.h"

#include "foundation/ChatText.h"
#include "foundation/ClientConfig.h"
#include "foundation/Notice.h"
#include "lobby/logon/LogonManager.h"
#include "lobby/SelfUserRecord.h"
#include "lobby/logon/UsersFile.h"
#include "platform/brannic/XOREncrypt.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/UIGroupInterface.h"
#include "platform/win32/AppProfile.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Folders.h"
#include "platform/win32/Registry.h"
#include "platform/win32/ScopedKey.h"
#include "platform/brannic/LittleEndian.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kKeySize = 32;
// The most of a key file read: a key with white space after it, and no more.
constexpr std::size_t kKeyFileLimit = 1024;
constexpr std::size_t kCipherSize = 256;
int g_rememberMode = REMEMBER_UNSET;

// An open key of the store, closed with the object, read and written as strings and words.
class RegKey : public win32::CScopedKey {
public:
    // A string value, or nothing when it cannot be read as one.
    bool ReadString(const char* name, std::string& value) const
    {
        std::uint32_t type = 0, size = 0;
        if (win32::RegQueryValueExA(Get(), name, nullptr, &type, nullptr, &size) != win32::ERROR_SUCCESS ||
            type != win32::REG_SZ)
            return false;
        std::vector<std::uint8_t> data(size + 1, 0);
        if (win32::RegQueryValueExA(Get(), name, nullptr, &type, data.data(), &size) != win32::ERROR_SUCCESS)
            return false;
        value.assign(reinterpret_cast<const char*>(data.data()), strnlen(reinterpret_cast<const char*>(data.data()), size));
        return true;
    }
    void WriteString(const char* name, const char* value)
    {
        win32::RegSetValueExA(Get(), name, 0, win32::REG_SZ, reinterpret_cast<const std::uint8_t*>(value),
                              static_cast<std::uint32_t>(std::strlen(value) + 1));
    }
    void WriteDword(const char* name, std::uint32_t value)
    {
        std::uint8_t bytes[4];
        LittleEndian::PutU32(bytes, value);
        win32::RegSetValueExA(Get(), name, 0, win32::REG_DWORD, bytes, sizeof bytes);
    }
};

std::string UserKeyPath(std::uint32_t userId)
{
    return CClientConfig::GetInstance().GetUserInfoKey() + "\\" + std::to_string(userId);
}

const char* ProfileSection()
{
    return CClientConfig::GetInstance().GetRegKeyWord().c_str();
}

// The enciphered password stored for the account, "" when none is: its saved entry's, else
// (no entry) the one "Users.dat" remembers for it.
std::string StoredCipher(std::uint32_t userId, const char* account)
{
    RegKey entry;
    std::string cipher, name;
    if (userId != 0 &&
        win32::RegOpenKeyExA(win32::HKEY_CURRENT_USER, UserKeyPath(userId).c_str(), 0, win32::KEY_READ,
                             entry.Out()) == win32::ERROR_SUCCESS &&
        entry.ReadString("UserAccount", name) && !name.empty())
        return entry.ReadString("UserPassword", cipher) ? cipher : std::string();
    const CClientConfig& config = CClientConfig::GetInstance();
    if (UsersFile::RemembersPassword(config) && UsersFile::RememberedAccount(config) == account)
        return UsersFile::RememberedCipher(config);
    return {};
}

}  // namespace

int GetRememberMode()
{
    return g_rememberMode;
}

void SetRememberMode(int mode)
{
    g_rememberMode = mode;
}

std::string PasswordKeyPath()
{
    return win32::ConfigFolderPath() + "/password.key";
}

namespace {

// A key was made where another one was (deleted, or damaged and removed): what that one
// enciphered cannot be read any more and is no password to offer. The remembered ciphers
// go, of "Users.dat" and of the saved accounts; the accounts stay, and "Users.dat" keeps its
// account ("记住密码" stays ticked): the next log-on with the password typed stores it under
// the new key. Nothing is written where no cipher was (the first start).
void ForgetUnreadablePasswords()
{
    UsersFile::ForgetRememberedCipher(CClientConfig::GetInstance());
    win32::CKeyStoreBatch batch(win32::CKeyStoreBatch::Write::InBackground);
    RegKey list;
    if (win32::RegOpenKeyExA(win32::HKEY_CURRENT_USER, CClientConfig::GetInstance().GetUserInfoKey().c_str(), 0,
                             win32::KEY_READ, list.Out()) != win32::ERROR_SUCCESS)
        return;
    for (std::uint32_t index = 0;; ++index) {
        char name[33] = {};
        std::uint32_t nameSize = sizeof name;
        const auto status = win32::RegEnumKeyExA(list.Get(), index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
        if (status == win32::ERROR_NO_MORE_ITEMS)
            break;
        RegKey entry;
        std::string cipher;
        if (status == win32::ERROR_SUCCESS &&
            win32::RegOpenKeyExA(list.Get(), name, 0, win32::KEY_ALL_ACCESS, entry.Out()) == win32::ERROR_SUCCESS &&
            entry.ReadString("UserPassword", cipher) && !cipher.empty())
            entry.WriteString("UserPassword", "");
    }
}

// Tells the user, once for the link as it is, that a link in the key's place is refused:
// passwords are not remembered this run, and those kept stay.
void TellRefusedKeyLink(const std::string& path)
{
    static std::string told;
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0)
        return;
    std::string which = std::to_string(link.st_dev) + ":" + std::to_string(link.st_ino) + ":" +
                        std::to_string(link.st_mtim.tv_sec) + "." + std::to_string(link.st_mtim.tv_nsec);
    if (std::exchange(told, which) == which)
        return;
    ShowNotice(RefusedLinkNote("保存密码的密钥文件", path, "本次登录不记住密码，已记住的密码保持原样。"), "提示信息");
}

// Whether a key file's content holds the key: its first kKeySize bytes, followed by nothing
// but white space (a line end an editor added, spaces).
bool HoldsKey(const std::string& content)
{
    return content.size() >= kKeySize && content.find_first_not_of(" \t\r\n", kKeySize) == std::string::npos;
}

}  // namespace

bool EnsurePasswordKey(bool* made)
{
    if (made != nullptr)
        *made = false;
    const std::string path = PasswordKeyPath();
    std::string content;
    // A damaged file is moved aside and a key made: three rounds at most.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int error = win32::ReadStoreFile(path, content, kKeyFileLimit);
        if (error == 0 && HoldsKey(content)) {
            CXOREncrypt::SetKey(content.data(), kKeySize);
            return true;
        }
        if (error == ENOENT) {
            unsigned char key[kKeySize];
            if (::getrandom(key, sizeof key, 0) != static_cast<ssize_t>(sizeof key) ||
                !win32::CreateFolderPath(win32::ConfigFolderPath(), 0700))
                break;
            // Made only when nobody made it first; then what is in place is read (ours, or
            // another instance's).
            const int error = win32::CreateFileAtomically(
                path, std::string_view(reinterpret_cast<const char*>(key), sizeof key), 0600);
            if (error != 0 && error != EEXIST)
                break;
            if (error == 0) {
                ForgetUnreadablePasswords();
                if (made != nullptr)
                    *made = true;
            }
            continue;
        }
        if (error == EISDIR || (error != 0 && !win32::IsOddStoreFile(error))) {
            // Not readable now (a read error, no permission, a link that is refused; a folder
            // in its place, which may hold anything): the key stays as it is, and so do the
            // passwords it enciphered.
            Skarn::Logger::Instance().LogFormat("password key could not be read: %s", std::strerror(error));
            if (error == ELOOP)
                TellRefusedKeyLink(path);
            break;
        }
        // A damaged key file (of another size, or no plain file): what it enciphered cannot
        // be read any more, so start afresh. The file is kept aside (through a link the user
        // made, what it leads to).
        std::string keptAs;
        const int moved = win32::MoveAside(path, ".damaged", &keptAs);
        Skarn::Logger::Instance().LogFormat("password key damaged: %s",
                                            moved == 0 ? ("kept as " + win32::Utf8ToGbk(keptAs) + ", a new one is made").c_str()
                                                       : std::strerror(moved));
        if (moved != 0 && moved != ENOENT)
            break;
    }
    Skarn::Logger::Instance().LogMsg("no password key: passwords are not remembered");
    CXOREncrypt::SetKey(nullptr, 0);
    return false;
}

std::string EncipherPassword(const char* password)
{
    if (!CXOREncrypt::HasKey() && !EnsurePasswordKey())
        return {};
    char cipher[kCipherSize];
    CXOREncrypt::EncryptData(password, cipher, sizeof cipher);
    return cipher;
}

std::string DecipherPassword(const char* cipher, std::size_t size)
{
    // A cipher read before the key was made now is of the key before it.
    bool made = false;
    if (cipher == nullptr || cipher[0] == '\0' || size == 0 ||
        (!CXOREncrypt::HasKey() && (!EnsurePasswordKey(&made) || made)))
        return {};
    std::vector<char> plain(size, 0);
    CXOREncrypt::CrevasseData(cipher, plain.data(), plain.size());
    return plain.data();
}

void CLogonManager::SaveAccount()
{
    {
        // Whatever of the account changed reaches the key store in one write, made by the
        // writer thread as "Users.dat" is: the log-on does not wait for the disk.
        win32::CKeyStoreBatch batch(win32::CKeyStoreBatch::Write::InBackground);
        const int mode = m_remember;
        const SelfUserRecord& self = GetSelfUserRecord();
        win32::WriteProfileInt(ProfileSection(), "LogonMode", static_cast<std::int32_t>(m_dwLogonMode));
        // The password itself only when the card's box was ticked; on a road without the box
        // the account keeps what it had (never the web page's token, which stands for it).
        std::string cipher = mode == REMEMBER_PASSWORD ? EncipherPassword(GetPassword())
                             : mode == REMEMBER_UNSET  ? StoredCipher(self.dwUserID, GetAccount())
                                                       : std::string();
        // No key this run (one that cannot be read now): the password typed cannot be kept,
        // and the one the account had stays for a run that can read it.
        if (mode == REMEMBER_PASSWORD && cipher.empty() && !CXOREncrypt::HasKey())
            cipher = StoredCipher(self.dwUserID, GetAccount());
        const bool remember = mode == REMEMBER_PASSWORD || !cipher.empty();
        const bool guest = m_bGuestRegister || m_bGuestLogon;
        UsersFile::Save(CClientConfig::GetInstance(), guest, GetAccount(), cipher.c_str(), remember);

        win32::WriteProfileInt(ProfileSection(), "LastUserID", static_cast<std::int32_t>(self.dwUserID));
        if (mode == REMEMBER_NOTHING) {
            win32::RegDeleteTreeA(win32::HKEY_CURRENT_USER, UserKeyPath(self.dwUserID).c_str());
        } else if (m_strWebAccount.empty()) {
            RegKey key;
            if (win32::RegCreateKeyExA(win32::HKEY_CURRENT_USER, UserKeyPath(self.dwUserID).c_str(), 0, nullptr, 0,
                                       win32::KEY_ALL_ACCESS, nullptr, key.Out(), nullptr) == win32::ERROR_SUCCESS) {
                key.WriteString("UserAccount", GetAccount());
                key.WriteString("UserPassToken", self.szPassToken);
                key.WriteString("UserPassword", cipher.c_str());
                if (self.dwGameID != 0)
                    key.WriteDword("GameID", self.dwGameID);
            }
        }
    }
    Skarn::CUIGroupInterface::Instance().FireUiEvent("LOGON_SUCCESS", 0);
}

void CLogonManager::RememberChangedPassword(std::uint32_t userId, const char* password)
{
    CClientConfig& config = CClientConfig::GetInstance();
    const bool fileRemembers = UsersFile::RemembersPassword(config) && UsersFile::RememberedAccount(config) == GetAccount();
    if (!fileRemembers && StoredCipher(userId, GetAccount()).empty())
        return;
    const std::string cipher = EncipherPassword(password);
    if (cipher.empty()) {
        Skarn::Logger::Instance().LogMsg("saved accounts: no password key; the changed password is not remembered");
        return;
    }
    {
        win32::CKeyStoreBatch batch(win32::CKeyStoreBatch::Write::InBackground);
        RegKey entry;
        if (userId != 0 && win32::RegOpenKeyExA(win32::HKEY_CURRENT_USER, UserKeyPath(userId).c_str(), 0,
                                                win32::KEY_ALL_ACCESS, entry.Out()) == win32::ERROR_SUCCESS)
            entry.WriteString("UserPassword", cipher.c_str());
    }
    if (fileRemembers)
        UsersFile::ReplaceRememberedCipher(config, cipher.c_str());
    Skarn::Logger::Instance().LogFormat("saved accounts: the remembered password of user %u follows its change",
                                        userId);
}

namespace {

// The user id that a key path below the saved accounts' key names ("" when it names none:
// a user id is a number of at most 10 digits).
std::string UserIdOf(const std::string& key, const std::string& prefix)
{
    if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0)
        return {};
    std::string id = key.substr(prefix.size(), key.find('\\', prefix.size()) - prefix.size());
    return id.size() <= 10 && id.find_first_not_of("0123456789") == std::string::npos ? id : std::string();
}

// Whether a saved entry's account is one the card can show: not empty, no longer than an
// account may be, one clean line (no control byte, no NUL, no lone lead byte). What else a
// damaged key store holds there is not offered.
bool IsSavedAccountName(const std::string& account)
{
    return !account.empty() && account.size() < UsersFile::kAccountSize && CleanUserText(account) == account;
}

// At most this many saved accounts are offered in the log-on card's list (a key store of
// the size the store reads may hold tens of thousands; the list grows slower the longer it is).
constexpr std::size_t kMaxListedAccounts = 100;

// At most this many accounts of each kind are named in the notice of a damaged key store;
// the others are counted. (A store of the size the store reads may hold tens of thousands.)
constexpr std::size_t kNamedInNotice = 5;

// The first kNamedInNotice names joined with "、", and how many there are when there are more.
std::string NameList(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < kNamedInNotice; ++i)
        text += (i > 0 ? "、" : "") + names[i];
    if (names.size() > kNamedInNotice)
        text += " 等 " + std::to_string(names.size()) + " 个";
    return text;
}

// How a saved account whose key line was lost is named in the notice: by its account and
// user id, by either, or "" when its text tells neither. `couldBeAccount` tells whether
// it may have been a saved account at all (its path, as far as it reads, does not lead
// elsewhere, and values followed it).
std::string LostAccountName(const win32::KeyStoreDamage::LostKey& lost, const std::string& prefix,
                            bool& couldBeAccount)
{
    const std::string id = UserIdOf(lost.path, prefix);
    std::string account;
    // As far as a damaged file's text tells it (its account strings): one clean line of an
    // account's length.
    for (const auto& named : lost.strings)
        account = CleanUserText(named.second.substr(0, UsersFile::kAccountSize - 1));
    const std::string parent = prefix.substr(0, prefix.size() - 1);
    // Its path, as far as it reads, leads to the saved accounts or below them.
    const bool onTheWay =
        lost.path.empty() || (parent + "\\").rfind(lost.path + "\\", 0) == 0 || lost.path.rfind(prefix, 0) == 0;
    couldBeAccount = !account.empty() || !id.empty() || (lost.valueLines > 0 && onTheWay);
    if (!account.empty() && !id.empty())
        return account + "（用户ID " + id + "）";
    return !account.empty() ? account : id.empty() ? std::string() : "用户ID " + id;
}

// Tells the user, once, what a damaged key-store file cost of the saved accounts.
void TellKeyStoreDamage()
{
    const std::optional<win32::KeyStoreDamage> damage = win32::TakeKeyStoreDamage();
    if (!damage)
        return;
    std::string text;
    if (damage->refusedLink) {
        text = RefusedLinkNote("保存帐号的记录文件", win32::KeyStoreFilePath(), "本次不提供也不保存帐号和密码。");
    } else if (damage->wholeFile && damage->unreadable) {
        text = "保存帐号的记录文件已损坏，无法读取（没有读取它的权限）。文件保持原样，本次不提供也不保存帐号和密码。";
    } else if (damage->wholeFile) {
        text = "保存帐号的记录文件已损坏，无法读取，本机保存的帐号和密码都已丢失。";
    } else {
        if (damage->cut)
            text = "保存帐号的记录文件过大，只读取了开头的 " + std::to_string(win32::kKeyStoreMaxSize >> 20) +
                   " MB，其后的记录都已丢失。";
        if (damage->lostLines > 0)
            text += "保存帐号的记录文件中有 " + std::to_string(damage->lostLines) + " 行已损坏并被略去，其余的记录都已保留。";
        // The saved accounts whose record lost something, by user id.
        const std::string prefix = CClientConfig::GetInstance().GetUserInfoKey() + "\\";
        std::set<std::string> seen;
        std::vector<std::string> ids;
        for (const std::string& key : damage->keys) {
            std::string id = UserIdOf(key, prefix);
            if (!id.empty() && seen.insert(id).second)
                ids.push_back(std::move(id));
        }
        if (!ids.empty())
            text += "记录不全的帐号（用户ID）：" + NameList(ids) + "。";
        // The saved accounts lost whole with their key line: by name where the text tells it.
        std::vector<std::string> lostNames;
        std::size_t unnamed = 0;
        for (const win32::KeyStoreDamage::LostKey& lost : damage->lostKeys) {
            bool couldBeAccount = false;
            std::string name = LostAccountName(lost, prefix, couldBeAccount);
            if (!name.empty())
                lostNames.push_back(std::move(name));
            else if (couldBeAccount)
                ++unnamed;
        }
        if (!lostNames.empty())
            text += "丢失的帐号：" + NameList(lostNames) + "。";
        if (unnamed > 0)
            text += "另有 " + std::to_string(unnamed) + " 个帐号的记录无法辨认，已丢失。";
    }
    if (!damage->keptAs.empty())
        text += "损坏的文件已另存为：" + win32::Utf8ToGbk(damage->keptAs);
    Skarn::Logger::Instance().LogMsg("key store damaged: the user is told");
    ShowNotice(text, "提示信息");
}

}  // namespace

void CLogonManager::LoadHistoryAccounts()
{
    // A write of the password key killed half-way leaves the key beside it.
    win32::RemoveStrayTemporaries(PasswordKeyPath());
    TellKeyStoreDamage();
    ListHistoryAccounts();
    const std::uint32_t last = win32::GetProfileInt(ProfileSection(), "LastUserID", 0);
    if (last != 0) {
        Skarn::CUIGroupInterface::Instance().FireUiEvent("SELECT_HISTORY_ACCOUNT", last);
        UpdateHistoryPassword(last);
    }
}

void CLogonManager::ListHistoryAccounts()
{
    RegKey list;
    if (win32::RegOpenKeyExA(win32::HKEY_CURRENT_USER, CClientConfig::GetInstance().GetUserInfoKey().c_str(), 0,
                             win32::KEY_READ, list.Out()) != win32::ERROR_SUCCESS)
        return;
    std::size_t listed = 0;
    for (std::uint32_t index = 0;; ++index) {
        if (listed == kMaxListedAccounts) {
            Skarn::Logger::Instance().LogFormat("saved accounts: only the first %zu are offered", listed);
            break;
        }
        char name[33] = {};
        std::uint32_t nameSize = sizeof name;
        const auto status = win32::RegEnumKeyExA(list.Get(), index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
        if (status == win32::ERROR_NO_MORE_ITEMS)
            break;
        if (status != win32::ERROR_SUCCESS)
            continue;  // a name longer than 32 characters
        const long userId = std::atol(name);
        if (userId == 0)
            continue;
        RegKey entry;
        std::string account;
        if (win32::RegOpenKeyExA(list.Get(), name, 0, win32::KEY_READ, entry.Out()) == win32::ERROR_SUCCESS &&
            entry.ReadString("UserAccount", account) && IsSavedAccountName(account)) {
            Skarn::CUIGroupInterface::Instance().FireUiEvent("ADD_HISTORY_ACCOUNT", account.c_str(),
                                                             static_cast<std::uint32_t>(userId));
            ++listed;
        }
    }
}

void CLogonManager::UpdateHistoryPassword(std::uint32_t userId)
{
    m_bPassFromHistory = false;
    RegKey entry;
    std::string cipher, account;
    if (userId != 0 &&
        win32::RegOpenKeyExA(win32::HKEY_CURRENT_USER, UserKeyPath(userId).c_str(), 0, win32::KEY_READ,
                             entry.Out()) == win32::ERROR_SUCCESS &&
        entry.ReadString("UserPassword", cipher) && entry.ReadString("UserAccount", account) &&
        IsSavedAccountName(account)) {
        const std::string password = DecipherPassword(cipher.c_str(), 42);
        SetPassword(password.c_str());
        Skarn::CUIGroupInterface::Instance().FireUiEvent("UPDATE_HISTORY_PASS", GetPassword(), account.c_str());
        return;
    }
    SetPassword("");
}

void CLogonManager::DeleteHistoryAccounts()
{
    RegKey client;
    if (win32::RegOpenKeyExA(win32::HKEY_CURRENT_USER, CClientConfig::GetInstance().GetClientKey().c_str(), 0,
                             win32::KEY_ALL_ACCESS, client.Out()) == win32::ERROR_SUCCESS)
        win32::RegDeleteTreeA(client.Get(), "UserInfo");
    // "Users.dat" remembers the last account and its password too, and a copy of a damaged
    // key store holds what the store held: every saved account and password goes, in every
    // file that holds one.
    UsersFile::ForgetRemembered(CClientConfig::GetInstance());
    win32::RemoveKeyStoreCopies();
    win32::RemoveStrayTemporaries(PasswordKeyPath());
    m_bPassFromHistory = false;
    SetPassword("");
}
