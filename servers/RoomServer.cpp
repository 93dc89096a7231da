// A room server of the simulated platform: its handler tables, the room log-on, the users
// who come and go, the simulated users, and the records it sends. The seat requests are in
// RoomServerSeats.cpp.
#include "servers/RoomServer.h"

#include "foundation/WireRecord.h"
#include "servers/RequestLayout.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>

namespace SimServer {

namespace {

// The room log-on record holds the version, the 0x1000 word, the user id and the host value (4
// bytes each), then 42 bytes of token text and 2 bytes of padding: 60 in all. The machine-id field
// follows it.
constexpr std::size_t kLogonRecordSize = 60;
constexpr std::uint32_t kLogonWord = 0x1000;
constexpr std::size_t kFieldCapacity = 8192;
constexpr std::uint16_t kRoomTypeMatch = 0x0004;
constexpr std::uint16_t kRoomTypeContest = 0x0020;
// The fixed part of UserRightsBody: two 8-byte amounts, five 4-byte words, one byte and 3 zero
// bytes make 40. Match and contest rooms add 28 more zeros to reach 68.
constexpr std::size_t kRightsSize = 40;
constexpr std::size_t kLongRightsSize = 68;  // match and contest rooms
// A simulated user's game id is its user id plus this, so the first simulated user, 100000000,
// shows game id 200000000.
constexpr std::uint32_t kSimulatedGameIdOffset = 100000000;

// Packet fields of 12/100.
constexpr std::uint16_t kFieldNickname = 13;
// Field 312 carries five counters in 20 bytes: wins, losses, draws, flees and experience.
constexpr std::uint16_t kFieldCounters = 312;
constexpr std::uint16_t kFieldMatch = 311;

// Names of the simulated users: a family name and a given name (GBK).
const char* const kFamilyNames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄",
                                    "周", "吴", "徐", "孙", "马", "朱", "胡", "林"};
// Names are indexed by random() modulo the array size, so any change to either list changes the
// names drawn in every room.
const char* const kGivenNames[] = {"小明", "大海", "晓峰", "雨婷", "思远", "子涵", "浩然", "一凡",
                                   "静怡", "俊杰", "梦琪", "志强", "欣怡", "天佑", "晨曦", "嘉怡"};

const char* const kRefusedToken = "房间登录失败：您的登录凭证已失效，请重新登录大厅！";
const char* const kRefusedRequest = "房间登录失败：请求格式错误！";

}  // namespace

// Sets up the tables, seats the room's simulated users and registers the handlers. The tables must
// be sized before AddSimulatedUsers, which writes user ids into their chairs.
CRoomServer::CRoomServer(const tagGameServer& room, RoomLayout layout, CAccountStore& accounts,
                         std::uint32_t firstSimulatedId)
    : CServerSide("room " + std::to_string(room.wKindID) + "/" + std::to_string(room.wServerID)),
      m_room(room),
      m_layout(layout),
      m_accounts(accounts)
{
    // A chair holding 0 is empty; PlayerCount and the seating code rely on that.
    m_tables.resize(layout.tables);
    for (Table& table : m_tables)
        table.chairs.assign(layout.chairs, 0);
    AddSimulatedUsers(layout.occupants, firstSimulatedId);

    // The keep-alive takes no lock, since it touches no room state.
    Handle(kMainKeepAlive, 1, [this](CExchange& e) { OnKeepAlive(e); });
    // Log-on is the one room request taken from a connection that is not yet logged on. It still
    // takes the room lock, because it adds to m_users.
    Handle(kMainLogon, 2, [this](CExchange& e) {
        std::lock_guard<std::mutex> hold(m_lock);
        OnRoomLogon(e);
    });
    // Every user, manager and match request registered here goes through HandleLoggedOn. Its
    // handler therefore runs under the lock, and only for a connection that owns a user of the
    // room.
    HandleLoggedOn(kMainUser, {
                                  {1, &CRoomServer::OnSitDown},
                                  {2, &CRoomServer::OnLookOn},
                                  {3, &CRoomServer::OnStandUp},
                                  {4, &CRoomServer::OnLeaveGame},
                                  {5, &CRoomServer::OnJoinGame},
                                  {202, &CRoomServer::OnTableRule},
                                  {204, &CRoomServer::OnScoreRefresh},
                                  {7, &CRoomServer::OnFaceRequest},
                                  {200, &CRoomServer::OnRoomChat},
                                  {201, &CRoomServer::OnWhisper},
                                  {203, &CRoomServer::OnGmCommand},
                                  {301, &CRoomServer::OnInvite},
                              });
    HandleLoggedOn(kMainManager, {
                                     {1, &CRoomServer::OnSendWarning},
                                     {2, &CRoomServer::OnSendMessage},
                                     {3, &CRoomServer::OnLookUserIp},
                                     {4, &CRoomServer::OnKickUser},
                                     {5, &CRoomServer::OnFreezeAccount},
                                     {7, &CRoomServer::OnRoomSetting},
                                 });
    HandleLoggedOn(kMainMatch, {
                                   {102, &CRoomServer::OnMatchApply},
                                   {110, &CRoomServer::OnMatchCancel},
                               });
    // Game and game-frame messages of any sub id go to OnGameMessage by their main id alone, under
    // the same lock and log-on check.
    for (std::uint16_t main : {kMainGame, kMainGameFrame}) {
        HandleMain(main, [this](CExchange& exchange) {
            std::lock_guard<std::mutex> hold(m_lock);
            if (RoomUser* self = UserOfConnection(exchange.connection))
                OnGameMessage(exchange, *self);
            else
                exchange.server.Log("  not logged on to the room: dropped");
        });
    }
}

