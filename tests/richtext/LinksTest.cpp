// Images from a provider, links, hover and animations, with a fake provider, URL launcher and
// message sink.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "platform/win32/MessageQueue.h"
#include "platform/win32/Process.h"
#include "platform/win32/Window.h"
#include "richtext/HtmlTextDrawer.h"
#include "tests/richtext/RichTextFixture.h"
#include "tests/support/BmpBytes.h"
#include "tests/support/TempFolder.h"
#include "tests/support/images/TestPictures.h"

namespace richtext {
namespace {

using test::CFakeCanvas;

// Builds a w by h bitmap of a single pixel value, so a test can check both the size and the colour
// of what the drawer places from it.
CBitmap Solid(int w, int h, Pixel p)
{
    CBitmap b(w, h);
    b.Fill(p);
    return b;
}

// An in-memory provider. Bitmaps and strings are keyed by pack name and id, and bitmap files by
// name. A lookup that misses returns null or nullopt, which is how the tests check that a missing
// source takes no room.
class FakeResources : public IHtmlResources {
public:
    std::map<std::pair<std::string, int>, std::shared_ptr<const CBitmap>> bitmaps;
    std::map<std::pair<std::string, int>, std::string> strings;
    std::map<std::string, std::shared_ptr<const CBitmap>> files;
    // Holds every name passed to LoadBitmapFile in call order, whether or not it was found, so a
    // test can see exactly what the drawer handed on.
    std::vector<std::string> fileRequests;

    // Only the unnamed pack and "skin" exist, so markup or LoadResourceLibrary naming anything
    // else fails the drawer's pack check.
    bool HasPack(std::string_view pack) const override { return pack.empty() || pack == "skin"; }
    std::shared_ptr<const CBitmap> LoadBitmap(std::string_view pack, int id) override
    {
        auto it = bitmaps.find({std::string(pack), id});
        return it == bitmaps.end() ? nullptr : it->second;
    }
    // The icon is the pack bitmap stretched to the size asked for, so an icon's laid-out size
    // shows the size the drawer requested.
    std::shared_ptr<const CIcon> LoadIcon(std::string_view pack, int id, Size size) override
    {
        auto bitmap = LoadBitmap(pack, id);
        return bitmap ? CIcon::FromImage(bitmap->Stretched(size.cx, size.cy)) : nullptr;
    }
    std::optional<std::string> LoadString(std::string_view pack, int id) override
    {
        auto it = strings.find({std::string(pack), id});
        return it == strings.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::shared_ptr<const CBitmap> LoadBitmapFile(std::string_view name) override
    {
        // The name is recorded before the lookup, so a missing file still appears in fileRequests.
        fileRequests.emplace_back(name);
        auto it = files.find(std::string(name));
        return it == files.end() ? nullptr : it->second;
    }
    // Icon files never load here.
    std::shared_ptr<const CIcon> LoadIconFile(std::string_view, Size) override { return nullptr; }
};

// A window that logs every message from WM_USER up. Lower messages go to the base window
// procedure, so creation and destruction take their usual course.
class SinkWindow : public win32::CWindow {
public:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::string text;  // for link messages: the text wParam points to, read during the call
    };
    std::vector<Message> log;
    // The message id whose wParam is read as a C string. Zero lies below WM_USER, so nothing is
    // read as text until the fixture sets an id.
    UINT textMessage = 0;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message < WM_USER)
            return CWindow::WindowProc(message, wParam, lParam);
        // The text is copied while the message is being handled. Later checks then compare
        // strings, not a pointer whose target may have changed by then.
        log.push_back({message, wParam, lParam,
                       message == textMessage ? std::string(reinterpret_cast<const char*>(wParam)) : std::string()});
        // Every logged message is answered with 0.
        return 0;
    }
};

// URLs handed to the launcher, in order. RecordUrl keeps no state of its own, so the record is
// global and each fixture clears it.
std::vector<std::string> g_opened;
bool RecordUrl(const std::string& url)
{
    g_opened.push_back(url);
    // Reports every URL as opened.
    return true;
}

