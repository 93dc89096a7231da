// A room server's social side: chat, whispers, invitations, faces, GM commands and their
// system messages, online counts, and the match of a match room.
#include "servers/RoomServer.h"

#include "foundation/WireRecord.h"
#include "lobby/GmCommand.h"
#include "servers/RequestLayout.h"

#include <zlib.h>

#include <algorithm>

namespace SimServer {

namespace {

constexpr std::size_t kChatCapacity = 512;  // the text with its zero
// The field id the award list is added under in MatchInfoBody, with kFieldCapacity as the limit
// passed to AddField.
constexpr std::uint16_t kAwardField = 313;
constexpr std::size_t kFieldCapacity = 8192;
// The flags of SystemMessage for a chat line; GM broadcasts add 0x0002 to it.
constexpr std::uint16_t kSystemChatLine = 0x0001;
// The fee advertised in MatchInfoBody.
constexpr std::uint32_t kMatchFee = 100;
// The awards of a match: the first three places.
constexpr std::uint32_t kMatchAwards[] = {1000, 500, 200};

// The chat record of 12/200 and 12/201: {u32 colour, u32 sender, u32 target, u16 L, text
// of L bytes with its zero, 2 zero bytes}. Empty `problem` when it keeps its layout.
struct ChatRequest {
    std::uint32_t colour = 0;
    std::uint32_t sender = 0;
    std::uint32_t target = 0;
    std::string text;
    std::string problem;
};

// The record must be exactly 16 + L bytes: 14 bytes of header, L bytes of text and 2 of padding,
// so L = 6 (five characters and the zero) needs 22 bytes.
ChatRequest ReadChat(const Request& request)
{
    ChatRequest chat;
    LayoutCheck check(request);
    chat.colour = check.U32();
    chat.sender = check.U32();
    chat.target = check.U32();
    const std::uint16_t length = check.U16();
    // L counts the zero, so 0 is never valid and 512 is the largest allowed.
    if (length == 0 || length > kChatCapacity || request.size != std::size_t{length} + 16) {
        chat.problem = "the text length " + std::to_string(length) + " does not fit the size " +
                       std::to_string(request.size);
        return chat;
    }
    chat.text = check.Text(length, "the chat text");
    check.Zeros(2, "the padding after the text");
    // No End() is needed, since the exact size test above already keeps trailing bytes out.
    if (!check.Ok())
        chat.problem = check.Problem().empty() ? "the record is cut off" : check.Problem();
    return chat;
}

// The length written is recomputed from the parsed text plus one, and the zero and two padding
// bytes are written anew.
std::vector<std::uint8_t> ChatBody(const ChatRequest& chat)
{
    CRecordWriter out;
    out.U32(chat.colour).U32(chat.sender).U32(chat.target).U16(static_cast<std::uint16_t>(chat.text.size() + 1));
    out.Bytes(chat.text.data(), chat.text.size()).U8(0).Zeros(2);
    return out.Data();
}

// A user's face: a 32 x 32 picture (BMP, 24 bits) of a colour of the user's own.
std::vector<std::uint8_t> FacePicture(std::uint32_t userId)
{
    constexpr int kSide = 32;
    // Rows of 96 bytes need no BMP row padding, being a multiple of 4 already.
    constexpr std::uint32_t kRow = kSide * 3;
    constexpr std::uint32_t kPixels = kRow * kSide;
    CRecordWriter out;
    // The 14-byte file header; the file size is the 54 header bytes plus the pixels: 54 + 96 * 32
    // = 3126.
    out.U8('B').U8('M').U32(54 + kPixels).U32(0).U32(54);
    // The 40-byte info header: 32 x 32, one plane, 24 bits, no compression, 3072 bytes of pixels.
    out.U32(40).U32(kSide).U32(kSide).U16(1).U16(24).U32(0).U32(kPixels).U32(2835).U32(2835).U32(0).U32(0);
    // Truncated to 8 bits: user 1 gives red 37 and green 91; user 7 gives 259, kept as 3, and 637,
    // kept as 125.
    const auto red = static_cast<std::uint8_t>(userId * 37), green = static_cast<std::uint8_t>(userId * 91);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // Pixels inside a circle of radius 12 around (16, 16) take the user's colour; those
            // outside take a fixed one.
            const bool ring = (x - 16) * (x - 16) + (y - 16) * (y - 16) < 144;
            // The bytes go blue, green, red, the order a 24-bit BMP stores.
            out.U8(ring ? 240 : 60).U8(ring ? green : 200).U8(ring ? red : 60);
        }
    }
    return out.Data();
}

}  // namespace

