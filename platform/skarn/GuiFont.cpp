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
#include <CEGUI/XMLSerializer.h>

#include FT_OUTLINE_H

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

namespace Skarn {

namespace {

// Clear pixels around each glyph on a sheet, as CEGUI leaves them.
constexpr unsigned kGlyphPadding = 2;
constexpr float k26Dot6 = 1.0f / 64.0f;
// A bold glyph is thickened sideways by a twelfth of the em, in whole pixels and at least
// one: its stems stay on the pixel grid, and the line's height stays as it is.
constexpr FT_Pos kBoldShareOfEm = 12;

// Thickens a loaded glyph's outline sideways by `strength` (26.6 pixels), and has it advance
// that much further. Its strokes grow to the right; at sharp corners the outline may reach
// a pixel further either way, so the rendered bitmap, not the loaded metrics, tells where
// the glyph's pixels lie. A glyph of a bitmap strike stays as it is.
void Embolden(FT_GlyphSlot slot, FT_Pos strength)
{
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && FT_Outline_EmboldenXY(&slot->outline, strength, 0) == 0)
        slot->metrics.horiAdvance += strength;
}

// A font file's bold: "true" or "false"; anything else is logged and read as regular.
bool BoldOf(const CEGUI::XMLAttributes& font, const CEGUI::String& file)
{
    const CEGUI::String bold = font.getValueAsString("bold", "false");
    if (bold != "true" && bold != "false")
        Logger::Instance().LogUtf8("GUI: font file " + ToUtf8(file) + ": bold=\"" + ToUtf8(bold) +
                                   "\" is neither true nor false; the font is regular");
    return bold == "true";
}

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

// Every font of ours that exists.
std::set<const CGuiFont*>& Fonts()
{
    static std::set<const CGuiFont*> fonts;
    return fonts;
}

}  // namespace

CGuiFont::CGuiFont(const CEGUI::String& name, float pointSize, bool antiAliased, const CEGUI::String& fileName,
                   const CEGUI::String& resourceGroup, CEGUI::AutoScaledMode autoScaled,
                   const CEGUI::Sizef& nativeResolution, float lineSpacing, bool bold)
    : CEGUI::Font(name, "FreeType", fileName, resourceGroup, autoScaled, nativeResolution),
      m_pointSize(pointSize), m_antiAliased(antiAliased), m_lineSpacing(lineSpacing), m_bold(bold)
{
    if (FT_Init_FreeType(&m_library) != 0)
        CEGUI_THROW(CEGUI::GenericException("FreeType cannot be started for the font '" + name + "'"));
    try {
        updateFont();
    } catch (...) {
        FT_Done_FreeType(m_library);
        throw;
    }
    Fonts().insert(this);
}

CGuiFont::~CGuiFont()
{
    Fonts().erase(this);
    Free();
    FT_Done_FreeType(m_library);
}

void CGuiFont::setPointSize(float pointSize)
{
    if (pointSize == m_pointSize)
        return;
    m_pointSize = pointSize;
    updateFont();
}

void CGuiFont::Free()
{
    d_cp_map.clear();
    for (CEGUI::Image* image : m_images)
        delete image;
    m_images.clear();
    for (CEGUI::Texture* sheet : m_sheets)
        CEGUI::System::getSingleton().getRenderer()->destroyTexture(*sheet);
    m_sheets.clear();
    m_sheet = nullptr;
    m_x = m_y = m_rowBottom = kGlyphPadding;
    m_rasterised = 0;
    if (m_face != nullptr) {
        FT_Done_Face(m_face);
        m_face = nullptr;
        CEGUI::System::getSingleton().getResourceProvider()->unloadRawDataContainer(m_fontData);
    }
}

