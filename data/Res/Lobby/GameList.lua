-- The game list: a tree of game types and their games, the recently played rooms and the
-- matches; the chosen game's rooms (training, ordinary and match rooms) in the tree and in
-- the room list beside it, with their online counts.

GameList = {
    types = {},     -- type id -> { item = tree id, name = ... }
    games = {},     -- kind id -> { item = tree id, name = ..., online = ..., type = ... }
    nodes = {},     -- tree id -> { kind = "type" | "game" | "room" | "group", ... }
    rows = {},      -- room key (kind id * 65536 + server id) -> room list row of the shown page
    roomList = {},  -- the shown game's rooms, in the order they were listed
    roomByKey = {}, -- room key -> room
    groupCounts = {}, -- tree id of a group -> rooms listed in it
    page = 0,
    roomItems = {}, -- tree ids of the shown game's room groups
    shown = nil,    -- kind id of the game whose rooms are shown
    listing = nil,  -- "rooms" while a game's rooms arrive, "matches" while the matches do
    group = nil,    -- tree id of the group the arriving rooms go under
    recent = nil,   -- tree id of the recently played rooms
    matches = nil,  -- tree id of the matches
    total = 0,
}

local screen = Lobby.screen
local tree = screen:FindChild("GameTree")
local rooms = screen:FindChild("RoomList")
local panel = screen:FindChild("RoomsPanel")

rooms:AddColumn("房间", 0.34)
rooms:AddColumn("在线", 0.13)
rooms:AddColumn("底分", 0.13)
rooms:AddColumn("最低晶豆", 0.16)
rooms:AddColumn("状态", 0.21)

local function Key(kindId, serverId)
    return (tonumber(kindId) or 0) * 65536 + (tonumber(serverId) or 0)
end

local function Figure(value)
    if type(value) == "number" then
        return Ui.Comma(value)
    end
    return tostring(value or "")
end

local function RoomState(online, busy)
    return busy and "繁忙" or ((tonumber(online) or 0) > 0 and "正常" or "空闲")
end

local function GameText(game)
    return string.format("%s  (%d)", game.name, game.online or 0)
end

-- --- the tree ------------------------------------------------------------------------------

function GameList.Clear()
    tree:ClearItems()
    rooms:ClearItems()
    GameList.types, GameList.games, GameList.nodes, GameList.rows, GameList.roomItems = {}, {}, {}, {}, {}
    GameList.roomList, GameList.roomByKey, GameList.groupCounts = {}, {}, {}
    GameList.shown, GameList.recent, GameList.matches, GameList.total = nil, nil, nil, 0
    Ui.SetText(panel:FindChild("GameName"), "请在左侧选择游戏")
    panel:FindChild("GameName"):SetProperty("TooltipText", "")
    for _, name in ipairs({ "Page", "PrevPage", "NextPage" }) do
        panel:FindChild(name):SetVisible(false)
    end
end

local function AddNode(parent, text, node)
    local id = tree:AddTreeItem(parent or 0, text)
    if id ~= 0 then
        GameList.nodes[id] = node
    end
    return id
end

Ui.Handle("ADD_GAME_TYPE", function(name, typeId, display, count)
    if typeId == 100 or GameList.types[typeId] then
        return -- user services have no games to list
    end
    if typeId == 101 then
        GameList.recent = AddNode(0, name, { kind = "recent" })
        GameList.types[typeId] = { item = GameList.recent, name = name }
        return
    end
    local item = AddNode(0, name, { kind = "type", type = typeId })
    GameList.types[typeId] = { item = item, name = name }
end)

