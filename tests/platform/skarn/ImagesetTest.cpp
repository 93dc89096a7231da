// Imagesets on textures of the renderer, the rooms' cell allocator, and image names as
// the program and the scripts write them.
#include "platform/skarn/GuiRenderer.h"
#include "platform/skarn/SkarnCore.h"
#include "tests/support/GuiFixture.h"
#include "tests/support/PngBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Imagesets = GuiFixture;

// A picture written into a cell of a shared texture, or a cell cleared, changes what the
// windows showing it draw: the GUI is due for a redraw, as after any other image change.
TEST_F(Imagesets, ACellsNewPictureOrItsClearingAsksForARedraw)
{
    Skarn::Texture* texture = Skarn::RenderSys::Instance().GetRender()->createTexture(1024, 1024, 0);
    Skarn::Imageset* set = Skarn::ImagesetManager::Instance().CreateImageset("user_custom_face_redraw", texture, 1024, 1024);
    ASSERT_NE(set, nullptr);
    Skarn::Image* cell = set->DefineImage("0", 58, 0, 58, 58);
    ASSERT_NE(cell, nullptr);
    DrawFrame();
    ASSERT_FALSE(Skarn::NeedsRedraw());
    const std::string face = testsupport::PngBytes(58, 58, qRgb(200, 10, 10));
    EXPECT_TRUE(cell->loadfromfile_inmemory(face.data(), face.size()));
    EXPECT_TRUE(Skarn::NeedsRedraw());
    DrawFrame();
    EXPECT_TRUE(cell->Clear());
    EXPECT_TRUE(Skarn::NeedsRedraw());
    set->UndefineImage("0");
    EXPECT_FALSE(cell->Clear()) << "an undefined image has nothing to clear";
    Skarn::ImagesetManager::Instance().DestroyImageset("user_custom_face_redraw");
}

TEST_F(Imagesets, FaceCellsOf58PixelsFillATextureRowByRow)
{
    auto& manager = Skarn::ImagesetManager::Instance();
    const std::string name = "user_custom_face12345";
    ASSERT_EQ(manager.GetImageset(name), nullptr);
    Skarn::Texture* texture = Skarn::RenderSys::Instance().GetRender()->createTexture(1024, 1024, 0);
    ASSERT_NE(texture, nullptr);
    Skarn::Imageset* set = manager.CreateImageset(name, texture, 1024, 1024);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(manager.GetImageset(name), set);

    Skarn::CImagesetHelper helper;
    helper.setImageset(set);
    EXPECT_TRUE(helper.capacity(58, 58, 17 * 17)) << "17 rows of 17 cells";
    EXPECT_FALSE(helper.capacity(58, 58, 17 * 17 + 1));

    Skarn::Image* first = helper.define(58, 58, "10001");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Skarn::Image2String(first), name + ":10001");
    EXPECT_EQ(Skarn::String2Image((name + ":10001").c_str()), first);
    EXPECT_EQ(set->GetImage("10001"), first);
    EXPECT_EQ(helper.define(58, 58, "10001"), first) << "an existing cell is taken as it is";
    for (int i = 1; i < 17; ++i)
        ASSERT_NE(helper.define(58, 58, std::to_string(10001 + i)), nullptr);
    Skarn::Image* nextRow = helper.define(58, 58, "20000");
    ASSERT_NE(nextRow, nullptr);
    EXPECT_EQ(nextRow->GetX(), 0);
    EXPECT_EQ(nextRow->GetY(), 58);
    EXPECT_EQ(set->GetImage("10017")->GetX(), 16 * 58);
    EXPECT_TRUE(helper.capacity(58, 58, 17 * 17 - 18));
    EXPECT_FALSE(helper.capacity(58, 58, 17 * 17 - 17));

    // A face picture of any size goes into its cell.
    const std::string face = testsupport::PngBytes(100, 80, qRgb(1, 2, 3));
    EXPECT_TRUE(first->loadfromfile_inmemory(face.data(), face.size()));
    EXPECT_EQ(first->GetWidth(), 58);

    // Clearing starts over; the old handles answer as undefined.
    helper.clear();
    EXPECT_EQ(set->GetImage("10001"), nullptr);
    EXPECT_FALSE(first->IsDefined());
    EXPECT_FALSE(first->loadfromfile_inmemory(face.data(), face.size()));
    Skarn::Image* again = helper.define(58, 58, "30000");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetX(), 0);
    EXPECT_EQ(again->GetY(), 0);
    EXPECT_EQ(helper.define(58, 58, "10001"), first) << "a handle comes back to life";
    EXPECT_TRUE(first->IsDefined());
}

