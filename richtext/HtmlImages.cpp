// Images, resource strings and the table background image.
#include "richtext/HtmlTextDrawer.h"

#include <algorithm>

#include "platform/win32/CodePage.h"
#include "richtext/HtmlText.h"

namespace richtext {
namespace {

// Takes at most the first 32 characters and parses them with base 0 (a 0x prefix is hex, a leading
// 0 octal, otherwise decimal), keeping the low 32 bits. Text that does not parse gives 0, which
// PlaceImage treats as no handle.
std::uint32_t ReadHandle(std::string_view value)
{
    const std::string text(value.substr(0, 32));
    return static_cast<std::uint32_t>(std::strtoull(text.c_str(), nullptr, 0) & 0xFFFFFFFFu);
}

// The size of a percentage or pixel value against the natural size.
int ImageSide(int value, bool percent, int natural)
{
    // The percentage is taken in 64 bits so that natural times value cannot overflow, then clamped
    // to 0 .. kMaxLength. For example, natural 32 and 150% give 48, and a negative value gives 0.
    return percent ? ClampLength(static_cast<std::int64_t>(natural) * value / 100) : ClampLength(value);
}

}  // namespace

// Each known letter ORs in its flag, unknown letters are skipped and repeats change nothing. 's'
// adds a shadow only when a shadow offset is set, sharp when m_shadowKind is 0 and blurred
// otherwise. For example, "gs" with offset (2, 2) and kind 0 gives kEffectGrey | kEffectShadow.
DWORD CHtmlTextDrawer::EffectLetters(std::string_view letters) const
{
    DWORD flags = 0;
    for (char c : letters) {
        switch (c) {
        case 'g': flags |= kEffectGrey; break;
        case 'd': flags |= kEffectDarker; break;
        case 'l': flags |= kEffectLighter; break;
        case 's':
            if (m_shadowDx != 0 || m_shadowDy != 0)
                flags |= m_shadowKind == 0 ? kEffectShadow : kEffectBlurredShadow;
            break;
        default: break;
        }
    }
    return flags;
}

// Attributes are read in order, and each field is parsed with its current value as the default, so
// a later duplicate overrides an earlier one. Because "style" sets both the normal and the hover
// effects, a "hotstyle" written before "style" is overwritten.
HtmlImage CHtmlTextDrawer::ReadImageAttributes(std::string_view attributes)
{
    HtmlImage image;
    std::size_t pos = 0;
    std::string_view name;
    std::string_view value;
    while (NextAttribute(attributes, pos, name, value)) {
        if (name == "index") {
            image.index = ParseLength(value, image.index);
        } else if (name == "idres") {
            image.resourceId = ParseLength(value, image.resourceId);
        } else if (name == "iddll") {
            image.libraryId = ParseLength(value, image.libraryId);
        } else if (name == "handle") {
            image.handle = ReadHandle(value);
        } else if (name == "file") {
            // An empty value is ignored, so an earlier non-empty file stays.
            if (!value.empty())
                image.file = std::string(value);
        } else if (name == "srcdll") {
            if (!value.empty())
                image.libraryFile = std::string(value);
        } else if (name == "mask") {
            image.maskColor = ParseColor(value, image.maskColor);
            // The image counts as masked even when the colour does not parse; the previous mask
            // colour is then kept.
            image.masked = true;
        } else if (name == "style") {
            image.effects = image.hoverEffects = EffectLetters(value);
        } else if (name == "hotstyle") {
            image.hoverEffects = EffectLetters(value);
        } else if (name == "cx") {
            image.frameWidth = ParseLength(value, image.frameWidth);
        } else if (name == "cy") {
            image.frameHeight = ParseLength(value, image.frameHeight);
        } else if (name == "width") {
            // The percent flag comes only from a trailing '%'.
            image.widthPercent = !value.empty() && value.back() == '%';
            image.width = ParseLength(value, image.width);
        } else if (name == "height") {
            image.heightPercent = !value.empty() && value.back() == '%';
            image.height = ParseLength(value, image.height);
        } else if (name == "speed") {
            image.ticksPerFrame = ParseLength(value, image.ticksPerFrame);
        }
    }
    return image;
}

std::string CHtmlTextDrawer::LibraryPackOf(const HtmlImage& image) const
{
    // A per-image srcdll wins over the drawer's resource library.
    return image.libraryFile.empty() ? m_resourceLibrary : image.libraryFile;
}

void CHtmlTextDrawer::PlaceImage(int code, std::string_view attributes)
{
    const HtmlImage image = ReadImageAttributes(attributes);
    // Any one of the four sources counts; the index attribute alone means the image list, or the
    // strip branch for non-icon tags.
    const bool hasSource = image.resourceId != 0 || !image.file.empty() || image.libraryId != 0 || image.handle != 0;
    // Only the first source that is set is tried, in this order: resource id, file, library id
    // (which needs a pack), then a registered handle. A failed load does not fall back to a later
    // source.
    auto loadBitmap = [&]() -> std::shared_ptr<const CBitmap> {
        if (image.resourceId != 0)
            return m_resources->LoadBitmap("", image.resourceId);
        if (!image.file.empty())
            return m_resources->LoadBitmapFile(image.file);
        if (image.libraryId != 0) {
            const std::string pack = LibraryPackOf(image);
            return pack.empty() ? nullptr : m_resources->LoadBitmap(pack, image.libraryId);
        }
        auto it = m_bitmapHandles.find(image.handle);
        return it == m_bitmapHandles.end() ? nullptr : it->second;
    };

    std::shared_ptr<const CBitmap> bitmap;
    std::shared_ptr<const CIcon> icon;
    Size natural;
    Size frame;
    int frameIndex = -1;
    if (code == kTagBitmap) {
        if (!hasSource || !(bitmap = loadBitmap()))
            return;
        natural = bitmap->GetSize();
    } else if (code == kTagIcon) {
        const Size size{ImageSide(image.width, image.widthPercent, kSystemIconSize),
                        ImageSide(image.height, image.heightPercent, kSystemIconSize)};
        // A zero side places nothing, and m_x does not advance.
        if (size.cx == 0 || size.cy == 0)
            return;
        // No icon is larger than kMaxIconSide a side: a larger one is taken at that size and
        // stretched by the painter as far as it shows.
        const Size load{std::min(size.cx, kMaxIconSide), std::min(size.cy, kMaxIconSide)};
        // Follows the same source order as loadBitmap.
        if (image.resourceId != 0) {
            icon = m_resources->LoadIcon("", image.resourceId, load);
        } else if (!image.file.empty()) {
            icon = m_resources->LoadIconFile(image.file, load);
        } else if (image.libraryId != 0) {
            const std::string pack = LibraryPackOf(image);
            if (!pack.empty())
                icon = m_resources->LoadIcon(pack, image.libraryId, load);
        } else if (auto it = m_iconHandles.find(image.handle); it != m_iconHandles.end()) {
            icon = it->second;
        }
        if (!icon)
            return;
        // The natural size is the system icon size whatever was loaded, so percentages are of that
        // size.
        natural = {kSystemIconSize, kSystemIconSize};
    } else if (!hasSource) {
        // With no source, the index picks an icon from the image list, and the natural size is the
        // list's cell size.
        if (!m_imageList || !(icon = m_imageList->GetIcon(image.index)))
            return;
        natural = {m_imageList->ImageWidth(), m_imageList->ImageHeight()};
    } else {
        if (!(bitmap = loadBitmap()))
            return;
        frame = {image.frameWidth, image.frameHeight};
        // A missing cx or cy copies the other one; with both missing, frames are squares of the
        // bitmap's smaller side. For example, a 96x32 bitmap gives 32x32 frames.
        if (frame.cx == 0 && frame.cy == 0)
            frame.cx = frame.cy = std::min(bitmap->Width(), bitmap->Height());
        else if (frame.cx == 0)
            frame.cx = frame.cy;
        else if (frame.cy == 0)
            frame.cy = frame.cx;
        // Counts only whole frames across and down. A 100x50 strip with 30x20 frames gives 3 * 2 =
        // 6, so the partial right column and bottom row are never shown.
        const int frames = frame.cx > 0 && frame.cy > 0 ? (bitmap->Width() / frame.cx) * (bitmap->Height() / frame.cy) : 0;
        if (frames == 0 || image.index < 0 || image.index >= frames)
            return;
        frameIndex = image.index;
        // In mode 1 each animated image appends a record starting at its index. In other modes the
        // counter is incremented before the lookup, so the image that brings the counter to k
        // reads record k. Records are therefore matched to images by order of appearance. A
        // recorded frame is used only if it lies inside this strip.
        if (image.ticksPerFrame != 0) {
            if (m_mode == 1) {
                m_animations.push_back({image.index, frames, 0, image.ticksPerFrame});
            } else {
                const std::size_t next = static_cast<std::size_t>(++m_animationCounter);
                if (next < m_animations.size() && m_animations[next].frame < frames)
                    frameIndex = m_animations[next].frame;
            }
        }
        natural = frame;
    }

    const int width = ImageSide(image.width, image.widthPercent, natural.cx);
    const int height = ImageSide(image.height, image.heightPercent, natural.cy);
    Size box{width, height};
    // The box grows by the shadow offset when either the normal or the hover effects have a
    // shadow, so hovering does not change the layout.
    if (((image.effects | image.hoverEffects) & (kEffectShadow | kEffectBlurredShadow)) && width != 0 && height != 0) {
        box.cx = ClampLength(static_cast<std::int64_t>(box.cx) + m_shadowDx);
        box.cy = ClampLength(static_cast<std::int64_t>(box.cy) + m_shadowDy);
    }
    // The room left on the line, plus what justification added. The line wraps only when wrapping
    // is on, the layout has a width and the line already holds something, so an oversized image on
    // an empty line stays there.
    const int room = m_layout.Width() - (m_x - m_layout.left) + m_justifyAdded;
    if (m_wrapWidth != 0 && box.cx > room && m_layout.Width() != 0 && m_lineHasContent)
        EndLine(1, true);
    if (m_mode == 1)
        m_line.alignment = m_style.hAlign;
    const int top = ObjectTop(box.cy);
    // Drawing happens only in mode 0. The link area covers the whole box, including the shadow
    // offset.
    if (m_mode == 0 && width != 0 && height != 0) {
        AddLinkArea({m_x, top, m_x + box.cx, top + box.cy});
        const bool hovered = m_style.linkKind != 0 && m_linkCounter == m_hoveredLink;
        DWORD flags = hovered ? image.hoverEffects : image.effects;
        COLORREF color = m_shadowColor;
        // When disabled, only the shadow bits are kept, the picture is drawn flat, and the
        // disabled colour is used.
        if (!m_enabled) {
            flags = (flags & (kEffectShadow | kEffectBlurredShadow)) | kEffectFlat;
            color = m_disabledColor;
        }
        const bool shadow = (flags & (kEffectShadow | kEffectBlurredShadow)) != 0;
        // Paid for by what lands on the canvas (a blurred shadow takes its window's width
        // around it) and the source pixels that are looked at for alpha.
        auto area = [](std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
            // Each edge is computed in 64 bits and clamped, so a far-off position or spread cannot
            // overflow.
            return Rect{ClampCoordinate(x), ClampCoordinate(y), ClampCoordinate(x + w), ClampCoordinate(y + h)};
        };
        const std::int64_t shown = OnCanvas(area(m_x, top, width, height));
        // The shadow lies at its offset and is grown by the spread on every side.
        const std::int64_t shaded =
            shadow ? OnCanvas(area(static_cast<std::int64_t>(m_x) + m_shadowDx - m_shadowSpreadX,
                                   static_cast<std::int64_t>(top) + m_shadowDy - m_shadowSpreadY,
                                   static_cast<std::int64_t>(width) + 2 * m_shadowSpreadX,
                                   static_cast<std::int64_t>(height) + 2 * m_shadowSpreadY))
                   : 0;
        // The source pixels read are bounded by both the drawn and the natural size, each taken as
        // at least 1. A 400x300 picture drawn from 32x32 reads 32 * 32 = 1024.
        const std::int64_t looked = static_cast<std::int64_t>(std::min(width, std::max(natural.cx, 1))) *
                                    std::min(height, std::max(natural.cy, 1));
        // For example, 100 pixels shown and 120 shaded cost 32 * 220 plus looked. Nothing is drawn
        // when nothing lands on the canvas or the budget check fails.
        if (shown + shaded > 0 && Afford(kImageWork * (shown + shaded) + looked)) {
            // A bitmap tag paints the whole bitmap. Otherwise a loaded icon (from the icon tag or
            // the image list) is painted, and anything else is a strip cell.
            if (code == kTagBitmap)
                m_painter.PaintBitmap(*m_dc, m_x, top, width, height, bitmap.get(), image.masked, image.maskColor,
                                      flags, shadow, m_shadowDx, m_shadowDy, m_shadowSpreadX, m_shadowSpreadY, color);
            else if (icon)
                m_painter.PaintIcon(*m_dc, m_x, top, width, height, icon.get(), flags, shadow, m_shadowDx,
                                    m_shadowDy, m_shadowSpreadX, m_shadowSpreadY, color);
            else
                m_painter.PaintStripCell(*m_dc, m_x, top, width, height, bitmap.get(), frameIndex, frame.cx,
                                         frame.cy, image.masked, image.maskColor, flags, shadow, m_shadowDx,
                                         m_shadowDy, m_shadowSpreadX, m_shadowSpreadY, color);
        }
    }
    // The position advances in every mode and saturates at kMaxCoordinate.
    m_x = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(m_x) + box.cx, kMaxCoordinate));
    m_lineHasContent = true;
}

