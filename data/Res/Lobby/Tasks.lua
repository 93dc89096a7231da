-- System tasks and game help (the data tables "SystemTask.txt" and "GameHelp.txt" listed
-- through events), and the week's sign-in.

Tasks = {
    tasks = {},   -- list index -> task id
    help = {},    -- list index -> help id
}

-- A panel listing what `event` adds (a text and an id each; Tasks[key] maps the list's
-- indexes to the ids) beside the details of the selected entry, `show(index, id)`. On
-- opening it asks for the entries again (`update`) and shows the first, or `empty`.
local function ListPanel(name, window, key, event, update, show, empty)
    local list = window:FindChild("List")
    local function ShowSelected()
        local index = list:GetSelectedIndex()
        local id = index >= 0 and Tasks[key][index] or nil
        if id then
            show(index, id)
        end
    end

    list:Subscribe("SelectionChanged", function() ShowSelected() return false end)

    Ui.Handle(event, function(text, id)
        local index = list:AddItem(text or "", id)
        Tasks[key][index] = id
    end)

    Ui.RegisterPanel(name, window, function()
        list:ClearItems()
        Tasks[key] = {}
        update()
        if list:GetItemCount() > 0 then
            list:SetSelectedIndex(0)
            ShowSelected()
        else
            Ui.SetText(window:FindChild("Details"), empty)
        end
    end)
end

-- --- system tasks ------------------------------------------------------------------------------

local tasks = Ui.Layout("TasksPanel.layout")
local taskList = tasks:FindChild("List")

local function ShowTask(index, id)
    Ui.SetText(tasks:FindChild("Title"), taskList:GetItemText(index))
    local text, target, gold, ingots, item, count = GetSystemTaskInfo(id)
    if not text then
        Ui.SetText(tasks:FindChild("Details"), "")
        return
    end
    local lines = { text, "" }
    if (target or 0) > 0 then
        table.insert(lines, string.format("任务目标：%d", target))
    end
    if (gold or 0) > 0 then
        table.insert(lines, string.format("奖励晶豆：%s", Ui.Comma(gold)))
    end
    if (ingots or 0) > 0 then
        table.insert(lines, string.format("奖励元宝：%d", ingots))
    end
    local reward = (item or 0) ~= 0 and Ui.Item(item)
    if reward then
        table.insert(lines, string.format("奖励道具：%s ×%d", reward.name, math.max(1, count or 1)))
    end
    Ui.SetText(tasks:FindChild("Details"), table.concat(lines, "\n"))
end

ListPanel("Tasks", tasks, "tasks", "ADD_SYSTEM_TASK", function() UpdateSystemTask() end, ShowTask, "暂时没有任务。")

-- --- game help ---------------------------------------------------------------------------------

local help = Ui.Layout("HelpPanel.layout")

local function ShowHelp(_, id)
    local text, title = GetHelpInfo(id)
    Ui.SetText(help:FindChild("Title"), title or "")
    Ui.SetText(help:FindChild("Details"), text or "")
end

ListPanel("Help", help, "help", "ADD_GAME_HELP_ITEM", function() UpdateGameHelp() end, ShowHelp, "暂时没有帮助内容。")

-- --- sign-in -----------------------------------------------------------------------------------

local signIn = Ui.Layout("SignInPanel.layout")
local week = signIn:FindChild("Week")
local dayNames = { "一", "二", "三", "四", "五", "六", "日" }
for day = 1, 7 do
    local cell = week:CreateChild("Panel", "Day" .. day)
    cell:SetProperty("Area", string.format("{{%f,2},{0,0},{%f,-2},{1,0}}", (day - 1) / 7, day / 7))
    local label = cell:CreateChild("Label", "Name")
    label:SetProperty("Area", "{{0,0},{0,6},{1,0},{0,28}}")
    label:SetProperty("HorzFormatting", "CentreAligned")
    label:SetText("周" .. dayNames[day])
    local mark = cell:CreateChild("Label", "Mark")
    mark:SetProperty("Area", "{{0,0},{0,32},{1,0},{1,-6}}")
    mark:SetProperty("HorzFormatting", "CentreAligned")
    mark:SetProperty("Font", "Tarnwick-Title")
end

function Tasks.ShowSignIn()
    for day = 1, 7 do
        local signed = math.floor(Lobby.signInBits / 2 ^ day) % 2 == 1
        local cell = week:FindChild("Day" .. day)
        cell:FindChild("Mark"):SetText(signed and "已签" or "")
        cell:SetProperty("FillColour", signed and "FFDDEAF8" or "FFFFFFFF")
    end
    signIn:FindChild("Days"):SetText(string.format("已累计签到 %d 天", Lobby.signInDays))
end

Ui.On(signIn, "SignToday", function() LogonGetGold(1) end)
Ui.On(signIn, "Relief", function() SendGetGold() end)

Ui.RegisterPanel("SignIn", signIn, function() Tasks.ShowSignIn() end)
Ui.panels.SignIn.places = { "SignToday", "Relief" }

Ui.Handle("LOGON_SUCCESS", function()
    Lobby.signInBits = 0
end)
