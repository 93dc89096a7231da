// The lobby service's requests: each record written field by field in its layout's order,
// after the request's interval rule and checks (docs/lobby/service.md has the catalogue).
#include "lobby/service/LobbyService.h"

#include "foundation/ClientVersion.h"
#include "foundation/FrameSettings.h"
#include "foundation/NumberText.h"
#include "foundation/StringHelpers.h"
#include "foundation/WireRecord.h"
#include "lobby/GmCommand.h"
#include "lobby/IRoomHost.h"
#include "lobby/LobbyMessages.h"
#include "lobby/service/ItemTable.h"
#include "lobby/service/LobbyServiceInternal.h"
#include "lobby/SelfUserRecord.h"
#include "platform/kavrel/MessageBox.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/CodePage.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>

namespace {

constexpr const char* kBadDate = "开始日期格式错误，请输入类似“2015-01-01”的时间！";
constexpr const char* kNoBankPassword = "银行密码不能为空，请重新输入。";
constexpr const char* kWrongPassword = "当前密码错误，请输入正确的当前密码！";
// Amounts below 0, or too large once multiplied by the currency ratio.
constexpr const char* kWrongStoreAmount = "存入数量错误，请重新输入存入数量！";
constexpr const char* kWrongSendAmount = "赠送数量错误，请重新输入赠送数量！";
constexpr const char* kWrongWithdrawAmount = "取款数量错误，请重新输入取款数量！";
constexpr const char* kWrongCashOutAmount = "提现数量错误，请重新输入提现数量！";

// Capacity handed to AddField for the log-on record's machine id field.
constexpr std::size_t kLogonFieldCapacity = 8192 - 60;
// Capacity handed to AddTextField for each changed profile field.
constexpr std::size_t kProfileFieldCapacity = 8184;
constexpr std::size_t kChatTextSpace = 512;  // name and text with their zeros
// The signature and the agent name keep at most this many bytes before the zero written after
// them.
constexpr std::size_t kUnderWriteBytes = 127;
constexpr std::size_t kAgentBytes = 31;

// The MD5 digest text of a typed password (null reads as "").
std::string Digest(const char* password)
{
    return Md5Text(password != nullptr ? password : "");
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The text cut to at most `bytes` bytes without halving a double-byte character.
std::string_view CutText(std::string_view text, std::size_t bytes)
{
    return text.substr(0, win32::GbkCutLength(text, bytes));
}

// A local date "%Y-%m-%d" as a time, at 00:00:00 or 23:59:59. The text is split at '-'
// into up to 12 numbers (each token's leading characters that are neither digits nor '-'
// are skipped); fewer than three numbers, a text above 255 bytes or a day that does not
// exist is not a date.
bool ParseRecordDate(const std::string& text, bool endOfDay, std::int64_t& time)
{
    // The size limit is checked before parsing. "2015-01-31" splits into 2015, 1 and 31, and a
    // token such as "x05" reads as 5. Numbers after the third are parsed but not used.
    if (text.size() > 255)
        return false;
    int numbers[12];
    int count = 0;
    std::size_t pos = 0;
    while (count < 12) {
        // Runs of '-' are skipped, so "2015--01-05" gives the same numbers as "2015-01-05".
        pos = text.find_first_not_of('-', pos);
        if (pos == std::string::npos)
            break;
        // find gives npos after the last '-', and min turns that into the text's end.
        const std::size_t end = std::min(text.find('-', pos), text.size());
        std::size_t digits = pos;
        while (digits < end && !(text[digits] >= '0' && text[digits] <= '9'))
            ++digits;
        // atoi stops at the first character that is not a digit and gives 0 for a token with no
        // digits. So "2015/01/05" is one number, 2015, and is not a date.
        numbers[count++] = std::atoi(text.substr(digits, end - digits).c_str());
        pos = end;
    }
    if (count < 3)
        return false;
    const int year = numbers[0], month = numbers[1], day = numbers[2];
    // February allows 29 here for every year; mktime settles leap years below.
    static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1])
        return false;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    // The end of a range is 23:59:59, so records made on the end day fall inside it.
    local.tm_hour = endOfDay ? 23 : 0;
    local.tm_min = endOfDay ? 59 : 0;
    local.tm_sec = endOfDay ? 59 : 0;
    // -1 lets mktime decide whether daylight saving applies.
    local.tm_isdst = -1;
    const std::time_t result = std::mktime(&local);
    // mktime moves 29 February of a common year on to 1 March: not a date.
    if (result == static_cast<std::time_t>(-1) || local.tm_mday != day)
        return false;
    time = static_cast<std::int64_t>(result);
    return true;
}

// amount × ratio, false when it does not fit in 64 bits.
bool ApplyRatio(std::int64_t& amount, std::int64_t ratio)
{
    // A ratio of 1 or less leaves the amount as it is. Otherwise 5 with a ratio of 100 becomes
    // 500. A product beyond 64 bits returns false, which the callers refuse as a wrong amount.
    return ratio <= 1 || !__builtin_mul_overflow(amount, ratio, &amount);
}

