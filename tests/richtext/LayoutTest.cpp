// Layout on a canvas with fixed metrics: characters 8 pixels wide, ascent 12, descent 4.
#include <gtest/gtest.h>

#include "richtext/HtmlTextDrawer.h"
#include "tests/richtext/RichTextFixture.h"

namespace richtext {
namespace {

using test::CFakeCanvas;

class Layout : public ::testing::Test {
protected:
    Layout() { drawer.SetStyleSheet("body {font-size:16px}"); }

    // Measures and draws at (0, 0); the measured size.
    Size Render(const char* markup)
    {
        const Size size = drawer.Measure(canvas, markup);
        if (size.cx && size.cy)
            drawer.Draw(canvas, {0, 0, size.cx, size.cy});
        return size;
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const auto& call : canvas.texts)
            out.push_back(call.text);
        return out;
    }
    const CFakeCanvas::TextCall& Text(const std::string& text) const
    {
        for (const auto& call : canvas.texts)
            if (call.text == text)
                return call;
        static CFakeCanvas::TextCall none{-1, -1, "", 0, {}, 0};
        ADD_FAILURE() << "not drawn: " << text;
        return none;
    }

    CHtmlTextDrawer drawer;
    CFakeCanvas canvas{400, 300};
};

TEST_F(Layout, WithoutWrapWidthNothingWraps)
{
    const Size size = Render("aaaa bbbb cccc dddd eeee ffff gggg");
    EXPECT_EQ(size, (Size{34 * 8 + 1, 16 + 1}));
    EXPECT_EQ(Texts(), std::vector<std::string>{"aaaa bbbb cccc dddd eeee ffff gggg"});
    EXPECT_EQ(Text("aaaa bbbb cccc dddd eeee ffff gggg").y, 0);
}

TEST_F(Layout, EmptyAndTagOnlyTextsMeasureZero)
{
    EXPECT_EQ(Render(""), (Size{0, 0}));
    EXPECT_EQ(Render("<b></b>"), (Size{0, 0}));
    EXPECT_TRUE(canvas.texts.empty());
}

TEST_F(Layout, WrappingCutsLongWordsOnlyAtTheStartOfALine)
{
    drawer.SetWrapWidth(100);
    Render("aaaaaaaaaaaaaaaaaaaa");  // 160 pixels at the start of a line: cut inside
    EXPECT_EQ(Texts(), (std::vector<std::string>{"aaaaaaaaaaaa", "aaaaaaaa"}));
    EXPECT_EQ(Text("aaaaaaaa").y, 16);
    canvas.texts.clear();
    Render("ab cccccccccccccccccccc");  // elsewhere the long word moves whole to the next line
    EXPECT_EQ(Texts(), (std::vector<std::string>{"ab", "cccccccccccc", "cccccccc"}));
    EXPECT_EQ(drawer.Lines().size(), 3u);
    EXPECT_EQ(drawer.Lines()[0].justify, 1);
    EXPECT_EQ(drawer.Lines()[2].justify, 0);
}

TEST_F(Layout, BreaksAfterAHyphen)
{
    drawer.SetWrapWidth(20);
    Render("a-b");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a-", "b"}));
    EXPECT_EQ(Text("b").x, 0);
    EXPECT_EQ(Text("b").y, 16);
}

TEST_F(Layout, WrapsAtSpacesAndCarriesStylesAcrossRuns)
{
    drawer.SetWrapWidth(80);
    Render("one two <b>three</b> four five");
    // "three" does not fit after "one two " (64 of 80): it moves whole; " four" follows it
    // with its leading space, "five" goes on.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"one two ", "three", " four", "five"}));
    EXPECT_EQ(Text("three").x, 0);
    EXPECT_EQ(Text("three").y, 16);
    EXPECT_EQ(Text("three").font.weight, 800);
    EXPECT_EQ(Text(" four").x, 40);
    EXPECT_EQ(Text("five").y, 32);
}

TEST_F(Layout, TabsStopAtMultiplesOfTheTabWidth)
{
    drawer.SetStyleSheet("body {font-size:20px}");  // characters 10 wide
    Render("a<t>b<t=2>c");
    EXPECT_EQ(Text("b").x, 32);   // from 10 to the next stop
    EXPECT_EQ(Text("c").x, 96);  // 42 to 64, then one step more
    canvas.texts.clear();
    drawer.SetTabWidth(0);  // clamped to 1: no division by zero
    Render("a<t>b");
    EXPECT_EQ(Text("b").x, 11);
}

TEST_F(Layout, BreakCountsMoveDownLines)
{
    Render("a<br=3>b</br>c");
    EXPECT_EQ(Text("b").y, 48);
    EXPECT_EQ(Text("c").y, 64);  // a closing "br" breaks too
    canvas.texts.clear();
    const Size size = Render("a<br=99999>b");
    EXPECT_EQ(size.cy, 16 * (kMaxRepeat + 1) + 1);  // bounded
}

TEST_F(Layout, RulesTakeTheirShareOfTheLayout)
{
    drawer.Measure(canvas, "<hr width=50%>");
    drawer.Draw(canvas, {0, 0, 200, 20});
    ASSERT_EQ(canvas.lines.size(), 1u);
    const auto& line = canvas.lines[0];
    EXPECT_EQ(line.x1, 0);
    EXPECT_EQ(line.x2, 100);
    EXPECT_EQ(line.y1, 4);  // the middle of a line of 1 + 8 pixels
    EXPECT_EQ(line.width, 1);
    EXPECT_EQ(drawer.Lines()[0].height, 9);
    EXPECT_EQ(canvas.GetPixel(50, 4), 0u);
    EXPECT_EQ(canvas.GetPixel(100, 4), 0xFFFFFFu);
    canvas.lines.clear();
    Render("<hr width=30 size=3 color=red>");
    ASSERT_EQ(canvas.lines.size(), 1u);
    EXPECT_EQ(canvas.lines[0].x2, 30);
    EXPECT_EQ(canvas.lines[0].width, 3);
    EXPECT_EQ(canvas.lines[0].color, RGB(255, 0, 0));
    EXPECT_EQ(drawer.Lines()[0].height, 11);
}

TEST_F(Layout, AlignmentAndJustification)
{
    drawer.Measure(canvas, "<center>abc</center>");
    drawer.Draw(canvas, {0, 0, 100, 20});
    EXPECT_EQ(Text("abc").x, 38);
    canvas.texts.clear();
    drawer.Measure(canvas, "<right>abc</right>");
    drawer.Draw(canvas, {0, 0, 100, 20});
    EXPECT_EQ(Text("abc").x, 76);
    // A justified line ended by wrapping spreads the free room over its spaces.
    canvas.texts.clear();
    drawer.SetWrapWidth(100);
    drawer.Measure(canvas, "<justify>aa bb cc dd ee ff gg</justify>");
    drawer.Draw(canvas, {0, 0, 100, 40});
    ASSERT_GE(canvas.texts.size(), 2u);
    EXPECT_EQ(canvas.texts[0].text, "aa bb cc dd");
    EXPECT_EQ(canvas.texts[0].justifyExtra, 100 - 88);
    EXPECT_EQ(canvas.texts[1].justifyExtra, 0);  // the last line is not justified
}

TEST_F(Layout, VerticalPlacementOnTheBaseline)
{
    Render("<font size=32px>B</font>s");
    // The line's ascent is 24 (of the 32-pixel font) and its descent 8: the small text's
    // baseline (top + 12) meets the big one's (top + 24).
    EXPECT_EQ(Text("B").y, 0);
    EXPECT_EQ(Text("s").y, 12);
    EXPECT_EQ(drawer.Lines()[0].height, 32);
    canvas.texts.clear();
    Render("<font size=32px>B</font><top>t</top><bottom>b</bottom><vcenter>m</vcenter>");
    EXPECT_EQ(Text("t").y, 0);
    EXPECT_EQ(Text("b").y, 32 - 12);
    EXPECT_EQ(Text("m").y, (32 - 16) / 2);
}

TEST_F(Layout, TransformsAndOverline)
{
    drawer.SetStyleRule(".up", "text-transform:uppercase");
    drawer.SetStyleRule(".cap", "text-transform:capitalize");
    Render("<span class=up>abc</span> <span class=cap>hello wORLD</span> <font style=o>o</font>");
    EXPECT_EQ(Texts()[0], "ABC");
    EXPECT_EQ(Texts()[2], "Hello World");
    ASSERT_EQ(canvas.lines.size(), 1u);  // the overline along the top of its text
    EXPECT_EQ(canvas.lines[0].y1, Text("o").y);
    EXPECT_EQ(canvas.lines[0].x2 - canvas.lines[0].x1, 8);
}

// ---- tables ----

TEST_F(Layout, TableWidthIsColumnsSpacingAndBorders)
{
    Size size = Render("<table cellspacing=2><tr><td width=26></td><td width=26></td></tr></table>");
    ASSERT_EQ(drawer.TableLayouts().size(), 1u);
    EXPECT_EQ(drawer.TableLayouts()[0].columnWidths, (std::vector<int>{30, 30}));  // 26 + 2 x margin 2
    EXPECT_EQ(size.cx, 67 + 1);
    size = Render("<table cellspacing=2 border=1><tr><td width=26></td><td width=26></td></tr></table>");
    // The cells inherit the border: each is 2 wider, and the table's border adds 2.
    EXPECT_EQ(drawer.TableLayouts()[0].columnWidths, (std::vector<int>{32, 32}));
    EXPECT_EQ(size.cx, 32 + 32 + 3 * 2 + 1 + 2 + 1);
}

TEST_F(Layout, SpanningCellsReserveTheirBlock)
{
    Render("<table><tr><td colspan=2 rowspan=2>x</td><td>a</td></tr><tr><td>b</td></tr></table>");
    const auto& grid = drawer.TableLayouts()[0].grid;
    ASSERT_EQ(grid.size(), 2u);
    ASSERT_EQ(grid[0].size(), 3u);
    EXPECT_EQ(grid[0][0].colSpan, 2);
    EXPECT_EQ(grid[0][0].rowSpan, 2);
    EXPECT_EQ(grid[0][1].colSpan, -1);
    EXPECT_EQ(grid[1][0].colSpan, -1);
    EXPECT_EQ(grid[1][1].rowSpan, -1);
    EXPECT_EQ(grid[1][2].colSpan, 1);  // "b" lands right of the block
    EXPECT_EQ(Text("b").x, Text("a").x);
}

TEST_F(Layout, SpanShortfallsAreShared)
{
    Render("<table cellpadding=0><tr><td rowspan=2 height=25></td><td height=10></td></tr>"
           "<tr><td height=10></td></tr></table>");
    EXPECT_EQ(drawer.TableLayouts()[0].rowHeights, (std::vector<int>{13, 12}));  // the remainder to the first
    Render("<table cellpadding=0><tr><td width=10></td><td width=10></td></tr>"
           "<tr><td colspan=2 width=25></td></tr></table>");
    EXPECT_EQ(drawer.TableLayouts()[0].columnWidths, (std::vector<int>{12, 13}));  // the remainder to the last
}

TEST_F(Layout, RowsNeedingMoreColumnsGrowTheGrid)
{
    // The second row's cells and the row span from above need three columns; two were counted.
    Render("<table><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>");
    const auto& layout = drawer.TableLayouts()[0];
    EXPECT_EQ(layout.columnWidths.size(), 3u);
    EXPECT_GT(Text("d").x, Text("c").x);
    // Spans of 0 or beyond every bound are clamped.
    Render("<table><tr><td colspan=0 rowspan=0>a</td><td colspan=99999 rowspan=99999>b</td></tr></table>");
    EXPECT_EQ(drawer.TableLayouts()[0].columnWidths.size(), 1u + kMaxSpan);
}

TEST_F(Layout, DrawingWiderSharesTheRoomOrAligns)
{
    drawer.Measure(canvas, "<table><tr><td width=20>a</td><td>b</td></tr></table>");
    const std::vector<int> measured = drawer.TableLayouts()[0].columnWidths;
    drawer.Draw(canvas, {0, 0, 200, 100});
    const auto& shared = drawer.TableLayouts()[0].columnWidths;
    EXPECT_EQ(shared[0], measured[0]);  // fixed
    EXPECT_EQ(shared[1], 200 - 1 - measured[0]);
    // Every column fixed: the table keeps its width and "center" centres it.
    drawer.Measure(canvas, "<table align=center bgcolor=red><tr><td width=36></td></tr></table>");
    CFakeCanvas fresh(200, 100);
    drawer.Draw(fresh, {0, 0, 200, 100});
    EXPECT_EQ(fresh.GetPixel(79, 2), 0xFFFFFFu);  // 40 wide (36 and the margins), 4 high
    EXPECT_EQ(fresh.GetPixel(80, 2), RGB(255, 0, 0));
    EXPECT_EQ(fresh.GetPixel(119, 2), RGB(255, 0, 0));
    EXPECT_EQ(fresh.GetPixel(120, 2), 0xFFFFFFu);
}

TEST_F(Layout, TableBordersAndCellsDraw)
{
    drawer.Measure(canvas, "<table border=1 bordercolor=blue cellspacing=1><tr><td bgcolor=yellow>a</td></tr></table>");
    CFakeCanvas fresh(100, 60);
    drawer.Draw(fresh, {0, 0, 60, 30});
    EXPECT_EQ(fresh.GetPixel(0, 5), RGB(0, 0, 255));  // the table's frame
    EXPECT_EQ(fresh.GetPixel(2, 5), RGB(0, 0, 255));  // the cell's frame: border 1, spacing 1
    EXPECT_EQ(fresh.GetPixel(3, 5), RGB(255, 255, 0));
}

TEST_F(Layout, NestedTablesAndTextAroundThem)
{
    const Size size = Render("top<table><tr><td>x<table><tr><td>inner</td></tr></table></td></tr></table>bottom");
    EXPECT_EQ(drawer.TableLayouts().size(), 2u);
    EXPECT_EQ(Text("top").y, 0);
    EXPECT_GT(Text("inner").y, Text("x").y);
    EXPECT_GT(Text("bottom").y, Text("inner").y);
    EXPECT_GE(size.cy, Text("bottom").y + 16);
}

TEST_F(Layout, DrawingIntoAnotherWidthStaysWithinTheMeasuredRecords)
{
    drawer.SetWrapWidth(60);
    drawer.Measure(canvas, "aaa bbb ccc ddd eee <table><tr><td>x</td></tr></table><ilst idres=1 speed=2>");
    drawer.SetWrapWidth(10);  // now every word wraps: more lines than were measured
    drawer.Draw(canvas, {0, 0, 10, 100});
    drawer.SetStyleRule("a:hover", "font-size:80px");
    drawer.Draw(canvas, {0, 0, 5, 100});
    SUCCEED();
}

}  // namespace
}  // namespace richtext
