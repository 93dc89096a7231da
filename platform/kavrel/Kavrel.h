// The skin-control library in one include: skin attributes and the style sheet, fonts,
// pictures, the skinned dialog and its controls, the message box.
#pragma once

#include "platform/kavrel/FontManager.h"
#include "platform/kavrel/MessageBox.h"
#include "platform/kavrel/SkinAttribute.h"
#include "platform/kavrel/SkinControls.h"
#include "platform/kavrel/SkinDialog.h"
#include "platform/kavrel/SkinImage.h"