void CRoomServer::HandleLoggedOn(std::uint16_t main,
                                 std::initializer_list<std::pair<std::uint16_t, Handler>> handlers)
{
    for (const auto& [sub, handler] : handlers) {
        // The lock is taken before the user lookup, so the user cannot be removed between the
        // lookup and the handler call.
        Handle(main, sub, [this, handler](CExchange& exchange) {
            std::lock_guard<std::mutex> hold(m_lock);
            RoomUser* self = UserOfConnection(exchange.connection);
            if (self == nullptr) {
                exchange.server.Log("  not logged on to the room: dropped");
                return;
            }
            (this->*handler)(exchange, *self);
        });
    }
}

RoomUser* CRoomServer::FindUser(std::uint32_t userId)
{
    auto found = std::find_if(m_users.begin(), m_users.end(), [&](const RoomUser& u) { return u.userId == userId; });
    return found != m_users.end() ? &*found : nullptr;
}

// A connection with user id 0 has not logged on. A user belongs to a connection only while both
// sides agree, so after another connection takes the user over, the old one no longer resolves and
// its requests are dropped.
RoomUser* CRoomServer::UserOfConnection(const CConnection& connection)
{
    if (connection.userId == 0)
        return nullptr;
    RoomUser* user = FindUser(connection.userId);
    return user != nullptr && user->connection == connection.Id() ? user : nullptr;
}

// Lookers-on sit at a table too; only users at a table whose status is at least kStatusSeated and
// not kStatusLookingOn count as players.
bool CRoomServer::IsPlayer(const RoomUser& user) const
{
    return user.table != kNoTable && user.status != kStatusLookingOn && user.status >= kStatusSeated;
}

std::size_t CRoomServer::PlayerCount(const Table& table) const
{
    return static_cast<std::size_t>(std::count_if(table.chairs.begin(), table.chairs.end(),
                                                  [](std::uint32_t id) { return id != 0; }));
}

std::uint8_t CRoomServer::TableFlags(const Table& table) const
{
    return static_cast<std::uint8_t>((table.playing ? kTablePlaying : 0) | (table.locked ? kTableLocked : 0));
}

// ---- sending

void CRoomServer::Broadcast(CExchange* exchange, std::uint16_t main, std::uint16_t sub,
                            const std::vector<std::uint8_t>& body)
{
    // Users with connection 0 are skipped before the asker test. With a null exchange, asker 0
    // therefore never matches and `exchange` is never dereferenced.
    const int asker = exchange != nullptr ? exchange->connection.Id() : 0;
    for (const RoomUser& user : m_users) {
        if (user.connection == 0)
            continue;
        // The asker's copy goes out as part of its reply and the others' through the core; without
        // a core only the asker receives it.
        if (user.connection == asker)
            exchange->Reply(main, sub, body);
        else if (m_core != nullptr)
            m_core->SendTo(user.connection, main, sub, body);
    }
}

