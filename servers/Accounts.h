// The accounts of the simulated platform server.
//
// They come from a UTF-8 text file (servers/data/accounts.txt is the shipped one): lines
// of tab-separated columns, "#" lines are comments, and the first other line names the
// columns. "account" and "password" are required; every other column is optional, so later
// servers add their own columns without breaking older files:
//
//   account password user_id game_id nickname gold ingot bank_gold face member_order
//   level experience status question answer bank_password bag score wins losses draws
//   flees gm_level master_right
//
// "gm_level" and "master_right" make an account a game master in the rooms: the room
// servers tell its rooms so, and answer its GM commands.
//
// "bag" lists the items the lobby server starts the account with: "item:count" pairs
// separated by blanks ("12005:3 20001:5").
//
// "score" and the four game counters (wins, losses, draws, flees) are what the room servers
// tell other users about the account and check table rules against.
//
// Texts are kept in GBK, as they go on the wire. Passwords are kept as their MD5 digest
// text (the client never sends anything else); a password column written "md5:<digest>"
// is taken as the digest itself. Registrations and guests live in memory only; an account
// registered on the log-on card starts with its log-on password as its bank password, a
// guest has no bank.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace SimServer {

struct Account {
    std::string account;         // GBK
    std::string passwordDigest;  // 32 lowercase hexadecimal digits
    std::uint32_t userId = 0;
    std::uint32_t gameId = 0;
    std::string nickname;  // GBK
    std::int64_t gold = 0;
    std::int64_t ingot = 0;
    std::int64_t bankGold = 0;
    std::uint16_t faceId = 1;
    std::uint8_t memberOrder = 0;
    std::int64_t memberExpiry = 0;  // seconds since 1970; membership cards move it
    std::uint16_t level = 1;
    std::uint32_t experience = 0;
    std::uint16_t status = 0;  // kStatusGuest and the rights bits of the log-on record
    std::string question;  // GBK, password recovery
    std::string answer;
    std::string bankPasswordDigest;
    std::string passToken;  // made at each log-on
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bag;  // item id, count
    std::int64_t score = 0;
    std::uint32_t wins = 0, losses = 0, draws = 0, flees = 0;
    std::uint8_t gmLevel = 0;        // a game master's level in the rooms (0: none)
    std::uint32_t masterRight = 0;   // the rooms' administrator powers

    // A guest account (made by a guest registration) has no bank.
    static constexpr std::uint16_t kStatusGuest = 0x0002;
    bool IsGuest() const { return (status & kStatusGuest) != 0; }
};

class CAccountStore {
public:
    // Loads the file; false with `error` when it cannot be read or a line is wrong (the
    // store then keeps what it had).
    bool LoadFile(const std::string& path, std::string& error);
    bool LoadText(const std::string& utf8Text, std::string& error);

    Account* FindByAccount(const std::string& account);
    Account* FindByGameId(std::uint32_t gameId);
    Account* FindByUserId(std::uint32_t userId);
    // The account at a place of the store (in the order they were added), or null past the end.
    Account* At(std::size_t index) { return index < m_accounts.size() ? m_accounts[index].get() : nullptr; }

    // Adds an account with fresh ids; null when the name is taken or empty.
    Account* Add(Account account);

    std::size_t Count() const { return m_accounts.size(); }

private:
    std::vector<std::unique_ptr<Account>> m_accounts;
    std::uint32_t m_nextUserId = 1000;
    std::uint32_t m_nextGameId = 100000;
};

// The MD5 digest text of a password, as the client sends it.
std::string PasswordDigest(const std::string& password);

// Pass tokens (the log-on reply's field 4, which the room log-on hands back) are signed by
// the platform: 8 hexadecimal digits of a number the log-on chose, then 24 of an MD5 over
// the platform's key, the account's user id and name, and that number. While a server runs
// only an account's latest token counts; a restarted server, which remembers none, takes
// any token it signed for the account, as a platform that keeps its tokens would.
std::string MakePassToken(const Account& account, std::uint32_t number);
bool IsSignedPassToken(const Account& account, const std::string& token);

}  // namespace SimServer
