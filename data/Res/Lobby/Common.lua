-- What every part of the interface shares: handlers of events, windows and their texts,
-- panels, number texts and the trace written to the lobby's log.

Ui = {
    handled = {},   -- event name -> true, for every event a part handles
    panels = {},    -- panel name -> { window = ..., onShow = ... }
    openPanel = nil,
}

-- Registers the handler of an event; `handler` gets the event's values as arguments
-- (the globals arg1..arg9 hold them too).
function Ui.Handle(event, handler)
    Ui.handled[event] = true
    RegisterEventHandler(event, function()
        handler(arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9)
    end)
end

-- A line in the lobby's log ("UI: ..."): what the interface shows, for diagnostics.
function Ui.Trace(format, ...)
    LogMessage("UI: " .. string.format(format, ...))
end

-- Whether the places of the controls are written to the log when screens open (the
-- end-to-end tests click by them).
Ui.tracePlaces = os and os.getenv and os.getenv("TARNWICK_UI_TRACE") == "1"

Ui.focusTraced = {}

function Ui.TracePlaces(window, names)
    if not Ui.tracePlaces or not window then
        return
    end
    for _, name in ipairs(names) do
        local child = window:FindChild(name)
        -- An edit box tells when it takes the keyboard and when it loses it (a notice or
        -- another box took it), so that typing can wait for it.
        if child and string.find(child:GetType(), "box", 1, true) and not Ui.focusTraced[child:GetAbsoluteName()] then
            Ui.focusTraced[child:GetAbsoluteName()] = true
            child:Subscribe("Activated", function()
                Ui.Trace("focus %s", name)
                return false
            end)
            child:Subscribe("Deactivated", function()
                Ui.Trace("blur %s", name)
                return false
            end)
        end
        if child and child:IsVisible() then
            local left, top, right, bottom = child:GetScreenRect()
            if string.find(child:GetType(), "Combobox", 1, true) then
                bottom = top + 26 -- the edit part, not the drop list
            end
            Ui.Trace("place %s %d %d %d %d", name, left, top, right, bottom)
        end
    end
end

-- The edit boxes of the layouts loaded, each with the text its layout gave it: what a user
-- types there is the signed-in user's (Ui.RestoreLoadedTexts).
Ui.loadedTexts = {}

-- Notes the edit boxes at or below a window just loaded, with their texts. The edit part
-- of a combo box is not one: it shows the item chosen, which the combo keeps.
function Ui.NoteLoadedTexts(window)
    if not window then
        return
    end
    if string.find(window:GetType(), "Editbox", 1, true) and window:GetName() ~= "__auto_editbox__" then
        table.insert(Ui.loadedTexts, { box = window, name = window:GetAbsoluteName(), text = window:GetText() })
    end
    for index = 0, window:GetChildCount() - 1 do
        Ui.NoteLoadedTexts(window:GetChildAt(index))
    end
end

