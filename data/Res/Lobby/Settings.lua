-- The settings panel: skins and the interface's colours, the account's passwords and the
-- binding to this machine, and the profile (nickname, signature).

Settings = {
    skin = 0,        -- the skin chosen in the panel (shown, not yet saved)
    colour = { diffuse = 0xFFFFFF, ambient = 0, alpha = 255 },
    bound = false,
}

local panel = Ui.Layout("SettingsPanel.layout")
local tabs = panel:FindChild("Tabs")
local look, security, profile = panel:FindChild("LookTab"), panel:FindChild("SecurityTab"), panel:FindChild("ProfileTab")
tabs:AddTab(look)
tabs:AddTab(security)
tabs:AddTab(profile)

-- --- skins -------------------------------------------------------------------------------------

local skins = look:FindChild("Skins")
local function ListSkins()
    while skins:GetChildCount() > 0 do
        skins:GetChildAt(0):Destroy()
    end
    local x = 0
    for id = 1, 8 do
        local name = GetSkinInfo(id)
        if name then
            local button = skins:CreateChild("Button", "Skin" .. id)
            button:SetProperty("Area", string.format("{{0,%d},{0,4},{0,%d},{0,40}}", x, x + 96))
            button:SetText(name)
            local image = Frame.skinButtons[id]
            if image then
                button:SetProperty("TooltipText", name)
            end
            button:Subscribe("Clicked", function()
                Settings.skin = id
                SelectSkin(id)
                Ui.SetText(look:FindChild("SkinNote"), "正在预览：" .. name)
                Ui.Trace("skin preview %d", id)
                return true
            end)
            x = x + 104
        end
    end
    Ui.SetText(look:FindChild("SkinNote"), x == 0 and "没有可用的皮肤。" or "点击皮肤预览，保存后下次启动仍然使用。")
end

Ui.On(look, "SaveSkin", function()
    if Settings.skin ~= 0 then
        SaveSkin(Settings.skin)
        Ui.SetText(look:FindChild("SkinNote"), "皮肤已保存。")
    end
end)
Ui.On(look, "RestoreSkin", function()
    Settings.skin = 0
    RestoreSkin()
    Ui.SetText(look:FindChild("SkinNote"), "已恢复保存的皮肤。")
    Ui.Trace("skin restored")
end)

-- --- colours -----------------------------------------------------------------------------------

local alpha = look:FindChild("Alpha")

local function ShowColour()
    local c = Settings.colour
    look:FindChild("Swatch"):SetProperty("FillColour", string.format("FF%06X", c.diffuse % 0x1000000))
    alpha:SetProperty("CurrentValue", tostring(c.alpha))
end

local function ApplyColour()
    local c = Settings.colour
    setGlobalColor(c.diffuse, c.ambient, c.alpha)
end

local function ReadColour()
    local diffuse, ambient, a = getColorSetting()
    Settings.colour = { diffuse = (tonumber(diffuse) or -1) % 0x1000000, ambient = tonumber(ambient) or 0,
                        alpha = tonumber(a) or 255 }
    ShowColour()
end

Ui.On(look, "Choose", function()
    local chosen = ChoooseColor(Settings.colour.diffuse)
    if chosen then
        Settings.colour.diffuse = chosen % 0x1000000
        ShowColour()
        ApplyColour()
    end
end)

alpha:Subscribe("ValueChanged", function()
    local value = math.floor(tonumber(alpha:GetProperty("CurrentValue")) or 255)
    if value ~= Settings.colour.alpha then
        -- Never so transparent that the lobby cannot be seen.
        Settings.colour.alpha = math.max(64, value)
        ApplyColour()
    end
    return false
end)

Ui.On(look, "SaveColour", function()
    local c = Settings.colour
    saveGlobalColor(c.diffuse, c.ambient, c.alpha)
end)
Ui.On(look, "DefaultColour", function()
    Settings.colour = { diffuse = 0xFFFFFF, ambient = 0, alpha = 255 }
    ShowColour()
    ApplyColour()
end)
Ui.On(look, "RestoreColour", function()
    RestoreColorSetting()
    ReadColour()
end)

-- --- security ----------------------------------------------------------------------------------

Ui.On(security, "ChangePassword", function()
    if Ui.ChangePassword(security, ChangeLogonPassword) then
        Ui.ClearPasswords(security)
    end
end)

Ui.On(security, "SaveProtect", function()
    local current = security:FindChild("Current")
    Ui.SendsPassword(current)
    ChangePasswordProtectInfo(current:GetText(), Ui.Input(security:FindChild("Question")),
                              Ui.Input(security:FindChild("Answer")))
    current:SetText("")
end)

-- The binding of the account to this machine (the rights bit 0x4 of the signed-in user).
function Settings.ShowBinding(bound, limited, locked)
    Settings.bound = bound and true or false
    local text = Settings.bound and "已绑定本机：只能在这台电脑上登录。" or "未绑定：可以在任何电脑上登录。"
    security:FindChild("BindState"):SetText(text)
    security:FindChild("Bind"):SetEnabled(not Settings.bound)
    security:FindChild("Unbind"):SetEnabled(Settings.bound)
end
Settings.ShowBinding(false)

Ui.On(security, "Bind", function() BindUserAccount(2, true) end)
Ui.On(security, "Unbind", function() BindUserAccount(2, false) end)

Ui.Handle("SHOW_BIND_WINDOW", function()
    Ui.OpenPanel("Settings")
    tabs:SetSelectedTab(1)
end)

-- --- profile -----------------------------------------------------------------------------------

local function FillProfile()
    local info = { GetMyBasicInfo() }
    profile:FindChild("Nickname"):SetText(info[3] or "")
    Ui.SetText(profile:FindChild("Account"), string.format("游戏ID：%s", tostring(info[1] or "")))
    local date = GetMemberOverDate()
    profile:FindChild("MemberUntil"):SetText(date and ("会员有效期至：" .. date) or "")
end

-- Saves the nickname; every other field goes back as it is. GetMyBasicInfo tells whether
-- the profile is shown (1) and SaveMyBasicInfo asks whether it is hidden (above 0).
function Settings.SaveProfile()
    local info = { GetMyBasicInfo() }
    if #info < 14 then
        return
    end
    local hidden = tonumber(info[6]) == 0 and 1 or 0
    SaveMyBasicInfo(Ui.Input(profile:FindChild("Nickname")), info[5], info[4], hidden, info[7], info[8], info[9],
                    info[11], info[12], info[10])
end
Ui.On(profile, "SaveProfile", Settings.SaveProfile)
Ui.On(profile, "SaveSignature", function()
    SaveUnderWrite(Ui.Input(profile:FindChild("Signature")))
end)
Ui.On(profile, "CopyId", function()
    CopyGameID(0)
    Dialogs.Message("您的游戏ID和昵称已复制到剪贴板。", { seconds = 5 })
end)

Ui.RegisterPanel("Settings", panel, function()
    ListSkins()
    ReadColour()
    FillProfile()
end)
Ui.panels.Settings.places = { "Skin1", "Skin2", "Skin3", "RestoreSkin", "Old", "New", "Confirm", "ChangePassword",
                              "Current", "Question", "Answer", "SaveProtect" }
