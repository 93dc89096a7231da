// The log-on manager: what the user typed on the log-on, registration and password
// recovery pages, which of the requests goes to the log-on server, and the requests
// themselves, byte for byte (main command 71; every integer little-endian):
//
//   sub 1, log-on by account, 104 bytes:
//     0 u32 version word | 4 u32 0x1000 | 8 char[32] account | 40 char[42] password digest
//     | 82 char[22] identity-card text
//   sub 2, log-on by game id, 52 bytes:
//     0 u32 version word | 4 u32 game id | 8 char[42] password digest | 50 two zero bytes
//   sub 3, registration, 264 bytes (the registration body, lobby/logon/RegisterForm.h), with the
//     version word at 0 and the password digest at 79
//   sub 5, password recovery, 158 bytes (no fields):
//     0 char[32] account | 32 char[42] question | 74 char[42] answer | 116 char[42] digest of
//     the new password
//
// Subs 1, 2 and 3 are followed by one packet field, type 1000, the machine identifier (33
// bytes: at most 32 characters and zeros). Every byte not set is zero.
//
// The password digest is the 32 lowercase hexadecimal digits of the MD5 of the typed
// password; the password field always holds the password itself, so the log-on that
// follows a registration sends the digest of the password, never a digest of the digest.
// When a web page handed over an account and its ready token, the token is sent instead,
// but only for exactly that account.
//
// The request kind is decided when the connection is made: recovery before registration
// before log-on. A log-on or a registration sets every flag of its attempt afresh, so a
// recovery or registration that failed, or a guest of an earlier attempt, leaves nothing
// behind for the next one. No password, digest or token is ever written to a log. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

class IClientSocket;

// What the log-on manager needs of the log-on window (CPlazaWnd implements it).
class ILogonWindow {
public:
    // Shows the progress pop-up and connects; the request goes out once connected.
    virtual bool StartLogon() = 0;
    // The identity-card text entered for machine verification (at most 21 characters).
    virtual const char* GetIdCardText() const = 0;

protected:
    ~ILogonWindow() = default;
};

class CLogonManager {
public:
    static constexpr std::size_t kRegisterBodySize = 264;
    static constexpr std::size_t kLogonAccountSize = 104;
    static constexpr std::size_t kLogonGameIdSize = 52;
    static constexpr std::size_t kFindPasswordSize = 158;
    static constexpr std::uint16_t kMainLogon = 71;
    static constexpr std::uint16_t kSubLogonAccount = 1;
    static constexpr std::uint16_t kSubLogonGameId = 2;
    static constexpr std::uint16_t kSubRegister = 3;
    static constexpr std::uint16_t kSubFindPassword = 5;
    static constexpr std::uint16_t kMachineIdField = 1000;
    static constexpr std::size_t kFieldCapacity = 8192;
    // The password of every guest account.
    static constexpr const char* kGuestPassword = "480317";

    enum LogonMode : std::uint32_t { LOGON_BY_ACCOUNT = 0, LOGON_BY_GAME_ID = 1 };

    static CLogonManager& GetInstance();

    CLogonManager();

    // --- input of the pages
    // Checks the input and, when it holds, starts a log-on (clearing a pending
    // registration or recovery) and fires "SHOW_LOGIN_IN"(false). Input errors fire
    // "MESSAGE_BOX" with "EMPTY_ACCOUNT", "EMPTY_ID" or "EMPTY_PASS". The account is stored
    // at the log-on's success with "记住密码" as the card shows it (SetRememberMode).
    bool Logon(const char* account, const char* password, bool guest);
    // The account and token handed over by the web page. No "记住密码" is shown for it: the
    // account is stored as it was (SaveAccount).
    void LogonWithSavedInput();
    bool CheckInput(const char* account, const char* password);
    // Starts a registration with the 264-byte body the registration form or the guest
    // account prepared. A guest's (the card's 游客试玩) is stored with "记住密码" as the
    // card shows it; another's, for which no box is shown, as a new account: not remembered.
    void StartRegister(bool guest, const std::array<std::uint8_t, kRegisterBodySize>& body);
    // Starts a password recovery with its 158-byte record.
    void StartFindPassword(const std::array<std::uint8_t, kFindPasswordSize>& record);

    // --- the request, when the connection is made
    struct Request {
        std::uint16_t main = kMainLogon;
        std::uint16_t sub = 0;
        std::vector<std::uint8_t> data;
    };
    // The request the flags call for now; nothing for an unknown mode.
    std::optional<Request> MakeLogonRequest();
    // Sends it on the socket; false when there is none to send.
    bool BuildLogonRequest(IClientSocket* socket);

