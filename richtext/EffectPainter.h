// The painter of the rich text renderer: background fills (solid, 64-band gradients and nine
// textures rendered through an 8-bit work image), bitmaps, icons and strip cells with colour
// effects and transparency, drop shadows (sharp or blurred), frames and styled lines, tiling
// and alpha blending. Every pixel is computed here, so the results are exact.
//
// Pixels are 0xAARRGGBB; colours COLORREF. Work bitmaps are 32-bit CBitmaps and are limited to
// kMaxWorkPixels: a larger image or texture is not drawn (a texture falls back to a solid fill).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "richtext/Bitmap.h"
#include "richtext/Canvas.h"
#include "richtext/DibImage.h"

namespace richtext {

using DWORD = std::uint32_t;
using BYTE = std::uint8_t;

// Image effect flags.
enum : DWORD {
    kEffectGrey = 0x1,
    kEffectDarker = 0x2,
    kEffectLighter = 0x4,
    kEffectFlat = 0x8,
    kEffectShadow = 0x100,
    kEffectBlurredShadow = 0x200,
    kEffectInvert = 0x8000,
};

// Background effects.
enum : int {
    kBackgroundSolid = 0,
    kBackgroundHGradient = 1,
    kBackgroundVGradient = 2,
    kBackgroundHCGradient = 3,
    kBackgroundVCGradient = 4,
    kBackground3HGradient = 5,
    kBackground3VGradient = 6,
    kBackgroundNoise = 7,
    kBackgroundDiagShade = 8,
    kBackgroundHShade = 9,
    kBackgroundVShade = 10,
    kBackgroundHBump = 11,
    kBackgroundVBump = 12,
    kBackgroundSoftBump = 13,
    kBackgroundHardBump = 14,
    kBackgroundMetal = 15,
};

inline constexpr std::int64_t kMaxWorkPixels = 4 * 1024 * 1024;

// A picture to be drawn: a rectangle of a bitmap at a size (EffectPainter.cpp).
struct EffectPicture;

class CEffectPainter {
public:
    virtual ~CEffectPainter() = default;

    // Colour functions.
    static Pixel ToGreyPixel(Pixel p);
    static COLORREF ToGreyColor(COLORREF c);
    static Pixel InvertPixel(Pixel p);
    static Pixel ScalePixelDown(Pixel p, double factor);
    static Pixel ScalePixelUp(Pixel p, double factor);
    static Pixel MixPixels(Pixel p, double a, Pixel q, double b);

    void PaintBackground(ICanvas& canvas, int effect, const Rect& rect, COLORREF first, COLORREF second,
                         COLORREF third, BYTE granularity = 5, BYTE coloring = 0);
    static void PaintBandGradient(ICanvas& canvas, const Rect& rect, COLORREF from, COLORREF to, bool horizontal);
    // Renders a texture effect (7 .. 15) of the rectangle's size into the work image. False
    // when the size is outside what the effect's formula takes (nothing rendered).
    bool RenderTexture(const Rect& rect, int effect, BYTE granularity, BYTE coloring, COLORREF first,
                       COLORREF second, COLORREF third);
    // The same for `part` (top row first) of a width by height texture only: the work image
    // holds that part, every pixel by the texture's formula at its place in the whole.
    bool RenderTexturePart(int width, int height, const Rect& part, int effect, BYTE granularity, BYTE coloring,
                           COLORREF first, COLORREF second, COLORREF third);

    void PaintBitmap(ICanvas& canvas, int x, int y, int width, int height, const CBitmap* bitmap, bool masked,
                     COLORREF maskColor, DWORD flags, bool shadow, int shadowDx, int shadowDy, int blurX, int blurY,
                     COLORREF color);
    void PaintIcon(ICanvas& canvas, int x, int y, int width, int height, const CIcon* icon, DWORD flags,
                   bool shadow, int shadowDx, int shadowDy, int blurX, int blurY, COLORREF color);
    void PaintStripCell(ICanvas& canvas, int x, int y, int width, int height, const CBitmap* strip, int index,
                        int cellWidth, int cellHeight, bool masked, COLORREF maskColor, DWORD flags, bool shadow,
                        int shadowDx, int shadowDy, int blurX, int blurY, COLORREF color);
    void PaintShadow(ICanvas& canvas, int x, int y, int width, int height, const CBitmap& shadow, bool blurred,
                     int blurX, int blurY);
    // The width by height top-left part of the bitmap with the effects applied (empty when
    // it cannot be made). Sets the has-alpha flag when a pixel has alpha.
    CBitmap MakeEffectBitmap(const CBitmap& bitmap, int width, int height, DWORD flags, bool masked,
                             COLORREF maskColor, COLORREF color);
    static std::shared_ptr<CIcon> ResizeIcon(const CIcon& icon, int width, int height);