// Takes m_lock, the lock StartMatch and EndMatch also take; OnMatchApply reads the countdown when
// it starts one, so a new value applies from the next countdown.
void CRoomServer::SetMatchSchedule(std::uint32_t countdownMs, std::uint32_t matchMs)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_matchCountdownMs = countdownMs;
    m_matchTimeMs = matchMs;
}

bool CRoomServer::IsMatchRoom() const
{
    return (m_room.wServerFlags & 0x0004) != 0;
}

// ---- after the log-on

void CRoomServer::SendRoomNews(CExchange& exchange, const RoomUser&)
{
    // {u32 users, u32 kind id} for every game.
    CRecordWriter online;
    // Without an online-count source, the only entry is this room's user count under its own kind
    // id.
    if (m_kindOnline) {
        for (const auto& [kind, users] : m_kindOnline())
            online.U32(users).U32(kind);
    } else {
        online.U32(static_cast<std::uint32_t>(m_users.size())).U32(m_room.wKindID);
    }
    exchange.Reply(kMainOnline, 100, online.Data());
    // Only clients of a match room receive the match info.
    if (IsMatchRoom())
        exchange.Reply(kMainMatch, 100, MatchInfoBody());
}

std::vector<std::uint8_t> CRoomServer::MatchInfoBody() const
{
    CRecordWriter out;
    out.U32(m_matchTimeMs).U32(0).U32(static_cast<std::uint32_t>(m_applicants.size())).U32(0).U32(kMatchFee);
    // The countdown is sent as 0 while a match runs.
    out.U32(m_matchRunning ? 0 : m_matchCountdownMs).U32(0).U32(0).U16(100).U16(0);
    CRecordWriter awards;
    // Each award becomes the pair {award, 0}: 24 bytes for the three places, added as one field.
    for (std::uint32_t award : kMatchAwards)
        awards.U32(award).U32(0);
    out.AddField(kAwardField, awards.Data().data(), static_cast<std::uint16_t>(awards.Size()), kFieldCapacity);
    return out.Data();
}

// ---- chat

void CRoomServer::OnRoomChat(CExchange& exchange, RoomUser& self)
{
    const ChatRequest chat = ReadChat(exchange.request);
    if (!chat.problem.empty())
        return exchange.Violation(chat.problem);
    // A client may only speak as itself; a different sender id is treated as a violation, not
    // refused.
    if (chat.sender != self.userId)
        return exchange.Violation("the chat line names sender " + std::to_string(chat.sender));
    // The refusal goes only to the sender, as a system chat line.
    if (SettingForbids(kSettingPublicChat, self))
        return exchange.Reply(kMainSystem, 100, SystemMessage(kSystemChatLine, "系统管理员禁止了“大厅公聊”！"));
    // Target 0 addresses the whole room; a named target must be present, and the line is still
    // broadcast to everyone.
    if (chat.target != 0 && FindUser(chat.target) == nullptr) {
        exchange.server.Log("  chat to user " + std::to_string(chat.target) + ", who is not here: dropped");
        return;
    }
    Broadcast(&exchange, kMainUser, 200, ChatBody(chat));
}