void CHtmlTextDrawer::DrawImage(ICanvas& canvas, const Rect& box, std::string_view background)
{
    // The background has the form "kind:value" and needs at least 6 characters. Nothing is drawn
    // when the drawer is disabled.
    if (!m_enabled || background.size() < 6 || box.IsEmpty())
        return;
    const std::size_t colon = background.find(':');
    if (colon == std::string_view::npos)
        return;
    const std::string_view kind = background.substr(0, colon);
    const std::string_view value = background.substr(colon + 1);
    std::shared_ptr<const CBitmap> bitmap;
    if (kind == "idres")
        bitmap = m_resources->LoadBitmap("", ParseLength(value, 0));
    else if (kind == "iddll" && !m_resourceLibrary.empty())
        bitmap = m_resources->LoadBitmap(m_resourceLibrary, ParseLength(value, 0));
    else if (kind == "file")
        bitmap = m_resources->LoadBitmapFile(value);
    // The box area is taken in 64 bits; a box larger than kMaxWorkPixels is not drawn.
    if (!bitmap || bitmap->IsNull() || static_cast<std::int64_t>(box.Width()) * box.Height() > kMaxWorkPixels)
        return;
    // Only the part on the canvas is stretched.
    const Size size = canvas.GetSize();
    const Rect shown = box.Intersect({0, 0, size.cx, size.cy});
    if (shown.IsEmpty())
        return;
    CBitmap part(shown.Width(), shown.Height());
    if (part.IsNull())
        return;
    std::vector<int> columns(static_cast<std::size_t>(shown.Width()));
    // Nearest-neighbour sampling. The source column is (x - box.left) * bitmap width / box width;
    // for example, a 200-wide box over a 50-wide bitmap maps offset 130 to column 32. Offsets stay
    // below the box width, so the index stays below the bitmap width.
    for (int x = shown.left; x < shown.right; ++x)
        columns[x - shown.left] =
            static_cast<int>(static_cast<std::int64_t>(x - box.left) * bitmap->Width() / box.Width());
    for (int y = shown.top; y < shown.bottom; ++y) {
        const Pixel* src =
            bitmap->Row(static_cast<int>(static_cast<std::int64_t>(y - box.top) * bitmap->Height() / box.Height()));
        Pixel* dst = part.Row(y - shown.top);
        for (std::size_t i = 0; i < columns.size(); ++i)
            dst[i] = src[columns[i]];
    }
    // A plain copy replaces the canvas pixels, with no alpha.
    canvas.WritePixels(shown.left, shown.top, part, RasterOp::Copy);
}

