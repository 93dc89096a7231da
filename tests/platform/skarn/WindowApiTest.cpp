// Windows on CEGUI through the program's and the scripts' API: layouts, names, text and
// properties in GBK (UTF-8 inside CEGUI), input reaching script handlers, items of lists
// and trees, and window objects that never outlive their windows.
#include "platform/skarn/GuiRenderer.h"
#include "platform/skarn/SkarnCore.h"
#include "platform/skarn/WindowLuaApi.h"
#include "tests/support/GuiFixture.h"

#include <CEGUI/Window.h>

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace {

// A small dialog in a layout file (UTF-8, as the look's files are).
const char8_t kLogonLayout[] = u8R"(<?xml version="1.0" encoding="UTF-8"?>
<GUILayout version="4">
    <Window type="Tarnwick/FrameWindow" name="Logon">
        <Property name="Area" value="{{0,100},{0,100},{0,500},{0,400}}" />
        <Property name="Text" value="用户登录" />
        <Window type="Tarnwick/Editbox" name="Account">
            <Property name="Area" value="{{0,20},{0,20},{0,300},{0,46}}" />
        </Window>
        <Window type="Tarnwick/Button" name="OK">
            <Property name="Area" value="{{0,20},{0,60},{0,120},{0,90}}" />
            <Property name="Text" value="登录" />
            <Event name="Clicked" function="OnLogonClicked" />
        </Window>
        <Window type="Tarnwick/Checkbox" name="Remember">
            <Property name="Area" value="{{0,20},{0,100},{0,200},{0,120}}" />
            <Property name="Text" value="记住密码" />
        </Window>
    </Window>
</GUILayout>
)";

// On SetUp the fixture writes the Logon layout into the test folder, and each test loads it only
// when it needs it.
class WindowApi : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        folder.Write("Logon.layout", reinterpret_cast<const char*>(kLogonLayout));
    }
    // The centre of a window in fractions of the display.
    Skarn::Point Centre(Skarn::Window* window)
    {
        const Skarn::Rect r = window->GetAbsoluteRect();
        // This is the midpoint of the absolute rect; a rect from 0.1 to 0.5 across gives x = 0.3.
        // Click and GetWindowAt take points in these same units.
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Moves the pointer to the window's centre, then presses and releases button 0 there, so
    // whichever window lies on top at that point gets the click.
    void Click(Skarn::Window* window)
    {
        const Skarn::Point at = Centre(window);
        Skarn::InputSys::Instance().InjectMouseMove(at.x, at.y, 0, 0);
        Skarn::InputSys::Instance().InjectMouseDown(0, 0);
        Skarn::InputSys::Instance().InjectMouseUp(0, 0);
    }
    // Reads the text as CEGUI holds it, not through GetText, so a test can compare the UTF-8 bytes
    // inside CEGUI with the GBK text the API returns.
    static std::string Utf8Of(Skarn::Window* window) { return window->GetCEGUIWindow()->getText().c_str(); }
};