std::vector<std::uint8_t> GameIdRecord(std::uint32_t gameId)
{
    CRecordWriter out;
    out.U32(gameId);
    return out.Data();
}

}  // namespace

// ---- items, trade, boards

bool CLobbyService::RequestTradeItems()
{
    // At most one request goes per log-on; SendUserLogon clears the flag.
    return SendOncePerLogon(m_bTradeItemsRequested, 30, 638);
}

bool CLobbyService::RequestHightQualityItems()
{
    // The list is cleared in the scripts before asking. The flag is set only when the send
    // succeeded, so a failed send can be tried again.
    if (m_bHighQualityRequested)
        return false;
    FireLobbyEvent("DEL_ALL_HIGH_QUALITY_ITEM");
    m_bHighQualityRequested = SendLobby(30, 710);
    return m_bHighQualityRequested;
}

bool CLobbyService::RequestBagItems()
{
    if (m_bBagRequested)
        return false;
    const std::vector<std::uint8_t> record = GameIdRecord(User().dwGameID);
    const bool bag = SendLobby(22, 622, record);
    const bool auras = SendLobby(22, 610, record);
    // Both requests carry the same game id record. Unless both were sent the flag stays false, and
    // the next call sends both again.
    m_bBagRequested = bag && auras;
    return m_bBagRequested;
}

bool CLobbyService::RequestLogonAward()
{
    if (m_bLogonAwardRequested)
        return false;
    // The sign-in state is reset only when no award request has gone since the log-on.
    m_dwSignInState = 0;
    return SendOncePerLogon(m_bLogonAwardRequested, 24, 8);
}

bool CLobbyService::BuyShopItem(std::uint32_t itemId, std::uint32_t count, std::uint32_t receiverGameId)
{
    const std::uint32_t self = User().dwGameID;
    CRecordWriter out;
    // Four 32-bit fields: buyer, receiver, item id and count. A receiver of 0 means the buyer.
    out.U32(self).U32(receiverGameId != 0 ? receiverGameId : self).U32(itemId).U32(count);
    return SendLobby(22, 612, out.Data());
}

bool CLobbyService::UseBagItem(std::uint32_t itemId)
{
    const CItemRow row = GetItemInfo(itemId);
    const bool box = row && row.Type() == ITEM_TYPE_BOX;
    CRecordWriter out;
    out.U32(User().dwGameID).U32(itemId);
    // For a box the next 16 bits carry the low 16 bits of the row's grant count; any other item
    // sends 0. Then 2 zero bytes follow, for 12 bytes in all.
    out.U16(box ? static_cast<std::uint16_t>(row.Int(ITEM_GRANT_COUNT) & 0xFFFF) : 0).Zeros(2);
    return SendLobby(22, 623, out.Data());
}

bool CLobbyService::BuyTradeItem(std::uint32_t tradeId)
{
    const TradeItemRecord* offer = GetTradeItemInfo(tradeId);
    // Buying one's own offer withdraws it instead of sending a purchase.
    if (offer != nullptr && offer->dwSellerGameID == User().dwGameID)
        return CancleTradeItem(tradeId);
    CRecordWriter out;
    out.U32(User().dwGameID).U32(tradeId);
    return SendLobby(30, 644, out.Data());
}

bool CLobbyService::CancleTradeItem(std::uint32_t tradeId)
{
    CRecordWriter out;
    out.U32(User().dwGameID).U32(tradeId);
    return SendLobby(30, 642, out.Data());
}

bool CLobbyService::SellItem(std::uint32_t itemId, std::uint32_t count, std::uint32_t a, std::uint32_t b,
                             std::uint32_t c)
{
    const CItemRow row = GetItemInfo(itemId);
    // Bound items are refused only when the table knows the item. An unknown item passes on to the
    // count check, which refuses a count of 0 or one above what the bag holds.
    if (row && row.IsBound()) {
        ShowLobbyText("绑定的物品无法出售，请重新选择你要出售的物品！");
        return false;
    }
    if (count == 0 || GetMyPropertyCount(itemId) < count) {
        ShowLobbyText("物品出售失败，您身上的物品数量不足！");
        return false;
    }
    CRecordWriter out;
    out.U32(User().dwGameID).U32(itemId).U32(count).U32(a).U32(b).U32(c);
    return SendLobby(30, 640, out.Data());
}

bool CLobbyService::SendBoard(int board, std::uint16_t sub)
{
    const auto index = static_cast<std::size_t>(board);
    const std::uint64_t now = Now();
    // Each board keeps its own time, and the first request always goes. A later one within
    // kBoardIntervalMs is refused. The time is stored before sending, so a failed send still holds
    // the board back.
    if (m_boardAsked[index] && now - m_boardTicks[index] <= kBoardIntervalMs)
        return false;
    m_boardAsked[index] = true;
    m_boardTicks[index] = now;
    return SendLobby(30, sub);
}

