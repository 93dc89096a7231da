-- The open game rooms (up to three): a tab of the lobby screen each, and the room screen
-- that shows the chosen one: its tables with their seats (a page at a time), the users
-- seated, the locked and playing marks, the own seat; quick start, find seat and leave;
-- the room's users, sortable by a click on a column's title; the user menu on a right click of
-- a user (in the list or on a seat), and the quick start's drop-down menu.
--
-- Most of a room's events do not say which room they belong to: GetEventRoom() names the
-- room whose event runs, and every room keeps its own state here. Only the shown room is
-- drawn; the others are drawn again when their tab is chosen.

Room = {
    rooms = {},   -- room key -> room
    order = {},   -- room keys in the order of their tabs
    shown = nil,  -- key of the room on screen, nil: the lobby
}

local kTableColumns, kTableRows = 3, 4
local kTablesPerPage = kTableColumns * kTableRows
local kSeatsDrawn = 8       -- a table with more chairs shows its count instead
local kUsersPerPage = 50
local kUserRedrawMs = 250   -- the user list is drawn again at most this often while users come

local lobby = Lobby.screen
local screen = LoadLayout("RoomScreen.layout", lobby)
Ui.NoteLoadedTexts(screen)
screen:Hide()
local bar = screen:FindChild("RoomBar")
local tablesPanel = screen:FindChild("TablesPanel")
local tablesArea = screen:FindChild("Tables")
local usersPanel = screen:FindChild("UsersPanel")
local userList = screen:FindChild("RoomUsers")
local tabs = lobby:FindChild("RoomTabs")

Room.screen = screen

local statusTexts = { [0] = "", [1] = "空闲", [2] = "坐下", [3] = "准备", [4] = "旁观", [5] = "游戏中" }

-- The user list's columns: title, width, and the order each sorts by. A nickname of five
-- Chinese characters, a game id of nine digits, gold in the tens of millions with its commas,
-- "游戏中" and a table of three digits fit beside the scroll bar, each with a gap before the
-- next column.
local columns = {
    { title = "昵称", width = 0.235, key = function(user) return user.name end },
    { title = "ID", width = 0.24, key = function(user) return user.gameId end },
    { title = "晶豆", width = 0.235, key = function(user) return user.gold end },
    { title = "状态", width = 0.145, key = function(user) return user.status end },
    { title = "桌", width = 0.095, key = function(user) return user.table end },
}
for _, column in ipairs(columns) do
    userList:AddColumn(column.title, column.width)
end

local function Key(kindId, serverId)
    return (tonumber(kindId) or 0) * 65536 + (tonumber(serverId) or 0)
end

-- --- the rooms' state ------------------------------------------------------------------------

function Room.Get(kindId, serverId)
    local key = Key(kindId, serverId)
    local room = Room.rooms[key]
    if not room then
        local game = GameList and GameList.games[kindId]
        room = { key = key, kindId = kindId, serverId = serverId, name = string.format("%d号房", serverId),
                 game = game and game.name or "", tableCount = 0, chairs = 0, tables = {}, users = {},
                 userCount = 0, sortColumn = 3, reversed = false, tablePage = 0, userPage = 0, note = "",
                 contest = {} }
        local _, match = GetResourceDirectory(kindId, serverId)
        room.match = match == true
        Room.rooms[key] = room
        table.insert(Room.order, key)
        Room.ShowTabs()
    end
    return room
end

-- The room whose event runs, nil outside a room's event.
local function EventRoom()
    local kindId, serverId = GetEventRoom()
    if kindId then
        return Room.Get(kindId, serverId)
    end
end
Room.EventRoom = EventRoom

local function Table(room, id)
    local entry = room.tables[id]
    if not entry then
        entry = { playing = false, locked = false, seats = {}, note = nil }
        room.tables[id] = entry
    end
    return entry
end

-- --- the tabs --------------------------------------------------------------------------------

local function MarkTab(button, chosen)
    local accent = chosen and "LobbyArt/Accent" or nil
    button:SetProperty("NormalImage", accent and accent .. "Normal" or "")
    button:SetProperty("HoverImage", accent and accent .. "Hover" or "")
    button:SetProperty("PushedImage", accent and accent .. "Pushed" or "")
    local colour = chosen and "FFFFFFFF" or "FF22303F"
    for _, property in ipairs({ "NormalTextColour", "HoverTextColour", "PushedTextColour" }) do
        button:SetProperty(property, colour)
    end
end

function Room.ShowTabs()
    for slot = 1, 3 do
        local button = tabs:FindChild("RoomTab" .. slot)
        local room = Room.rooms[Room.order[slot]]
        if room then
            Ui.SetText(button, room.offline and (room.name .. "（已断开）") or room.name)
            button:SetProperty("TooltipText", room.game ~= "" and (room.game .. " · " .. room.name) or room.name)
            MarkTab(button, Room.shown == room.key)
            button:Show()
        else
            button:Hide()
        end
    end
    -- The button itself keeps its look: only the tabs' colours change.
    MarkTab(tabs:FindChild("LobbyTab"), Room.shown == nil)
end

-- --- the tables ------------------------------------------------------------------------------
-- A page of tiles is made once and filled with the shown page's tables.

local tiles = {}

local function SeatArea(chair, count)
    -- The seats in two rows, above and below the table.
    local perRow = math.max(1, math.ceil(count / 2))
    local row = chair < perRow and 0 or 1
    local index = chair - row * perRow
    local left, right = index / perRow, (index + 1) / perRow
    if row == 0 then
        return string.format("{{%f,2},{0,2},{%f,-2},{0,26}}", left, right)
    end
    return string.format("{{%f,2},{1,-26},{%f,-2},{1,-2}}", left, right)
