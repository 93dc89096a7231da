/*
 * Keeps the player's option records in INI files: CGlobalOption holds the global settings and a
 * list of per-game CGameOption records that it owns, and reads and writes them through the win32
 * private-profile calls. File paths are built lazily from the documents folder, the configuration
 * folder name and the signed-in account, each reduced by MakeUserFolderName. They are cached until
 * SetFolders or a change of user clears them, and building a path also creates its folders. The
 * global Load and Save handle the shared settings file first, then each game record in the
 * signed-in user's file. SetSignedInUser saves the records to the old user's file before reloading
 * them from the new one.
 */
#include "foundation/GameOption.h"

#include "foundation/ClientConfig.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Folders.h"
#include "platform/win32/NativePath.h"
#include "platform/win32/PrivateFile.h"
#include "platform/win32/Profile.h"

#include <cstring>
#include <memory>
#include <string_view>

#include <unistd.h>

namespace {

// Section of the settings file that holds the global keys; each game record uses its game name as
// its section instead.
constexpr const char* kGlobalSection = "GlobalOption";

// Returns the key's value, or `current` when the key is absent, so a missing key leaves the
// caller's value as it was. The default is narrowed to 32 bits, and callers cast the result back
// to their field's type, for example FleeRate to 16 bits.
std::uint32_t ReadInt(const char* section, const char* key, std::int64_t current, const std::string& file)
{
    return win32::GetPrivateProfileIntA(section, key, static_cast<std::int32_t>(current), file.c_str());
}

// Any non-zero stored number reads as true, and an absent key keeps `current`.
bool ReadBool(const char* section, const char* key, bool current, const std::string& file)
{
    return ReadInt(section, key, current ? 1 : 0, file) != 0;
}

void WriteInt(const char* section, const char* key, std::int64_t value, const std::string& file)
{
    // Written as the signed 32-bit text, which reads back to the same bits.
    const std::string text = std::to_string(static_cast<std::int32_t>(value));
    win32::WritePrivateProfileStringA(section, key, text.c_str(), file.c_str());
}

void WriteBool(const char* section, const char* key, bool value, const std::string& file)
{
    win32::WritePrivateProfileStringA(section, key, value ? "1" : "0", file.c_str());
}

// Makes the folders `below` (GBK, "\" between names) inside the documents folder
// `documents`. They hold the users' option files and the logs of their private chats, so
// each is the user's alone: mode 0700, an existing one of the user's narrowed to it, never
// a link (win32::OpenPrivateFolder).
void CreatePrivateFolders(const std::string& documents, const std::string& below)
{
    // Only the creation of the folders matters here, so the descriptor of the innermost folder is
    // closed at once.
    const int fd = win32::OpenPrivateFolder(win32::ToNativePath(documents), win32::ToNativePath(below));
    if (fd >= 0)
        ::close(fd);  // a failure shows when a file is written
}

// The documents folder as GBK program text, the encoding every path here is built in.
std::string DefaultDocumentsFolder()
{
    return win32::Utf8ToGbk(win32::DocumentsFolderPath());
}

}  // namespace

// Walks the bytes once. A lead byte followed by a trail byte in 0x40 to 0xFE (not 0x7F) is copied
// as a pair, and the walk skips the trail byte. Any other byte that is a control character, DEL, a
// path or wildcard character, or a lone lead byte becomes '_'. For example, "a:b" gives "a_b" and
// "x/y*" gives "x_y_".
std::string MakeUserFolderName(const std::string& account)
{
    std::string name;
    name.reserve(account.size());
    for (std::size_t i = 0; i < account.size(); ++i) {
        const auto c = static_cast<unsigned char>(account[i]);
        const auto next = static_cast<unsigned char>(i + 1 < account.size() ? account[i + 1] : 0);
        if (win32::IsGbkLeadByte(c) && next >= 0x40 && next <= 0xFE && next != 0x7F) {
            name += account[i];
            name += account[++i];
            continue;
        }
        const bool unsafe = c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", static_cast<char>(c)) != nullptr ||
                            win32::IsGbkLeadByte(c);
        name += unsafe ? '_' : static_cast<char>(c);
    }
    // A name of dots only would mean this folder or its parent, so every dot becomes '_': ".."
    // gives "__". An empty name stays empty, which callers take as no account.
    if (!name.empty() && name.find_first_not_of('.') == std::string::npos)
        name.assign(name.size(), '_');
    return name;
}