void CRoomServer::SendToOthers(const RoomUser& user, std::uint16_t main, std::uint16_t sub,
                               const std::vector<std::uint8_t>& body)
{
    if (m_core == nullptr)
        return;
    for (const RoomUser& other : m_users) {
        // Matched by user id rather than by connection, so every connection of the user itself is
        // left out.
        if (other.connection != 0 && other.userId != user.userId)
            m_core->SendTo(other.connection, main, sub, body);
    }
}

std::vector<std::uint8_t> CRoomServer::RoomInfoBody() const
{
    // Room values A, B and C are the room figures of the game list: the base score, the
    // lowest gold to enter and the table fee.
    CRecordWriter out;
    // The body is 36 bytes: five words, 8 zeros, the table and chair counts, a second flags word
    // and 2 zeros. The online count includes the simulated users, who are kept in m_users.
    out.U32(m_room.dwFigures[0])
        .U32(m_room.dwFigures[1])
        .U32(m_room.dwFigures[2])
        .U32(0)
        .U32(static_cast<std::uint32_t>(m_users.size()))  // online
        .Zeros(8)
        .U16(m_layout.tables)
        .U16(m_layout.chairs)
        .U16(0)  // second flags word
        .Zeros(2);
    return out.Data();
}

std::vector<std::uint8_t> CRoomServer::UserComeBody(const RoomUser& user) const
{
    CRecordWriter out;
    // A fixed part of 48 bytes, then packet fields: the nickname (13), the five counters (312)
    // and, in match and contest rooms only, the 24-byte match field (311).
    out.I64(user.gold)
        .I64(user.score)
        .U32(user.userId)
        .U32(user.gameId)
        .U32(0)
        .U32(user.faceVersion)
        .U16(user.faceId)
        .U16(user.level)
        .U16(user.table)
        .U16(user.chair)
        .U8(0)  // user flags
        .U8(user.memberOrder)
        .U8(user.status)
        .Zeros(5);
    char nickname[32];
    CopyWireText(nickname, user.nickname.data(), user.nickname.size());
    out.AddTextField(kFieldNickname, nickname, kFieldCapacity);
    const CRecordWriter counters =
        CRecordWriter().U32(user.wins).U32(user.losses).U32(user.draws).U32(user.flees).U32(user.experience);
    out.AddField(kFieldCounters, counters.Data().data(), static_cast<std::uint16_t>(counters.Size()), kFieldCapacity);
    if (m_room.wServerFlags & (kRoomTypeMatch | kRoomTypeContest)) {
        // Rank, two values, contest state, a further score: none yet; no match group.
        const CRecordWriter match = CRecordWriter().Zeros(20).U16(0xFFFF).U8(0).U8(0);
        out.AddField(kFieldMatch, match.Data().data(), static_cast<std::uint16_t>(match.Size()), kFieldCapacity);
    }
    return out.Data();
}

std::vector<std::uint8_t> CRoomServer::UserRightsBody(const RoomUser& user) const
{
    CRecordWriter out;
    out.I64(user.secondAmount)
        .I64(user.thirdAmount)
        .U32(user.userId)
        .U32(user.experience)
        .U32(0)
        .U32(0)  // user right word: no restrictions
        .U32(user.masterRight)
        .U8(user.gmLevel)
        .Zeros(3);
    if (m_room.wServerFlags & (kRoomTypeMatch | kRoomTypeContest))
        out.Zeros(kLongRightsSize - kRightsSize);
    return out.Data();
}

// `table` must be a valid index, since it is not checked. A locked table adds its password in 8
// bytes, giving 12 bytes instead of 4.
std::vector<std::uint8_t> CRoomServer::TableStatusBody(std::uint16_t table) const
{
    const Table& t = m_tables[table];
    CRecordWriter out;
    out.U16(table).U8(TableFlags(t)).U8(0);
    if (t.locked)
        out.Text(t.password, 8);
    return out.Data();
}

// ---- simulated users

