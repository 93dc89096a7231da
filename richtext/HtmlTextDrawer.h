// The rich text renderer: a small HTML-like markup drawn on a canvas, with a built-in style
// sheet, entities, tabs, rules, images, animated image strips, resource strings, links and
// nested tables.
//
// An owner hands it markup and a canvas: Measure (or DrawHtml) lays the text out, Draw draws
// what was measured into a rectangle of the measured size. Mouse moves, clicks and a timer
// reach OnMouseMove, OnClick and StepAnimations; the owner repaints when they report a change.
// Markup, style sheets and strings given and returned are GBK, as all text of the program;
// inside, the markup is UTF-8, so entities become the characters they name and a trail byte
// of a double-byte character is never taken for markup.
//
// No markup can crash the renderer, make it allocate without bound or open anything but a web
// address: numbers from markup are bounded (kMaxLength, kMaxRepeat, spans, the table grid),
// images and textures larger than the painter's work limit are not drawn, the draw pass checks
// every record that the measure pass made, links open through the platform's URL opener
// (http and https only), and images come only from the resource provider (HtmlResources.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/WinTypes.h"
#include "richtext/Canvas.h"
#include "richtext/EffectPainter.h"
#include "richtext/HtmlBounds.h"
#include "richtext/HtmlResources.h"

namespace richtext {

struct HtmlStyle {
    std::string name;  // class name of the tag that saved it
    int fontSize = 16;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool overline = false;
    std::string family = "Verdana";
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    COLORREF borderLight = 0;
    COLORREF borderDark = 0;
    COLORREF bkMidColor = 0xFFFFFF;
    COLORREF bkEndColor = 0xFFFFFF;
    int bkMode = 1;       // 1 transparent, 2 opaque
    int bkEffect = -1;    // -1 none, 0 .. 15
    std::string bkImage;  // "idres:N", "iddll:N" or "file:NAME"
    int hAlign = 0;       // 0 left, 1 centre, 2 right, 3 justify
    int vAlign = 3;       // 0 top, 1 middle, 2 bottom, 3 baseline
    int borderStyle = 0;  // 0 none, 1 solid, 2 dashed, 3 dotted, 6 double
    int borderWidth = 0;
    int width = 0;
    int height = 0;
    int textTransform = 0;  // 0 none, 1 upper, 2 lower, 3 capitalised
    int margin = 2;         // inside a cell's border
    int padding = 0;        // between table cells
    int linkKind = 0;       // 0 none, 1 URL, 2 message
    std::string linkTarget;
};

struct HtmlImage {
    int index = 0;
    int resourceId = 0;
    int libraryId = 0;
    std::uint32_t handle = 0;  // a number the owner registered (RegisterImageHandle)
    int frameWidth = 0;
    int frameHeight = 0;
    int width = 100;
    int height = 100;
    int ticksPerFrame = 0;
    DWORD effects = 0;
    DWORD hoverEffects = 0;
    bool masked = false;
    bool widthPercent = true;
    bool heightPercent = true;
    COLORREF maskColor = 0xFF00FF;
    std::string file;
    std::string libraryFile;  // the name of a registered resource pack
};

struct HtmlCell {
    int colSpan = 0;
    int rowSpan = 0;
    int contentWidth = 0;
    int contentHeight = 0;
    int minWidth = 0;
    int minHeight = 0;
    int fixedWidth = 0;
};

struct HtmlTableLayout {
    std::vector<std::vector<HtmlCell>> grid;  // rows of cells, one per column
    std::vector<int> columnWidths;
    std::vector<int> rowHeights;
    std::vector<int> fixedColumns;
};

struct HtmlLine {
    int width = 0;
    int height = 0;
    int descent = 0;
    int percentWidth = 0;
    int alignment = 0;
    int breakCount = 0;
    int justify = 0;
};

struct HtmlLinkArea {
    Rect rect;
    int kind = 0;
    int number = 0;
    std::string target;  // UTF-8
};

struct HtmlAnimation {
    int frame = 0;
    int frameCount = 0;
    int tick = 0;
    int ticksPerFrame = 0;
};

struct CCursor {
    enum class Shape { Arrow, Hand };
    Shape shape = Shape::Hand;
};
using HCURSOR = std::shared_ptr<const CCursor>;

class CHtmlTextDrawer {
public:
    CHtmlTextDrawer();
    virtual ~CHtmlTextDrawer();
    CHtmlTextDrawer(const CHtmlTextDrawer&) = delete;
    CHtmlTextDrawer& operator=(const CHtmlTextDrawer&) = delete;