// The fixture gives the drawer a live window for its notifications and the fake provider for
// images and strings. It replaces the URL launcher with RecordUrl for the length of each test.
class Links : public ::testing::Test {
protected:
    Links()
    {
        test::EnsureGuiApplication();
        // The message queue is made before the window is created. Being declared first, it is also
        // destroyed after the window.
        queue = std::make_unique<win32::CMessageQueue>();
        // Link messages use WM_USER + 2 in the click test, and the sink reads their text.
        window.textMessage = WM_USER + 2;
        window.Create();
        resources = std::make_shared<FakeResources>();
        drawer.SetResources(resources);
        // The a:hover rule is what the repaint test looks for: only the hovered link's text
        // becomes underlined.
        drawer.SetStyleSheet("body {font-size:16px} a:hover {text-decoration:underline}");
        g_opened.clear();
        // Clicks are recorded in g_opened instead of opening anything. The destructor resets the
        // launcher to null before the window goes.
        win32::SetUrlLauncher(&RecordUrl);
    }
    ~Links() override
    {
        win32::SetUrlLauncher(nullptr);
        window.DestroyWindow();
    }
    // Measures the markup on a fresh 400 by 200 canvas, so text calls and pixels from an earlier
    // render are gone. It then draws at the origin into exactly the measured size. A result of {0,
    // 0} means nothing was placed.
    Size Render(const char* markup)
    {
        canvas = CFakeCanvas(400, 200);
        const Size size = drawer.Measure(canvas, markup);
        drawer.Draw(canvas, {0, 0, size.cx, size.cy});
        return size;
    }
    // Returns a point 2 right and 4 below where the first run with exactly this text was drawn,
    // for hit tests on that run. A text that was never drawn fails the test and yields (-100,
    // -100), which is off the canvas, so no link is hit.
    Point CenterOf(const std::string& text) const
    {
        for (const auto& call : canvas.texts)
            if (call.text == text)
                return {call.x + 2, call.y + 4};
        ADD_FAILURE() << "not drawn: " << text;
        return {-100, -100};
    }

    std::unique_ptr<win32::CMessageQueue> queue;
    SinkWindow window;
    std::shared_ptr<FakeResources> resources;
    // The drawer keeps its layout, link areas and hover state across Render calls; only the canvas
    // is replaced.
    CHtmlTextDrawer drawer;
    CFakeCanvas canvas{400, 200};
};

TEST_F(Links, HoverNotifiesOncePerChangeAndSetsTheCursor)
{
    // Hover messages carry the hovered link's index in wParam and 77 in lParam.
    drawer.SetHoverNotify(window.GetSafeHwnd(), WM_USER + 1, 77);
    int cursorCalls = 0;
    drawer.SetCursorHandler([&](const HCURSOR& cursor) {
        ++cursorCalls;
        EXPECT_EQ(cursor, drawer.GetHandCursor());
    });
    // Three anchors make three link areas, including the one with neither msg nor href. Its index
    // 2 is still notified, although it shows no hand cursor.
    Render("<a msg=one>first</a> <a href=http://example.com/>second</a> <a>empty</a>");
    ASSERT_EQ(drawer.LinkAreas().size(), 3u);
    EXPECT_TRUE(drawer.OnMouseMove(CenterOf("first")));
    EXPECT_EQ(cursorCalls, 1);
    EXPECT_TRUE(drawer.OnMouseMove(CenterOf("second")));
    EXPECT_FALSE(drawer.OnMouseMove(CenterOf("empty")));  // no target: no hand
    // Both points lie off every link. The second move changes nothing, so only one leave message
    // (-2) is sent, giving four messages in all: 0, 1, 2, -2.
    EXPECT_FALSE(drawer.OnMouseMove({399, 199}));
    EXPECT_FALSE(drawer.OnMouseMove({398, 199}));
    ASSERT_EQ(window.log.size(), 4u);
    EXPECT_EQ(static_cast<LPARAM>(window.log[0].wParam), 0);
    EXPECT_EQ(window.log[0].lParam, 77);
    EXPECT_EQ(static_cast<LPARAM>(window.log[1].wParam), 1);
    EXPECT_EQ(static_cast<LPARAM>(window.log[2].wParam), 2);
    EXPECT_EQ(static_cast<LPARAM>(window.log[3].wParam), -2);  // off every link: once
}

// Hover state survives the second render, which lays out the same markup and applies a:hover to
// link "two" alone.
TEST_F(Links, TheHoveredLinkTakesTheHoverRuleOnRepaint)
{
    Render("<a href=http://a/>one</a> <a href=http://b/>two</a>");
    drawer.OnMouseMove(CenterOf("two"));
    Render("<a href=http://a/>one</a> <a href=http://b/>two</a>");
    for (const auto& call : canvas.texts) {
        if (call.text == "one") {
            EXPECT_FALSE(call.font.underline);
        }
        if (call.text == "two") {
            EXPECT_TRUE(call.font.underline);
        }
    }
}