    static void BlendBlit(ICanvas& canvas, int x, int y, int width, int height, const CBitmap& source, int sx,
                          int sy, int percent);
    static void BlendBlitByAlpha(ICanvas& canvas, int x, int y, int width, int height, const CBitmap& source,
                                 int sx, int sy);
    bool BuildDepthMap(int width, int height, const CBitmap& mask, std::vector<double>& depth, bool blurred,
                       int blurX, int blurY);
    static void ApplyDepthMap(ICanvas& canvas, int x, int y, int width, int height, const std::vector<double>& depth);
    // pixels: width by height, top row first; blurX and blurY odd and positive.
    static void BlurDepthMap(int width, int height, const Pixel* pixels, int blurX, int blurY,
                             std::vector<double>& depth);
    static void TileBlit(ICanvas& canvas, int x, int y, int width, int height, const CBitmap& source, int sx,
                         int sy, int tileWidth, int tileHeight);

    static void PaintFrame(ICanvas& canvas, int left, int top, int right, int bottom, COLORREF first,
                           COLORREF second, int penStyle, int width);
    static void PaintFrameRect(ICanvas& canvas, const Rect& rect, COLORREF first, COLORREF second, int penStyle,
                               int width)
    {
        PaintFrame(canvas, rect.left, rect.top, rect.right, rect.bottom, first, second, penStyle, width);
    }
    static void PaintStyledLine(ICanvas& canvas, int x1, int y1, int x2, int y2, COLORREF color, int penStyle,
                                int width);

    static Size QueryIconSize(const CIcon* icon);
    static Size QueryBitmapSize(const CBitmap* bitmap);

    CDibImage& WorkImage() { return m_work; }
    bool HasAlpha() const { return m_hasAlpha; }

private:
    // What a bitmap or an icon is drawn from: the image's pixels (through the effects, pixels
    // of the mask colour transparent when masked), the mask's (taken as they are, or made from
    // the image's mask colour) and the shape that its shadow takes.
    struct PictureSource {
        const EffectPicture* image;
        const EffectPicture* mask;
        const EffectPicture* shape;
        bool masked;
        COLORREF maskColor;
        bool maskAsIs;
        bool shapeMasked;
        COLORREF shapeMaskColor;
    };
    // Draws the shadow (a shadow of the shape, whose pixels of the mask colour are transparent,
    // or the picture itself moved), then the picture. Only the parts that land on the canvas
    // are made, so a picture costs what it shows.
    void PaintPicture(ICanvas& canvas, int x, int y, const PictureSource& source, DWORD flags, bool shadow,
                      int shadowDx, int shadowDy, int blurX, int blurY, COLORREF color);
    // The part (in the picture's coordinates) of the picture at (x, y), or of its shadow.
    void PutPicture(ICanvas& canvas, int x, int y, const Rect& part, const PictureSource& source, DWORD flags,
                    COLORREF color);
    // (dx, dy): where the shadow lies from the picture, which is put over it after.
    void PutShadow(ICanvas& canvas, int x, int y, const Rect& part, const PictureSource& source, bool blurred,
                   int blurX, int blurY, COLORREF color, int dx, int dy);
    // m_covered: for each column of CoverColumns's span in row v of the shadow, whether the
    // picture puts its own pixel there whatever lies under it; true when it does all along.
    void CoverColumns(const PictureSource& source, int left, int right, int dx);
    bool CoveredRow(const PictureSource& source, int v, int dy);

    CDibImage m_work;
    bool m_hasAlpha = false;
    // Kept from one picture to the next, so drawing does not wait for fresh memory.
    CBitmap m_area;
    std::vector<std::uint8_t> m_shade;
    std::vector<double> m_factors;
    std::vector<char> m_covered;
    std::vector<int> m_coverColumns;
    std::vector<int> m_imageColumns;
    std::vector<int> m_maskColumns;
};

// 1-bit conversions.
// A copy of the bitmap in two colours: white where its grey is 128 or more, black elsewhere.
CBitmap MakeMonochromeCopy(const CBitmap& bitmap);
// A blank (black) two-colour bitmap of the bitmap's size.
CBitmap DdbToDib(const CBitmap& bitmap);
// Colours of a DIB's palette from its header: a core header (size 12) by its bit count, else
// the used-colour count when set, else 2, 16 or 256 for 1, 4 or 8 bits, otherwise 0.
int CountDibColors(const BitmapInfoHeader& header);
// Bytes of that palette: 3 per colour for a core header, 4 otherwise.
int DibPaletteBytes(const BitmapInfoHeader& header);

}  // namespace richtext