void CRoomServer::OnWhisper(CExchange& exchange, RoomUser& self)
{
    const ChatRequest chat = ReadChat(exchange.request);
    if (!chat.problem.empty())
        return exchange.Violation(chat.problem);
    if (chat.sender != self.userId)
        return exchange.Violation("the whisper names sender " + std::to_string(chat.sender));
    if (SettingForbids(kSettingPrivateChat, self))
        return exchange.Reply(kMainSystem, 100, SystemMessage(kSystemChatLine, "系统管理员禁止了“大厅私聊”！"));
    const RoomUser* receiver = FindUser(chat.target);
    // A whisper to oneself or to an absent user is dropped with no reply.
    if (receiver == nullptr || chat.target == self.userId) {
        exchange.server.Log("  whisper to user " + std::to_string(chat.target) + ": nobody to take it");
        return;
    }
    const std::vector<std::uint8_t> body = ChatBody(chat);
    // The sender gets the same body as an echo; the receiver gets it only if connected.
    exchange.Reply(kMainUser, 201, body);
    if (receiver->connection != 0 && m_core != nullptr)
        m_core->SendTo(receiver->connection, kMainUser, 201, body);
}

void CRoomServer::OnInvite(CExchange& exchange, RoomUser& self)
{
    // A 12-byte record: {u32 invited user, u16 table, 2 zero bytes}.
    LayoutCheck check(exchange.request);
    const std::uint32_t invited = check.U32();
    const std::uint16_t table = check.U16();
    check.Zeros(2, "the padding after the table");
    check.End("the invitation");
    if (!check.Ok())
        return exchange.Violation(check.Problem().empty() ? "the invitation is cut off" : check.Problem());
    const RoomUser* guest = FindUser(invited);
    // Only a player at the named table may invite, and never themself; otherwise the invitation is
    // dropped silently.
    if (self.table != table || !IsPlayer(self) || guest == nullptr || guest->userId == self.userId) {
        exchange.server.Log("  invitation to table " + std::to_string(table) + " dropped");
        return;
    }
    if (guest->connection != 0 && m_core != nullptr)
        m_core->SendTo(guest->connection, kMainUser, 300, CRecordWriter().U32(self.userId).U16(table).Zeros(2).Data());
}

void CRoomServer::OnFaceRequest(CExchange& exchange, RoomUser&)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t userId = check.U32();
    const std::uint32_t version = check.U32();
    check.End("the face request");
    if (!check.Ok())
        return exchange.Violation(check.Problem().empty() ? "the face request is cut off" : check.Problem());
    // Every request is answered, with an empty picture for a user without a custom face.
    const RoomUser* user = FindUser(userId);
    std::vector<std::uint8_t> picture;
    // Only users whose face id is 0xFFFF get a generated picture; all others, and unknown ids, get
    // an empty one.
    if (user != nullptr && user->faceId == 0xFFFF)
        picture = FacePicture(userId);
    // data starts as the raw picture and is replaced only when compression succeeds and comes out
    // smaller.
    std::vector<std::uint8_t> data = picture;
    // compressBound gives the most compress2 can need, so the buffer suffices; after the call
    // packed holds the real size.
    uLongf packed = compressBound(static_cast<uLong>(picture.size()));
    std::vector<std::uint8_t> compressed(packed);
    if (!picture.empty() && compress2(compressed.data(), &packed, picture.data(), static_cast<uLong>(picture.size()),
                                      Z_BEST_COMPRESSION) == Z_OK &&
        packed < picture.size())
        data.assign(compressed.begin(), compressed.begin() + static_cast<std::ptrdiff_t>(packed));
    CRecordWriter out;
    // Both sizes are sent, raw first; they differ only when data is compressed.
    out.U32(userId).U32(version).U16(static_cast<std::uint16_t>(picture.size()));
    out.U16(static_cast<std::uint16_t>(data.size())).Bytes(data.data(), data.size());
    exchange.Reply(kMainUser, 104, out.Data());
}

// ---- GM commands