Ui.Handle("ADD_GAME_KIND", function(name, kindId, display, online, matchFlag, typeId)
    local game = GameList.games[kindId]
    if game then
        game.online = tonumber(online) or 0
        tree:SetTreeItemText(game.item, GameText(game))
        return
    end
    local owner = GameList.types[typeId]
    if not owner then
        owner = { item = AddNode(0, "其他游戏", { kind = "type", type = typeId }), name = "其他游戏" }
        GameList.types[typeId] = owner
    end
    game = { name = name, online = tonumber(online) or 0, type = typeId }
    game.item = AddNode(owner.item, GameText(game), { kind = "game", kindId = kindId })
    GameList.games[kindId] = game
end)

Ui.Handle("EXPAND_GAME_TYPE", function(typeId)
    local owner = GameList.types[typeId]
    if owner then
        tree:ExpandTreeItem(owner.item, true)
    end
end)

Ui.Handle("GAME_KIND_FINISH", function()
    local count = 0
    for _ in pairs(GameList.games) do
        count = count + 1
    end
    -- The matches of every game, under a node of their own.
    GameList.matches = AddNode(0, "比赛专区", { kind = "matches" })
    GameList.listing, GameList.group = "matches", GameList.matches
    UpdateAllMatchServer(0)
    GameList.listing = nil
    Ui.Trace("game list %d games", count)
    GameList.TracePlaces()
end)

-- Where the shown games and matches lie ("place game10 ...", "place matches ...", "place
-- matchgroup10 ...", "place match3 ..."), once the tree has been drawn (a tree not drawn yet
-- knows no places: asked again a little later). Only when places are traced.
function GameList.TracePlaces()
    if not Ui.tracePlaces then
        return
    end
    local tries = 0
    local function Trace()
        local traced = false
        local function Place(name, item)
            local left, top, right, bottom = tree:GetTreeItemRect(item)
            if left then
                traced = true
                Ui.Trace("place %s %d %d %d %d", name, left, top, right, bottom)
            end
        end
        for kindId, game in pairs(GameList.games) do
            Place("game" .. kindId, game.item)
        end
        for id, node in pairs(GameList.nodes) do
            if node.kind == "matches" then
                Place("matches", id)
            elseif node.kind == "group" and node.matchKind then
                Place("matchgroup" .. node.matchKind, id)
            elseif node.kind == "match" then
                Place("match" .. node.serverId, id)
            end
        end
        tries = tries + 1
        if not traced and tries < 20 then
            SetTimer(250, Trace)
        end
    end
    SetTimer(300, Trace)
end

Ui.Handle("ADD_RECENT_SERVER_ITEM", function(index, kindId, gameName, serverId, first, second, third, online)
    if not GameList.recent then
        GameList.recent = AddNode(0, "最近玩过", { kind = "recent" })
    end
    if index == 0 then
        -- A new listing: the previous rooms go.
        for id, node in pairs(GameList.nodes) do
            if node.recent then
                tree:RemoveTreeItem(id)
                GameList.nodes[id] = nil
            end
        end
    end
    AddNode(GameList.recent, string.format("%s · %d号房", gameName, serverId),
            { kind = "room", kindId = kindId, serverId = serverId, recent = true })
end)

-- --- a game's rooms --------------------------------------------------------------------------
-- A game may have thousands of rooms: they are kept in a table, and the room list shows
-- one page of them; the tree shows the first rooms of each group.

local kPageSize = 40
local kTreeRooms = 30