bool CLobbyService::RequestLevelBoard() { return SendBoard(0, 650); }
bool CLobbyService::RequestGoldBoard() { return SendBoard(1, 653); }
bool CLobbyService::RequestYuanBaoBoard() { return SendBoard(2, 656); }

// ---- chat

bool CLobbyService::SendChatMessage(const char* text)
{
    if (Throttled(kRequestIntervalMs))
        return false;
    text = OrEmpty(text);
    const SelfUserRecord& user = User();
    // A line starting with '@' goes as a GM command only for a master user while GM commands are
    // loaded. That path returns before MarkRequest and the horn check. Any other user's '@' line
    // is sent as chat.
    if (text[0] == '@' && (user.wStatus & SelfUserRecord::kStatusMaster) != 0 &&
        CGmCommandList::GetInstance().GetCount() != 0) {
        SendGameMasterCommand(text);
        return true;
    }

    MarkRequest();
    const std::uint32_t horn = FindBagItemByType(ITEM_TYPE_HORN);
    // A missing horn blocks the line only when the settings require one; otherwise the horn value,
    // kNoItem included, is sent as it is.
    if (horn == kNoItem && GetFrameSettings().m_nChatNeedProp != 0) {
        FireLobbyEvent("CHAT_RECV_MSG", "", "你没有大喇叭道具，无法发言！你可以在游戏商城中购买大喇叭！", 5);
        return true;
    }
    // The name and the text share 512 bytes with their zeros; a longer text is cut.
    const std::string_view name(user.szNickName, strnlen(user.szNickName, sizeof user.szNickName));
    // With a 10-byte name the text may take up to 512 - 2 - 10 = 500 bytes; each length written
    // below counts its zero.
    const std::string_view line = CutText(text, kChatTextSpace - 2 - name.size());
    CRecordWriter out;
    out.U32(user.dwGameID).U32(horn).U32(0);
    out.U16(static_cast<std::uint16_t>(name.size() + 1)).U16(static_cast<std::uint16_t>(line.size() + 1));
    out.Bytes(name.data(), name.size()).U8(0).Bytes(line.data(), line.size()).U8(0);
    // The send's result is not returned: the call reports true once the line was built.
    SendLobby(22, 631, out.Data());
    return true;
}

bool CLobbyService::SendGameMasterCommand(const char* text)
{
    // "@@cmd" goes to the current room as 12/203 and "@cmd" goes to the lobby as 30/700. The
    // caller passes text starting with '@'.
    const bool toRoom = text[1] == '@';
    const char* command = text + (toRoom ? 2 : 1);
    const CGmCommand* gm = CGmCommandList::GetInstance().Find(command);
    if (gm == nullptr) {
        FireLobbyEvent("CHAT_RECV_MSG", "", "无效的命令", 4);
        return false;
    }
    GmCommandRequest request;
    std::uint16_t size = 0;
    // Parse fills the request and its size; a refusal shows the command's usage in the chat.
    if (!gm->Parse(command, request, size)) {
        const std::string usage = std::string("命令参数错误，用法:") + gm->GetUsage();
        FireLobbyEvent("CHAT_RECV_MSG", "", usage.c_str(), 4);
        return false;
    }
    if (gm->GetCommandID() == GM_DBGWINDOW) {
        // It acts on this program's own windows, which have no debug views here.
        Skarn::Logger::Instance().LogFormat("Lobby service: GM window command \"%s\"", request.szText);
        return true;
    }
    std::array<std::uint8_t, GmCommandRequest::kTextSize> bytes;
    // Write returns how many bytes of the fixed buffer the request takes, and only those are sent.
    const std::size_t length = request.Write(size, bytes);
    if (!toRoom)
        return SendLobby(30, 700, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + length));
    IRoomHost* host = RoomHost();
    IGameRoom* room = host != nullptr ? host->GetCurrentRoom() : nullptr;
    return room != nullptr && room->SendRoomData(12, 203, bytes.data(), static_cast<std::uint16_t>(length));
}

// ---- lucky wheel

bool CLobbyService::StartRotatePlate()
{
    // With no tickets, automatic spinning stops and a purchase is offered, before the idle check.
    if (static_cast<std::int32_t>(GetMyPropertyCount(kWheelTicketItem)) <= 0) {
        FireLobbyEvent("STOP_AUTO_PLATE");
        FireLobbyEvent("MESSAGE_BOX", "BUY_ZHUAN_PAN_QUAN", false);
        return false;
    }
    if (!m_bWheelIdle)
        return false;
    // The wheel stays busy until a main 31 record sets m_bWheelIdle again in OnLuckyWheelMessage.
    m_bWheelIdle = false;
    CRecordWriter out;
    out.U32(m_dwWheelKind);
    return SendLobby(31, 10, out.Data());
}