void CRoomServer::OnGmCommand(CExchange& exchange, RoomUser& self)
{
    const Request& request = exchange.request;
    // Only two sizes are accepted: one without a text field and one with it.
    if (request.size != GmCommandRequest::kNumberSize && request.size != GmCommandRequest::kTextSize)
        return exchange.Violation("a GM command of " + std::to_string(request.size) + " bytes");
    LayoutCheck check(request);
    const std::uint16_t id = check.U16();
    check.Zeros(2, "the reserved word");
    const std::int32_t value1 = static_cast<std::int32_t>(check.U32());
    const std::int32_t value2 = static_cast<std::int32_t>(check.U32());
    std::string text;
    if (request.size == GmCommandRequest::kTextSize)
        text = check.Text(GmCommandRequest::kTextCapacity, "the command text");
    if (!check.Ok())
        return exchange.Violation(check.Problem());
    // Parsing comes before the level check, so a malformed command is a violation even from a user
    // without GM rights.
    if (self.gmLevel == 0) {
        exchange.server.Log("  GM command from user " + std::to_string(self.userId) + ", who is no game master");
        return exchange.Reply(kMainSystem, 100, SystemMessage(kSystemChatLine, "你没有执行此命令的权限！"));
    }
    exchange.server.Log("  GM command " + std::to_string(id) + " (" + std::to_string(value1) + ", " +
                        std::to_string(value2) + ")");
    switch (id) {
    // The text goes to every client with 0x0002 added to the flags; a command sent without text
    // broadcasts an empty line.
    case GM_GMMSG:
        Broadcast(&exchange, kMainSystem, 100, SystemMessage(kSystemChatLine | 0x0002, text));
        return;
    // These replies carry fixed values, independent of the room's state.
    case GM_SHOWSTOCK:
        return exchange.Reply(kMainSystem, 101, CRecordWriter().I64(1234567).Data());
    case GM_GETANDROIDCNT:
        return exchange.Reply(kMainSystem, 103, CRecordWriter().U16(8).Data());
    case GM_GETSCORERANGE:
        return exchange.Reply(kMainSystem, 105, CRecordWriter().U32(1000).U32(50000).Data());
    case GM_GETWINLOST: {
        // value1 is taken as a game id; with no such user present the reply holds 0 and user 0.
        const auto found = std::find_if(m_users.begin(), m_users.end(), [&](const RoomUser& u) {
            return u.gameId == static_cast<std::uint32_t>(value1);
        });
        const std::int64_t amount = found != m_users.end() ? found->score : 0;
        const std::uint32_t userId = found != m_users.end() ? found->userId : 0;
        return exchange.Reply(kMainSystem, 107, CRecordWriter().I64(amount).U32(userId).U32(0).Data());
    }
    // Any other id is only acknowledged with a system line.
    default:
        return exchange.Reply(kMainSystem, 100, SystemMessage(kSystemChatLine, "命令已执行"));
    }
}

// {u16 flags, u16 length counting the zero, text, zero}: "ab" gives length 3 and 7 bytes in all.
std::vector<std::uint8_t> SystemMessage(std::uint16_t flags, const std::string& text)
{
    CRecordWriter out;
    out.U16(flags).U16(static_cast<std::uint16_t>(text.size() + 1)).Bytes(text.data(), text.size()).U8(0);
    return out.Data();
}

// ---- the match

void CRoomServer::SendApplyCount()
{
    // Sent to everyone without an exchange: the applicant count, then the room's user count.
    Broadcast(nullptr, kMainMatch, 101,
              CRecordWriter().U32(static_cast<std::uint32_t>(m_applicants.size())).U32(
                  static_cast<std::uint32_t>(m_users.size())).Data());
}

void CRoomServer::OnMatchApply(CExchange& exchange, RoomUser& self)
{
    if (exchange.request.size != 0)
        return exchange.Violation("the match application carries data");
    if (!IsMatchRoom() || m_matchRunning ||
        std::find(m_applicants.begin(), m_applicants.end(), self.userId) != m_applicants.end()) {
        // Refused: 1 in a match already, 7 the match has begun (or no match here).
        const std::uint32_t reason = m_matchRunning || !IsMatchRoom() ? 7 : 1;
        return exchange.Reply(kMainMatch, 112, CRecordWriter().U32(reason).Data());
    }
    m_applicants.push_back(self.userId);
    // The group is the current round number in 16 bits.
    self.matchGroup = static_cast<std::uint16_t>(m_matchRound);
    Broadcast(&exchange, kMainMatch, 107,
              CRecordWriter().U32(self.userId).U32(0).U16(self.matchGroup).U8(1).U8(0).Data());
    SendApplyCount();
    // Only the first applicant of a round starts the countdown; later ones share the same timer.
    if (!m_matchCounting) {
        m_matchCounting = true;
        Broadcast(&exchange, kMainMatch, 114, CRecordWriter().U32(m_matchCountdownMs).Data());
        // The round is captured so a timer from an earlier round finds m_matchRound moved on and
        // does nothing.
        const std::uint32_t round = m_matchRound;
        if (m_core != nullptr)
            m_core->Later(static_cast<int>(m_matchCountdownMs), [this, round] { StartMatch(round); });
    }
}