TEST_F(WindowApi, ALayoutBuildsATreeFoundByNameShownAndHidden)
{
    Skarn::Window* logon = windows->LoadLayout("Logon.layout");
    ASSERT_NE(logon, nullptr) << LogText();
    // The layout's top window is placed under the GUI's root window.
    EXPECT_EQ(logon->GetParent(), windows->GetRootWindow());
    EXPECT_EQ(logon->GetType(), "Tarnwick/FrameWindow");
    Skarn::Window* ok = windows->GetWindow("OK");
    ASSERT_NE(ok, nullptr);
    // The absolute name runs from the root down; GetWindow accepts the bare name or the path
    // "Logon/OK", and GetGrandChild searches below the children too.
    EXPECT_EQ(ok->GetAbsoluteWindowName(), "Tarnwick/Logon/OK");
    EXPECT_EQ(windows->GetWindow("Logon/OK"), ok);
    EXPECT_EQ(logon->GetChild("OK"), ok);
    EXPECT_EQ(logon->GetGrandChild("Remember"), windows->GetWindow("Remember"));
    EXPECT_EQ(ok->GetText(), "登录");
    EXPECT_EQ(Utf8Of(ok), "\xe7\x99\xbb\xe5\xbd\x95") << "CEGUI holds UTF-8";

    // Flag 0 finds the window drawn at the point. Once Logon is hidden, the same point falls
    // through to the root window.
    EXPECT_EQ(windows->GetWindowAt(Centre(ok), 0), ok);
    logon->Hide();
    EXPECT_FALSE(ok->IsVisible()) << "hidden with its parent";
    EXPECT_EQ(windows->GetWindowAt(Centre(ok), 0), windows->GetRootWindow());
    logon->Show();
    EXPECT_TRUE(ok->IsVisible());
    ok->SetEnabled(false);
    EXPECT_FALSE(ok->IsEnabled());
    EXPECT_EQ(windows->GetWindowAt(Centre(ok), 1), ok) << "flag 1 finds disabled windows";

    // The same layout twice under one parent: the second is refused, the first stays.
    EXPECT_EQ(windows->LoadLayout("Logon.layout"), nullptr);
    // After the duplicate is refused, the name still resolves to the tree loaded first.
    EXPECT_EQ(windows->GetWindow("Logon"), logon);
    EXPECT_EQ(windows->LoadLayout("Missing.layout"), nullptr);
    EXPECT_EQ(windows->LoadLayout("../Logon.layout"), nullptr) << "names stay inside the group";
    // A layout that is not found is reported in the log by its name.
    EXPECT_NE(LogText().find("Missing.layout"), std::string::npos);
}

// A layout whose elements stand where its schema has none of them (a property of no
// window, a window inside a property), or that holds no window, is refused whole, and the
// layouts after it load.
TEST_F(WindowApi, ALayoutWithElementsOutOfPlaceIsRefused)
{
    // Each case is written to the same file name and must be refused with its reason logged. "W"
    // from the third case must not exist afterwards, so no part of a refused layout stays behind.
    const struct {
        const char* text;
        const char* logged;
    } cases[] = {
        {R"(<GUILayout version="4"><Property name="Text" value="x" /></GUILayout>)", "<Property> may not stand in <GUILayout>"},
        {R"(<Property name="Text" value="x" />)", "<Property> may not stand first"},
        {R"(<GUILayout version="4"><Window type="DefaultWindow" name="W"><Property name="Text" value="x">
             <Window type="DefaultWindow" name="Inner" /></Property></Window></GUILayout>)",
         "<Window> may not stand in <Property>"},
        {R"(<GUILayout version="4"></GUILayout>)", "holds no window"},
    };
    for (const auto& c : cases) {
        folder.Write("Odd.layout", c.text);
        EXPECT_EQ(windows->LoadLayout("Odd.layout"), nullptr) << c.text;
        EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
        EXPECT_EQ(windows->GetWindow("W"), nullptr);
    }
    // The refusals leave nothing behind that would stop a good layout from loading afterwards.
    ASSERT_NE(windows->LoadLayout("Logon.layout"), nullptr) << LogText();
}

TEST_F(WindowApi, TextAndPropertiesRoundTripThroughScriptsInGbk)
{
    ASSERT_NE(windows->LoadLayout("Logon.layout"), nullptr);
    Run(R"(
        local account = GetWindow("Account")
        account:SetText("游客玩家 001")
        text = account:GetText()
        account:SetProperty("TooltipText", "请输入账号")
        tooltip = account:GetProperty("TooltipText")
        missing = account:GetProperty("NoSuchProperty")
        refused = account:SetProperty("NoSuchProperty", "1")
        title = GetWindow("Logon"):GetText()
        face = CreateWindow("StaticImage", "Face", GetWindow("Logon"))
        shown = face:SetImage("TarnwickLook:White")
        image = face:GetProperty("Image")
        imageWidth, imageHeight = GetImageSize("TarnwickLook:White")
        noImage = GetImageSize("TarnwickLook:Missing")
    )");
    EXPECT_EQ(Global("text"), "游客玩家 001");
    EXPECT_EQ(Utf8Of(windows->GetWindow("Account")), "\xe6\xb8\xb8\xe5\xae\xa2\xe7\x8e\xa9\xe5\xae\xb6 001");
    EXPECT_EQ(Global("tooltip"), "请输入账号");
    // Reading an unknown property gives nil, and setting one returns false rather than raising an
    // error.
    EXPECT_TRUE(Holds("missing == nil and refused == false"));
    EXPECT_EQ(Global("title"), "用户登录");
    // The White image measures 2 by 2, and an unknown image name gives nil.
    EXPECT_TRUE(Holds("shown == true and imageWidth == 2 and imageHeight == 2 and noImage == nil"));
    EXPECT_EQ(Global("image"), "TarnwickLook:White") << "image names as scripts write them";
    // Scripts write and read image names with ':' between look and image, while CEGUI holds them
    // with '/'; the API converts in both directions.
    EXPECT_EQ(windows->GetWindow("Face")->GetCEGUIWindow()->getProperty("Image"), "TarnwickLook/White");
}