bool CLobbyService::StopRotatePlate()
{
    // Stopping needs a spin value from OnWheelStarted and an idle wheel; the value goes back to
    // the server as it came.
    if (m_dwWheelSpinValue == 0 || !m_bWheelIdle)
        return false;
    m_bWheelIdle = false;
    CRecordWriter out;
    out.U32(m_dwWheelSpinValue);
    return SendLobby(31, 11, out.Data());
}

// ---- lobby log-on and sign-in

void CLobbyService::SendUserLogon()
{
    // After a log-on elsewhere nothing logs on to the lobby server again until the next
    // log-on: this one is a new sign-in's, and the notice of the one pushed out, whose
    // count-down would close the lobby, goes.
    if (m_uPushedOutNotice != 0 && Kavrel::WithdrawMessageBox(m_uPushedOutNotice))
        Skarn::Logger::Instance().LogMsg("Lobby service: the notice of the log-on elsewhere goes: a new sign-in");
    m_uPushedOutNotice = 0;
    // A spin under way when the connection was lost has lost its answer too.
    StopLostSpin(true);
    // The per-log-on flags and caches are cleared before the log-on record goes, so the
    // once-per-log-on requests may be sent again after it.
    m_bBagRequested = m_bTradeItemsRequested = m_bHighQualityRequested = m_bLogonAwardRequested = false;
    m_Bag.clear();
    m_TradeItems.clear();
    m_TradeSearch.clear();
    m_BigWins.clear();
    ForgetRecords();

    const SelfUserRecord& user = User();
    char machineId[33] = {};
    CopyWireText(machineId, MachineId().c_str(), 32);
    CRecordWriter out;
    // The record holds the client version word, 0, the user id and the notice value. Then come the
    // stored password in 42 bytes and 2 zeros. Last is field 1000, with the machine id cut to 32
    // bytes and its zero.
    out.U32(GetClientVersionWord()).U32(0).U32(user.dwUserID).U32(m_dwLogonNoticeValue);
    out.Text(user.szPassword, 42).Zeros(2);
    out.AddField(1000, machineId, sizeof machineId, kLogonFieldCapacity);
    SendLobby(27, 2, out.Data());
}

bool CLobbyService::SendGetGold()
{
    if (Throttled(kRequestIntervalMs))
        return false;
    MarkRequest();
    return SendLobby(24, 3);
}

// One flag byte, sent without the interval check that SendGetGold applies.
bool CLobbyService::LogonGetGold(std::uint8_t flag)
{
    CRecordWriter out;
    out.U8(flag);
    return SendLobby(24, 6, out.Data());
}

// ---- bank

void CLobbyService::FreshGold()
{
    // due is read before MarkRequest, which runs even when nothing is sent, so the interval is
    // measured from the latest call.
    const bool due = Since(m_requestTick) > kRequestIntervalMs;
    MarkRequest();
    if (due)
        SendRoomFirst(23, 5);
}

bool CLobbyService::StoreGold(std::int64_t amount)
{
    if (KeepsGuestOut() || Throttled(kRequestIntervalMs))
        return false;
    const SelfUserRecord& user = User();
    if (user.lGold <= 0) {
        ShowLobbyText("你帐号上的金额为0，无需存入！");
        return false;
    }
    // The typed amount is multiplied by the currency ratio before the comparison below.
    if (amount < 0 || !ApplyRatio(amount, CurrencyRatio())) {
        ShowLobbyText(kWrongStoreAmount);
        return false;
    }
    // 0, or an amount above the pocket gold, stores all of it. With gold 300 and ratio 100, a
    // typed 5 becomes 500 and is stored as 300.
    if (amount == 0 || amount > user.lGold)
        amount = user.lGold;
    CRecordWriter out;
    out.I64(amount).U32(user.dwGameID).U32(0);
    MarkRequest();
    return SendRoomFirst(23, 1, out.Data());
}

// Returns -1 when refused or throttled, 1 for an empty password, 2 for an amount above the bank
// gold, and 0 once the record is handed to SendRoomFirst.
int CLobbyService::SendGold(std::uint32_t receiverGameId, std::int64_t amount, const char* password)
{
    if (KeepsGuestOut() || Throttled(kRequestIntervalMs))
        return -1;
    const SelfUserRecord& user = User();
    // Only an empty password is refused; a null one is hashed as "" and sent.
    if (password != nullptr && password[0] == '\0') {
        ShowPasswordRefusal(kNoBankPassword);
        return 1;
    }
    if (user.lBankGold <= 0) {
        ShowLobbyText("你银行的金额为0，无法赠送！");
        return -1;
    }
    if (amount < 0 || !ApplyRatio(amount, CurrencyRatio())) {
        ShowLobbyText(kWrongSendAmount);
        return -1;
    }
    if (amount == 0)
        amount = user.lBankGold;
    // Unlike StoreGold, too large an amount is refused here rather than cut down.
    if (amount > user.lBankGold) {
        ShowLobbyText("当前银行晶豆小于本次赠送数量，请重新输入赠送数量！");
        return 2;
    }
    CRecordWriter out;
    // 64 bytes: amount, own game id, receiver game id, the password digest in 42 bytes and 6
    // zeros.
    out.I64(amount).U32(user.dwGameID).U32(receiverGameId).Text(Digest(password), 42).Zeros(6);
    MarkRequest();
    SendRoomFirst(23, 3, out.Data());
    return 0;
}