// ---- strings ----

std::string CHtmlTextDrawer::StringOfTag(std::string_view attributes)
{
    // idres wins over iddll, and iddll uses srcdll when it is given, otherwise the drawer's
    // library. The text is returned as loaded, without the Utf8ToGbk step that LoadResString
    // applies. A missing string gives an empty result.
    int resourceId = 0;
    int libraryId = 0;
    std::string pack = m_resourceLibrary;
    std::size_t pos = 0;
    std::string_view name;
    std::string_view value;
    while (NextAttribute(attributes, pos, name, value)) {
        if (name == "idres")
            resourceId = ParseLength(value, resourceId);
        else if (name == "iddll")
            libraryId = ParseLength(value, libraryId);
        else if (name == "srcdll" && !value.empty())
            pack = std::string(value);
    }
    if (resourceId != 0)
        return m_resources->LoadString("", resourceId).value_or("");
    if (libraryId != 0 && !pack.empty())
        return m_resources->LoadString(pack, libraryId).value_or("");
    return {};
}

std::string CHtmlTextDrawer::LoadResString(int id)
{
    // Id 0 gives an empty string without a lookup.
    if (id == 0)
        return {};
    return win32::Utf8ToGbk(m_resources->LoadString("", id).value_or(""));
}

std::string CHtmlTextDrawer::LoadLibString(int id, const char* pack)
{
    // A null pack falls back to the drawer's resource library.
    const std::string name = pack ? std::string(pack) : m_resourceLibrary;
    if (id == 0 || name.empty())
        return {};
    return win32::Utf8ToGbk(m_resources->LoadString(name, id).value_or(""));
}