TEST_F(WindowApi, AClickRunsTheScriptHandlersAndAFailingOneIsLogged)
{
    ASSERT_NE(windows->LoadLayout("Logon.layout"), nullptr);
    Run(R"(
        clicks = ""
        function OnLogonClicked(window, args) clicks = clicks .. "layout:" .. window:GetName() .. " " end
        local ok = GetWindow("OK")
        ok:Subscribe("Clicked", function(window, args) clicks = clicks .. "first " ; error("broken handler") end)
        ok:Subscribe("Clicked", function(window, args) clicks = clicks .. "second:" .. args.name .. " " end)
    )");
    Click(windows->GetWindow("OK"));
    // The handler named in the layout runs first, then the subscriptions in the order they were
    // made. The error in "first" does not stop "second", and args.name carries the event's name.
    EXPECT_EQ(Global("clicks"), "layout:OK first second:Clicked ");
    // The log names both the event and the window's absolute name.
    EXPECT_NE(LogText().find("event Clicked of Tarnwick/Logon/OK"), std::string::npos) << LogText();
    EXPECT_NE(LogText().find("broken handler"), std::string::npos);
    Click(windows->GetWindow("OK"));
    EXPECT_EQ(Global("clicks"), "layout:OK first second:Clicked layout:OK first second:Clicked ") << "the next event still runs";
    // The check box toggles by a click too.
    Click(windows->GetWindow("Remember"));
    // A click on the check box's centre toggles it, so it reads as selected after one click.
    EXPECT_TRUE(windows->GetWindow("Remember")->IsSelected());
}

TEST_F(WindowApi, AHandlerCanEndItsOwnSubscriptionWhileItRuns)
{
    ASSERT_NE(windows->LoadLayout("Logon.layout"), nullptr);
    Run(R"(
        count = 0
        local ok = GetWindow("OK")
        local id
        id = ok:Subscribe("Clicked", function() count = count + 1; ok:Unsubscribe(id) end)
        ok:Subscribe("Clicked", function() count = count + 10 end)
    )");
    Click(windows->GetWindow("OK"));
    Click(windows->GetWindow("OK"));
    EXPECT_TRUE(Holds("count == 21"));
}

