// The GUI on the real 3D engine inside the frame, on an X server: a screen of every
// widget kind built from a layout and filled through the script API, clicks and typed
// Chinese reaching the widgets, and pictures and imagesets drawn in their colours (the
// renderer's memory is checked by GuiLeakTest.cpp).
//
// SKARN_SHOT=<file.png> keeps a picture of the screen for a person to look at.
#include <QImage>
#include <QInputMethodEvent>

#include "foundation/FrameSettings.h"
#include "foundation/SkinList.h"
#include "platform/luaplus/LuaPlus.h"
#include "platform/skarn/GuiRenderer.h"
#include "platform/skarn/ScriptManager.h"
#include "platform/skarn/SkarnCore.h"
#include "platform/win32/widgets/FrameWidget.h"
#include "room/session/RoomImages.h"
#include "shell/MainFrame.h"
#include "shell/RenderEngine.h"
#include "tests/e2e/FrameOnScreen.h"
#include "tests/support/PngBytes.h"

#include <gtest/gtest.h>

#include <CEGUI/BasicImage.h>
#include <CEGUI/FontGlyph.h>
#include <CEGUI/FontManager.h>

#include <OGRE/OgreDataStream.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreImage.h>
#include <OGRE/OgrePixelFormat.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreTextureManager.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

class EngineGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!FrameOnScreen::HasDisplay())
            GTEST_SKIP() << "needs an X server";
        ASSERT_TRUE(screen.Open("guitest", 1024, 740));
        engine = screen.engine.get();
        frame = screen.frame.get();
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(TARNWICK_GUI_TEST_DATA, "FileSystem",
                                                                       "UIResource");
        windows = Skarn::getWindowSys();
        state = Skarn::CScriptManager::Instance().GetLuaState();
        ASSERT_NE(state, nullptr);
    }

    std::string Log() const { return screen.Log(); }

    void Run(const std::string& script)
    {
        ASSERT_TRUE(Skarn::CScriptManager::Instance().DoScript(script, "test")) << Log();
    }

    void Render(int frames = 2) { screen.Render(frames); }
    QImage Screen() { return screen.Screen(); }
    void KeepShot(const char* suffix) { screen.KeepShot(suffix); }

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

    FrameOnScreen screen;
    CRenderEngine* engine = nullptr;
    CMainFrame* frame = nullptr;
    Skarn::WindowSys* windows = nullptr;
    LuaPlus::LuaState* state = nullptr;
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
    // The second tab: a list and a tree.
    Run("GetWindow('Tabs'):SetSelectedTab(1)");
    Render(2);
    KeepShot("-tree");
    Run("GetWindow('Tabs'):SetSelectedTab(0)");
    Render(2);
    const QImage shot = Screen();
    // Text is drawn: the title bar has light caption pixels on its blue.
    int light = 0;
    for (int x = 30; x < 200; ++x)
        if (qRed(shot.pixel(x, 44 + 14)) > 200 && qBlue(shot.pixel(x, 44 + 14)) > 200)
            ++light;
    EXPECT_GT(light, 4) << "the caption shows";
    EXPECT_EQ(Log().find("GUI:"), std::string::npos) << Log();
}

// The ink of a glyph as its sheet holds it: the sum of its coverage and the number of its
// pixel columns that have any.
struct GlyphInk {
    long coverage = 0;
    int columns = 0;
};
struct GlyphSheet : CEGUI::BasicImage {
    static GlyphInk InkOf(const CEGUI::FontGlyph& glyph)
    {
        const auto& image = static_cast<const CEGUI::BasicImage&>(*glyph.getImage());
        auto* sheet = dynamic_cast<Skarn::CGuiTexture*>(image.*(&GlyphSheet::d_texture));
        const CEGUI::Rectf area = image.*(&GlyphSheet::d_area);
        GlyphInk ink;
        if (sheet == nullptr)
            return ink;
        const std::vector<std::uint8_t> pixels = sheet->ReadRgba();
        const auto width = static_cast<std::size_t>(sheet->getSize().d_width);
        for (auto x = static_cast<std::size_t>(area.left()); x < static_cast<std::size_t>(area.right()); ++x) {
            long column = 0;
            for (auto y = static_cast<std::size_t>(area.top()); y < static_cast<std::size_t>(area.bottom()); ++y)
                column += pixels[(y * width + x) * 4 + 3];
            ink.coverage += column;
            ink.columns += column > 0 ? 1 : 0;
        }
        return ink;
    }
};

