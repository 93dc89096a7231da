// Markup from outside: no input may crash the renderer, read past its text, loop without end
// or allocate without bound. Each case is measured and drawn (also into other widths, so the
// draw pass meets records it did not measure) on a small canvas.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "richtext/HtmlTextDrawer.h"
#include "tests/richtext/RichTextFixture.h"
#include "tests/richtext/fuzz/HtmlFuzzOne.h"

namespace richtext {
namespace {

TEST(Malformed, NoMarkupBreaksTheRenderer)
{
    const std::string huge(100000, 'x');
    const std::string cases[] = {
        "<", "<<", "<<<", ">", "<>", "</>", "< >", "<=>", "<b", "</b", "<b>", "</b>", "<b></i></b></b></b>",
        "&", "&;", "&amp", "&lt", "&lt;&lt;&lt;", "&amp;&amp;lt;lt;", "\xFF\xFE\x81", "\x81<", "\x81", "a\0b",
        "<font size=>", "<font size=\"", "<font color='", "<font style=+-+-bbbb--iii>x", "<font size=99999999999>x",
        "<font size=0x7fffffff>x", "<font size=-2147483648>x", "<font weight=-5>x", "<font face=>x",
        "<br=>", "<br=-1>", "<br=99999999999999999999>", "<t=2147483647>x", "<t=>", "</t>", "</hr>",
        "<hr width=99999999%>", "<hr width=-50% size=99999>", "<hr size=0>", "<hr width=0>",
        "<table", "<table>", "</table>", "<table></table>", "<table><tr>", "<table><td>x</td></table>",
        "<table><tr><td>", "<table><tr><td colspan=2147483647 rowspan=2147483647>x", "<table cellspacing=32767 "
        "cellpadding=32767 border=32767><tr><td width=32767 height=32767>x</td><td width=32767>y</td></tr></table>",
        "<table><tr><td rowspan=3>a<tr><td colspan=5>b<tr><td>c<td>d<td>e</table>",
        "<table><table><table></table>", "<<table>", "x<table", "<table bgeffect=metal bgcolor=red><tr><td>x",
        "<table bgeffect=14><tr><td width=3 height=1></td></tr></table>", "<table bgeffect=99999><tr><td>x",
        "<table background=file:../../etc/passwd><tr><td>x", "<table background=idres:><tr><td>x",
        "<bmp>", "<bmp width=1000000% height=1000000%>", "<icon width=99999 height=99999 idres=1>",
        "<ilst idres=1 cx=0 cy=0 speed=-3>", "<ilst index=-1>", "<ilst index=99999999999>", "<string idres=-1>",
        "<a href=", "<a href=\"http://x", "<a msg>x</a></a></a>", "<span class=>x", "<span class=\"\">x",
        "<justify>a b c d e f g h i j k l m n o p q r s t u v w x y z</justify>",
        "<right><hr width=200%>x</right><center><hr width=-5>y</center>",
        "<bottom><vcenter><top><baseline>x", huge, "<b>" + huge, huge + "<", std::string(20000, '<'),
        std::string(20000, '>'), "<a" + std::string(5000, '<'), "<t>" + std::string(3000, '\t'),
        std::string(500, '\n') + huge.substr(0, 1000),
    };
    for (const std::string& markup : cases) {
        SCOPED_TRACE(markup.substr(0, 60));
        test::HtmlFuzzOne(reinterpret_cast<const std::uint8_t*>(markup.data()), markup.size());
    }
}

TEST(Malformed, DeepNestingIsBounded)
{
    std::string tables;
    std::string styles;
    for (int i = 0; i < 300; ++i) {
        tables += "<table><tr><td>";
        styles += "<b><font size=+1><a href=http://x>";
    }
    for (const std::string& markup : {tables, styles, tables + styles})
        test::HtmlFuzzOne(reinterpret_cast<const std::uint8_t*>(markup.data()), markup.size());
}

TEST(Malformed, ManyLinksAndRowsStayLinear)
{
    std::string markup;
    for (int i = 0; i < 3000; ++i)
        markup += "<a href=http://x/" + std::to_string(i) + ">l</a><tr><td>";
    markup = "<table>" + markup + "</table>" + markup;
    test::HtmlFuzzOne(reinterpret_cast<const std::uint8_t*>(markup.data()), markup.size());
}

}  // namespace
}  // namespace richtext

namespace richtext {
namespace {

// What a draw pass may ask of a 200 by 150 canvas: 72 pixels of work for each of its pixels
// and a little for the text.
constexpr std::int64_t kBound = 76 * 200 * 150;

// A canvas that counts the pixels that drawing asks of it: filled (the part on the canvas),
// written and read (the whole bitmap or rectangle handed over, which the caller had to make).
class CountingCanvas : public test::CFakeCanvas {
public:
    using CFakeCanvas::CFakeCanvas;
    std::int64_t pixels = 0;

