// Main 23 of the lobby server: bank operation results, password changes, nicknames for
// transfers, transfers sent and received, and the paged bank history and rebate lists.
// The room servers pass the same messages on, so the rooms hand them here too.
#include "lobby/service/LobbyService.h"

#include "foundation/ChatText.h"
#include "foundation/NumberText.h"
#include "foundation/WireRecord.h"
#include "lobby/service/LobbyServiceInternal.h"
#include "lobby/SelfUserRecord.h"
#include "platform/skarn/Logger.h"

#include <iterator>

namespace {

// Local-time layout shared by the history, rebate and transfer records, so the three lists show
// times alike.
constexpr const char* kRecordTime = "%Y-%m-%d %H:%M:%S";

// The amount as the text FormatCommaNumber writes into a 32-byte buffer, returned as a string so
// callers can pass c_str() within one expression.
std::string CommaNumber(std::int64_t value)
{
    char text[32];
    FormatCommaNumber(value, text, sizeof text);
    return text;
}

// Announces one history record to the scripts: the amount goes as comma-grouped text, the other
// figures as numbers.
void FireHistoryAdd(const BankHistoryRecord& record)
{
    FireLobbyEvent("BANK_HISTORY_ADD", record.dwRecordID, record.dwFirstValue, record.dwSecondValue,
                   record.strFirst.c_str(), record.strSecond.c_str(), CommaNumber(record.lAmount).c_str(),
                   record.lThirdValue, record.strTime.c_str());
}

}  // namespace

bool CLobbyService::OnBankMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket)
{
    // A bank-password or identity change is answered on the lobby connection that took it;
    // a room that passes a 23/11 or 23/13 on answers none of the changes waiting there.
    if ((command.wSubCmdID == 11 || command.wSubCmdID == 13) && !IsLobbySocket(socket)) {
        Skarn::Logger::Instance().LogFormat("Lobby: 23/%u from a room dropped: no change was asked there",
                                            command.wSubCmdID);
        // The dropped reply still counts as well-formed when it holds the 4 bytes that both rules
        // ask for at least.
        return size >= 4;
    }
    // Each row pairs a sub-id with the size test its reply must pass and with its handler; 30 asks
    // 48 bytes, a 4-byte game id and a 44-byte name.
    static constexpr ReplyRule kRules[] = {
        {10, AtLeast(12), &CLobbyService::OnBankResult},
        {11, AtLeast(4), &CLobbyService::OnBankPasswordChanged},
        {13, AtLeast(4), &CLobbyService::OnPassAndIdSaved},
        {19, AtLeast(2), &CLobbyService::OnHistorySent},
        {20, AtLeast(2), &CLobbyService::OnHistoryReceived},
        {21, AtLeast(2), &CLobbyService::OnRebates},
        {30, AtLeast(48), &CLobbyService::OnNickNameAnswer},
        {31, AtLeast(TransferRecord::kWireSize), &CLobbyService::OnTransferSent},
        {32, AtLeast(TransferRecord::kWireSize), &CLobbyService::OnTransferReceived},
    };
    return Dispatch(kRules, std::size(kRules), command, data, size);
}

// The reply holds 4 skipped bytes, the error id at +4 and the operation kind at +8. An error is
// told by its id alone and fires no success event.
bool CLobbyService::OnBankResult(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    in.Skip(4);
    const std::uint32_t errorId = in.U32();
    const std::uint8_t kind = in.U8();
    if (errorId != 0) {
        FireLobbyEvent("SHOW_ERROR_ID_MESSAGE", errorId);
        return true;
    }
    std::string text;
    // Kinds 4, 5 and 6 add a message; any other kind fires only the success event. Kind 5 shows
    // the bank gold the user record holds at this moment.
    if (kind == 4)
        text = "晶豆已经赠送给对方！";
    else if (kind == 5)
        text = FormatText("兑换晶豆成功，你当前银行中的晶豆为: %lld！", static_cast<long long>(User().lBankGold));
    else if (kind == 6)
        text = "您的提现申请已经提交!";
    FireLobbyEvent("BANK_OPERATE_SUCCESS", kind);
    if (!text.empty())
        ShowLobbyText(text.c_str());
    return true;
}

