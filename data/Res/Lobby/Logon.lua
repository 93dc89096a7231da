-- The log-on screen: server, account (with the saved accounts), password, remembering,
-- log-on by account or by game id, registration, guests and the find-password dialog.

Logon = {
    accounts = {},        -- saved accounts: { account = ..., userId = ... } in arrival order
    historyPassword = false, -- the password field holds a saved account's password
    shownFor = nil,       -- the account whose stored "记住密码" and password the card shows
    rememberTouched = false, -- the user changed "记住密码" since the card filled it
    filling = false,      -- the card is filling its boxes from the store
    filled = false,       -- a saved account's password came ("UPDATE_HISTORY_PASS")
    identity = false,     -- registration asks for the identity-card number
}

local screen = Ui.Layout("LogonScreen.layout")
local card = screen:FindChild("Logon")
local register = screen:FindChild("Register")

local server = card:FindChild("Server")
local account = card:FindChild("Account")
local password = card:FindChild("Password")
local remember = card:FindChild("Remember")
local byGameId = card:FindChild("ByGameId")

local logonPlaces = { "Server", "Account", "Password", "Remember", "Login", "Register", "Guest", "FindPassword",
                      "ClearAccounts", "ByAccount", "ByGameId" }
local registerPlaces = { "Account", "Nickname", "Password", "Confirm", "QQ", "IdCard", "Submit", "Back" }

local function Hint(text)
    Ui.SetText(card:FindChild("Hint"), text)
end

-- The card shown has the keyboard: the log-on card in its account box (in the password box
-- when an account is there), the registration card in its first box.
local function ShowCard(which)
    card:SetVisible(which == "logon")
    register:SetVisible(which == "register")
    if which == "logon" then
        Ui.TracePlaces(card, logonPlaces)
        if account:GetText() == "" then
            account:Activate()
        else
            password:Activate()
        end
    else
        Ui.TracePlaces(register, registerPlaces)
        register:ActivateFirstField()
    end
end

-- --- servers -------------------------------------------------------------------------------

