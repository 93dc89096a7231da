// The simulated lobby server's relief gold and sign-in (main 24) and user service (main 25).
#include "servers/LobbyServer.h"

#include "foundation/PacketFields.h"
#include "foundation/WireRecord.h"
#include "servers/LobbyServerInternal.h"
#include "servers/RequestLayout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace SimServer {

namespace {

using namespace LobbyDetail;

// Day 1 (Monday) to 7 (Sunday) of this week, in local time.
int WeekDay()
{
    // Reads the wall clock on each call, so two calls made either side of midnight can name
    // different days.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_wday counts Sunday as 0, so Sunday is moved to 7. Monday stays 1, which gives the range 1
    // to 7.
    return local.tm_wday == 0 ? 7 : local.tm_wday;
}

}  // namespace

// ---- main 24: relief gold and sign-in

void CLobbyServer::OnReliefGold(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    check.End("the request");
    if (Refused(exchange, check))
        return;
    Player& player = PlayerOf(self);
    std::uint32_t error = 0;
    // Relief is judged on pocket and bank gold together. For example, with reliefBelow at 1000,
    // 600 in the pocket plus 500 in the bank (1100) is refused.
    if (self.gold + self.bankGold >= m_options.reliefBelow)
        error = LOBBY_ERROR_RELIEF_NOT_BELOW;
    else if (player.reliefDay == Today())
        error = LOBBY_ERROR_RELIEF_TAKEN;
    // Player state and gold change only when no error was found. The new figures go out before the
    // reply.
    if (error == 0) {
        player.reliefDay = Today();
        self.gold += m_options.reliefGold;
        SendFigures(self);
    }
    CRecordWriter out;
    // Success and both refusals share sub 4. The first word is the error and the second is always
    // zero.
    out.U32(error).U32(0);
    exchange.Reply(kMainSignIn, 4, out.Data());
}

void CLobbyServer::OnSignIn(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint8_t flag = check.U8();
    check.End("the flag");
    // A zero flag is a well-formed request that is ignored. No reply is sent.
    if (Refused(exchange, check) || flag == 0)
        return;
    Player& player = PlayerOf(self);
    const int day = WeekDay();
    // By the arithmetic, days 0 to 3 give week 0, and day 4 begins week 1. Seven consecutive days
    // therefore share a week number from one Monday to the next Sunday.
    const std::int64_t week = (Today() + 3) / 7;  // weeks begin on Mondays (1970-01-01 was a Thursday)
    // The first sign-in of a new week clears the marks left from the previous week.
    if (player.signInWeek != week) {
        player.signInWeek = week;
        player.signInBits = 0;
    }
    // A second sign-in on the same day is answered on sub 4 with an error. It awards nothing and
    // changes no state.
    if (player.signInDay == Today()) {
        CRecordWriter out;
        out.U32(LOBBY_ERROR_SIGNED_IN).U32(0);
        exchange.Reply(kMainSignIn, 4, out.Data());
        return;
    }
    player.signInDay = Today();
    // Bit n marks weekday n (1 to 7), so bit 0 is never set by this code.
    player.signInBits |= 1u << day;
    // The award grows through the week: Monday gives 100 and Sunday gives 700.
    const std::uint32_t award = 100u * static_cast<std::uint32_t>(day);
    self.gold += award;
    CRecordWriter awarded;
    // The award record is the amount, the weekday byte and three zero bytes, 8 bytes in all.
    awarded.U32(award).U8(static_cast<std::uint8_t>(day)).Zeros(3);
    exchange.Reply(kMainSignIn, 7, awarded.Data());
    CRecordWriter state;
    state.U32(player.signInBits);
    // The updated week marks follow the award on sub 9, the same answer that OnSignInState sends.
    exchange.Reply(kMainSignIn, 9, state.Data());
    SendFigures(self);
}

void CLobbyServer::OnSignInState(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    check.End("the request");
    if (Refused(exchange, check))
        return;
    CRecordWriter out;
    // Returns this week's marks as stored. They are not cleared here when a new week has begun;
    // only OnSignIn resets them.
    out.U32(PlayerOf(self).signInBits);
    exchange.Reply(kMainSignIn, 9, out.Data());
}

// ---- main 25: the user service