local function ShowPage(page)
    local list = GameList.roomList
    local pages = math.max(1, math.ceil(#list / kPageSize))
    GameList.page = math.max(0, math.min(page, pages - 1))
    rooms:ClearItems()
    GameList.rows = {}
    local first = GameList.page * kPageSize + 1
    for i = first, math.min(#list, first + kPageSize - 1) do
        local room = list[i]
        local row = rooms:AddRow(room.key)
        rooms:SetCell(row, 0, room.name)
        rooms:SetCell(row, 1, tostring(room.online))
        rooms:SetCell(row, 2, Figure(room.first))
        rooms:SetCell(row, 3, Figure(room.second))
        rooms:SetCell(row, 4, room.status)
        GameList.rows[room.key] = row
    end
    panel:FindChild("Page"):SetText(string.format("%d / %d", GameList.page + 1, pages))
    panel:FindChild("PrevPage"):SetEnabled(GameList.page > 0)
    panel:FindChild("NextPage"):SetEnabled(GameList.page < pages - 1)
    for _, name in ipairs({ "Page", "PrevPage", "NextPage" }) do
        panel:FindChild(name):SetVisible(pages > 1)
    end
end

local function AddRoom(kindId, serverId, name, online, first, second, status, match)
    local room = { key = Key(kindId, serverId), kindId = kindId, serverId = serverId, name = name,
                   online = tonumber(online) or 0, first = first, second = second, status = status, match = match }
    table.insert(GameList.roomList, room)
    GameList.roomByKey[room.key] = room
    local group = GameList.groupCounts[GameList.group] or 0
    GameList.groupCounts[GameList.group] = group + 1
    if group < kTreeRooms then
        AddNode(GameList.group, name, { kind = "room", kindId = kindId, serverId = serverId, game = kindId })
    elseif group == kTreeRooms then
        AddNode(GameList.group, "更多房间请见右侧房间列表…", { kind = "more", game = kindId })
    end
end

local function BeginGroup(text)
    local game = GameList.games[GameList.shown]
    if game then
        GameList.group = AddNode(game.item, text, { kind = "group", game = GameList.shown })
        table.insert(GameList.roomItems, GameList.group)
    end
end

function GameList.ShowGame(kindId)
    local game = GameList.games[kindId]
    if not game then
        return
    end
    -- A game chosen while a room is on screen: its rooms are in the lobby's tab.
    if Room and Room.shown then
        Room.ShowLobby()
    end
    -- The previous game's room groups go, with their rooms; the types, the games and the
    -- matches stay (their nodes have no game).
    for _, id in ipairs(GameList.roomItems) do
        tree:RemoveTreeItem(id)
    end
    if GameList.shown then
        for id, node in pairs(GameList.nodes) do
            if node.game == GameList.shown then
                GameList.nodes[id] = nil
            end
        end
    end
    GameList.roomItems, GameList.roomList, GameList.roomByKey, GameList.groupCounts = {}, {}, {}, {}
    GameList.shown = kindId
    -- The game's short description beside its name, its rules in the tooltip.
    local kind, rule = GetGameHelpShortDes(kindId)
    local name = panel:FindChild("GameName")
    Ui.SetText(name, kind and string.format("%s · %s", game.name, kind) or game.name)
    name:SetProperty("TooltipText", rule or "")
    GameList.listing, GameList.group = "rooms", game.item
    UpdateAllServerItem(kindId)
    GameList.listing = nil
    tree:ExpandTreeItem(game.item, true)
    ShowPage(0)
    Ui.Trace("rooms of %s: %d", game.name, #GameList.roomList)
    Ui.TracePlaces(panel, { "RoomList", "Enter" })
    GameList.TracePlaces()
end

Ui.Handle("BEGIN_EDUCATE_SERVER_ITEM", function()
    if GameList.listing == "rooms" then
        BeginGroup("练习房")
    end
end)

Ui.Handle("BEGIN_NORMAL_SERVER_ITEM", function()
    if GameList.listing == "rooms" then
        BeginGroup("普通房")
    end
end)

Ui.Handle("BEGIN_MATCH_SERVER_ITEM", function(gameName, kindId)
    if GameList.listing == "matches" then
        GameList.group = AddNode(GameList.matches, gameName, { kind = "group", matchKind = kindId })
        GameList.matchKind = kindId
    elseif GameList.listing == "rooms" then
        BeginGroup("比赛房")
    end
end)

Ui.Handle("ADD_SERVER_ITEM", function(index, kindId, name, serverId, first, second, third, online)
    if GameList.listing == "rooms" then
        AddRoom(kindId, serverId, name, online, first, second, RoomState(online, (tonumber(online) or 0) >= 300))
    end
end)

Ui.Handle("ADD_MATCH_SERVER_ITEM", function(index, kindId, name, serverId, text, number, schedule, online)
    if GameList.listing == "matches" then
        -- The name alone fits the tree three levels down; the schedule is in the game's own
        -- room list.
        -- The listing's kind id is the one asked for (0: every game); the group's is the room's.
        AddNode(GameList.group, name, { kind = "match", kindId = GameList.matchKind, serverId = serverId })
    elseif GameList.listing == "rooms" then
        AddRoom(kindId, serverId, name, online, "-", "-", schedule, true)
    end
end)

Ui.Handle("UPDATE_MATTCH_ROOM_USER_CNT", function(kindId, serverId, online, stationOrType, busy)
    local room = GameList.roomByKey[Key(kindId, serverId)]
    if not room then
        return
    end
    room.online = tonumber(online) or 0
    if not room.match then
        room.status = RoomState(online, busy)
    end
    local row = GameList.rows[room.key]
    if row then
        rooms:SetCell(row, 1, tostring(room.online))
        rooms:SetCell(row, 4, room.status)
    end
end)

Ui.Handle("UPDATE_ONLINE_COUNT", function(kindId, online)
    local game = GameList.games[kindId]
    if not game then
        return
    end
    game.online = tonumber(online) or 0
    tree:SetTreeItemText(game.item, GameText(game))
    local total = 0
    for _, each in pairs(GameList.games) do
        total = total + (each.online or 0)
    end
    GameList.total = total
    screen:FindChild("OnlineTotal"):SetText(string.format("在线 %s 人", Ui.Comma(total)))
end)

Ui.On(panel, "PrevPage", function() ShowPage(GameList.page - 1) end)
Ui.On(panel, "NextPage", function() ShowPage(GameList.page + 1) end)

-- --- choosing and entering -------------------------------------------------------------------

local function EnterRoom(kindId, serverId)
    if not kindId or not serverId then
        return
    end
    Ui.Trace("enter room %d/%d", kindId, serverId)
    EnterLockedRoom(CombineKindIDServerID(serverId, kindId))
end

tree:Subscribe("SelectionChanged", function()
    local node = GameList.nodes[tree:GetSelectedTreeItem()]
    if node and node.kind == "game" and node.kindId ~= GameList.shown then
        GameList.ShowGame(node.kindId)
    end
    return true
end)

tree:Subscribe("MouseDoubleClick", function()
    local node = GameList.nodes[tree:GetSelectedTreeItem()]
    if node and node.kind == "room" then
        EnterRoom(node.kindId, node.serverId)
    elseif node and node.kind == "match" then
        -- Room ids repeat across games: the room is named by its game too.
        Ui.Trace("enter match room %d", node.serverId)
        ConnectGameServer(node.serverId, node.kindId)
    end
    return true
end)

if Ui.tracePlaces then
    -- A click may open or close a branch: what the tree shows then lies elsewhere.
    tree:Subscribe("MouseClick", function()
        GameList.TracePlaces()
        return false
    end)
end

local function EnterChosenRoom()
    local row = rooms:GetSelectedRow()
    if row < 0 then
        Dialogs.Message("请先在房间列表中选择一个房间。", { seconds = 5 })
        return
    end
    local key = rooms:GetRowData(row)
    EnterRoom(math.floor(key / 65536), key % 65536)
end

rooms:Subscribe("MouseDoubleClick", function() EnterChosenRoom() return true end)
Ui.On(panel, "Enter", EnterChosenRoom)
Ui.On(panel, "Refresh", function()
    if GameList.shown then
        GameList.ShowGame(GameList.shown)
    end
    UpdateRecentGameServer()
end)

Ui.Handle("LOGON_SUCCESS", function()
    GameList.Clear()
end)