CGameOption::CGameOption(std::uint16_t kindId, std::string gameName)
    : m_wKindID(kindId), m_strGameName(std::move(gameName))
{
}

// Restores the member initializers' values and zeroes every password byte; SetSignedInUser relies
// on this so that none of one user's values carry over to the next.
void CGameOption::Reset()
{
    m_lMaxScore = 50000000;
    m_lLessScore = 0;
    m_bLimitScore = false;
    m_wFleeRate = 50;
    m_bLimitFlee = false;
    m_bPassword = false;
    std::memset(m_szPassword, 0, sizeof m_szPassword);
    m_wWinRate = 0;
    m_bLimitWin = false;
}

// Each key falls back to the field's current value, so a new record keeps its defaults for keys
// the file lacks. The password fields are not read here.
void CGameOption::Load(const std::string& file)
{
    const char* section = m_strGameName.c_str();
    m_lMaxScore = static_cast<std::int32_t>(ReadInt(section, "MaxScore", m_lMaxScore, file));
    m_lLessScore = static_cast<std::int32_t>(ReadInt(section, "LessScore", m_lLessScore, file));
    m_bLimitScore = ReadBool(section, "LimitScore", m_bLimitScore, file);
    m_wFleeRate = static_cast<std::uint16_t>(ReadInt(section, "FleeRate", m_wFleeRate, file));
    m_bLimitFlee = ReadBool(section, "LimitFlee", m_bLimitFlee, file);
    m_wWinRate = static_cast<std::uint16_t>(ReadInt(section, "WinRate", m_wWinRate, file));
    m_bLimitWin = ReadBool(section, "LimitWin", m_bLimitWin, file);
}

// Writes every key, changed or not, into the section named after the game, so two records with the
// same game name share one section.
void CGameOption::Save(const std::string& file) const
{
    const char* section = m_strGameName.c_str();
    WriteInt(section, "MaxScore", m_lMaxScore, file);
    WriteInt(section, "LessScore", m_lLessScore, file);
    WriteBool(section, "LimitScore", m_bLimitScore, file);
    WriteInt(section, "FleeRate", m_wFleeRate, file);
    WriteBool(section, "LimitFlee", m_bLimitFlee, file);
    WriteBool(section, "bPassword", m_bPassword, file);
    // The password is kept in memory only; a clear-text copy left by an older client goes.
    win32::WritePrivateProfileStringA(section, "Password", nullptr, file.c_str());
    WriteInt(section, "WinRate", m_wWinRate, file);
    WriteBool(section, "LimitWin", m_bLimitWin, file);
}

CGlobalOption::CGlobalOption() = default;

// The array never deletes what it points to, so the records created by FindGameOption are deleted
// here before the list is emptied.
CGlobalOption::~CGlobalOption()
{
    for (int i = 0; i < m_GameOptions.GetCount(); ++i)
        delete m_GameOptions.GetAt(i);
    m_GameOptions.RemoveAll();
}

// Clearing both cached paths makes the next GetUserFolder and GetSettingFile build them, and
// create their folders, below the new place.
void CGlobalOption::SetFolders(const std::string& documentsFolder, const std::string& configFolderName)
{
    m_strDocumentsFolder = documentsFolder;
    m_strConfigFolderName = configFolderName;
    m_bFoldersSet = true;
    m_strUserFolder.clear();
    m_strSettingFile.clear();
}

// Fills in the default folders on first use when SetFolders was never called. Example: a folder
// name "My Game" gives "My Game\Users", and a name that reduces to empty gives just "Users".
std::string CGlobalOption::UsersBelow()
{
    if (!m_bFoldersSet) {
        m_strDocumentsFolder = DefaultDocumentsFolder();
        m_strConfigFolderName = CClientConfig::GetInstance().GetUserFolderName();
        m_bFoldersSet = true;
    }
    // One plain name, as the folder of "Users.dat" is named.
    const std::string name = MakeUserFolderName(m_strConfigFolderName);
    return name.empty() ? std::string("Users") : name + "\\Users";
}

