-- The three rank boards (level, gold, ingots), the big wins of the lucky wheel and the
-- high-quality drops, and the top winners.

Boards = {
    lists = {},      -- board index (0 level, 1 gold, 2 ingots) -> its list
    winners = {},    -- top winners already shown
}

local screen = Lobby.screen
local tabs = screen:FindChild("Boards")
local news = screen:FindChild("News")

local boards = {
    { name = "LevelBoard", title = "等级榜", value = "等级" },
    { name = "GoldBoard", title = "财富榜", value = "晶豆" },
    { name = "IngotBoard", title = "元宝榜", value = "元宝" },
}

for index, board in ipairs(boards) do
    local page = CreateWindow("DefaultWindow", board.name)
    page:SetText(board.title)
    local list = page:CreateChild("MultiColumnList", "List")
    list:SetProperty("Area", "{{0,4},{0,4},{1,-4},{1,-4}}")
    list:AddColumn("名次", 0.2)
    list:AddColumn("玩家", 0.46)
    list:AddColumn(board.value, 0.3)
    tabs:AddTab(page)
    Boards.lists[index - 1] = list
end
tabs:SetSelectedTab(1)

function Boards.Request()
    RequestLevelBoard()
    RequestGoldBoard()
    RequestYuanBaoBoard()
end

local function AddEntry(board, name, value)
    local list = Boards.lists[board]
    if not list then
        return
    end
    local row = list:AddRow()
    list:SetCell(row, 0, tostring(row + 1))
    list:SetCell(row, 1, name or "")
    list:SetCell(row, 2, value)
end

Ui.Handle("RANK_BOARD_CLEAR", function(board)
    local list = Boards.lists[board]
    if list then
        list:ClearItems()
    end
end)

Ui.Handle("LEVEL_RANK_BOARD_ADD_ITEM", function(first, level, name)
    AddEntry(0, name, tostring(level))
end)

Ui.Handle("GOLD_RANK_BOARD_ADD_ITEM", function(first, figure, name)
    AddEntry(1, name, Ui.Comma(Ui.Number(figure) or 0))
end)

Ui.Handle("YUANBAO_RANK_ADD_ITEM", function(first, figure, name)
    AddEntry(2, name, Ui.Comma(Ui.Number(figure) or 0))
end)

-- --- news --------------------------------------------------------------------------------

local function AddNews(text, colour)
    local index = news:InsertItem(0, text)
    news:SetItemColour(index, colour or 0xFF22303F)
    while news:GetItemCount() > 100 do
        news:RemoveItem(news:GetItemCount() - 1)
    end
end

Ui.Handle("DEL_ALL_HIGH_QUALITY_ITEM", function()
    news:ClearItems()
end)

Ui.Handle("ADD_HIGH_QUALITY_ITEM", function(name, description, time)
    AddNews(string.format("%s  %s 获得 %s", time or "", name or "", description or ""), 0xFFD35400)
end)

-- The lobby announces each top winner three times in a row; the list shows each once.
Ui.Handle("TOP_WIN_SCORE", function(winner, date, first, second)
    local key = table.concat({ tostring(winner), tostring(date), tostring(first), tostring(second) }, "|")
    if Boards.winners[key] then
        return
    end
    Boards.winners[key] = true
    AddNews(string.format("%s  %s 赢得 %s 晶豆", date or "", winner or "", Ui.Comma(tonumber(first) or 0)), 0xFF2C5F96)
end)

-- The boards and the news are the platform's, not the user's: they stay across log-ons (the
-- lobby asks for a board again only some minutes after the last time; "RANK_BOARD_CLEAR"
-- comes before a board's new entries).
