// The account changes sent to the lobby server and not answered yet, oldest first: the bank
// password (23/4, answered by 23/11), the log-on password (25/14 -> 25/15), the identity with
// the bank password (23/9 -> 23/13) and the protection question (25/16 -> 25/17). Their
// answers carry nothing but a result; the server answers each on the connection it came by,
// in the order it came. This list tells which change an answer is for: the oldest of its
// kind.
//
// The lobby service (for the scripts) and the account dialogs (the bank dialog, the user
// centre) send them. The lobby service reads every answer of the lobby connection and takes
// the oldest change of its kind off the list: when the server took it and the account that
// sent it is still the one signed in, what it changes is kept (the new digest, the identity,
// the question and answer, and the new log-on password where "记住密码" keeps the account's);
// then whoever asked is told. An asker that goes before its
// answer came (a dialog destroyed, the bank dialog closed) leaves its change on the list
// without itself, so the answer still counts and the lobby tells the user.
//
// A change is written down only once it was sent, with the account that sent it. The list
// is emptied when the user logs off and when the lobby connection ends: no answer to what
// was asked on it can come any more.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

enum class AccountChange : std::uint8_t {
    BankPassword,   // 23/4 -> 23/11
    LogonPassword,  // 25/14 -> 25/15
    IdPassword,     // 23/9 -> 23/13, the scripts' only
    Protection,     // 25/16 -> 25/17
};

// A dialog that asked for a change and tells the user the answer itself.
class IAccountChangeAsker {
public:
    // The server answered the dialog's change of that kind: `accepted` when it took it.
    virtual void OnAccountChangeAnswer(AccountChange kind, bool accepted) = 0;

protected:
    ~IAccountChangeAsker() = default;
};

class CAccountChanges {
public:
    struct Change {
        AccountChange kind = AccountChange::BankPassword;
        std::uint32_t userId = 0;  // the account signed in when it was sent
        // The new password's digest, as the user record keeps it (the password changes).
        std::string digest;
        // The identity text (23/9), or the protection question and its answer (25/16).
        std::string first;
        std::string second;
        // Asked by the scripts, through the lobby service: the new password typed, which
        // "BANK_PASS_CHANGE" hands back to them (23/4, 23/9); nothing for a dialog's change.
        std::optional<std::string> scriptsPassword;
        // Asked by a dialog, which is told the answer; null for the scripts' changes and
        // once the dialog went.
        IAccountChangeAsker* asker = nullptr;
        // The new log-on password as typed (25/14): "记住密码" keeps it once the server took it.
        std::string logonPassword;
    };

    void Sent(Change change) { m_changes.push_back(std::move(change)); }
    // The oldest change of that kind, taken off the list; nothing when none waits.
    std::optional<Change> TakeOldest(AccountChange kind);
    // The asker goes: its changes wait on without it.
    void Forget(const IAccountChangeAsker* asker);
    // Whether a change of that kind that the asker asked for waits.
    bool Waits(const IAccountChangeAsker* asker, AccountChange kind) const;
    void Clear() { m_changes.clear(); }
    std::size_t Count() const { return m_changes.size(); }

private:
    std::deque<Change> m_changes;
};

// The lobby's list: the one that the account dialogs and the program's lobby service share.
CAccountChanges& GetAccountChanges();
