-- A room's chat, below its users: the room's lines (system lines, arrivals and departures,
-- what the users say), a line typed to everyone or, as a whisper, to the user chosen in the
-- user list. Each room keeps its own lines; the lobby's chat does not show them.

RoomChat = { maxLines = 200 }

local panel = Room.screen:FindChild("RoomChatPanel")
local list = panel:FindChild("RoomChatList")
local input = panel:FindChild("RoomChatInput")
local whisper = panel:FindChild("Whisper")
local users = Room.screen:FindChild("RoomUsers")

-- Colours by the line's kind: 4 the room's own notices, 6 and 7 arrivals and departures.
local colours = { [4] = 0xFFC0392B, [6] = 0xFF2E8B57, [7] = 0xFF5B6B7C }

local function Show(line)
    for _, row in ipairs(Ui.ListRows(list, line.text)) do
        local index = list:AddItem(row)
        list:SetItemColour(index, colours[line.kind] or 0xFF22303F)
    end
    while list:GetItemCount() > RoomChat.maxLines do
        list:RemoveItem(0)
    end
    list:EnsureItemVisible(list:GetItemCount() - 1)
end

-- Whom a whisper goes to: the room's chat partner ("与 [ X ] 交谈" of the user menu), else the
-- user chosen in the user list; nil for nobody. Each is { handle, userId, name }.
local function WhisperTarget(room)
    return room.partner or room.chosen
end

-- The whisper's box names whom the line goes to.
function RoomChat.ShowWhisper(room)
    local target = WhisperTarget(room)
    Ui.SetText(whisper, target and string.format("悄悄话：对 %s 说", target.name) or "悄悄话：先在用户列表中选择对方")
    whisper:SetSelected(room.whispering == true)
end

function RoomChat.Draw(room)
    list:ClearItems()
    for _, line in ipairs(room.chat or {}) do
        Show(line)
    end
    input:SetText("")
    RoomChat.ShowWhisper(room)
    Ui.TracePlaces(panel, { "RoomChatInput", "RoomSend", "Whisper" })
end

-- The room's chat partner from the user menu (nil: none); whispers go to that user.
function RoomChat.SetPartner(room, handle, userId, name)
    room.partner = userId and { handle = handle, userId = userId, name = name } or nil
    room.whispering = room.partner ~= nil or (room.whispering and room.chosen ~= nil)
    Ui.Trace("room chat partner %s", room.partner and name or "none")
    if room.key == Room.shown then
        RoomChat.ShowWhisper(room)
    end
end

Ui.Handle("CHAT_RECV_MSG", function(name, text, kind)
    local room = Room.EventRoom()
    if not room then
        return
    end
    local shown = tostring(text or "")
    if type(name) == "string" and name ~= "" then
        shown = string.format("%s：%s", name, shown)
    end
    local line = { text = shown, kind = tonumber(kind) or 0 }
    room.chat = room.chat or {}
    table.insert(room.chat, line)
    if #room.chat > RoomChat.maxLines then
        table.remove(room.chat, 1)
    end
    if room.key == Room.shown then
        Show(line)
    end
    Ui.Trace("room chat %s", shown)
end)

-- The user chosen in the list (not the signed-in user), as { handle, userId, name }.
local function ChosenUser(room)
    local row = users:GetSelectedRow()
    if row < 0 then
        return nil
    end
    local handle = users:GetRowData(row)
    local user = room.users[handle]
    local userId = select(7, GetRoomUserState(handle))
    if user and userId and not user.own then
        return { handle = handle, userId = userId, name = user.name }
    end
end

local function Send()
    local room = Room.ShownRoom()
    local text = Ui.Input(input)
    if not room or text == "" then
        return
    end
    room.whispering = whisper:IsSelected()
    if room.whispering then
        local target = WhisperTarget(room)
        if not target then
            Dialogs.Message("请先在用户列表中选择悄悄话的对象。", { seconds = 5 })
            return
        end
        if not room.users[target.handle] then
            Dialogs.Message(string.format("%s 已经离开了房间。", target.name), { seconds = 5 })
            return
        end
        Ui.Trace("room whisper to %s", target.name)
        SendRoomChatPacket(room.kindId, room.serverId, target.userId, text)
    else
        SendRoomGMCommand(room.kindId, room.serverId, text)
    end
    input:SetText("")
end

Ui.On(panel, "RoomSend", Send)
input:Subscribe("TextAccepted", function()
    Send()
    return true
end)

whisper:Subscribe("SelectStateChanged", function()
    local room = Room.ShownRoom()
    if room then
        room.whispering = whisper:IsSelected()
    end
    return false
end)

-- A user chosen in the list is whom whispers go to (while no chat partner is set). The list
-- drawn again keeps its choice (Room.DrawUsers chooses the row again).
users:Subscribe("SelectionChanged", function()
    local room = Room.ShownRoom()
    if not room or Room.drawingUsers then
        return false
    end
    local chosen = ChosenUser(room)
    if chosen then
        room.chosen = chosen
        Ui.Trace("room user chosen %s", chosen.name)
        RoomChat.ShowWhisper(room)
    end
    return false
end)