bool CLobbyService::WithDrawGold(std::int64_t amount, const char* password)
{
    if (KeepsGuestOut() || Throttled(kRequestIntervalMs))
        return false;
    const SelfUserRecord& user = User();
    // Here a null password is refused as well as an empty one.
    if (OrEmpty(password)[0] == '\0') {
        ShowPasswordRefusal(kNoBankPassword);
        return false;
    }
    if (user.lBankGold <= 0) {
        ShowLobbyText("你银行的金额为0，无需取出！");
        return false;
    }
    if (amount < 0 || !ApplyRatio(amount, CurrencyRatio())) {
        ShowLobbyText(kWrongWithdrawAmount);
        return false;
    }
    if (amount == 0)
        amount = user.lBankGold;
    if (amount > user.lBankGold) {
        ShowLobbyText("当前银行存款小于本次取款数量，请重新输入取款数量！");
        return false;
    }
    CRecordWriter out;
    out.I64(amount).U32(user.dwGameID).Text(Digest(password), 42).Zeros(2);
    MarkRequest();
    return SendRoomFirst(23, 2, out.Data());
}

bool CLobbyService::UseGameCard(const char* cardNumber, const char* cardPassword)
{
    if (KeepsGuestOut() || Throttled(kRequestIntervalMs))
        return false;
    if (OrEmpty(cardNumber)[0] == '\0') {
        ShowLobbyText("卡号不能为空，请重新输入。");
        return false;
    }
    if (OrEmpty(cardPassword)[0] == '\0') {
        ShowPasswordRefusal("卡号密码不能为空，请重新输入。");
        return false;
    }
    CRecordWriter out;
    // User id, card number in 32 bytes, digest in 42, machine id in 33 and one zero.
    out.U32(User().dwUserID).Text(cardNumber, 32).Text(Digest(cardPassword), 42).Text(MachineId(), 33).Zeros(1);
    MarkRequest();
    return SendRoomFirst(23, 12, out.Data());
}

bool CLobbyService::BankTixian(std::int64_t amount, const char* cardNumber, const char* bankName,
                               const char* bankAddress, const char* password)
{
    if (KeepsGuestOut() || Throttled(kRequestIntervalMs))
        return false;
    const SelfUserRecord& user = User();
    if (user.lGold <= 0) {
        ShowLobbyText("你帐号上的金额为0，无法提现！");
        return false;
    }
    // No currency ratio is applied to this amount, and 0 means all the pocket gold.
    if (amount < 0) {
        ShowLobbyText(kWrongCashOutAmount);
        return false;
    }
    if (amount == 0)
        amount = user.lGold;
    if (amount > user.lGold) {
        ShowLobbyText("你的金币小于本次提现数量，请重新输入提现数量！");
        return false;
    }
    // Only the first missing field is reported, checked in the order card number, bank name,
    // address.
    const char* missing = OrEmpty(cardNumber)[0] == '\0'  ? "请输入您的银行卡号！"
                          : OrEmpty(bankName)[0] == '\0'  ? "请输入您的开户银行！"
                          : OrEmpty(bankAddress)[0] == '\0' ? "请输入您的开户行地址！"
                                                            : nullptr;
    if (missing != nullptr) {
        ShowLobbyText(missing);
        return false;
    }
    const std::string digest = Digest(password);
    CRecordWriter out;
    out.I64(amount).U32(user.dwUserID).Text(bankAddress, 32).Text(bankName, 32).Text(cardNumber, 32);
    // The digest goes as its first 32 bytes with no zero, then 4 zero bytes. The password itself
    // is not checked for being empty.
    out.Bytes(digest.data(), 32).Zeros(4);
    MarkRequest();
    return SendLobby(23, 15, out.Data());
}

bool CLobbyService::ChangeBankPass(const char* oldPassword, const char* newPassword)
{
    if (KeepsGuestOut() || Throttled(kRequestIntervalMs))
        return false;
    const SelfUserRecord& user = User();
    const std::string newDigest = Digest(newPassword);
    CRecordWriter out;
    // The old password is only hashed and sent; it is not compared here.
    out.U32(user.dwGameID).Text(Digest(oldPassword), 42).Text(newDigest, 42);
    MarkRequest();
    if (!SendLobby(23, 4, out.Data()))
        return false;
    // Its answer (23/11) keeps the new digest once the server took it.
    AccountChanges().Sent({AccountChange::BankPassword, user.dwUserID, newDigest, {}, {},
                           std::string(OrEmpty(newPassword)), nullptr, {}});
    return true;
}

