// A room's pictures in a GUI core: face cells on image sets of the room's own (gone with
// the room), and the big table pictures of its game in the shared "BigTableBack_" set.
#include "platform/skarn/SkarnImage.h"
#include "room/session/RoomImages.h"
#include "tests/support/GuiFixture.h"
#include "tests/support/PngBytes.h"
#include "tests/support/QtTestApp.h"

#include <set>

namespace {

class RoomImagesTest : public GuiFixture {
protected:
    void SetUp() override
    {
        testsupport::EnsureQtApplication();
        GuiFixture::SetUp();
    }
    // A game folder with the pictures asked for (width and height; 0 for none).
    std::string GameFolder(const std::string& name, int backWidth, int backHeight, int startWidth, int startHeight)
    {
        if (backWidth > 0)
            games.Write(name + "/bigback.png", testsupport::PngBytes(backWidth, backHeight, qRgb(10, 80, 40)));
        if (startWidth > 0)
            games.Write(name + "/gamestart.png", testsupport::PngBytes(startWidth, startHeight, qRgb(200, 30, 30)));
        return games.Path() + "/" + name;
    }
    testsupport::TempFolder games;
};

TEST_F(RoomImagesTest, FacesTakeCellsThatGoWithTheRoom)
{
    std::string firstSet;
    {
        CRoomImages images;
        const std::string face = images.MakeFaceCell(5001);
        ASSERT_EQ(face.rfind("user_custom_face", 0), 0u) << face;
        ASSERT_EQ(face.substr(face.find(':')), ":0") << "cells are named by their place";
        EXPECT_EQ(images.MakeFaceCell(5001), face) << "a user keeps its cell";
        const std::string png = testsupport::PngBytes(100, 80, qRgb(1, 2, 3));
        EXPECT_TRUE(images.LoadFace(face, png.data(), png.size()));
        EXPECT_EQ(Skarn::String2Image(face.c_str())->GetWidth(), 58);
        EXPECT_FALSE(images.LoadFace(face, "not a picture", 13));
        EXPECT_FALSE(images.LoadFace("user_custom_face:nobody", png.data(), png.size()));
        // A full set of 17 x 17 cells: the next face opens another set.
        firstSet = face.substr(0, face.find(':'));
        for (std::uint32_t id = 1; id < 17 * 17; ++id)
            ASSERT_EQ(images.MakeFaceCell(6000 + id).rfind(firstSet + ":", 0), 0u);
        const std::string next = images.MakeFaceCell(9999);
        EXPECT_NE(next.substr(0, next.find(':')), firstSet);
    }
    EXPECT_EQ(Skarn::ImagesetManager::Instance().GetImageset(firstSet), nullptr) << "the room's sets go with it";
}

// 5,000 users with custom faces arrive, leave and come back, twice: the room never holds
// more face sets than 5,000 faces at once need (18 of 289 cells).
TEST_F(RoomImagesTest, FaceCellsOfUsersWhoLeftAreBlankedAndReused)
{
    CRoomImages images;
    constexpr std::uint32_t kUsers = 5000;
    const std::size_t needed = (kUsers + 288) / 289;
    for (int round = 0; round < 2; ++round) {
        std::set<std::string> names;
        for (std::uint32_t id = 1; id <= kUsers; ++id) {
            const std::string face = images.MakeFaceCell(100000 * (round + 1) + id);
            ASSERT_FALSE(face.empty()) << id;
            names.insert(face);
        }
        EXPECT_EQ(names.size(), kUsers) << "every user present has a cell of its own";
        EXPECT_EQ(images.FaceSetCount(), needed) << round;
        for (std::uint32_t id = 1; id <= kUsers; ++id)
            images.ReleaseFaceCell(100000 * (round + 1) + id);
        EXPECT_EQ(images.FaceSetCount(), needed) << round;
    }
    // The first 5,000 come back, and each takes a cell given back before.
    std::set<std::string> returned;
    for (std::uint32_t id = 1; id <= kUsers; ++id)
        returned.insert(images.MakeFaceCell(100000 + id));
    EXPECT_EQ(returned.size(), kUsers);
    EXPECT_EQ(images.FaceSetCount(), needed);
    for (std::uint32_t id = 1; id <= kUsers; ++id)
        images.ReleaseFaceCell(100000 + id);
    // Users coming and going a few at a time keep to the cells of those who left.
    for (std::uint32_t id = 1; id <= 2000; ++id) {
        images.MakeFaceCell(500000 + id);
        if (id > 10)
            images.ReleaseFaceCell(500000 + id - 10);
    }
    EXPECT_EQ(images.FaceSetCount(), needed);

    // A face given back goes to the next user who needs a cell (its pixels are blanked:
    // tests/e2e/GuiEngineTest.cpp looks at them on a real texture).
    CRoomImages fresh;
    const std::string face = fresh.MakeFaceCell(7);
    fresh.ReleaseFaceCell(7);
    fresh.ReleaseFaceCell(7);  // twice: nothing
    EXPECT_EQ(fresh.MakeFaceCell(8), face);
    EXPECT_NE(fresh.MakeFaceCell(9), face);
}

TEST_F(RoomImagesTest, TablePicturesAreTheGamesAndTheLastRoomsWin)
{
    CRoomImages first, second;
    first.LoadTableImages(GameFolder("Land", 800, 600, 120, 40));
    Skarn::Imageset* set = Skarn::ImagesetManager::Instance().GetImageset("BigTableBack_");
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->GetImage("back"), nullptr);
    EXPECT_EQ(set->GetImage("back")->GetWidth(), 800);
    EXPECT_EQ(set->GetImage("back")->GetY(), 0);
    ASSERT_NE(set->GetImage("start"), nullptr);
    EXPECT_EQ(set->GetImage("start")->GetY(), 1024 - 40);
    // Another game without a start picture: the same set, only its back.
    second.LoadTableImages(GameFolder("Chess", 640, 480, 0, 0));
    EXPECT_EQ(Skarn::ImagesetManager::Instance().GetImageset("BigTableBack_"), set);
    EXPECT_EQ(set->GetImage("back")->GetWidth(), 640);
    EXPECT_EQ(set->GetImage("start"), nullptr);
    // A broken picture and a missing folder leave the images undefined.
    games.Write("Broken/bigback.png", "not a png");
    second.LoadTableImages(games.Path() + "/Broken");
    EXPECT_TRUE(set->GetImageNames().empty());
    second.LoadTableImages(games.Path() + "/Missing");
    EXPECT_TRUE(set->GetImageNames().empty());
}

}  // namespace
