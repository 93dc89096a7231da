-- The lucky wheel: a spin costs a ticket (item 12005). The ring of prize cells is lit in
-- turn while the wheel turns; the lobby server draws the prize, and the light slows down
-- and stops on a cell of that prize before the prize is shown.

Wheel = {
    cells = 12,
    lit = 0,
    running = false,
    stopping = false,
    timer = nil,
    stopTimer = nil,
    steps = 0,       -- steps still to go while stopping
    delay = 60,      -- milliseconds between steps
    prize = nil,     -- the prize the server drew: { kind = "gold" | "ingots" | "item" | "none", text = ... }
}

local panel = Ui.Layout("WheelPanel.layout")
local records = panel:FindChild("Records")

-- The kinds of prize on the ring, clockwise from the top left corner.
local ring = { "gold", "item", "ingots", "gold", "none", "item", "gold", "ingots", "item", "gold", "none", "item" }
local kindTexts = { gold = "晶豆", ingots = "元宝", item = "道具", none = "谢谢参与" }

local function Cell(index)
    return panel:FindChild("Cell" .. index)
end

local function ResetRing()
    for i = 0, Wheel.cells - 1 do
        Cell(i):SetImage("LobbyArt:WheelCell")
        Ui.SetText(Cell(i):FindChild("Prize"), kindTexts[ring[i + 1]])
    end
    Cell(Wheel.lit):SetImage("LobbyArt:WheelCellLit")
end

local function Light(index)
    Cell(Wheel.lit):SetImage("LobbyArt:WheelCell")
    Wheel.lit = index % Wheel.cells
    Cell(Wheel.lit):SetImage("LobbyArt:WheelCellLit")
end

function Wheel.ShowTickets()
    panel:FindChild("Tickets"):SetText(string.format("转盘券 ×%d", GetMyPropertyCount(Items.ticket) or 0))
end

local function Halt()
    Ui.StopTimer(Wheel, "timer")
    Ui.StopTimer(Wheel, "stopTimer")
    Wheel.running, Wheel.stopping = false, false
    panel:FindChild("Go"):Enable()
end

-- One step of the light; while stopping, each step is slower until the prize's cell.
local function Step()
    Light(Wheel.lit + 1)
    if not Wheel.stopping then
        return
    end
    Wheel.steps = Wheel.steps - 1
    if Wheel.steps <= 0 then
        Halt()
        if Wheel.prize and Wheel.prize.text then
            Ui.SetText(Cell(Wheel.lit):FindChild("Prize"), Wheel.prize.text)
        end
        ShowMyZhuanPanRecord()
        Wheel.ShowTickets()
        return
    end
    KillTimer(Wheel.timer)
    Wheel.delay = Wheel.delay + 25
    Wheel.timer = SetTimer(Wheel.delay, Step, true)
end

local function Start()
    if Wheel.running then
        return
    end
    Ui.Trace("wheel start")
    panel:FindChild("Result"):SetText("")
    StartRotatePlate()
end

Ui.On(panel, "Go", Start)
Ui.On(panel, "BuyTickets", function() Items.OpenShop(Items.ticket) end)

Ui.Handle("ON_ZHUAN_PAN_START", function()
    ResetRing()
    Wheel.running, Wheel.stopping, Wheel.delay, Wheel.prize = true, false, 60, nil
    panel:FindChild("Go"):Disable()
    Wheel.timer = SetTimer(Wheel.delay, Step, true)
    -- The wheel turns a while before it is asked to stop.
    Wheel.stopTimer = SetTimer(1500, function()
        Wheel.stopTimer = nil
        StopRotatePlate()
    end)
end)

Ui.Handle("ON_ZHUAN_PAN_STOP", function(gold, ingots, itemId, count)
    local prize = { kind = "none" }
    local item = (tonumber(itemId) or 0) ~= 0 and Ui.Item(itemId)
    if item and (tonumber(count) or 0) > 0 then
        prize = { kind = "item", text = string.format("%s×%d", item.name, count) }
    elseif (tonumber(ingots) or 0) > 0 then
        prize = { kind = "ingots", text = string.format("%d元宝", ingots) }
    elseif (tonumber(gold) or 0) > 0 then
        prize = { kind = "gold", text = string.format("%s晶豆", Ui.Comma(tonumber(gold))) }
    end
    Wheel.prize = prize
    Ui.Trace("wheel stop %s", prize.text or "nothing")
    -- Slow down over a lap and stop on the next cell of the prize's kind.
    local steps = Wheel.cells
    for offset = 1, Wheel.cells do
        if ring[(Wheel.lit + Wheel.cells + offset) % Wheel.cells + 1] == prize.kind then
            steps = Wheel.cells + offset
            break
        end
    end
    Wheel.steps, Wheel.stopping = steps, true
    if not Wheel.running then
        -- The start was never seen (a reconnect): show the prize at once.
        ShowMyZhuanPanRecord()
    end
end)

local function Stopped()
    Halt()
    ResetRing()
end

Ui.Handle("STOP_AUTO_PLATE", Stopped)
Ui.Handle("ON_PLATE_ERROR", Stopped)

-- A line of the records ("NAME 获得 PRIZE"), newest first; the user's own prize shows as the result too.
local function AddRecord(name, prize, own)
    local index = records:InsertItem(0, string.format("%s 获得 %s", own and "我" or (name or ""), prize))
    records:SetItemColour(index, own and 0xFFD35400 or 0xFF22303F)
    while records:GetItemCount() > 50 do
        records:RemoveItem(records:GetItemCount() - 1)
    end
    if own then
        panel:FindChild("Result"):SetText(prize)
        Ui.Trace("wheel won %s", prize)
    end
end

Ui.Handle("ADD_ZHUAN_PAN_RECORD", function(name, gold, ingots, own)
    local parts = {}
    if (tonumber(gold) or 0) > 0 then
        table.insert(parts, Ui.Comma(tonumber(gold)) .. "晶豆")
    end
    if (tonumber(ingots) or 0) > 0 then
        table.insert(parts, tostring(ingots) .. "元宝")
    end
    AddRecord(name, table.concat(parts, "、"), own)
end)

Ui.Handle("ADD_ZHUAN_PAN_ITEM_RECORD", function(name, itemId, count, quality, itemName, own)
    AddRecord(name, string.format("%s×%d", itemName or "", tonumber(count) or 0), own)
end)

Ui.RegisterPanel("Wheel", panel, function()
    if not Wheel.running then
        ResetRing()
    end
    Wheel.ShowTickets()
end)
Ui.panels.Wheel.places = { "Go", "Tickets" }