void CRoomServer::AddSimulatedUsers(std::uint16_t count, std::uint32_t firstId)
{
    // The seed is kind << 16 | server id (kind 3, server 2 gives 0x00030002), so each room draws
    // the same users and seats on every start. Reordering any draw below changes every draw that
    // follows it.
    std::mt19937 random(static_cast<std::uint32_t>(m_room.wKindID) << 16 | m_room.wServerID);
    m_users.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        RoomUser user;
        user.userId = firstId + i;
        user.gameId = user.userId + kSimulatedGameIdOffset;
        user.nickname = std::string(kFamilyNames[random() % std::size(kFamilyNames)]) +
                        kGivenNames[random() % std::size(kGivenNames)];
        // Gold ranges from 1000 to 500999 and score from -500 to 4499.
        user.gold = 1000 + random() % 500000;
        user.score = static_cast<std::int64_t>(random() % 5000) - 500;
        user.wins = random() % 400;
        user.losses = random() % 400;
        user.draws = random() % 40;
        // About one user in ten has fled, 0 to 29 times. The second draw happens only then, which
        // shifts all later draws.
        user.flees = random() % 10 == 0 ? random() % 30 : 0;
        user.experience = random() % 20000;
        user.faceId = static_cast<std::uint16_t>(random() % 12);
        user.level = static_cast<std::uint16_t>(1 + random() % 30);
        // About one user in eight is a member, with an order from 1 to 5.
        user.memberOrder = random() % 8 == 0 ? static_cast<std::uint8_t>(1 + random() % 5) : 0;
        m_users.push_back(std::move(user));
    }

    // Seat them: a full table at play, then a few tables partly taken (the first of them
    // locked by its first player), and a quarter of them standing about.
    std::vector<std::uint16_t> order(m_tables.size());
    // Tables are filled in a shuffled order drawn from the same stream.
    std::iota(order.begin(), order.end(), std::uint16_t{0});
    std::shuffle(order.begin(), order.end(), random);
    const std::uint16_t chairs = m_layout.chairs;
    std::size_t next = 0;
    // A quarter of the users, rounded down, stay standing. The loop stops once no more than that
    // many are left, and users still left when the tables run out stand too.
    std::size_t standing = m_users.size() / 4;
    bool lockedOne = false;
    for (std::uint16_t table : order) {
        const std::size_t left = m_users.size() - next;
        if (left <= standing || left == 0)
            break;
        Table& t = m_tables[table];
        // Only the first table taken can be full and playing, and only if enough users are left
        // beyond those standing. With 20 users and 4 chairs, 5 stand and the first table gets 4
        // players. Each further table then gets 1 to 3 seated or ready users until 5 are left.
        const bool full = next == 0 && left - standing >= chairs;
        const std::size_t players =
            full ? chairs : std::min<std::size_t>(left - standing, chairs > 1 ? 1 + random() % (chairs - 1) : 1);
        for (std::uint16_t chair = 0; chair < players; ++chair) {
            RoomUser& user = m_users[next++];
            user.table = table;
            user.chair = chair;
            user.status = full ? kStatusPlaying : (random() % 2 == 0 ? kStatusSeated : kStatusReady);
            t.chairs[chair] = user.userId;
        }
        t.playing = full;
        // The first partly taken table is locked with kSimulatedTablePassword, and the rule is
        // stored on its first seated user, m_users[next - players].
        if (!full && !lockedOne) {
            lockedOne = true;
            TableRule rule;
            rule.passwordOn = true;
            rule.password = kSimulatedTablePassword;
            m_users[next - players].rule = rule;
            t.locked = true;
            t.password = rule.password;
        }
    }
}

// ---- main 10

void CRoomServer::OnKeepAlive(CExchange& exchange)
{
    // Any body breaks the layout, and then no reply is sent.
    if (exchange.request.size != 0)
        return exchange.Violation("the keep-alive carries " + std::to_string(exchange.request.size) + " bytes");
    exchange.Reply(kMainKeepAlive, 1);
}

// ---- main 11

void CRoomServer::RefuseLogon(CExchange& exchange, const std::string& text)
{
    exchange.server.Log("  room log-on refused");
    CRecordWriter out;
    // The body is a zero word, the text and its terminating zero; the connection is closed after
    // the reply.
    out.U32(0).Bytes(text.data(), text.size()).U8(0);
    exchange.Reply(kMainLogon, 101, out.Data());
    exchange.Close();
}

