#include "platform/skarn/GuiFont.h"

#include "platform/skarn/GuiText.h"
#include "platform/skarn/Logger.h"

#include <CEGUI/BasicImage.h>
#include <CEGUI/Exceptions.h>
#include <CEGUI/FontManager.h>
#include <CEGUI/PropertyHelper.h>
#include <CEGUI/Renderer.h>
#include <CEGUI/ResourceProvider.h>
#include <CEGUI/System.h>
#include <CEGUI/Texture.h>
#include <CEGUI/XMLAttributes.h>
#include <CEGUI/XMLHandler.h>
#include <CEGUI/XMLParser.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

namespace Skarn {

namespace {

// Clear pixels around each glyph on a sheet, as CEGUI leaves them.
constexpr unsigned kGlyphPadding = 2;
constexpr float k26Dot6 = 1.0f / 64.0f;

// The font manager keeps its registration to itself (and to its file loader): a font made
// here is handed over through the same door.
class FontRegistry : public CEGUI::FontManager {
public:
    static CEGUI::Font& Add(CEGUI::Font* font)
    {
        auto add = &FontRegistry::doExistingObjectAction;
        return (CEGUI::FontManager::getSingleton().*add)(font->getName(), font, CEGUI::XREA_THROW);
    }
};

// The attributes of a font file's <Font> element.
class FontFileReader final : public CEGUI::XMLHandler {
public:
    const CEGUI::String& getDefaultResourceGroup() const override { return m_group; }
    void elementStart(const CEGUI::String& element, const CEGUI::XMLAttributes& attributes) override
    {
        if (element == "Font" && !m_found) {
            m_found = true;
            m_attributes = attributes;
        }
    }
    bool Found() const { return m_found; }
    const CEGUI::XMLAttributes& Attributes() const { return m_attributes; }

private:
    CEGUI::String m_group;
    CEGUI::XMLAttributes m_attributes;
    bool m_found = false;
};

}  // namespace

CGuiFont::CGuiFont(const CEGUI::String& name, float pointSize, bool antiAliased, const CEGUI::String& fileName,
                   const CEGUI::String& resourceGroup, CEGUI::AutoScaledMode autoScaled,
                   const CEGUI::Sizef& nativeResolution, float lineSpacing)
    : CEGUI::FreeTypeFont(name, pointSize, antiAliased, fileName, resourceGroup, autoScaled, nativeResolution,
                          lineSpacing)
{
    // The base made the font (its face, sizes and the map of its code points) and asked
    // for whole pages; glyphs come one by one instead.
    Reset();
}

void CGuiFont::updateFont()
{
    CEGUI::FreeTypeFont::updateFont();
    Reset();
}

void CGuiFont::Reset()
{
    // No page bits: every glyph is looked up through findFontGlyph, which rasterises it.
    delete[] d_glyphPageLoaded;
    d_glyphPageLoaded = nullptr;
    // The sheets and images went with the base's update.
    m_sheet = nullptr;
    m_x = m_y = m_rowBottom = kGlyphPadding;
    m_rasterised = 0;
}

const CEGUI::FontGlyph* CGuiFont::findFontGlyph(CEGUI::utf32 codepoint) const
{
    const auto glyph = d_cp_map.find(codepoint);
    if (glyph == d_cp_map.end())
        return nullptr;
    if (glyph->second.getImage() == nullptr)
        RasteriseGlyph(glyph);
    return &glyph->second;
}

void CGuiFont::rasterise(CEGUI::utf32 startCodepoint, CEGUI::utf32 endCodepoint) const
{
    for (auto glyph = d_cp_map.lower_bound(startCodepoint);
         glyph != d_cp_map.end() && glyph->first <= endCodepoint; ++glyph) {
        if (glyph->second.getImage() == nullptr)
            RasteriseGlyph(glyph);
    }
}

bool CGuiFont::Place(unsigned width, unsigned height, unsigned& x, unsigned& y) const
{
    if (width + 2 * kGlyphPadding > kSheetSize || height + 2 * kGlyphPadding > kSheetSize)
        return false;
    if (m_sheet != nullptr && m_x + width + kGlyphPadding > kSheetSize) {
        m_x = kGlyphPadding;
        m_y = m_rowBottom;
    }
    if (m_sheet == nullptr || m_y + height + kGlyphPadding > kSheetSize) {
        const CEGUI::String name = "Skarn/Glyphs/" + d_name + "/" +
                                   CEGUI::PropertyHelper<std::uint32_t>::toString(static_cast<std::uint32_t>(m_sheets++));
        const float side = static_cast<float>(kSheetSize);
        m_sheet = &CEGUI::System::getSingleton().getRenderer()->createTexture(name, CEGUI::Sizef(side, side));
        d_glyphTextures.push_back(m_sheet);
        m_x = m_y = m_rowBottom = kGlyphPadding;
    }
    x = m_x;
    y = m_y;
    m_x += width + kGlyphPadding;
    m_rowBottom = std::max(m_rowBottom, m_y + height + kGlyphPadding);
    return true;
}

void CGuiFont::RasteriseGlyph(CodepointMap::iterator glyph) const
{
    // The flags of CEGUI's own fonts, so that glyphs look and advance as they always did.
    const FT_Int32 flags =
        FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT | (d_antiAliased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
    const CEGUI::String name = CEGUI::PropertyHelper<std::uint32_t>::toString(glyph->first);
    CEGUI::Rectf area(0, 0, 0, 0);
    CEGUI::Vector2f offset(0, 0);
    float advance = 0;
    unsigned x = 0, y = 0;
    if (FT_Load_Char(d_fontFace, glyph->first, flags) != 0) {
        // Drawn as nothing (an empty picture), never looked up again.
        Logger::Instance().LogFormat("GUI: font %s has no glyph for U+%04X", ToUtf8(d_name).c_str(),
                                     static_cast<unsigned>(glyph->first));
    } else {
        const FT_GlyphSlot slot = d_fontFace->glyph;
        const unsigned width = slot->bitmap.width, height = slot->bitmap.rows;
        advance = static_cast<float>(slot->metrics.horiAdvance) * k26Dot6;
        offset = CEGUI::Vector2f(static_cast<float>(slot->metrics.horiBearingX) * k26Dot6,
                                 -static_cast<float>(slot->metrics.horiBearingY) * k26Dot6);
        if (width > 0 && height > 0 && Place(width, height, x, y)) {
            std::vector<CEGUI::argb_t> pixels(static_cast<std::size_t>(width) * height, 0);
            drawGlyphToBuffer(pixels.data(), width);
            area = CEGUI::Rectf(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + width),
                                static_cast<float>(y + height));
            m_sheet->blitFromMemory(pixels.data(), area);
        }
    }
    // A glyph without pixels (a space) still needs a sheet to name.
    if (m_sheet == nullptr)
        Place(0, 0, x, y);
    auto* image = new CEGUI::BasicImage(name, m_sheet, area, offset, CEGUI::ASM_Disabled, d_nativeResolution);
    d_glyphImages.push_back(image);
    glyph->second.setImage(image);
    glyph->second.setAdvance(advance);
    glyph->second.setValid(true);
    ++m_rasterised;
}

int CreateFontsOf(const CEGUI::String& resourceGroup)
{
    CEGUI::System& system = CEGUI::System::getSingleton();
    std::vector<CEGUI::String> files;
    system.getResourceProvider()->getResourceGroupFileNames(files, "*.font", resourceGroup);
    int made = 0;
    for (const CEGUI::String& file : files) {
        try {
            FontFileReader reader;
            system.getXMLParser()->parseXMLFile(reader, file, "", resourceGroup);
            const CEGUI::XMLAttributes& font = reader.Attributes();
            const CEGUI::String name = font.getValueAsString("name");
            if (!reader.Found() || name.empty() || font.getValueAsString("type") != "FreeType") {
                Logger::Instance().LogFormat("GUI: %s is not a FreeType font file", ToUtf8(file).c_str());
                continue;
            }
            if (CEGUI::FontManager::getSingleton().isDefined(name))
                continue;
            const CEGUI::AutoScaledMode scaled =
                CEGUI::PropertyHelper<CEGUI::AutoScaledMode>::fromString(font.getValueAsString("autoScaled", "false"));
            const CEGUI::Sizef native(font.getValueAsFloat("nativeHorzRes", 640.0f),
                                      font.getValueAsFloat("nativeVertRes", 480.0f));
            FontRegistry::Add(new CGuiFont(name, font.getValueAsFloat("size", 12.0f),
                                           font.getValueAsBool("antiAlias", true), font.getValueAsString("filename"),
                                           font.getValueAsString("resourceGroup"), scaled, native,
                                           font.getValueAsFloat("lineSpacing", 0.0f)));
            ++made;
        } catch (const CEGUI::Exception& e) {
            Logger::Instance().LogUtf8("GUI: font file " + ToUtf8(file) + ": " + ToUtf8(e.getMessage()));
        }
    }
    return made;
}

}  // namespace Skarn