void CGuiFont::updateFont()
{
    Free();
    CEGUI::System& system = CEGUI::System::getSingleton();
    system.getResourceProvider()->loadRawDataContainer(d_filename, m_fontData,
                                                       d_resourceGroup.empty() ? getDefaultResourceGroup()
                                                                               : d_resourceGroup);
    if (FT_New_Memory_Face(m_library, m_fontData.getDataPtr(), static_cast<FT_Long>(m_fontData.getSize()), 0,
                           &m_face) != 0) {
        m_face = nullptr;
        system.getResourceProvider()->unloadRawDataContainer(m_fontData);
        CEGUI_THROW(CEGUI::GenericException("The font file '" + d_filename + "' is no face FreeType reads"));
    }
    if (m_face->charmap == nullptr) {
        Free();
        CEGUI_THROW(CEGUI::GenericException("The font '" + d_name + "' has no Unicode map"));
    }
    // Sized as CEGUI's own fonts are: points at the renderer's resolution, scaled with the
    // display when the font scales.
    const CEGUI::Vector2f dpi = system.getRenderer()->getDisplayDPI();
    float width = m_pointSize * 64, height = m_pointSize * 64;
    if (d_autoScaled != CEGUI::ASM_Disabled) {
        width *= d_horzScaling;
        height *= d_vertScaling;
    }
    if (FT_Set_Char_Size(m_face, static_cast<FT_F26Dot6>(width), static_cast<FT_F26Dot6>(height),
                         static_cast<FT_UInt>(dpi.d_x), static_cast<FT_UInt>(dpi.d_y)) != 0) {
        Free();
        CEGUI_THROW(CEGUI::GenericException("The font '" + d_name + "' cannot be drawn at that size"));
    }
    if ((m_face->face_flags & FT_FACE_FLAG_SCALABLE) != 0) {
        const float scale = static_cast<float>(m_face->size->metrics.y_scale) * k26Dot6 / 65536.0f;
        d_ascender = static_cast<float>(m_face->ascender) * scale;
        d_descender = static_cast<float>(m_face->descender) * scale;
        d_height = static_cast<float>(m_face->height) * scale;
    } else {
        d_ascender = static_cast<float>(m_face->size->metrics.ascender) * k26Dot6;
        d_descender = static_cast<float>(m_face->size->metrics.descender) * k26Dot6;
        d_height = static_cast<float>(m_face->size->metrics.height) * k26Dot6;
    }
    if (m_lineSpacing > 0.0f)
        d_height = m_lineSpacing;
    // Every code point is looked up in the face when first asked for (no page bits).
    d_maxCodepoint = 0x10FFFF;
}

void CGuiFont::writeXMLToStream_impl(CEGUI::XMLSerializer& xml) const
{
    xml.attribute("size", CEGUI::PropertyHelper<float>::toString(m_pointSize));
    if (m_lineSpacing > 0.0f)
        xml.attribute("lineSpacing", CEGUI::PropertyHelper<float>::toString(m_lineSpacing));
    if (!m_antiAliased)
        xml.attribute("antiAlias", "false");
    if (m_bold)
        xml.attribute("bold", "true");
}

void CGuiFont::ListInAllFonts(CEGUI::utf32 codepoint)
{
    for (const CGuiFont* font : Fonts())
        font->Listed(codepoint);
}

CGuiFont::CodepointMap::iterator CGuiFont::Listed(CEGUI::utf32 codepoint) const
{
    auto glyph = d_cp_map.find(codepoint);
    if (glyph == d_cp_map.end() && m_face != nullptr && FT_Get_Char_Index(m_face, codepoint) != 0)
        glyph = d_cp_map.emplace(codepoint, CEGUI::FontGlyph()).first;
    return glyph;
}