// Only the link with a msg attribute posts a message; href links pass through the URL check. Of
// the six href clicks, only the https address and the upper-case HTTP one reach the launcher, in
// click order. The file: link, the bare path, javascript: and the address containing a space are
// dropped.
TEST_F(Links, ClicksOpenWebAddressesOnlyAndSendMessages)
{
    drawer.SetLinkNotify(window.GetSafeHwnd(), WM_USER + 2, 5);
    Render("<a msg=\"go on\">msg</a> <a href=\"http://example.com/a b\">spaced</a> <a href=https://example.com/x>web</a> "
           "<a href=file:///etc/passwd>file</a> <a href=/usr/bin/xterm>program</a> "
           "<a href=\"javascript:alert(1)\">js</a> <a href=HTTP://EXAMPLE.COM>upper</a>");
    drawer.OnClick(CenterOf("msg"));
    ASSERT_EQ(window.log.size(), 1u);
    EXPECT_EQ(window.log[0].text, "go on");
    EXPECT_EQ(window.log[0].lParam, 5);
    for (const char* text : {"web", "file", "program", "js", "spaced", "upper"})
        drawer.OnClick(CenterOf(text));
    EXPECT_EQ(g_opened, (std::vector<std::string>{"https://example.com/x", "HTTP://EXAMPLE.COM"}));
    // OpenLink is static and returns false for a Windows program path and for null.
    EXPECT_FALSE(CHtmlTextDrawer::OpenLink("C:\\windows\\system32\\calc.exe"));
    EXPECT_FALSE(CHtmlTextDrawer::OpenLink(nullptr));
    // Without a link window, message links do nothing.
    drawer.SetLinkNotify(nullptr, WM_USER + 2, 5);
    drawer.OnClick(CenterOf("msg"));
    EXPECT_EQ(window.log.size(), 1u);
}

// Each Draw at one rectangle replaces that place's link areas instead of adding to them. Fifty
// draws leave one area, and a draw at a new rectangle adds one of its own.
TEST_F(Links, RepaintsOfOnePlaceKeepOneSetOfAreas)
{
    const Size size = drawer.Measure(canvas, "<a href=http://a/>one</a>");
    for (int i = 0; i < 50; ++i)
        drawer.Draw(canvas, {0, 0, size.cx, size.cy});
    EXPECT_EQ(drawer.LinkAreas().size(), 1u);
    drawer.Draw(canvas, {0, 50, size.cx, 50 + size.cy});  // a second place adds its own
    EXPECT_EQ(drawer.LinkAreas().size(), 2u);
}

TEST_F(Links, StripsAnimateFrameByFrame)
{
    // The 64 by 16 strip holds four 16 by 16 frames. Frame f is filled with 0x00100000 times (f +
    // 1), so the pixel read back shows which frame was drawn.
    CBitmap strip(64, 16);
    for (int frame = 0; frame < 4; ++frame)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                strip.At(frame * 16 + x, y) = 0x00100000u * (frame + 1);
    resources->bitmaps[{"", 9}] = std::make_shared<CBitmap>(strip);
    // With speed=3 the animation advances one frame every third step. StepAnimations returns true
    // on ticks 2, 5, 8 and 11, and the frame wraps from 3 to 0 at tick 11.
    Render("<ilst idres=9 cx=16 speed=3>");
    ASSERT_EQ(drawer.Animations().size(), 1u);
    EXPECT_EQ(drawer.Animations()[0].frameCount, 4);
    EXPECT_EQ(canvas.GetPixel(5, 5), PixelToColor(0x00100000u));
    std::vector<int> frames;
    for (int tick = 0; tick < 13; ++tick) {
        const bool changed = drawer.StepAnimations();
        EXPECT_EQ(changed, tick % 3 == 2) << tick;
        frames.push_back(drawer.Animations()[0].frame);
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 0}));
    drawer.Draw(canvas, {0, 0, 17, 17});
    EXPECT_EQ(canvas.GetPixel(5, 5), PixelToColor(0x00100000u));  // frame 0 again after the wrap
    // These are ticks 13 and 14. Tick 14 is the next third step, so frame 1 (0x00200000) is drawn.
    drawer.StepAnimations();
    drawer.StepAnimations();
    drawer.Draw(canvas, {0, 0, 17, 17});
    EXPECT_EQ(canvas.GetPixel(5, 5), PixelToColor(0x00200000u));
    // A frame past the strip places nothing.
    EXPECT_EQ(Render("<ilst idres=9 cx=16 index=4>"), (Size{0, 0}));
}

