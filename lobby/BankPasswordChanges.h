// The bank-password changes (23/4) sent to the lobby server and not answered yet, oldest
// first. The lobby service (for the scripts) and the bank dialog both send them; the
// server answers each on the connection it came by, in the order they came, with 23/11,
// which carries nothing but a result. This list tells which change an answer is for.
//
// The lobby service reads every 23/11 of the lobby connection and takes the oldest change
// off the list: when the server took it and the account that sent it is still the one
// signed in, its digest becomes the bank password; then whoever asked is told. A dialog
// closed before its answer came leaves its change on the list without itself, so the
// answer still counts and the lobby tells the user.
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

// A dialog that asked for a change and tells the user the answer itself.
class IBankPasswordAsker {
public:
    // The server answered the change: `accepted` when it took it.
    virtual void OnBankPasswordAnswer(bool accepted) = 0;

protected:
    ~IBankPasswordAsker() = default;
};

class CBankPasswordChanges {
public:
    struct Change {
        std::uint32_t userId = 0;  // the account signed in when it was sent
        std::string digest;        // of the new password, as the user record keeps it
        // Asked by the scripts, through the lobby service: the new password that
        // "BANK_PASS_CHANGE" hands back to them.
        std::optional<std::string> scriptsPassword;
        // Asked by a dialog, told the answer while it is open; null for the scripts' changes
        // and once the dialog closed.
        IBankPasswordAsker* asker = nullptr;
    };

    void Sent(Change change) { m_changes.push_back(std::move(change)); }
    // The oldest change, taken off the list; nothing when none waits.
    std::optional<Change> TakeOldest();
    // The asker closes: its changes wait on without it.
    void Forget(const IBankPasswordAsker* asker);
    void Clear() { m_changes.clear(); }
    std::size_t Count() const { return m_changes.size(); }

private:
    std::deque<Change> m_changes;
};

// The lobby's list: the one that the bank dialogs and the program's lobby service share.
CBankPasswordChanges& GetBankPasswordChanges();
