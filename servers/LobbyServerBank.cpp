// The simulated lobby server's bank (main 23): deposits, withdrawals, transfers between
// accounts and their record pages, passwords, ingot exchange and cash-out.
#include "servers/LobbyServer.h"

#include "foundation/WireRecord.h"
#include "servers/LobbyServerInternal.h"
#include "servers/RequestLayout.h"

#include <algorithm>

namespace SimServer {

namespace {

using namespace LobbyDetail;

}  // namespace

// ---- main 23: the bank

void CLobbyServer::OnStoreGold(CExchange& exchange, Account& self)
{
    // Layout is 8-byte amount, game id and a zero word: 16 bytes.
    LayoutCheck check(exchange.request);
    const std::int64_t amount = check.I64();
    const std::uint32_t gameId = check.U32();
    check.Zeros(4, "the word at 12");
    check.End("the record");
    if (Refused(exchange, check) || !OwnGameId(exchange, self, gameId))
        return;
    // The checks run in a fixed order, so a guest always gets the guest error first, even when the
    // amount is also wrong. Every outcome of a deposit uses operation code 1 in BankResult.
    if (self.IsGuest())
        return BankResult(exchange, LOBBY_ERROR_GUEST_BANK, 1);
    // Rejecting zero and negative amounts first keeps gold and bankGold from being moved the wrong
    // way.
    if (amount <= 0)
        return BankResult(exchange, LOBBY_ERROR_AMOUNT, 1);
    if (amount > self.gold)
        return BankResult(exchange, LOBBY_ERROR_GOLD, 1);
    self.gold -= amount;
    self.bankGold += amount;
    SendFigures(self);
    BankResult(exchange, 0, 1);
}

void CLobbyServer::OnWithdrawGold(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::int64_t amount = check.I64();
    const std::uint32_t gameId = check.U32();
    const std::string digest = check.Digest(42, "the bank password");
    check.Zeros(2, "the padding at 54");
    check.End("the record");
    if (Refused(exchange, check) || !OwnGameId(exchange, self, gameId))
        return;
    if (self.IsGuest())
        return BankResult(exchange, LOBBY_ERROR_GUEST_BANK, 2);
    // The bank password is checked before the amount, so a bad amount with a wrong password
    // reports the password.
    if (digest != self.bankPasswordDigest)
        return BankResult(exchange, LOBBY_ERROR_BANK_PASSWORD, 2);
    if (amount <= 0)
        return BankResult(exchange, LOBBY_ERROR_AMOUNT, 2);
    if (amount > self.bankGold)
        return BankResult(exchange, LOBBY_ERROR_GOLD, 2);
    self.bankGold -= amount;
    self.gold += amount;
    SendFigures(self);
    BankResult(exchange, 0, 2);
}

void CLobbyServer::OnSendGold(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::int64_t amount = check.I64();
    const std::uint32_t gameId = check.U32();
    const std::uint32_t receiverId = check.U32();
    const std::string digest = check.Digest(42, "the bank password");
    // The padding offset is 8 + 4 + 4 + 42 = 58, which makes the record 64 bytes.
    check.Zeros(6, "the padding at 58");
    check.End("the record");
    if (Refused(exchange, check) || !OwnGameId(exchange, self, gameId))
        return;
    // The receiver is looked up early but is used only after the sender's own checks pass.
    Account* receiver = m_accounts.FindByGameId(receiverId);
    if (self.IsGuest())
        return BankResult(exchange, LOBBY_ERROR_GUEST_BANK, 4);
    if (digest != self.bankPasswordDigest)
        return BankResult(exchange, LOBBY_ERROR_BANK_PASSWORD, 4);
    if (amount <= 0)
        return BankResult(exchange, LOBBY_ERROR_AMOUNT, 4);
    if (receiver == nullptr)
        return BankResult(exchange, LOBBY_ERROR_NO_SUCH_USER, 4);
    // Comparing addresses catches a transfer to the caller's own game id.
    if (receiver == &self)
        return BankResult(exchange, LOBBY_ERROR_TO_ONESELF, 4);
    if (receiver->IsGuest())
        return BankResult(exchange, LOBBY_ERROR_TO_A_GUEST, 4);
    if (amount > self.bankGold)
        return BankResult(exchange, LOBBY_ERROR_GOLD, 4);
    self.bankGold -= amount;
    // The gold moves from bank to bank; neither pocket balance changes.
    receiver->bankGold += amount;

    Transfer transfer;
    // Ids grow by one per transfer. m_transfers keeps every transfer in the order made, which
    // OnRecordQuery walks backwards.
    transfer.id = m_nextTransferId++;
    transfer.time = Now();
    transfer.amount = amount;
    transfer.senderGameId = self.gameId;
    transfer.receiverGameId = receiver->gameId;
    transfer.senderName = self.nickname;
    transfer.receiverName = receiver->nickname;
    m_transfers.push_back(transfer);

    TransferRecord record;
    record.tTime = transfer.time;
    record.lAmount = amount;
    record.dwSenderGameID = transfer.senderGameId;
    record.dwReceiverGameID = transfer.receiverGameId;
    record.dwRecordID = transfer.id;
    CopyName(record.szSender, transfer.senderName);
    CopyName(record.szReceiver, transfer.receiverName);
    CRecordWriter out;
    WriteRecord(out, record);
    // The sender gets the record on sub 31, then the new figures, then the result. The receiver
    // gets the same bytes on sub 32.
    exchange.Reply(kMainBank, 31, out.Data());
    SendFigures(self);
    BankResult(exchange, 0, 4);
    SendToUser(receiver->userId, kMainBank, 32, out.Data());
    SendFigures(*receiver);
}

void CLobbyServer::OnChangeBankPassword(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t gameId = check.U32();
    const std::string oldDigest = check.Digest(42, "the old bank password");
    const std::string newDigest = check.Digest(42, "the new bank password");
    check.End("the record");
    if (Refused(exchange, check) || !OwnGameId(exchange, self, gameId))
        return;
    // A guest gets the guest error even with the right old digest. Otherwise a mismatch gives the
    // password error, and 0 means the change is made.
    const std::uint32_t result = self.IsGuest()                         ? LOBBY_ERROR_GUEST_BANK
                                 : oldDigest != self.bankPasswordDigest ? LOBBY_ERROR_BANK_PASSWORD
                                                                        : LobbyError{0};
    if (result == 0)
        self.bankPasswordDigest = newDigest;
    CRecordWriter out;
    out.U32(result);
    exchange.Reply(kMainBank, 11, out.Data());
}

void CLobbyServer::OnFreshGold(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    check.End("the request");
    if (!Refused(exchange, check))
        exchange.Reply(kMainChat, 3, FiguresBody(self));
}

void CLobbyServer::OnExchangeIngots(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t userId = check.U32();
    const std::uint32_t count = check.U32();
    const std::string digest = check.Digest(42, "the password");
    check.Zeros(2, "the padding at 50");
    check.End("the record");
    if (Refused(exchange, check))
        return;
    // A wrong user id is answered as a wrong log-on password. This handler does not report it as a
    // violation.
    if (userId != self.userId || digest != self.passwordDigest)
        return BankResult(exchange, LOBBY_ERROR_PASSWORD, 5);
    if (self.IsGuest())
        return BankResult(exchange, LOBBY_ERROR_GUEST_BANK, 5);
    if (count == 0)
        return BankResult(exchange, LOBBY_ERROR_AMOUNT, 5);
    if (count > self.ingot)
        return BankResult(exchange, LOBBY_ERROR_INGOTS, 5);
    self.ingot -= count;
    // The count is widened to 64 bits before multiplying. At a rate of 10000, three ingots add
    // 30000 to the bank, not to the pocket.
    self.bankGold += std::int64_t{count} * m_options.ingotRate;
    SendFigures(self);
    BankResult(exchange, 0, 5);
}

void CLobbyServer::OnNickNameQuery(CExchange& exchange, Account&)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t gameId = check.U32();
    check.End("the game id");
    if (Refused(exchange, check))
        return;
    // Any game id may be looked up; no ownership is required.
    const Account* account = m_accounts.FindByGameId(gameId);
    if (account == nullptr)
        return BankResult(exchange, LOBBY_ERROR_NO_SUCH_USER, 0);
    CRecordWriter out;
    // The nickname goes into a 44-byte field after the game id.
    out.U32(gameId).Text(account->nickname, 44);
    exchange.Reply(kMainBank, 30, out.Data());
}