// Built once and cached until SetFolders or SetSignedInUser clears it. With documents "D", folder
// name "G" and account "bob", the result is "D\G\Users\bob\"; while nobody is signed in it is
// "D\G\Users\". UsersBelow runs first because it may fill in m_strDocumentsFolder, which the later
// lines use.
const std::string& CGlobalOption::GetUserFolder()
{
    if (m_strUserFolder.empty()) {
        std::string below = UsersBelow();
        const std::string name = MakeUserFolderName(m_strAccount);
        if (!name.empty())
            below += "\\" + name;
        CreatePrivateFolders(m_strDocumentsFolder, below);
        m_strUserFolder = m_strDocumentsFolder + "\\" + below + "\\";
    }
    return m_strUserFolder;
}

// Cached like the user folder; with the same folders as above, the result is
// "D\G\Users\GlobalSetting.ini".
const std::string& CGlobalOption::GetSettingFile()
{
    if (m_strSettingFile.empty()) {
        const std::string below = UsersBelow();
        CreatePrivateFolders(m_strDocumentsFolder, below);
        m_strSettingFile = m_strDocumentsFolder + "\\" + below + "\\GlobalSetting.ini";
    }
    return m_strSettingFile;
}

void CGlobalOption::SetSignedInUser(const std::string& account, std::uint32_t userId)
{
    if (account == m_strAccount && userId == m_dwUserID)
        return;
    // Accounts that reduce to the same folder name, such as "a:b" and "a*b", share one file, so
    // switching between them saves and reloads nothing.
    const bool sameFolder = MakeUserFolderName(account) == MakeUserFolderName(m_strAccount);
    // The previous user's records go to the previous user's file, and nowhere else.
    if (!sameFolder && IsSignedIn()) {
        // This must run before m_strAccount changes, because UserOptionFile builds its path from
        // the cached folder of the current account.
        const std::string previousFile = UserOptionFile();
        for (int i = 0; i < m_GameOptions.GetCount(); ++i)
            m_GameOptions.GetAt(i)->Save(previousFile);
    }
    m_strAccount = account;
    m_dwUserID = userId;
    // Cleared after the new account is stored, so the next UserOptionFile builds the new user's
    // path.
    m_strUserFolder.clear();
    if (sameFolder)
        return;
    // Each record returns to its defaults first. Then, when the new user's file lacks a key or
    // nobody is signed in, none of the previous user's values remain.
    for (int i = 0; i < m_GameOptions.GetCount(); ++i) {
        CGameOption* option = m_GameOptions.GetAt(i);
        option->Reset();
        if (IsSignedIn())
            option->Load(UserOptionFile());
    }
}

void CGlobalOption::Load()
{
    const std::string& file = GetSettingFile();
    const char* s = kGlobalSection;
    m_bExpandedList = ReadBool(s, "ExpandedList", m_bExpandedList, file);
    m_nAcountsRule = static_cast<std::int32_t>(ReadInt(s, "AcountsRule", m_nAcountsRule, file));
    m_bLimitDetest = ReadBool(s, "LimitDetest", m_bLimitDetest, file);
    m_bAutoHideServerList = ReadBool(s, "AutoHideServerList", m_bAutoHideServerList, file);
    m_bSaveWisper = ReadBool(s, "SaveWisper", m_bSaveWisper, file);
    m_bShowInOutMessage = ReadBool(s, "ShowInOutMessage", m_bShowInOutMessage, file);
    m_bOnlyFriendMessage = ReadBool(s, "OnlyFriendMessage", m_bOnlyFriendMessage, file);
    m_bHideDetestMessage = ReadBool(s, "HideDetestMessage", m_bHideDetestMessage, file);
    m_bAutoSit = ReadBool(s, "AutoSit", m_bAutoSit, file);
    m_wBossHotKey = static_cast<std::uint16_t>(ReadInt(s, "BossHotKey", m_wBossHotKey, file));
    m_nInviteMode = static_cast<std::int32_t>(ReadInt(s, "InviteMode", m_nInviteMode, file));
    // Colours come back as the same 32-bit pattern that WriteInt stored as signed text.
    m_crChatTX = ReadInt(s, "ChatTX", m_crChatTX, file);
    m_crMsgName = ReadInt(s, "MsgName", m_crMsgName, file);
    m_crMsgNormal = ReadInt(s, "MsgNormal", m_crMsgNormal, file);
    m_crMsgSysHead = ReadInt(s, "MsgSysHead", m_crMsgSysHead, file);
    // The system text colour is fixed; the file's value is not read.
    m_crMsgSysString = 255;
    m_crServerListTX = ReadInt(s, "ServerListTX", m_crServerListTX, file);
    m_crServerListBK = ReadInt(s, "ServerListBK", m_crServerListBK, file);

    // The path is built once, outside the loop; building it may create the user's folder.
    if (m_GameOptions.GetCount() > 0 && IsSignedIn()) {
        const std::string optionFile = UserOptionFile();
        for (int i = 0; i < m_GameOptions.GetCount(); ++i)
            m_GameOptions.GetAt(i)->Load(optionFile);
    }
}