std::string CHtmlTextDrawer::GetResStringLine(int id, int line)
{
    const std::string text = LoadResString(id);
    std::size_t start = 0;
    for (int i = 0; i < line; ++i) {
        const std::size_t feed = text.find('\n', start);
        if (feed == std::string::npos)
            return {};
        start = feed + 1;
    }
    return text.substr(start, text.find('\n', start) - start);
}

bool CHtmlTextDrawer::SetImageList(int bitmapId, int imageWidth, int imageHeight, int initialCount, COLORREF maskColor)
{
    (void)initialCount;  // the list grows as images are added
    // The old list is dropped first, so a failure leaves no list. The count argument is unused.
    m_imageList.reset();
    const auto bitmap = m_resources->LoadBitmap("", bitmapId);
    if (!bitmap || imageWidth <= 0 || imageHeight <= 0)
        return false;
    auto list = std::make_unique<CImageList>(imageWidth, imageHeight);
    list->AddMasked(*bitmap, maskColor);
    m_imageList = std::move(list);
    return true;
}

void CHtmlTextDrawer::SetResources(std::shared_ptr<IHtmlResources> resources)
{
    // A null resource set is replaced by a CFolderResources.
    m_resources = resources ? std::move(resources) : std::make_shared<CFolderResources>();
}