void CLobbyServer::OnSavePassAndId(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::string identity = check.Text(22, "the identity text", false);
    const std::string current = check.Digest(42, "the bank password");
    const std::string wanted = check.Digest(42, "the new bank password");
    check.Text(32, "the second text");
    // The padding offset is 22 + 42 + 42 + 32 = 138. The second text is read only to be checked.
    check.Zeros(32, "the padding at 138");
    check.End("the record");
    if (Refused(exchange, check))
        return;
    const std::uint32_t result = self.IsGuest()                      ? LOBBY_ERROR_GUEST_BANK
                                 : current != self.bankPasswordDigest ? LOBBY_ERROR_BANK_PASSWORD
                                                                      : LobbyError{0};
    // The new bank password and the identity text are saved together, only after the current bank
    // password matches.
    if (result == 0) {
        self.bankPasswordDigest = wanted;
        PlayerOf(self).identity = identity;
    }
    CRecordWriter out;
    out.U32(result);
    exchange.Reply(kMainBank, 13, out.Data());
}

void CLobbyServer::OnGameCard(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::uint32_t userId = check.U32();
    check.Text(32, "the card number", false);
    check.Digest(42, "the card password");
    check.Text(33, "the machine identifier");
    check.Zeros(1, "the padding at 111");
    check.End("the record");
    if (Refused(exchange, check) || userId != self.userId)
        return;
    // Every well-formed card request is refused.
    BankResult(exchange, LOBBY_ERROR_GAME_CARD, 0);  // the demo sells no cards
}

