-- Messages and the progress pop-up. The lobby shows its notices through events instead of
-- message boxes: "SHOW_ERROR_STR" (a text, closed by itself after some seconds),
-- "SHOW_ERROR_ID_MESSAGE" (an error id of the system error table), "MESSAGE_BOX" (a key
-- of the texts below), and the progress pop-up "START_STATUS_PROGRESS" /
-- "STOP_STATUS_PROGRESS".

Dialogs = {
    queue = {},      -- messages waiting while one is shown
    current = nil,
    countdown = nil, -- timer of the shown message's closing
    progressTimer = nil,
    spinTimer = nil,
    spinFrame = 0,
}

-- The texts of the "MESSAGE_BOX" keys the lobby fires.
Dialogs.keyTexts = {
    EMPTY_ACCOUNT = "请输入您的游戏帐号！",
    EMPTY_ID = "请输入正确的游戏ID（数字）！",
    EMPTY_PASS = "请输入您的登录密码！",
    BUY_ZHUAN_PAN_QUAN = "您没有转盘券，无法转动幸运转盘。是否去商城购买转盘券？",
    SELL_TRADE_ITEM = "您拍卖的物品已经卖出，晶豆已经存入您的银行！",
}

-- What a "MESSAGE_BOX" key does instead of showing its text: key -> function(flag, text, ...)
-- (the rooms' questions, Room.lua).
Dialogs.keyActions = {}

local box = Ui.Layout("MessageBox.layout")
local progress = Ui.Layout("StatusProgress.layout")

local function Close(answer)
    local message = Dialogs.current
    if not message then
        return
    end
    Ui.StopTimer(Dialogs, "countdown")
    Dialogs.current = nil
    box:SetModal(false)
    box:Hide()
    Ui.Trace("message closed")
    if answer and message.onOk then
        message.onOk()
    elseif not answer and message.onCancel then
        message.onCancel()
    end
    Dialogs.ShowNext()
    if not Dialogs.current then
        StepDialogsAside(false)
        Dialogs.GiveKeyboard()
    end
end

local function ShowCountdown(seconds)
    local label = box:FindChild("Countdown")
    if seconds and seconds > 0 then
        label:SetText(string.format("%d 秒后关闭", seconds))
    else
        label:SetText("")
    end
end

function Dialogs.ShowNext()
    if Dialogs.current or #Dialogs.queue == 0 then
        return
    end
    local message = table.remove(Dialogs.queue, 1)
    Dialogs.current = message
    box:SetText(message.title or "提示信息")
    Ui.SetText(box:FindChild("Text"), message.text)
    local ok, cancel = box:FindChild("OK"), box:FindChild("Cancel")
    if message.question then
        ok:SetText(message.okText or "确定")
        ok:SetProperty("Area", "{{0.5,-90},{1,-42},{0.5,-10},{1,-12}}")
        cancel:Show()
    else
        ok:SetText("确定")
        ok:SetProperty("Area", "{{0.5,-40},{1,-42},{0.5,40},{1,-12}}")
        cancel:Hide()
    end
    local left = message.seconds or 0
    ShowCountdown(left)
    if left > 0 then
        Dialogs.countdown = SetTimer(1000, function()
            left = left - 1
            ShowCountdown(left)
            if left <= 0 then
                Close(false)
            end
        end, true)
    end
    box:Show()
    box:MoveToFront()
    box:SetModal(true)
    -- Drawn inside the frame, the box would lie under the program's dialogs: they step aside
    -- until no box waits, and the frame takes the keyboard.
    StepDialogsAside(true)
    -- The box has the keyboard: Return answers 确定, Escape 取消 (or closes a notice), Space
    -- the button that has the keyboard (the layout names the box's buttons).
    ok:Activate()
    Ui.Trace("message %s", message.text)
    Ui.TracePlaces(box, { "OK", "Cancel" })
end

-- Causes told elsewhere: cause -> function() that holds while another box or screen tells
-- the same (Room.lua: a room's lost connection tells the lobby's too); a message of such a
-- cause is not shown then.
Dialogs.toldElsewhere = {}

-- Shows a text (never read as markup). Options: seconds (closes itself; 0 or none: the
-- user closes it), title, question (OK and Cancel), okText, onOk, onCancel, cause (a name
-- of what the message is about: Dialogs.Withdraw takes it down when that has gone).
function Dialogs.Message(text, options)
    local message = options or {}
    message.text = tostring(text or "")
    local told = message.cause and Dialogs.toldElsewhere[message.cause]
    if told and told() then
        Ui.Trace("message told already %s", message.text)
        return
    end
    table.insert(Dialogs.queue, message)
    Dialogs.ShowNext()
end

-- The messages about `cause`, shown or waiting, go without an answer: what they ask or
-- tell has gone.
function Dialogs.Withdraw(cause)
    for i = #Dialogs.queue, 1, -1 do
        if Dialogs.queue[i].cause == cause then
            Ui.Trace("message withdrawn %s", Dialogs.queue[i].text)
            table.remove(Dialogs.queue, i)
        end
    end
    local message = Dialogs.current
    if message and message.cause == cause then
        message.onOk, message.onCancel = nil, nil
        Ui.Trace("message withdrawn %s", message.text)
        Close(false)
    end
end

-- The window that gets the keyboard once no message shows (Dialogs.KeyboardAfter).
Dialogs.keyboardAfter = nil

function Dialogs.GiveKeyboard()
    local window = Dialogs.keyboardAfter
    Dialogs.keyboardAfter = nil
    if window and window:IsVisible() then
        window:Activate()
    end
end

-- Gives `window` the keyboard once the messages shown and waiting are answered, at once
-- when none shows (a message that comes meanwhile is answered first): a form whose typing
-- a message refused takes the user back to the box to type again.
function Dialogs.KeyboardAfter(window)
    Dialogs.keyboardAfter = window
    if not Dialogs.current then
        Dialogs.GiveKeyboard()
    end
end

function Dialogs.Ask(text, onOk, okText)
    Dialogs.Message(text, { question = true, onOk = onOk, okText = okText })
end

-- Whether a question with this text is shown or waiting.
function Dialogs.Asking(text)
    if Dialogs.current and Dialogs.current.question and Dialogs.current.text == text then
        return true
    end
    for _, message in ipairs(Dialogs.queue) do
        if message.question and message.text == text then
            return true
        end
    end
    return false
end

-- The text of an error id of the system error table.
function Dialogs.ErrorText(id)
    local text = GetSystemErrorString and GetSystemErrorString(id)
    if text and text ~= "" then
        return text
    end
    return string.format("操作失败，请稍后再试。（错误 %d）", tonumber(id) or 0)
end

Ui.On(box, "OK", function() Close(true) end)
Ui.On(box, "Cancel", function() Close(false) end)

-- A notice may name its cause ("lobby-down": the lobby connection's trouble, taken down
-- when the connection is back, Lobby.lua).
Ui.Handle("SHOW_ERROR_STR", function(seconds, text, cause)
    Dialogs.Message(text, { seconds = tonumber(seconds) or 0, cause = type(cause) == "string" and cause or nil })
end)

Ui.Handle("SHOW_ERROR_ID_MESSAGE", function(id)
    Dialogs.Message(Dialogs.ErrorText(id), { seconds = 10 })
end)

Ui.Handle("MESSAGE_BOX", function(key, flag, text, extra)
    if Dialogs.keyActions[key] then
        Dialogs.keyActions[key](flag, text, extra)
        return
    end
    if key == "BUY_ZHUAN_PAN_QUAN" then
        Dialogs.Ask(Dialogs.keyTexts[key], function() Items.OpenShop(12005) end, "去商城")
        return
    end
    -- A key with a text of its own (the sold item's name) shows that text.
    local shown = (type(text) == "string" and text ~= "") and text or Dialogs.keyTexts[key]
    Dialogs.Message(shown or tostring(key), { seconds = 10 })
end)

Ui.Handle("SHOW_RECHANGE_STR", function(text, amount)
    local shown = tostring(text or "")
    if amount and tonumber(amount) and tonumber(amount) ~= 0 then
        shown = shown .. "\n" .. "金额: " .. Ui.Comma(tonumber(amount))
    end
    Dialogs.Message(shown, { title = "充值提示" })
end)

-- --- the progress pop-up -------------------------------------------------------------------
-- One pop-up serves a log-on's progress, or the entries of the rooms. Each room's entry
-- starts and stops its own (the events name the room by its kind and server id), and the
-- pop-up shows while any room's entry is under way: a room's stop leaves another room's
-- entry showing, and a stop without a room (the log-on's) leaves the rooms' entries alone.

Dialogs.entries = {}  -- room key -> true, for each room whose entry is under way

local function EntryKey(kindId, serverId)
    return (tonumber(kindId) or 0) * 65536 + (tonumber(serverId) or 0)
end

function Dialogs.StopProgress()
    Ui.StopTimer(Dialogs, "progressTimer")
    Ui.StopTimer(Dialogs, "spinTimer")
    progress:SetModal(false)
    progress:Hide()
    Dialogs.cancelProgress = nil
    Dialogs.entries = {}
    Ui.Trace("progress stopped")
end

-- What the progress pop-up's 取消 ends, by the third value of "START_STATUS_PROGRESS".
local cancels = {
    [true] = function() CancelLogonConnect() end,  -- a log-on: back at the log-on card
    room = function() CancelRoomConnect() end,     -- a room's entry: back at the room list
}
Dialogs.cancelProgress = nil
-- Where the pop-up stands: a log-on's in the middle of the card; a room entry's in the
-- lobby's status line, clear of the panels the user may open while it waits.
local kProgressMiddle = "{{0.5,-230},{0.5,-32},{0.5,230},{0.5,32}}"
local kProgressStatusLine = "{{0.5,-210},{1,-35},{0.5,210},{1,-2}}"

-- `cancellable`: true for a log-on's progress, which its 取消 ends (CancelLogonConnect);
-- "room" for a room's entry (CancelRoomConnect), whose room `kindId` and `serverId` name. A
-- log-on's progress holds the screen and the keyboard (the log-on card has nothing else to
-- do meanwhile); a room's entry holds nothing and takes nothing: the lobby, its bank,
-- 切换帐号 and the frame's buttons stay usable, the keyboard stays where the user has it, and
-- Escape is its 取消 all the same (Dialogs.Escape).
function Dialogs.StartProgress(text, seconds, cancellable, kindId, serverId)
    if cancellable == "room" then
        Dialogs.entries[EntryKey(kindId, serverId)] = true
    else
        Dialogs.entries = {}
    end
    Ui.SetText(progress:FindChild("Text"), text)
    Dialogs.cancelProgress = cancels[cancellable]
    progress:FindChild("ProgressCancel"):SetVisible(Dialogs.cancelProgress ~= nil)
    local holds = cancellable ~= "room"
    progress:SetProperty("Area", holds and kProgressMiddle or kProgressStatusLine)
    if not progress:IsVisible() then
        -- Shown above everything (it is always on top) without taking the keyboard.
        progress:Show()
        Dialogs.spinTimer = SetTimer(100, function()
            Dialogs.spinFrame = (Dialogs.spinFrame + 1) % 8
            progress:FindChild("Spinner"):SetImage("LobbyArt:Spin" .. Dialogs.spinFrame)
        end, true)
    end
    progress:SetModal(holds)
    Ui.StopTimer(Dialogs, "progressTimer")
    local limit = tonumber(seconds) or 0
    if limit > 0 then
        Dialogs.progressTimer = SetTimer(limit * 1000, Dialogs.StopProgress)
    end
    Ui.Trace("progress %s", text or "")
    if Dialogs.cancelProgress then
        Ui.TracePlaces(progress, { "ProgressCancel" })
    end
end

-- Whether a room's entry shows its progress (Escape is then its 取消).
function Dialogs.IsEntryProgressShown()
    return Dialogs.cancelProgress == cancels.room and progress:IsVisible()
end

Ui.Handle("START_STATUS_PROGRESS", function(text, seconds, cancellable, kindId, serverId)
    Dialogs.StartProgress(text, seconds, cancellable, kindId, serverId)
end)

-- The log-on window ends its attempt and brings the log-on card back; a room's entry ends
-- and the room list is back. Either hides the pop-up.
local function CancelProgress()
    local cancel = Dialogs.cancelProgress
    if not cancel then
        return
    end
    Ui.Trace("progress cancelled")
    cancel()
end
Ui.On(progress, "ProgressCancel", CancelProgress)

-- With a room: that room's entry ended; the pop-up goes with the last room's entry. Without
-- one: the log-on's progress ends.
Ui.Handle("STOP_STATUS_PROGRESS", function(kindId, serverId)
    local rooms = Dialogs.cancelProgress == cancels.room
    if kindId ~= nil then
        Dialogs.entries[EntryKey(kindId, serverId)] = nil
        if not rooms or next(Dialogs.entries) ~= nil then
            return
        end
    elseif rooms and next(Dialogs.entries) ~= nil then
        return
    end
    Dialogs.StopProgress()
end)

-- --- an edit box at its limit ------------------------------------------------------------------
-- A short note under the box that takes no more characters, gone after two seconds. It shows
-- in front without taking the keyboard: the box keeps it, and Return sends what it holds.

local limitNote = CreateWindow("Tarnwick/Panel", "InputLimitNote")
limitNote:SetProperty("AlwaysOnTop", "true")
limitNote:SetProperty("MousePassThroughEnabled", "true")
limitNote:SetProperty("FillColour", "FFFFF8DC")
limitNote:SetProperty("BorderColour", "FFD3B55F")
limitNote:Hide()
local limitText = limitNote:CreateChild("Tarnwick/Label", "InputLimitText")
limitText:SetProperty("Area", "{{0,8},{0,0},{1,-8},{1,0}}")
limitText:SetProperty("MousePassThroughEnabled", "true")
limitText:SetProperty("NormalTextColour", "FF8A5A00")
limitText:SetProperty("HorzFormatting", "LeftAligned")

function Ui.ShowInputLimit(box)
    local most = tonumber(box:GetProperty("MaxTextLength")) or 0
    local left, _, _, bottom = box:GetScreenRect()
    local text = string.format("最多可输入 %d 个字", most)
    limitText:SetText(text)
    limitNote:SetProperty("Area", string.format("{{0,%d},{0,%d},{0,%d},{0,%d}}", left, bottom + 2,
                                                left + #text * 7 + 24, bottom + 26))
    limitNote:ShowInFront()
    Ui.Trace("input limit %d", most)
    Ui.StopTimer(Ui, "limitTimer")
    Ui.limitTimer = SetTimer(2000, function()
        Ui.limitTimer = nil
        limitNote:Hide()
    end)
end

-- --- pop-up menus ----------------------------------------------------------------------------
-- A menu of rows at a point, kept on the screen: items { id, text, enabled (false: greyed),
-- separator (a line above it), default (in bold) }. A click on an enabled row closes the
-- menu and hands its item to `choose`; a click anywhere else only closes it. One menu is
-- open at a time.

local kMenuRowHeight, kMenuPad, kMenuLine = 24, 4, 7
local kMenuMinWidth, kMenuMaxWidth = 120, 380
local menuLayer = CreateWindow("DefaultWindow", "MenuLayer")
menuLayer:SetProperty("Area", "{{0,0},{0,0},{1,0},{1,0}}")
menuLayer:SetProperty("AlwaysOnTop", "true")
menuLayer:Hide()
local menuPanel = menuLayer:CreateChild("Tarnwick/Panel", "MenuPanel")
menuPanel:SetProperty("BorderColour", "FF8A9DB2")
local menuParts = {}

function Dialogs.CloseMenu()
    if menuLayer:IsVisible() then
        menuLayer:Hide()
        Ui.Trace("menu closed")
    end
end

function Dialogs.IsMenuOpen()
    return menuLayer:IsVisible()
end

-- GBK text: a Chinese character takes two bytes and about 13 pixels.
local function MenuTextWidth(text)
    return #text * 7 + 28
end

function Dialogs.Menu(items, x, y, choose)
    for _, part in ipairs(menuParts) do
        DestroyWindow(part)
    end
    menuParts = {}
    local width, top = kMenuMinWidth, kMenuPad
    local traced = {}
    for i, item in ipairs(items) do
        if item.separator and i > 1 then
            local line = menuPanel:CreateChild("Tarnwick/Sheet", "MenuLine" .. i)
            line:SetProperty("Area", string.format("{{0,8},{0,%d},{1,-8},{0,%d}}", top + 3, top + 4))
            line:SetProperty("FillColour", "FFD3DCE5")
            line:SetProperty("MousePassThroughEnabled", "true")
            table.insert(menuParts, line)
            top = top + kMenuLine
        end
        local text = tostring(item.text or "")
        local row = menuPanel:CreateChild("Tarnwick/MenuItem", "Menu" .. tostring(item.id or i))
        row:SetProperty("Area", string.format("{{0,2},{0,%d},{1,-2},{0,%d}}", top, top + kMenuRowHeight))
        Ui.SetText(row, text)
        if item.default then
            row:SetProperty("Font", "Tarnwick-Bold")
            Ui.Trace("menu default %s in %s", row:GetName(), row:GetProperty("Font"))
        end
        width = math.max(width, MenuTextWidth(text))
        if MenuTextWidth(text) > kMenuMaxWidth then
            row:SetProperty("TooltipText", text)
        end
        if item.enabled == false then
            row:Disable()
        else
            row:Subscribe("Clicked", function()
                Dialogs.CloseMenu()
                Ui.Trace("menu chose %s", text)
                choose(item)
                return true
            end)
        end
        table.insert(menuParts, row)
        table.insert(traced, row:GetName())
        top = top + kMenuRowHeight
    end
    width = math.min(width, kMenuMaxWidth)
    local height = top + kMenuPad
    local screenWidth, screenHeight = GetDisplaySize()
    x = math.max(0, math.min(tonumber(x) or 0, screenWidth - width))
    y = math.max(0, math.min(tonumber(y) or 0, screenHeight - height))
    menuPanel:SetProperty("Area", string.format("{{0,%d},{0,%d},{0,%d},{0,%d}}", x, y, x + width, y + height))
    menuLayer:Show()
    menuLayer:MoveToFront()
    Ui.Trace("menu open %d items", #items)
    Ui.TracePlaces(menuPanel, traced)
end

-- A click beside the menu closes it (and does nothing else).
menuLayer:Subscribe("MouseButtonDown", function()
    Dialogs.CloseMenu()
    return true
end)

-- --- Escape ---------------------------------------------------------------------------------
-- Escape closes the topmost thing that Escape closes, wherever the keyboard is in the frame
-- (in the chat's input, on the room list or a button clicked, on nothing after a panel
-- closed): a pop-up menu, else the open panel (as its × does), else a room entry's progress
-- (as its 取消 does). True when it closed one. A message box and a log-on's progress hold
-- the keyboard and answer Escape themselves; with none of these, Escape is the form's own
-- (the registration card's 返回).
function Dialogs.Escape()
    if Dialogs.IsMenuOpen() then
        Dialogs.CloseMenu()
    elseif Ui.openPanel then
        Ui.ClosePanel(Ui.openPanel)
    elseif Dialogs.IsEntryProgressShown() then
        CancelProgress()
    else
        return false
    end
    return true
end

-- Keys no window took reach the root (and keys while no window has the keyboard).
local kEscape = 1
GetWindow("Tarnwick"):Subscribe("KeyDown", function(_, args)
    return args.key == kEscape and Dialogs.Escape()
end)