-- Puts every edit box noted back to the text its layout gave it, but those at or below
-- `except` (the log-on card keeps its account).
function Ui.RestoreLoadedTexts(except)
    local prefix = except and (except:GetAbsoluteName() .. "/") or nil
    for _, entry in ipairs(Ui.loadedTexts) do
        if not prefix or (entry.name .. "/"):sub(1, #prefix) ~= prefix then
            entry.box:SetText(entry.text)
        end
    end
end

-- Every edit box at or below `window` with a limit of its own shows it when typing meets it
-- (`Ui.ShowInputLimit`, Dialogs.lua).
function Ui.WatchLimits(window)
    if string.find(window:GetType(), "Editbox", 1, true) and (tonumber(window:GetProperty("MaxTextLength")) or 0) < 1000 then
        window:Subscribe("EditboxFull", function()
            Ui.ShowInputLimit(window)
            return false
        end)
    end
    for i = 0, window:GetChildCount() - 1 do
        Ui.WatchLimits(window:GetChildAt(i))
    end
end

-- Loads a layout under the root, hidden, its limits watched; nil (logged by the GUI) when
-- it cannot.
function Ui.Layout(file)
    local window = LoadLayout(file)
    if window then
        window:Hide()
        Ui.NoteLoadedTexts(window)
        Ui.WatchLimits(window)
    end
    return window
end

-- Shows a text as it stands: texts from servers and users are never read as markup.
function Ui.SetText(window, text)
    if window then
        window:SetProperty("TextParsingEnabled", "false")
        window:SetText(text or "")
    end
end

-- Empties every password box (an edit box that masks its text) at or below a window.
function Ui.EmptyPasswordBoxes(window)
    if not window then
        return
    end
    if window:GetProperty("MaskText") == "true" then
        window:SetText("")
    end
    for index = 0, window:GetChildCount() - 1 do
        Ui.EmptyPasswordBoxes(window:GetChildAt(index))
    end
end

-- The text of an edit box with blanks trimmed at both ends.
function Ui.Input(window)
    local text = window and window:GetText() or ""
    return (string.gsub(text, "^%s*(.-)%s*$", "%1"))
end

-- Keeps an edit box to the characters of `allowed` (a Lua character class, digits by
-- default): anything else typed or pasted is dropped.
function Ui.Only(window, allowed)
    if not window then
        return
    end
    local refuse = "[^" .. (allowed or "0-9") .. "]"
    window:Subscribe("TextChanged", function()
        local text = window:GetText()
        local kept = string.gsub(text, refuse, "")
        if kept ~= text then
            window:SetText(kept)
        end
        return false
    end)
end

-- Subscribes a function to a child's event ("Clicked" by default).
function Ui.On(window, name, handler, event)
    local child = window and window:FindChild(name)
    if child then
        child:Subscribe(event or "Clicked", function(source, args)
            if Ui.tracePlaces then
                Ui.Trace("%s %s", event or "Clicked", name)
            end
            handler(source, args)
            return true
        end)
    else
        Ui.Trace("no window %s", name)
    end
    return child
end

-- The places of a tab control's buttons, each named by its page ("place TabSecurityTab ...").
function Ui.TraceTabButtons(tabs)
    if not Ui.tracePlaces or not tabs then
        return
    end
    for index = 0, tabs:GetChildCount() - 1 do
        local child = tabs:GetChildAt(index)
        if string.find(child:GetType(), "TabButton", 1, true) and child:IsVisible() then
            local left, top, right, bottom = child:GetScreenRect()
            Ui.Trace("place Tab%s %d %d %d %d", (string.gsub(child:GetName(), "^__auto_btn", "")), left, top, right,
                     bottom)
        end
        Ui.TraceTabButtons(child)
    end
end

-- Numbers with a comma between every three digits ("-1,234,567"); texts are kept.
function Ui.Comma(value)
    if type(value) ~= "number" then
        return tostring(value or "")
    end
    local text = string.format("%d", value)
    local sign, digits = string.match(text, "^(-?)(%d+)$")
    if not digits then
        return text
    end
    digits = string.reverse((string.gsub(string.reverse(digits), "(%d%d%d)", "%1,")))
    digits = string.gsub(digits, "^,", "")
    return sign .. digits
end

-- --- text widths -----------------------------------------------------------------------
-- GBK text in the look's 12-pixel font: a character takes about 12 pixels, a letter or digit
-- about 7 (a byte from 0x81 on begins a character of two bytes, or of four when a digit
-- follows).
local kWideWidth, kNarrowWidth = 12, 7

local function NextCharacter(text, at)
    local byte = string.byte(text, at)
    if byte >= 0x81 then
        local second = string.byte(text, at + 1) or 0
        return (second >= 0x30 and second <= 0x39) and 4 or 2, kWideWidth
    end
    return 1, kNarrowWidth
end

-- The rows of a text no wider than `width` pixels each, cut between characters.
function Ui.Wrap(text, width)
    local rows, start, used, at = {}, 1, 0, 1
    while at <= #text do
        local size, pixels = NextCharacter(text, at)
        if used + pixels > width and at > start then
            table.insert(rows, string.sub(text, start, at - 1))
            start, used = at, 0
        end
        used, at = used + pixels, at + size
    end
    table.insert(rows, string.sub(text, start))
    return rows
end

-- The rows of a text as a list shows them: a line wider than the list goes on in the rows
-- below it (the list's frame and scroll bar take 28 pixels of its width).
function Ui.ListRows(list, text)
    return Ui.Wrap(text, list:GetSize() - 28)
end

-- The text as it fits `width` pixels: whole, or cut between characters with "…" after it;
-- the second value is true when it was cut.
function Ui.Fit(text, width)
    local used, at = 0, 1
    while at <= #text do
        local size, pixels = NextCharacter(text, at)
        used, at = used + pixels, at + size
    end
    if used <= width then
        return text, false
    end
    used, at = kWideWidth, 1
    while at <= #text do
        local size, pixels = NextCharacter(text, at)
        if used + pixels > width then
            break
        end
        used, at = used + pixels, at + size
    end
    return string.sub(text, 1, at - 1) .. "…", true
end

-- A number from a text that may hold commas ("1,234" -> 1234); nil when none.
function Ui.Number(text)
    if type(text) == "number" then
        return text
    end
    local plain = string.gsub(tostring(text or ""), ",", "")
    return tonumber(plain)
end

-- --- passwords refused ------------------------------------------------------------------
-- A form names the box of the password it sends (Ui.SendsPassword, with the box that
-- confirms it, if any) before it sends it. When that password is refused (a notice of the
-- cause "password", or the form's own check), the box is emptied (its confirmation too) and
-- gets the keyboard once the notice is answered: the password typed again as told is the
-- whole password, as on the log-on card.

Ui.passwordBox, Ui.passwordConfirm = nil, nil  -- the boxes of the password sent last

function Ui.SendsPassword(box, confirm)
    Ui.passwordBox, Ui.passwordConfirm = box, confirm
end

function Ui.RetypePassword(box, confirm)
    if confirm then
        confirm:SetText("")
    end
    if box then
        box:SetText("")
        Dialogs.KeyboardAfter(box)
    end
end

Ui.Handle("SHOW_ERROR_STR", function(_, _, cause)
    if cause == "password" then
        Ui.RetypePassword(Ui.passwordBox, Ui.passwordConfirm)
    end
end)

-- A password change form (edit boxes Old, New and Confirm): calls `change(old, new)` when the
-- new password was typed twice alike; otherwise tells the user and takes them back to the new
-- password, both boxes emptied.
function Ui.ChangePassword(form, change)
    local new, again = form:FindChild("New"):GetText(), form:FindChild("Confirm"):GetText()
    if new == "" or new ~= again then
        Dialogs.Message("两次输入的新密码不一致，请重新输入！", { seconds = 10 })
        Ui.RetypePassword(form:FindChild("New"), form:FindChild("Confirm"))
        return false
    end
    Ui.SendsPassword(form:FindChild("Old"))
    change(form:FindChild("Old"):GetText(), new)
    return true
end

-- Empties a password change form.
function Ui.ClearPasswords(form)
    for _, name in ipairs({ "Old", "New", "Confirm" }) do
        form:FindChild(name):SetText("")
    end
end

-- Stops the timer kept in `owner[field]`, if one runs, and forgets it.
function Ui.StopTimer(owner, field)
    if owner[field] then
        KillTimer(owner[field])
        owner[field] = nil
    end
end

-- --- panels --------------------------------------------------------------------------
-- A panel is a window of the lobby screen that opens over it (bank, shop, wheel, ...).
-- One panel is open at a time; opening another closes it. `Ui.onPanels`, when set, runs after
-- a panel opened or closed (windows of the program over the screen hide under a panel).

function Ui.RegisterPanel(name, window, onShow, onHide)
    if not window then
        return
    end
    Ui.panels[name] = { window = window, onShow = onShow, onHide = onHide }
    local close = window:FindChild("Close")
    if close then
        close:Subscribe("Clicked", function() Ui.ClosePanel(name) return true end)
    end
    if window:HasProperty("CloseButtonEnabled") then
        window:Subscribe("CloseClicked", function() Ui.ClosePanel(name) return true end)
    end
    -- A page of the panel's tabs ("Tabs") turned to: the keyboard to its first box.
    local tabs = window:FindChild("Tabs")
    if tabs then
        tabs:Subscribe("SelectionChanged", function()
            if Ui.openPanel == name then
                Ui.TracePlaces(window, Ui.panels[name].places or {})
                window:ActivateFirstField()
            end
            return false
        end)
    end
end

function Ui.OpenPanel(name, ...)
    local panel = Ui.panels[name]
    if not panel then
        return
    end
    if Ui.openPanel and Ui.openPanel ~= name then
        Ui.ClosePanel(Ui.openPanel)
    end
    Ui.openPanel = name
    panel.window:Show()
    panel.window:MoveToFront()
    if panel.onShow then
        panel.onShow(...)
    end
    Ui.TracePlaces(panel.window, panel.places or {})
    Ui.TraceTabButtons(panel.window:FindChild("Tabs"))
    -- Ready for typing: the keyboard in the panel's first box (else on the panel).
    panel.window:ActivateFirstField()
    Ui.Trace("panel %s open", name)
    if Ui.onPanels then
        Ui.onPanels()
    end
    if Ui.tracePlaces then
        local close = panel.window:FindChild("__auto_closebutton__")
        if close then
            local left, top, right, bottom = close:GetScreenRect()
            Ui.Trace("place Close%s %d %d %d %d", name, left, top, right, bottom)
        end
    end
end

function Ui.ClosePanel(name)
    local panel = Ui.panels[name or Ui.openPanel or ""]
    if not panel then
        return
    end
    if panel.window:IsVisible() then
        Ui.Trace("panel %s closed", name or Ui.openPanel)
    end
    panel.window:Hide()
    if panel.onHide then
        panel.onHide()
    end
    if Ui.openPanel == name then
        Ui.openPanel = nil
    end
    if Ui.onPanels then
        Ui.onPanels()
    end
end

function Ui.IsPanelOpen(name)
    local panel = Ui.panels[name]
    return panel ~= nil and panel.window:IsVisible()
end

function Ui.ClosePanels()
    for name in pairs(Ui.panels) do
        Ui.ClosePanel(name)
    end
end

-- --- items -----------------------------------------------------------------------------

-- The colour of an item quality (the GameItems table's column 11), as ARGB text; the
-- program asks for it by this name too.
Ui.qualityColours = {
    [1] = "FF5B6B7C", -- ordinary: grey
    [2] = "FF2E8B57", -- good: green
    [3] = "FF2F6FB0", -- fine: blue
    [4] = "FF8E44AD", -- rare: purple
    [5] = "FFD35400", -- precious: orange
}

function Lua_GetQulityColorStr(quality)
    return Ui.qualityColours[quality] or Ui.qualityColours[1]
end

-- The 14 values of an item of the table, by name; nil when the table has no such item.
function Ui.Item(id)
    if not GetItemInfoByID then
        return nil
    end
    -- Columns 3, 14, 15, 1, 2, 4, 6, 5, 8, 9, flag 0x1, 11, flag 0x4, flag 0x2.
    local name, icon, description, itemId, kind, ingotPrice, goldPrice, _, _, gotCount,
          forSale, quality, bound, inShop = GetItemInfoByID(id)
    if not name then
        return nil
    end
    return {
        name = name, icon = icon, description = description, id = itemId, kind = kind,
        ingotPrice = ingotPrice, goldPrice = goldPrice, gotCount = gotCount,
        forSale = forSale, quality = quality, bound = bound, inShop = inShop,
    }
end

-- The picture of an item ("LobbyArt:Item<quality>"), a tile in the quality's colour.
function Ui.ItemTile(quality)
    local q = tonumber(quality) or 1
    if q < 1 or q > 5 then
        q = 1
    end
    return "LobbyArt:Item" .. q
end
