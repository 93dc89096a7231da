// The skin list: reading "skindefine.xml" and applying a skin, on a recording GUI.
#include "foundation/SkinList.h"
#include "platform/win32/CodePage.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A fake ISkinGui that writes each loading, putting or setting call as a text line into calls, so
// tests compare their exact order. Tests can seed pictures and properties and read back what would
// be shown.
class RecordingSkinGui final : public ISkinGui {
public:
    std::set<std::string> known;                       // images the GUI has
    std::map<std::string, std::vector<char>> groupFiles;  // "group/file" -> bytes
    std::vector<std::string> calls;
    // What the GUI shows that can be read back: image -> picture, "window[/child] name" ->
    // value. The loads, puts and sets change them.
    std::map<std::string, std::string> pictures;
    std::map<std::string, std::string> properties;

    // Answers only from known, so an image name outside it is treated as absent from the GUI.
    bool HasImage(const std::string& image) override { return known.count(image) != 0; }
    // Every load is recorded, but pictures changes only for an image a test has seeded. Tests that
    // seed nothing see only the call.
    bool LoadImage(const std::string& image, const std::vector<char>& bytes) override
    {
        calls.push_back("image " + image + " = " + std::string(bytes.begin(), bytes.end()));
        if (pictures.count(image) != 0)
            pictures[image] = std::string(bytes.begin(), bytes.end());
        return true;
    }
    // The shown bytes come back as a 1x1 picture. An image that is not shown gives false, so no
    // look can be copied from it.
    bool CopyImage(const std::string& image, SkinPicture& picture) override
    {
        auto it = pictures.find(image);
        if (it == pictures.end())
            return false;
        picture = {std::vector<std::uint8_t>(it->second.begin(), it->second.end()), 1, 1};
        return true;
    }
    // Unlike LoadImage, a put always stores the picture, even for an image that was not seeded.
    bool PutImage(const std::string& image, const SkinPicture& picture) override
    {
        const std::string shown(picture.rgba.begin(), picture.rgba.end());
        calls.push_back("put " + image + " = " + shown);
        pictures[image] = shown;
        return true;
    }
    bool GetWindowProperty(const std::string& window, const std::string& child, const std::string& name,
                           std::string& value) override
    {
        auto it = properties.find(window + (child.empty() ? "" : "/" + child) + " " + name);
        if (it == properties.end())
            return false;
        value = it->second;
        return true;
    }
    // Resource group files are served from groupFiles under the key "group/file".
    bool ReadGroupFile(const std::string& group, const std::string& file, std::vector<char>& bytes) override
    {
        auto it = groupFiles.find(group + "/" + file);
        if (it == groupFiles.end())
            return false;
        bytes = it->second;
        return true;
    }
    // Like LoadImage, every set is recorded, but only a seeded key is stored.
    bool SetWindowProperty(const std::string& window, const std::string& child, const std::string& name,
                           const std::string& value) override
    {
        const std::string key = window + (child.empty() ? "" : "/" + child) + " " + name;
        calls.push_back("prop " + key + "=" + value);
        if (properties.count(key) != 0)
            properties[key] = value;
        return true;
    }
    // Buttons are only recorded, with the id and the image name given.
    void AddSkinButton(int id, const std::string& image) override
    {
        calls.push_back("button " + std::to_string(id) + " " + image);
    }
};

// Skin 1 has a known image with a file in the folder, an image name the GUI lacks, an image
// without a value, and two properties, one for a child. Skin 2 reads from the SkinPack group. Skin
// 3 has nothing, and the second id 1 is not taken.
const char* const kList = R"(<?xml version="1.0" encoding="gb2312"?>
<skins>
  <skin id="1" System="0" name="Blue" GroupName="" btn="btn1.png">
    <images>
      <image name="Main:Back" value="back1.png"/>
      <image name="Main:Unknown" value="none.png"/>
      <image name="Main:Half"/>
    </images>
    <Props>
      <prop name="Logon" TextColour="FFFF0000" Alpha="0.5"/>
      <prop name="Logon" child="Title" Text="Hello"/>
    </Props>
  </skin>
  <skin id="2" System="1" name="Packed" GroupName="SkinPack" btn="">
    <images>
      <image name="Main:Back" value="sub\back2.png"/>
    </images>
  </skin>
  <skin id="3" name="Plain"/>
  <skin id="1" name="Again"/>
</skins>
)";

class SkinListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Button and picture files live in the Skin folder the list is built on.
        folder.Write("Skin/btn1.png", "B1");
        folder.Write("Skin/back1.png", "P1");
        // The BigBackRight names are where button pictures are loaded: skin 1's btn1.png appears
        // as BigBackRight:skin1.
        gui.known = {"Main:Back", "Main:Half", "BigBackRight:skin1", "BigBackRight:skin2"};
        // Only the file name of skin 2's value "sub\back2.png" is looked up in the group, under
        // this key.
        gui.groupFiles["SkinPack/back2.png"] = {'P', '2'};
    }
    // Returns the path of the written list, ready to pass to LoadSkinList.
    std::string Write(const char* text) { return folder.Write("Skin/skindefine.xml", text); }

    testsupport::TempFolder folder;
    RecordingSkinGui gui;
    // Declared after folder and gui, so both exist when the list is built from the folder path and
    // the GUI pointer.
    CSkinList skins{folder / "Skin", &gui};
};

TEST_F(SkinListTest, ReadsEverySkinWithItsImagesAndPropertiesAndOffersItsButton)
{
    ASSERT_TRUE(skins.LoadSkinList(Write(kList)));
    ASSERT_EQ(skins.Skins().size(), 3u);
    const CSkinRecord* blue = skins.FindSkin(1);
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue->name, "Blue");  // the first of two skins with id 1
    EXPECT_EQ(blue->btn, "btn1.png");
    EXPECT_EQ(blue->images.size(), 2u);  // an image without a value is not taken
    ASSERT_EQ(blue->props.size(), 2u);
    EXPECT_EQ(blue->props[0].values,
              (std::vector<std::pair<std::string, std::string>>{{"TextColour", "FFFF0000"}, {"Alpha", "0.5"}}));
    EXPECT_EQ(blue->props[1].child, "Title");
    // The button picture of skin 1 (skin 2 names none).
    EXPECT_EQ(gui.calls, (std::vector<std::string>{"image BigBackRight:skin1 = B1", "button 1 BigBackRight:skin1"}));
    const CSkinRecord* plain = skins.FindSkin(3);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->images.empty());
    EXPECT_EQ(skins.FindSkin(4), nullptr);
}

TEST_F(SkinListTest, ApplyingTakesPicturesFromTheFolderOrTheResourceGroupAndSetsProperties)
{
    ASSERT_TRUE(skins.LoadSkinList(Write(kList)));
    gui.calls.clear();
    // Skin 1 loads only Main:Back. Main:Unknown is not in known and Main:Half has no value. Its
    // properties are then set in list order.
    EXPECT_TRUE(skins.LoadSkinImages(1));
    EXPECT_EQ(gui.calls, (std::vector<std::string>{"image Main:Back = P1", "prop Logon TextColour=FFFF0000",
                                                   "prop Logon Alpha=0.5", "prop Logon/Title Text=Hello"}));
    gui.calls.clear();
    EXPECT_TRUE(skins.LoadSkinImages(2));
    // Skin 2's picture comes from the resource group, not from the folder.
    EXPECT_EQ(gui.calls, std::vector<std::string>{"image Main:Back = P2"});
    gui.calls.clear();
    EXPECT_TRUE(skins.LoadSkinImages(3));  // a skin without images changes nothing
    EXPECT_TRUE(gui.calls.empty());
    EXPECT_FALSE(skins.LoadSkinImages(9));  // unknown skin
    EXPECT_TRUE(gui.calls.empty());
}