TEST_F(Links, ImageSizesShadowsAndSources)
{
    // Bitmap 1 sits in the unnamed pack, and bitmap 2 only in "skin".
    resources->bitmaps[{"", 1}] = std::make_shared<CBitmap>(Solid(40, 20, 0x00FF0000));
    resources->bitmaps[{"skin", 2}] = std::make_shared<CBitmap>(Solid(10, 10, 0x0000FF00));
    // width=50% is taken of the bitmap's own 40 pixels, giving 20. Column 19 is picture and column
    // 20 is white canvas.
    Render("<bmp idres=1 width=50%>");
    EXPECT_EQ(drawer.Lines()[0].width, 20);
    EXPECT_EQ(canvas.GetPixel(19, 5), RGB(255, 0, 0));
    EXPECT_EQ(canvas.GetPixel(20, 5), 0xFFFFFFu);
    EXPECT_EQ(drawer.GetShadowColor(), 0x808080u);
    // style=s adds the shadow, so 40 by 20 becomes 44 by 24.
    Render("<bmp idres=1 style=s>");
    EXPECT_EQ(drawer.Lines()[0].width, 44);  // 4 more each way for the shadow
    EXPECT_EQ(drawer.Lines()[0].height, 24);
    // A library image from a registered pack, by markup or as the resource library.
    Render("<bmp iddll=2 srcdll=skin>");
    EXPECT_EQ(drawer.Lines()[0].width, 10);
    // A path given as srcdll is no registered pack. iddll without srcdll uses the resource
    // library, which is not chosen yet. So both place nothing.
    EXPECT_EQ(Render("<bmp iddll=2 srcdll=/lib/libc.so.6>"), (Size{0, 0}));
    EXPECT_EQ(Render("<bmp iddll=2>"), (Size{0, 0}));
    // LoadResourceLibrary accepts only a name that HasPack knows. After it succeeds, iddll alone
    // finds the "skin" bitmap.
    EXPECT_TRUE(drawer.LoadResourceLibrary("skin"));
    EXPECT_FALSE(drawer.LoadResourceLibrary("/tmp/evil.so"));
    Render("<bmp iddll=2>");
    EXPECT_EQ(drawer.Lines()[0].width, 10);
    // Handles are the owner's numbers, never addresses.
    drawer.RegisterImageHandle(7, std::make_shared<CBitmap>(Solid(5, 5, 0x000000FF)));
    Render("<bmp handle=7>");
    EXPECT_EQ(drawer.Lines()[0].width, 5);
    // 0x7fff1234 was never registered, so it places nothing.
    EXPECT_EQ(Render("<bmp handle=0x7fff1234>"), (Size{0, 0}));
    // Files go to the provider, which reduces them (CFolderResources: below).
    EXPECT_EQ(Render("<bmp file=\"../x.png\">"), (Size{0, 0}));
    EXPECT_EQ(resources->fileRequests, std::vector<std::string>{"../x.png"});
    // Missing sources take no room.
    EXPECT_EQ(Render("<bmp idres=3><icon idres=3><ilst index=0><bmp>"), (Size{0, 0}));
}