    // --- state
    void SetLogonWindow(ILogonWindow* window) { m_pLogonWindow = window; }
    ILogonWindow* GetLogonWindow() const { return m_pLogonWindow; }
    void SetLogonMode(std::uint32_t mode) { m_dwLogonMode = mode; }
    std::uint32_t GetLogonMode() const { return m_dwLogonMode; }
    void MarkPassFromHistory() { m_bPassFromHistory = true; }
    bool IsPassFromHistory() const { return m_bPassFromHistory; }
    void ClearFindPassword() { m_bFindPassword = false; }
    void ClearRegister() { m_bRegister = false; }
    bool IsRegister() const { return m_bRegister; }
    bool IsFindPassword() const { return m_bFindPassword; }
    bool IsGuestLogon() const { return m_bGuestLogon; }
    void SetGuestLogon(bool guest) { m_bGuestLogon = guest; }
    bool IsGuestRegister() const { return m_bGuestRegister; }
    bool GetShowRegisterPage() const { return m_bShowRegisterPage; }
    void SetShowRegisterPage(bool show) { m_bShowRegisterPage = show; }

    void SetLogonServerText(const char* text) { m_strLogonServer = text != nullptr ? text : ""; }
    const std::string& GetLogonServerText() const { return m_strLogonServer; }
    void SetWebLogon(const std::string& account, const std::string& token);
    const std::string& GetWebAccount() const { return m_strWebAccount; }
    // Log-out forgets the web page's account.
    void ClearWebAccount() { m_strWebAccount.clear(); }

    // The typed account and password (the registration body's fields) and the game id.
    const char* GetAccount() const;
    const char* GetPassword() const;
    void SetPassword(const char* password);
    std::uint32_t GetGameId() const { return m_dwGameId; }
    // The digest sent with the last log-on request (kept in the signed-in user record).
    const char* GetSentDigest() const { return m_szSentDigest; }
    // The new password of the last recovery (shown when the server accepted it).
    const std::string& GetNewPassword() const { return m_strNewPassword; }
    void SetNewPassword(const std::string& password) { m_strNewPassword = password; }

    // Forgets everything typed and every flag (tests, and a fresh log-on page).
    void Reset();

    // --- saved accounts (lobby/logon/SavedAccounts.cpp)
    // After a successful log-on: "Users.dat", the application profile and the saved
    // account of the user id, with the attempt's "记住密码": the card's, or, on a road that
    // shows no box, what the account had stored (its saved entry, else "Users.dat"; a new
    // account: not remembered). Fires "LOGON_SUCCESS"(0).
    void SaveAccount();
    // The signed-in account's log-on password was changed on the server: when the account
    // (its user id, and the account this sign-in logged on with) has "记住密码" (its saved
    // entry's UserPassword, or "Users.dat" remembering it), the new password replaces the
    // remembered one where the account is stored, enciphered as a log-on stores it, so that
    // the card offers the password that logs on. Nothing is written for an account without
    // "记住密码".
    void RememberChangedPassword(std::uint32_t userId, const char* password);
    // At the start: tells a damaged key store, lists the saved accounts and selects the last
    // one ("SELECT_HISTORY_ACCOUNT", with its password as UpdateHistoryPassword fills it).
    void LoadHistoryAccounts();
    // Lists the saved accounts as the key store holds them now ("ADD_HISTORY_ACCOUNT" for
    // each, at most the first 100): the log-on card reads them again each time it comes back.
    void ListHistoryAccounts();
    // Fills the password of a saved account ("UPDATE_HISTORY_PASS") or clears it.
    void UpdateHistoryPassword(std::uint32_t userId);
    // Removes every saved account and password: the key store's history and the account
    // and password "Users.dat" remembers (the machine identifier and the guest stay).
    void DeleteHistoryAccounts();

private:
    // Logon, with how its account is stored (a RememberMode, SavedAccounts.h).
    bool LogonAs(const char* account, const char* password, bool guest, int remember);
    // The password digest of the request (or the web token for its own account).
    void MakeDigest(char digest[42]) const;

    std::array<std::uint8_t, kRegisterBodySize> m_RegisterBody{};
    std::array<std::uint8_t, kFindPasswordSize> m_FindPasswordRecord{};
    std::uint32_t m_dwGameId = 0;
    std::uint32_t m_dwLogonMode = LOGON_BY_ACCOUNT;
    int m_remember = 0;  // the attempt's RememberMode (REMEMBER_UNSET: as the account was stored)
    bool m_bRegister = false;
    bool m_bPassFromHistory = false;
    bool m_bFindPassword = false;
    ILogonWindow* m_pLogonWindow = nullptr;
    bool m_bShowRegisterPage = false;
    bool m_bGuestRegister = false;
    bool m_bGuestLogon = false;
    std::string m_strLogonServer;
    std::string m_strWebAccount;
    std::string m_strWebToken;
    std::string m_strNewPassword;
    char m_szSentDigest[42] = {};
};
