-- Items: the shop (the item table's items for sale), the bag (what the user holds, kept
-- by the lobby's "ADD_BAG_ITEM" / "UPDATE_BAG_ITEM"), the market of players' offers, and
-- the items that drop: treasure boxes that wait to be opened and the drops of games.

Items = {
    bag = {},        -- item id -> { name, icon, quality, count }
    bagRows = {},    -- room list of the bag: row -> item id
    shopRows = {},   -- row of the shop list -> item id
    offers = {},     -- trade id -> row of the market list
    searching = false,
    tradePage = 0,
    kTradePage = 12,
    hornType = 5,
    ticket = 12005,  -- the lucky wheel's ticket
}

-- The first character of a name (one or two bytes of GBK), shown on an item's tile.
function Items.Glyph(name)
    local text = tostring(name or "")
    local first = string.byte(text, 1)
    if not first then
        return ""
    end
    return string.sub(text, 1, first >= 0x81 and 2 or 1)
end

function Items.ShowTile(tile, item)
    tile:SetImage(Ui.ItemTile(item and item.quality))
    Ui.SetText(tile:FindChild("Glyph"), item and Items.Glyph(item.name) or "")
end

local function Price(item)
    if (item.goldPrice or 0) > 0 then
        return string.format("%s 晶豆", Ui.Comma(item.goldPrice))
    end
    return string.format("%s 元宝", Ui.Comma(item.ingotPrice or 0))
end

-- --- the shop -------------------------------------------------------------------------------

local shop = Ui.Layout("ShopPanel.layout")
local shopList = shop:FindChild("Items")
shopList:AddColumn("道具", 0.4)
shopList:AddColumn("价格", 0.3)
shopList:AddColumn("已有", 0.22)

local function ChosenShopItem()
    local row = shopList:GetSelectedRow()
    return row >= 0 and Ui.Item(shopList:GetRowData(row)) or nil
end

local function ShowShopItem()
    local item = ChosenShopItem()
    Items.ShowTile(shop:FindChild("Tile"), item)
    Ui.SetText(shop:FindChild("Name"), item and item.name or "")
    shop:FindChild("Price"):SetText(item and Price(item) or "")
    Ui.SetText(shop:FindChild("Description"), item and item.description or "")
    local count = tonumber(shop:FindChild("Count"):GetText()) or 1
    if item then
        local unit = (item.goldPrice or 0) > 0 and item.goldPrice or (item.ingotPrice or 0)
        shop:FindChild("Total"):SetText(string.format("合计 %s %s", Ui.Comma(unit * count),
                                                      (item.goldPrice or 0) > 0 and "晶豆" or "元宝"))
    else
        shop:FindChild("Total"):SetText("")
    end
end

local function ListShop(select)
    shopList:ClearItems()
    local index = 0
    while true do
        local name, _, _, id, _, _, _, _, _, _, _, quality, _, inShop = GetItemInfoByIndex(index)
        if not name then
            break
        end
        local item = Ui.Item(id)
        if item and item.forSale and item.inShop then
            local row = shopList:AddRow(id)
            shopList:SetCell(row, 0, item.name)
            shopList:SetCell(row, 1, Price(item))
            shopList:SetCell(row, 2, tostring(GetMyPropertyCount(id) or 0))
            if id == select or (select == nil and row == 0) then
                shopList:SetSelectedRow(row)
            end
        end
        index = index + 1
    end
    ShowShopItem()
end

Ui.Only(shop:FindChild("Count"))
Ui.Only(shop:FindChild("Gift"))
shopList:Subscribe("SelectionChanged", function() ShowShopItem() return false end)
shop:FindChild("Count"):Subscribe("TextChanged", function() ShowShopItem() return false end)

Ui.On(shop, "Buy", function()
    local item = ChosenShopItem()
    if not item then
        Dialogs.Message("请先选择要购买的道具。", { seconds = 5 })
        return
    end
    local count = math.max(1, tonumber(shop:FindChild("Count"):GetText()) or 1)
    local gift = tonumber(shop:FindChild("Gift"):GetText())
    Ui.Trace("shop buy %d x%d", item.id, count)
    if gift then
        BuyShopItem(item.id, count, gift)
    else
        BuyShopItem(item.id, count)
    end
end)
Ui.On(shop, "ShowBag", function() Ui.OpenPanel("Bag") end)

function Items.OpenShop(itemId)
    Ui.OpenPanel("Shop", itemId)
end

Ui.RegisterPanel("Shop", shop, function(itemId) ListShop(itemId) end)
Ui.panels.Shop.places = { "Items", "Count", "Buy" }

Ui.Handle("RECV_BUY_ITEM", function(quality, name, gold, ingots, itemId, count)
    Ui.Trace("bought %s x%d", name or "", tonumber(count) or 0)
    if Ui.IsPanelOpen("Shop") then
        ListShop(itemId)
    end
end)

Ui.Handle("RECV_SEND_ITEM", function(quality, name, itemId, sender, count)
    local text = string.format("%s 赠送给您 %d 个 [%s]，已放入背包。", sender or "", tonumber(count) or 0, name or "")
    Chat.AddLine(text, 5)
    Dialogs.Message(text, { seconds = 30 })
end)

-- --- the bag ---------------------------------------------------------------------------------

local bag = Ui.Layout("BagPanel.layout")
local bagList = bag:FindChild("Items")
bagList:AddColumn("道具", 0.46)
bagList:AddColumn("数量", 0.2)
bagList:AddColumn("绑定", 0.26)
local hours = bag:FindChild("Hours")
for _, h in ipairs({ 12, 24, 48, 72 }) do
    hours:AddItem(string.format("%d 小时", h), h)
end
hours:SetSelectedIndex(1)

local function ChosenBagItem()
    local row = bagList:GetSelectedRow()
    return row >= 0 and bagList:GetRowData(row) or nil
end

local function ShowBagItem()
    local id = ChosenBagItem()
    local item = id and Ui.Item(id)
    Items.ShowTile(bag:FindChild("Tile"), item)
    Ui.SetText(bag:FindChild("Name"), item and item.name or "")
    bag:FindChild("Held"):SetText(id and string.format("拥有 %d 个", Items.bag[id] and Items.bag[id].count or 0) or "")
    Ui.SetText(bag:FindChild("Description"), item and item.description or "")
    bag:FindChild("Sell"):SetEnabled(item ~= nil and not item.bound)
    bag:FindChild("Use"):SetEnabled(item ~= nil)
    bag:FindChild("Tile"):SetVisible(item ~= nil)
end

local function ListBag()
    local chosen = ChosenBagItem()
    if not chosen then
        -- The first item is chosen to begin with.
        local first = nil
        for id in pairs(Items.bag) do
            first = (first == nil or id < first) and id or first
        end
        chosen = first
    end
    bagList:ClearItems()
    local ids = {}
    for id in pairs(Items.bag) do
        table.insert(ids, id)
    end
    table.sort(ids)
    for _, id in ipairs(ids) do
        local entry = Items.bag[id]
        local item = Ui.Item(id)
        local row = bagList:AddRow(id)
        bagList:SetCell(row, 0, entry.name)
        bagList:SetCell(row, 1, tostring(entry.count))
        bagList:SetCell(row, 2, item and item.bound and "绑定" or "")
        if id == chosen then
            bagList:SetSelectedRow(row)
        end
    end
    ShowBagItem()
end

function Items.Horns()
    local count = 0
    for id, entry in pairs(Items.bag) do
        local item = Ui.Item(id)
        if item and item.kind == Items.hornType then
            count = count + entry.count
        end
    end
    return count
end

local function BagChanged(itemId, icon, name, quality, count)
    local number = tonumber(count) or 0
    if number < 1 and Items.bag[itemId] then
        Items.bag[itemId] = nil
    elseif number >= 1 or not Items.bag[itemId] then
        Items.bag[itemId] = { name = name or "", icon = icon, quality = quality, count = number }
    end
    Chat.ShowHorns(Items.Horns())
    if Wheel then
        Wheel.ShowTickets()
    end
    if Ui.IsPanelOpen("Bag") then
        ListBag()
    end
end

Ui.Handle("ADD_BAG_ITEM", BagChanged)
Ui.Handle("UPDATE_BAG_ITEM", BagChanged)

Ui.Only(bag:FindChild("Count"))
Ui.Only(bag:FindChild("Price"))
bagList:Subscribe("SelectionChanged", function() ShowBagItem() return false end)
Ui.On(bag, "Use", function()
    local id = ChosenBagItem()
    if id then
        Ui.Trace("use item %d", id)
        UseBagItem(id)
    end
end)
Ui.On(bag, "Sell", function()
    local id = ChosenBagItem()
    local price = tonumber(bag:FindChild("Price"):GetText()) or 0
    if not id then
        return
    end
    if price <= 0 then
        Dialogs.Message("请输入出售的单价！", { seconds = 10 })
        return
    end
    local index = hours:GetSelectedIndex()
    SellItem(id, tonumber(bag:FindChild("Count"):GetText()) or 0, price, index >= 0 and hours:GetItemData(index) or 24, 0)
end)

Ui.RegisterPanel("Bag", bag, function() ListBag() end)

-- --- the market ------------------------------------------------------------------------------

local trade = Ui.Layout("TradePanel.layout")
local offers = trade:FindChild("Offers")
offers:AddColumn("物品", 0.24)
offers:AddColumn("数量", 0.1)
offers:AddColumn("单价", 0.16)
offers:AddColumn("卖家", 0.22)
offers:AddColumn("剩余时间", 0.2)

local function OfferRow(tradeId)
    local itemId, name, icon, price, hoursTotal, seller, count, hoursLeft, minutesLeft, quality, own =
        GetTradeItemInfo(tradeId)
    if not itemId then
        return
    end
    local row = offers:AddRow(tradeId)
    offers:SetCell(row, 0, name)
    offers:SetCell(row, 1, tostring(count))
    offers:SetCell(row, 2, Ui.Comma(price))
    offers:SetCell(row, 3, own and "（我）" or seller)
    offers:SetCell(row, 4, hoursLeft >= 0 and string.format("%d小时%d分", hoursLeft, minutesLeft) or "已结束")
    Items.offers[tradeId] = row
end

local function ShowOffers(page)
    local total = GetMaxTradeItem(Items.searching)
    local pages = math.max(1, math.ceil(total / Items.kTradePage))
    Items.tradePage = math.max(0, math.min(page, pages - 1))
    offers:ClearItems()
    Items.offers = {}
    if Items.searching then
        RefreshTradeSearchResult(Items.tradePage, Items.kTradePage)
    else
        RefreshTradeItems(Items.tradePage, Items.kTradePage)
    end
    trade:FindChild("Count"):SetText(total > 0 and string.format("共 %d 件", total) or
                                     (Items.searching and "没有找到这样的物品" or "暂时没有玩家拍卖物品"))
    trade:FindChild("Page"):SetText(string.format("%d / %d", Items.tradePage + 1, pages))
end

Ui.Handle("REFRESH_ADD_TRADE_ITEM", function(tradeId)
    OfferRow(tradeId)
end)

local function RefreshOffers()
    if Ui.IsPanelOpen("Trade") then
        ShowOffers(Items.tradePage)
    end
end

Ui.Handle("ADD_TRADE_ITEM", RefreshOffers)
Ui.Handle("DEL_TRADE_ITEM", RefreshOffers)
Ui.Handle("UPDATE_TRADE_ITEM", function(tradeId)
    local row = Items.offers[tradeId]
    if row and Ui.IsPanelOpen("Trade") then
        local _, _, _, _, _, _, _, hoursLeft, minutesLeft = GetTradeItemInfo(tradeId)
        if hoursLeft then
            offers:SetCell(row, 4, string.format("%d小时%d分", hoursLeft, minutesLeft))
        end
    end
end)
Ui.Handle("REFRESH_ALL_TRADE_ITEM_TIME", RefreshOffers)

Ui.Handle("RECV_TRADE_ITEM", function(tradeId, time)
    Dialogs.Message(string.format("购买成功，物品已放入您的背包。（%s）", time or ""), { seconds = 10 })
end)

Ui.On(trade, "Find", function()
    local text = Ui.Input(trade:FindChild("Search"))
    Items.searching = text ~= ""
    if Items.searching then
        TradeSearch(text)
    end
    ShowOffers(0)
end)
Ui.On(trade, "All", function()
    Items.searching = false
    trade:FindChild("Search"):SetText("")
    ShowOffers(0)
end)
Ui.On(trade, "PrevPage", function() ShowOffers(Items.tradePage - 1) end)
Ui.On(trade, "NextPage", function() ShowOffers(Items.tradePage + 1) end)

local function ChosenOffer()
    local row = offers:GetSelectedRow()
    return row >= 0 and offers:GetRowData(row) or nil
end

Ui.On(trade, "Buy", function()
    local tradeId = ChosenOffer()
    if tradeId then
        BuyTradeItem(tradeId)
    end
end)
Ui.On(trade, "Withdraw", function()
    local tradeId = ChosenOffer()
    if tradeId then
        CancleTradeItem(tradeId)
    end
end)

Ui.RegisterPanel("Trade", trade, function()
    RequestTradeItems()
    ShowOffers(0)
end)

-- --- drops -----------------------------------------------------------------------------------

local drop = Ui.Layout("DropNotice.layout")

Ui.Handle("SHOW_DROP_ITEM_ANIMATE", function(boxId)
    local box = Ui.Item(boxId)
    Items.ShowTile(drop:FindChild("Tile"), box or { quality = 3, name = "箱" })
    drop:ShowInFront()  -- it waits; the keyboard stays where the user types
end)

Ui.On(drop, "Open", function()
    drop:Hide()
    ShowMyDropItem()
    ShowNextDropItem()
end)
Ui.On(drop, "Later", function() drop:Hide() end)

Ui.Handle("TEASURE_BOX_DROP_ITEM", function(quality, name, itemId, winner, boxCount, value, own)
    if own then
        Dialogs.Message(string.format("打开宝箱，获得 [%s] ×%d！", name or "", math.max(1, tonumber(value) or 1)),
                        { title = "宝箱" })
    else
        Chat.AddLine(string.format("%s 打开宝箱获得了 [%s]", winner or "", name or ""), 4)
    end
end)

Ui.Handle("TEASURE_BOX_DROP_GOLD", function(ingots, winner, boxCount, value, own)
    local text = string.format("%s %s", Ui.Comma(tonumber(value) or 0), ingots and "元宝" or "晶豆")
    if own then
        Dialogs.Message("打开宝箱，获得 " .. text .. "！", { title = "宝箱" })
    else
        Chat.AddLine(string.format("%s 打开宝箱获得了 %s", winner or "", text), 4)
    end
end)

Ui.Handle("GAME_END_DROP_ITEM", function(quality, name, itemId, winner, value, own, room)
    local where = (room and room ~= "") and ("在" .. room) or ""
    local text = string.format("%s%s获得了掉落的 [%s]", own and "您" or (winner or ""), where, name or "")
    Chat.AddLine(text, own and 5 or 4)
    if own then
        Dialogs.Message(text .. "！", { seconds = 10 })
    end
end)

Ui.Handle("LOGON_SUCCESS", function()
    Items.bag = {}
    Chat.ShowHorns(0)
    drop:Hide()
end)
