// Our GUI renderer on the real 3D engine keeps nothing: a thousand rounds of making and
// dropping a font (with a glyph page drawn), pictures loaded from memory and windows
// leave no unreachable memory for LeakSanitizer, no growth of the heap, and no textures
// in the engine.
//
// The process runs with leak detection on but without the check at exit (the GL driver
// and the engine's plug-ins are unloaded by then and cannot be told apart): the check
// runs here, while everything is loaded, with the desktop libraries' own caches let pass.
#include "platform/skarn/SkarnCore.h"
#include "shell/RenderEngine.h"
#include "tests/e2e/FrameOnScreen.h"
#include "tests/support/PngBytes.h"

#include <CEGUI/Font.h>
#include <CEGUI/FontManager.h>
#include <CEGUI/WindowManager.h>

#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreTextureManager.h>

#include <gtest/gtest.h>

#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#define SKARN_LEAK_CHECK 1
#endif

extern "C" const char* __lsan_default_suppressions()
{
    // Caches of the desktop libraries (and of the GL driver), kept for the process's life.
    return "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n"
           "leak:libxcb\n"
           "leak:libX11.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libgallium\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n";
}

namespace {

std::size_t EngineTextures()
{
    std::size_t count = 0;
    for (auto it = Ogre::TextureManager::getSingleton().getResourceIterator(); it.hasMoreElements(); it.moveNext())
        ++count;
    return count;
}

TEST(GuiLeaks, AThousandRoundsOfFontsPicturesAndWindowsLeaveNothing)
{
    if (!FrameOnScreen::HasDisplay())
        GTEST_SKIP() << "needs an X server";
    // One frame for the process, kept to its end: the test run again in the same process
    // measures the same engine, not what an earlier application object left of Qt's.
    static FrameOnScreen* screen = nullptr;
    if (screen == nullptr) {
        screen = new FrameOnScreen;
        ASSERT_TRUE(screen->Open("leaktest", 320, 240));
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation("/usr/share/fonts/truetype/dejavu",
                                                                       "FileSystem", "LeakFonts");
        Ogre::ResourceGroupManager::getSingleton().initialiseResourceGroup("LeakFonts");
    }
    CRenderEngine& engine = *screen->engine;
    Skarn::WindowSys* windows = Skarn::getWindowSys();
    const std::string red = testsupport::PngBytes(80, 60, qRgb(200, 20, 20));
    const std::string blue = testsupport::PngBytes(40, 90, qRgb(20, 20, 200));

    auto round = [&](int i) {
        // A font, its glyph page drawn by a window that shows it.
        CEGUI::Font& font = CEGUI::FontManager::getSingleton().createFreeTypeFont(
            "LeakFont", 9, true, "DejaVuSans.ttf", "LeakFonts", CEGUI::ASM_Disabled, CEGUI::Sizef(640, 480));
        Skarn::Window* label = windows->CreateWindow("Label", "Label");
        label->SetPixelArea(10, 10, 300, 30);
        label->SetProperty("Font", "LeakFont");
        label->SetText("Glyphs 0123456789 " + std::to_string(i));
        font.getGlyphData('A');
        // Pictures from memory: a free-standing image and an imageset cell.
        Skarn::Image* face = Skarn::CreateImage("LeakSet:face");
        face->loadfromfile_inmemory((i % 2 ? red : blue).data(), (i % 2 ? red : blue).size());
        Skarn::Texture* texture = Skarn::RenderSys::Instance().GetRender()->createTexture(64, 64, 0);
        Skarn::Imageset* cells = Skarn::ImagesetManager::Instance().CreateImageset("LeakCells", texture, 64, 64);
        Skarn::CImagesetHelper helper;
        helper.setImageset(cells);
        helper.define(58, 58, "cell")->loadfromfile_inmemory(red.data(), red.size());
        Skarn::Window* picture = windows->CreateWindow("StaticImage", "Picture");
        picture->SetPixelArea(10, 50, 58, 58);
        picture->SetProperty("Image", "LeakCells:cell");
        // Every tenth round draws the windows on the engine (their geometry and textures).
        if (i % 10 == 0)
            engine.RenderOneFrame();
        windows->DestroyWindow(picture);
        windows->DestroyWindow(label);
        CEGUI::WindowManager::getSingleton().cleanDeadPool();
        Skarn::ImagesetManager::Instance().DestroyImageset("LeakCells");
        face->ReleaseOwnTexture();
        CEGUI::FontManager::getSingleton().destroy("LeakFont");
    };

    // The look's common glyphs are rasterised in the background after start: let that end.
    while (Skarn::PendingWarmGlyphs() > 0)
        Skarn::getTimerSys()->Update(0.2f);
    round(0);  // first-use caches fill here
    round(1);
    const std::size_t textures = EngineTextures();
#ifdef SKARN_LEAK_CHECK
    ASSERT_EQ(__lsan_do_recoverable_leak_check(), 0) << "nothing unreachable before the rounds";
    const std::size_t heap = __sanitizer_get_current_allocated_bytes();
#endif
    for (int i = 2; i < 1000; ++i)
        round(i);
    EXPECT_EQ(EngineTextures(), textures) << "no texture left in the engine";
#ifdef SKARN_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "nothing unreachable after a thousand rounds";
    const std::size_t grown = __sanitizer_get_current_allocated_bytes() - heap;
    EXPECT_LT(grown, 2u << 20) << "the heap grew by " << grown << " bytes";
#endif
    EXPECT_EQ(screen->Log().find("GUI:"), std::string::npos) << screen->Log();
}

}  // namespace