bool CLobbyService::OnBankPasswordChanged(const std::uint8_t* data, std::uint16_t size)
{
    // With no waiting bank-password change the reply is ignored and still counted as handled.
    std::optional<CAccountChanges::Change> change = TakeAnswered(AccountChange::BankPassword, "23/11");
    if (!change)
        return true;
    CRecordReader in(data, size);
    const bool accepted = in.U32() == 0;
    if (accepted)
        CopyWireText(User().szBankPassword, change->digest.c_str(), change->digest.size());
    // The scripts hear the password kept with the change whether the server accepted it or not.
    if (change->scriptsPassword)
        FireLobbyEvent("BANK_PASS_CHANGE", change->scriptsPassword->c_str());
    TellAnswer(*change, accepted, "修改密码成功！", "修改密码失败，请确认旧密码是否正确！");
    return true;
}

bool CLobbyService::OnPassAndIdSaved(const std::uint8_t* data, std::uint16_t size)
{
    std::optional<CAccountChanges::Change> change = TakeAnswered(AccountChange::IdPassword, "23/13");
    if (!change)
        return true;
    CRecordReader in(data, size);
    const std::uint32_t result = in.U32();
    // Both events fire before the record is touched, the first with an empty text when the change
    // kept no password for the scripts; the stored digest and identity change only on result 0.
    FireLobbyEvent("BANK_PASS_CHANGE", change->scriptsPassword.value_or(std::string()).c_str());
    FireLobbyEvent("SAVE_IDPASS_RESULT", result);
    if (result == 0) {
        SelfUserRecord& user = User();
        CopyWireText(user.szBankPassword, change->digest.c_str(), change->digest.size());
        CopyWireText(user.szIdentity, change->first.c_str(), change->first.size());
    }
    return true;
}

bool CLobbyService::OnNickNameAnswer(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    const std::uint32_t gameId = in.U32();
    // The name is the 44 bytes after the 4-byte game id; it is cleaned before it names the chat
    // user and reaches the scripts.
    const std::string nickname = CleanUserText(in.Text(44));
    SetChatUserName(gameId, nickname);
    FireLobbyEvent("UPDATE_SEND_GOLD_NICK", gameId, nickname.c_str());
    return true;
}

bool CLobbyService::OnHistorySent(const std::uint8_t* data, std::uint16_t size)
{
    // Kind 1 is the sent list and 2 the received one; OnHistoryPage indexes by kind - 1 and logs
    // the sub-id as 18 + kind.
    return OnHistoryPage(1, data, size);
}

bool CLobbyService::OnHistoryReceived(const std::uint8_t* data, std::uint16_t size)
{
    return OnHistoryPage(2, data, size);
}

bool CLobbyService::OnHistoryPage(int kind, const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    const std::uint16_t page = in.U16();
    // Pages from kPageStates up are still stored and announced but keep no state; the reference
    // then points at slot 0 only so that it is bound, and it is never written.
    const bool paged = page < kPageStates;
    std::uint8_t& state = m_PageStates[static_cast<std::size_t>(kind - 1)][paged ? page : 0];
    auto& history = m_History[static_cast<std::size_t>(kind - 1)];
    // Old lines are cleared only when records follow, so a reply with just the page number leaves
    // the shown page as it is and records its state as 0.
    if (in.Remaining() != 0)
        FireLobbyEvent("BANK_HISTORY_DEL_ALL", page);
    // 255 marks the page as being read; it ends as the count of whole records, e.g. page 2 with
    // three records goes 255, then 3.
    if (paged)
        state = 255;
    unsigned count = 0;
    while (in.Remaining() != 0) {
        BankHistoryWire wire;
        ReadRecord(in, wire);
        // A record cut short is logged and ends the page; the records read before it stay stored
        // and shown.
        if (!in.Ok()) {
            Skarn::Logger::Instance().LogFormat("Lobby service: 23/%d page %u ends inside a record", 18 + kind, page);
            break;
        }
        BankHistoryRecord record;
        record.dwRecordID = wire.dwRecordID;
        record.dwPage = page;
        record.dwFirstValue = wire.dwSenderGameID;
        record.dwSecondValue = wire.dwReceiverGameID;
        record.dwFirstFlag = (wire.cbFlags & 0x01) != 0 ? 1 : 0;
        record.dwSecondFlag = (wire.cbFlags & 0x02) != 0 ? 1 : 0;
        record.lAmount = wire.lAmount;
        record.lThirdValue = wire.dwThirdValue;
        record.lSecondFigure = wire.lSecondFigure;
        record.strTime = FormatLocalTime(wire.tTime, kRecordTime);
        record.strFirst = std::move(wire.strFirst);
        record.strSecond = std::move(wire.strSecond);
        // Keyed by record id, so a record sent again replaces the earlier one instead of adding
        // another.
        history[record.dwRecordID] = record;
        FireHistoryAdd(record);
        ++count;
    }
    if (paged)
        state = static_cast<std::uint8_t>(count);
    return true;
}

