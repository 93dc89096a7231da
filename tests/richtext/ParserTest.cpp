// The markup's text level and the style values, as tables of cases.
#include <gtest/gtest.h>

#include "richtext/HtmlText.h"
#include "richtext/HtmlTextDrawer.h"
#include "tests/richtext/RichTextFixture.h"

namespace richtext {
namespace {

using test::CFakeCanvas;

// The text runs drawn for the markup, joined with "|" between calls.
std::string DrawnText(const char* markup, bool keepLineBreaks = true)
{
    // A new drawer and canvas for each call keep line-break settings and link areas from leaking
    // between cases.
    CHtmlTextDrawer drawer;
    drawer.SetKeepLineBreaks(keepLineBreaks);
    CFakeCanvas canvas;
    drawer.DrawHtml(canvas, markup, {0, 0});
    std::string out;
    // The canvas records one entry per text call, so "|" in an expected string marks where one
    // drawn run ends and the next begins, e.g. "a <| b" is two calls.
    for (const auto& call : canvas.texts)
        out += (out.empty() ? "" : "|") + call.text;
    return out;
}

TEST(Entities, AreReplacedInOrderWithTheirCharacters)
{
    struct Case {
        const char* markup;
        const char* drawn;
    } cases[] = {
        {"a &lt; b", "a <| b"},  // the escape ends a run
        {"x<<y", "x<|y"},
        {"&amp;lt;", "<"},  // the ampersand goes first, then the new "&lt;"
        {"&quot;q&quot; &gt; &nbsp;", "\"q\" >  "},
        {"&copy;&reg;&trade;&euro;&pound;&para;&bull;&iquest;", "\xC2\xA9\xC2\xAE\xE2\x84\xA2\xE2\x82\xAC\xC2\xA3\xC2\xB6\xE2\x80\xA2\xC2\xBF"},
        {"&unknown; &amp", "&unknown; &amp"},
        {"a<b", "a"},     // the tag runs to the next ">", the one of the closing body tag
        {"a<>b", "a|>b"},  // empty brackets: only the "<" is dropped
        {"\xC4\xE3\xBA\xC3&lt;", "\xE4\xBD\xA0\xE5\xA5\xBD<"},  // GBK in, UTF-8 glyphs out
    };
    // Every row draws with line breaks kept; streaming the markup after a failed check names the
    // row that failed.
    for (const Case& c : cases)
        EXPECT_EQ(DrawnText(c.markup), c.drawn) << c.markup;
}

TEST(Preparation, LineBreaksAndTabs)
{
    // With breaks kept, "\r\n" becomes a single "<br>" and the tab becomes "<t>"; without them
    // both are removed, so "a\r\nb\tc" gives "abc".
    EXPECT_EQ(PrepareMarkup("a\r\nb\tc", true), "a<br>b<t>c");
    EXPECT_EQ(PrepareMarkup("a\r\nb\tc", false), "abc");
    // Words on two lines join when line breaks are not kept.
    CHtmlTextDrawer drawer;
    CFakeCanvas canvas;
    drawer.SetKeepLineBreaks(false);
    // Measure lays the text out without drawing, and Lines() reflects the latest Measure. The same
    // two words therefore give one line here and two after keep is switched on.
    drawer.Measure(canvas, "one\ntwo");
    EXPECT_EQ(drawer.Lines().size(), 1u);
    drawer.SetKeepLineBreaks(true);
    drawer.Measure(canvas, "one\ntwo");
    EXPECT_EQ(drawer.Lines().size(), 2u);
}

TEST(Tokenizer, Cases)
{
    struct Case {
        const char* text;
        const char* run;
        bool hasTag;
        bool closing;
        const char* name;
        const char* attributes;
        // next is where NextToken leaves pos, which is just after the run and the tag it returned
        // together. For "ab<b>c" one call takes run "ab" and tag "b" and stops at 5, before "c".
        // For "x<<y" the first "<" stays in the run and the call stops at 3, on the second "<".
        std::size_t next;
    } cases[] = {
        {"abc", "abc", false, false, "", "", 3},
        {"ab<b>c", "ab", true, false, "b", "", 5},
        {"</font>", "", true, true, "font", "", 7},
        {"<font  color=red size=3>", "", true, false, "font", "color=red size=3", 24},
        {"<br=3>", "", true, false, "br", "=3", 6},
        {"x<<y", "x<", false, false, "", "", 3},
        {"x<", "x<", false, false, "", "", 2},
        {"x<b", "x", false, false, "", "", 2},
        {"<>", "", false, false, "", "", 1},
        {"<B>", "", true, false, "B", "", 3},
    };
    // pos restarts at 0 for every row, so each row checks exactly one NextToken call.
    for (const Case& c : cases) {
        std::size_t pos = 0;
        const HtmlToken token = NextToken(c.text, pos);
        EXPECT_EQ(token.run, c.run) << c.text;
        EXPECT_EQ(token.hasTag, c.hasTag) << c.text;
        EXPECT_EQ(token.closing, c.closing) << c.text;
        EXPECT_EQ(token.name, c.name) << c.text;
        EXPECT_EQ(token.attributes, c.attributes) << c.text;
        EXPECT_EQ(pos, c.next) << c.text;
    }
    EXPECT_EQ(LookupTag("B").code, kTagNone);  // tag names are case-sensitive
    // LookupTag also gives a class name for some tags, which is how "middle" and "em" reach the
    // sheet's "vcenter" and "italic" rules.
    EXPECT_EQ(LookupTag("middle").className, "vcenter");
    EXPECT_EQ(LookupTag("em").className, "italic");
}

TEST(Attributes, Cases)
{
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::string>> expected;
    } cases[] = {
        {"color=red size=3", {{"color", "red"}, {"size", "3"}}},
        {"face = \"Courier New\" color='#ff0000'", {{"face", "Courier New"}, {"color", "#ff0000"}}},
        {"nowrap width=5", {{"nowrap", ""}, {"width", "5"}}},
        {"=3", {{"3", ""}}},
        {"a=\"unterminated", {{"a", "unterminated"}}},
        {"  ", {}},
        {"x==  y", {{"x", "y"}}},
    };
    // NextAttribute is called until it returns false. Each name/value pair is copied into strings
    // at once, before the next call overwrites the views. A stray "=" or extra spaces are skipped,
    // so "x==  y" yields x=y, and "=3" yields a bare name "3".
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        std::size_t pos = 0;
        std::string_view name;
        std::string_view value;
        while (NextAttribute(c.text, pos, name, value))
            got.emplace_back(name, value);
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

// The style in force when the text "X" is drawn.
CFakeCanvas::TextCall StyleOfX(const char* markup, CHtmlTextDrawer* drawerIn = nullptr)
{
    CHtmlTextDrawer local;
    // A caller may pass its own drawer so it can read LinkAreas after the draw. Otherwise the
    // local one is used and dropped.
    CHtmlTextDrawer& drawer = drawerIn ? *drawerIn : local;
    CFakeCanvas canvas;
    drawer.DrawHtml(canvas, markup, {0, 0});
    // Only a call whose whole text is "X" counts, so rows put other text, such as "a", into
    // separate runs before or after it.
    for (const auto& call : canvas.texts)
        if (call.text == "X")
            return call;
    // The failure is non-fatal, and the default TextCall returned makes the caller's field checks
    // fail as well.
    ADD_FAILURE() << "no X drawn for " << markup;
    return {};
}

TEST(StyleStack, TagsChangeAndRestoreTheStyle)
{
    struct Case {
        const char* markup;
        int weight;
        bool italic;
        bool underline;
        bool strikeOut;
    } cases[] = {
        {"X", 400, false, false, false},
        {"<b>X</b>", 800, false, false, false},
        {"<b><b>X</b></b>", 900, false, false, false},  // 400, 800, then capped
        {"<b><b>a</b>X</b>", 800, false, false, false},  // each closing "b" restores one level
        {"<b>a<i>b</i></b>X", 400, false, false, false},
        {"<b>a</i>X</b>", 800, false, false, false},      // a closing "i" inside "b" is ignored
        {"<i><i>X</i></i>", 400, false, false, false},   // toggled twice
        {"<em><u><s>X</s></u></em>", 400, true, true, true},
        {"<strike>X", 400, false, false, true},
        {"<I>X</I>", 400, false, false, false},  // capitals are no tag
        {"<font style=+b-i>X</font>", 700, false, false, false},
        {"<i><font style=b-i+u>X</font></i>", 700, false, true, false},
        {"<font style=bius>X", 700, true, true, true},
        {"<font weight=600>X", 600, false, false, false},
        {"<font weight=heavy>X", 0, false, false, false},
    };
    // Weights trace as 400 at body, 800 after one "b", and 900 after a second. A font style with
    // "b" sets 700. A weight value that is not a number gives 0.
    for (const Case& c : cases) {
        const auto call = StyleOfX(c.markup);
        EXPECT_EQ(call.font.weight, c.weight) << c.markup;
        EXPECT_EQ(call.font.italic, c.italic) << c.markup;
        EXPECT_EQ(call.font.underline, c.underline) << c.markup;
        EXPECT_EQ(call.font.strikeOut, c.strikeOut) << c.markup;
    }
}

TEST(StyleStack, FontAttributesAndRules)
{
    struct Case {
        const char* markup;
        int height;
        COLORREF color;
        const char* family;
    } cases[] = {
        {"X", 13, 0, "verdana"},  // body: 10pt at 96 dpi, family lower-cased by the sheet
        {"<font size=3 color=red face=Courier>X", 12, RGB(255, 0, 0), "Courier"},
        {"<font size=8>X", 8, 0, "verdana"},
        {"<font size=0>X", 0, 0, "verdana"},
        {"<font size=+1>X", 8, 0, "verdana"},  // the sign is dropped: size 1
        {"<font size=-2>X", 10, 0, "verdana"},
        {"<font size=20px color=#00ff00>X", 20, RGB(0, 255, 0), "verdana"},
        {"<font color=#0f0>X", 13, 0, "verdana"},  // three digits keep the colour
        {"<h1>X</h1>", 18, 0, "verdana"},
        {"<h2>X</h2>", 17, RGB(0xFF, 0x99, 0x00), "verdana"},
        {"<h6>X", 8, RGB(0x62, 0x62, 0x62), "verdana"},  // 65% of 13
        {"<big>X", 16, 0, "verdana"},
        {"<small>X", 10, 0, "verdana"},
        {"<code>X", 13, RGB(0x99, 0, 0), "arial"},
        {"<span class=cpp-comment>X", 13, RGB(0, 128, 0), "verdana"},
        {"<span class=missing>X", 13, 0, "verdana"},
        {"<pre>X", 12, 0, "courier"},
    };
    // Heights are pixels at 96 dpi: body 10pt is 13, "size=3" is 12, and "h6" at 65% of 13 gives
    // 8.45, truncated to 8.
    for (const Case& c : cases) {
        const auto call = StyleOfX(c.markup);
        EXPECT_EQ(call.font.height, c.height) << c.markup;
        EXPECT_EQ(call.color, c.color) << c.markup;
        EXPECT_EQ(call.font.family, c.family) << c.markup;
    }
}

TEST(StyleStack, LinksTakeTheLinkRules)
{
    CHtmlTextDrawer drawer;
    // The link row uses the test's own drawer, so the second draw below runs on a drawer that
    // already drew a link.
    auto link = StyleOfX("<a href=http://x>X</a>", &drawer);
    EXPECT_EQ(link.color, RGB(0, 0, 255));
    EXPECT_FALSE(link.font.underline);
    // An "a" without href or msg still makes a message link, with an empty target.
    CFakeCanvas canvas;
    drawer.DrawHtml(canvas, "<a>X</a>", {0, 0});
    // Exactly one area after the second draw shows that DrawHtml does not keep link areas from the
    // drawer's earlier call.
    ASSERT_EQ(drawer.LinkAreas().size(), 1u);
    EXPECT_EQ(drawer.LinkAreas()[0].kind, 2);
    EXPECT_EQ(drawer.LinkAreas()[0].target, "");
}

class StyleValues : public ::testing::Test {
protected:
    CHtmlTextDrawer drawer;
};

TEST_F(StyleValues, LengthsAtNinetySixDpi)
{
    struct Case {
        const char* value;
        int current;
        bool fontSize;
        int expected;
    } cases[] = {
        {"10pt", 0, false, 13}, {"14pt", 0, false, 18}, {"9pt", 0, false, 12}, {"65%", 13, false, 8},
        {"150%", 10, false, 15}, {"", 7, false, 7},   {"12px", 0, false, 12}, {"1in", 0, false, 96},
        {"1cm", 0, false, 37},   {"10mm", 0, false, 37}, {"1pc", 0, false, 16}, {"3", 0, true, 12},
        {"8", 0, true, 8},       {"0", 5, true, 0},    {"7", 0, true, 36},    {"0x10", 0, false, 16},
        {"010", 0, false, 8},    {"-5px", 0, false, 5}, {"+2", 0, true, 10},  {"99999999999999px", 0, false, kMaxLength},
        {"abc", 4, false, 0},    {"-1", 0, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drawer.ParseLength(c.value, c.current, c.fontSize), c.expected) << c.value;
}

TEST_F(StyleValues, Colours)
{
    struct Case {
        const char* value;
        COLORREF expected;
    } cases[] = {
        {"#ff9900", 0x0099FF}, {"#f90", 0x123456}, {"#ff99001", 0x123456}, {"#gg0000", 0x123456},
        {"255", 0x0000FF},     {"0x00ff00", 0x00FF00}, {"red", 0x0000FF},     {"Red", 0x123456},
        {"darkseagreen", RGB(143, 188, 143)}, {"lightgrey", RGB(211, 211, 211)}, {"lightgray", 0x123456},
        {"grey", 0x123456},    {"gray", RGB(128, 128, 128)}, {"", 0x123456},  {"buttonshadow", SystemColor(16)},
        {"infobackground", SystemColor(24)},
    };
    // 0x123456 is the fallback that ParseColor returns when it rejects a value. COLORREF keeps red
    // in the low byte, so "#ff9900" becomes 0x0099FF. Three-digit, nine-digit and non-hex forms
    // fall back. Names match only in lower case, and "grey" and "lightgray" are not in the table
    // while "gray" and "lightgrey" are.
    for (const Case& c : cases)
        EXPECT_EQ(drawer.ParseColor(c.value, 0x123456), c.expected) << c.value;
    EXPECT_EQ(ColorTableSize(), 168);
    // Once the drawer is disabled, a colour that parses, "red" here, comes back as the disabled
    // colour instead.
    drawer.SetEnabled(false);
    drawer.SetDisabledColor(RGB(1, 2, 3));
    EXPECT_EQ(drawer.ParseColor("red", 0), RGB(1, 2, 3));
}

TEST_F(StyleValues, Declarations)
{
    struct Case {
        const char* declarations;
        std::function<void(const HtmlStyle&)> check;
    };
    const Case cases[] = {
        {"font-weight:600", [](const HtmlStyle& s) { EXPECT_EQ(s.weight, 600); }},
        {"font-weight:heavy", [](const HtmlStyle& s) { EXPECT_EQ(s.weight, 0); }},
        {"font-weight: bolder", [](const HtmlStyle& s) { EXPECT_EQ(s.weight, 900); }},
        {"font-weight:", [](const HtmlStyle& s) { EXPECT_EQ(s.weight, 400); }},
        {"border-style:double", [](const HtmlStyle& s) { EXPECT_EQ(s.borderStyle, 6); EXPECT_EQ(s.borderWidth, 1); }},
        {"border-style:double; border-width:0",
         [](const HtmlStyle& s) { EXPECT_EQ(s.borderStyle, 0); EXPECT_EQ(s.borderWidth, 0); }},
        {"border-width:4", [](const HtmlStyle& s) { EXPECT_EQ(s.borderStyle, 1); EXPECT_EQ(s.borderWidth, 4); }},
        {"border-width:8; border-width:thin", [](const HtmlStyle& s) { EXPECT_EQ(s.borderWidth, 6); }},
        {"border-width:8; border-width:thick", [](const HtmlStyle& s) { EXPECT_EQ(s.borderWidth, 10); }},
        {"background-color:transparent",
         [](const HtmlStyle& s) { EXPECT_EQ(s.bkMode, 1); EXPECT_EQ(s.bkColor, 0xFFFFFFu); }},
        {"background-color:#000080", [](const HtmlStyle& s) { EXPECT_EQ(s.bkMode, 2); EXPECT_EQ(s.bkColor, RGB(0, 0, 128)); }},
        {"background-color:nocolour", [](const HtmlStyle& s) { EXPECT_EQ(s.bkMode, 2); EXPECT_EQ(s.bkColor, 0xFFFFFFu); }},
        {"text-decoration: underline, overline",
         [](const HtmlStyle& s) { EXPECT_TRUE(s.underline); EXPECT_TRUE(s.overline); EXPECT_FALSE(s.strikeOut); }},
        {"text-decoration:line-through; text-decoration:", [](const HtmlStyle& s) { EXPECT_FALSE(s.strikeOut); }},
        {"TEXT-ALIGN:CENTER", [](const HtmlStyle& s) { EXPECT_EQ(s.hAlign, 1); }},
        {"text-align:justify", [](const HtmlStyle& s) { EXPECT_EQ(s.hAlign, 0); }},  // not a sheet word
        {"vertical-align:middle", [](const HtmlStyle& s) { EXPECT_EQ(s.vAlign, 1); }},
        {"text-transform:capitalize", [](const HtmlStyle& s) { EXPECT_EQ(s.textTransform, 3); }},
        {"font-style:oblique", [](const HtmlStyle& s) { EXPECT_TRUE(s.italic); }},
        {"font-family:\"Times New Roman\"; margin:5px; padding:1",
         [](const HtmlStyle& s) { EXPECT_EQ(s.family, "times new roman"); EXPECT_EQ(s.margin, 5); EXPECT_EQ(s.padding, 1); }},
        {"color ; colour: red; color:", [](const HtmlStyle& s) { EXPECT_EQ(s.textColor, 0u); }},
        {":::;;;", [](const HtmlStyle& s) { EXPECT_EQ(s.weight, 400); }},
    };
    // Each row parses into a fresh HtmlStyle, so an ignored declaration leaves the default, e.g.
    // weight 400 for "font-weight:" or ":::;;;". Later declarations in one string override earlier
    // ones: "border-width:0" clears a double border's style back to 0.
    for (const Case& c : cases) {
        HtmlStyle style;
        drawer.ParseCssProperty(c.declarations, style);
        // SCOPED_TRACE attaches the declaration text to any failure raised inside the check
        // lambda.
        SCOPED_TRACE(c.declarations);
        c.check(style);
    }
}

TEST_F(StyleValues, SheetsAndRules)
{
    // Selector lookup ignores case, so "A:HOVER" finds the default sheet's hover rule.
    EXPECT_EQ(drawer.GetStyleRule("body").value_or(""), "font-size: 10pt; color:black; font-family:Verdana");
    EXPECT_EQ(drawer.GetStyleRule("A:HOVER").value_or(""), "text-decoration:underline; color:blue");
    EXPECT_EQ(drawer.GetStyleSheet().rfind("body {font-size: 10pt; color:black; font-family:Verdana}\r\np {", 0), 0u);
    // Setting a sheet replaces the whole default, which is why "body" is gone afterwards.
    // Selectors are matched without case, so "H1" and "h1" are one rule and the later text wins.
    // The unterminated "broken" rule is discarded.
    drawer.SetStyleSheet("H1 {color:red}\n td {margin:0} h1 {color:blue} broken {color:");
    EXPECT_FALSE(drawer.GetStyleRule("body"));
    EXPECT_EQ(drawer.GetStyleRule("h1").value_or(""), "color:blue");  // a later rule replaces
    EXPECT_EQ(drawer.GetStyleRule("td").value_or(""), "margin:0");
    EXPECT_FALSE(drawer.GetStyleRule("broken"));  // stops at the last complete rule
    drawer.SetStyleRule("Span", "color:red");
    drawer.RemoveStyleRule("td");
    EXPECT_TRUE(drawer.GetStyleRule("span"));
    EXPECT_FALSE(drawer.GetStyleRule("td"));
    HtmlStyle style;
    // ApplyStyleRule parses the stored declarations into the given style, so "SPAN" finds the rule
    // stored as "Span" and sets red text.
    drawer.ApplyStyleRule("SPAN", style);
    EXPECT_EQ(style.textColor, RGB(255, 0, 0));
    // A null sheet restores the default, which contains the ".cpp-comment" rule.
    drawer.SetStyleSheet(nullptr);
    EXPECT_TRUE(drawer.GetStyleRule(".cpp-comment"));
    drawer.LoadStyleSheet(12345);  // no such string: an empty sheet
    EXPECT_FALSE(drawer.GetStyleRule("body"));
}

}  // namespace
}  // namespace richtext