bool CLobbyService::ExchangeYuanBao(std::int32_t count)
{
    if (KeepsGuestOut() || Throttled(kRequestIntervalMs))
        return false;
    const SelfUserRecord& user = User();
    if (count < 1) {
        ShowLobbyText("请输入您要兑换的元宝数量！");
        return false;
    }
    // The count must lie between 1 and the ingots the user holds.
    if (count > user.lIngot) {
        ShowLobbyText("您身的元宝不足，请输入您要兑换的元宝数量！");
        return false;
    }
    CRecordWriter out;
    out.U32(user.dwUserID).U32(static_cast<std::uint32_t>(count)).Text(user.szPassword, 42).Zeros(2);
    MarkRequest();
    return SendLobby(23, 7, out.Data());
}

void CLobbyService::UpdateSendGoldNickName(std::uint32_t gameId)
{
    // The burst count resets after 2 seconds without a request, and calls within 100 ms of the
    // last request are dropped silently. Once 7 lookups have gone, a further one within the
    // request interval is refused with a message.
    const std::uint64_t since = Since(m_requestTick);
    if (since >= 2000)
        m_nNickBurst = 0;
    if (since < 100)
        return;
    if (since < kRequestIntervalMs && m_nNickBurst > 6) {
        ShowLobbyText("你操作太快，请稍后再偿试！");
        return;
    }
    const auto cached = m_NickNames.find(gameId);
    // A cached name answers at once and sends nothing, so it neither marks a request nor counts
    // toward the burst.
    if (cached != m_NickNames.end()) {
        FireLobbyEvent("UPDATE_SEND_GOLD_NICK", gameId, cached->second.c_str());
        return;
    }
    SendRoomFirst(23, 8, GameIdRecord(gameId));
    MarkRequest();
    ++m_nNickBurst;
}

bool CLobbyService::RecordDates(const std::string& start, const std::string& end, std::int64_t& from,
                                std::int64_t& to) const
{
    if (ParseRecordDate(start, false, from) && ParseRecordDate(end, true, to))
        return true;
    // Told once by the date check and once by the request, as the scripts expect.
    ShowLobbyText(kBadDate);
    ShowLobbyText(kBadDate);
    return false;
}

void CLobbyService::SendRecordQuery(int kind, int page, std::int64_t from, std::int64_t to)
{
    CRecordWriter out;
    // 24 bytes: from, to, the page and the kind each cut to one byte, and 6 zeros.
    out.I64(from).I64(to).U8(static_cast<std::uint8_t>(page)).U8(static_cast<std::uint8_t>(kind)).Zeros(6);
    SendLobby(23, 18, out.Data());
}

void CLobbyService::ReplayRecordPage(int kind, int page)
{
    // Kinds 1 and 2 replay bank history and kind 3 replays rebates. A page state below 255 first
    // clears that page in the scripts.
    const std::uint8_t state = m_PageStates[static_cast<std::size_t>(kind - 1)][static_cast<std::size_t>(page)];
    const auto number = static_cast<std::uint32_t>(page);
    if (kind == 3) {
        if (state < 255)
            FireLobbyEvent("REBATE_DEL_ALL", page);
        for (const auto& [id, record] : m_Rebates) {
            if (record.dwPage == number)
                FireLobbyEvent("REBATE_ADD_ITEM", id, record.dwFirstValue, record.dwSecondValue,
                               record.strFirst.c_str(), record.strSecond.c_str(), record.lThirdValue,
                               record.strTime.c_str());
        }
        return;
    }
    if (state < 255)
        FireLobbyEvent("BANK_HISTORY_DEL_ALL", page);
    for (const auto& [id, record] : m_History[static_cast<std::size_t>(kind - 1)]) {
        if (record.dwPage != number)
            continue;
        char amount[32];
        FormatCommaNumber(record.lAmount, amount, sizeof amount);
        FireLobbyEvent("BANK_HISTORY_ADD", id, record.dwFirstValue, record.dwSecondValue, record.strFirst.c_str(),
                       record.strSecond.c_str(), amount, record.lThirdValue, record.strTime.c_str());
    }
}

void CLobbyService::RequestRecord(int kind, int page)
{
    if (kind < 1 || kind > 3)
        return;
    std::int64_t from = 0, to = 0;
    const auto index = static_cast<std::size_t>(kind);
    // The dates are those RefeshBankRecord stored for this kind. They are indexed by kind, while
    // page states are indexed by kind - 1.
    if (!RecordDates(m_StartDates[index], m_EndDates[index], from, to))
        return;
    // A page already held is replayed from the cache without the interval check. Only kind 3 tells
    // the user when a new page comes too fast.
    if (page >= 0 && page < static_cast<int>(kPageStates) &&
        m_PageStates[index - 1][static_cast<std::size_t>(page)] != 0) {
        ReplayRecordPage(kind, page);
        return;
    }
    if (!IntervalPassed(kRecordPageIntervalMs)) {
        if (kind == 3)
            ShowLobbyText(kTooFastText);
        return;
    }
    MarkRequest();
    SendRecordQuery(kind, page, from, to);
}