bool CLobbyService::OnRebates(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    const std::uint16_t page = in.U16();
    if (in.Remaining() != 0)
        FireLobbyEvent("REBATE_DEL_ALL", page);
    // Unlike the history pages, a rebate page from kPageStates up is cleared, but its records are
    // neither stored nor announced.
    if (page >= kPageStates)
        return true;  // such pages are not kept
    // Row 2 of the page states belongs to the rebates; rows 0 and 1 belong to the sent and
    // received history.
    std::uint8_t& state = m_PageStates[2][page];
    state = 255;
    unsigned count = 0;
    while (in.Remaining() != 0) {
        RebateWire wire;
        ReadRecord(in, wire);
        if (!in.Ok()) {
            Skarn::Logger::Instance().LogFormat("Lobby service: 23/21 page %u ends inside a record", page);
            break;
        }
        RebateRecord record;
        record.dwRecordID = wire.dwRecordID;
        record.dwPage = page;
        record.dwFirstValue = wire.dwFirstValue;
        record.dwSecondValue = wire.dwSecondValue;
        record.lThirdValue = wire.dwThirdValue;
        record.strTime = FormatLocalTime(wire.tTime, kRecordTime);
        record.strFirst = std::move(wire.strFirst);
        record.strSecond = std::move(wire.strSecond);
        m_Rebates[record.dwRecordID] = record;
        FireLobbyEvent("REBATE_ADD_ITEM", record.dwRecordID, record.dwFirstValue, record.dwSecondValue,
                       record.strFirst.c_str(), record.strSecond.c_str(), record.lThirdValue,
                       record.strTime.c_str());
        ++count;
    }
    state = static_cast<std::uint8_t>(count);
    return true;
}

// Reads one transfer record, stores it as a page-1 line of the sent (1) or received (2) history,
// and returns a copy for the caller's events; the rules ask for at least the record's wire size.
BankHistoryRecord CLobbyService::StoreTransfer(int kind, const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    TransferRecord transfer;
    ReadRecord(in, transfer);
    BankHistoryRecord record;
    record.dwRecordID = transfer.dwRecordID;
    record.dwPage = 1;
    record.dwFirstValue = transfer.dwSenderGameID;
    record.dwSecondValue = transfer.dwReceiverGameID;
    record.dwFirstFlag = (transfer.cbFlags & 0x01) != 0 ? 1 : 0;
    record.dwSecondFlag = (transfer.cbFlags & 0x02) != 0 ? 1 : 0;
    record.lAmount = transfer.lAmount;
    record.lThirdValue = transfer.dwThirdValue;
    record.strTime = FormatLocalTime(transfer.tTime, kRecordTime);
    record.strFirst = transfer.szSender;
    record.strSecond = transfer.szReceiver;
    m_History[static_cast<std::size_t>(kind - 1)][record.dwRecordID] = record;
    return record;
}

bool CLobbyService::OnTransferSent(const std::uint8_t* data, std::uint16_t size)
{
    const BankHistoryRecord record = StoreTransfer(1, data, size);
    FireLobbyEvent("ADD_SEND_RECORD", record.dwRecordID);
    // The sender's name is the signed-in user's nickname rather than the record's sender text.
    FireLobbyEvent("SEND_GOLD_SUCCESS", record.dwFirstValue, User().szNickName, record.dwSecondValue,
                   record.strSecond.c_str(), static_cast<std::uint32_t>(record.lAmount), record.strTime.c_str(),
                   record.lThirdValue, record.dwRecordID);
    return true;
}

bool CLobbyService::OnTransferReceived(const std::uint8_t* data, std::uint16_t size)
{
    const BankHistoryRecord record = StoreTransfer(2, data, size);
    // A received transfer is announced by sender game id, comma-grouped amount and local time.
    FireLobbyEvent("RECV_SEND_GOLD", record.dwFirstValue, CommaNumber(record.lAmount).c_str(),
                   record.strTime.c_str());
    return true;
}