TEST_F(WindowApi, ChineseTypedIntoAnEditBoxReadsBackInGbk)
{
    ASSERT_NE(windows->LoadLayout("Logon.layout"), nullptr);
    Skarn::Window* account = windows->GetWindow("Account");
    // The click gives the edit box the input focus, so the characters sent below go into it.
    Click(account);  // the edit box takes the input focus
    // The input method's composition shows next to the caret, and leaves the focus where
    // it is.
    Skarn::InputSys::Instance().SetCompositionText("zhong'wen");
    // The composition overlay is a child of the root window named __SkarnComposition.
    Skarn::Window* overlay = windows->GetRootWindow()->GetChild("__SkarnComposition");
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->IsVisible());
    EXPECT_EQ(overlay->GetText(), "zhong'wen");
    // The overlay is placed lower than the top of the edit box.
    EXPECT_GT(overlay->GetAbsoluteRect().top, account->GetAbsoluteRect().top);
    Skarn::InputSys::Instance().SetCompositionText("");
    EXPECT_FALSE(overlay->IsVisible());
    // Codes above 0xFF go through OgreWndProc as kMsgImeChar (double-byte), the others as
    // kMsgChar, each with null handles.
    for (unsigned c : {0xD6D0u, 0xCEC4u, static_cast<unsigned>('a'), 0xA3A1u})  // 中文a！
        Skarn::OgreWndProc(nullptr, nullptr, c > 0xFF ? Skarn::kMsgImeChar : Skarn::kMsgChar, c, 0);
    EXPECT_EQ(account->GetText(), "中文a！");
    // A key that edits or moves the focus comes as its key and as a control character;
    // the character never reaches the text.
    for (unsigned c : {0x08u, 0x09u, 0x0Du, 0x1Bu, 0x7Fu})
        Skarn::OgreWndProc(nullptr, nullptr, Skarn::kMsgChar, c, 0);
    EXPECT_EQ(account->GetText(), "中文a！");
    // The key press, not the character, does the editing: one backspace removes the whole last
    // double-byte character.
    Skarn::InputSys::Instance().InjectKeyDown(0x0E, 0);  // backspace
    Skarn::InputSys::Instance().InjectKeyUp(0x0E, 0);
    EXPECT_EQ(account->GetText(), "中文a");
}

TEST_F(WindowApi, WindowObjectsStayOneObjectAndTurnIntoDestroyedOnes)
{
    ASSERT_NE(windows->LoadLayout("Logon.layout"), nullptr);
    Run(R"(
        ok = GetWindow("OK")
        same = rawequal(ok, GetWindow("Logon"):GetChild("OK"))
        parentIsLogon = rawequal(ok:GetParent(), GetWindow("Logon"))
        name = tostring(ok)
    )");
    EXPECT_TRUE(Holds("same and parentIsLogon"));
    // tostring gives "Window " followed by the absolute name.
    EXPECT_EQ(Global("name"), "Window Tarnwick/Logon/OK");

    lua_State* L = state->GetCState();
    lua_getglobal(L, "ok");
    // From C, LuaToWindow and UnBoxPointerFor both turn the script's object back into the same
    // window pointer.
    EXPECT_EQ(Skarn::LuaToWindow(L, -1), windows->GetWindow("OK"));
    EXPECT_EQ(state->UnBoxPointerFor(-1, typeid(Skarn::Window)), windows->GetWindow("OK"))
        << "a bound member taking a window gets it";
    lua_pop(L, 1);

    // Destroying Logon also destroys its child OK, and the Lua object still held in ok reports
    // that it is no longer valid.
    Run("GetWindow('Logon'):Destroy() valid = ok:IsValid()");
    EXPECT_TRUE(Holds("valid == false"));
    lua_getglobal(L, "ok");
    EXPECT_EQ(Skarn::LuaToWindow(L, -1), nullptr);
    EXPECT_EQ(state->UnBoxPointerFor(-1, typeid(Skarn::Window)), nullptr) << "null, never a stale pointer";
    lua_pop(L, 1);
    // A method called on a destroyed window fails the script and logs the method's name along with
    // the reason.
    EXPECT_FALSE(Skarn::CScriptManager::Instance().DoScript("ok:SetText('x')", "test"));
    EXPECT_NE(LogText().find("SetText: the window was destroyed"), std::string::npos) << LogText();
    // Calling a method with '.' instead of ':' fails with a hint in the log.
    EXPECT_FALSE(Skarn::CScriptManager::Instance().DoScript("GetRootWindow().SetText('x')", "test"));
    EXPECT_NE(LogText().find("call it on a window with ':'"), std::string::npos);
    EXPECT_FALSE(Skarn::CScriptManager::Instance().DoScript("CreateWindow(1)", "test"));
    // OK was destroyed together with its parent, so a lookup by its name gives nil.
    EXPECT_TRUE(Holds("GetWindow('OK') == nil"));
}