TEST_F(Imagesets, ImagesAreDefinedInsideTheirTextureAndTheLookIsFoundByName)
{
    auto& manager = Skarn::ImagesetManager::Instance();
    Skarn::Texture* texture = Skarn::RenderSys::Instance().GetRender()->createTexture(2048, 1024, 0);
    Skarn::Imageset* tables = manager.CreateImageset("BigTableBack_", texture, 2048, 1024);
    ASSERT_NE(tables, nullptr);
    EXPECT_NE(tables->DefineImage("back", 0, 0, 800, 600), nullptr);
    EXPECT_NE(tables->DefineImage("start", 0, 1023 - 40, 120, 40), nullptr);
    EXPECT_EQ(tables->DefineImage("outside", 2000, 0, 100, 10), nullptr);
    EXPECT_EQ(tables->DefineImage("negative", -1, 0, 10, 10), nullptr);
    EXPECT_EQ(tables->GetImageNames(), (std::vector<std::string>{"back", "start"}));
    // A second room asks for it again: the same imageset, and the new texture is dropped.
    Skarn::Texture* another = Skarn::RenderSys::Instance().GetRender()->createTexture(2048, 1024, 0);
    EXPECT_EQ(manager.CreateImageset("BigTableBack_", another, 2048, 1024), tables);
    EXPECT_EQ(manager.CreateImageset("NoTexture", nullptr, 10, 10), nullptr);

    // The look's own imageset is there by its name.
    Skarn::Imageset* look = manager.GetImageset("TarnwickLook");
    ASSERT_NE(look, nullptr);
    Skarn::Image* white = look->GetImage("White");
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->GetWidth(), 2);
    EXPECT_EQ(Skarn::String2Image("TarnwickLook/White"), white);
    EXPECT_EQ(Skarn::String2Image("TarnwickLook:Missing"), nullptr);
    EXPECT_EQ(Skarn::String2Image("Missing:White"), nullptr);
    EXPECT_EQ(Skarn::String2Image(":White"), nullptr);

    // A window shows a program-defined image; destroying the imageset leaves it empty,
    // never pointing at a texture that is gone.
    Skarn::Window* picture = windows->CreateWindow("StaticImage", "Table");
    ASSERT_TRUE(picture->SetProperty("Image", "BigTableBack_:back"));
    manager.DestroyImageset("BigTableBack_");
    EXPECT_EQ(manager.GetImageset("BigTableBack_"), nullptr);
    Renderer().SetRecording(true);
    DrawFrame();
    EXPECT_EQ(LogText().find("GUI:"), std::string::npos) << LogText();
}

// Imageset files that fail part-way (a missing picture, broken XML, an element that is not
// closed, elements out of their place) are refused whole with the reason logged, leave no
// image behind and free everything the parse held (the leak check of the sanitizers
// watches the last).
TEST_F(Imagesets, BrokenImagesetFilesAreRefusedAndTheNextLoads)
{
    auto& manager = Skarn::ImagesetManager::Instance();
    folder.Write("Dots.png", testsupport::PngBytes(2, 2, 0xFFFF0000));
    const struct {
        const char* file;
        const char* text;
        const char* logged;
    } broken[] = {
        {"NoPicture.imageset", R"(<Imageset version="2" name="NoPicture" imagefile="Missing.png">
    <Image name="Dot" xPos="0" yPos="0" width="2" height="1" /></Imageset>)", "Missing.png"},
        {"Broken.imageset", R"(<Imageset version="2" name="Broken" imagefile="Dots.png"><Image name=>)",
         "XML parsing error"},
        {"Unclosed.imageset", R"(<Imageset version="2" name="Unclosed" imagefile="Dots.png">
    <Image name="Dot" xPos="0" yPos="0" width="2" height="1" />)", "XML parsing error"},
        {"Loose.imageset", R"(<Image name="Dot" xPos="0" yPos="0" width="2" height="1" />)",
         "<Image> may not stand first"},
        {"Nested.imageset", R"(<Imageset version="2" name="Nested" imagefile="Dots.png">
    <Image name="Dot" xPos="0" yPos="0" width="2" height="1" />
    <Imageset version="2" name="Inner" imagefile="Dots.png" /></Imageset>)", "<Imageset> may not stand in <Imageset>"},
    };
    for (const auto& c : broken) {
        folder.Write(c.file, c.text);
        EXPECT_EQ(manager.LoadImageset(c.file), nullptr) << c.file;
        EXPECT_NE(LogText().find(c.logged), std::string::npos) << c.file << ": " << LogText();
    }
    // None of them defined an image, not even those before the fault.
    for (const char* image : {"NoPicture:Dot", "Broken:Dot", "Unclosed:Dot", "Nested:Dot"})
        EXPECT_EQ(Skarn::String2Image(image), nullptr) << image;
    folder.Write("Dots.imageset", R"(<Imageset version="2" name="Dots" imagefile="Dots.png">
    <Image name="Dot" xPos="0" yPos="0" width="2" height="1" /></Imageset>)");
    EXPECT_NE(manager.LoadImageset("Dots.imageset"), nullptr) << LogText();
    EXPECT_NE(Skarn::String2Image("Dots:Dot"), nullptr);
}

TEST_F(Imagesets, TheMaskImageIsMadeToTheAskedSize)
{
    Skarn::enableMaskImage(128, 128);
    Skarn::Image* mask = Skarn::String2Image("Skarn:mask");
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetWidth(), 128);
    EXPECT_EQ(mask->GetHeight(), 128);
    Skarn::enableMaskImage(64, 32);
    EXPECT_EQ(Skarn::String2Image("Skarn:mask")->GetWidth(), 64);
    Skarn::enableMaskImage(0, 32);  // refused: the mask stays
    EXPECT_EQ(Skarn::String2Image("Skarn:mask")->GetHeight(), 32);
}

}  // namespace