local function ChooseServer(index)
    local name = server:GetItemText(index)
    if name and name ~= "" then
        server:SetSelectedIndex(index)
        -- A choice made by the script shows in the box too (only the mouse's choice does by itself).
        server:SetText(name)
        SetLogonServer(name, index, false)
    end
end

local function ListServers()
    server:ClearItems()
    local index = 0
    while true do
        local name = GetLogonServerName(index)
        if not name then
            break
        end
        server:AddItem(name, index)
        index = index + 1
    end
    server:SetEnabled(server:GetItemCount() > 1)
    if server:GetItemCount() > 0 and server:GetSelectedIndex() < 0 then
        server:SetSelectedIndex(0)
        server:SetText(server:GetItemText(0))
    end
end

server:Subscribe("ListSelectionAccepted", function()
    local index = server:GetSelectedIndex()
    if index >= 0 then
        ChooseServer(index)
    end
    return true
end)

-- --- accounts ------------------------------------------------------------------------------

local function SelectedUserId()
    local typed = account:GetText()
    for _, saved in ipairs(Logon.accounts) do
        if saved.account == typed then
            return saved.userId
        end
    end
    return nil
end

-- Whether the store keeps something for the account in the box: a saved account of the
-- list, or the account "Users.dat" remembers.
local function ShowsStoredAccount()
    if SelectedUserId() then
        return true
    end
    local remembering, remembered = GetRemeberPass()
    return remembering and remembered == account:GetText()
end

-- "记住密码" as the card fills it from the store: not the user's choice.
local function ShowRemembered(ticked)
    Logon.filling = true
    remember:SetSelected(ticked)
    Logon.filling = false
end

-- "记住密码" and the password as they are stored now for the account in the box: what
-- "Users.dat" remembers of it, else the saved account's ("UPDATE_HISTORY_PASS"). Nothing else.
local function FillSavedPassword()
    Logon.shownFor = account:GetText()
    Logon.rememberTouched = false
    Logon.historyPassword = false
    local remembering, remembered, secret = GetRemeberPass()
    if remembering and remembered == account:GetText() then
        ShowRemembered(true)
        password:SetText(secret or "")
        Logon.historyPassword = password:GetText() ~= ""
        return
    end
    Logon.filled = false
    local userId = SelectedUserId()
    if userId then
        UpdateUserPassWord(userId)
    end
    if not Logon.filled then
        password:SetText("")
        ShowRemembered(false)
    end
end

local function CardState()
    return string.format("记住密码 %s, password %s", remember:IsSelected() and "ticked" or "unticked",
                         password:GetText() ~= "" and "filled" or "empty")
end

-- The list of saved accounts as the store holds them now ("ADD_HISTORY_ACCOUNT" for each):
-- read again each time the card comes back, since a log-on or 清除记录 since the last time
-- may have changed them. The account box keeps what it holds.
local function ListSavedAccounts()
    local typed = account:GetText()
    Logon.accounts = {}
    account:ClearItems()
    ListHistoryAccounts()
    if account:GetText() ~= typed then
        account:SetText(typed)
    end
    local names = {}
    for _, saved in ipairs(Logon.accounts) do
        table.insert(names, saved.account)
    end
    Ui.Trace("saved accounts: %s", #names > 0 and table.concat(names, ", ") or "(none)")
end

-- Another saved account chosen: its own saved password or none, never the one in the box.
account:Subscribe("ListSelectionAccepted", function()
    FillSavedPassword()
    Ui.Trace("account chosen %s: %s", account:GetText(), CardState())
    return true
end)

-- The account typed: once it names a stored account the card shows what is stored for it;
-- typing on past it forgets a filled-in saved password. The combo box tells only the texts
-- set on it; its edit part tells those too and every key typed.
local accountText = account:FindChild("__auto_editbox__") or account
accountText:Subscribe("TextChanged", function()
    local typed = account:GetText()
    if typed == Logon.shownFor then
        return false
    end
    if typed ~= "" and ShowsStoredAccount() then
        FillSavedPassword()
        Ui.Trace("account typed %s: %s", typed, CardState())
    else
        Logon.shownFor = nil
        if Logon.historyPassword then
            Logon.historyPassword = false
            password:SetText("")
        end
    end
    return false
end)

local function StartLogon()
    local typed = Ui.Input(account)
    local secret = password:GetText()
    SetLogonMode(byGameId:IsSelected() and 1 or 0)
    -- An unticked box the user left as the card filled it keeps what the account has stored.
    SetRemeberPass(remember:IsSelected(), not Logon.rememberTouched)
    Hint("")
    Ui.Trace("log-on %s", typed)
    Login(typed, secret)
end

Ui.On(card, "Login", StartLogon)
password:Subscribe("TextAccepted", function() StartLogon() return true end)
account:Subscribe("TextAccepted", function() password:Activate() return true end)
Ui.On(card, "Guest", function()
    SetRemeberPass(remember:IsSelected(), not Logon.rememberTouched)
    Ui.Trace("guest log-on")
    RegisterGuestAccount()
end)
-- What the box shows is what the next log-on stores; it tells each change in the trace.
remember:Subscribe("SelectStateChanged", function()
    if not Logon.filling then
        Logon.rememberTouched = true
    end
    Ui.Trace("记住密码 %s", remember:IsSelected() and "ticked" or "unticked")
    return false
end)
Ui.On(card, "FindPassword", function() ShowFindPassword() end)
-- Forgets the accounts and passwords saved on this machine, after asking.
Ui.On(card, "ClearAccounts", function()
    Dialogs.Ask("确定要清除本机保存的所有帐号和密码吗？", function()
        DelHistoryAccount()
        account:SetText("")
        ListSavedAccounts()
        FillSavedPassword()
        Ui.Trace("saved accounts cleared")
    end, "清除")
end)
Ui.On(card, "Register", function()
    Logon.PrepareRegister()
    ShowCard("register")
end)
Ui.On(card, "ByAccount", function()
    card:FindChild("AccountLabel"):SetText("帐  号")
end, "SelectStateChanged")
Ui.On(card, "ByGameId", function()
    card:FindChild("AccountLabel"):SetText(byGameId:IsSelected() and "游戏ID" or "帐  号")
    -- An account name is no game id: the relabelled box starts empty.
    if byGameId:IsSelected() then
        account:SetText("")
    end
end, "SelectStateChanged")

-- --- registration --------------------------------------------------------------------------

local function Field(name)
    return register:FindChild(name)
end

Ui.Only(Field("QQ"))
Ui.Only(Field("IdCard"), "0-9Xx")

Ui.On(register, "Back", function() ShowCard("logon") end)
Ui.On(register, "Submit", function()
    local secret, again = Field("Password"):GetText(), Field("Confirm"):GetText()
    if secret ~= again then
        Dialogs.Message("两次输入的密码不一致，请重新输入！", { seconds = 10 })
        Ui.RetypePassword(Field("Password"), Field("Confirm"))
        return
    end
    local id = Ui.Input(Field("IdCard"))
    if Logon.identity and not IsValidIDCard(id) then
        Dialogs.Message("请输入正确的身份证号码！", { seconds = 10 })
        return
    end
    Ui.Trace("register %s", Ui.Input(Field("Account")))
    Ui.SendsPassword(Field("Password"), Field("Confirm"))
    RegisterAccount(Ui.Input(Field("Account")), Ui.Input(Field("Nickname")), secret, Ui.Input(Field("QQ")), id,
                    "", true, "")
end)

function Logon.PrepareRegister()
    Logon.identity = (GetConfigFileInt("REGISTER", "Identity") or 0) ~= 0
    local qq = (GetConfigFileInt("REGISTER", "IncludeQQ") or 0) > 1
    Field("IdCardLabel"):SetVisible(Logon.identity)
    Field("IdCard"):SetVisible(Logon.identity)
    -- A short label (it is narrow); the hint is in the box's tooltip.
    Field("QQLabel"):SetText(qq and "联系QQ" or "QQ（选填）")
    Field("QQ"):SetProperty("TooltipText", qq and "" or "选填，方便找回帐号")
end

-- At the start: the account "Users.dat" remembers when no saved account is selected, then
-- "记住密码" and the password stored for the account shown.
local function FillRemembered()
    local _, remembered = GetRemeberPass()
    if remembered and remembered ~= "" and account:GetText() == "" then
        account:SetText(remembered)
    end
    FillSavedPassword()
end

-- After a log-off no password stays in any box of the lobby (the log-on card, the bank, the
-- settings), nor anything else the user typed outside the log-on card (a chat line, a
-- transfer, the protection answer): every box is as the start left it. The log-on box gets
-- back only a password saved for the account it shows, when the card shows again.
function Logon.ForgetPasswords()
    Ui.EmptyPasswordBoxes(GetWindow("Tarnwick"))
    Ui.RestoreLoadedTexts(screen)
end


-- --- showing and hiding ---------------------------------------------------------------------

-- Whenever the card comes back (a log-off, any end of a sign-in, a failed or cancelled
-- log-on, the registration card left) it shows what is stored now: the saved accounts, and
-- "记住密码" and the password for the account in the box.
function Logon.Show()
    if not Logon.prepared and Frame.loaded then
        -- The frame answers once it is made ("LOAD_FINISHED"); the log-on window shows the
        -- screen before that, while the frame is still being made.
        Logon.prepared = true
        ListServers()
        ListSavedAccounts()
        FillRemembered()
        Ui.Trace("logon account %s", account:GetText() ~= "" and account:GetText() or "(none)")
        Ui.Trace("logon card: %s", CardState())
    else
        ListSavedAccounts()
        FillSavedPassword()
        Ui.Trace("password box %s", password:GetText() ~= "" and "filled" or "empty")
    end
    if Lobby then
        Lobby.Hide()
    end
    screen:Show()
    ShowCard("logon")
    Ui.Trace("logon screen shown")
end

function Logon.Hide()
    screen:Hide()
end

function Logon.IsShown()
    return screen:IsVisible()
end

-- --- events --------------------------------------------------------------------------------

Ui.Handle("SHOW_LOGIN_IN", function(show)
    if show then
        Logon.Show()
    else
        -- The log-on has started: the progress pop-up takes the card's place.
        card:Hide()
    end
end)

Ui.Handle("SHOW_REGISTER", function(show)
    if show then
        Logon.Show()
        Logon.PrepareRegister()
        ShowCard("register")
    else
        ShowCard("logon")
    end
end)

Ui.Handle("HIDE_SDO_LOGIN", function()
    Logon.Hide()
end)

Ui.Handle("DEFAULT_LOGIN_SERVER", function(index)
    local wanted = tonumber(index) or 0
    if wanted < 0 or wanted >= server:GetItemCount() then
        wanted = 0
    end
    ChooseServer(wanted)
end)

Ui.Handle("SELECT_LOGIN_SERVER", function(address)
    local found = server:FindItem(address)
    if found and found >= 0 then
        server:SetSelectedIndex(found)
    end
end)

Ui.Handle("ADD_HISTORY_ACCOUNT", function(name, userId)
    for _, saved in ipairs(Logon.accounts) do
        if saved.userId == userId then
            return
        end
    end
    table.insert(Logon.accounts, { account = name, userId = userId })
    account:AddItem(name, userId)
end)

Ui.Handle("SELECT_HISTORY_ACCOUNT", function(userId)
    for index, saved in ipairs(Logon.accounts) do
        if saved.userId == userId then
            account:SetSelectedIndex(index - 1)
            account:SetText(saved.account)
        end
    end
end)

-- A saved account's password: empty when "记住密码" was not ticked for it.
Ui.Handle("UPDATE_HISTORY_PASS", function(secret, name)
    if name and name ~= "" and name ~= account:GetText() then
        Logon.shownFor = name
        account:SetText(name)
    end
    local saved = type(secret) == "string" and secret ~= ""
    password:SetText(saved and secret or "")
    Logon.historyPassword = saved
    Logon.rememberTouched = false
    Logon.filled = true
    ShowRemembered(saved)
end)

Ui.Handle("LOGON_SUCCESS", function()
    Ui.Trace("logged on")
    -- A guest's or a newly registered account shows up in the field next time.
    Logon.Hide()
    Lobby.Show()
end)

-- Every end of a sign-in comes back here.
Ui.Handle("BACK_TO_RELOGON", function()
    Lobby.SignedOff()
end)

Ui.Handle("SHOW_IPPROMPT", function(code, limited, word, text)
    Dialogs.Message(text ~= "" and text or "您的帐号已绑定其他机器，无法在本机登录！", { title = "登录提示" })
end)

Ui.Handle("BINDMAC_STATE_CHANGE", function(bound, limited, locked, fromLogon)
    Settings.ShowBinding(bound, limited, locked)
end)
