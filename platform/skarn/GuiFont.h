// The look's fonts: FreeType fonts whose glyphs are rasterised one at a time, when a text
// first needs them (to measure or to draw it), into glyph sheets of the renderer's atlas.
// CEGUI's own FreeType font rasterises a whole page of 256 code points at a time and sizes
// a texture for it in several passes: a Chinese screen touches tens of pages, and a start
// spent most of its time there. Glyphs look as CEGUI draws them (the same hinting and
// pixels), and a font's glyphs go with it (its sheets and images).
#pragma once

#include <CEGUI/FreeTypeFont.h>

#include <cstddef>
#include <string>

namespace Skarn {

class CGuiFont final : public CEGUI::FreeTypeFont {
public:
    // As CEGUI's FreeType font; nothing is rasterised yet.
    CGuiFont(const CEGUI::String& name, float pointSize, bool antiAliased, const CEGUI::String& fileName,
             const CEGUI::String& resourceGroup, CEGUI::AutoScaledMode autoScaled, const CEGUI::Sizef& nativeResolution,
             float lineSpacing);

    // The glyphs rasterised so far (none when the font was made or its size changed).
    std::size_t RasterisedGlyphs() const { return m_rasterised; }

    // The glyph sheets' size: within what the renderer's atlas shares.
    static constexpr unsigned kSheetSize = 256;

protected:
    const CEGUI::FontGlyph* findFontGlyph(CEGUI::utf32 codepoint) const override;
    // A page of code points: each glyph of it that exists, now (what warming asks for).
    void rasterise(CEGUI::utf32 startCodepoint, CEGUI::utf32 endCodepoint) const override;
    void updateFont() override;

private:
    void Reset();
    void RasteriseGlyph(CodepointMap::iterator glyph) const;
    // Room for a glyph of that size on the current sheet (a new one when it is full).
    bool Place(unsigned width, unsigned height, unsigned& x, unsigned& y) const;

    mutable CEGUI::Texture* m_sheet = nullptr;
    mutable unsigned m_x = 0, m_y = 0, m_rowBottom = 0;
    mutable std::size_t m_sheets = 0;
    mutable std::size_t m_rasterised = 0;
};

// Makes the fonts of the font files ("*.font", CEGUI's font file format, FreeType fonts
// only) of a resource group, unless one of that name is defined already; gives how many.
// A file that does not read is logged and skipped.
int CreateFontsOf(const CEGUI::String& resourceGroup);

}  // namespace Skarn