end

local function MakeTiles()
    for i = 1, kTablesPerPage do
        local column, row = (i - 1) % kTableColumns, math.floor((i - 1) / kTableColumns)
        local tile = tablesArea:CreateChild("Tarnwick/Panel", "Tile" .. i)
        tile:SetProperty("Area", string.format("{{%f,4},{%f,4},{%f,-4},{%f,-4}}", column / kTableColumns,
                                               row / kTableRows, (column + 1) / kTableColumns, (row + 1) / kTableRows))
        tile:SetProperty("FillColour", "FFF6F8FA")
        tile:SetProperty("BorderColour", "FFD3DCE5")
        local board = tile:CreateChild("Tarnwick/Panel", "Board")
        board:SetProperty("Area", "{{0,10},{0,30},{1,-10},{1,-30}}")
        local name = board:CreateChild("Tarnwick/Label", "Name")
        name:SetProperty("Area", "{{0,0},{0,2},{1,0},{0.5,0}}")
        name:SetProperty("NormalTextColour", "FFFFFFFF")
        name:SetProperty("HorzFormatting", "CentreAligned")
        name:SetProperty("MousePassThroughEnabled", "true")
        local state = board:CreateChild("Tarnwick/Label", "State")
        state:SetProperty("Area", "{{0,0},{0.5,0},{1,0},{1,-2}}")
        state:SetProperty("NormalTextColour", "FFFFE49A")
        state:SetProperty("HorzFormatting", "CentreAligned")
        state:SetProperty("TextParsingEnabled", "false")
        state:SetProperty("MousePassThroughEnabled", "true")
        local seats = {}
        for chair = 0, kSeatsDrawn - 1 do
            local seat = tile:CreateChild("Tarnwick/Button", "Seat" .. chair)
            seat:SetProperty("TextParsingEnabled", "false")
            seat:Hide()
            -- The second click of a double click is the table's double hit, which does
            -- nothing: a seat taken by the first click is not left by the second.
            seat:Subscribe("MouseButtonDown", function(_, args)
                tiles[i].clicks = args and args.button == 0 and args.clicks or 1
                return false
            end)
            seat:Subscribe("Clicked", function()
                if (tiles[i].clicks or 1) > 1 then
                    Ui.Trace("double hit seat %d.%d", tiles[i].table or -1, chair)
                    return true
                end
                Room.HitSeat(i, chair)
                return true
            end)
            seat:Subscribe("MouseButtonUp", function(_, args)
                if not args or args.button ~= 2 then
                    return false
                end
                Room.SeatMenu(i, chair, args.x, args.y)
                return true
            end)
            seats[chair] = seat
        end
        board:Subscribe("MouseClick", function(_, args)
            if not args or (args.clicks or 1) <= 1 then
                Room.HitBoard(i)
            end
            return true
        end)
        tiles[i] = { tile = tile, board = board, name = name, state = state, seats = seats, table = nil }
    end
end

local function ShownRoom()
    return Room.shown and Room.rooms[Room.shown]
end
Room.ShownRoom = ShownRoom

-- What a click on a seat does: sit down, stand up (the own seat, unless its game runs), or
-- nothing but telling who sits there.
local function SeatTip(user, chair)
    if not user then
        return string.format("%d号位：点击坐下", chair + 1)
    end
    if user.own then
        local status = user.handle and select(5, GetRoomUserState(user.handle))
        return string.format("%s（%d号位）：你的座位，%s", user.name, chair + 1, status == 5 and "游戏中" or "点击站起")
    end
    return string.format("%s（%d号位）：已有玩家", user.name, chair + 1)
end

local function DrawTile(tile, room, id)
    tile.table = id
    if not id then
        tile.tile:Hide()
        return
    end
    local entry = Table(room, id)
    local own = room.ownTable == id
    -- A seat shown for a moment ("查看玩家的位置"), or the one the seat search found.
    local flash = room.flash and room.flash.table == id and room.flash or nil
    if not flash and room.found and room.found.table == id then
        flash = room.found
    end
    tile.tile:Show()
    tile.tile:SetProperty("BorderColour", (own or flash) and "FF3B78B8" or "FFD3DCE5")
    tile.board:SetProperty("FillColour", entry.playing and "FFB8732E" or "FF2E7D5B")
    tile.board:SetProperty("BorderColour", own and "FF3B78B8" or "FF1F5A41")
    tile.name:SetText(string.format("第 %d 桌", id + 1))
    local marks = {}
    if entry.locked then
        table.insert(marks, "已加锁")
    end
    table.insert(marks, entry.playing and "游戏中" or "等待中")
    if entry.note then
        table.insert(marks, entry.note)
    end
    local seated = 0
    for _ in pairs(entry.seats) do
        seated = seated + 1
    end
    if room.chairs > kSeatsDrawn then
        table.insert(marks, string.format("%d/%d人", seated, room.chairs))
    end
    tile.state:SetText(table.concat(marks, " · "))
    for chair = 0, kSeatsDrawn - 1 do
        local seat = tile.seats[chair]
        if chair < room.chairs and room.chairs <= kSeatsDrawn then
            local user = entry.seats[chair]
            seat:SetProperty("Area", SeatArea(chair, room.chairs))
            local mine = (user and user.own) or (flash and flash.chair == chair)
            Ui.SetText(seat, user and user.name or "空位")
            seat:SetProperty("TooltipText", SeatTip(user, chair))
            seat:SetProperty("NormalImage", mine and "LobbyArt/AccentNormal" or "")
            seat:SetProperty("HoverImage", mine and "LobbyArt/AccentHover" or "")
            seat:SetProperty("PushedImage", mine and "LobbyArt/AccentPushed" or "")
            local colour = mine and "FFFFFFFF" or (user and "FF22303F" or "FF8A97A5")
            for _, property in ipairs({ "NormalTextColour", "HoverTextColour", "PushedTextColour" }) do
                seat:SetProperty(property, colour)
            end
            seat:Show()
        else
            seat:Hide()
        end
    end
