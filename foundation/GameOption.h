// The player's preferences: "GlobalSetting.ini" (section GlobalOption: list, chat, colour
// and hot-key settings for every game) and, per signed-in user, "GameOption.ini" (one section
// per game: score limits, flee and win rates, the table password switch).
//
// Files lie below the documents folder: <documents>\<configuration folder>\Users holds
// "GlobalSetting.ini", and <...>\Users\<account> holds the user's "GameOption.ini". The
// account is reduced to one plain folder name. Paths are program text (GBK).
#pragma once

#include "foundation/GrowArray.h"

#include <cstdint>
#include <string>

class CGameOption {
public:
    static constexpr std::size_t kPasswordSize = 42;

    CGameOption(std::uint16_t kindId, std::string gameName);
    virtual ~CGameOption() = default;

    // Reads or writes the record's keys in the game's section of `file`. The table
    // password stays in memory: it is never written.
    void Load(const std::string& file);
    void Save(const std::string& file) const;
    // Back to the values of a new record.
    void Reset();

    std::uint16_t m_wKindID;
    std::string m_strGameName;
    std::string m_strFileName = "GameOption.ini";
    std::int32_t m_lMaxScore = 50000000;
    std::int32_t m_lLessScore = 0;
    bool m_bLimitScore = false;
    std::uint16_t m_wFleeRate = 50;
    bool m_bLimitFlee = false;
    bool m_bPassword = false;
    char m_szPassword[kPasswordSize] = {};
    std::uint16_t m_wWinRate = 0;
    bool m_bLimitWin = false;
};

class CGlobalOption {
public:
    CGlobalOption();
    virtual ~CGlobalOption();
    CGlobalOption(const CGlobalOption&) = delete;
    CGlobalOption& operator=(const CGlobalOption&) = delete;

    // Reads every global key, then loads every game record already in the list.
    void Load();
    // Writes every global key, then saves every game record.
    void Save();

    // The record of `kindId`; a new one (named `gameName`, loaded from the user's file) is
    // added when there is none. A record found by id keeps its name.
    CGameOption* FindGameOption(std::uint16_t kindId, const char* gameName);

    // The folder that holds the signed-in user's "GameOption.ini" and the logs of the user's
    // private chats (ending in "\"), and the global settings file; the folders are created
    // when missing, each of them below the documents folder the user's alone (mode 0700).
    const std::string& GetUserFolder();
    const std::string& GetSettingFile();

    // The documents folder and the configuration's folder name below it. Until set, the
    // documents folder is $XDG_DOCUMENTS_DIR (else ~/Documents) and the name is the client
    // configuration's user-folder name.
    void SetFolders(const std::string& documentsFolder, const std::string& configFolderName);

    // The signed-in user (account in GBK, user id; an empty account: nobody, as after a
    // log-off). When it changes, the records are saved to the previous user's file and
    // loaded again from the new user's. While nobody is signed in the records keep their
    // new values and no user's file is read or written.
    void SetSignedInUser(const std::string& account, std::uint32_t userId);
    bool IsSignedIn() const { return !m_strAccount.empty(); }
    const std::string& GetSignedInAccount() const { return m_strAccount; }

    int GetGameOptionCount() const { return m_GameOptions.GetCount(); }

    bool m_bExpandedList = true;
    std::int32_t m_nAcountsRule = 2;
    bool m_bLimitDetest = true;
    bool m_bAutoHideServerList = false;
    bool m_bSaveWisper = true;
    bool m_bShowInOutMessage = false;
    bool m_bOnlyFriendMessage = false;
    bool m_bHideDetestMessage = true;
    bool m_bAutoSit = true;
    std::uint16_t m_wBossHotKey = 635;  // Ctrl with F12
    std::int32_t m_nInviteMode = 1;
    std::uint32_t m_crChatTX = 0;
    std::uint32_t m_crMsgName = 0xC80000;
    std::uint32_t m_crMsgNormal = 0;
    std::uint32_t m_crMsgSysHead = 200;
    std::uint32_t m_crMsgSysString = 255;
    std::uint32_t m_crServerListTX = 0;
    std::uint32_t m_crServerListBK = 0xC8C8C8;

private:
    // The folders of the users' files below the documents folder: "<folder name>\Users", the
    // name reduced to one plain name as the folder of "Users.dat" is.
    std::string UsersBelow();
    std::string UserOptionFile() { return GetUserFolder() + "GameOption.ini"; }

    CGrowArray<CGameOption> m_GameOptions{32};
    std::string m_strUserFolder;
    std::string m_strSettingFile;
    std::string m_strDocumentsFolder;
    std::string m_strConfigFolderName;
    bool m_bFoldersSet = false;
    std::string m_strAccount;
    std::uint32_t m_dwUserID = 0;
};

// The process-wide options.
CGlobalOption& GetGlobalOption();

// The record of `kindId` in the process-wide options (see CGlobalOption::FindGameOption).
CGameOption* FindGameOption(std::uint16_t kindId, const char* gameName);

// `account` (GBK) reduced to one plain folder name: no separators, drive colons, control
// characters or names of dots only; double-byte characters are kept whole. "" for "".
std::string MakeUserFolderName(const std::string& account);
