// The client configuration that the log-on side reads: the platform's registry key word,
// two registration switches and the origins of the platform's web pages from
// "GameClient.INI", the registry paths formed from the key word, and the log-on forms that
// the log-on pages fill.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CClientConfig {
public:
    static constexpr std::size_t kRegisterFormSize = 264;
    static constexpr std::size_t kUsersImageSize = 1200;
    static constexpr std::size_t kFormTextSize = 42;
    // The first word of the users-file image: the bytes "PPA" and a zero.
    static constexpr std::uint32_t kUsersSignature = 0x00415050;

    struct ScoreForm {
        std::uint32_t values[5] = {};
        char texts[2][kFormTextSize] = {};
    };

    static CClientConfig& GetInstance();

    CClientConfig();

    // Reads "GameClient.INI" in `programFolder` (program text) and forms the registry
    // paths. Missing keys, or a missing file, take their defaults; always true.
    bool Load(const std::string& programFolder);

    const std::string& GetIniPath() const { return m_strIniPath; }

    // The registry key word ([GameFrame] RegPath, default "vmplay") and the paths below it.
    const std::string& GetRegKeyWord() const { return m_strRegKeyWord; }
    const std::string& GetUserInfoKey() const { return m_strUserInfoKey; }        // Software\%s\GameClient\UserInfo
    const std::string& GetLogonServerKey() const { return m_strLogonServerKey; }  // Software\%s\GameClient\LogonServer
    const std::string& GetClientKey() const { return m_strClientKey; }            // Software\%s\GameClient
    const std::string& GetUserInfoValueName() const { return m_strUserInfoValueName; }

    std::int32_t GetIdentity() const { return m_nIdentity; }    // [REGISTER] Identity
    std::int32_t GetIncludeQQ() const { return m_nIncludeQQ; }  // [REGISTER] IncludeQQ

    // The origins of the platform's own web pages, the only pages the web view's bindings
    // answer: [WEB] PageOrigins, entries separated by commas, blanks around them dropped
    // (program text, as written; the web view checks their form). None by default.
    const std::vector<std::string>& GetWebPageOrigins() const { return m_webPageOrigins; }

    // The folder below the documents folder that holds the user files ([PLAZA]
    // UserPrivate, default "vmplay"), stored by the main frame.
    void SetUserFolderName(const std::string& name) { m_strUserFolderName = name; }
    const std::string& GetUserFolderName() const { return m_strUserFolderName; }

    std::array<std::uint8_t, kRegisterFormSize>& RegisterForm() { return m_RegisterForm; }
    ScoreForm& GetScoreForm() { return m_ScoreForm; }
    std::array<std::uint8_t, kUsersImageSize>& UsersImage() { return m_UsersImage; }
    const std::array<std::uint8_t, kUsersImageSize>& UsersImage() const { return m_UsersImage; }
    // Whether the image stands for a "Users.dat" that could not be read: it is then never
    // written over that file (lobby/logon/UsersFile.h).
    bool UsersFileUnreadable() const { return m_bUsersFileUnreadable; }
    void SetUsersFileUnreadable(bool unreadable) { m_bUsersFileUnreadable = unreadable; }
    char (&WebRegisterForm())[9][kFormTextSize] { return m_WebRegisterForm; }

private:
    std::string m_strIniPath;
    std::array<std::uint8_t, kRegisterFormSize> m_RegisterForm{};
    std::int32_t m_nIdentity = 0;
    std::int32_t m_nIncludeQQ = 0;
    std::vector<std::string> m_webPageOrigins;
    ScoreForm m_ScoreForm;
    std::array<std::uint8_t, kUsersImageSize> m_UsersImage{};
    bool m_bUsersFileUnreadable = false;
    char m_WebRegisterForm[9][kFormTextSize] = {};

    std::string m_strRegKeyWord;
    std::string m_strUserInfoKey;
    std::string m_strLogonServerKey;
    std::string m_strClientKey;
    std::string m_strUserInfoValueName;
    std::string m_strUserFolderName = "vmplay";
};