end

local function TablePages(room)
    return math.max(1, math.ceil(room.tableCount / kTablesPerPage))
end

function Room.DrawTables()
    local room = ShownRoom()
    if not room then
        return
    end
    local pages = TablePages(room)
    room.tablePage = math.max(0, math.min(room.tablePage, pages - 1))
    local first = room.tablePage * kTablesPerPage
    for i = 1, kTablesPerPage do
        local id = first + i - 1
        DrawTile(tiles[i], room, id < room.tableCount and id or nil)
    end
    tablesPanel:FindChild("TablePage"):SetText(string.format("%d / %d", room.tablePage + 1, pages))
    tablesPanel:FindChild("TablePrev"):SetEnabled(room.tablePage > 0)
    tablesPanel:FindChild("TableNext"):SetEnabled(room.tablePage < pages - 1)
    tablesPanel:FindChild("TablesTitle"):SetText(string.format("游戏桌（%d）", room.tableCount))
    Room.TraceSeats()
end

-- Draws one table again when it is on the shown page.
local function DrawTable(room, id)
    if room.key ~= Room.shown then
        return
    end
    for i = 1, kTablesPerPage do
        if tiles[i].table == id then
            DrawTile(tiles[i], room, id)
            return
        end
    end
end

-- The places of the shown seats, for the end-to-end test ("place seat3.1 ...": table 3,
-- chair 1), once the page has been laid out.
function Room.TraceSeats()
    if not Ui.tracePlaces then
        return
    end
    SetTimer(200, function()
        local room = ShownRoom()
        if not room then
            return
        end
        for i = 1, kTablesPerPage do
            local tile = tiles[i]
            if tile.table then
                for chair = 0, kSeatsDrawn - 1 do
                    local seat = tile.seats[chair]
                    if seat:IsVisible() then
                        local left, top, right, bottom = seat:GetScreenRect()
                        Ui.Trace("place seat%d.%d %d %d %d %d", tile.table, chair, left, top, right, bottom)
                    end
                end
            end
        end
    end)
end

-- A hint in the room's note for a few seconds.
local kHintMs = 3000
function Room.Hint(room, text)
    room.hint = text
    Room.ShowNote(room)
    Ui.Trace("room hint %s", text)
    SetTimer(kHintMs, function()
        if room.hint == text then
            room.hint = nil
            Room.ShowNote(room)
        end
    end)
end

function Room.HitSeat(i, chair)
    local room, id = ShownRoom(), tiles[i].table
    if room and id then
        Ui.Trace("hit seat %d.%d", id, chair)
        -- A taken seat: the room only lets game masters look on there; the user is told.
        local user = Table(room, id).seats[chair]
        if user and not user.own then
            Room.Hint(room, string.format("第 %d 桌 %d号位已有玩家：%s", id + 1, chair + 1, user.name))
        end
        ButtonHitTable(room.kindId, room.serverId, id, chair)
    end
end

-- A table with more chairs than are drawn: the first free chair.
function Room.HitBoard(i)
    local room, id = ShownRoom(), tiles[i].table
    if not room or not id or room.chairs <= kSeatsDrawn then
        return
    end
    local entry = Table(room, id)
    for chair = 0, room.chairs - 1 do
        if not entry.seats[chair] then
            Room.HitSeat(i, chair)
            return
        end
    end
end

-- --- the users -------------------------------------------------------------------------------

local function UserPages(room)
    return math.max(1, math.ceil(room.userCount / kUsersPerPage))
end

local function Before(room)
    local key = columns[room.sortColumn].key
    local reversed = room.reversed
    -- The own user first; names A to Z, numbers highest first (reversed: the other way).
    return function(a, b)
        if a.own ~= b.own then
            return a.own
        end
        local x, y = key(a), key(b)
        if x == y then
            return a.handle < b.handle
        end
        if type(x) == "string" then
            return (x < y) ~= reversed
        end
        return (x > y) ~= reversed
    end
end

