// The room server's seat requests (main 12): sitting down, looking on, standing up,
// leaving a game, joining anywhere, the user's table rules, and the score refresh.
#include "servers/RoomServer.h"

#include "foundation/WireRecord.h"
#include "servers/RequestLayout.h"

#include <algorithm>

namespace SimServer {

namespace {

// The same 8 bounds the password length in ReadSeatRequest and sizes the buffer OnTableRule cuts a
// rule's password into, so a stored rule password can always be sent in a sit request.
constexpr std::uint8_t kPasswordField = 8;  // the longest password length (7 and the NUL)

// Filled by ReadSeatRequest; the password stays empty when the length byte is 0, which only a
// sit-down may send.
struct SeatRequest {
    std::uint16_t table = 0;
    std::uint16_t chair = 0;
    std::string password;
};

// {u16 table, u16 chair, u8 password length L counting its NUL, L bytes of password, one
// zero byte}; a look-on always carries L (1 without a password).
bool ReadSeatRequest(CExchange& exchange, bool lookOn, SeatRequest& request)
{
    // The reads run without checks in between; whether any read or Fail went wrong is asked once,
    // through Ok(), after End.
    LayoutCheck check(exchange.request);
    request.table = check.U16();
    request.chair = check.U16();
    const std::uint8_t length = check.U8();
    // A length byte of 9 fails here, while 8 allows a password of 7 characters.
    if (length > kPasswordField) {
        check.Fail("the password length " + std::to_string(length) + " is above 8");
    } else if (length == 0 && lookOn) {
        check.Fail("the password length is 0");
    } else if (length > 0) {
        request.password = check.Text(length, "the password");
        // The text must be exactly L - 1 characters, so with L = 5 a 4-character password passes
        // and a shorter one fails; the test is skipped after an earlier failure so that the first
        // problem is kept.
        if (check.Problem().empty() && request.password.size() + 1 != length)
            check.Fail("the password length does not match its text");
    }
    // The trailing zero byte is expected in every branch, also when L is 0.
    check.Zeros(1, "the byte after the password");
    check.End("the request");
    if (check.Ok())
        return true;
    // A failed check with no recorded problem is reported as a cut-off request.
    exchange.Violation(check.Problem().empty() ? "the request is cut off" : check.Problem());
    return false;
}

// Guards the requests that take no body: any bytes at all are a violation, and the handler then
// stops.
bool EmptyRequest(CExchange& exchange)
{
    if (exchange.request.size == 0)
        return true;
    exchange.Violation("the request carries " + std::to_string(exchange.request.size) + " bytes");
    return false;
}

// A rate of `count` in `games` in hundredths of a percent.
std::uint64_t Rate(std::uint64_t count, std::uint64_t games)
{
    // The result is capped at 10000 and is 0 when there are no games; 3 wins in 4 games give 3 *
    // 10000 / 4 = 7500 (75.00%), and 1 in 3 truncates to 3333.
    return games == 0 ? 0 : std::min<std::uint64_t>(10000, count * 10000 / games);
}

// Whether the rules of a player (whose client is at `ownerAddress`) let `user` join.
bool RuleAdmits(const TableRule& rule, std::uint32_t ownerAddress, const RoomUser& user)
{
    // The first term is widened to 64 bits, so the whole sum is done in 64 bits.
    const std::uint64_t games = std::uint64_t{user.wins} + user.losses + user.draws + user.flees;
    // With winRate 5000 a user at 4999 is refused and one at 5000 is admitted; a user with no
    // games rates 0 and is refused by any nonzero winRate.
    if (rule.limitWin && Rate(user.wins, games) < rule.winRate)
        return false;
    const std::uint64_t fleeRate = Rate(user.flees, games);
    // A user who has never fled always passes; with fleeRate 1000 a user at 1001 is refused and
    // one at 1000 is admitted.
    if (rule.limitFlee && fleeRate > 0 && fleeRate > rule.fleeRate)
        return false;
    // Both bounds are inclusive: a score equal to maxScore or to lessScore is admitted.
    if (rule.limitScore && (user.score > rule.maxScore || user.score < rule.lessScore))
        return false;
    // An owner address of 0 never matches, so this test only applies when the owner's address is
    // known.
    if (rule.refuseSameAddress && ownerAddress != 0 && user.address == ownerAddress)
        return false;
    return true;
}

// The 12-byte user status record sent as user/101: id, table, chair, status, then 3 zero bytes.
std::vector<std::uint8_t> StatusBody(const RoomUser& user)
{
    CRecordWriter out;
    out.U32(user.userId).U16(user.table).U16(user.chair).U8(user.status).Zeros(3);
    return out.Data();
}

}  // namespace

// Answers only the asking client, in StatusBody's layout but with zero id, table and chair and the
// refusal reason in the status byte.
void CRoomServer::RefuseSeat(CExchange& exchange, SitRefusal reason)
{
    exchange.server.Log("  seat refused, reason " + std::to_string(reason));
    CRecordWriter out;
    out.U32(0).U16(0).U16(0).U8(reason).Zeros(3);
    exchange.Reply(kMainUser, 105, out.Data());
}

void CRoomServer::RefuseGame(CExchange& exchange)
{
    exchange.server.Log("  seat refused: the room's settings forbid games");
    // m_serviceStopped picks which of the two texts is sent; only the asking client gets it.
    const std::string text = m_serviceStopped ? "游戏房间暂时停止服务，请稍后再来！" : "系统管理员禁止了“进入游戏”！";
    exchange.Reply(kMainSystem, 100, SystemMessage(0x0003, text));  // a line and a box
}

// Tables are only locked together with a non-empty password (see MoveUser and OnTableRule), so an
// empty password, such as a look-on's L = 1, never opens a locked table.
bool CRoomServer::PasswordAdmits(std::uint16_t table, const RoomUser& user, const std::string& password) const
{
    // Callers bound table against m_tables.size() before calling; nothing is checked here.
    const Table& t = m_tables[table];
    const bool atTable = IsPlayer(user) && user.table == table;
    return !t.locked || atTable || password == t.password;
}

// Every other player seated at the table must admit the user by their own rules; players without
// rules, and ids not found in m_users, are passed over.
bool CRoomServer::RulesAdmit(const Table& table, const RoomUser& user) const
{
    for (std::uint32_t id : table.chairs) {
        // Empty chairs (0) and the user's own entry are skipped, so a user's own rules never bar
        // them.
        if (id == 0 || id == user.userId)
            continue;
        const auto player = std::find_if(m_users.begin(), m_users.end(), [&](const RoomUser& u) { return u.userId == id; });
        if (player != m_users.end() && player->rule && !RuleAdmits(*player->rule, player->address, user))
            return false;
    }
    return true;
}

// Covers sitting, looking on, standing up and ending a game in one path: it keeps the chairs
// arrays, table locks and playing flags in step, then broadcasts the user, any unseated onlookers
// and the tables touched.
void CRoomServer::MoveUser(CExchange* exchange, RoomUser& user, std::uint16_t table, std::uint16_t chair,
                           std::uint8_t status)
{
    // The old seat is saved before the fields change, so the old chair can be freed and its
    // onlookers found below.
    const bool wasPlayer = IsPlayer(user);
    const std::uint16_t oldTable = user.table, oldChair = user.chair;
    // An onlooker's table and chair name the seat they watch but hold no chairs entry, so only a
    // player's old entry is cleared.
    if (wasPlayer)
        m_tables[oldTable].chairs[oldChair] = 0;
    user.table = table;
    user.chair = chair;
    user.status = status;
    const bool isPlayer = IsPlayer(user);
    if (isPlayer) {
        Table& t = m_tables[table];
        // The first player at an empty table locks it with the password of its rules.
        if (PlayerCount(t) == 0 && user.rule && user.rule->passwordOn && !user.rule->password.empty()) {
            t.locked = true;
            t.password = user.rule->password;
        }
        t.chairs[chair] = user.userId;
    }
    // A table is playing when any seated player has playing status; ids not found in m_users do
    // not count.
    auto playing = [&](const Table& t) {
        return std::any_of(t.chairs.begin(), t.chairs.end(), [&](std::uint32_t id) {
            const auto player = std::find_if(m_users.begin(), m_users.end(), [&](const RoomUser& u) { return u.userId == id; });
            return id != 0 && player != m_users.end() && player->status == kStatusPlaying;
        });
    };
    Broadcast(exchange, kMainUser, 101, StatusBody(user));

    // Only a player who actually leaves their chair triggers this; a status change in place, as in
    // leaving a game, keeps the onlookers and skips the old-table update.
    if (wasPlayer && (oldTable != table || oldChair != chair)) {
        for (RoomUser& other : m_users) {
            // Onlookers of the vacated chair lose their seat and stand up, each with its own
            // status broadcast.
            if (other.status == kStatusLookingOn && other.table == oldTable && other.chair == oldChair) {
                other.table = other.chair = kNoTable;
                other.status = kStatusStanding;
                Broadcast(exchange, kMainUser, 101, StatusBody(other));
            }
        }
        Table& old = m_tables[oldTable];
        old.playing = playing(old);
        // A table left with no players drops its lock and password, so the next first player can
        // set them anew.
        if (PlayerCount(old) == 0) {
            old.locked = false;
            old.password.clear();
        }
        // Moving within one table sends that table's status once, below, rather than twice.
        if (oldTable != table)
            Broadcast(exchange, kMainTable, 101, TableStatusBody(oldTable));
    }
    if (isPlayer) {
        m_tables[table].playing = playing(m_tables[table]);
        Broadcast(exchange, kMainTable, 101, TableStatusBody(table));
    }
}

// ---- main 12

void CRoomServer::OnSitDown(CExchange& exchange, RoomUser& self)
{
    SeatRequest request;
    if (!ReadSeatRequest(exchange, false, request))
        return;
    // A user in a game must leave it through OnLeaveGame before changing seats.
    if (self.status == kStatusPlaying)
        return RefuseSeat(exchange, kRefusedPlaying);
    if (SettingForbids(kSettingEnterGame, self))
        return RefuseGame(exchange);
    // Table and chair are bounded here, before m_tables or chairs is indexed.
    if (request.table >= m_tables.size() || request.chair >= m_layout.chairs)
        return RefuseSeat(exchange, kRefusedSeat);
    // Asking for one's own chair is not an error; nothing is sent.
    if (IsPlayer(self) && self.table == request.table && self.chair == request.chair) {
        exchange.server.Log("  already on that chair");
        return;
    }
    const Table& table = m_tables[request.table];
    if (table.chairs[request.chair] != 0)
        return RefuseSeat(exchange, kRefusedSeat);
    // The password is tested before the rules, so a locked table reports the password even when
    // the players' rules would refuse the user as well.
    if (!PasswordAdmits(request.table, self, request.password))
        return RefuseSeat(exchange, kRefusedPassword);
    if (!RulesAdmit(table, self))
        return RefuseSeat(exchange, kRefusedRules);
    // A seated player moving here has their old chair freed in MoveUser, which also stands up that
    // chair's onlookers.
    MoveUser(&exchange, self, request.table, request.chair, kStatusSeated);
}

void CRoomServer::OnLookOn(CExchange& exchange, RoomUser& self)
{
    SeatRequest request;
    if (!ReadSeatRequest(exchange, true, request))
        return;
    if (self.status == kStatusPlaying)
        return RefuseSeat(exchange, kRefusedPlaying);
    if (request.table >= m_tables.size() || request.chair >= m_layout.chairs)
        return RefuseSeat(exchange, kRefusedSeat);
    const std::uint32_t player = m_tables[request.table].chairs[request.chair];
    // One can only look on at an occupied chair, and never at one's own.
    if (player == 0 || player == self.userId)
        return RefuseSeat(exchange, kRefusedSeat);
    // Only the password is tested; the players' table rules do not apply to onlookers.
    if (!PasswordAdmits(request.table, self, request.password))
        return RefuseSeat(exchange, kRefusedPassword);
    MoveUser(&exchange, self, request.table, request.chair, kStatusLookingOn);
}

void CRoomServer::OnStandUp(CExchange& exchange, RoomUser& self)
{
    if (!EmptyRequest(exchange))
        return;
    if (self.status == kStatusPlaying)
        return RefuseSeat(exchange, kRefusedPlaying);
    // Players and onlookers both have a table; a user at no table has nothing to leave, so nothing
    // is sent.
    if (self.table == kNoTable) {
        exchange.server.Log("  not seated");
        return;
    }
    MoveUser(&exchange, self, kNoTable, kNoTable, kStatusStanding);
}

void CRoomServer::OnLeaveGame(CExchange& exchange, RoomUser& self)
{
    if (!EmptyRequest(exchange))
        return;
    if (self.status != kStatusPlaying) {
        exchange.server.Log("  not in a game");
        return;
    }
    // The user keeps the same chair with seated status; since MoveUser frees and retakes the
    // chair, a lone player's table is locked again from their rules.
    MoveUser(&exchange, self, self.table, self.chair, kStatusSeated);
}

void CRoomServer::OnJoinGame(CExchange& exchange, RoomUser& self)
{
    if (!EmptyRequest(exchange))
        return;
    if (self.status == kStatusPlaying)
        return RefuseSeat(exchange, kRefusedPlaying);
    // A seated player is left where they are; only a user at no chair or an onlooker goes on.
    if (IsPlayer(self)) {
        exchange.server.Log("  already seated");
        return;
    }
    if (SettingForbids(kSettingEnterGame, self))
        return RefuseGame(exchange);
    // The open table with the most players that has a chair free and takes the user.
    std::size_t best = m_tables.size();
    // best equal to m_tables.size() means no table found yet.
    std::size_t bestPlayers = 0;
    for (std::size_t i = 0; i < m_tables.size(); ++i) {
        const Table& table = m_tables[i];
        const std::size_t players = PlayerCount(table);
        // Locked tables, tables in a game, full tables and tables whose players' rules refuse the
        // user are skipped.
        if (table.locked || table.playing || players == table.chairs.size() || !RulesAdmit(table, self))
            continue;
        // The strict > keeps the first table with the highest count: with counts 0, 2, 2 the table
        // at index 1 is chosen.
        if (best == m_tables.size() || players > bestPlayers) {
            best = i;
            bestPlayers = players;
        }
    }
    if (best == m_tables.size())
        return RefuseSeat(exchange, kRefusedSeat);
    const auto& chairs = m_tables[best].chairs;
    // Takes the lowest-numbered chair holding 0.
    const auto chair = static_cast<std::uint16_t>(std::find(chairs.begin(), chairs.end(), 0u) - chairs.begin());
    MoveUser(&exchange, self, static_cast<std::uint16_t>(best), chair, kStatusSeated);
}

void CRoomServer::OnTableRule(CExchange& exchange, RoomUser& self)
{
    // The 60-byte record is read in wire order: two 32-bit score bounds, two 16-bit rates, a
    // 42-byte password field, five flag bytes and one padding byte.
    LayoutCheck check(exchange.request);
    TableRule rule;
    // The 32-bit fields are read unsigned and cast, so the score bounds may be negative.
    rule.maxScore = static_cast<std::int32_t>(check.U32());
    rule.lessScore = static_cast<std::int32_t>(check.U32());
    rule.winRate = check.U16();
    rule.fleeRate = check.U16();
    const std::string password = check.Text(42, "the table password");
    rule.passwordOn = check.U8() != 0;
    rule.limitWin = check.U8() != 0;
    rule.limitFlee = check.U8() != 0;
    rule.limitScore = check.U8() != 0;
    rule.refuseSameAddress = check.U8() != 0;
    check.Zeros(1, "the padding at 59");
    check.End("the rules");
    // A malformed record leaves the user's previous rules in place.
    if (!check.Ok())
        return exchange.Violation(check.Problem().empty() ? "the rules are cut off" : check.Problem());
    // A sit request carries at most 7 bytes of a password: the table keeps as much.
    char cut[kPasswordField];
    CopyWireText(cut, password.data(), password.size());
    rule.password = cut;
    // Stored even for a user at no table; MoveUser applies it when the user is next the first
    // player at a table, and RulesAdmit tests later arrivals against it.
    self.rule = rule;

    // The only player at a table locks or opens it with the new rules.
    if (!IsPlayer(self) || PlayerCount(m_tables[self.table]) != 1)
        return;
    Table& table = m_tables[self.table];
    const bool locked = rule.passwordOn && !rule.password.empty();
    // The password is replaced even when the lock state stays the same, but a broadcast goes out
    // only when locked flips.
    table.password = locked ? rule.password : std::string();
    if (locked != table.locked) {
        table.locked = locked;
        Broadcast(&exchange, kMainTable, 101, TableStatusBody(self.table));
    }
}

void CRoomServer::OnScoreRefresh(CExchange& exchange, RoomUser& self)
{
    if (!EmptyRequest(exchange))
        return;
    // Without an account record the values already held for the user are sent unchanged.
    if (const Account* account = m_accounts.FindByUserId(self.userId)) {
        self.gold = account->gold;
        self.secondAmount = account->ingot;
        self.thirdAmount = account->bankGold;
        self.score = account->score;
    }
    constexpr std::uint32_t kScoreAndGold = 0x1 | 0x2;
    CRecordWriter out;
    out.U32(self.userId).U32(kScoreAndGold).I64(self.score).I64(self.gold);
    // Broadcast to everyone, so all clients see the new score and gold.
    Broadcast(&exchange, kMainUser, 102, out.Data());
}

// ---- mains 19 and 21

void CRoomServer::OnGameMessage(CExchange& exchange, RoomUser& self)
{
    if (self.table == kNoTable) {
        exchange.server.Log("  a game message of a user at no table: dropped");
        return;
    }
    // The body is copied once and forwarded unchanged under the request's own main and sub codes.
    const std::vector<std::uint8_t> body(exchange.request.data, exchange.request.data + exchange.request.size);
    int told = 0;
    for (const RoomUser& user : m_users) {
        // Every other connected user at the same table gets it, players and onlookers alike.
        if (user.connection != 0 && user.userId != self.userId && user.table == self.table && m_core != nullptr) {
            m_core->SendTo(user.connection, exchange.request.main, exchange.request.sub, body);
            ++told;
        }
    }
    exchange.server.Log("  relayed to " + std::to_string(told) + " at table " + std::to_string(self.table));
}

}  // namespace SimServer
