-- Lobby chat: lines of other players, system notices and the lobby's own tips, the horn
-- that a line costs, and the scrolling marquee that repeats notices and big wins.

Chat = {
    maxLines = 200,
    marqueeTimer = nil,
    marqueeX = 0,
    marqueeWidth = 0,
}

local panel = Lobby.screen:FindChild("ChatPanel")
local list = panel:FindChild("ChatList")
local input = panel:FindChild("ChatInput")
local marquee = Lobby.screen:FindChild("Marquee")
local marqueeText = marquee:FindChild("MarqueeText")

-- Colours of the kinds of lines (the third value of "CHAT_RECV_MSG").
local kinds = {
    [1] = { prefix = "【系统】", colour = 0xFFC0392B },
    [2] = { prefix = "", colour = 0xFF22303F },
    [4] = { prefix = "【喜报】", colour = 0xFFD35400 },
    [5] = { prefix = "【提示】", colour = 0xFF5B6B7C },
}

function Chat.AddLine(text, kind)
    local style = kinds[kind] or kinds[5]
    -- A long line (a gift's receipt) goes on in the rows below it.
    for _, row in ipairs(Ui.ListRows(list, style.prefix .. text)) do
        local index = list:AddItem(row)
        list:SetItemColour(index, style.colour)
    end
    while list:GetItemCount() > Chat.maxLines do
        list:RemoveItem(0)
    end
    list:EnsureItemVisible(list:GetItemCount() - 1)
end

local function Send()
    local text = Ui.Input(input)
    if text == "" then
        return
    end
    Ui.Trace("chat send %s", text)
    SendChatMsg(text)
    input:SetText("")
end

Ui.On(panel, "Send", Send)
input:Subscribe("TextAccepted", function() Send() return true end)

Ui.Handle("CHAT_RECV_MSG", function(name, text, kind, gameId)
    if GetEventRoom() then
        return -- a room's line, in the room's own chat
    end
    local line = tostring(text or "")
    if kind == 2 then
        line = string.format("%s：%s", name or "", line)
    end
    Chat.AddLine(line, kind)
    Ui.Trace("chat %s", line)
    if kind == 1 or kind == 4 then
        PushScrollMarquee(tostring(text or ""))
    end
end)

-- How many horns the bag holds (items of type 5): a chat line uses one.
function Chat.ShowHorns(count)
    panel:FindChild("Horns"):SetText(string.format("大喇叭 ×%d", count))
end

-- --- emoticons ----------------------------------------------------------------------------
-- The codes ("#12") go into the chat line as they are; the lobby drops the ones that lobby
-- chat does not allow.

local picker = Ui.Layout("EmotionPicker.layout")
local cells = picker:FindChild("Cells")
Chat.emotionPage = 1

local function ShowEmotions(page)
    local pages = math.max(1, GetMaxEmotionPage() or 1)
    Chat.emotionPage = math.max(1, math.min(page, pages))
    while cells:GetChildCount() > 0 do
        cells:GetChildAt(0):Destroy()
    end
    UpdateAllEmotion(Chat.emotionPage)
    picker:FindChild("Page"):SetText(tostring(Chat.emotionPage))
    picker:FindChild("PrevPage"):SetEnabled(Chat.emotionPage > 1)
    picker:FindChild("NextPage"):SetEnabled(Chat.emotionPage < pages)
end

Ui.Handle("ADD_ANIMATE_ID", function(id, index)
    local column, row = index % 8, math.floor(index / 8)
    local cell = cells:CreateChild("StaticImage", "Emotion" .. id)
    cell:SetProperty("Area", string.format("{{0,%d},{0,%d},{0,%d},{0,%d}}", column * 40, row * 40,
                                           column * 40 + 36, row * 40 + 36))
    cell:SetProperty("FrameEnabled", "false")
    cell:SetProperty("BackgroundEnabled", "false")
    cell:SetProperty("TooltipText", "#" .. id)
    cell:PlayAnimation(id)
    cell:Subscribe("MouseClick", function()
        input:SetText(input:GetText() .. "#" .. id)
        picker:Hide()
        input:Activate()
        return true
    end)
end)

-- The frame hides the picker when anything else is pressed, this button too: it opens.
Ui.On(panel, "Emotions", function()
    ShowEmotions(Chat.emotionPage)
    picker:Show()
    picker:MoveToFront()
end)
Ui.On(picker, "PrevPage", function() ShowEmotions(Chat.emotionPage - 1) end)
Ui.On(picker, "NextPage", function() ShowEmotions(Chat.emotionPage + 1) end)

-- --- the marquee -----------------------------------------------------------------------------

local function TextWidth(text)
    -- A Chinese character is two bytes and about twelve pixels wide, a Latin one about six.
    return #text * 6 + 12
end

local function StopMarquee()
    Ui.StopTimer(Chat, "marqueeTimer")
    marqueeText:SetText("")
end

local function ScrollMarquee(text)
    local clip = marquee:FindChild("MarqueeClip")
    local width = select(1, clip:GetSize())
    Ui.SetText(marqueeText, text)
    Chat.marqueeWidth = TextWidth(text)
    Chat.marqueeX = width
    marqueeText:SetPosition(Chat.marqueeX, 0)
    if Chat.marqueeTimer then
        return
    end
    Chat.marqueeTimer = SetTimer(30, function()
        Chat.marqueeX = Chat.marqueeX - 2
        marqueeText:SetPosition(Chat.marqueeX, 0)
        if Chat.marqueeX < -Chat.marqueeWidth then
            local nextText = GetNextScrollMarquee()
            if nextText then
                Chat.marqueeWidth = TextWidth(nextText)
                Chat.marqueeX = select(1, clip:GetSize())
                Ui.SetText(marqueeText, nextText)
            else
                StopMarquee()
            end
        end
    end, true)
end

Ui.Handle("SHOW_SCROLL_MARQUEE", function(text)
    ScrollMarquee(tostring(text or ""))
end)

Ui.Handle("LOGON_SUCCESS", function()
    list:ClearItems()
    StopMarquee()
    Chat.AddLine("欢迎来到游戏大厅！发言需要消耗一个大喇叭，可以在商城购买。", 5)
end)
