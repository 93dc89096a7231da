// What the GUI gives the interface's scripts beyond windows: the root script run when the
// root is named, scripts and imagesets loaded from the resource group, the log, timers on
// the GUI's clock, and item texts shown as they stand (never read as markup).
#include "platform/skarn/SkarnCore.h"
#include "tests/support/GuiFixture.h"
#include "tests/support/PngBytes.h"

#include <CEGUI/widgets/Listbox.h>
#include <CEGUI/widgets/ListboxTextItem.h>
#include <CEGUI/widgets/Tree.h>
#include <CEGUI/widgets/TreeItem.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// UTF-8 on disk with a byte-order mark, as an editor may save it.
const char8_t kRootScript[] = u8"\uFEFF"
                              u8R"(
    rootRan = "大厅"
    secondLoaded = LoadScript("Second.lua")
    missingLoaded = LoadScript("Missing.lua")
    LogMessage("界面: 已载入")
)";

const char8_t kSecondScript[] = u8R"(second = "第二个")";

class InterfaceScripts : public GuiFixture {
protected:
    void SetUp() override
    {
        folder.Write("Tarnwick.lua", reinterpret_cast<const char*>(kRootScript));
        folder.Write("Second.lua", reinterpret_cast<const char*>(kSecondScript));
        GuiFixture::SetUp();
    }
    // Moves the GUI's clock on by `seconds` in one frame.
    static void Tick(float seconds) { Skarn::getTimerSys()->Update(seconds); }
};

TEST_F(InterfaceScripts, NamingTheRootRunsTheRootScriptWhichLoadsTheOthers)
{
    EXPECT_TRUE(Holds("rootRan == '大厅' and second == '第二个'")) << LogText();
    EXPECT_TRUE(Holds("secondLoaded == true and missingLoaded == false"));
    EXPECT_NE(LogText().find("no script Missing.lua"), std::string::npos);
    EXPECT_NE(LogText().find(reinterpret_cast<const char*>(u8"界面: 已载入")), std::string::npos)
        << "the log is UTF-8, the script's text GBK";
}

TEST_F(InterfaceScripts, TimersRunOnTheGuiClockOnceOrAgainUntilKilled)
{
    Run(R"(
        once, again, failing = 0, 0, 0
        SetTimer(100, function() once = once + 1 end)
        againId = SetTimer(50, function()
            again = again + 1
            if again == 3 then KillTimer(againId) end
        end, true)
        failingId = SetTimer(10, function() failing = failing + 1; error("坏了") end, true)
        failingName = "timer " .. tostring(failingId) .. ": "
    )");
    Tick(0.04f);
    EXPECT_TRUE(Holds("once == 0 and again == 0 and failing == 1"));
    Tick(0.07f);  // 110 ms
    EXPECT_TRUE(Holds("once == 1 and again == 1")) << Global("again");
    for (int i = 0; i < 10; ++i)
        Tick(0.05f);
    EXPECT_TRUE(Holds("once == 1 and again == 3")) << "a timer that killed itself stays dead";
    EXPECT_TRUE(Holds("failing == 12")) << "a failing timer is logged and runs on: " << Global("failing");
    // Timers are numbered for the process's life: the log names the failing one by its number.
    EXPECT_NE(LogText().find(Global("failingName")), std::string::npos) << LogText();

    // A timer killed before it is due never runs; killing an unknown one is harmless.
    Run("late = 0; local id = SetTimer(10, function() late = 1 end); KillTimer(id); KillTimer(12345)");
    Tick(0.05f);
    EXPECT_TRUE(Holds("late == 0"));
    EXPECT_FALSE(Skarn::CScriptManager::Instance().DoScript("SetTimer(10, 'not a function')", "bad"));
}

TEST_F(InterfaceScripts, AnImagesetLoadsFromTheResourceGroupOnce)
{
    // A two-by-two picture holding one image.
    folder.Write("Dots.png", testsupport::PngBytes(2, 2, 0xFFFF0000));
    folder.Write("Dots.imageset", R"(<?xml version="1.0" encoding="UTF-8"?>
<Imageset version="2" name="Dots" imagefile="Dots.png" autoScaled="false">
    <Image name="Dot" xPos="0" yPos="0" width="2" height="1" />
</Imageset>
)");
    Run(R"(
        loaded = LoadImageset("Dots.imageset")
        w, h = GetImageSize("Dots:Dot")
        again = LoadImageset("Dots.imageset")
        missing = LoadImageset("Nothing.imageset")
    )");
    EXPECT_TRUE(Holds("loaded == true and w == 2 and h == 1")) << LogText();
    EXPECT_TRUE(Holds("missing == false")) << LogText();
    EXPECT_TRUE(Holds("again == true")) << "a second load of the same file is a no-op";
}

