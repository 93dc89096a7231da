-- Downloads of games and of the lobby itself: progress in the status line and in the
-- download panel, which the lobby opens when a download starts.

Download = {
    missions = {},  -- kind id -> { name, size, percent, speed, row }
    order = {},     -- kind ids in the order their downloads started
}

local status = Lobby.screen:FindChild("StatusBar")
local panel = Ui.Layout("DownloadPanel.layout")
local list = panel:FindChild("Missions")
list:AddColumn("名称", 0.36)
list:AddColumn("大小", 0.2)
list:AddColumn("进度", 0.18)
list:AddColumn("速度", 0.22)

local function Speed(speed)
    local value = tonumber(speed) or 0
    if value >= 1024 * 1024 then
        return string.format("%.1f MB/s", value / 1024 / 1024)
    end
    return string.format("%.0f KB/s", value / 1024)
end

local function ShowStatus()
    local kind = Download.order[1]
    local mission = kind and Download.missions[kind]
    local bar = status:FindChild("DownloadBar")
    if not mission then
        bar:Hide()
        status:FindChild("DownloadText"):SetText("")
        return
    end
    bar:Show()
    bar:SetProgress(mission.percent / 100)
    Ui.SetText(status:FindChild("DownloadText"), string.format("正在下载 %s  %d%%", mission.name, mission.percent))
end

local function ShowList()
    list:ClearItems()
    for _, kind in ipairs(Download.order) do
        local mission = Download.missions[kind]
        local row = list:AddRow(kind)
        list:SetCell(row, 0, mission.name)
        list:SetCell(row, 1, string.format("%s KB", Ui.Comma(mission.size)))
        list:SetCell(row, 2, string.format("%d%%", mission.percent))
        list:SetCell(row, 3, Speed(mission.speed))
        mission.row = row
    end
    local first = Download.missions[Download.order[1] or -1]
    panel:FindChild("Progress"):SetProgress(first and first.percent / 100 or 0)
end

Ui.Handle("DOWN_LOAD_START", function(kind, name, size)
    if not Download.missions[kind] then
        table.insert(Download.order, kind)
    end
    Download.missions[kind] = { name = name or "", size = tonumber(size) or 0, percent = 0, speed = 0 }
    Chat.AddLine(string.format("开始下载 %s", name or ""), 5)
    ShowStatus()
    ShowList()
end)

Ui.Handle("DOWN_LOAD_UPDATE", function(kind, percent, speed)
    local mission = Download.missions[kind]
    if not mission then
        return
    end
    mission.percent = math.max(0, math.min(100, math.floor(tonumber(percent) or 0)))
    mission.speed = tonumber(speed) or 0
    ShowStatus()
    if mission.row and Ui.IsPanelOpen("Download") then
        list:SetCell(mission.row, 2, string.format("%d%%", mission.percent))
        list:SetCell(mission.row, 3, Speed(mission.speed))
        panel:FindChild("Progress"):SetProgress(mission.percent / 100)
    end
end)

Ui.Handle("DOWN_LOAD_END", function(kind)
    local mission = Download.missions[kind]
    Download.missions[kind] = nil
    for i, each in ipairs(Download.order) do
        if each == kind then
            table.remove(Download.order, i)
            break
        end
    end
    if mission then
        Chat.AddLine(string.format("%s 下载结束", mission.name), 5)
    end
    ShowStatus()
    ShowList()
end)

Ui.Handle("SHOW_DOWN_LOAD_UI", function()
    Ui.OpenPanel("Download")
end)

Ui.On(panel, "Cancel", function()
    local row = list:GetSelectedRow()
    local kind = row >= 0 and list:GetRowData(row) or Download.order[1]
    if kind then
        CancleGameDownLoad(kind)
    end
end)

status:FindChild("DownloadText"):Subscribe("MouseClick", function() Ui.OpenPanel("Download") return true end)

Ui.RegisterPanel("Download", panel, function() ShowList() end)