    // ---- layout and drawing ----
    Size Measure(ICanvas& canvas, const char* markup);
    void Draw(ICanvas& canvas, const Rect& rect);
    void DrawHtml(ICanvas& canvas, const char* markup, Point point);

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    void SetDisabledColor(COLORREF color) { m_disabledColor = color; }
    void SetKeepLineBreaks(bool keep) { m_keepLineBreaks = keep; }
    void SetWrapWidth(int pixels) { m_wrapWidth = std::clamp(pixels, 0, kMaxLength); }
    // At least 1: tab stops divide by it.
    void SetTabWidth(int pixels) { m_tabWidth = std::clamp(pixels, 1, kMaxLength); }
    int GetWrapWidth() const { return m_wrapWidth; }
    int GetTabWidth() const { return m_tabWidth; }

    // ---- images, resources and links ----
    void SetShadow(int dx, int dy, int darkness, int kind, int spreadX, int spreadY);
    COLORREF GetShadowColor() const { return m_shadowColor; }
    // The image list cut from the program's bitmap resource; false when it does not load.
    bool SetImageList(int bitmapId, int imageWidth, int imageHeight, int initialCount, COLORREF maskColor);
    // Where images and strings come from; null restores the default folders.
    void SetResources(std::shared_ptr<IHtmlResources> resources);
    IHtmlResources& Resources() { return *m_resources; }
    // Chooses the registered resource pack as the resource library; false when there is none
    // of that name.
    bool LoadResourceLibrary(const char* pack, unsigned flags = 0);
    void SetResourceLibrary(const char* pack);
    // Images that markup reaches by "handle": the number is the owner's, never an address.
    void RegisterImageHandle(std::uint32_t handle, std::shared_ptr<const CBitmap> bitmap);
    void RegisterIconHandle(std::uint32_t handle, std::shared_ptr<const CIcon> icon);
    void UnregisterHandle(std::uint32_t handle);

    std::string LoadResString(int id);                       // GBK
    std::string LoadLibString(int id, const char* pack);     // GBK; null: the resource library
    std::string GetResStringLine(int id, int line);          // GBK

    void LoadHandCursor();
    void SetHandCursor(HCURSOR cursor);
    HCURSOR GetHandCursor() const { return m_linkCursor; }
    // Called with the link cursor when the mouse is over a link (the owner shows it).
    void SetCursorHandler(std::function<void(const HCURSOR&)> handler) { m_cursorHandler = std::move(handler); }

    // Hover changes: the message with the hovered link's number (-2 for none) as wParam.
    void SetHoverNotify(HWND window, UINT message, LPARAM param);
    // Message links: the message with a pointer to the target text (GBK, valid during the
    // call) as wParam.
    void SetLinkNotify(HWND window, UINT message, LPARAM param);
    bool OnMouseMove(Point point);
    void OnClick(Point point);
    // Opens a web address (GBK) in the user's browser; anything but http and https is
    // refused. The show command is not used here.
    static bool OpenLink(const char* target, int showCommand = 5);
    bool StepAnimations();
    // A table's background image ("idres:N", "iddll:N" or "file:NAME") stretched over the box
    // (while enabled).
    void DrawImage(ICanvas& canvas, const Rect& box, std::string_view background);