TEST_F(WindowApi, ListsCombosGridsAndTreesHoldItemsInGbk)
{
    // After InsertItem(0) the list reads 老王, 小明, 阿花 (indices 0 to 2). Selecting 1 selects 小明, and
    // item 2 carries data 8. After RemoveItem(0), 小明 is first and the out-of-range remove returns
    // false. AddRow returns the new row's index. AddTreeItem with 0 adds at the top level and
    // returns the item. A removed tree item reads as '', and an unknown parent gives 0.
    Run(R"(
        local root = GetRootWindow()
        local list = CreateWindow("Listbox", "List")
        list:AddItem("小明", 7)
        list:AddItem("阿花", 8)
        list:InsertItem(0, "老王", 9)
        list:SetSelectedIndex(1)
        listCount, listFirst, listSelected, listData = list:GetItemCount(), list:GetItemText(0), list:GetSelectedIndex(), list:GetItemData(2)
        found = list:FindItem("阿花")
        removed = list:RemoveItem(0)
        afterRemove = list:GetItemText(0)
        badIndex = list:RemoveItem(5)

        local combo = CreateWindow("Combobox", "Combo")
        combo:AddItem("电信一区")
        combo:AddItem("网通一区")
        combo:SetSelectedIndex(1)
        comboText, comboSelected = combo:GetText(), combo:GetSelectedIndex()

        local grid = CreateWindow("MultiColumnList", "Grid")
        grid:AddColumn("房间", 0.5)
        grid:AddColumn("人数", 0.5)
        local row = grid:AddRow(42)
        grid:SetCell(row, 0, "新手房")
        grid:SetCell(row, 1, "12")
        grid:AddRow(43)
        grid:SetSelectedRow(1)
        gridRows, gridCell, gridData, gridSelected = grid:GetRowCount(), grid:GetCell(0, 0), grid:GetRowData(0), grid:GetSelectedRow()
        badCell = grid:SetCell(5, 0, "x")

        local tree = CreateWindow("Tree", "Tree")
        local top = tree:AddTreeItem(0, "我的好友", 1)
        local leaf = tree:AddTreeItem(top, "小明", 2)
        tree:AddTreeItem(0, "黑名单")
        tree:SetSelectedTreeItem(leaf)
        treeSelected, treeText, treeData = tree:GetSelectedTreeItem() == leaf, tree:GetTreeItemText(leaf), tree:GetTreeItemData(top)
        treeRemoved = tree:RemoveTreeItem(leaf)
        treeGone = tree:GetTreeItemText(leaf)
        noParent = tree:AddTreeItem(99, "x")
    )");
    EXPECT_TRUE(Holds("listCount == 3 and listFirst == '老王' and listSelected == 1 and listData == 8"))
        << Global("listCount") << "|" << Global("listFirst") << "|" << Global("listSelected") << "|" << Global("listData");
    EXPECT_TRUE(Holds("found == 2 and removed == true and afterRemove == '小明' and badIndex == false"));
    EXPECT_TRUE(Holds("comboText == '网通一区' and comboSelected == 1"));
    EXPECT_TRUE(Holds("gridRows == 2 and gridCell == '新手房' and gridData == 42 and gridSelected == 1"));
    EXPECT_TRUE(Holds("badCell == false"));
    EXPECT_TRUE(Holds("treeSelected")) << LogText();
    EXPECT_TRUE(Holds("treeText == '小明' and treeData == 1"));
    EXPECT_TRUE(Holds("treeRemoved == true and treeGone == '' and noParent == 0"));

    // The program sorts a list by its items' data.
    Skarn::Window* list = windows->GetWindow("List");
    list->AddItem("b", 3);
    list->AddItem("c", 1);
    // Before sorting, the data runs 小明 7, 阿花 8, b 3, c 1. Ascending by data gives c, b, 小明, 阿花, so
    // 小明 moves from index 0 to index 2 and the selection moves with it.
    list->SortItems([](std::int64_t a, std::int64_t b) { return a < b; });
    EXPECT_EQ(list->GetItemText(0), "c");
    EXPECT_EQ(list->GetItemText(2), "小明");
    EXPECT_EQ(list->GetItemText(list->GetSelectedIndex()), "小明") << "the selection follows its item";

    // Or reads every item's data at once and gives the items a new order.
    std::vector<std::int64_t> data;
    list->GetAllItemData(data);
    EXPECT_EQ(data, (std::vector<std::int64_t>{1, 3, 7, 8}));
    // These orders are too short, repeat an index, name an index past the end, and are too long;
    // each one is refused whole.
    for (const std::vector<std::size_t>& wrong :
         std::vector<std::vector<std::size_t>>{{0, 1, 2}, {0, 1, 2, 2}, {0, 1, 2, 4}, {0, 1, 2, 3, 0}}) {
        EXPECT_FALSE(list->ReorderItems(wrong));
        list->GetAllItemData(data);
        EXPECT_EQ(data, (std::vector<std::int64_t>{1, 3, 7, 8})) << "an order that misses or repeats an item moves nothing";
    }
    // Position i takes the item that was at old index order[i]. From data [1, 3, 7, 8], the order
    // {3, 2, 0, 1} gives [8, 7, 1, 3], so 小明 (7) ends up at index 1.
    EXPECT_TRUE(list->ReorderItems(std::vector<std::size_t>{3, 2, 0, 1}));
    list->GetAllItemData(data);
    EXPECT_EQ(data, (std::vector<std::int64_t>{8, 7, 1, 3}));
    EXPECT_EQ(list->GetItemText(list->GetSelectedIndex()), "小明") << "the selection follows its item";
}

