/*
 * Holds the simulated platform's accounts and reads them from a tab-separated text whose first
 * non-comment line names the columns. LoadFile reads the file whole and hands it to LoadText.
 * LoadText checks every row into a separate list before any of it reaches the store, then passes
 * each new name through Add, which hands out fresh user and game ids where a row's are zero or
 * taken. Passwords become digest text through PasswordDigest. Pass tokens are built and checked
 * with the same digest over a fixed key, the account's user id and name, and a number.
 */
#include "servers/Accounts.h"

#include "platform/brannic/MD5Encrypt.h"
#include "platform/win32/CodePage.h"
#include "servers/DataFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <sstream>

namespace SimServer {

namespace {

// Parses a whole cell as a signed 64-bit number, then narrows it to Number and fails unless the
// value survives the round trip. For example, "70000" into a 16-bit field becomes 4464, and "-1"
// into a 32-bit unsigned field becomes 4294967295, so both are refused. Trailing characters also
// fail.
template <typename Number>
bool ParseCell(const std::string& text, Number& value)
{
    if (text.empty())
        return true;  // an empty cell keeps the default
    std::int64_t n = 0;
    auto [at, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || at != text.data() + text.size())
        return false;
    value = static_cast<Number>(n);
    return static_cast<std::int64_t>(value) == n;
}

// "item:count" pairs separated by blanks.
bool ParseBag(const std::string& text, std::vector<std::pair<std::uint32_t, std::uint32_t>>& bag)
{
    // Appends to bag, so the caller starts from an empty vector. "12005:3 20001:5" gives two
    // pairs, and an empty text gives none and succeeds.
    std::istringstream pairs(text);
    std::string pair;
    while (pairs >> pair) {
        const std::size_t colon = pair.find(':');
        std::uint32_t item = 0, count = 0;
        // A pair without a colon, a bad number or item 0 fails the whole cell. An empty count, as
        // in "12005:", parses as 0 because ParseCell keeps the default.
        if (colon == std::string::npos || !ParseCell(pair.substr(0, colon), item) ||
            !ParseCell(pair.substr(colon + 1), count) || item == 0)
            return false;
        bag.emplace_back(item, count);
    }
    return true;
}

// Accepts only 32 lowercase hexadecimal digits, the form Account::passwordDigest keeps, so
// uppercase digests are refused.
bool IsDigestText(const std::string& text)
{
    return text.size() == 32 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::string PasswordDigest(const std::string& password)
{
    char digest[CMD5Encrypt::kResultSize];
    CMD5Encrypt::EncryptData(password.c_str(), digest);
    // The result is read from the buffer as NUL-terminated text.
    return digest;
}

namespace {

// The simulated platform's signing key: the same for every run, so that a server started
// again takes the tokens an earlier run gave out.
constexpr const char* kPassTokenKey = "tarnwick-simulated-platform";

// Takes the first 24 digest characters over the key, the user id, the GBK account name and the
// token's 8-digit number text. Because the key never changes, the same account and number give the
// same signature in every run.
std::string SignedPart(const Account& account, const std::string& number)
{
    return PasswordDigest(std::string(kPassTokenKey) + ":" + std::to_string(account.userId) + ":" + account.account +
                          ":" + number)
        .substr(0, 24);
}

}  // namespace

std::string MakePassToken(const Account& account, std::uint32_t number)
{
    char text[9];
    // Writes the number as exactly 8 zero-padded lowercase hex digits (0x1a gives "0000001a"), so
    // the token is 8 + 24 = 32 characters. The 9-byte buffer holds the digits and the NUL.
    std::snprintf(text, sizeof text, "%08x", number);
    return text + SignedPart(account, text);
}

bool IsSignedPassToken(const Account& account, const std::string& token)
{
    // Rejects anything that is not 32 lowercase hex characters, then recomputes the signature over
    // the first 8 and compares it with the last 24. A token signed for another user id or name
    // fails.
    return token.size() == 32 && token.find_first_not_of("0123456789abcdef") == std::string::npos &&
           token.substr(8) == SignedPart(account, token.substr(0, 8));
}

bool CAccountStore::LoadFile(const std::string& path, std::string& error)
{
    std::string text;
    return ReadDataFile(path, text, error) && LoadText(text, error);
}

bool CAccountStore::LoadText(const std::string& utf8Text, std::string& error)
{
    // Rows are gathered here first, so a wrong line returns before the store is touched.
    std::vector<Account> loaded;
    std::vector<std::string> columns;
    std::istringstream lines(utf8Text);
    std::string line;
    // Counts every physical line, comments and blanks included, so errors point at the file's own
    // line numbers.
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // Drops the carriage return of CRLF files so the last cell compares and parses cleanly.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> cells = SplitTabs(line);
        // The first non-comment line is the header, and later rows are matched to it by position.
        if (columns.empty()) {
            columns = cells;
            if (std::find(columns.begin(), columns.end(), "account") == columns.end() ||
                std::find(columns.begin(), columns.end(), "password") == columns.end()) {
                error = "line " + std::to_string(number) + ": the column line names no account and password";
                return false;
            }
            continue;
        }
        Account account;
        bool ok = true;
        // Only positions present in both header and row are read. A short row leaves later fields
        // at their defaults, and extra cells or unknown column names are ignored.
        for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
            const std::string& column = columns[i];
            const std::string& cell = cells[i];
            // Texts are converted to GBK. A password cell starting with "md5:" supplies the digest
            // itself, any other password is hashed, and a bank_password cell is always hashed.
            if (column == "account") account.account = win32::Utf8ToGbk(cell);
            else if (column == "password")
                account.passwordDigest = cell.rfind("md5:", 0) == 0 ? cell.substr(4) : PasswordDigest(cell);
            else if (column == "user_id") ok &= ParseCell(cell, account.userId);
            else if (column == "game_id") ok &= ParseCell(cell, account.gameId);
            else if (column == "nickname") account.nickname = win32::Utf8ToGbk(cell);
            else if (column == "gold") ok &= ParseCell(cell, account.gold);
            else if (column == "ingot") ok &= ParseCell(cell, account.ingot);
            else if (column == "bank_gold") ok &= ParseCell(cell, account.bankGold);
            else if (column == "face") ok &= ParseCell(cell, account.faceId);
            else if (column == "member_order") ok &= ParseCell(cell, account.memberOrder);
            else if (column == "level") ok &= ParseCell(cell, account.level);
            else if (column == "experience") ok &= ParseCell(cell, account.experience);
            else if (column == "status") ok &= ParseCell(cell, account.status);
            else if (column == "question") account.question = win32::Utf8ToGbk(cell);
            else if (column == "answer") account.answer = win32::Utf8ToGbk(cell);
            else if (column == "bank_password") account.bankPasswordDigest = PasswordDigest(cell);
            else if (column == "bag") ok &= ParseBag(cell, account.bag);
            else if (column == "score") ok &= ParseCell(cell, account.score);
            else if (column == "wins") ok &= ParseCell(cell, account.wins);
            else if (column == "losses") ok &= ParseCell(cell, account.losses);
            else if (column == "draws") ok &= ParseCell(cell, account.draws);
            else if (column == "flees") ok &= ParseCell(cell, account.flees);
            else if (column == "gm_level") ok &= ParseCell(cell, account.gmLevel);
            else if (column == "master_right") ok &= ParseCell(cell, account.masterRight);
        }
        // ok gathers every numeric and bag cell. A row also fails without a name, or when its
        // digest, including one given after "md5:", is not 32 lowercase hex digits.
        if (!ok || account.account.empty() || !IsDigestText(account.passwordDigest)) {
            error = "line " + std::to_string(number) + ": not an account";
            return false;
        }
        loaded.push_back(std::move(account));
    }
    // Names already in the store, and repeats later in the same text, are skipped, so the first
    // one is kept. Add can still replace zero or taken ids.
    for (Account& account : loaded) {
        if (FindByAccount(account.account) == nullptr)
            Add(std::move(account));
    }
    return true;
}

Account* CAccountStore::FindByAccount(const std::string& account)
{
    // Linear scan in insertion order that returns the first account with that exact GBK name, or
    // null.
    for (auto& entry : m_accounts) {
        if (entry->account == account)
            return entry.get();
    }
    return nullptr;
}

Account* CAccountStore::FindByGameId(std::uint32_t gameId)
{
    for (auto& entry : m_accounts) {
        if (entry->gameId == gameId)
            return entry.get();
    }
    return nullptr;
}

Account* CAccountStore::FindByUserId(std::uint32_t userId)
{
    for (auto& entry : m_accounts) {
        if (entry->userId == userId)
            return entry.get();
    }
    return nullptr;
}

Account* CAccountStore::Add(Account account)
{
    // Only the name must be new; clashing ids are replaced rather than refused. With m_nextUserId
    // at 1000 and ids 1000 and 1001 used, a user id of 0 gets 1002 and the counter moves to 1003.
    // Game ids work the same way from 100000.
    if (account.account.empty() || FindByAccount(account.account) != nullptr)
        return nullptr;
    if (account.userId == 0 || FindByUserId(account.userId) != nullptr) {
        while (FindByUserId(m_nextUserId) != nullptr) ++m_nextUserId;
        account.userId = m_nextUserId++;
    }
    if (account.gameId == 0 || FindByGameId(account.gameId) != nullptr) {
        while (FindByGameId(m_nextGameId) != nullptr) ++m_nextGameId;
        account.gameId = m_nextGameId++;
    }
    // Each account has its own heap allocation, so pointers from Add and the Find methods stay
    // valid when the vector grows.
    m_accounts.push_back(std::make_unique<Account>(std::move(account)));
    return m_accounts.back().get();
}

}  // namespace SimServer
