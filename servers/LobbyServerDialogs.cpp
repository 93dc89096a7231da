// The simulated lobby server's answers to the lobby's account dialogs: verification images
// in chunks (24/1; 25/1 sends one too), each user's settlement records (25/10), settling
// them into the account (25/11) and exchanging bank gold (25/20).
#include "servers/LobbyServer.h"

#include "foundation/WireRecord.h"
#include "servers/LobbyServerInternal.h"
#include "servers/RequestLayout.h"
#include "servers/VerifyImageMaker.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace SimServer {

namespace {

using namespace LobbyDetail;

// The records a user finds at the first query: what is left to settle is 2000 + 3500.
std::vector<SettlementRecord> DemoSettlements()
{
    // Dates are OLE day numbers, so subtracting whole days moves a record back that many days.
    const double today = OleDateFromTime(Now());
    const struct {
        std::int64_t settled, total;
        int daysAgo;
        const char* text;
    } rows[] = {{0, 2000, 2, "周赛奖励"}, {1500, 5000, 5, "推广奖励"}, {800, 800, 9, "活动返利"}};
    std::vector<SettlementRecord> records;
    std::uint32_t key = 1;
    for (const auto& row : rows) {
        SettlementRecord record;
        record.lSettled = row.settled;
        record.lTotal = row.total;
        record.dDate = today - row.daysAgo;
        record.dwKey = key++;
        // Texts longer than szText are truncated and stay zero-terminated.
        std::snprintf(record.szText, sizeof record.szText, "%s", row.text);
        records.push_back(record);
    }
    return records;
}

}  // namespace

void CLobbyServer::SendVerifyImage(CExchange& exchange, std::uint16_t main, std::uint16_t chunkSub,
                                   std::uint16_t endSub)
{
    char code[8];
    // The code is five digits with leading zeros; for example, 42 becomes "00042". The buffer of 8
    // holds these and the terminating zero.
    std::snprintf(code, sizeof code, "%05u", static_cast<unsigned>(m_random() % 100000));
    // Each chunk goes out on chunkSub, then an empty reply on endSub marks the end of the image.
    for (const auto& chunk : ChunkVerifyImage(MakeVerifyImage(code, static_cast<std::uint32_t>(m_random()))))
        exchange.Reply(main, chunkSub, chunk);
    exchange.Reply(main, endSub);
}

void CLobbyServer::OnVerifyImage(CExchange& exchange, Account&)
{
    LayoutCheck check(exchange.request);
    check.End("the request");
    if (!Refused(exchange, check))
        SendVerifyImage(exchange, kMainSignIn, 2, 5);
}

void CLobbyServer::OnSettlementQuery(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t userId = check.U32();
    check.End("the record");
    if (Refused(exchange, check))
        return;
    if (userId != self.userId)
        return exchange.Violation("user id " + std::to_string(userId) + " is not the user's own");
    Player& player = PlayerOf(self);
    // The demo records are made once per player. Later queries show them as they now stand,
    // including any amounts settled since.
    if (!player.settlementsMade) {
        player.settlements = DemoSettlements();
        player.settlementsMade = true;
    }
    CRecordWriter out;
    for (const SettlementRecord& record : player.settlements)
        WriteRecord(out, record);
    exchange.Reply(kMainUserService, 12, out.Data());
}

void CLobbyServer::OnSettleAll(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t userId = check.U32();
    check.Zeros(4, "the word at 4");
    check.End("the record");
    if (Refused(exchange, check))
        return;
    if (userId != self.userId)
        return exchange.Violation("user id " + std::to_string(userId) + " is not the user's own");
    std::int64_t gained = 0;
    // Each record adds what is left to settle and is then marked fully settled, so a second call
    // gains 0. A player who never queried has no records and also gains 0.
    for (SettlementRecord& record : PlayerOf(self).settlements) {
        gained += std::max<std::int64_t>(record.lTotal - record.lSettled, 0);
        record.lSettled = record.lTotal;
    }
    // The gain is capped to fit the 32-bit reply field. The gold added is this capped value.
    gained = std::min<std::int64_t>(gained, std::numeric_limits<std::uint32_t>::max());
    self.gold += gained;
    SendFigures(self);
    exchange.Reply(kMainUserService, 13, CRecordWriter().U32(static_cast<std::uint32_t>(gained)).U32(0).Zeros(8).Data());
}

void CLobbyServer::OnBeanExchange(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::int64_t amount = check.I64();
    const std::uint32_t userId = check.U32();
    // Each text leaves at least two zeros at the end of its field.
    const struct {
        std::size_t width, most;
        const char* what;
    } texts[] = {{32, ExchangeRequest::kText1Max, "the first text"},
                 {42, ExchangeRequest::kText2Max, "the second text"},
                 {128, ExchangeRequest::kText3Max, "the third text"}};
    for (const auto& text : texts)
        if (check.Text(text.width, text.what, false).size() > text.most)
            check.Fail(std::string(text.what) + " is longer than " + std::to_string(text.most) + " bytes");
    const std::string digest = check.Digest(33, "the password");
    // The offset is 12 + 32 + 42 + 128 + 33 = 247, where the texts and the password end.
    // Everything from there to ExchangeRequest::kWireSize must be zero.
    check.Zeros(ExchangeRequest::kWireSize - 247, "the padding at 247");
    check.End("the record");
    if (Refused(exchange, check))
        return;
    if (userId != self.userId)
        return exchange.Violation("user id " + std::to_string(userId) + " is not the user's own");
    std::uint32_t error = 0;
    // Checks run in order (guest, bank password, amount, balance), and the first failure is
    // reported.
    if (self.IsGuest())
        error = LOBBY_ERROR_GUEST_BANK;
    else if (digest != self.bankPasswordDigest)
        error = LOBBY_ERROR_BANK_PASSWORD;
    else if (amount <= 0)
        error = LOBBY_ERROR_AMOUNT;
    else if (amount > self.bankGold)
        error = LOBBY_ERROR_GOLD;
    if (error == 0) {
        // The amount leaves bank gold and is credited nowhere in this handler.
        self.bankGold -= amount;
        SendFigures(self);
    }
    exchange.Reply(kMainUserService, 21, CRecordWriter().U32(error).U32(0).Data());
}

}  // namespace SimServer