TEST_F(WindowApi, TheGlobalReplacementChangesWhatWindowsShow)
{
    // The replacement applies to text set afterwards through SetText and AddItem, and to every
    // occurrence, which is why the label changes twice.
    windows->GlobalReplace("大厅", "广场");
    Skarn::Window* label = windows->CreateWindow("Label", "Title");
    label->SetText("欢迎来到游戏大厅，大厅欢迎你");
    EXPECT_EQ(label->GetText(), "欢迎来到游戏广场，广场欢迎你");
    Skarn::Window* list = windows->CreateWindow("Listbox", "List");
    list->AddItem("游戏大厅公告");
    EXPECT_EQ(list->GetItemText(0), "游戏广场公告");
    // After a replacement with an empty search text, neither it nor the earlier replacement
    // changes the text.
    windows->GlobalReplace("", "x");
    label->SetText("游戏大厅");
    EXPECT_EQ(label->GetText(), "游戏大厅");
}

TEST_F(WindowApi, TabsProgressAndPopupsAnswerThroughTheirWindows)
{
    Run(R"(
        local tabs = CreateWindow("TabControl", "Tabs")
        tabs:SetSize(400, 300)
        local first = CreateWindow("DefaultWindow", "First")
        first:SetText("房间")
        local second = CreateWindow("DefaultWindow", "Second")
        second:SetText("好友")
        tabs:AddTab(first)
        tabs:AddTab(second)
        tabs:SetSelectedTab(1)
        tabCount, selectedTab = tabs:GetTabCount(), tabs:GetSelectedTab()
        local bar = CreateWindow("ProgressBar", "Bar")
        bar:SetProgress(1.5)
        progress = bar:GetProgress()
        local menu = CreateWindow("PopupMenu", "Menu")
        menu:CreateChild("MenuItem", "Copy"):SetText("复制昵称")
        menu:OpenPopup(1000, 700)
        local x, y = menu:GetPosition()
        inside = x * 1 + 0 <= 1024 and y <= 740 and menu:IsVisible()
    )");
    // SetProgress(1.5) reads back as 1. The popup opened at 1000,700 ends with its position within
    // 1024 by 740, and it is visible.
    EXPECT_TRUE(Holds("tabCount == 2 and selectedTab == 1 and progress == 1 and inside"));
}

