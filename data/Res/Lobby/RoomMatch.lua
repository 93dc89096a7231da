-- A match room's panel (where an ordinary room shows its tables): whether the user has
-- applied, the applications against the limit, the countdown or the match running, the
-- awards by place; applying and withdrawing. Also the answers a room gives its
-- administrators (stock, a user's winnings and limits, the robots' settings), shown as
-- messages.

RoomMatch = {}

local panel = Room.screen:FindChild("MatchPanel")
local awards = panel:FindChild("MatchAwards")
awards:AddColumn("名次", 0.3)
awards:AddColumn("奖励（晶豆）", 0.65)

local function Match(room)
    room.matchState = room.matchState or { applied = false, running = false, count = 0, limit = 0, clock = "",
                                           awards = {} }
    return room.matchState
end

function RoomMatch.Draw(room)
    if not room or room.key ~= Room.shown or not room.match then
        return
    end
    local match = Match(room)
    local state = match.running and "比赛进行中" or (match.applied and "已报名，请等待比赛开始" or "报名中")
    Ui.SetText(panel:FindChild("MatchState"), state)
    panel:FindChild("MatchCount"):SetText(match.limit > 0 and string.format("报名人数：%d / %d", match.count, match.limit)
                                          or string.format("报名人数：%d", match.count))
    Ui.SetText(panel:FindChild("MatchClock"), match.clock)
    panel:FindChild("MatchApply"):SetEnabled(not match.applied and not match.running)
    panel:FindChild("MatchCancel"):SetEnabled(match.applied and not match.running)
    awards:ClearItems()
    for place = 1, #match.awards do
        local row = awards:AddRow(place)
        awards:SetCell(row, 0, string.format("第 %d 名", place))
        awards:SetCell(row, 1, Ui.Comma(match.awards[place]))
    end
    Ui.TracePlaces(panel, { "MatchApply", "MatchCancel" })
end

local function Changed(room)
    RoomMatch.Draw(room)
end

Ui.Handle("MATTCH_APPLY_RESULT", function(applied)
    local room = Room.EventRoom()
    if room then
        Match(room).applied = applied == true or tonumber(applied) == 1
        Ui.Trace("match applied %s", tostring(Match(room).applied))
        Changed(room)
    end
end)

Ui.Handle("UPDATE_MATTCH_APPLY_COUNT", function(count, limit)
    local room = Room.EventRoom()
    if room then
        local match = Match(room)
        match.count, match.limit = tonumber(count) or 0, tonumber(limit) or 0
        Changed(room)
    end
end)

Ui.Handle("DELETE_MATCH_AWARD", function()
    local room = Room.EventRoom()
    if room then
        Match(room).awards = {}
        Changed(room)
    end
end)

Ui.Handle("ADD_MATCH_AWARD", function(place, value)
    local room = Room.EventRoom()
    place = tonumber(place)
    if room and place and place >= 1 and place <= 32 then
        Match(room).awards[place] = tonumber(value) or 0
        Changed(room)
    end
end)

-- The match room's figures changed (its information arrived): its applied state is asked
-- again.
Ui.Handle("UPDATE_MATTCH_ROOM_INFO", function(kindId, serverId)
    local room = Room.rooms[(tonumber(kindId) or 0) * 65536 + (tonumber(serverId) or 0)]
    if room then
        Match(room).applied = GetMatchApply(room.kindId, room.serverId) == true
        Changed(room)
    end
end)

Ui.Handle("MATTCH_START", function(started)
    local room = Room.EventRoom()
    if room then
        Match(room).running = started == true
        Changed(room)
    end
end)

Ui.Handle("UPDATE_MATCH_TIME", function(text)
    local room = Room.EventRoom()
    if room then
        Match(room).clock = tostring(text or "")
        Changed(room)
    end
end)

local function Act(apply)
    return function()
        local room = Room.ShownRoom()
        if room then
            MatchApply(room.kindId, room.serverId, apply)
        end
    end
end
Ui.On(panel, "MatchApply", Act(true))
Ui.On(panel, "MatchCancel", Act(false))

-- --- the administrators' answers ---------------------------------------------------------------

local function Tell(text)
    Dialogs.Message(text, { title = "管理信息", seconds = 0 })
end

Ui.Handle("SHOW_STOCK", function(stock)
    Tell(string.format("房间库存：%s", tostring(stock or "")))
end)

Ui.Handle("SHOW_WIN_LOST", function(userId, amount, shown)
    Tell(string.format("用户 %s 的输赢：%s", tostring(userId or ""), tostring(shown or amount or "")))
end)

Ui.Handle("SHOW_MINMAX_WIN_SCORE", function(userId, first, second)
    Tell(string.format("用户 %s 的输赢限制：%s ～ %s", tostring(userId or ""), tostring(first or ""), tostring(second or "")))
end)

Ui.Handle("SHOW_ANDROID_SCORE_RANGE", function(first, second)
    Tell(string.format("机器人携带晶豆：%s ～ %s", tostring(first or ""), tostring(second or "")))
end)

Ui.Handle("SHOW_MAX_ANDROID", function(count)
    Tell(string.format("机器人上限：%s 个", tostring(count or "")))
end)

-- A bet placed at a sixteen-seat table: the table's note.
Ui.Handle("GAME16_PLACE_JETTON", function(area, amount)
    local room = Room.EventRoom()
    if room then
        room.note = string.format("下注：%s 区 %s", tostring(area or ""), Ui.Comma(tonumber(amount) or 0))
        Room.ShowNote(room)
    end
end)
