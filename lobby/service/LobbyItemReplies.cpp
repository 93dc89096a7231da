// Main 22 of the lobby server: item errors and notices, the bag, shop purchases and gifts,
// item use, the trade market, item drops and the high-quality (big-win) list. The room
// servers pass the same messages on, so the rooms hand them here too.
#include "lobby/service/LobbyService.h"

#include "foundation/ChatText.h"
#include "foundation/WireRecord.h"
#include "lobby/service/ItemTable.h"
#include "lobby/service/LobbyServiceInternal.h"
#include "lobby/MainFrameLink.h"
#include "lobby/SelfUserRecord.h"

#include <iterator>

bool CLobbyService::OnItemMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket*)
{
    // The rooms pass these records here as well. 610 and 611 share the aura handler, 622 and 637
    // share the bag handler, and 617, 635 and 660 are accepted and ignored.
    static constexpr ReplyRule kRules[] = {
        {601, Exactly(4), &CLobbyService::OnItemError},
        {602, Exactly(132), &CLobbyService::OnItemNotice},
        {610, MultipleOf(24), &CLobbyService::OnAuraItems},
        {611, MultipleOf(24), &CLobbyService::OnAuraItems},
        {617, Between(8, 520), &CLobbyService::OnAcceptedWithoutEffect},
        {619, Exactly(16), &CLobbyService::OnShopItemBought},
        {622, MultipleOf(8), &CLobbyService::OnBagItems},
        {630, Exactly(16), &CLobbyService::OnItemUsed},
        {634, AtLeast(8), &CLobbyService::OnItemErrorText},
        {635, Exactly(289), &CLobbyService::OnAcceptedWithoutEffect},
        {636, Exactly(48), &CLobbyService::OnGiftReceived},
        {637, MultipleOf(8), &CLobbyService::OnBagItems},
        {639, MultipleOf(64), &CLobbyService::OnTradeItems},
        {641, Exactly(64), &CLobbyService::OnTradeItem},
        {643, Exactly(8), &CLobbyService::OnTradeItemWithdrawn},
        {645, Exactly(20), &CLobbyService::OnTradeItemSold},
        {646, Exactly(56), &CLobbyService::OnItemDrop},
        {660, Exactly(12), &CLobbyService::OnAcceptedWithoutEffect},
        {711, MultipleOf(60), &CLobbyService::OnHighQualityItems},
    };
    return Dispatch(kRules, std::size(kRules), command, data, size);
}

// Returns true so these records count as handled while their contents are ignored.
bool CLobbyService::OnAcceptedWithoutEffect(const std::uint8_t*, std::uint16_t)
{
    return true;
}

bool CLobbyService::OnItemError(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    const std::uint32_t errorId = in.U32();
    // An error id of 0 is no error and shows nothing.
    if (errorId != 0)
        FireLobbyEvent("SHOW_ERROR_ID_MESSAGE", errorId);
    return true;
}

bool CLobbyService::OnItemNotice(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    // 132 bytes: a show flag and 128 bytes of text, shown only when the flag is non-zero.
    const std::uint32_t show = in.U32();
    const std::string text = in.Text(128);
    if (show != 0)
        ShowLobbyText(text.c_str());
    return true;
}

bool CLobbyService::OnAuraItems(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    // Each 24-byte entry holds 16 unused bytes, an aura id and a count. Aura ids without an item
    // id are skipped. A known one sets the item's bag count to the count given rather than adding
    // to it.
    while (in.Remaining() >= 24) {
        in.Skip(16);
        const std::uint32_t auraId = in.U32();
        const std::uint32_t count = in.U32();
        if (const auto itemId = GetAuraItemId(auraId))
            SetBagItem(*itemId, count);
    }
    return true;
}