void CGlobalOption::Save()
{
    const std::string& file = GetSettingFile();
    const char* s = kGlobalSection;
    WriteBool(s, "ExpandedList", m_bExpandedList, file);
    WriteInt(s, "AcountsRule", m_nAcountsRule, file);
    WriteBool(s, "LimitDetest", m_bLimitDetest, file);
    WriteBool(s, "AutoHideServerList", m_bAutoHideServerList, file);
    WriteBool(s, "SaveWisper", m_bSaveWisper, file);
    WriteBool(s, "ShowInOutMessage", m_bShowInOutMessage, file);
    WriteBool(s, "OnlyFriendMessage", m_bOnlyFriendMessage, file);
    WriteBool(s, "HideDetestMessage", m_bHideDetestMessage, file);
    WriteBool(s, "AutoSit", m_bAutoSit, file);
    WriteInt(s, "BossHotKey", m_wBossHotKey, file);
    WriteInt(s, "InviteMode", m_nInviteMode, file);
    WriteInt(s, "ChatTX", m_crChatTX, file);
    WriteInt(s, "MsgName", m_crMsgName, file);
    WriteInt(s, "MsgNormal", m_crMsgNormal, file);
    WriteInt(s, "MsgSysHead", m_crMsgSysHead, file);
    // Written although Load ignores it, so the file still holds the fixed value.
    WriteInt(s, "MsgSysString", m_crMsgSysString, file);
    WriteInt(s, "ServerListTX", m_crServerListTX, file);
    WriteInt(s, "ServerListBK", m_crServerListBK, file);

    if (m_GameOptions.GetCount() > 0 && IsSignedIn()) {
        const std::string optionFile = UserOptionFile();
        for (int i = 0; i < m_GameOptions.GetCount(); ++i)
            m_GameOptions.GetAt(i)->Save(optionFile);
    }
}

// Records are matched by kind id only; a null name gives a record whose section name is empty.
CGameOption* CGlobalOption::FindGameOption(std::uint16_t kindId, const char* gameName)
{
    for (int i = 0; i < m_GameOptions.GetCount(); ++i) {
        if (m_GameOptions.GetAt(i)->m_wKindID == kindId)
            return m_GameOptions.GetAt(i);
    }
    // The unique_ptr owns the record until Add has stored it, so an Add that throws deletes it.
    // After that the list owns the record, and the destructor deletes it.
    auto option = std::make_unique<CGameOption>(kindId, gameName != nullptr ? gameName : "");
    if (IsSignedIn())
        option->Load(UserOptionFile());
    m_GameOptions.Add(option.get());
    return option.release();
}

// A function-local static, built on the first call; C++ makes that first construction thread-safe.
CGlobalOption& GetGlobalOption()
{
    static CGlobalOption options;
    return options;
}

CGameOption* FindGameOption(std::uint16_t kindId, const char* gameName)
{
    return GetGlobalOption().FindGameOption(kindId, gameName);
}
