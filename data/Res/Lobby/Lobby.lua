-- The lobby screen: its header buttons, the self panel (face, nickname, level and title,
-- gold, ingots and bank, sign-in) and the status line (the lobby server's connection).

Lobby = {
    loggedOn = false,
    connected = false,
    user = { nickname = "", gold = 0, ingots = 0, bank = 0, level = 1, gameId = 0, member = 0 },
    signInBits = 0,
    signInDays = 0,
}

local screen = Ui.Layout("LobbyScreen.layout")
local self = screen:FindChild("SelfPanel")
local status = screen:FindChild("StatusBar")

Lobby.screen = screen

local places = { "OpenBank", "OpenShop", "OpenBag", "OpenTrade", "OpenWheel", "OpenTasks", "OpenHelp",
                 "OpenSettings", "GameTree", "RoomList", "Enter", "Refresh", "ChatInput", "Send", "Emotions", "LogOff", "Face",
                 "SignIn", "Gold", "BankGold" }

local memberNames = { [0] = "普通用户", [1] = "蓝钻会员", [2] = "黄钻会员", [3] = "红钻会员", [4] = "紫钻会员" }

function Lobby.Show()
    Lobby.loggedOn = true
    screen:Show()
    screen:MoveToFront()
    Ui.Trace("lobby screen shown")
    Ui.TracePlaces(screen, places)
end

function Lobby.Hide()
    Ui.ClosePanels()
    screen:Hide()
end

-- The user logs off: the rooms close, asking first unless `answered` (the user said yes to
-- the question about a running game). The program then ends the sign-in and sends the
-- screen back to the log-on card ("BACK_TO_RELOGON", Lobby.SignedOff); a user who chose to
-- stay in a room stays logged on.
function Lobby.LogOff(answered)
    ChangeAccount(not answered)
end

-- The sign-in ended, whichever way (the user's log-off, a kick, a log-on elsewhere, a
-- refused version, a room server's log-off, a page): back at the log-on card, with no
-- password left in any box.
function Lobby.SignedOff()
    Lobby.loggedOn = false
    Lobby.connected = false
    Ui.Trace("logged off")
    Lobby.Hide()
    Logon.ForgetPasswords()
    Logon.Show()
end

-- --- the self panel --------------------------------------------------------------------------

local function ShowFigures()
    local user = Lobby.user
    Ui.SetText(self:FindChild("Nickname"), user.nickname)
    self:FindChild("GameId"):SetText(string.format("ID %d · %s", user.gameId, memberNames[user.member] or "会员"))
    local title = GetGoldTitle and GetGoldTitle((Ui.Number(user.gold) or 0) + (Ui.Number(user.bank) or 0)) or nil
    Ui.SetText(self:FindChild("Level"), string.format("等级 %d%s", user.level, title and ("  ·  " .. title) or ""))
    self:FindChild("Gold"):SetText(user.gold)
    self:FindChild("Ingot"):SetText(user.ingots)
    self:FindChild("BankGold"):SetText(user.bank)
end

Ui.Handle("UPDATE_USER_INFO", function(nickname, gold, ingots, bank, level, progress, experience, nextLevel, gameId)
    local user = Lobby.user
    user.nickname, user.gold, user.ingots, user.bank = nickname or "", gold or "0", ingots or "0", bank or "0"
    user.level, user.gameId = tonumber(level) or 1, tonumber(gameId) or 0
    ShowFigures()
    local bar = self:FindChild("Experience")
    bar:SetProgress(math.max(0, math.min(1, tonumber(progress) or 0)))
    bar:SetProperty("TooltipText", string.format("经验 %s / %s", Ui.Comma(tonumber(experience) or 0),
                                                 Ui.Comma(tonumber(nextLevel) or 0)))
    Ui.Trace("user %s gold %s bank %s ingots %s", user.nickname, user.gold, user.bank, user.ingots)
    if Bank then
        Bank.ShowFigures()
    end
end)

Ui.Handle("UPDATE_MEMBER_ORDER", function(order)
    Lobby.user.member = tonumber(order) or 0
    ShowFigures()
end)

Ui.Handle("USER_FACE_ID_CHANGE", function(faceId)
    Face.Show(self:FindChild("Face"), faceId)
end)

self:FindChild("Face"):Subscribe("MouseClick", function() Ui.OpenPanel("Face") return true end)

-- --- sign-in ---------------------------------------------------------------------------------

Ui.Handle("USER_SIGNIN_DAYS", function(days)
    Lobby.signInDays = tonumber(days) or 0
end)

Ui.Handle("USER_SIGNIN_GET_AWARD", function(day)
    local index = tonumber(day) or 0
    if index >= 1 and index <= 7 then
        Lobby.signInBits = Lobby.signInBits + ((math.floor(Lobby.signInBits / 2 ^ index) % 2 == 0) and 2 ^ index or 0)
    end
    if Tasks then
        Tasks.ShowSignIn()
    end
end)

Ui.On(self, "SignIn", function() Ui.OpenPanel("SignIn") end)

-- --- the header and the status line -----------------------------------------------------------

Ui.On(screen, "OpenBank", function() Ui.OpenPanel("Bank") end)
Ui.On(screen, "OpenShop", function() Ui.OpenPanel("Shop") end)
Ui.On(screen, "OpenBag", function() Ui.OpenPanel("Bag") end)
Ui.On(screen, "OpenTrade", function() Ui.OpenPanel("Trade") end)
Ui.On(screen, "OpenWheel", function() Ui.OpenPanel("Wheel") end)
Ui.On(screen, "OpenTasks", function() Ui.OpenPanel("Tasks") end)
Ui.On(screen, "OpenHelp", function() Ui.OpenPanel("Help") end)
Ui.On(screen, "OpenSettings", function() Ui.OpenPanel("Settings") end)
-- With a game running the question is about the game (Room.lua), else about logging off.
Ui.On(status, "LogOff", function()
    if AskAboutRunningGame("logoff") then
        return
    end
    Dialogs.Ask("确定要注销当前帐号，返回登录界面吗？", function() Lobby.LogOff() end, "注销")
end)

-- The status line by "BANK_STATE": 1 an attempt, 2 closed (value 3: reconnecting; any other:
-- not by itself), 3 connected, 4 off line for the rest of the sign-in (value: why).
local stateTexts = {
    [1] = "正在连接大厅服务器…",
    [2] = "与大厅服务器的连接已断开",
    [3] = "大厅服务器已连接",
    [4] = "大厅服务器已离线",
}
local reconnectingText = "与大厅服务器的连接已断开，正在重新连接…"
local offLineTexts = {
    [1] = "大厅服务器已离线：您的帐号已在其他地方登录",
    [2] = "大厅服务器已离线：游戏大厅版本过旧",
}

local function StateText(state, value)
    if state == 2 and value == 3 then
        return reconnectingText
    elseif state == 4 and offLineTexts[value] then
        return offLineTexts[value]
    end
    return stateTexts[state] or ""
end

Ui.Handle("BANK_STATE", function(state, value)
    state, value = tonumber(state) or 0, tonumber(value) or 0
    local connected = state == 3
    local text = StateText(state, value)
    status:FindChild("Connection"):SetText(text)
    status:FindChild("ConnectionDot"):SetVisible(connected)
    if connected and not Lobby.connected and Lobby.loggedOn then
        -- What the lobby shows once per lobby log-on.
        RequestLogonAward()
        Boards.Request()
        RequestHightQualityItems()
    end
    Lobby.connected = connected
    if connected then
        Dialogs.Withdraw("lobby-down")
    end
    Ui.Trace("lobby server state %d %s", state, text)
end)

-- An administrator's kick: the program has ended the sign-in already ("BACK_TO_RELOGON")
-- and tells the user why next.
Ui.Handle("KICK_USER", function()
    Ui.Trace("kicked by an administrator")
end)