void CLobbyService::RefeshBankRecord(int kind, const char* startDate, const char* endDate)
{
    const std::string start = OrEmpty(startDate), end = OrEmpty(endDate);
    std::int64_t from = 0, to = 0;
    if (!RecordDates(start, end, from, to))
        return;
    // Dates are checked before the interval. The time is stored before the kind check, so a kind
    // out of range still holds the next call back.
    if (Since(m_recordTick) < kRequestIntervalMs) {
        ShowLobbyText(kTooFastText);
        return;
    }
    m_recordTick = Now();
    if (kind < 0 || kind > 3)
        return;
    const auto index = static_cast<std::size_t>(kind);
    m_StartDates[index] = start;
    m_EndDates[index] = end;
    // Kind 0 only stores its dates. Kinds 1 to 3 drop their cache and page states and ask for page
    // 1 again.
    if (kind == 0)
        return;
    FireLobbyEvent("BANK_HISTORY_DEL_ALL", 1);
    if (kind == 3)
        m_Rebates.clear();
    else
        m_History[index - 1].clear();
    m_PageStates[index - 1].fill(0);
    SendRecordQuery(kind, 1, from, to);
}

// ---- account and profile

bool CLobbyService::SavePassAndID(const char* identityText, const char* password, const char* secondText)
{
    if (KeepsGuestOut() || Throttled(kSlowRequestIntervalMs))
        return false;
    const SelfUserRecord& user = User();
    const std::string digest = Digest(password);
    CRecordWriter out;
    // 170 bytes: identity text in 22, the stored bank password in 42, the new digest in 42, the
    // second text in 32 and 32 zeros. This call waits the slower interval.
    out.Text(identityText, 22).Text(user.szBankPassword, 42).Text(digest, 42).Text(secondText, 32);
    out.Zeros(32);
    MarkRequest();
    if (!SendLobby(23, 9, out.Data()))
        return false;
    // Its answer (23/13) keeps the identity and the digest as the bank password.
    AccountChanges().Sent({AccountChange::IdPassword, user.dwUserID, digest, OrEmpty(identityText), {},
                           std::string(OrEmpty(password)), nullptr, {}});
    return true;
}

bool CLobbyService::ChangeLogonPassword(const char* oldPassword, const char* newPassword)
{
    if (Throttled(kRequestIntervalMs))
        return false;
    const SelfUserRecord& user = User();
    const std::string oldDigest = Digest(oldPassword);
    // szPassword holds a digest, so the old password is checked here by its digest, and a mismatch
    // is refused without sending.
    if (oldDigest != std::string_view(user.szPassword, strnlen(user.szPassword, sizeof user.szPassword))) {
        ShowPasswordRefusal(kWrongPassword);
        return false;
    }
    std::string newDigest = Digest(newPassword);
    CRecordWriter out;
    out.U32(user.dwUserID).Text(oldDigest, 42).Text(newDigest, 42);
    MarkRequest();
    if (!SendLobby(25, 14, out.Data()))
        return false;
    // The pending change is recorded only after the send succeeded.
    AccountChanges().Sent(
        {AccountChange::LogonPassword, user.dwUserID, std::move(newDigest), {}, {}, std::string(OrEmpty(newPassword)),
         nullptr, OrEmpty(newPassword)});
    return true;
}

bool CLobbyService::ChangePasswordProtectInfo(const char* currentPassword, const char* firstText,
                                              const char* secondText)
{
    if (Throttled(kRequestIntervalMs))
        return false;
    const SelfUserRecord& user = User();
    if (OrEmpty(currentPassword)[0] == '\0') {
        ShowPasswordRefusal("请输入你当前的登入密码！");
        return false;
    }
    const std::string digest = Digest(currentPassword);
    if (digest != std::string_view(user.szPassword, strnlen(user.szPassword, sizeof user.szPassword))) {
        ShowPasswordRefusal(kWrongPassword);
        return false;
    }
    CRecordWriter out;
    out.U32(user.dwUserID).Text(digest, 42).Text(firstText, 42).Text(secondText, 42).Zeros(2);
    MarkRequest();
    if (!SendLobby(25, 16, out.Data()))
        return false;
    AccountChanges().Sent(
        {AccountChange::Protection, user.dwUserID, {}, OrEmpty(firstText), OrEmpty(secondText), {}, nullptr, {}});
    return true;
}