// A note shown in front while the user types: a form with a chat box behind two windows that
// stay on top (a menu layer and an older note), and a note inside a panel behind another panel.
const char8_t kNotesLayout[] = u8R"(<?xml version="1.0" encoding="UTF-8"?>
<GUILayout version="4">
    <Window type="DefaultWindow" name="Screen">
        <Property name="Area" value="{{0,0},{0,0},{1,0},{1,0}}" />
        <Window type="Tarnwick/FrameWindow" name="Form">
            <Property name="Area" value="{{0,100},{0,100},{0,600},{0,400}}" />
            <Window type="Tarnwick/Editbox" name="Chat">
                <Property name="Area" value="{{0,20},{0,20},{0,300},{0,46}}" />
                <Property name="MaxTextLength" value="8" />
            </Window>
        </Window>
        <Window type="Tarnwick/Panel" name="Layer">
            <Property name="Area" value="{{0,150},{0,190},{0,450},{0,260}}" />
            <Property name="AlwaysOnTop" value="true" />
        </Window>
        <Window type="Tarnwick/Panel" name="Note">
            <Property name="Area" value="{{0,200},{0,200},{0,400},{0,230}}" />
            <Property name="AlwaysOnTop" value="true" />
            <Property name="Visible" value="false" />
        </Window>
        <Window type="Tarnwick/Panel" name="Back">
            <Property name="Area" value="{{0,600},{0,450},{0,900},{0,650}}" />
            <Window type="Tarnwick/Panel" name="InnerNote">
                <Property name="Area" value="{{0,20},{0,20},{0,200},{0,60}}" />
                <Property name="Visible" value="false" />
            </Window>
        </Window>
        <Window type="Tarnwick/Panel" name="Front">
            <Property name="Area" value="{{0,600},{0,450},{0,900},{0,650}}" />
        </Window>
    </Window>
</GUILayout>
)";

// ShowInFront shows a window over its siblings (its parents over theirs) and leaves the
// keyboard in the box being typed in: the typing goes on there and Return reaches the box's
// handler, each time the note comes again. MoveToFront, by contrast, takes the keyboard.
TEST_F(WindowApi, ANoteShownInFrontLeavesTheKeyboardWhereTheUserTypes)
{
    // Chat takes at most 8 characters. Typing 10 fires EditboxFull twice per round; its handler
    // shows Note in front, and Return fires TextAccepted, whose handler stores and clears the
    // text.
    folder.Write("Notes.layout", reinterpret_cast<const char*>(kNotesLayout));
    ASSERT_NE(windows->LoadLayout("Notes.layout"), nullptr) << LogText();
    Skarn::Window* chat = windows->GetWindow("Chat");
    Skarn::Window* note = windows->GetWindow("Note");
    Skarn::Window* inner = windows->GetWindow("InnerNote");
    Run(R"(
        accepted, full = {}, 0
        local chat = GetWindow("Chat")
        chat:Subscribe("TextAccepted", function() table.insert(accepted, chat:GetText()) chat:SetText("") return true end)
        chat:Subscribe("EditboxFull", function() full = full + 1 GetWindow("Note"):ShowInFront() return false end)
    )");
    // A window has the keyboard when it is active and is its own active child, that is, it is the
    // innermost active window.
    auto hasKeyboard = [](Skarn::Window* window) {
        return window->GetCEGUIWindow()->isActive() && window->GetCEGUIWindow()->getActiveChild() == window->GetCEGUIWindow();
    };
    // The note's own point, and one that only the panel in front covers.
    const Skarn::Point onNote{300.0f / 1024, 215.0f / 740}, onInner{650.0f / 1024, 490.0f / 740};
    Click(chat);
    ASSERT_TRUE(hasKeyboard(chat));
    for (int round = 1; round <= 2; ++round) {
        for (char c : std::string("abcdefghij"))  // two past the limit
            Skarn::InputSys::Instance().InjectChar(static_cast<unsigned char>(c));
        EXPECT_EQ(chat->GetText(), "abcdefgh") << round;
        EXPECT_TRUE(Holds("full == " + std::to_string(2 * round))) << round;
        EXPECT_TRUE(note->IsVisible()) << round;
        EXPECT_EQ(windows->GetWindowAt(onNote, 0), note) << "the note is drawn over the other window on top";
        EXPECT_TRUE(hasKeyboard(chat)) << "round " << round << ": the note took the keyboard";
        EXPECT_FALSE(note->GetCEGUIWindow()->isActive());
        Skarn::InputSys::Instance().InjectKeyDown(0x1C, 0);  // Return
        Skarn::InputSys::Instance().InjectKeyUp(0x1C, 0);
        EXPECT_TRUE(Holds("#accepted == " + std::to_string(round) + " and accepted[" + std::to_string(round) +
                          "] == 'abcdefgh'"))
            << round;
        // Note is hidden so that the next round must show it again.
        note->Hide();
    }
    // A note inside a panel that another panel covers: both come forward, the keyboard stays.
    EXPECT_EQ(windows->GetWindowAt(onInner, 0), windows->GetWindow("Front"));
    // ShowInFront raises Back over Front as well, so InnerNote is found at its point while the
    // keyboard stays in Chat.
    inner->ShowInFront();
    EXPECT_EQ(windows->GetWindowAt(onInner, 0), inner);
    EXPECT_TRUE(hasKeyboard(chat));
    // The other way to the front takes the keyboard, as CEGUI's activation does.
    note->Show();
    // MoveToFront activates the note itself, which takes the keyboard away from Chat.
    note->MoveToFront();
    EXPECT_FALSE(hasKeyboard(chat));
    EXPECT_TRUE(note->GetCEGUIWindow()->isActive());
}