// The face has no bold of its own: the bold font's glyphs, as rasterised onto their sheets,
// carry more ink than the regular font's and reach a column or more further; a menu row of
// each shows them side by side.
TEST_F(EngineGui, ABoldGlyphCarriesMoreInkThanItsRegularOne)
{
    CEGUI::FontManager& fonts = CEGUI::FontManager::getSingleton();
    ASSERT_TRUE(fonts.isDefined("Tarnwick-Bold")) << Log();
    const CEGUI::Font& regular = fonts.get("Tarnwick-Text");
    const CEGUI::Font& bold = fonts.get("Tarnwick-Bold");
    for (const char32_t c : std::u32string(U"私聊拷贝昵称Aa1")) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        const CEGUI::FontGlyph* thin = regular.getGlyphData(c);
        const CEGUI::FontGlyph* thick = bold.getGlyphData(c);
        ASSERT_NE(thin, nullptr);
        ASSERT_NE(thick, nullptr);
        const GlyphInk thinInk = GlyphSheet::InkOf(*thin), thickInk = GlyphSheet::InkOf(*thick);
        ASSERT_GT(thinInk.coverage, 0) << "the regular glyph is drawn";
        EXPECT_GT(thickInk.coverage, thinInk.coverage + thinInk.coverage / 10);
        EXPECT_GE(thickInk.columns, thinInk.columns + 1);
        EXPECT_LE(thickInk.columns, thinInk.columns + 3);
    }
    Run(R"(
        for i, font in ipairs({"Tarnwick-Text", "Tarnwick-Bold"}) do
            local row = CreateWindow("Tarnwick/MenuItem", "BoldRow" .. i)
            row:SetProperty("Area", string.format("{{0,300},{0,%d},{0,460},{0,%d}}", 100 + i * 24, 124 + i * 24))
            row:SetProperty("Font", font)
            row:SetText("发短私聊信息...")
        end
    )");
    Render(2);
    KeepShot("-bold");
    EXPECT_EQ(Log().find("GUI:"), std::string::npos) << Log();
}

// An engine texture of one colour.
Ogre::TexturePtr SolidTexture(const std::string& name, int width, int height, QRgb colour)
{
    Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().createManual(
        name, "UIResource", Ogre::TEX_TYPE_2D, static_cast<Ogre::uint>(width), static_cast<Ogre::uint>(height), 0,
        Ogre::PF_BYTE_RGBA, Ogre::TU_STATIC);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height) * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = static_cast<std::uint8_t>(qRed(colour));
        pixels[i + 1] = static_cast<std::uint8_t>(qGreen(colour));
        pixels[i + 2] = static_cast<std::uint8_t>(qBlue(colour));
        pixels[i + 3] = 255;
    }
    texture->getBuffer()->blitFromMemory(Ogre::PixelBox(static_cast<Ogre::uint32>(width),
                                                        static_cast<Ogre::uint32>(height), 1, Ogre::PF_BYTE_RGBA,
                                                        pixels.data()));
    return texture;
}

// Whether the screen's pixel is near a colour.
::testing::AssertionResult NearColour(const QImage& shot, int x, int y, QRgb want)
{
    const QRgb seen = shot.pixel(x, y);
    if (std::abs(qRed(seen) - qRed(want)) <= 6 && std::abs(qGreen(seen) - qGreen(want)) <= 6 &&
        std::abs(qBlue(seen) - qBlue(want)) <= 6)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex << seen << ", want " << want;
}