TEST_F(Links, ImageListsIconsAndDisabledDrawing)
{
    // Two 16 by 16 images side by side, all mask colour except an 8 by 8 blue square at 4..11 in
    // image 1.
    CBitmap list(32, 16);
    list.Fill(0x00FF00FF);  // the mask colour
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            list.At(16 + x, y) = 0x000000FF;
    resources->bitmaps[{"", 4}] = std::make_shared<CBitmap>(list);
    // The list is made from provider bitmap 4 with magenta as the mask colour, and SetImageList
    // reports success.
    ASSERT_TRUE(drawer.SetImageList(4, 16, 16, 2, RGB(255, 0, 255)));
    canvas = CFakeCanvas(400, 200, RGB(10, 10, 10));
    // Drawn on a dark canvas so masked pixels show as RGB(10, 10, 10).
    drawer.DrawHtml(canvas, "<ilst index=1>", {0, 0});
    EXPECT_EQ(canvas.GetPixel(6, 6), RGB(0, 0, 255));
    EXPECT_EQ(canvas.GetPixel(1, 1), RGB(10, 10, 10));  // masked
    // Index 2 is past the two images, so nothing is measured.
    EXPECT_EQ(drawer.Measure(canvas, "<ilst index=2>"), (Size{0, 0}));
    // Disabled: the image is drawn flat in the disabled colour, text in it too.
    drawer.SetEnabled(false);
    drawer.SetDisabledColor(RGB(1, 2, 3));
    canvas = CFakeCanvas(400, 200, RGB(10, 10, 10));
    // The text's own red is replaced by the disabled colour as well.
    drawer.DrawHtml(canvas, "<ilst index=1><font color=red>x</font>", {0, 0});
    EXPECT_EQ(canvas.GetPixel(6, 6), RGB(1, 2, 3));
    EXPECT_EQ(canvas.GetPixel(1, 1), RGB(10, 10, 10));
    EXPECT_EQ(canvas.texts.back().color, RGB(1, 2, 3));
    // Icons come at the size asked for, percentages of the system icon size.
    drawer.SetEnabled(true);
    resources->bitmaps[{"", 6}] = std::make_shared<CBitmap>(Solid(8, 8, 0x00123456));
    // 50% and 25% give 16 by 8, so the system icon size here is 32 by 32, and the 8 by 8 source is
    // stretched to that.
    drawer.Measure(canvas, "<icon idres=6 width=50% height=25%>");
    EXPECT_EQ(drawer.Lines()[0].width, 16);
    EXPECT_EQ(drawer.Lines()[0].height, 8);
}

TEST_F(Links, StringsAndTableBackgrounds)
{
    // GetResStringLine picks one line of a string split at newlines. A line past the last one
    // gives an empty string.
    resources->strings[{"", 3}] = "first\nsecond\nthird";
    resources->strings[{"skin", 4}] = "pack text";
    EXPECT_EQ(drawer.GetResStringLine(3, 0), "first");
    EXPECT_EQ(drawer.GetResStringLine(3, 2), "third");
    EXPECT_EQ(drawer.GetResStringLine(3, 3), "");
    EXPECT_EQ(drawer.LoadResString(0), "");
    EXPECT_EQ(drawer.LoadLibString(4, "skin"), "pack text");
    // With no pack named and no resource library loaded, LoadLibString returns empty.
    EXPECT_EQ(drawer.LoadLibString(4, nullptr), "");  // no resource library chosen
    // Each string tag draws as one text call, newlines included. The missing id 99 draws nothing,
    // so the brackets around it run together as "][" and "]".
    Render("[<string idres=3>][<string iddll=4 srcdll=skin>][<string idres=99>]");
    std::vector<std::string> texts;
    for (const auto& call : canvas.texts)
        texts.push_back(call.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"[", "first\nsecond\nthird", "][", "pack text", "][", "]"}));
    resources->bitmaps[{"", 8}] = std::make_shared<CBitmap>(Solid(2, 2, 0x0000FF00));
    // The empty cell takes its size from cellpadding=10, and pixel (3, 3) shows the green bitmap
    // given as the table background.
    Render("<table background=idres:8 cellpadding=10><tr><td></td></tr></table>");
    EXPECT_EQ(canvas.GetPixel(3, 3), RGB(0, 255, 0));
}

