// Markup from outside: no input may crash the renderer, read past its text, loop without end
// or allocate without bound. Each case is measured and drawn (also into other widths, so the
// draw pass meets records it did not measure) on a small canvas.
#include <gtest/gtest.h>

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