function Room.DrawUsers()
    local room = ShownRoom()
    if not room then
        return
    end
    room.usersDirty = false
    local sorted = {}
    for _, user in pairs(room.users) do
        table.insert(sorted, user)
    end
    table.sort(sorted, Before(room))
    local pages = UserPages(room)
    room.userPage = math.max(0, math.min(room.userPage, pages - 1))
    -- The list drawn again keeps the user chosen in it (the whisper's one) and, for the same
    -- room and page, where it was scrolled to.
    Room.drawingUsers = true
    local scrollBar = userList:FindChild("__auto_vscrollbar__")
    local samePage = Room.usersDrawn == room.key .. ":" .. room.userPage
    local scrolled = samePage and scrollBar and scrollBar:GetProperty("ScrollPosition") or nil
    userList:ClearItems()
    local first = room.userPage * kUsersPerPage + 1
    local chosen = room.chosen and room.chosen.handle
    for i = first, math.min(#sorted, first + kUsersPerPage - 1) do
        local user = sorted[i]
        local row = userList:AddRow(user.handle)
        userList:SetCell(row, 0, user.name)
        userList:SetCell(row, 1, tostring(user.gameId))
        userList:SetCell(row, 2, Ui.Comma(user.gold))
        userList:SetCell(row, 3, statusTexts[user.status] or "")
        userList:SetCell(row, 4, user.table >= 0 and tostring(user.table + 1) or "-")
        if user.handle == chosen then
            userList:SetSelectedRow(row)
        end
    end
    if scrolled then
        scrollBar:SetProperty("ScrollPosition", scrolled)
    end
    Room.usersDrawn = room.key .. ":" .. room.userPage
    Room.drawingUsers = false
    Room.TraceUserRows()
    usersPanel:FindChild("UsersTitle"):SetText(string.format("房间用户（%d）", room.userCount))
    usersPanel:FindChild("UserPage"):SetText(string.format("%d/%d", room.userPage + 1, pages))
    usersPanel:FindChild("UserPrev"):SetEnabled(room.userPage > 0)
    usersPanel:FindChild("UserNext"):SetEnabled(room.userPage < pages - 1)
end

-- The places of the user list's rows in sight, for the end-to-end test ("place UserRow.NAME
-- l t r b"), a moment after the list was drawn or scrolled.
function Room.TraceUserRows()
    if not Ui.tracePlaces then
        return
    end
    SetTimer(150, function()
        local room = ShownRoom()
        if not room then
            return
        end
        local left, top, right, bottom = userList:GetScreenRect()
        local x, rows = (left + right) / 2, {}
        for y = math.floor(top), math.floor(bottom) do
            local row = userList:GetRowAt(x, y)
            if row >= 0 then
                rows[row] = rows[row] or { top = y }
                rows[row].bottom = y
            end
        end
        for row, place in pairs(rows) do
            local user = room.users[userList:GetRowData(row)]
            if user then
                Ui.Trace("place UserRow.%s %d %d %d %d", user.name, left, place.top, right, place.bottom + 1)
            end
        end
    end)
end

-- Users come by the hundred: the list is drawn again a little later, once for all of them.
local function UsersChanged(room)
    if room.key ~= Room.shown or room.usersDirty then
        return
    end
    room.usersDirty = true
    SetTimer(kUserRedrawMs, function()
        if room.usersDirty and room.key == Room.shown then
            Room.DrawUsers()
        end
        room.usersDirty = false
    end)
end

-- What the room tells of a listed user: its game id, gold, seat and status.
local function ReadUser(room, handle, name, scoreText, tableId)
    local user = room.users[handle]
    if not user then
        user = { handle = handle }
        room.users[handle] = user
        room.userCount = room.userCount + 1
    end
    local listedName, gameId, gold = GetUserListInfo(handle)
    user.name = listedName or tostring(name or "")
    user.gameId = tonumber(gameId) or 0
    user.gold = tonumber(gold) or Ui.Number(scoreText) or 0
    local _, _, seatTable, _, status, own = GetRoomUserState(handle)
    user.table = tonumber(seatTable) or tonumber(tableId) or -1
    user.status = tonumber(status) or (user.table >= 0 and 2 or 1)
    user.own = own == true
    return user
end

-- The user seated at (table, chair), as the room tells it.
local function SeatUser(room, id, chair, name)
    local _, _, _, _, handle = GetRoomUserInfo(room.kindId, room.serverId, id, chair)
    local own = false
    if handle then
        own = select(6, GetRoomUserState(handle)) == true
    end
    return { name = tostring(name or ""), handle = handle, own = own }
end

-- The own seat, after a seat changed.
local function FindOwnSeat(room)
    room.ownTable, room.ownChair = nil, nil
    for id, entry in pairs(room.tables) do
        for chair, user in pairs(entry.seats) do
            if user.own then
                room.ownTable, room.ownChair = id, chair
            end
        end
    end
end

-- --- the room screen -------------------------------------------------------------------------

-- The note fits its place: a longer one is cut, whole in its tooltip.
function Room.ShowNote(room)
    if room.key == Room.shown then
        local note = bar:FindChild("RoomNote")
        local hint = not room.offlineNote and room.hint
        local text = room.offlineNote or hint or (room.note ~= "" and room.note) or
                     string.format("%d 张桌子 · 每桌 %d 人", room.tableCount, room.chairs)
        local shown, cut = Ui.Fit(text, (note:GetSize()))
        Ui.SetText(note, shown)
        note:SetProperty("TooltipText", cut and text or "")
        note:SetProperty("NormalTextColour", hint and "FFB8732E" or "FF5B6B7C")  -- a hint stands out
    end
end

function Room.Show(key)
    local room = Room.rooms[key]
    if not room then
        return
    end
    Room.shown = key
    Dialogs.CloseMenu()
    Ui.ClosePanels()
    Room.ShowLobbyPanels(false)
    Ui.SetText(bar:FindChild("RoomTitle"), room.game ~= "" and (room.game .. " · " .. room.name) or room.name)
    Room.ShowNote(room)
    screen:Show()
    screen:MoveToFront()
    Room.ShowTabs()
    -- A match room shows its match where the tables would be.
    tablesPanel:SetVisible(not room.match)
    screen:FindChild("MatchPanel"):SetVisible(room.match)
    if room.match and RoomMatch then
        RoomMatch.Draw(room)
    end
    if RoomChat then
        RoomChat.Draw(room)
    end
    Room.DrawTables()
    Room.DrawUsers()
    Ui.Trace("room shown %s", room.name)
    Room.PlaceQuickStart()
    Ui.TracePlaces(screen, { "Speaker", "RoomOptions", "QuickStart", "QuickMenu", "FindSeat", "LeaveRoom", "RoomUsers" })
    Ui.TracePlaces(lobby, { "LobbyTab", "RoomTab1", "RoomTab2", "RoomTab3" })
end

-- The lobby's own panels under the room screen: hidden while a room is shown.
local lobbyPanels = { "RoomsPanel", "ChatPanel", "BoardsPanel", "NewsPanel" }
function Room.ShowLobbyPanels(shown)
    for _, name in ipairs(lobbyPanels) do
        lobby:FindChild(name):SetVisible(shown)
    end
end

function Room.ShowLobby()
    Room.shown = nil
    Dialogs.CloseMenu()
    screen:Hide()
    Room.PlaceQuickStart()
    Room.ShowLobbyPanels(true)
    Room.ShowTabs()
    Ui.Trace("lobby shown")
end

local function Forget(key)
    Room.rooms[key] = nil
    for i, each in ipairs(Room.order) do
        if each == key then
            table.remove(Room.order, i)
            break
        end
    end
    if Room.shown == key then
        -- Another open room comes forward, else the lobby.
        if Room.order[1] then
            Room.Show(Room.order[#Room.order])
        else
            Room.ShowLobby()
        end
    else
        Room.ShowTabs()
    end
end

-- --- the events ------------------------------------------------------------------------------

Ui.Handle("SHOW_ROOM_TABLES", function(count, kindId, serverId, name, mode, chairs)
    local room = Room.Get(kindId, serverId)
    room.tableCount, room.chairs = tonumber(count) or 0, tonumber(chairs) or 0
    room.name, room.mode = tostring(name or room.name), mode
    room.tables = {}
    Ui.Trace("room tables %s %d x %d", room.name, room.tableCount, room.chairs)
    Room.Show(room.key)
end)

Ui.Handle("LOGON_ROOM_SUCCESS", function(flag, gameName, roomName)
    local room = EventRoom()
    if not room then
        return
    end
    room.game, room.name = tostring(gameName or room.game), tostring(roomName or room.name)
    -- Users seated before the log-on ended came without a handle: the room names them now.
    for id, entry in pairs(room.tables) do
        for chair, user in pairs(entry.seats) do
            if not user.handle then
                entry.seats[chair] = SeatUser(room, id, chair, user.name)
            end
        end
    end
    FindOwnSeat(room)
    Ui.Trace("room logged on %s", room.name)
    Room.Show(room.key)
end)

Ui.Handle("ACTIVE_GAME_ROOM", function(kindId, serverId)
    Room.Show(Key(kindId, serverId))
end)

Ui.Handle("CLOSE_ROOM", function(kindId, serverId)
    local key = Key(kindId, serverId)
    if Room.rooms[key] then
        Ui.Trace("room closed %s", Room.rooms[key].name)
        Forget(key)
    end
    -- Its lost connection's question, still up or waiting, has lost its cause (the end of a
    -- sign-in closes every room): its answer would leave or keep a room that is gone.
    Dialogs.Withdraw("room-offline " .. key)
end)

Ui.Handle("TABLE_STATUS_CHANGE", function(id, playing, mode, locked)
    local room = EventRoom()
    if not room then
        return
    end
    local entry = Table(room, tonumber(id) or 0)
    entry.playing, entry.locked = playing == true, locked == true
    DrawTable(room, id)
end)

Ui.Handle("ROOM_USER_COME", function(name, id, chair)
    local room = EventRoom()
    if not room then
        return
    end
    local seat = SeatUser(room, id, chair, name)
    Table(room, id).seats[chair] = seat
    FindOwnSeat(room)
    -- The user took a seat on another page (quick start, an invitation): the tables turn to it.
    local page = math.floor(id / kTablesPerPage)
    if seat.own and page ~= room.tablePage then
        room.tablePage = page
        Ui.Trace("tables turned to page %d", page)
        if room.key == Room.shown then
            Room.DrawTables()
        end
    end
    if room.found and seat.own then
        -- The user sat down: the seat found is marked no longer.
        local found = room.found
        room.found = nil
        DrawTable(room, found.table)
    end
    DrawTable(room, id)
    if room.ownTable == id then
        for each in pairs(room.tables) do
            DrawTable(room, each)
        end
    end
    Ui.Trace("seat %d.%d %s", id, chair, tostring(name or ""))
end)

Ui.Handle("ROOM_USER_LEAVE", function(id, chair)
    local room = EventRoom()
    if not room then
        return
    end
    local entry = Table(room, id)
    local left = entry.seats[chair]
    entry.seats[chair] = nil
    if left and left.own then
        FindOwnSeat(room)
        Ui.Trace("stood up %d.%d", id, chair)
    end
    DrawTable(room, id)
end)

Ui.Handle("USER_STATUS_CHANGE", function(id, chair, status)
    local room = EventRoom()
    if not room then
        return
    end
    local seat = Table(room, id).seats[chair]
    if seat and seat.handle and room.users[seat.handle] then
        room.users[seat.handle].status = tonumber(status) or 0
        room.users[seat.handle].table = id
        UsersChanged(room)
    end
    if seat and seat.own then
        DrawTable(room, id)  -- the own seat's tooltip follows the game
    end
end)

-- A user's entry: the own user's is drawn at once, the others' with the next redraw.
local function UserCame(name, handle, score, tableId)
    local room = EventRoom()
    if room and handle then
        local user = ReadUser(room, handle, name, score, tableId)
        if user.own and room.key == Room.shown then
            Room.DrawUsers()
        else
            UsersChanged(room)
        end
    end
end

Ui.Handle("ADD_USER_ITEM", function(name, handle, score, level, tableId)
    UserCame(name, handle, score, tableId)
end)

Ui.Handle("UPDATE_USER_ITEM", function(name, handle, score, level, tableId)
    UserCame(name, handle, score, tableId)
end)

Ui.Handle("DEL_USER_ITEM", function(handle)
    local room = EventRoom()
    if room and handle and room.users[handle] then
        room.users[handle] = nil
        room.userCount = room.userCount - 1
        UsersChanged(room)
    end
end)

-- The seat the room's seat search found: its table's page, the seat marked until the user
-- sits down or searches again (-1: the search found none).
Ui.Handle("FIND_SEAT_RESULT", function(id, chair)
    local room = EventRoom()
    if not room then
        return
    end
    local previous = room.found
    id, chair = tonumber(id) or -1, tonumber(chair) or -1
    room.found = id >= 0 and { table = id, chair = chair } or nil
    if previous then
        DrawTable(room, previous.table)
    end
    if room.found then
        Ui.Trace("seat found %d.%d", id, chair)
        if room.key == Room.shown then
            room.tablePage = math.floor(id / kTablesPerPage)
            Room.DrawTables()
        end
    else
        Ui.Trace("no seat found")
    end
end)

Ui.Handle("BEGIN_TABLE_WAIT", function(kind)
    local room = EventRoom()
    if room then
        local notes = { [0] = "", [1] = "正在排队等待配桌，请稍候…", [2] = "已分配座位，等待其他玩家…" }
        room.note = notes[tonumber(kind)] or ""
        Room.ShowNote(room)
    end
end)

Ui.Handle("MATTCH_START", function(started)
    local room = EventRoom()
    if room then
        room.note = started and "比赛进行中" or ""
        Room.ShowNote(room)
    end
end)

Ui.Handle("UPDATE_MATCH_TIME", function(text)
    local room = EventRoom()
    if room then
        room.note = tostring(text or "")
        Room.ShowNote(room)
    end
end)

-- Sixteen-seat rooms: each table's betting state and banker.
local game16States = { [0] = "空闲", [1] = "下注中", [2] = "开奖中" }

Ui.Handle("GAME16_STATUES_CHANGE", function(id, state)
    local room = EventRoom()
    if room then
        Table(room, id).note = game16States[tonumber(state)] or nil
        DrawTable(room, id)
    end
end)

Ui.Handle("GAME16_CHANGE_BANKER", function(id, banker)
    local room = EventRoom()
    if room then
        local entry = Table(room, id)
        entry.banker = tonumber(banker) or -1
        local tip = entry.banker >= 0 and string.format("庄家：%d号位", entry.banker + 1) or nil
        if tiles and room.key == Room.shown then
            for i = 1, kTablesPerPage do
                if tiles[i].table == id then
                    tiles[i].board:SetProperty("TooltipText", tip or "")
                end
            end
        end
    end
end)

-- Contest rooms: the level reached, the progress, and each level's award and players.
local function ShowContest(room)
    local contest = room.contest
    local parts = {}
    if contest.level then
        table.insert(parts, string.format("竞技第 %d 关", contest.level))
    end
    if contest.progress then
        table.insert(parts, contest.progress)
    end
    room.note = table.concat(parts, " · ")
    Room.ShowNote(room)
end

Ui.Handle("UPDATE_CONTEST_LEVEL", function(level)
    local room = EventRoom()
    if room then
        room.contest.level = tonumber(level)
        ShowContest(room)
    end
end)

Ui.Handle("UPDATE_CONTEST_PROGRESS", function(done, total, step)
    local room = EventRoom()
    if room then
        done, total = tonumber(done) or 0, tonumber(total) or 0
        room.contest.progress = total > 0 and string.format("进度 %d/%d", done, total) or nil
        ShowContest(room)
    end
end)

Ui.Handle("UPDATE_CONTEST_LEVEL_AWARD", function(level, award)
    local room = EventRoom()
    if room then
        room.contest.awards = room.contest.awards or {}
        room.contest.awards[tonumber(level) or 0] = tonumber(award) or 0
    end
end)

Ui.Handle("UPDATE_CONTEST_ONLINE", function(level, users)
    local room = EventRoom()
    if room then
        room.contest.online = room.contest.online or {}
        room.contest.online[tonumber(level) or 0] = tonumber(users) or 0
    end
end)

-- A locked table: the room asks for its password in its own dialog, then for the same seat
-- again with it.
Ui.Handle("SHOW_PASS_DLG", function(kindId, serverId, id, chair, lookOn)
    Ui.Trace("table password %d", tonumber(id) or 0)
    AskTablePassword(kindId, serverId, id, chair, lookOn == true)
end)

-- The rooms' questions: the answer acts on the room that asked.
Dialogs.keyTexts.ROOM_OFFLINE = "与游戏服务器的连接已经中断，是否退出当前游戏房间？"
Dialogs.keyTexts.ENTER_LOCK_ROOM = "您的帐号被锁定在一个游戏房间中，是否立即进入？"
Dialogs.keyTexts.FORCE_QUIT_ROOM = "您正在游戏中，强行退出游戏将被托管，确定要强退吗？"
Dialogs.keyTexts.CONTEST_APPLY = "竞技需要购买门票。"

local function LeaveAsked(text)
    local kindId, serverId = GetEventRoom()
    if not kindId then
        Dialogs.Message(text, { seconds = 10 })
        return
    end
    Dialogs.Ask(text, function() CloseRoom(kindId, serverId, false) end, "退出房间")
end

-- The question about a running game, asked before every way of leaving it: its yes leaves
-- the room, closes the lobby or logs off, as `after` says (the room host's "leave", "close",
-- "logoff"). Asked once: a second close while it is up adds nothing.
Dialogs.keyActions.FORCE_QUIT_ROOM = function(_, text, after)
    text = type(text) == "string" and text ~= "" and text or Dialogs.keyTexts.FORCE_QUIT_ROOM
    if Dialogs.Asking(text) then
        return
    end
    if after == "close" then
        Dialogs.Ask(text, function() CloseTarnwick() end, "退出大厅")
    elseif after == "logoff" then
        Dialogs.Ask(text, function() Lobby.LogOff(true) end, "注销")
    else
        LeaveAsked(text)
    end
end
Dialogs.keyActions.ENTER_LOCK_ROOM = function(_, text, both)
    Dialogs.Ask(type(text) == "string" and text ~= "" and text or Dialogs.keyTexts.ENTER_LOCK_ROOM,
                function() EnterLockedRoom(tonumber(both) or 0) end, "进入房间")
end

-- --- the user's clicks -----------------------------------------------------------------------

local function Act(action)
    return function()
        local room = ShownRoom()
        if room then
            action(room)
        end
    end
end

-- Quick start is the room's own drop-down button, a window of the program laid over its place
-- in the bar (QuickStart; QuickMenu is its strip): shown while the room's screen is and no
-- panel covers it, placed again when the frame changes its size.
function Room.PlaceQuickStart()
    local place = bar:FindChild("QuickStart")
    for key, room in pairs(Room.rooms) do
        local shown = key == Room.shown and screen:IsVisible() and not Ui.openPanel
        if shown then
            local left, top, right, bottom = place:GetScreenRect()
            PlaceRoomQuickStart(room.kindId, room.serverId, left, top, right, bottom)
        elseif room.quickStartShown then
            PlaceRoomQuickStart(room.kindId, room.serverId)
        end
        room.quickStartShown = shown
    end
end
Ui.onPanels = Room.PlaceQuickStart
Ui.Handle("FRAME_SIZE_CHANGE", function()
    Room.PlaceQuickStart()
    local room = ShownRoom()
    if room then
        Room.ShowNote(room)  -- the note's room changed with the frame
    end
end)

-- The speakers' menu drops below their button.
Ui.On(bar, "Speaker", Act(function(room)
    local left, top, right, bottom = bar:FindChild("Speaker"):GetScreenRect()
    SendRoomCommand(room.kindId, room.serverId, 1111, left, top, right, bottom)
end))
Ui.On(bar, "RoomOptions", Act(function(room) SendRoomCommand(room.kindId, room.serverId, 1034) end))
Ui.On(bar, "FindSeat", Act(function(room) SendRoomCommand(room.kindId, room.serverId, 1120) end))
Ui.On(bar, "LeaveRoom", Act(function(room) CloseRoom(room.kindId, room.serverId, true) end))
Ui.On(tablesPanel, "TablePrev", Act(function(room) room.tablePage = room.tablePage - 1 Room.DrawTables() end))
Ui.On(tablesPanel, "TableNext", Act(function(room) room.tablePage = room.tablePage + 1 Room.DrawTables() end))
Ui.On(usersPanel, "UserPrev", Act(function(room) room.userPage = room.userPage - 1 Room.DrawUsers() end))
Ui.On(usersPanel, "UserNext", Act(function(room) room.userPage = room.userPage + 1 Room.DrawUsers() end))
Ui.On(tabs, "LobbyTab", Room.ShowLobby)
for slot = 1, 3 do
    Ui.On(tabs, "RoomTab" .. slot, function()
        if Room.order[slot] then
            Room.Show(Room.order[slot])
        end
    end)
end

-- A click on a column's title sorts by it; a second click on it turns the order round.
local kHeaderHeight = 26
userList:Subscribe("MouseClick", function(_, args)
    local room = ShownRoom()
    local left, top, right = userList:GetScreenRect()
    if not room or not args or args.button ~= 0 or args.y - top > kHeaderHeight then
        return false
    end
    local at, edge = (args.x - left) / math.max(1, right - left), 0
    for index, column in ipairs(columns) do
        edge = edge + column.width
        if at < edge or index == #columns then
            if room.sortColumn == index then
                room.reversed = not room.reversed
            else
                room.sortColumn, room.reversed = index, false
            end
            room.userPage = 0
            Room.DrawUsers()
            Ui.Trace("users sorted by %s", column.title)
            return true
        end
    end
    return false
end)

-- --- the user menu -----------------------------------------------------------------------------
-- A right click on a user of the list or on a seated user opens the room's menu for that user:
-- its items and which are greyed are the room's, and the chosen one goes to the room's
-- commands. Showing a user's seat also turns the tables to it and marks it for a moment.

local kShowSeat = 1328
local kChatWith, kStopChat = 1326, 1327
local kSeatMarkMs = 2000

function Room.ShowSeat(room, id, chair)
    Ui.Trace("seat shown %d.%d", id, chair or -1)
    room.tablePage = math.floor(id / kTablesPerPage)
    room.flash = { table = id, chair = chair }
    Room.DrawTables()
    SetTimer(kSeatMarkMs, function()
        if room.flash and room.flash.table == id then
            room.flash = nil
            DrawTable(room, id)
        end
    end)
end

function Room.OpenUserMenu(room, handle, x, y)
    local userId = handle and select(7, GetRoomUserState(handle))
    local items = userId and GetRoomUserMenu(room.kindId, room.serverId, userId)
    if type(items) ~= "table" or #items == 0 then
        return
    end
    local user = room.users[handle]
    Ui.Trace("menu for %s", user and user.name or tostring(userId))
    Dialogs.Menu(items, x, y, function(item)
        SendRoomCommand(room.kindId, room.serverId, item.id)
        if Room.rooms[room.key] ~= room then
            return
        end
        if item.id == kShowSeat then
            local _, _, id, chair, status = GetRoomUserState(handle)
            if id and id >= 0 then
                Room.ShowSeat(room, id, status ~= 4 and chair or nil)
            end
        elseif item.id == kChatWith and user then
            -- "与 [ X ] 交谈": the room's chat whispers to X from now on.
            RoomChat.SetPartner(room, handle, userId, user.name)
        elseif item.id == kStopChat then
            RoomChat.SetPartner(room, nil)
        end
    end)
end

function Room.SeatMenu(i, chair, x, y)
    local room, id = ShownRoom(), tiles[i].table
    local user = room and id and Table(room, id).seats[chair]
    if not user then
        return
    end
    -- A user seated before the room's log-on ended came without a handle: the room names
    -- the seat's user now.
    if not user.handle then
        user.handle = select(5, GetRoomUserInfo(room.kindId, room.serverId, id, chair))
        user.own = user.handle ~= nil and select(6, GetRoomUserState(user.handle)) == true
    end
    if user.handle then
        Room.OpenUserMenu(room, user.handle, x, y)
    end
end

local userScroll = userList:FindChild("__auto_vscrollbar__")
if userScroll then
    userScroll:Subscribe("ScrollPositionChanged", function()
        Room.TraceUserRows()
        return false
    end)
end

userList:Subscribe("MouseButtonUp", function(_, args)
    local room = ShownRoom()
    if not room or not args or args.button ~= 2 then
        return false
    end
    local row = userList:GetRowAt(args.x, args.y)
    if row < 0 then
        return false
    end
    userList:SetSelectedRow(row)
    Room.OpenUserMenu(room, userList:GetRowData(row), args.x, args.y)
    return true
end)

MakeTiles()
Ui.WatchLimits(screen)

Ui.Handle("LOGON_SUCCESS", function()
    -- A new user: the previous user's rooms are gone.
    Room.rooms, Room.order = {}, {}
    Room.ShowLobby()
end)

-- --- a room server lost and regained -----------------------------------------------------------
-- The lost connection's question is asked once at a time for a room, in the lobby's box;
-- "退出房间" leaves the room, "取消" keeps it: its tab and note say it is offline, and what the
-- user asks of it meanwhile is refused by the room with a line in its chat. The room connects
-- again (a fresh room log-on) when the lobby's connection comes back, or when the user enters
-- it again from the room list; when that fails the room tells the user to enter it anew.

local kOfflineNote = "与房间服务器的连接已中断，恢复后自动重连"

local function SetOffline(room, offline)
    room.offline = offline or nil
    room.reconnecting = nil
    room.offlineNote = offline and kOfflineNote or nil
    Room.ShowTabs()
    Room.ShowNote(room)
end

local function Reconnect(room)
    if not room.offline or room.reconnecting then
        return
    end
    room.reconnecting = true
    room.offlineNote = "正在重新连接房间服务器…"
    Room.ShowNote(room)
    Ui.Trace("room reconnecting %s", room.name)
    ReConnectGameServer(room.kindId, room.serverId)
end

-- A reconnect that ended without logging the room on, the room kept: it can be reconnected
-- again (from the list, or when the lobby's connection comes back).
Ui.Handle("STOP_STATUS_PROGRESS", function(kindId, serverId)
    local room = kindId and Room.rooms[Key(kindId, serverId)]
    if room and room.offline and room.reconnecting then
        room.reconnecting = nil
        room.offlineNote = kOfflineNote
        Room.ShowNote(room)
        Ui.Trace("room reconnect ended %s", room.name)
    end
end)

Dialogs.keyActions.ROOM_OFFLINE = function()
    local kindId, serverId = GetEventRoom()
    if not kindId then
        Dialogs.Message(Dialogs.keyTexts.ROOM_OFFLINE, { seconds = 10 })
        return
    end
    local room = Room.rooms[Key(kindId, serverId)]
    if room then
        if not room.offline then
            Ui.Trace("room offline %s", room.name)
        end
        SetOffline(room, true)
        if room.asking then
            return
        end
        room.asking = true
    end
    Dialogs.Message(Dialogs.keyTexts.ROOM_OFFLINE, {
        question = true,
        cause = "room-offline " .. Key(kindId, serverId),
        okText = "退出房间",
        onOk = function()
            if room then
                room.asking = nil
            end
            CloseRoom(kindId, serverId, false)
        end,
        onCancel = function()
            if room then
                room.asking = nil
                Ui.Trace("room kept %s", room.name)
            end
        end,
    })
    -- The question tells the lobby's outage too (one platform behind both).
    Dialogs.Withdraw("lobby-down")
end

Ui.Handle("LOGON_ROOM_SUCCESS", function()
    local room = EventRoom()
    if room and room.offline then
        SetOffline(room, false)
        Ui.Trace("room regained %s", room.name)
        -- Its question, still up, has lost its cause: its yes would close a working room.
        room.asking = nil
        Dialogs.Withdraw("room-offline " .. room.key)
    end
end)

-- While a room is offline its question and tab tell the outage; the lobby's notice of the
-- same outage would only repeat it.
Dialogs.toldElsewhere["lobby-down"] = function()
    for _, key in ipairs(Room.order) do
        if Room.rooms[key] and Room.rooms[key].offline then
            return true
        end
    end
    return false
end

Ui.Handle("BANK_STATE", function(state)
    if tonumber(state) ~= 3 then
        return
    end
    for _, key in ipairs(Room.order) do
        Reconnect(Room.rooms[key])
    end
end)

Ui.Handle("ACTIVE_GAME_ROOM", function(kindId, serverId)
    local room = Room.rooms[Key(kindId, serverId)]
    if room then
        Reconnect(room)
    end
end)