TEST_F(EngineGui, PicturesFromMemoryAndFromTexturesShowTheirColoursInImagesetCells)
{
    // A face imageset on a new 1024 by 1024 texture, cells of 58 by 58.
    Skarn::Texture* texture = Skarn::RenderSys::Instance().GetRender()->createTexture(1024, 1024, 0);
    Skarn::Imageset* faces = Skarn::ImagesetManager::Instance().CreateImageset("user_custom_face1", texture, 1024, 1024);
    ASSERT_NE(faces, nullptr);
    Skarn::CImagesetHelper helper;
    helper.setImageset(faces);
    Skarn::Image* red = helper.define(58, 58, "1001");
    Skarn::Image* green = helper.define(58, 58, "1002");
    ASSERT_TRUE(red && green);
    const std::string picture = testsupport::PngBytes(100, 100, qRgb(220, 30, 40));
    ASSERT_TRUE(red->loadfromfile_inmemory(picture.data(), picture.size()));
    Ogre::TexturePtr source = SolidTexture("test_green", 64, 64, qRgb(30, 180, 60));
    ASSERT_TRUE(green->blit(source, 0, 0, 64, 64, 0, 0, 0, 0));

    const char* names[] = {"user_custom_face1:1001", "user_custom_face1:1002"};
    for (int i = 0; i < 2; ++i) {
        Skarn::Window* shown = windows->CreateWindow("StaticImage", std::string("Face") + char('A' + i));
        ASSERT_NE(shown, nullptr);
        shown->SetPixelArea(100.0f + 100.0f * static_cast<float>(i), 100, 58, 58);
        ASSERT_TRUE(shown->SetProperty("Image", names[i]));
    }
    Render(2);
    KeepShot("-faces");
    const QImage shot = Screen();
    EXPECT_TRUE(NearColour(shot, 129, 129, qRgb(220, 30, 40)));
    EXPECT_TRUE(NearColour(shot, 229, 129, qRgb(30, 180, 60)));
    Ogre::TextureManager::getSingleton().remove(source);
}

// A room's face cells on a real texture: a user's face shows in its cell; when the user
// leaves, the cell is blank at once, and the next user who gets it shows nothing of the
// face that was there.
TEST_F(EngineGui, AFaceCellGivenBackIsBlankForItsNextUser)
{
    CRoomImages images;
    const std::string first = images.MakeFaceCell(1001);
    const std::string other = images.MakeFaceCell(1002);
    const std::string red = testsupport::PngBytes(58, 58, qRgb(220, 30, 40));
    const std::string green = testsupport::PngBytes(58, 58, qRgb(30, 180, 60));
    ASSERT_TRUE(images.LoadFace(first, red.data(), red.size()));
    ASSERT_TRUE(images.LoadFace(other, green.data(), green.size()));
    Skarn::Image* cell = Skarn::String2Image(first.c_str());
    ASSERT_NE(cell, nullptr);
    Skarn::Texture* texture = cell->GetImageset()->GetTexture();
    ASSERT_NE(texture, nullptr);
    auto alphaAt = [&](const Skarn::Image* image) {
        const std::vector<std::uint8_t> pixels = texture->ReadRgba();
        const std::size_t at =
            (static_cast<std::size_t>(image->GetY() + 29) * 1024 + static_cast<std::size_t>(image->GetX() + 29)) * 4;
        return at + 3 < pixels.size() ? int{pixels[at + 3]} : -1;
    };
    EXPECT_EQ(alphaAt(cell), 255);
    Skarn::Window* shown = windows->CreateWindow("StaticImage", "LeavingFace");
    ASSERT_NE(shown, nullptr);
    shown->SetPixelArea(300, 100, 58, 58);
    ASSERT_TRUE(shown->SetProperty("Image", first.c_str()));
    Render(2);
    KeepShot("-face-cell");
    EXPECT_TRUE(NearColour(Screen(), 329, 129, qRgb(220, 30, 40)));

    images.ReleaseFaceCell(1001);
    EXPECT_EQ(alphaAt(cell), 0);
    EXPECT_EQ(alphaAt(Skarn::String2Image(other.c_str())), 255) << "the other face stays";
    EXPECT_EQ(images.MakeFaceCell(1003), first) << "the next user gets the cell";
    Render(2);
    KeepShot("-face-cell-given-back");
    EXPECT_FALSE(NearColour(Screen(), 329, 129, qRgb(220, 30, 40))) << "the old face is gone";
}