// CFolderResources reads strings from Strings.txt as lines of id, tab and text. Bitmaps come from
// Bitmap/<id>.png and icons from Icon/<id>.png. Bitmap files are read by relative name from its
// files folder only.
TEST(FolderResources, ReadsItsFoldersAndRefusesPathsOutside)
{
    test::EnsureGuiApplication();
    testsupport::TempFolder folder;
    folder.Write("res/Strings.txt", "12\tone\\ntwo\\\\\r\n13\tx\n");
    folder.Write("pack/Strings.txt", "12\tpacked\n");
    folder.Write("files/x.txt", "");
    // QImage::save writes a file but does not create folders, so they are made first.
    std::filesystem::create_directories(folder / "res/Bitmap");
    std::filesystem::create_directories(folder / "res/Icon");
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(1, 2, 3));
    ASSERT_TRUE(image.save(QString::fromStdString(folder / "res/Bitmap/5.png")));
    ASSERT_TRUE(image.save(QString::fromStdString(folder / "files/pic.png")));
    QImage alpha(2, 2, QImage::Format_ARGB32);
    alpha.fill(QColor(10, 20, 30, 128));
    ASSERT_TRUE(alpha.save(QString::fromStdString(folder / "res/Icon/6.png")));

    CFolderResources resources(folder / "res", folder / "files");
    // A pack name maps to its own folder. "other" is never registered and finds nothing.
    resources.RegisterPack("skin", folder / "pack");
    EXPECT_EQ(resources.LoadString("", 12).value_or("?"), "one\ntwo\\");
    EXPECT_EQ(resources.LoadString("", 13).value_or("?"), "x");
    EXPECT_FALSE(resources.LoadString("", 1));
    EXPECT_EQ(resources.LoadString("skin", 12).value_or("?"), "packed");
    EXPECT_FALSE(resources.LoadString("other", 12));
    const auto bitmap = resources.LoadBitmap("", 5);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetSize(), (Size{3, 2}));
    // The RGB32 colour 1, 2, 3 comes back as 0x00010203: red in bits 16..23 and the top byte 0.
    EXPECT_EQ(bitmap->At(0, 0), 0x00010203u);  // no alpha channel: alpha 0
    const auto icon = resources.LoadIcon("", 6, {4, 4});
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->GetSize(), (Size{4, 4}));
    // The icon is scaled to the 4 by 4 asked for and keeps the alpha of 128 saved in the PNG.
    EXPECT_EQ(icon->color.At(0, 0) >> 24, 128u);
    EXPECT_TRUE(resources.LoadBitmapFile("pic.png"));
    // Parent steps, absolute paths, a ".." anywhere, a leading "./", a drive prefix and the empty
    // name are all refused. This holds even though ../files/pic.png names the same existing file.
    for (const char* bad : {"../files/pic.png", "/etc/passwd", "a/../pic.png", "./pic.png", "c:pic.png", ""})
        EXPECT_FALSE(resources.LoadBitmapFile(bad)) << bad;
    // Backslashes become slashes.
    EXPECT_EQ(SafeRelativePath("a\\b/c.png").value_or("?"), "a/b/c.png");
}

using testsupport::BmpClaiming;

TEST(FolderResources, PicturesAreRefusedByTheSizeTheyClaim)
{
    test::EnsureGuiApplication();
    testsupport::TempFolder folder;
    // A count of decodes made by the reader that reports no size, read before the loop and
    // compared after it.
    const int decoded = testsupport::NoSizePicturesDecoded();
    // Each case gives the bytes of one picture and whether LoadImageFile returns an image for it.
    // A height stored as (uint32)-2 is a top-down picture of height 2. 0xFF00FFFF, read as a
    // signed height, is -16711681.
    const struct {
        const char* name;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"a BMP of 4 by 2", BmpClaiming(4, 2), true},
        {"a top-down BMP of 4 by 2", BmpClaiming(4, static_cast<std::uint32_t>(-2)), true},
        {"a BMP of 2 by 16777217", BmpClaiming(2, 16777217), false},
        // A negative height is a picture stored top row first; its size is the same.
        {"a top-down BMP of 2 by 16711681", BmpClaiming(2, 0xFF00FFFF), false},
        // A reader that tells no size is never asked to decode, whatever it would give.
        {"a picture whose reader tells no size, 2 by 2", testsupport::NoSizePicture(2, 2), false},
        {"a picture whose reader tells no size, 8000 by 8000", testsupport::NoSizePicture(8000, 8000), false},
        // An icon's entry claims its size; the PNG it holds is decoded as it is.
        {"an icon of 16 by 16 holding a PNG of 64 by 64", testsupport::IconHoldingPng(64, 64), true},
        {"an icon of 16 by 16 holding a PNG of 4097 by 4096", testsupport::IconHoldingPng(4097, 4096), false},
    };
    for (const auto& c : cases) {
        // Every case rewrites the same path, so each load sees only its own bytes.
        folder.Write("files/pic.bmp", c.bytes);
        EXPECT_EQ(!LoadImageFile(folder / "files/pic.bmp").IsNull(), c.loads) << c.name;
    }
    // An unchanged count shows that both no-size pictures were turned down before decoding, the 2
    // by 2 one included.
    EXPECT_EQ(testsupport::NoSizePicturesDecoded(), decoded) << "a picture of unknown size was decoded";
}

}  // namespace
}  // namespace richtext