void CRoomServer::OnRoomLogon(CExchange& exchange)
{
    // The 60-byte record is read in order; each failure is kept by LayoutCheck and examined once,
    // after the padding.
    LayoutCheck check(exchange.request);
    check.U32();  // the lobby's version
    if (check.U32() != kLogonWord)
        check.Fail("the word at 4 is not 0x1000");
    const std::uint32_t userId = check.U32();
    check.U32();  // the room host's value
    const std::string token = check.Text(42, "the log-on text");
    check.Zeros(2, "the padding at 58");
    // An empty problem with Ok false means the reader itself ran out, hence the cut-off text.
    if (!check.Ok()) {
        exchange.Violation(check.Problem().empty() ? "the record is cut off" : check.Problem());
        return RefuseLogon(exchange, kRefusedRequest);
    }
    // The machine-id field is checked only after the fixed record has passed.
    if (!CheckMachineIdField(exchange, kLogonRecordSize))
        return RefuseLogon(exchange, kRefusedRequest);
    // A connection that is already logged on gets no reply at all; its first log-on stands.
    if (exchange.connection.userId != 0) {
        exchange.server.Log("  a second room log-on on one connection: dropped");
        return;
    }
    // A forced code takes over before the token check. Any code but 103 is refused as usual, with
    // the forced text or a default.
    if (auto forced = exchange.ForcedError()) {
        if (*forced != 103)
            return RefuseLogon(exchange, exchange.ForcedErrorText().empty() ? "房间登录失败！" : exchange.ForcedErrorText());
        // Locked in a room: "KIND/SERVER" of the text, this room without one.
        unsigned kind = m_room.wKindID, server = m_room.wServerID;
        // sscanf leaves a number it cannot read at its default: text "5/7" gives room 5/7, and
        // text "5" gives kind 5 with this room's server id.
        if (!exchange.ForcedErrorText().empty())
            std::sscanf(exchange.ForcedErrorText().c_str(), "%u/%u", &kind, &server);
        exchange.server.Log("  account locked in room " + std::to_string(kind) + "/" + std::to_string(server));
        exchange.Reply(kMainLogon, 103,
                       CRecordWriter().U16(static_cast<std::uint16_t>(kind)).U16(static_cast<std::uint16_t>(server)).Data());
        exchange.Close();
        return;
    }
    Account* account = m_accounts.FindByUserId(userId);
    // A server that has given the account no token yet (it was started again since) takes
    // a token it signed before; from then on that token is the account's latest.
    if (account != nullptr && account->passToken.empty() && IsSignedPassToken(*account, token))
        account->passToken = token;
    // Refused when the account is unknown, holds no token or holds a different one, so only the
    // account's stored token opens the room.
    if (account == nullptr || account->passToken.empty() || account->passToken != token)
        return RefuseLogon(exchange, kRefusedToken);
    // Frozen accounts are refused before the room settings are consulted.
    if (std::find(m_frozen.begin(), m_frozen.end(), userId) != m_frozen.end())
        return RefuseLogon(exchange, "你的帐号已被系统管理员冻结！");
    RoomUser entering;
    entering.masterRight = account->masterRight;
    // The setting check sees a RoomUser that carries only the account's master right, because the
    // room user has not been made yet.
    if (SettingForbids(kSettingEnterRoom, entering))
        return RefuseLogon(exchange, m_serviceStopped ? "游戏房间暂时停止服务，请稍后再来！" : "系统管理员禁止进入此游戏房间！");

    // A user already in the room logs on again in place: it keeps its table, chair and status and
    // is not announced again.
    RoomUser* user = FindUser(userId);
    const bool arriving = user == nullptr;
    if (arriving) {
        m_users.emplace_back();
        user = &m_users.back();
        user->userId = userId;
    } else if (user->connection != 0 && m_core != nullptr) {
        // The user logs on again (a new connection of the same client, or another client):
        // the earlier connection ends; the user keeps the seat.
        exchange.server.Log("  user " + std::to_string(userId) + " takes over from connection " +
                            std::to_string(user->connection));
        // The earlier connection is closed once what is queued for it has been sent. Its later
        // disconnect does not remove the user, because UserOfConnection no longer matches it.
        m_core->CloseWhenSent(user->connection);
    }
    // The account's figures are copied on each log-on, so a returning user's record is refreshed
    // from the account.
    user->gameId = account->gameId;
    user->nickname = account->nickname;
    user->gold = account->gold;
    user->secondAmount = account->ingot;
    user->thirdAmount = account->bankGold;
    user->score = account->score;
    user->wins = account->wins;
    user->losses = account->losses;
    user->draws = account->draws;
    user->flees = account->flees;
    user->experience = account->experience;
    user->faceId = account->faceId;
    // Face version is 1 only for face id 0xFFFF, and 0 otherwise.
    user->faceVersion = account->faceId == 0xFFFF ? 1 : 0;
    user->level = account->level;
    user->memberOrder = account->memberOrder;
    user->gmLevel = account->gmLevel;
    user->masterRight = account->masterRight;
    user->connection = exchange.connection.Id();
    user->address = exchange.connection.PeerAddress();
    // From here on UserOfConnection finds the user through this connection, which lets its later
    // requests through.
    exchange.connection.userId = userId;
    exchange.server.Log("  " + std::to_string(userId) + " entered the room");

    SendLogonSequence(exchange, *user);
    // Only a new arrival is announced to the others; the user itself already received its own
    // record in the log-on sequence.
    if (arriving)
        SendToOthers(*user, kMainUser, 100, UserComeBody(*user));
}