void CLobbyServer::OnServiceData(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t gameId = check.U32();
    check.Zeros(4, "the flag and padding");
    check.End("the record");
    // The request must name the caller's own game id before anything is sent.
    if (Refused(exchange, check) || !OwnGameId(exchange, self, gameId))
        return;
    // The user service's data is the verification image of the user centre's binding page.
    SendVerifyImage(exchange, kMainUserService, 2, 3);
}

void CLobbyServer::OnBindAccount(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t userId = check.U32();
    const std::uint32_t value = check.U32();
    check.Text(33, "the machine identifier", false);
    check.Zeros(3, "the padding at 41");
    check.End("the record");
    // Exactly one of bits 0x10 (bind) and 0x20 (unbind) must be set. Neither or both fails the
    // request.
    if ((value & 0x30) == 0 || (value & 0x30) == 0x30)
        check.Fail("neither bind nor unbind");
    // A user id other than the caller's is dropped without a reply.
    if (Refused(exchange, check) || userId != self.userId)
        return;
    const bool bind = (value & 0x10) != 0;
    // Only status bit 0x4 changes; every other status bit is kept.
    self.status = bind ? (self.status | 0x4) : (self.status & ~0x4);
    CRecordWriter out;
    // The second word carries 0x10 when bound. Bit 0x1 is set in both cases.
    out.U32(0).U32((bind ? 0x10u : 0u) | 0x1u);  // bound or not; the machine-binding bit changes
    exchange.Reply(kMainUserService, 5, out.Data());
}

void CLobbyServer::OnSaveProfile(CExchange& exchange, Account& self)
{
    const Request& request = exchange.request;
    LayoutCheck check(request);
    const std::uint32_t userId = check.U32();
    check.U8();
    check.Zeros(3, "the padding at 5");
    if (Refused(exchange, check) || userId != self.userId)
        return;
    // The fields begin after the checked 8-byte head and run to the end of the request.
    CPacketReader fields(request.data + 8, static_cast<std::uint16_t>(request.size - 8));
    FieldHead head;
    // The loop ends at a field whose type is 0.
    for (const void* data = fields.GetNextField(head); head.wDataType != 0; data = fields.GetNextField(head)) {
        const char* text = static_cast<const char*>(data);
        const std::size_t length = text != nullptr ? strnlen(text, head.wDataSize) : 0;
        // Each field's text must end in a zero inside its declared size. A field of size 5 holding
        // five non-zero bytes is a violation.
        if (text == nullptr || length == head.wDataSize) {
            exchange.Violation("profile field " + std::to_string(head.wDataType) + " has no terminating zero");
            return;
        }
        // Only type 13 is kept, and an empty nickname leaves the old one. Other field types are
        // checked but dropped.
        if (head.wDataType == 13 && length != 0)
            self.nickname.assign(text, length);
    }
    // The reader must stop exactly at the request's end, so trailing bytes after the last field
    // are refused.
    if (8u + fields.GetPosition() != request.size) {
        exchange.Violation("bytes follow the profile fields");
        return;
    }
    CRecordWriter out;
    out.U32(0).U32(0);
    exchange.Reply(kMainUserService, 7, out.Data());
}

void CLobbyServer::OnChangeLogonPassword(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t userId = check.U32();
    const std::string oldDigest = check.Digest(42, "the old password");
    const std::string newDigest = check.Digest(42, "the new password");
    check.End("the record");
    if (Refused(exchange, check) || userId != self.userId)
        return;
    // A wrong old password still gets a reply, with LOBBY_ERROR_PASSWORD on sub 15. The stored
    // digest is left as it was.
    const bool right = oldDigest == self.passwordDigest;
    if (right)
        self.passwordDigest = newDigest;
    exchange.server.Log("  log-on password of " + std::to_string(self.userId) +
                        (right ? " changed" : " kept: the old one is wrong"));
    CRecordWriter out;
    out.U32(right ? 0u : std::uint32_t{LOBBY_ERROR_PASSWORD});
    exchange.Reply(kMainUserService, 15, out.Data());
}

void CLobbyServer::OnChangeProtectInfo(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t userId = check.U32();
    const std::string digest = check.Digest(42, "the password");
    const std::string question = check.Text(42, "the first text");
    const std::string answer = check.Text(42, "the second text");
    // The padding offset is 4 + 42 + 42 + 42 = 130.
    check.Zeros(2, "the padding at 130");
    check.End("the record");
    if (Refused(exchange, check) || userId != self.userId)
        return;
    // Both texts are replaced together, and only when the log-on password digest matches.
    const bool right = digest == self.passwordDigest;
    if (right) {
        self.question = question;
        self.answer = answer;
    }
    CRecordWriter out;
    out.U32(right ? 0u : std::uint32_t{LOBBY_ERROR_PASSWORD});
    exchange.Reply(kMainUserService, 17, out.Data());
}