// 恢复 in the skin settings after a skin was previewed (the scripts' SelectSkin and
// RestoreSkin on the frame's shipped skins): the look's own background when no skin is saved,
// the saved skin when one is; each more than once.
TEST_F(EngineGui, RestoringTheSkinShowsTheSavedOneInPlaceOfThePreview)
{
    const int x = 1000, y = 700;  // a point of the root sheet, which shows the background
    auto shown = [&] {
        Render(2);
        return Screen().pixel(x, y);
    };
    const QRgb own = shown();
    Run("SelectSkin(2)");
    const QRgb green = shown();
    ASSERT_NE(green, own) << "the preview shows";
    KeepShot("-skin-preview");
    for (int round = 1; round <= 2; ++round) {
        Run("RestoreSkin()");
        EXPECT_EQ(shown(), own) << "round " << round << ": none is saved, the look's own shows";
        KeepShot("-skin-restored");
        Run(round == 1 ? "SelectSkin(3)" : "SelectSkin(2)");
        EXPECT_NE(shown(), own) << round;
    }
    // A skin saved and applied, as the start does: 恢复 shows it again after a preview.
    ASSERT_TRUE(frame->GetSkinList().LoadSkinImages(3));
    GetFrameSettings().m_nSkinID = 3;
    const QRgb violet = shown();
    EXPECT_NE(violet, own);
    EXPECT_NE(violet, green);
    for (int round = 1; round <= 2; ++round) {
        Run("SelectSkin(2)");
        EXPECT_EQ(shown(), green) << round;
        Run("RestoreSkin()");
        EXPECT_EQ(shown(), violet) << round;
    }
    // A saved skin gone from the list: the look's own.
    GetFrameSettings().m_nSkinID = 7;
    Run("RestoreSkin()");
    EXPECT_EQ(shown(), own);
    GetFrameSettings().m_nSkinID = 0;
}

// Draws an engine texture over its window, as the custom face does.
class TextureDrawer : public Skarn::ICustomDraw {
public:
    explicit TextureDrawer(Ogre::TexturePtr texture) : m_texture(std::move(texture)) {}
    void Draw(Skarn::Window* window) override
    {
        ++draws;
        Skarn::RenderSys::Instance().GetRender()->DrawTexture(m_texture, window->GetAbsoluteRect(), {0, 0, 1, 1},
                                                               0xFFFFFFFF);
    }
    int draws = 0;

private:
    Ogre::TexturePtr m_texture;
};

TEST_F(EngineGui, AProgramDrawnWindowShowsItsTextureEveryFrame)
{
    Ogre::TexturePtr blue = SolidTexture("_user_header_texture", 32, 32, qRgb(20, 60, 210));
    TextureDrawer drawer(blue);
    Skarn::Window* face = windows->CreateWindow("DefaultWindow", "CustomFace");
    face->SetPixelArea(300, 200, 120, 120);
    face->SetCustomDraw(&drawer);
    Render(3);
    EXPECT_GE(drawer.draws, 3) << "redrawn every frame";
    EXPECT_TRUE(NearColour(Screen(), 360, 260, qRgb(20, 60, 210)));
    // The texture is replaced under the same name (a new face): the window follows.
    Ogre::TextureManager::getSingleton().remove(blue);
    drawer = TextureDrawer(SolidTexture("_user_header_texture", 16, 16, qRgb(200, 200, 20)));
    Render(2);
    EXPECT_TRUE(NearColour(Screen(), 360, 260, qRgb(200, 200, 20)));
    face->SetCustomDraw(nullptr);
}