bool CLobbyService::OnShopItemBought(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    const std::uint32_t buyer = in.U32();
    const std::uint32_t receiver = in.U32();
    const std::uint32_t itemId = in.U32();
    const std::uint32_t count = in.U32();
    const std::uint32_t self = User().dwGameID;
    const CItemRow item = GetItemInfo(itemId);
    // Only purchases made by this user, for an item the table knows, go on. A gift to another game
    // id only shows that it arrived. A purchase for oneself fires the prices for the whole count,
    // so 3 items at 100 gold each give 300.
    if (buyer != self || !item)
        return true;
    if (receiver != self) {
        ShowLobbyText(FormatText("对方已经收到您赠送的[%s]！", item.Name()).c_str());
        return true;
    }
    FireLobbyEvent("RECV_BUY_ITEM", item.Int(ITEM_DISPLAY), item.Name(),
                   static_cast<long>(count) * item.Int(ITEM_GOLD_PRICE),
                   static_cast<long>(count) * item.Int(ITEM_INGOT_PRICE), itemId, count);
    ShowLobbyText(item.Type() == ITEM_TYPE_MEMBERSHIP ? "恭喜您购买会员成功！" : "购买道具成功！");
    return true;
}

bool CLobbyService::OnBagItems(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    // Each 8-byte pair is an item id and its count, which replaces the count in the bag.
    while (in.Remaining() >= 8) {
        const std::uint32_t itemId = in.U32();
        const std::uint32_t count = in.U32();
        SetBagItem(itemId, count);
    }
    return true;
}

bool CLobbyService::OnItemUsed(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    ItemUsedRecord used;
    used.dwUserID = in.U32();
    used.dwItemID = in.U32();
    used.dwCount = in.U32();
    used.dwServerID = in.U32();
    const std::uint32_t itemId = used.dwItemID;
    // The record's count becomes the item's bag count as it stands; nothing is subtracted here.
    SetBagItem(itemId, used.dwCount);
    const CItemRow item = GetItemInfo(itemId);
    // Only gold and ingot cards grant anything: an extra item when the row names one, and a
    // message about the granted amount when it is non-zero.
    if (item && (item.Type() == ITEM_TYPE_GOLD_CARD || item.Type() == ITEM_TYPE_INGOT_CARD)) {
        if (item.Int(ITEM_GRANT_ITEM) != 0)
            AddBagItem(static_cast<std::uint32_t>(item.Int(ITEM_GRANT_ITEM)),
                       static_cast<std::uint32_t>(item.Int(ITEM_GRANT_COUNT)));
        if (item.Int(ITEM_GRANT_AMOUNT) != 0) {
            const char* format = item.Type() == ITEM_TYPE_GOLD_CARD
                                     ? "使用道具[%s]，获得了%d晶豆，打开银行可以查看当前晶豆数！"
                                     : "使用道具[%s]，获得了%d元宝，打开银行可以查看当前晶豆数！";
            ShowLobbyText(FormatText(format, item.Name(), item.Int(ITEM_GRANT_AMOUNT)).c_str());
        }
    }
    // The frame acts on what the item does to the user beyond the bag (a membership card).
    if (IMainFrameLink* frame = Frame())
        frame->OnItemUsed(used);
    return true;
}

bool CLobbyService::OnItemErrorText(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    const std::uint32_t errorId = in.U32();
    const std::uint16_t length = in.U16();
    // Four bytes of error id, a 16-bit length and the rest: the size must be the length plus 8.
    // Only the error id is shown, never the text.
    if (std::size_t{length} + 8 != size)
        return false;
    if (errorId != 0)
        FireLobbyEvent("SHOW_ERROR_ID_MESSAGE", errorId);
    return true;
}

bool CLobbyService::OnGiftReceived(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    in.Skip(4);
    const std::uint32_t receiver = in.U32();
    const std::uint32_t itemId = in.U32();
    const std::uint32_t count = in.U32();
    const std::string sender = CleanUserText(in.Text(32));
    // The frame receives every gift record, including gifts to other users, before the receiver
    // check.
    if (IMainFrameLink* frame = Frame())
        frame->OnItemGiftReceived(data, size);
    if (receiver != User().dwGameID)
        return true;
    // The bag grows by the count before the event, and the event needs the item to be in the
    // table.
    AddBagItem(itemId, count);
    if (const CItemRow item = GetItemInfo(itemId))
        FireLobbyEvent("RECV_SEND_ITEM", item.Int(ITEM_DISPLAY), item.Name(), itemId, sender.c_str(), count);
    return true;
}