    // ---- style sheet ----
    void SetStyleSheet(const char* sheet);  // null: the built-in sheet
    void SetDefaultCssStyles();
    void LoadStyleSheet(int id, const char* pack = nullptr);
    const std::string& GetStyleSheet() const { return m_styleSheet; }
    std::optional<std::string> GetStyleRule(std::string_view selector) const;
    void SetStyleRule(std::string_view selector, std::string_view declarations);
    void RemoveStyleRule(std::string_view selector);
    void ApplyStyleRule(std::string_view selector, HtmlStyle& style);
    void ParseCssProperty(std::string_view declarations, HtmlStyle& style);

    // Value parsers (the current canvas gives the font and resolution; 96 dpi without one).
    int ParseLength(std::string_view value, int current, bool fontSize = false);
    COLORREF ParseColor(std::string_view value, COLORREF current) const;
    // A colour of the table (GetSysColor's for the 28 system names).
    std::optional<COLORREF> LookupColor(std::string_view name) const;
    static HtmlStyle DefaultStyle() { return HtmlStyle(); }

    CEffectPainter& GetPainter() { return m_painter; }

    // What the passes built, for owners and tests.
    const std::vector<HtmlLine>& Lines() const { return m_lines; }
    const std::vector<HtmlTableLayout>& TableLayouts() const { return m_tableLayouts; }
    const std::vector<HtmlLinkArea>& LinkAreas() const { return m_linkAreas; }
    const std::vector<HtmlAnimation>& Animations() const { return m_animations; }
    int HoveredLink() const { return m_hoveredLink; }
    // The prepared markup (UTF-8).
    const std::string& PreparedText() const { return m_text; }
    const HtmlStyle& CurrentStyle() const { return m_style; }

    // A tag of the table met in the text.
    struct Tag {
        int code = 0;
        std::string_view className;
        bool closing = false;
        std::string_view attributes;
    };

private:
    // Parser (HtmlParser.cpp).
    void PrepareText(std::string_view markup);
    void HandleTag(const Tag& tag);
    void OpenStyleTag(const Tag& tag);
    void CloseStyleTag(const Tag& tag);
    void ApplyFontAttributes(std::string_view attributes);
    void ApplyLinkAttributes(std::string_view attributes);
    void PushStyle(std::string_view name);
    bool PopStyle(std::string_view name);
    void RebuildFont();

    // Layout (HtmlLayout.cpp).
    Size RenderWhole(Rect rect);
    Size RenderFlow(std::string_view text, Rect rect);
    Size RenderText(std::string_view run, const Rect& rect);
    Size RenderTable(std::string_view table, const Rect& rect);
    // Draw pass: where each column and row of a table starts, its width (height) and those
    // before it summed; one more entry than columns (rows).
    struct CellOffsets {
        std::vector<std::int64_t> columns;
        std::vector<std::int64_t> rows;
    };
    void RenderRow(std::string_view row, int rowIndex, const Rect& inner, HtmlTableLayout& layout,
                   const CellOffsets& offsets);
    int RenderCell(std::string_view attributes, std::string_view content, int row, int column, const Rect& inner,
                   HtmlTableLayout& layout, const CellOffsets& offsets);
    void PlaceText(std::string run);
    void PlaceString(const std::string& text);
    void PlaceTab(std::string_view attributes);
    void PlaceBreak(std::string_view attributes);
    void PlaceRule(std::string_view attributes);
    void PlaceImage(int code, std::string_view attributes);
    void StartLine();
    void EndLine(int count, bool justify);
    int TextTop(int height);
    int ObjectTop(int height);
    // The longest prefix of whole characters within the room (bytes).
    std::size_t FittingPrefix(std::string_view text, int room);
    // The piece of the run that goes on this line (the run does not fit: `fit` bytes do).
    std::string_view FindLineBreak(std::string_view run, std::size_t fit, int room, std::string_view& rest, int& width);
    void AddLinkArea(const Rect& rect);
    // Painting in the draw pass, each step paid for from m_workLeft first (HtmlBounds.h):
    // what cannot be paid for is left out (a texture becomes its solid fill).
    std::int64_t OnCanvas(const Rect& rect) const;
    bool Afford(std::int64_t work);
    void PaintBackground(const Rect& box);
    void PaintFrame(const Rect& box, COLORREF first, COLORREF second, int width);
    void PaintLine(int x1, int y, int x2, COLORREF color, int penStyle, int width);
    void ReadTableAttributes(std::string_view attributes, bool table, int* colSpan, int* rowSpan);

