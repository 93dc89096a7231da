-- System tasks and game help (the data tables "SystemTask.txt" and "GameHelp.txt" listed
-- through events), and the week's sign-in.

Tasks = {
    tasks = {},   -- list index -> task id
    help = {},    -- list index -> help id
}

-- --- system tasks ------------------------------------------------------------------------------

local tasks = Ui.Layout("TasksPanel.layout")
local taskList = tasks:FindChild("List")

local function ShowTask()
    local index = taskList:GetSelectedIndex()
    local id = index >= 0 and Tasks.tasks[index] or nil
    if not id then
        return
    end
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

taskList:Subscribe("SelectionChanged", function() ShowTask() return false end)

Ui.Handle("ADD_SYSTEM_TASK", function(name, id)
    local index = taskList:AddItem(name or "", id)
    Tasks.tasks[index] = id
end)

Ui.RegisterPanel("Tasks", tasks, function()
    taskList:ClearItems()
    Tasks.tasks = {}
    UpdateSystemTask()
    if taskList:GetItemCount() > 0 then
        taskList:SetSelectedIndex(0)
        ShowTask()
    else
        Ui.SetText(tasks:FindChild("Details"), "暂时没有任务。")
    end
end)

-- --- game help ---------------------------------------------------------------------------------

local help = Ui.Layout("HelpPanel.layout")
local helpList = help:FindChild("List")

local function ShowHelp()
    local index = helpList:GetSelectedIndex()
    local id = index >= 0 and Tasks.help[index] or nil
    if not id then
        return
    end
    local text, title = GetHelpInfo(id)
    Ui.SetText(help:FindChild("Title"), title or "")
    Ui.SetText(help:FindChild("Details"), text or "")
end

helpList:Subscribe("SelectionChanged", function() ShowHelp() return false end)

Ui.Handle("ADD_GAME_HELP_ITEM", function(title, id)
    local index = helpList:AddItem(title or "", id)
    Tasks.help[index] = id
end)

Ui.RegisterPanel("Help", help, function()
    helpList:ClearItems()
    Tasks.help = {}
    UpdateGameHelp()
    if helpList:GetItemCount() > 0 then
        helpList:SetSelectedIndex(0)
        ShowHelp()
    else
        Ui.SetText(help:FindChild("Details"), "暂时没有帮助内容。")
    end
end)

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

Ui.Handle("LOGON_SUCCESS", function()
    Lobby.signInBits = 0
end)