bool CLobbyService::BindUserAccount(std::uint32_t value, bool bind)
{
    if (Throttled(kRequestIntervalMs))
        return false;
    CRecordWriter out;
    // The flag 0x10 for binding or 0x20 for unbinding is ORed into the value. Then come the
    // machine id in 33 bytes and 3 zeros.
    out.U32(User().dwUserID).U32(value | (bind ? 0x10u : 0x20u)).Text(MachineId(), 33).Zeros(3);
    MarkRequest();
    // The lobby socket itself when the frame handed one over; the lobby connection
    // otherwise (it connects on demand).
    if (m_pSocket != nullptr)
        return m_pSocket->SendData(25, 4, out.Data().data(), static_cast<std::uint16_t>(out.Size()));
    return SendLobby(25, 4, out.Data());
}

bool CLobbyService::SaveAgent(const char* name)
{
    if (Throttled(kRequestIntervalMs))
        return false;
    const std::string_view agent = CutText(OrEmpty(name), kAgentBytes);
    // After cutting to 31 bytes, an empty name is refused without marking a request.
    if (agent.empty())
        return false;
    CRecordWriter out;
    out.Bytes(agent.data(), agent.size()).U8(0);
    MarkRequest();
    return SendLobby(25, 22, out.Data());
}

bool CLobbyService::SaveMyBasicInfo(const ProfileRecord& profile)
{
    if (Throttled(kRequestIntervalMs))
        return false;
    const SelfUserRecord& user = User();
    ProfileRecord kept = profile;
    // The flag is kept as 0 or 1, and m_Profile takes the wanted values even when the send fails.
    kept.cbFlag = profile.cbFlag != 0 ? 1 : 0;
    CRecordWriter out;
    out.U32(user.dwUserID).U8(kept.cbFlag).Zeros(3);
    // Each text that differs from the user's present one, in the server's field order.
    const struct {
        std::uint16_t type;
        const char* wanted;
        std::size_t wantedSize;
        const char* present;
        std::size_t presentSize;
    } fields[] = {
        {15, kept.szText15, sizeof kept.szText15, user.szText15, sizeof user.szText15},
        {13, kept.szNickName, sizeof kept.szNickName, user.szNickName, sizeof user.szNickName},
        {9, kept.szText9, sizeof kept.szText9, user.szText9, sizeof user.szText9},
        {18, kept.szText18, sizeof kept.szText18, user.szText18, sizeof user.szText18},
        {20, kept.szText20, sizeof kept.szText20, user.szText20, sizeof user.szText20},
        {19, kept.szText19, sizeof kept.szText19, user.szText19, sizeof user.szText19},
        {21, kept.szText21, sizeof kept.szText21, user.szText21, sizeof user.szText21},
        {22, kept.szText22, sizeof kept.szText22, user.szText22, sizeof user.szText22},
        {17, kept.szText17, sizeof kept.szText17, user.szText17, sizeof user.szText17},
        {16, kept.szText16, sizeof kept.szText16, user.szText16, sizeof user.szText16},
        {301, kept.szText301, sizeof kept.szText301, user.szText301, sizeof user.szText301},
    };
    // Only changed texts are written: if only the nickname differs, the record carries the 8-byte
    // head and one field of type 13.
    for (const auto& field : fields) {
        const std::string_view wanted(field.wanted, strnlen(field.wanted, field.wantedSize));
        const std::string_view present(field.present, strnlen(field.present, field.presentSize));
        if (wanted != present)
            out.AddTextField(field.type, std::string(wanted), kProfileFieldCapacity);
    }
    MarkRequest();
    const bool sent = SendLobby(25, 6, out.Data());
    m_Profile = kept;
    return sent;
}

bool CLobbyService::SaveUserFaceID(std::uint16_t faceId)
{
    if (Throttled(kRequestIntervalMs))
        return false;
    CRecordWriter out;
    out.U32(User().dwUserID).U16(faceId).Zeros(2);
    MarkRequest();
    // The face id waits in m_wPendingFaceId; it is stored before sending, whatever the send's
    // result.
    m_wPendingFaceId = faceId;
    return SendLobby(25, 25, out.Data());
}

bool CLobbyService::SaveUnderWrite(const char* text)
{
    if (Throttled(kRequestIntervalMs))
        return false;
    const SelfUserRecord& user = User();
    const std::string_view signature = CutText(OrEmpty(text), kUnderWriteBytes);
    // An unchanged signature is refused before MarkRequest, so it costs no interval.
    if (signature == std::string_view(user.szUnderWrite, strnlen(user.szUnderWrite, sizeof user.szUnderWrite)))
        return false;
    CRecordWriter out;
    out.U32(user.dwUserID).Bytes(signature.data(), signature.size()).U8(0);
    MarkRequest();
    m_strUnderWrite = std::string(signature);
    return SendLobby(25, 27, out.Data());
}

bool CLobbyService::RequestUserServiceData()
{
    // The work area and its offset are cleared before asking, and the call reports true whether or
    // not the send went.
    std::fill(m_WorkArea.begin(), m_WorkArea.end(), 0);
    m_dwWorkOffset = 0;
    CRecordWriter out;
    out.U32(User().dwGameID).U8(0).Zeros(3);
    SendLobby(25, 1, out.Data());
    return true;
}
