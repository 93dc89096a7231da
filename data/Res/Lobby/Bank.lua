-- The bank panel: deposit and withdrawal, transfers to other players with their nickname
-- looked up, the paged records of transfers and rebates, ingot exchange and game cards,
-- and the bank password.

Bank = {
    kind = 1,       -- records shown: 1 transfers sent, 2 received, 3 rebates
    page = 1,
    rows = {},      -- record id -> row of the records list
}

local panel = Ui.Layout("BankPanel.layout")
local tabs = panel:FindChild("Tabs")
local pages = {}
for _, name in ipairs({ "SaveTab", "SendTab", "RecordTab", "ExchangeTab", "PasswordTab" }) do
    pages[name] = panel:FindChild(name)
    tabs:AddTab(pages[name])
end
local save, send, record = pages.SaveTab, pages.SendTab, pages.RecordTab
local records = record:FindChild("Records")
local exchange = pages.ExchangeTab
-- The boxes of the passwords the bank sends (a refusal takes the user back to the one sent).
local savePassword, sendPassword = save:FindChild("Password"), send:FindChild("Password")
local cardPassword = exchange:FindChild("CardPassword")

records:AddColumn("时间", 0.3)
records:AddColumn("赠送人", 0.23)
records:AddColumn("接收人", 0.23)
records:AddColumn("数量", 0.2)

function Bank.ShowFigures()
    panel:FindChild("Gold"):SetText("携带晶豆  " .. tostring(Lobby.user.gold))
    panel:FindChild("BankGold"):SetText("银行存款  " .. tostring(Lobby.user.bank))
end

-- The amount in capital numerals under an amount field, as the user types.
local function FollowAmount(page)
    local amount = page:FindChild("Amount")
    amount:Subscribe("TextChanged", function()
        local text = amount:GetText()
        page:FindChild("Upper"):SetText(text ~= "" and MakeUpperNumber(text) or "")
        return false
    end)
end
FollowAmount(save)
FollowAmount(send)
Ui.Only(save:FindChild("Amount"))
Ui.Only(send:FindChild("Amount"))
Ui.Only(send:FindChild("Receiver"))
Ui.Only(pages.ExchangeTab:FindChild("Ingots"))

-- --- deposit and withdrawal ---------------------------------------------------------------

Ui.On(save, "Store", function()
    local amount = save:FindChild("Amount"):GetText()
    Ui.Trace("bank store %s", amount)
    StoreGold(amount ~= "" and amount or "0")
end)

Ui.On(save, "Withdraw", function()
    local amount = save:FindChild("Amount"):GetText()
    Ui.Trace("bank withdraw %s", amount)
    Ui.SendsPassword(savePassword)
    WithDrawGold(amount ~= "" and amount or "0", savePassword:GetText())
end)

Ui.On(panel, "Refresh", function() FreshGold() end)

-- --- transfers ----------------------------------------------------------------------------

local receiver = send:FindChild("Receiver")
local function Lookup()
    local id = Ui.Input(receiver)
    send:FindChild("ReceiverName"):SetText("")
    if id ~= "" then
        UpdateSendGoldNickName(id)
    end
end
Ui.On(send, "Lookup", Lookup)
receiver:Subscribe("TextAccepted", function() Lookup() return true end)

Ui.On(send, "Send", function()
    local id, amount = Ui.Input(receiver), send:FindChild("Amount"):GetText()
    if id == "" then
        Dialogs.Message("请输入对方的游戏ID！", { seconds = 10 })
        return
    end
    if amount == "" or (tonumber(amount) or 0) <= 0 then
        Dialogs.Message("请输入赠送数量！", { seconds = 10 })
        return
    end
    local name = send:FindChild("ReceiverName"):GetText()
    Dialogs.Ask(string.format("确定赠送 %s 晶豆给 %s（ID %s）吗？", Ui.Comma(tonumber(amount)),
                              name ~= "" and name or "对方", id), function()
        Ui.SendsPassword(sendPassword)
        SendGold(id, amount, sendPassword:GetText())
    end, "赠送")
end)

Ui.Handle("UPDATE_SEND_GOLD_NICK", function(gameId, nickname)
    if tostring(gameId) == Ui.Input(receiver) then
        Ui.SetText(send:FindChild("ReceiverName"), nickname)
    end
end)

-- The receiver looked up was the signed-off user's (the boxes go back with every other box).
Ui.Handle("BACK_TO_RELOGON", function()
    send:FindChild("ReceiverName"):SetText("")
end)