const CEGUI::FontGlyph* CGuiFont::findFontGlyph(CEGUI::utf32 codepoint) const
{
    const auto glyph = Listed(codepoint);
    if (glyph == d_cp_map.end())
        return nullptr;
    if (glyph->second.getImage() == nullptr)
        RasteriseGlyph(glyph);
    return &glyph->second;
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
                                   CEGUI::PropertyHelper<std::uint32_t>::toString(static_cast<std::uint32_t>(m_sheets.size()));
        const float side = static_cast<float>(kSheetSize);
        m_sheet = &CEGUI::System::getSingleton().getRenderer()->createTexture(name, CEGUI::Sizef(side, side));
        m_sheets.push_back(m_sheet);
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
    // The flags of CEGUI's own fonts, so that glyphs look and advance as they always did; a
    // bold glyph is thickened between its loading and its rendering.
    const FT_Int32 target = m_antiAliased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO;
    const FT_Int32 flags = FT_LOAD_FORCE_AUTOHINT | target;
    const CEGUI::String name = CEGUI::PropertyHelper<std::uint32_t>::toString(glyph->first);
    CEGUI::Rectf area(0, 0, 0, 0);
    CEGUI::Vector2f offset(0, 0);
    float advance = 0;
    unsigned x = 0, y = 0;
    bool loaded = FT_Load_Char(m_face, glyph->first, m_bold ? flags : flags | FT_LOAD_RENDER) == 0;
    if (loaded && m_bold) {
        const FT_Pos em = static_cast<FT_Pos>(m_face->size->metrics.x_ppem) * 64;
        Embolden(m_face->glyph, std::max<FT_Pos>(64, (em / kBoldShareOfEm + 32) & ~63));
        loaded = FT_Render_Glyph(m_face->glyph, FT_LOAD_TARGET_MODE(target)) == 0;
    }
    if (!loaded) {
        // Drawn as nothing (an empty picture), never looked up again.
        Logger::Instance().LogFormat("GUI: font %s has no glyph for U+%04X", ToUtf8(d_name).c_str(),
                                     static_cast<unsigned>(glyph->first));
    } else {
        const FT_GlyphSlot slot = m_face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const unsigned width = bitmap.width, height = bitmap.rows;
        advance = static_cast<float>(slot->metrics.horiAdvance) * k26Dot6;
        offset = m_bold ? CEGUI::Vector2f(static_cast<float>(slot->bitmap_left), -static_cast<float>(slot->bitmap_top))
                        : CEGUI::Vector2f(static_cast<float>(slot->metrics.horiBearingX) * k26Dot6,
                                          -static_cast<float>(slot->metrics.horiBearingY) * k26Dot6);
        const bool drawable = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY || bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
        if (width > 0 && height > 0 && drawable && Place(width, height, x, y)) {
            // White with the glyph's coverage as its alpha; a mono glyph's pixels are white
            // or clear.
            std::vector<CEGUI::argb_t> pixels(static_cast<std::size_t>(width) * height, 0);
            for (unsigned row = 0; row < height; ++row) {
                const unsigned char* in = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
                CEGUI::argb_t* out = pixels.data() + static_cast<std::size_t>(row) * width;
                for (unsigned column = 0; column < width; ++column) {
                    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                        out[column] = (static_cast<CEGUI::argb_t>(in[column]) << 24) | 0x00FFFFFFu;
                    else if ((in[column / 8] & (0x80u >> (column & 7))) != 0)
                        out[column] = 0xFFFFFFFFu;
                }
            }
            area = CEGUI::Rectf(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + width),
                                static_cast<float>(y + height));
            m_sheet->blitFromMemory(pixels.data(), area);
        }
    }
    // A glyph without pixels (a space) still needs a sheet to name.
    if (m_sheet == nullptr)
        Place(0, 0, x, y);
    auto* image = new CEGUI::BasicImage(name, m_sheet, area, offset, CEGUI::ASM_Disabled, d_nativeResolution);
    m_images.push_back(image);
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
                                           font.getValueAsFloat("lineSpacing", 0.0f), BoldOf(font, file)));
            ++made;
        } catch (const CEGUI::Exception& e) {
            Logger::Instance().LogUtf8("GUI: font file " + ToUtf8(file) + ": " + ToUtf8(e.getMessage()));
        }
    }
    return made;
}

}  // namespace Skarn