void CLobbyServer::OnSaveAgent(CExchange& exchange, Account& self)
{
    const Request& request = exchange.request;
    LayoutCheck check(request);
    // The whole request is one text. It is at most 32 bytes including its zero, so the name holds
    // 31 bytes.
    const std::string agent = check.Text(request.size, "the agent name", false);
    if (request.size > 32)
        check.Fail("the agent name is longer than 31 bytes");
    // No reply is sent whether the name is kept or refused.
    if (!Refused(exchange, check))
        PlayerOf(self).agent = agent;
}

void CLobbyServer::OnUploadPhoto(CExchange& exchange, Account& self)
{
    // {u32 user id, u16 JPEG size, u8 1, a byte the client leaves as it was, the JPEG}, from
    // a buffer of 8192 bytes.
    constexpr std::size_t kHead = 8;
    // The record may not pass 8192 bytes, so the JPEG can be at most 8184 bytes.
    constexpr std::size_t kMostBytes = 8192;
    const Request& request = exchange.request;
    LayoutCheck check(request);
    const std::uint32_t userId = check.U32();
    const std::uint16_t size = check.U16();
    const std::uint8_t kind = check.U8();
    check.Skip(1);
    // The else-if chain reports only the first failing rule. Each branch is skipped once the check
    // has already failed.
    if (check.Ok() && kind != 1)
        check.Fail("the photo kind at 6 is " + std::to_string(kind) + ", not 1");
    else if (check.Ok() && kHead + size != request.size)
        check.Fail("the photo's size " + std::to_string(size) + " does not fill the record of " +
                   std::to_string(request.size) + " bytes");
    else if (check.Ok() && request.size > kMostBytes)
        check.Fail("the photo record passes " + std::to_string(kMostBytes) + " bytes");
    if (Refused(exchange, check) || userId != self.userId)
        return;
    // A JPEG file begins with the start-of-image marker and ends with the end-of-image one.
    const std::uint8_t* jpeg = request.data + kHead;
    // At least 4 bytes are needed so that the start and end markers do not overlap and the indexes
    // size-2 and size-1 lie inside the data.
    const bool picture = size >= 4 && jpeg[0] == 0xFF && jpeg[1] == 0xD8 && jpeg[size - 2] == 0xFF &&
                         jpeg[size - 1] == 0xD9;
    if (picture)
        PlayerOf(self).photo.assign(jpeg, jpeg + size);
    else
        exchange.server.Log("  the uploaded face is no JPEG file: refused");
    CRecordWriter out;
    // A file that is not a JPEG is still acknowledged, with 1 in the second word. The stored photo
    // is then left unchanged.
    out.U32(0).U32(picture ? 0u : 1u);
    exchange.Reply(kMainUserService, 9, out.Data());
}

void CLobbyServer::OnSaveFace(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t userId = check.U32();
    const std::uint16_t face = check.U16();
    check.Zeros(2, "the padding at 6");
    check.End("the record");
    if (Refused(exchange, check) || userId != self.userId)
        return;
    // Any 16-bit face number is accepted as it stands.
    self.faceId = face;
    CRecordWriter out;
    out.U32(0).U32(0);
    exchange.Reply(kMainUserService, 26, out.Data());
}

void CLobbyServer::OnSaveUnderWrite(CExchange& exchange, Account& self)
{
    const Request& request = exchange.request;
    LayoutCheck check(request);
    const std::uint32_t userId = check.U32();
    // Sizes 5 to 132 leave 1 to 128 bytes of signature after the user id.
    if (request.size < 5 || request.size > 132)
        check.Fail("a signature of " + std::to_string(request.size) + " bytes");
    else
        check.Text(request.size - 4, "the signature");
    if (Refused(exchange, check) || userId != self.userId)
        return;
    // The signature is only checked, never stored. The reply is the same zero pair as the other
    // saves.
    CRecordWriter out;
    out.U32(0).U32(0);
    exchange.Reply(kMainUserService, 28, out.Data());
}

}  // namespace SimServer