Ui.Handle("SEND_GOLD_SUCCESS", function(senderId, myName, receiverId, receiverName, amount, time, third, recordId)
    send:FindChild("Amount"):SetText("")
    sendPassword:SetText("")
    -- The receipt goes into the chat: the lobby tells the gift in its own box ("晶豆已经赠送给
    -- 对方！"), and one gift asks for one answer.
    Chat.AddLine(string.format("赠送回执：%s 向 %s（ID %d）赠送了 %s 晶豆，时间：%s", myName or "",
                               receiverName or "", tonumber(receiverId) or 0, Ui.Comma(tonumber(amount) or 0),
                               time or ""), 5)
end)

Ui.Handle("RECV_SEND_GOLD", function(senderId, amount, time)
    local name = GetChatUserName(tonumber(senderId) or 0)
    local text = string.format("%s（ID %d）赠送给您 %s 晶豆，已存入您的银行。", name ~= "" and name or "玩家",
                               tonumber(senderId) or 0, tostring(amount or ""))
    Chat.AddLine(text, 5)
    Dialogs.Message(text, { seconds = 30 })
end)

Ui.Handle("BANK_OPERATE_SUCCESS", function(kind)
    save:FindChild("Amount"):SetText("")
    savePassword:SetText("")
    Ui.Trace("bank operation %d done", tonumber(kind) or 0)
end)

-- The bank's refusals of a password typed, by error id of the system error table: 3 the bank
-- password (of a withdrawal or a transfer), 11 a game card's number or password. The box of
-- the password sent is emptied and gets the keyboard once the notice is answered.
local refusedBoxes = {
    [3] = { savePassword, sendPassword },
    [11] = { cardPassword },
}
Ui.Handle("SHOW_ERROR_ID_MESSAGE", function(id)
    for _, box in ipairs(refusedBoxes[tonumber(id)] or {}) do
        if box == Ui.passwordBox then
            Ui.RetypePassword(box)
        end
    end
end)

-- --- records ------------------------------------------------------------------------------

local function ShowPage()
    record:FindChild("Page"):SetText(tostring(Bank.page))
    record:FindChild("PrevPage"):SetEnabled(Bank.page > 1)
end

local function Query()
    Bank.kind = record:FindChild("Received"):IsSelected() and 2 or (record:FindChild("Rebates"):IsSelected() and 3 or 1)
    Bank.page = 1
    ShowPage()
    RefeshBankRecord(Bank.kind, Ui.Input(record:FindChild("From")), Ui.Input(record:FindChild("Until")))
end

Ui.On(record, "Query", Query)
Ui.On(record, "PrevPage", function()
    if Bank.page > 1 then
        Bank.page = Bank.page - 1
        ShowPage()
        RequestRecord(Bank.kind, Bank.page)
    end
end)
Ui.On(record, "NextPage", function()
    Bank.page = Bank.page + 1
    ShowPage()
    RequestRecord(Bank.kind, Bank.page)
end)

local function AddRecord(id, time, from, to, amount)
    local row = Bank.rows[id]
    if not row then
        row = records:AddRow(id)
        Bank.rows[id] = row
    end
    records:SetCell(row, 0, time or "")
    records:SetCell(row, 1, from)
    records:SetCell(row, 2, to)
    records:SetCell(row, 3, amount)
end

local function ClearRecords()
    records:ClearItems()
    Bank.rows = {}
end

Ui.Handle("BANK_HISTORY_DEL_ALL", function() ClearRecords() end)
Ui.Handle("REBATE_DEL_ALL", function() ClearRecords() end)

Ui.Handle("BANK_HISTORY_ADD", function(id, fromId, toId, fromName, toName, amount, third, time)
    AddRecord(id, time, string.format("%s(%d)", fromName or "", tonumber(fromId) or 0),
              string.format("%s(%d)", toName or "", tonumber(toId) or 0), amount or "")
end)

Ui.Handle("REBATE_ADD_ITEM", function(id, first, second, firstText, secondText, third, time)
    AddRecord(id, time, firstText or "", secondText or "", Ui.Comma(tonumber(third) or 0))
end)

-- A transfer just made joins the sent records when they are shown.
Ui.Handle("ADD_SEND_RECORD", function(recordId)
    if Bank.kind ~= 1 or Bank.page ~= 1 then
        return
    end
    local fromId, fromName, toId, toName, amount, time = GetSendRecord(recordId)
    if fromId then
        AddRecord(recordId, time, string.format("%s(%d)", fromName, fromId), string.format("%s(%d)", toName, toId),
                  Ui.Comma(amount))
    end
end)

-- --- exchange, cards and the password --------------------------------------------------------

Ui.On(exchange, "Exchange", function()
    ExchangeYuanBao(tonumber(exchange:FindChild("Ingots"):GetText()) or 0)
end)
Ui.On(exchange, "UseCard", function()
    Ui.SendsPassword(cardPassword)
    UseGameCard(Ui.Input(exchange:FindChild("Card")), cardPassword:GetText())
end)

local password = pages.PasswordTab
Ui.On(password, "Change", function()
    Ui.ChangePassword(password, ChangeBankPass)
end)

Ui.Handle("BANK_PASS_CHANGE", function()
    Ui.ClearPasswords(password)
end)

Ui.Handle("SAVE_IDPASS_RESULT", function(result)
    if result == 0 then
        Dialogs.Message("银行密码和身份信息已经保存！", { seconds = 10 })
    else
        Dialogs.Message("保存失败，请确认您输入的信息是否正确！", { seconds = 10 })
    end
end)

-- The figures shown are the ones the lobby last heard; "刷新" asks the server (a request
-- that also counts against the next bank request's interval, so opening does not ask).
-- A guest has no bank: the panel says so in place of its pages and offers nothing to send.
local guestNote = panel:FindChild("GuestNote")
local function ShowGuestNote(guest)
    guestNote:SetVisible(guest)
    tabs:SetVisible(not guest)
    panel:FindChild("Refresh"):SetVisible(not guest)
    if guest then
        Ui.Trace("bank: %s", guestNote:GetText())
    end
end

Ui.RegisterPanel("Bank", panel, function()
    ShowGuestNote(GetMyAccountAttri() == true)
    Bank.ShowFigures()
    local from, to = GetBankRecordTimeString()
    record:FindChild("From"):SetText(from or "")
    record:FindChild("Until"):SetText(to or "")
    ShowPage()
end)
Ui.panels.Bank.places = { "Amount", "Password", "Store", "Withdraw", "Gold", "BankGold" }

Ui.Handle("LOGON_SUCCESS", function()
    ClearRecords()
end)