    void FillSolidRect(const Rect& rect, COLORREF color) override
    {
        const Rect on = rect.Intersect({0, 0, GetSize().cx, GetSize().cy});
        if (!on.IsEmpty())
            pixels += static_cast<std::int64_t>(on.Width()) * on.Height();
        CFakeCanvas::FillSolidRect(rect, color);
    }
    void WritePixels(int x, int y, const CBitmap& bitmap, RasterOp op) override
    {
        pixels += static_cast<std::int64_t>(bitmap.Width()) * bitmap.Height();
        CFakeCanvas::WritePixels(x, y, bitmap, op);
    }
    void ReadPixelsInto(const Rect& rect, CBitmap& out) override
    {
        if (!rect.IsEmpty())
            pixels += static_cast<std::int64_t>(rect.Width()) * rect.Height();
        CFakeCanvas::ReadPixelsInto(rect, out);
    }
};

// Pictures for the markup: 1 a 64 by 64 picture, 2 a strip of four 16 by 16 frames.
class PictureResources : public IHtmlResources {
public:
    PictureResources() : m_picture(std::make_shared<CBitmap>(64, 64)), m_strip(std::make_shared<CBitmap>(64, 16))
    {
        std::const_pointer_cast<CBitmap>(m_picture)->Fill(0x00336699);
        std::const_pointer_cast<CBitmap>(m_strip)->Fill(0x00996633);
    }
    bool HasPack(std::string_view pack) const override { return pack.empty(); }
    std::shared_ptr<const CBitmap> LoadBitmap(std::string_view, int id) override
    {
        return id == 1 ? m_picture : id == 2 ? m_strip : nullptr;
    }
    std::shared_ptr<const CIcon> LoadIcon(std::string_view, int id, Size size) override
    {
        return id == 1 ? CIcon::FromImage(m_picture->Stretched(size.cx, size.cy)) : nullptr;
    }
    std::optional<std::string> LoadString(std::string_view, int) override { return std::nullopt; }
    std::shared_ptr<const CBitmap> LoadBitmapFile(std::string_view) override { return nullptr; }
    std::shared_ptr<const CIcon> LoadIconFile(std::string_view, Size) override { return nullptr; }

private:
    std::shared_ptr<const CBitmap> m_picture;
    std::shared_ptr<const CBitmap> m_strip;
};

std::vector<std::pair<std::string, std::string>> HostileDocuments()
{
    std::vector<std::pair<std::string, std::string>> documents;
    for (const auto& entry : std::filesystem::directory_iterator(TARNWICK_HOSTILE_MARKUP)) {
        std::ifstream in(entry.path(), std::ios::binary);
        documents.emplace_back(entry.path().filename().string(),
                               std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    return documents;
}

TEST(Malformed, HostileMarkupPaintsNoMoreThanItsCanvasAllows)
{
    // Huge pictures with shadows, a table of very wide cells with rules of ten times their
    // width, tables nested as deep as they are drawn with fills and frames, a table of a
    // quarter of a million columns: each draw pass asks the canvas for at most the work its
    // size allows, however large what the markup asks for.
    auto resources = std::make_shared<PictureResources>();
    for (const auto& [name, markup] : HostileDocuments()) {
        SCOPED_TRACE(name);
        for (int wrap : {0, 200}) {
            CHtmlTextDrawer drawer;
            drawer.SetResources(resources);
            drawer.SetWrapWidth(wrap);
            CountingCanvas canvas(200, 150);
            const Size size = drawer.Measure(canvas, markup.c_str());
            EXPECT_LE(size.cx, 32768);  // the width a canvas can have
            canvas.pixels = 0;
            drawer.Draw(canvas, {0, 0, size.cx, size.cy});
            EXPECT_LE(canvas.pixels, kBound) << "wrap " << wrap;
            // The tables' grids stay within what the document's size allows.
            std::int64_t positions = 0;
            for (const HtmlTableLayout& table : drawer.TableLayouts())
                positions += static_cast<std::int64_t>(table.columnWidths.size()) * table.rowHeights.size();
            EXPECT_LE(positions, std::max<std::int64_t>(4096, 8 * static_cast<std::int64_t>(markup.size())));
        }
    }
}

TEST(Malformed, PaintingPastItsBoundIsLeftOutButTheTextIsDrawn)
{
    // Thirty tables nested in each other, each with textured backgrounds that fill the
    // canvas: the textures past the pass's bound become plain fills, fills past it are left
    // out, and the text inside them all is drawn.
    std::string markup;
    for (int i = 0; i < 30; ++i)
        markup += "<table bgeffect=noise bgcolor=#808080><tr><td bgeffect=softbump bgcolor=#a0a0a0 width=200 height=150>";
    markup += "end";
    CHtmlTextDrawer drawer;
    CountingCanvas canvas(200, 150);
    const Size size = drawer.Measure(canvas, markup.c_str());
    canvas.pixels = 0;
    drawer.Draw(canvas, {0, 0, size.cx, size.cy});
    EXPECT_LE(canvas.pixels, kBound);
    ASSERT_FALSE(canvas.texts.empty());
    EXPECT_EQ(canvas.texts.back().text, "end");
    // A second draw of the same has the same bound again.
    canvas.pixels = 0;
    drawer.Draw(canvas, {0, 0, size.cx, size.cy});
    EXPECT_LE(canvas.pixels, kBound);
    EXPECT_EQ(canvas.texts.back().text, "end");
}

}  // namespace
}  // namespace richtext
