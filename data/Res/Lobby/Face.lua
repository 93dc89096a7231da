-- Faces: the built-in faces ("LobbyArt:Face0".."Face11"), the user's own photo (the face
-- id 65535 of the server, -1 in "USER_FACE_ID_CHANGE": "RotatePlate:myface"), and the
-- panel where the user picks one or uploads a photo.

Face = {
    count = 12,
    dragging = false,
}

-- Shows face `faceId` in a picture window.
function Face.Show(window, faceId)
    local id = tonumber(faceId) or 0
    if id == -1 or id == 65535 then
        window:SetImage("RotatePlate:myface")
    else
        window:SetImage("LobbyArt:Face" .. (id % Face.count))
    end
end

local panel = Ui.Layout("FacePanel.layout")
local custom = panel:FindChild("Custom")
local photo = custom:FindChild("Photo")
local mask = photo:FindChild("Mask")

for i = 0, Face.count - 1 do
    Ui.On(panel, "Face" .. i, function()
        Ui.Trace("face %d", i)
        SaveUserFaceID(i)
    end)
end

-- The selection frame follows the mouse while the left button holds it.
mask:Subscribe("MouseButtonDown", function(_, args)
    Face.dragging = args.button == 0
    Face.grabX, Face.grabY = args.x, args.y
    Face.startX, Face.startY = mask:GetPosition()
    return true
end)
mask:Subscribe("MouseButtonUp", function() Face.dragging = false return true end)
mask:Subscribe("MouseMove", function(_, args)
    if Face.dragging then
        local w, h = photo:GetSize()
        local mw, mh = mask:GetSize()
        local x = math.max(0, math.min(w - mw, Face.startX + args.x - Face.grabX))
        local y = math.max(0, math.min(h - mh, Face.startY + args.y - Face.grabY))
        mask:SetPosition(x, y)
    end
    return true
end)

Ui.On(custom, "Open", function()
    local path = GetOpenFile()
    if path then
        UIShowCustomFace:LoadUserFaceFromFile(path)
        UIShowCustomFace:PreviewSelectedPhoto()
    end
end)
Ui.On(custom, "Look", function() UIShowCustomFace:PreviewSelectedPhoto() end)
Ui.On(custom, "Upload", function() UIShowCustomFace:SaveSelectedPhoto() end)

Ui.RegisterPanel("Face", panel, function()
    UIShowCustomFace:BindToWindow(photo)
    UIShowCustomFace:SetMaskWindow(mask)
end)
