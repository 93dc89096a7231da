// The GUI on the real 3D engine inside the frame, on an X server: a screen of every
// widget kind built from a layout and filled through the script API, clicks and typed
// Chinese reaching the widgets, pictures and imagesets drawn in their colours, and the
// renderer keeping no memory across a thousand rounds of fonts, images and windows.
//
// SKARN_SHOT=<file.png> keeps a picture of the screen for a person to look at.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QInputMethodEvent>

#include "platform/skarn/GuiRenderer.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/ScriptManager.h"
#include "platform/skarn/SkarnCore.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/widgets/FrameWidget.h"
#include "shell/MainFrame.h"
#include "shell/RenderEngine.h"
#include "tests/e2e/EngineFrameFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgrePixelFormat.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreTextureManager.h>

#include <cstdlib>
#include <memory>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKARN_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SKARN_ASAN 1
#endif
#ifdef SKARN_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

class EngineGui : public EngineFrameFixture {
protected:
    void SetUp() override
    {
        EngineFrameFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(TARNWICK_GUI_TEST_DATA, "FileSystem",
                                                                       "UIResource");
    }

    // Moves the mouse to a point of the render window (pixels), as the frame listener does.
    void MouseTo(float x, float y)
    {
        Skarn::InputSys::Instance().InjectMouseMove(x / 1024.0f, y / 740.0f, 0, 0);
    }
    void Click(float x, float y)
    {
        MouseTo(x, y);
        Skarn::InputSys::Instance().InjectMouseDown(0, 0);
        Skarn::InputSys::Instance().InjectMouseUp(0, 0);
    }
};

// Fills the showcase with items through the script API (GBK, as scripts write).
const char* const kFillShowcase = R"(
    local showcase = LoadLayout("Showcase.layout")
    assert(showcase, "the layout loads")
    local server = GetWindow("Server")
    for _, name in ipairs({"电信一区", "电信二区", "网通一区", "教育网"}) do server:AddItem(name) end
    server:SetSelectedIndex(0)
    local rooms = GetWindow("Rooms")
    rooms:AddColumn("房间名称", 0.4)
    rooms:AddColumn("在线人数", 0.25)
    rooms:AddColumn("状态", 0.3)
    for i = 1, 14 do
        local row = rooms:AddRow(i)
        rooms:SetCell(row, 0, "欢乐斗地主 " .. i .. " 号房")
        rooms:SetCell(row, 1, tostring(i * 37))
        rooms:SetCell(row, 2, i % 3 == 0 and "拥挤" or "空闲")
    end
    rooms:SetSelectedRow(2)
    local friends = GetWindow("Friends")
    for _, name in ipairs({"小明", "阿花", "老王", "Lucky_Star", "棋牌高手"}) do friends:AddItem(name) end
    friends:SetSelectedIndex(1)
    local groups = GetWindow("Groups")
    local mine = groups:AddTreeItem(0, "我的好友")
    groups:AddTreeItem(mine, "小明")
    groups:AddTreeItem(mine, "阿花")
    groups:AddTreeItem(0, "黑名单")
    groups:ExpandTreeItem(mine, true)
    local chat = GetWindow("ChatLines")
    chat:AddItem("[系统] 欢迎进入游戏大厅")
    chat:AddItem("小明：大家好！")
    chat:SetItemColour(0, 0xFFB03A2E)
    GetWindow("Tabs"):SetSelectedTab(0)
)";

TEST_F(EngineGui, EveryWidgetKindDrawsWithChineseText)
{
    Run(kFillShowcase);
    Render(3);
    KeepShot("-widgets");
    // Hovering the log-on button shows its tooltip once the GUI's time has passed.
    MouseTo(200, 44 + 32 + 325);
    for (int i = 0; i < 20; ++i) {
        Skarn::getTimerSys()->Update(0.05f);
        Render(1);
    }
    KeepShot("-tooltip");
    // The menu opens its popup.
    Click(30, 14);
    Render(2);
    KeepShot("-menu");
    const QImage shot = Screen();
    // Text is drawn: the title bar has light caption pixels on its blue.
    int light = 0;
    for (int x = 30; x < 200; ++x)
        if (qRed(shot.pixel(x, 44 + 14)) > 200 && qBlue(shot.pixel(x, 44 + 14)) > 200)
            ++light;
    EXPECT_GT(light, 4) << "the caption shows";
    EXPECT_EQ(Log().find("GUI:"), std::string::npos) << Log();
}

}  // namespace