void CLobbyServer::OnCashOut(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::int64_t amount = check.I64();
    const std::uint32_t userId = check.U32();
    check.Text(32, "the bank address", false);
    check.Text(32, "the bank name", false);
    check.Text(32, "the card number", false);
    const std::string digest = check.Digest(32, "the password", false);
    // The padding offset is 8 + 4 + 4 × 32 = 140. The password here is a 32-byte field, unlike the
    // 42-byte ones elsewhere.
    check.Zeros(4, "the padding at 140");
    check.End("the record");
    if (Refused(exchange, check) || userId != self.userId)
        return;
    if (self.IsGuest())
        return BankResult(exchange, LOBBY_ERROR_GUEST_BANK, 6);
    if (digest != self.bankPasswordDigest)
        return BankResult(exchange, LOBBY_ERROR_BANK_PASSWORD, 6);
    if (amount <= 0)
        return BankResult(exchange, LOBBY_ERROR_AMOUNT, 6);
    // Cash-out draws on pocket gold, not bank gold.
    if (amount > self.gold)
        return BankResult(exchange, LOBBY_ERROR_GOLD, 6);
    self.gold -= amount;  // paid out to the card
    SendFigures(self);
    BankResult(exchange, 0, 6);
}

void CLobbyServer::OnRecordQuery(CExchange& exchange, Account& self)
{
    LayoutCheck check(exchange.request);
    const std::int64_t from = check.I64();
    const std::int64_t to = check.I64();
    // A page byte of 0 is treated as page 1.
    const std::uint16_t page = std::max<std::uint16_t>(check.U8(), 1);
    const std::uint8_t kind = check.U8();
    check.Zeros(6, "the padding at 18");
    check.End("the record");
    // Kind 1 asks for sent transfers, 2 for received ones and 3 for rebates. Anything else fails
    // the request.
    if (kind < 1 || kind > 3)
        check.Fail("record kind " + std::to_string(kind));
    if (Refused(exchange, check))
        return;
    CRecordWriter out;
    out.U16(page);
    if (kind == 3) {
        // Kind 3 is answered on sub 21 with only the page number.
        exchange.Reply(kMainBank, 21, out.Data());  // the demo pays no rebates
        return;
    }
    std::vector<const Transfer*> matching;
    // Walking from the back lists the newest transfers first. Both time bounds are inclusive.
    for (auto it = m_transfers.rbegin(); it != m_transfers.rend(); ++it) {
        const std::uint32_t party = kind == 1 ? it->senderGameId : it->receiverGameId;
        if (party == self.gameId && it->time >= from && it->time <= to)
            matching.push_back(&*it);
    }
    // Page p covers matches (p − 1) × size up to p × size − 1. With a page size of 10, page 2
    // sends matches 10 to 19; a page past the end sends only the page number.
    const std::size_t first = std::size_t{page - 1u} * m_options.historyPageSize;
    for (std::size_t i = first; i < matching.size() && i < first + m_options.historyPageSize; ++i) {
        BankHistoryWire record;
        record.lAmount = matching[i]->amount;
        record.tTime = matching[i]->time;
        record.dwRecordID = matching[i]->id;
        record.dwSenderGameID = matching[i]->senderGameId;
        record.dwReceiverGameID = matching[i]->receiverGameId;
        record.strFirst = matching[i]->senderName;
        record.strSecond = matching[i]->receiverName;
        WriteRecord(out, record);
    }
    // Sent transfers are answered on sub 19 and received ones on sub 20.
    exchange.Reply(kMainBank, kind == 1 ? 19 : 20, out.Data());
}

}  // namespace SimServer