TEST_F(EngineGui, ClicksAndChineseFromTheInputMethodReachTheWidgets)
{
    Run(R"(
        local dialog = CreateWindow("FrameWindow", "Dialog")
        dialog:SetPosition(100, 100)
        dialog:SetSize(400, 200)
        dialog:SetText("输入")
        local edit = dialog:CreateChild("Editbox", "Input")
        edit:SetPosition(20, 20)
        edit:SetSize(300, 28)
        local ok = dialog:CreateChild("Button", "OK")
        ok:SetPosition(20, 70)
        ok:SetSize(100, 30)
        ok:SetText("确定")
        ok:Subscribe("Clicked", function(window) typed = edit:GetText() end)
    )");
    Render(1);
    Skarn::Window* input = windows->GetWindow("Input");
    const Skarn::Rect r = input->GetAbsoluteRect();
    Click((r.left + r.right) / 2 * 1024, (r.top + r.bottom) / 2 * 740);
    // The input method composes, then commits: the frame's surface gets Qt's events.
    QWidget* surface = frame->Widget()->Surface();
    QInputMethodEvent composing(QString::fromUtf16(u"zhong'wen"), {});
    QCoreApplication::sendEvent(surface, &composing);
    Render(1);
    Skarn::Window* overlay = windows->GetRootWindow()->GetChild("__SkarnComposition");
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->IsVisible());
    KeepShot("-composing");
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf16(u"中文"));
    QCoreApplication::sendEvent(surface, &commit);
    EXPECT_FALSE(overlay->IsVisible());
    EXPECT_EQ(input->GetText(), "中文");
    const Skarn::Rect b = windows->GetWindow("OK")->GetAbsoluteRect();
    Click((b.left + b.right) / 2 * 1024, (b.top + b.bottom) / 2 * 740);
    EXPECT_EQ(state->GetGlobal("typed").GetString(), std::string("中文")) << Log();
}

TEST_F(EngineGui, AWindowDrawnThroughATextureLooksTheSame)
{
    Run(R"(
        for i, name in ipairs({"Direct", "Cached"}) do
            local w = CreateWindow("FrameWindow", name)
            w:SetPosition(40 + (i - 1) * 420, 60)
            w:SetSize(380, 200)
            w:SetText("标题 Title")
        end
        GetWindow("Cached"):SetProperty("AutoRenderingSurface", "true")
    )");
    Render(3);
    KeepShot("-surface");
    const QImage shot = Screen();
    for (int y = 60; y < 260; y += 7)
        for (int x = 40; x < 420; x += 11)
            ASSERT_TRUE(NearColour(shot, x + 420, y, shot.pixel(x, y))) << "at " << x << "," << y;
}

TEST_F(EngineGui, PicturesLoadedThroughTheEngineUseTheGuiDecoders)
{
    std::string bytes = testsupport::PngBytes(16, 8, qRgb(10, 200, 30));
    // The engine's own image loading: decoded by our codec into memory the engine owns
    // (the sanitizer build checks that it is freed as it was taken).
    auto stream = std::make_shared<Ogre::MemoryDataStream>(bytes.data(), static_cast<size_t>(bytes.size()), false, true);
    Ogre::Image image;
    image.load(stream, "png");
    EXPECT_EQ(image.getWidth(), 16u);
    EXPECT_EQ(image.getHeight(), 8u);
    const Ogre::ColourValue colour = image.getColourAt(3, 3, 0);
    EXPECT_NEAR(colour.g, 200 / 255.0, 0.01);
    // Writing goes through it too.
    const std::string written = screen.logFolder / "written.png";
    image.save(written);
    EXPECT_EQ(QImage(QString::fromStdString(written)).pixel(5, 5), qRgb(10, 200, 30));
}

}  // namespace
