/*
 * Implements the script functions for items, the shop and player trading, and registers them with
 * the script state. Item lookups push a fixed run of values built from the item table. Buying,
 * selling, using and paging calls pass their arguments to the lobby service, some after checking
 * that the item exists. A separate helper asks the script for an item quality's colour text.
 */
#include "lobby/scriptapi/ItemsShopTradeLuaApi.h"

#include "lobby/service/ItemTable.h"
#include "lobby/service/LobbyService.h"
#include "lobby/scriptapi/LuaApiSupport.h"
#include "lobby/SelfUserRecord.h"
#include "platform/skarn/ScriptManager.h"

#include <limits>

using LuaPlus::LuaStack;
using LuaPlus::LuaState;

namespace {

// Reinterprets the integer argument as 32 bits unsigned, so -1 becomes 4294967295.
std::uint32_t Unsigned(const LuaStack& args, int index)
{
    return static_cast<std::uint32_t>(args[index].GetInteger());
}

// The 14 values of an item.
int PushItem(LuaState* state, const CItemRow& item)
{
    // Pushes the 14 values in a fixed order; the script reads them by position. Three flag bits
    // give the three boolean values.
    const std::int32_t flags = item.Int(ITEM_FLAGS);
    state->PushString(item.Name());
    state->PushString(item.Text(ITEM_ICON));
    state->PushString(item.Text(ITEM_DESCRIPTION));
    state->PushInteger(item.Id());
    state->PushInteger(item.Type());
    state->PushInteger(item.Int(ITEM_INGOT_PRICE));
    state->PushInteger(item.Int(ITEM_GOLD_PRICE));
    state->PushInteger(item.Int(5));
    state->PushInteger(item.Int(8));
    state->PushInteger(item.Int(ITEM_GRANT_COUNT));
    state->PushBoolean((flags & ITEM_FLAG_SHOP_1) != 0);
    state->PushInteger(item.Int(ITEM_DISPLAY));
    state->PushBoolean((flags & ITEM_FLAG_BOUND) != 0);
    state->PushBoolean((flags & ITEM_FLAG_SHOP_2) != 0);
    return 14;
}

// A page of a list: (page × page size, page size), nothing for a page outside the list's
// reach.
template <void (CLobbyService::*Refresh)(std::uint32_t, std::uint32_t)>
int RefreshPage(LuaState* state)
{
    LuaStack args(state);
    const std::int64_t page = args[1].GetInteger();
    const std::int64_t size = args[2].GetInteger();
    // Computed in 64 bits so the product of two integers cannot overflow; for example, page 3 with
    // size 20 asks for 20 rows starting at 60. A negative value, or a start past the 32-bit range,
    // asks for nothing.
    const std::int64_t start = page * size;
    if (page < 0 || size < 0 || start > std::numeric_limits<std::uint32_t>::max())
        return 0;
    (ScriptLobbyService().*Refresh)(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(size));
    return 0;
}

int GetItemInfoByID(LuaState* state)
{
    const CItemRow item = GetItemInfo(Unsigned(LuaStack(state), 1));
    return item ? PushItem(state, item) : 0;
}

int GetItemInfoByIndex(LuaState* state)
{
    const int index = LuaStack(state)[1].GetInteger();
    CDBCFile& table = GetItemTable();
    // An index outside the table pushes nothing rather than reading past the rows.
    if (index < 0 || index >= table.GetRecordCount())
        return 0;
    const CItemRow item(table.GetField(index, 0));
    return item ? PushItem(state, item) : 0;
}

int GetTradeItemInfo(LuaState* state)
{
    const TradeItemRecord* offer = ScriptLobbyService().GetTradeItemInfo(Unsigned(LuaStack(state), 1));
    const CItemRow item = offer != nullptr ? GetItemInfo(offer->dwItemID) : CItemRow();
    if (!item)
        return 0;
    // Splits the remaining seconds into whole hours and leftover minutes; for example, 7384 s
    // gives 2 and 3. An offer that has ended gives negative values truncated toward zero, so -90 s
    // gives 0 and -1.
    const std::int64_t span = offer->tEndTime - ScriptWallTime();
    const std::int64_t hours = span / 3600;
    const std::int64_t minutes = span / 60 - hours * 60;
    state->PushNumber(offer->dwItemID);
    state->PushString(item.Name());
    state->PushString(item.Text(ITEM_ICON));
    state->PushNumber(offer->dwSortValue);
    state->PushNumber(offer->dwValue8);
    state->PushString(offer->szText);
    state->PushNumber(offer->dwValue6);
    state->PushNumber(static_cast<double>(hours));
    state->PushNumber(static_cast<double>(minutes));
    state->PushInteger(item.Int(ITEM_DISPLAY));
    // The eleventh value is true when the seller is the signed-in user, compared by game ID.
    state->PushBoolean(offer->dwSellerGameID == GetSelfUserRecord().dwGameID);
    state->PushNumber(offer->dwSellerGameID);
    return 12;
}

int BuyShopItem(LuaState* state)
{
    LuaStack args(state);
    const std::uint32_t itemId = Unsigned(args, 1);
    const int count = args[2].GetInteger();
    // The third argument names a receiver only when it is an integer; otherwise 0 is passed.
    const std::uint32_t receiver = args[3].IsInteger() ? Unsigned(args, 3) : 0;
    if (GetItemInfo(itemId))
        ScriptLobbyService().BuyShopItem(itemId, count < 1 ? 1 : static_cast<std::uint32_t>(count), receiver);
    return 0;
}

int BuyTradeItem(LuaState* state)
{
    ScriptLobbyService().BuyTradeItem(Unsigned(LuaStack(state), 1));
    return 0;
}

int CancleTradeItem(LuaState* state)
{
    ScriptLobbyService().CancleTradeItem(Unsigned(LuaStack(state), 1));
    return 0;
}

int SellItem(LuaState* state)
{
    LuaStack args(state);
    ScriptLobbyService().SellItem(Unsigned(args, 1), Unsigned(args, 2), Unsigned(args, 3), Unsigned(args, 4),
                                  Unsigned(args, 5));
    return 0;
}

int UseBagItem(LuaState* state)
{
    const std::uint32_t itemId = Unsigned(LuaStack(state), 1);
    if (GetItemInfo(itemId))
        ScriptLobbyService().UseBagItem(itemId);
    return 0;
}

int GetMaxShopItem(LuaState* state)
{
    const int kind = LuaStack(state)[1].GetInteger();
    CDBCFile& table = GetItemTable();
    int count = 0;
    // Stops at the first invalid row and then pushes nothing, not a partial count.
    for (std::int32_t row = 0; row < table.GetRecordCount(); ++row) {
        const CItemRow item(table.GetField(row, 0));
        if (!item)
            return 0;
        const std::int32_t flags = item.Int(ITEM_FLAGS);
        // An item counts only when both shop flags are set and it has a price in the chosen
        // currency: gold for kind 1, ingots for kind 2. Any other kind counts nothing.
        const bool inShop = (flags & ITEM_FLAG_SHOP_1) != 0 && (flags & ITEM_FLAG_SHOP_2) != 0;
        if (inShop && ((kind == 1 && item.Int(ITEM_GOLD_PRICE) > 0) || (kind == 2 && item.Int(ITEM_INGOT_PRICE) > 0)))
            ++count;
    }
    state->PushInteger(count);
    return 1;
}

int GetMyPropertyCount(LuaState* state)
{
    state->PushNumber(ScriptLobbyService().GetMyPropertyCount(Unsigned(LuaStack(state), 1)));
    return 1;
}

int TradeSearch(LuaState* state)
{
    state->PushNumber(ScriptLobbyService().TradeSearch(LuaStack(state)[1].GetString()));
    return 1;
}

int GetMaxTradeItem(LuaState* state)
{
    state->PushNumber(ScriptLobbyService().GetMaxTradeItem(LuaStack(state)[1].GetBoolean()));
    return 1;
}

int ShowMyDropItem(LuaState* /*state*/)
{
    ScriptLobbyService().ShowMyDropItem();
    return 0;
}

int ShowNextDropItem(LuaState* /*state*/)
{
    ScriptLobbyService().ShowNextDropItem();
    return 0;
}

constexpr LuaFunctionRow kItemsShopTradeFunctions[] = {
    {"GetItemInfoByID", Checked<"i", GetItemInfoByID>},
    {"GetItemInfoByIndex", Checked<"i", GetItemInfoByIndex>},
    {"GetTradeItemInfo", Checked<"i", GetTradeItemInfo>},
    {"BuyShopItem", Checked<"i", BuyShopItem>},
    {"BuyTradeItem", Checked<"i", BuyTradeItem>},
    {"CancleTradeItem", Checked<"i", CancleTradeItem>},
    {"SellItem", Checked<"i...i", SellItem>},
    {"UseBagItem", Checked<"i", UseBagItem>},
    {"RefreshTradeItems", Checked<"ii", RefreshPage<&CLobbyService::RefreshTradeItems>>},
    {"GetMaxShopItem", GetMaxShopItem},
    {"GetMyPropertyCount", Checked<"i", GetMyPropertyCount>},
    {"RefreshTradeSearchResult", Checked<"ii", RefreshPage<&CLobbyService::RefreshTradeSearchResult>>},
    {"TradeSearch", Checked<"s", TradeSearch>},
    {"ShowMyDropItem", ShowMyDropItem},
    {"GetMaxTradeItem", Checked<"b", GetMaxTradeItem>},
    {"ShowNextDropItem", ShowNextDropItem},
};

}  // namespace

// The colour text comes from the script function Lua_GetQulityColorStr and keeps at most 255
// characters. It is empty when there is no script system.
std::string GetQualitColorString(int quality)
{
    char colour[256] = {};
    Skarn::IScriptManager* scripts = Skarn::getScriptSys();
    if (scripts != nullptr)
        scripts->CallLuaFunction("Lua_GetQulityColorStr", "i:s", quality, colour, sizeof colour);
    return colour;
}

void RegisterItemsShopTradeLuaApi(LuaState* state)
{
    RegisterLuaFunctions(state, kItemsShopTradeFunctions);
}