// A right click's row: the row under a point of the screen, as the grid is scrolled; -1 on
// the column titles, beside the grid and below its last row.
TEST_F(WindowApi, AGridTellsTheRowUnderAPoint)
{
    // The grid is 300 by 200 with 40 rows. The first row's top is found by scanning down from
    // below the top edge, and the row height by scanning while row 0 is still hit. Scrolling by
    // ten row heights puts row 10 at the first row's place. The one-row grid gives -1 just above
    // its bottom, which lies below its last row, and a list box is not a grid, so it gives -1.
    Run(R"(
        local grid = CreateWindow("MultiColumnList", "Grid")
        grid:SetProperty("Area", "{{0,10},{0,10},{0,310},{0,210}}")
        grid:AddColumn("昵称", 1)
        for i = 1, 40 do grid:SetCell(grid:AddRow(i), 0, "玩家" .. i) end
        local left, top, right, bottom = grid:GetScreenRect()
        local x = (left + right) / 2
        -- The first row's top edge: the first point below the titles that has a row.
        local y = top + 1
        while grid:GetRowAt(x, y) < 0 and y < bottom do y = y + 1 end
        firstRow, onTitles, beside, below = grid:GetRowAt(x, y + 2), grid:GetRowAt(x, top + 2), grid:GetRowAt(right + 5, y + 2),
                                            grid:GetRowAt(x, bottom + 5)
        local rowHeight = 1
        while grid:GetRowAt(x, y + rowHeight) == 0 do rowHeight = rowHeight + 1 end
        secondRow = grid:GetRowAt(x, y + rowHeight + 2)
        grid:GetChild("__auto_vscrollbar__"):SetScrollPosition(rowHeight * 10)
        scrolledRow = grid:GetRowAt(x, y + 2)
        local short = CreateWindow("MultiColumnList", "Short")
        short:SetProperty("Area", "{{0,400},{0,10},{0,700},{0,210}}")
        short:AddColumn("昵称", 1)
        short:SetCell(short:AddRow(1), 0, "玩家")
        local l, t, r, b = short:GetScreenRect()
        afterLast = short:GetRowAt((l + r) / 2, b - 5)
        notAGrid = CreateWindow("Listbox", "List"):GetRowAt(x, y)
    )");
    EXPECT_TRUE(Holds("firstRow == 0 and secondRow == 1"));
    EXPECT_TRUE(Holds("scrolledRow == 10")) << "scrolled by ten rows";
    EXPECT_TRUE(Holds("onTitles == -1 and beside == -1 and below == -1 and afterLast == -1 and notAGrid == -1"));
}

}  // namespace
