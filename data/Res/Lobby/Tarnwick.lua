-- The lobby's default interface. The GUI runs this file when the program names the root
-- sheet "Tarnwick"; it loads the interface's pictures and parts. Each part builds its
-- windows and registers the handlers of the events it shows (docs/interface.md lists
-- every event and its handler).

LoadImageset("LobbyArt.imageset")
LoadImageset("BigBackRight.imageset")
LoadImageset("RotatePlate.imageset")

-- What the log-on screen shows: loaded before it is first drawn.
local first = {
    "Common.lua",    -- shared helpers: handlers, texts, panels, numbers
    "Dialogs.lua",   -- messages, questions and the progress pop-up
    "Frame.lua",     -- the frame's caption buttons, size, sound and skin settings
    "Logon.lua",     -- the log-on and registration screen
}
for _, part in ipairs(first) do
    LoadScript(part)
end

-- The rest: loaded right after the log-on screen is first drawn (the events of the start
-- still reach their handlers), or at once where nothing draws first.
LoadScriptsLater(
    "Lobby.lua",     -- the lobby screen: header, self panel, status
    "GameList.lua",  -- the game tree and the rooms of a game
    "Room.lua",      -- the open rooms: their tabs, tables, seats and users
    "RoomMatch.lua", -- a match room's panel; the rooms' answers to administrators
    "RoomChat.lua",  -- a room's chat and whispers
    "Chat.lua",      -- lobby chat, the horn and the scrolling marquee
    "Boards.lua",    -- rank boards, big wins and top winners
    "Bank.lua",      -- the bank panel
    "Items.lua",     -- shop, bag, trade and item drops
    "Wheel.lua",     -- the lucky wheel
    "Tasks.lua",     -- system tasks and game help
    "Settings.lua",  -- settings: skins, colours, sound, machine binding, passwords
    "Face.lua",      -- the face: built-in faces and the custom face
    "Download.lua"   -- download progress
)