bool CLobbyService::OnTradeItems(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    // Each 64-byte record is added in turn; the list is not cleared here first.
    while (in.Remaining() >= TradeItemRecord::kWireSize) {
        TradeItemRecord record;
        ReadRecord(in, record);
        AddTradeItem(record);
    }
    return true;
}

bool CLobbyService::OnTradeItem(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    TradeItemRecord record;
    ReadRecord(in, record);
    // A record with trade id 0 is not an offer and is dropped.
    if (record.dwTradeID != 0)
        AddTradeItem(record);
    return true;
}

bool CLobbyService::OnTradeItemWithdrawn(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    const std::uint32_t result = in.U32();
    const std::uint32_t tradeId = in.U32();
    // A non-zero result leaves the offer in place; only result 0 withdraws it.
    if (result != 0)
        return true;
    // The offer must be read before DeleteTradeItem removes it, or the seller's notice could not
    // name the item.
    const TradeItemRecord* offer = GetTradeItemInfo(tradeId);
    if (offer != nullptr && offer->dwSellerGameID == User().dwGameID) {
        if (const CItemRow item = GetItemInfo(offer->dwItemID))
            FireLobbyEvent("CHAT_RECV_MSG", "", FormatText("你拍卖的物品[%s]已经收回！", item.Name()).c_str(), 5);
    }
    DeleteTradeItem(tradeId);
    return true;
}

bool CLobbyService::OnTradeItemSold(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    const std::int64_t saleTime = in.I64();
    const std::uint32_t errorId = in.U32();
    const std::uint32_t tradeId = in.U32();
    const std::uint32_t buyer = in.U32();
    const std::uint32_t self = User().dwGameID;
    // 20 bytes: sale time, error id, trade id and buyer. An error is shown only to the buyer, and
    // the offer stays.
    if (errorId != 0) {
        if (buyer == self)
            FireLobbyEvent("SHOW_ERROR_ID_MESSAGE", errorId);
        return true;
    }
    // The seller is told of a sale to someone else, and the buyer receives the sale time as local
    // text. The offer is deleted whether or not it was known.
    if (const TradeItemRecord* offer = GetTradeItemInfo(tradeId)) {
        if (offer->dwSellerGameID == self && buyer != self) {
            const CItemRow item = GetItemInfo(offer->dwItemID);
            const std::string text =
                FormatText("你拍卖的物品[%s]已经卖出，晶豆已经存入你的银行！", item ? item.Name() : "");
            FireLobbyEvent("MESSAGE_BOX", "SELL_TRADE_ITEM", true, text.c_str());
        }
        if (buyer == self)
            FireLobbyEvent("RECV_TRADE_ITEM", tradeId, FormatLocalTime(saleTime, "%Y-%m-%d %H:%M:%S").c_str());
    }
    DeleteTradeItem(tradeId);
    return true;
}

bool CLobbyService::OnItemDrop(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    ItemDropRecord drop;
    ReadRecord(in, drop);
    if (drop.dwError != 0)
        return true;
    // The user's own box drops (kind id 0) wait until the script shows them.
    const bool ownBox = drop.dwWinnerUserID == User().dwUserID && drop.wKindID == 0;
    if (!ownBox) {
        ShowItemDrop(drop);
        return true;
    }
    // Drops of this user's own boxes queue in m_Drops. The animation event fires only when the
    // queue goes from empty to one, so a second drop waits behind the first.
    m_Drops.push_back(drop);
    if (m_Drops.size() == 1)
        FireLobbyEvent("SHOW_DROP_ITEM_ANIMATE", drop.dwBoxItemID == 10001);
    return true;
}

bool CLobbyService::OnHighQualityItems(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    while (in.Remaining() >= BigWinRecord::kWireSize) {
        BigWinRecord record;
        ReadRecord(in, record);
        // push_front puts the newest record first in m_BigWins, with the last one of this message
        // at the front.
        m_BigWins.push_front(record);
        AddBigWin(record);
    }
    return true;
}