    // Style values (HtmlStyleSheet.cpp).
    void SetBackground(std::string_view value, HtmlStyle& style) const;
    void SetBorderWidth(std::string_view value, HtmlStyle& style);
    void SetBorderStyle(std::string_view value, HtmlStyle& style);
    static int ParseWeight(std::string_view value);
    static int ParseAlign(std::string_view value, int current);
    static int ParseVerticalAlign(std::string_view value, int current);
    static int ParseBorderStyle(std::string_view value, int current);

    // Images (HtmlImages.cpp).
    HtmlImage ReadImageAttributes(std::string_view attributes);
    DWORD EffectLetters(std::string_view letters) const;
    std::string LibraryPackOf(const HtmlImage& image) const;
    std::string StringOfTag(std::string_view attributes);
    void NotifyHover();

    // State of a pass.
    ICanvas* m_dc = nullptr;
    int m_mode = 0;  // 1 measure, 0 draw
    HtmlStyle m_style;
    HtmlLine m_line;
    int m_lineNumber = 0;
    int m_tableNumber = -1;
    int m_linkCounter = -1;
    int m_animationCounter = -1;
    Rect m_layout;
    int m_x = 0;
    int m_y = 0;
    int m_runWidth = 0;        // largest line width of the run being laid out
    bool m_lineHasContent = false;
    int m_justifyExtra = 0;    // draw pass: room still to spread on a justified line
    int m_justifyBreaks = 0;   // and the breaks still to come
    int m_justifyAdded = 0;    // extra pixels given to the line's pieces so far
    int m_tableDepth = 0;
    std::int64_t m_workLeft = 0;  // draw pass: painting still to be paid for
    std::int64_t m_gridLeft = 0;  // measure pass: table grid positions the document may still have
    std::optional<Rect> m_lastDrawRect;
    TextMetrics m_metrics;
    std::vector<HtmlStyle> m_styleStack;

    // Settings and what the passes built.
    std::string m_text;
    std::vector<HtmlTableLayout> m_tableLayouts;
    std::vector<HtmlLine> m_lines;
    std::vector<HtmlLinkArea> m_linkAreas;
    std::vector<HtmlAnimation> m_animations;
    bool m_enabled = true;
    COLORREF m_disabledColor;
    bool m_keepLineBreaks = true;
    int m_tabWidth = 32;
    int m_wrapWidth = 0;
    int m_hoveredLink = -2;
    int m_shadowKind = 1;
    int m_shadowDx = 4;
    int m_shadowDy = 4;
    int m_shadowSpreadX = 7;
    int m_shadowSpreadY = 7;
    int m_shadowDarkness = 50;
    COLORREF m_shadowColor = 0x808080;

    HWND m_hoverWindow = nullptr;
    UINT m_hoverMessage = 0;
    LPARAM m_hoverParam = 0;
    HWND m_linkWindow = nullptr;
    UINT m_linkMessage = 0;
    LPARAM m_linkParam = 0;

    CEffectPainter m_painter;
    std::unique_ptr<CImageList> m_imageList;
    std::shared_ptr<IHtmlResources> m_resources;
    std::string m_resourceLibrary;
    std::map<std::uint32_t, std::shared_ptr<const CBitmap>> m_bitmapHandles;
    std::map<std::uint32_t, std::shared_ptr<const CIcon>> m_iconHandles;
    HCURSOR m_linkCursor;
    std::function<void(const HCURSOR&)> m_cursorHandler;

    std::string m_styleSheet;
    std::map<std::string, std::string, std::less<>> m_styleRules;
};

// The number of names in the colour table.
int ColorTableSize();

// GetSysColor of the original platform's default colour scheme, for indexes 0 .. 24.
COLORREF SystemColor(int index);

}  // namespace richtext
