/*
 * Runs one fuzz input through a CHtmlTextDrawer on a 160x120 CFakeCanvas, with a small fixed
 * resource provider and a URL launcher that refuses every address. For wrap widths 0 and then 50,
 * the drawer measures the markup and draws it at the measured size and in an offset rectangle. It
 * then takes a mouse move, a click and an animation step, and draws again. The disabled state set
 * at the end of the first pass carries into the second.
 */
#include "tests/richtext/fuzz/HtmlFuzzOne.h"

#include <string>

#include "platform/win32/Process.h"
#include "richtext/HtmlTextDrawer.h"
#include "tests/richtext/RichTextFixture.h"

namespace richtext::test {
namespace {

// Bitmaps 1 and 2 and a string, nothing else; files are never read.
class TinyResources : public IHtmlResources {
public:
    TinyResources()
    {
        CBitmap strip(8, 4);
        for (int i = 0; i < 32; ++i)
            strip.Pixels()[i] = i % 3 == 0 ? 0x00FF00FF : 0x80000000u + i * 0x010203u;
        m_strip = std::make_shared<CBitmap>(strip);
        CBitmap plain(3, 3);
        plain.Fill(0x00336699);
        m_plain = std::make_shared<CBitmap>(plain);
    }
    // Only the empty pack name and "p" exist; "p" matches SetResourceLibrary below.
    bool HasPack(std::string_view pack) const override { return pack.empty() || pack == "p"; }
    std::shared_ptr<const CBitmap> LoadBitmap(std::string_view, int id) override
    {
        // Only ids 1 and 2 load; any other id reaches the drawer as a missing bitmap.
        return id == 1 ? m_strip : id == 2 ? m_plain : nullptr;
    }
    std::shared_ptr<const CIcon> LoadIcon(std::string_view, int id, Size size) override
    {
        return id == 1 ? CIcon::FromImage(m_strip->Stretched(size.cx, size.cy)) : nullptr;
    }
    std::optional<std::string> LoadString(std::string_view, int id) override
    {
        // String 1 holds markup and a newline, so loaded text goes through the parser too.
        if (id == 1)
            return std::string("line<b>one\nline two");
        return std::nullopt;
    }
    std::shared_ptr<const CBitmap> LoadBitmapFile(std::string_view) override { return nullptr; }
    std::shared_ptr<const CIcon> LoadIconFile(std::string_view, Size) override { return nullptr; }

private:
    std::shared_ptr<const CBitmap> m_strip;
    std::shared_ptr<const CBitmap> m_plain;
};

// Returns true for every URL and opens nothing.
bool RefuseUrl(const std::string&) { return true; }

}  // namespace

void HtmlFuzzOne(const std::uint8_t* data, std::size_t size)
{
    win32::SetUrlLauncher(&RefuseUrl);  // a fuzz run opens no browser
    const std::string markup(reinterpret_cast<const char*>(data), size);
    // The provider is static, so it is made once and shared by every call in the process.
    static auto resources = std::make_shared<TinyResources>();
    CHtmlTextDrawer drawer;
    drawer.SetResources(resources);
    drawer.SetImageList(1, 2, 2, 1, RGB(255, 0, 255));
    drawer.SetResourceLibrary("p");
    CFakeCanvas canvas(160, 120);
    for (int wrap : {0, 50}) {
        drawer.SetWrapWidth(wrap);
        const Size size = drawer.Measure(canvas, markup.c_str());
        drawer.Draw(canvas, {0, 0, size.cx, size.cy});
        // This rectangle has a negative origin and a width unlike the measured one.
        drawer.Draw(canvas, {-7, -3, 33, 200});  // another width: records the measure did not make
        drawer.OnMouseMove({5, 5});
        drawer.OnClick({5, 5});
        drawer.StepAnimations();
        drawer.Draw(canvas, {0, 0, size.cx, size.cy});  // with the hover rule in force
        // The pass at wrap 0 ends disabled, so the pass at wrap 50 runs with the drawer disabled.
        drawer.SetEnabled(wrap == 0 ? false : true);
    }
    // The launcher is reset afterwards so that later code does not keep this refusing one.
    win32::SetUrlLauncher(nullptr);
}

}  // namespace richtext::test