// A skin applied over the look keeps the look's own pictures and property values before it
// first changes them. A skin that leaves some of them alone shows the look's own there (not an
// earlier skin's), a picture that cannot be read too, and with the skins taken off the look's
// own shows everywhere; each round the same.
TEST_F(SkinListTest, WhatASkinLeavesAloneShowsTheLooksOwnAndTakingTheSkinsOffShowsItAll)
{
    ASSERT_TRUE(skins.LoadSkinList(Write(R"(<skins>
  <skin id="1"><images><image name="Main:Back" value="back1.png"/><image name="Main:Half" value="half1.png"/></images>
    <Props><prop name="Logon" TextColour="FFFF0000" Alpha="0.5"/><prop name="Logon" child="Title" Text="Hello"/></Props></skin>
  <skin id="2"><images><image name="Main:Back" value="back2.png"/></images>
    <Props><prop name="Logon" Alpha="0.8"/></Props></skin>
  <skin id="3"><images><image name="Main:Back" value="missing.png"/></images></skin>
</skins>)")));
    folder.Write("Skin/half1.png", "H1");
    folder.Write("Skin/back2.png", "P2");
    // Seeding these names makes the fake store loads and sets for them, so the test can read back
    // what is shown.
    gui.pictures = {{"Main:Back", "own back"}, {"Main:Half", "own half"}};
    gui.properties = {{"Logon TextColour", "FF000000"}, {"Logon Alpha", "1"}, {"Logon/Title Text", "Title"}};
    const auto own = gui.pictures;
    const auto ownProperties = gui.properties;
    // Two rounds check that switching skins and showing the own look leave the saved own look
    // intact for the next round.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(skins.LoadSkinImages(1));
        EXPECT_EQ(gui.pictures, (std::map<std::string, std::string>{{"Main:Back", "P1"}, {"Main:Half", "H1"}}));
        EXPECT_EQ(gui.properties, (std::map<std::string, std::string>{
                                      {"Logon TextColour", "FFFF0000"}, {"Logon Alpha", "0.5"}, {"Logon/Title Text", "Hello"}}));
        ASSERT_TRUE(skins.LoadSkinImages(2));
        // Skin 2 names no Main:Half, so the look's own half returns rather than skin 1's H1.
        // TextColour returns to its own FF000000 likewise.
        EXPECT_EQ(gui.pictures, (std::map<std::string, std::string>{{"Main:Back", "P2"}, {"Main:Half", "own half"}}));
        EXPECT_EQ(gui.properties, (std::map<std::string, std::string>{
                                      {"Logon TextColour", "FF000000"}, {"Logon Alpha", "0.8"}, {"Logon/Title Text", "Title"}}));
        // A picture that cannot be read: the look's own, not the skin's before.
        ASSERT_TRUE(skins.LoadSkinImages(3));
        // Skin 3's missing.png cannot be read, so Main:Back shows the look's own. Skin 1's
        // properties, untouched by skin 3, return to their own values too.
        EXPECT_EQ(gui.pictures, own);
        EXPECT_EQ(gui.properties, ownProperties);
        ASSERT_TRUE(skins.LoadSkinImages(1));
        gui.calls.clear();
        // Taking the skins off after skin 1 must restore every picture and property to the look's
        // own.
        skins.ShowOwnLook();
        EXPECT_EQ(gui.pictures, own);
        EXPECT_EQ(gui.properties, ownProperties);
        // An unknown skin changes nothing.
        gui.calls.clear();
        EXPECT_FALSE(skins.LoadSkinImages(9));
        EXPECT_TRUE(gui.calls.empty());
    }
}

TEST_F(SkinListTest, MissingOrMalformedListsLeaveTheListEmpty)
{
    const struct {
        const char* name;
        const char* text;  // null: no file
    } cases[] = {
        {"missing file", nullptr},
        {"empty file", ""},
        {"not XML", "skins = 1"},
        {"unclosed", "<skins><skin id=\"1\"></skins>"},
        {"another root", "<themes><skin id=\"1\"/></themes>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A good list is loaded first, so an empty list afterwards proves the failed load also
        // dropped earlier skins.
        skins.LoadSkinList(Write(kList));
        // A missing file is a path that was never written.
        const std::string path = c.text != nullptr ? Write(c.text) : folder / "Skin/none.xml";
        EXPECT_FALSE(skins.LoadSkinList(path));
        EXPECT_TRUE(skins.IsEmpty());
        // With the list emptied, applying even a previously known skin fails.
        EXPECT_FALSE(skins.LoadSkinImages(1));
    }
}

TEST_F(SkinListTest, NamesAreGbkTextReadByteByByte)
{
    // "蓝色" and "涓" in GBK under a declaration that names no encoding: bytes that would start
    // longer characters in UTF-8 must not take the quote after them, nor a list's end.
    ASSERT_TRUE(skins.LoadSkinList(
        Write("<?xml version=\"1.0\"?><skins><skin id=\"1\" name=\"\xC0\xB6\xC9\xAB\xE4\xB8\"/></skins>")));
    ASSERT_NE(skins.FindSkin(1), nullptr);
    EXPECT_EQ(skins.FindSkin(1)->name, "\xC0\xB6\xC9\xAB\xE4\xB8");
    // A name cut off at the end of the input must fail the whole load and empty the list.
    EXPECT_FALSE(skins.LoadSkinList(Write("<?xml version=\"1.0\"?><skins><skin id=\"1\" name=\"\xEE")));
    EXPECT_TRUE(skins.IsEmpty());
}

TEST(ShippedSkins, TheDefaultSkinReadsAndItsPicturesAreThere)
{
    RecordingSkinGui gui;
    gui.known = {"Tarnwick:background"};
    // The data folder path is turned into the GBK byte form the skin list takes for all its paths.
    const std::string data = win32::Utf8ToGbk(TARNWICK_DATA_DIR);  // a path of the program's text
    CSkinList skins(data + "/Skin", &gui);
    ASSERT_TRUE(skins.LoadSkinList(data + "/Skin/skindefine.xml"));
    const CSkinRecord* skin = skins.FindSkin(1);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->name, "深蓝");
    EXPECT_TRUE(skins.LoadSkinImages(1));
    ASSERT_EQ(gui.calls.size(), 1u);
    // rfind at position 0 checks only that the recorded call starts with this prefix, without
    // comparing the whole picture.
    EXPECT_EQ(gui.calls[0].rfind("image Tarnwick:background = \x89PNG", 0), 0u);
}

}  // namespace