bool CHtmlTextDrawer::LoadResourceLibrary(const char* pack, unsigned flags)
{
    (void)flags;
    // The library changes only when the pack exists; otherwise the previous one is kept.
    if (!pack || !*pack || !m_resources->HasPack(pack))
        return false;
    m_resourceLibrary = pack;
    return true;
}

void CHtmlTextDrawer::SetResourceLibrary(const char* pack) { m_resourceLibrary = pack ? pack : ""; }

void CHtmlTextDrawer::RegisterImageHandle(std::uint32_t handle, std::shared_ptr<const CBitmap> bitmap)
{
    // Handle 0 is never stored, because PlaceImage reads 0 as no source. Registering the same
    // handle again replaces the entry.
    if (handle != 0)
        m_bitmapHandles[handle] = std::move(bitmap);
}

void CHtmlTextDrawer::RegisterIconHandle(std::uint32_t handle, std::shared_ptr<const CIcon> icon)
{
    if (handle != 0)
        m_iconHandles[handle] = std::move(icon);
}

void CHtmlTextDrawer::UnregisterHandle(std::uint32_t handle)
{
    // A handle may be in both maps; both entries are removed.
    m_bitmapHandles.erase(handle);
    m_iconHandles.erase(handle);
}

}  // namespace richtext