TEST_F(InterfaceScripts, ItemTextsAreShownAsTheyStandNeverAsMarkup)
{
    // Markup that would colour the text, or leave nothing of it but an image.
    const char* text = "[colour='FFFF0000'][image='TarnwickLook/White']玩家";
    Skarn::Window* list = windows->CreateWindow("Listbox", "Chat", nullptr);
    Skarn::Window* tree = windows->CreateWindow("Tree", "Games", nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(tree, nullptr);
    list->AddItem(text, 0);
    const int item = tree->AddTreeItem(0, text, 0);
    const int tricky = tree->AddTreeItem(0, "a\\[b]", 0);

    EXPECT_EQ(list->GetItemText(0), text);
    EXPECT_EQ(tree->GetTreeItemText(item), text);
    EXPECT_EQ(tree->GetTreeItemText(tricky), "a\\[b]");

    auto* box = static_cast<CEGUI::Listbox*>(list->GetCEGUIWindow());
    auto* listItem = static_cast<CEGUI::ListboxTextItem*>(box->getListboxItemFromIndex(0));
    EXPECT_FALSE(listItem->isTextParsingEnabled());
    // Shown whole: wider than the two Chinese characters alone would be.
    auto* games = static_cast<CEGUI::Tree*>(tree->GetCEGUIWindow());
    const CEGUI::TreeItem* shown = games->findFirstItemWithID(static_cast<CEGUI::uint>(item));
    ASSERT_NE(shown, nullptr);
    const CEGUI::TreeItem* plain = games->findFirstItemWithID(static_cast<CEGUI::uint>(tree->AddTreeItem(0, "玩家", 0)));
    EXPECT_GT(shown->getPixelSize().d_width, 5 * plain->getPixelSize().d_width);
}

TEST_F(InterfaceScripts, ARemovedTreeItemsIdIsNeverGivenAgain)
{
    Skarn::Window* tree = windows->CreateWindow("Tree", "Games", nullptr);
    const int first = tree->AddTreeItem(0, "a", 0);
    const int second = tree->AddTreeItem(first, "b", 0);
    ASSERT_TRUE(tree->RemoveTreeItem(second));
    const int third = tree->AddTreeItem(first, "c", 0);
    EXPECT_GT(third, second) << "a script that still holds the old id must not reach the new item";
    EXPECT_EQ(tree->GetTreeItemText(second), "");
    EXPECT_EQ(tree->GetTreeItemText(third), "c");
}

}  // namespace

namespace {

TEST_F(InterfaceScripts, ATreeItemsPlaceIsWhereAClickSelectsIt)
{
    Run(R"(
        tree = CreateWindow("Tree", "Games")
        tree:SetProperty("Area", "{{0,100},{0,100},{0,300},{0,400}}")
        top = tree:AddTreeItem(0, "休闲游戏")
        child = tree:AddTreeItem(top, "斗地主")
        other = tree:AddTreeItem(0, "棋牌游戏")
    )");
    DrawFrame();  // the tree knows its items' area once drawn
    Run(R"(
        hidden = select("#", tree:GetTreeItemRect(child))
        tl, tt, tr, tb = tree:GetTreeItemRect(top)
        tree:ExpandTreeItem(top, true)
        cl, ct, cr, cb = tree:GetTreeItemRect(child)
        ol, ot, orr, ob = tree:GetTreeItemRect(other)
    )");
    EXPECT_TRUE(Holds("hidden == 0")) << "under a closed item";
    EXPECT_TRUE(Holds("tl >= 100 and tt >= 100 and tr <= 300 and tb > tt")) << Global("tt");
    EXPECT_TRUE(Holds("ct == tb and ot == cb")) << "one below the other";
    // A click in the middle of the child selects it.
    Run("__x, __y = tostring((cl + cr) / 2), tostring((ct + cb) / 2)");
    const float x = std::stof(Global("__x")) / 1024, y = std::stof(Global("__y")) / 740;
    Skarn::InputSys::Instance().InjectMouseMove(x, y, 0, 0);
    Skarn::InputSys::Instance().InjectMouseDown(0, 0);
    Skarn::InputSys::Instance().InjectMouseUp(0, 0);
    EXPECT_TRUE(Holds("tree:GetSelectedTreeItem() == child"));
}

}  // namespace
