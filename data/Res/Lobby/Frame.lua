-- The frame around both screens: its caption buttons, its size and the settings the frame
-- reads at start (sound, skin) that the settings panel shows later.

Frame = {
    maximized = false,
    width = 1024,
    height = 740,
    music = true,
    effects = true,
    skin = 0,
    skinButtons = {},   -- skin id -> image name of its button picture
}

local caption = Ui.Layout("Caption.layout")
caption:SetProperty("MousePassThroughEnabled", "true")
caption:Show()

local function ShowMaximized(maximized)
    Frame.maximized = maximized and true or false
    local button = caption:FindChild("Maximize")
    button:SetProperty("TooltipText", Frame.maximized and "还原" or "最大化")
end

Ui.On(caption, "Minimize", function() MinMaxRoom(false) end)
Ui.On(caption, "Maximize", function() MinMaxRoom(true) end)
-- With a game running the question is about the game (Room.lua), as for the window
-- manager's close; else about leaving the lobby.
Ui.On(caption, "Close", function()
    if AskAboutRunningGame("close") then
        return
    end
    if Lobby and Lobby.loggedOn then
        Dialogs.Ask("确定要退出游戏大厅吗？", function() CloseTarnwick() end, "退出")
    else
        CloseTarnwick()
    end
end)

Ui.Handle("WINDOW_MAX_SIZED", function(maximized)
    ShowMaximized(maximized)
end)

Ui.Handle("FRAME_SIZE_CHANGE", function(height, width)
    Frame.height, Frame.width = tonumber(height) or Frame.height, tonumber(width) or Frame.width
    caption:ShowInFront()  -- over the screens again, the keyboard left where it is
end)

Ui.Handle("UPDATE_SOUND_SETTING", function(music, effects)
    Frame.music, Frame.effects = music and true or false, effects and true or false
end)

Ui.Handle("LAST_SKIN", function(id)
    Frame.skin = tonumber(id) or 0
end)

Ui.Handle("ADD_SKIN_BTN", function(id, image)
    Frame.skinButtons[tonumber(id) or 0] = image
end)

Ui.Handle("LOAD_FINISHED", function()
    Ui.Trace("interface loaded")
    Frame.loaded = true
    Logon.Show()
end)