void CRoomServer::OnMatchCancel(CExchange& exchange, RoomUser& self)
{
    if (exchange.request.size != 0)
        return exchange.Violation("the withdrawal carries data");
    const auto found = std::find(m_applicants.begin(), m_applicants.end(), self.userId);
    // Once a match runs, applicants are held to it; a withdrawal then, or one from a
    // non-applicant, is ignored.
    if (found == m_applicants.end() || m_matchRunning)
        return;
    m_applicants.erase(found);
    // 0xFFFF is also the group EndMatch gives every ranked player.
    self.matchGroup = 0xFFFF;
    Broadcast(&exchange, kMainMatch, 107, CRecordWriter().U32(self.userId).U32(0).U16(0xFFFF).U8(0).U8(0).Data());
    SendApplyCount();
}

void CRoomServer::StartMatch(std::uint32_t round)
{
    // Runs from the timer set by OnMatchApply and takes m_lock itself.
    std::lock_guard<std::mutex> hold(m_lock);
    // A stale round or an already running match makes the call a no-op.
    if (round != m_matchRound || m_matchRunning)
        return;
    m_matchCounting = false;
    m_matchRunning = true;
    // A countdown of 0 tells every client the wait is over.
    Broadcast(nullptr, kMainMatch, 114, CRecordWriter().U32(0).Data());
    const std::vector<std::uint8_t> start =
        CRecordWriter().U32(round).U32(static_cast<std::uint32_t>(m_applicants.size())).U32(m_matchTimeMs).U32(0).Data();
    // Each applicant still present and connected gets the start record; absent ones are skipped
    // but stay in m_applicants.
    for (std::uint32_t id : m_applicants) {
        const RoomUser* user = FindUser(id);
        if (user != nullptr && user->connection != 0 && m_core != nullptr)
            m_core->SendTo(user->connection, kMainMatch, 111, start);
    }
    // The end timer carries the same round, so EndMatch ignores it if the round has since moved
    // on.
    if (m_core != nullptr)
        m_core->Later(static_cast<int>(m_matchTimeMs), [this, round] { EndMatch(round); });
}

void CRoomServer::EndMatch(std::uint32_t round)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (round != m_matchRound || !m_matchRunning)
        return;
    // The ranking: the applicants still here, best score first.
    std::vector<RoomUser*> ranked;
    for (std::uint32_t id : m_applicants) {
        if (RoomUser* user = FindUser(id))
            ranked.push_back(user);
    }
    // stable_sort keeps application order among equal scores: scores 50, 80, 50 from applicants A,
    // B, C rank B, A, C.
    std::stable_sort(ranked.begin(), ranked.end(), [](const RoomUser* a, const RoomUser* b) { return a->score > b->score; });
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        RoomUser& user = *ranked[i];
        // Places 1 to 3 get 1000, 500 and 200, the rest 0, yet every ranked user gets a result
        // record.
        const std::uint32_t award = i < std::size(kMatchAwards) ? kMatchAwards[i] : 0;
        CRecordWriter result;
        result.U32(user.userId).U32(0).U32(award).U16(static_cast<std::uint16_t>(i + 1)).U16(
            static_cast<std::uint16_t>(round));
        // The nickname fills a 36-byte text field.
        result.Text(user.nickname, 36);
        Broadcast(nullptr, kMainMatch, 106, result.Data());
        user.matchGroup = 0xFFFF;
        // The award is added to the gold the room holds for the user.
        user.gold += award;
    }
    Broadcast(nullptr, kMainMatch, 113, CRecordWriter().U32(round).Data());
    // Clearing the list and advancing the round close this match; any timer still pending for it
    // then does nothing.
    m_applicants.clear();
    m_matchRunning = false;
    ++m_matchRound;
    SendApplyCount();
}

}  // namespace SimServer
