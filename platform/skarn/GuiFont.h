// The look's fonts: FreeType fonts whose glyphs are looked up and rasterised one at a
// time, when a text first needs them (to measure or to draw it), into glyph sheets of the
// renderer's atlas. CEGUI's own FreeType font lists every glyph of its face when it is
// made (tens of thousands for a Chinese face) and rasterises whole pages of 256 code
// points at a time; a start spent much of its time on both. Glyphs look, measure and
// advance as CEGUI's own draws them (the same flags, hinting and pixels), and a font's
// glyphs go with it (its sheets and images). A bold font draws the face's glyphs thickened
// (the face need have no bold of its own), each as much wider and advancing that much more.
#pragma once

#include <CEGUI/DataContainer.h>
#include <CEGUI/Font.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <string>
#include <vector>

namespace Skarn {

class CGuiFont final : public CEGUI::Font {
public:
    // A font of the face in `fileName` (of `resourceGroup`) at that size in points, as
    // CEGUI's FreeType font takes them, emboldened when `bold`; nothing is rasterised yet.
    // Throws CEGUI's exceptions when the face does not load or has no Unicode map.
    CGuiFont(const CEGUI::String& name, float pointSize, bool antiAliased, const CEGUI::String& fileName,
             const CEGUI::String& resourceGroup, CEGUI::AutoScaledMode autoScaled, const CEGUI::Sizef& nativeResolution,
             float lineSpacing, bool bold = false);
    ~CGuiFont() override;

    float getPointSize() const { return m_pointSize; }
    bool IsBold() const { return m_bold; }
    // Another size: every glyph is made again when next needed.
    void setPointSize(float pointSize);

    // The glyphs rasterised so far (none when the font was made or its size changed).
    std::size_t RasterisedGlyphs() const { return m_rasterised; }

    // Has every font of ours list the code point when its face has it. A font lists a glyph
    // when first asked for it, but CEGUI's edit boxes take a typed character only when
    // their font lists it already: a typed character is listed before it is handed on.
    static void ListInAllFonts(CEGUI::utf32 codepoint);

    // The glyph sheets' size: within what the renderer's atlas shares.
    static constexpr unsigned kSheetSize = 256;

protected:
    const CEGUI::FontGlyph* findFontGlyph(CEGUI::utf32 codepoint) const override;
    void updateFont() override;
    void writeXMLToStream_impl(CEGUI::XMLSerializer& xml) const override;

private:
    // The code point's glyph, listed now when the face has it (not rasterised yet); the
    // map's end when the face has none.
    CodepointMap::iterator Listed(CEGUI::utf32 codepoint) const;
    // Drops the face, the glyphs, their images and sheets.
    void Free();
    void RasteriseGlyph(CodepointMap::iterator glyph) const;
    // Room for a glyph of that size on the current sheet (a new one when it is full).
    bool Place(unsigned width, unsigned height, unsigned& x, unsigned& y) const;

    float m_pointSize;
    bool m_antiAliased;
    float m_lineSpacing;  // the line height when above 0, else the face's
    bool m_bold;
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
    CEGUI::RawDataContainer m_fontData;
    mutable std::vector<CEGUI::Texture*> m_sheets;
    mutable std::vector<CEGUI::Image*> m_images;
    mutable CEGUI::Texture* m_sheet = nullptr;
    mutable unsigned m_x = 0, m_y = 0, m_rowBottom = 0;
    mutable std::size_t m_rasterised = 0;
};

// Makes the fonts of the font files ("*.font", CEGUI's font file format, FreeType fonts
// only, with bold="true" for a bold font) of a resource group, unless one of that name is
// defined already; gives how many. A file that does not read is logged and skipped; a bold
// that is neither "true" nor "false" is logged, and the font is regular.
int CreateFontsOf(const CEGUI::String& resourceGroup);

}  // namespace Skarn