void CRoomServer::SendLogonSequence(CExchange& exchange, const RoomUser& self)
{
    // Sent in this order: log-on accepted, room info, the user's own record and rights, every
    // other user, the table flags, and the locked tables' passwords if any table is locked. Then
    // come room info 104, the news and, last, 102 to end the log-on.
    exchange.Reply(kMainLogon, 100);
    exchange.Reply(kMainRoomInfo, 100, RoomInfoBody());
    exchange.Reply(kMainUser, 100, UserComeBody(self));
    exchange.Reply(kMainUser, 99, UserRightsBody(self));
    for (const RoomUser& user : m_users) {
        if (user.userId != self.userId)
            exchange.Reply(kMainUser, 100, UserComeBody(user));
    }
    // The table-flags body is the table count followed by one flags byte per table, so 30 tables
    // give 32 bytes.
    CRecordWriter flags;
    flags.U16(static_cast<std::uint16_t>(m_tables.size()));
    CRecordWriter texts;
    for (std::size_t i = 0; i < m_tables.size(); ++i) {
        flags.U8(TableFlags(m_tables[i]));
        if (m_tables[i].locked)
            texts.U16(static_cast<std::uint16_t>(i)).Text(m_tables[i].password, 8);
    }
    exchange.Reply(kMainTable, 100, flags.Data());
    if (texts.Size() != 0)
        exchange.Reply(kMainTable, 102, texts.Data());
    exchange.Reply(kMainRoomInfo, 104);
    SendRoomNews(exchange, self);
    exchange.Reply(kMainLogon, 102);
}

// ---- users leaving

void CRoomServer::OnDisconnect(CConnection& connection)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Only the connection that still owns the user removes it; a connection replaced by a newer
    // log-on leaves without effect.
    if (RoomUser* user = UserOfConnection(connection))
        RemoveUser(user->userId);
}

void CRoomServer::RemoveUser(std::uint32_t userId)
{
    RoomUser* user = FindUser(userId);
    if (user == nullptr)
        return;
    // Cleared first so that the sends made while moving the user skip the leaving user.
    user->connection = 0;  // gone: it is told nothing more
    m_applicants.erase(std::remove(m_applicants.begin(), m_applicants.end(), userId), m_applicants.end());
    // The user is unseated with kStatusLeft and no asking exchange before its record is erased.
    MoveUser(nullptr, *user, kNoTable, kNoTable, kStatusLeft);
    // The index is computed from the user's pointer into m_users.
    m_users.erase(m_users.begin() + (user - m_users.data()));
}

// ---- for tests

std::vector<RoomUser> CRoomServer::Users() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Returns a copy taken under the lock, so tests can read the room while the server runs.
    return m_users;
}

std::vector<CRoomServer::TableState> CRoomServer::Tables() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<TableState> tables;
    for (const Table& table : m_tables)
        tables.push_back(TableState{table.chairs, table.locked, table.playing});
    return tables;
}

}  // namespace SimServer
