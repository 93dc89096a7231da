// The rich text renderer's strings: "Strings.txt" of the program's resource folder
// (Res/RichText) and of a resource pack, read by CFolderResources when markup names a
// string (<string idres=N>, <string iddll=N srcdll=NAME>) and when a style sheet is loaded
// from a string (LoadStyleSheet); the text is then measured and drawn.
//
// Input: a byte that picks the string id (1 + byte % 8), then the file's bytes (the same
// file serves the program and the pack).
#include <memory>
#include <string>

#include "richtext/HtmlResources.h"
#include "richtext/HtmlTextDrawer.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/richtext/RichTextFixture.h"

namespace {

const std::string& ProgramFolder()
{
    static const std::string folder = [] {
        const std::string made = fuzz::ScratchFolder() + "/richtext";
        fuzz::ClearFolder(made + "/Res/RichText");
        return made;
    }();
    return folder;
}

void MeasureAndDraw(richtext::CHtmlTextDrawer& drawer, const std::string& markup)
{
    richtext::test::CFakeCanvas canvas(160, 120);
    for (int wrap : {0, 50}) {
        drawer.SetWrapWidth(wrap);
        const richtext::Size size = drawer.Measure(canvas, markup.c_str());
        drawer.Draw(canvas, {0, 0, size.cx, size.cy});
    }
}

}  // namespace

TARNWICK_FUZZ_TARGET(richtext_strings)
{
    const std::string& program = ProgramFolder();
    const std::string strings = program + "/Res/RichText";
    fuzz::InputReader input(data, size);
    const int id = 1 + input.U8() % 8;
    fuzz::WriteFile(strings + "/Strings.txt", input.Rest());

    auto resources = std::make_shared<richtext::CFolderResources>(strings, program);
    resources->RegisterPack("pack", strings);
    richtext::CHtmlTextDrawer drawer;
    drawer.SetResources(resources);
    const std::string n = std::to_string(id);
    MeasureAndDraw(drawer, "<string idres=" + n + "> and <b><string iddll=" + n + " srcdll=pack></b>");
    drawer.LoadStyleSheet(id);
    drawer.LoadStyleSheet(id, "pack");
    MeasureAndDraw(drawer, "<p class=a>text <b>bold</b></p><table><tr><td>cell</table>");
}
