// The style sheet: rules, declarations, lengths, colours and the colour table.
#include "richtext/HtmlTextDrawer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/win32/CodePage.h"
#include "richtext/HtmlText.h"

namespace richtext {
namespace {

struct NamedColor {
    const char* name;
    COLORREF color;
};

// The colour keywords of CSS with their standard values, exactly these names.
constexpr NamedColor kNamedColors[] = {
    {"aqua", RGB(0, 255, 255)}, {"black", RGB(0, 0, 0)}, {"blue", RGB(0, 0, 255)},
    {"brown", RGB(165, 42, 42)}, {"cyan", RGB(0, 255, 255)}, {"gold", RGB(255, 215, 0)},
    {"gray", RGB(128, 128, 128)}, {"green", RGB(0, 128, 0)}, {"magenta", RGB(255, 0, 255)},
    {"maroon", RGB(128, 0, 0)}, {"navy", RGB(0, 0, 128)}, {"olive", RGB(128, 128, 0)},
    {"orange", RGB(255, 165, 0)}, {"pink", RGB(255, 192, 203)}, {"purple", RGB(128, 0, 128)},
    {"red", RGB(255, 0, 0)}, {"silver", RGB(192, 192, 192)}, {"snow", RGB(255, 250, 250)},
    {"violet", RGB(238, 130, 238)}, {"white", RGB(255, 255, 255)}, {"yellow", RGB(255, 255, 0)},
    {"aliceblue", RGB(240, 248, 255)}, {"antiquewhite", RGB(250, 235, 215)}, {"aquamarine", RGB(127, 255, 212)},
    {"azure", RGB(240, 255, 255)}, {"beige", RGB(245, 245, 220)}, {"bisque", RGB(255, 228, 196)},
    {"blanchedalmond", RGB(255, 235, 205)}, {"blueviolet", RGB(138, 43, 226)}, {"burlywood", RGB(222, 184, 135)},
    {"cadetblue", RGB(95, 158, 160)}, {"chartreuse", RGB(127, 255, 0)}, {"chocolate", RGB(210, 105, 30)},
    {"coral", RGB(255, 127, 80)}, {"cornflowerblue", RGB(100, 149, 237)}, {"cornsilk", RGB(255, 248, 220)},
    {"crimson", RGB(220, 20, 60)}, {"darkblue", RGB(0, 0, 139)}, {"darkcyan", RGB(0, 139, 139)},
    {"darkgoldenrod", RGB(184, 134, 11)}, {"darkgray", RGB(169, 169, 169)}, {"darkgreen", RGB(0, 100, 0)},
    {"darkkhaki", RGB(189, 183, 107)}, {"darkmagenta", RGB(139, 0, 139)}, {"darkolivegreen", RGB(85, 107, 47)},
    {"darkorange", RGB(255, 140, 0)}, {"darkorchid", RGB(153, 50, 204)}, {"darkred", RGB(139, 0, 0)},
    {"darksalmon", RGB(233, 150, 122)}, {"darkseagreen", RGB(143, 188, 143)}, {"darkslateblue", RGB(72, 61, 139)},
    {"darkslategray", RGB(47, 79, 79)}, {"darkturquoise", RGB(0, 206, 209)}, {"darkviolet", RGB(148, 0, 211)},
    {"deeppink", RGB(255, 20, 147)}, {"deepskyblue", RGB(0, 191, 255)}, {"dimgray", RGB(105, 105, 105)},
    {"dodgerblue", RGB(30, 144, 255)}, {"firebrick", RGB(178, 34, 34)}, {"floralwhite", RGB(255, 250, 240)},
    {"forestgreen", RGB(34, 139, 34)}, {"fuchsia", RGB(255, 0, 255)}, {"gainsboro", RGB(220, 220, 220)},
    {"ghostwhite", RGB(248, 248, 255)}, {"goldenrod", RGB(218, 165, 32)}, {"greenyellow", RGB(173, 255, 47)},
    {"honeydew", RGB(240, 255, 240)}, {"hotpink", RGB(255, 105, 180)}, {"indianred", RGB(205, 92, 92)},
    {"indigo", RGB(75, 0, 130)}, {"ivory", RGB(255, 255, 240)}, {"khaki", RGB(240, 230, 140)},
    {"lavender", RGB(230, 230, 250)}, {"lavenderblush", RGB(255, 240, 245)}, {"lawngreen", RGB(124, 252, 0)},
    {"lemonchiffon", RGB(255, 250, 205)}, {"lightblue", RGB(173, 216, 230)}, {"lightcoral", RGB(240, 128, 128)},
    {"lightcyan", RGB(224, 255, 255)}, {"lightgoldenrodyellow", RGB(250, 250, 210)},
    {"lightgreen", RGB(144, 238, 144)}, {"lightgrey", RGB(211, 211, 211)}, {"lightpink", RGB(255, 182, 193)},
    {"lightsalmon", RGB(255, 160, 122)}, {"lightseagreen", RGB(32, 178, 170)}, {"lightskyblue", RGB(135, 206, 250)},
    {"lightslategray", RGB(119, 136, 153)}, {"lightsteelblue", RGB(176, 196, 222)},
    {"lightyellow", RGB(255, 255, 224)}, {"lime", RGB(0, 255, 0)}, {"limegreen", RGB(50, 205, 50)},
    {"linen", RGB(250, 240, 230)}, {"mediumaquamarine", RGB(102, 205, 170)}, {"mediumblue", RGB(0, 0, 205)},
    {"mediumorchid", RGB(186, 85, 211)}, {"mediumpurple", RGB(147, 112, 219)}, {"mediumseagreen", RGB(60, 179, 113)},
    {"mediumslateblue", RGB(123, 104, 238)}, {"mediumspringgreen", RGB(0, 250, 154)},
    {"mediumturquoise", RGB(72, 209, 204)}, {"mediumvioletred", RGB(199, 21, 133)},
    {"midnightblue", RGB(25, 25, 112)}, {"mintcream", RGB(245, 255, 250)}, {"mistyrose", RGB(255, 228, 225)},
    {"moccasin", RGB(255, 228, 181)}, {"navajowhite", RGB(255, 222, 173)}, {"oldlace", RGB(253, 245, 230)},
    {"olivedrab", RGB(107, 142, 35)}, {"orangered", RGB(255, 69, 0)}, {"orchid", RGB(218, 112, 214)},
    {"palegoldenrod", RGB(238, 232, 170)}, {"palegreen", RGB(152, 251, 152)}, {"paleturquoise", RGB(175, 238, 238)},
    {"palevioletred", RGB(219, 112, 147)}, {"papayawhip", RGB(255, 239, 213)}, {"peachpuff", RGB(255, 218, 185)},
    {"peru", RGB(205, 133, 63)}, {"plum", RGB(221, 160, 221)}, {"powderblue", RGB(176, 224, 230)},
    {"rosybrown", RGB(188, 143, 143)}, {"royalblue", RGB(65, 105, 225)}, {"saddlebrown", RGB(139, 69, 19)},
    {"salmon", RGB(250, 128, 114)}, {"sandybrown", RGB(244, 164, 96)}, {"seagreen", RGB(46, 139, 87)},
    {"seashell", RGB(255, 245, 238)}, {"sienna", RGB(160, 82, 45)}, {"skyblue", RGB(135, 206, 235)},
    {"slateblue", RGB(106, 90, 205)}, {"slategray", RGB(112, 128, 144)}, {"springgreen", RGB(0, 255, 127)},
    {"steelblue", RGB(70, 130, 180)}, {"tan", RGB(210, 180, 140)}, {"teal", RGB(0, 128, 128)},
    {"thistle", RGB(216, 191, 216)}, {"tomato", RGB(255, 99, 71)}, {"turquoise", RGB(64, 224, 208)},
    {"wheat", RGB(245, 222, 179)}, {"whitesmoke", RGB(245, 245, 245)}, {"yellowgreen", RGB(154, 205, 50)},
};

// Maps a system colour keyword to an index into the 25-entry table in SystemColor.
struct SystemColorName {
    const char* name;
    int index;
};

// Several keywords share an index, such as buttonface and threedface at 15, so they resolve to the
// same colour; LookupColor scans this list only after kNamedColors.
constexpr SystemColorName kSystemColorNames[] = {
    {"activeborder", 10}, {"activecaption", 2}, {"appworkspace", 12}, {"background", 1},
    {"buttonface", 15}, {"buttonhighlight", 20}, {"buttonshadow", 16}, {"buttontext", 18},
    {"captiontext", 9}, {"graytext", 17}, {"highlight", 13}, {"highlighttext", 14},
    {"inactiveborder", 11}, {"inactivecaption", 3}, {"inactivecaptiontext", 19}, {"infobackground", 24},
    {"infotext", 23}, {"menu", 4}, {"menutext", 7}, {"scrollbar", 0},
    {"threeddarkshadow", 21}, {"threedface", 15}, {"threedhighlight", 20}, {"threedlightshadow", 22},
    {"threedshadow", 16}, {"window", 5}, {"windowframe", 6}, {"windowtext", 8},
};

// The 17 lines of the built-in sheet.
constexpr const char* kDefaultSheet[] = {
    "body {font-size: 10pt; color:black; font-family:Verdana}",
    "p {font-size: 10pt; color:black; font-family:Verdana; font-weight:bold}",
    "h1 {font-size: 14pt; color:black; font-family:Verdana; font-weight:bold}",
    "h2 {font-size: 13pt; color:#ff9900; font-family:Verdana; font-weight:bold}",
    "h3 {font-size: 12pt; color:#ff9900; font-family:Arial; font-weight:bold}",
    "h4 {font-size: 10pt; color:black; font-family:Verdana; font-weight:bold}",
    "h5 {font-size: 9pt; color:#ff9900; font-family:Verdana; font-weight:bold}",
    "h6 {font-size: 65%; color:#626262; font-family:Verdana; font-weight:normal}",
    "pre {font-size: 9pt; font-family:\"Courier\"; background-color:#fbedbb}",
    "code {color:#990000; font-family:Arial}",
    "a:link {text-decoration:none; color:blue}",
    "a:hover {text-decoration:underline; color:blue}",
    "sub {font-size:65%; vertical-align:bottom}",
    "sup {font-size:65%; vertical-align:top}",
    "big {font-size:125%}",
    "small {font-size:75%}",
    ".cpp-comment {color:green; font-style:italic}",
};

// Lowercasing is ASCII-only: bytes outside A to Z, including any multibyte UTF-8 sequence, pass
// through unchanged, so the result works as a map key for any input.
std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// strtoul with the base taken from the text (decimal, 0x hexadecimal, 0 octal), bounded.
std::uint64_t ReadUnsigned(std::string_view text)
{
    // Only the first 64 characters are copied, which also gives strtoull a terminated string; a
    // leading sign is skipped, so "-10" reads as 10.
    std::string copy(text.substr(0, 64));
    const char* begin = copy.c_str();
    while (*begin == ' ')
        ++begin;
    if (*begin == '+' || *begin == '-')
        ++begin;
    // Base 0 lets the prefix choose the base: "0x1f" gives 31, "010" gives 8, and "12px" gives 12
    // because strtoull stops at the first non-digit; text with no digits gives 0.
    return std::strtoull(begin, nullptr, 0);
}

// The decimal number at the start of the text (atoi), bounded.
std::int64_t ReadDecimal(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::int64_t{1} << 40);
    return negative ? -value : value;
}

}  // namespace

// Returns the colour for a system colour index from a fixed table instead of querying the system;
// indices outside 0 to 24 give 0, which is black.
COLORREF SystemColor(int index)
{
    // The original platform's default scheme.
    static constexpr COLORREF kColors[25] = {
        RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
        RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
        RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(51, 153, 255),  RGB(255, 255, 255),
        RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(67, 78, 84),
        RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
    };
    return index >= 0 && index < 25 ? kColors[index] : 0;
}

// Named keywords are tried before system keywords; both comparisons are exact and case-sensitive,
// so callers must pass lowercase text, as ParseCssProperty does by lowercasing the whole
// declaration block.
std::optional<COLORREF> CHtmlTextDrawer::LookupColor(std::string_view name) const
{
    for (const NamedColor& c : kNamedColors)
        if (name == c.name)
            return c.color;
    for (const SystemColorName& c : kSystemColorNames)
        if (name == c.name)
            return SystemColor(c.index);
    return std::nullopt;
}

// Counts the named and system keywords together; entries that share a value, such as aqua and
// cyan, are counted separately.
int ColorTableSize() { return static_cast<int>(std::size(kNamedColors) + std::size(kSystemColorNames)); }

// ---- rules ----

void CHtmlTextDrawer::SetStyleSheet(const char* sheet)
{
    // A null sheet installs the built-in sheet, which comes back here as a non-null string, so the
    // recursion goes only one level deep.
    if (!sheet) {
        SetDefaultCssStyles();
        return;
    }
    // Existing rules are discarded before parsing, so a sheet replaces the current rules rather
    // than extending them; an empty string leaves no rules at all.
    m_styleRules.clear();
    m_styleSheet = sheet;
    // m_styleSheet keeps the text as passed in, while parsing runs on the converted copy, so rule
    // keys and declarations are stored in the converted encoding.
    const std::string text = win32::GbkToUtf8(m_styleSheet);
    std::size_t pos = 0;
    while (pos < text.size()) {
        pos = SkipToWordStart(text, pos);
        if (pos >= text.size())
            break;
        // The selector runs from the first word character to the first space or '{', so "a:link {"
        // yields "a:link", and ".cpp-comment {" keeps its dot because IsWordStart accepts '.'.
        const std::size_t selectorEnd = std::min(text.find_first_of(" {", pos), text.size());
        const std::string_view selector = std::string_view(text).substr(pos, selectorEnd - pos);
        const std::size_t open = text.find('{', pos);
        // A block without '{' or '}' ends parsing; rules read before it stay in place.
        if (open == std::string::npos)
            break;
        const std::size_t close = text.find('}', open + 1);
        if (close == std::string::npos)
            break;
        const std::string_view declarations = std::string_view(text).substr(open + 1, close - open - 1);
        // Empty selectors and empty bodies are skipped; a repeated selector overwrites the earlier
        // rule because SetStyleRule assigns into the map.
        if (!selector.empty() && !declarations.empty())
            SetStyleRule(selector, declarations);
        // Scanning resumes after '}', so any word character between blocks starts the next
        // selector.
        pos = close + 1;
    }
}

void CHtmlTextDrawer::SetDefaultCssStyles()
{
    // The built-in lines are joined with CRLF and parsed like any other sheet, so afterwards
    // m_styleSheet holds the joined text.
    std::string sheet;
    for (const char* line : kDefaultSheet) {
        sheet += line;
        sheet += "\r\n";
    }
    SetStyleSheet(sheet.c_str());
}

void CHtmlTextDrawer::LoadStyleSheet(int id, const char* pack)
{
    // A null pack is read as an empty pack name; a string that fails to load yields an empty
    // sheet, which clears every rule instead of loading the defaults.
    const auto text = m_resources->LoadString(pack ? pack : "", id);
    // The resource text is converted with Utf8ToGbk because SetStyleSheet converts its input back
    // with GbkToUtf8 before parsing.
    SetStyleSheet(win32::Utf8ToGbk(text.value_or("")).c_str());
}

std::optional<std::string> CHtmlTextDrawer::GetStyleRule(std::string_view selector) const
{
    // The selector is lowercased to match the keys written by SetStyleRule, so "H1" and "h1" reach
    // the same rule; the declarations are returned as a copy.
    auto it = m_styleRules.find(Lower(selector));
    if (it == m_styleRules.end())
        return std::nullopt;
    return it->second;
}

void CHtmlTextDrawer::SetStyleRule(std::string_view selector, std::string_view declarations)
{
    // Only the selector is lowercased here; the declaration text keeps its case until
    // ParseCssProperty lowercases it.
    m_styleRules[Lower(selector)] = std::string(declarations);
}

void CHtmlTextDrawer::RemoveStyleRule(std::string_view selector)
{
    auto it = m_styleRules.find(Lower(selector));
    if (it != m_styleRules.end())
        m_styleRules.erase(it);
}

void CHtmlTextDrawer::ApplyStyleRule(std::string_view selector, HtmlStyle& style)
{
    auto it = m_styleRules.find(Lower(selector));
    if (it != m_styleRules.end()) {
        const std::string declarations = it->second;  // the rule may be replaced meanwhile
        // Declarations are applied on top of the existing style, so properties the rule doesn't
        // mention keep their current values.
        ParseCssProperty(declarations, style);
    }
}

// ---- declarations ----

void CHtmlTextDrawer::ParseCssProperty(std::string_view declarationText, HtmlStyle& style)
{
    // Names and values are lowercased together, so a font-family value such as "Verdana" is stored
    // as "verdana", and colour keywords can match kNamedColors.
    const std::string text = Lower(declarationText);
    std::size_t pos = 0;
    while (pos < text.size()) {
        pos = SkipToWordStart(text, pos);
        if (pos >= text.size())
            break;
        // A property name ends at a space or a colon; a name with no colon after it gets an empty
        // value, which several branches below treat as a reset, so a bare "font-style" clears
        // italic.
        const std::size_t nameEnd = std::min(text.find_first_of(" :", pos), text.size());
        const std::string name = text.substr(pos, nameEnd - pos);
        pos = nameEnd;
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        std::string value;
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            while (pos < text.size() && text[pos] == ' ')
                ++pos;
            // A quoted value runs to the next double quote, or to the end of the text if there is
            // none; its content is kept as written, semicolons included.
            if (pos < text.size() && text[pos] == '"') {
                const std::size_t close = std::min(text.find('"', pos + 1), text.size());
                value = text.substr(pos + 1, close - pos - 1);
                pos = std::min(close + 1, text.size());
            } else {
                // An unquoted value ends at ';' with trailing blanks removed; pos stays on the
                // ';', which the next SkipToWordStart passes over.
                const std::size_t end = std::min(text.find(';', pos), text.size());
                value = text.substr(pos, end - pos);
                pos = end;
                while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' ||
                                          value.back() == '\n'))
                    value.pop_back();
            }
        }
        const std::string_view v = value;
        if (name == "font-size") {
            // The true flag lets the bare numbers 1 to 7 select the fixed font sizes in
            // ParseLength.
            style.fontSize = ParseLength(v, style.fontSize, true);
        } else if (name == "font-family") {
            // An empty family is ignored, so the current family stays.
            if (!v.empty())
                style.family = value;
        } else if (name == "font-style") {
            // Any other value, such as "bold", leaves italic unchanged.
            if (v.empty() || v == "normal")
                style.italic = false;
            else if (v == "italic" || v == "oblique")
                style.italic = true;
        } else if (name == "font-weight") {
            style.weight = ParseWeight(v);
        } else if (name == "text-align") {
            style.hAlign = ParseAlign(v, style.hAlign);
        } else if (name == "text-transform") {
            if (v.empty() || v == "none")
                style.textTransform = 0;
            else if (v == "uppercase")
                style.textTransform = 1;
            else if (v == "lowercase")
                style.textTransform = 2;
            else if (v == "capitalize")
                style.textTransform = 3;
        } else if (name == "color") {
            style.textColor = ParseColor(v, style.textColor);
        } else if (name == "background-color") {
            SetBackground(v, style);
        } else if (name == "text-decoration") {
            // Words are separated by spaces or commas and handled in order, so "underline
            // line-through" sets both flags, while "underline none" ends with all three cleared;
            // an empty value acts as "none".
            std::string_view rest = v.empty() ? std::string_view("none") : v;
            while (!rest.empty()) {
                const std::size_t start = rest.find_first_not_of(" ,");
                if (start == std::string_view::npos)
                    break;
                rest = rest.substr(start);
                const std::size_t end = std::min(rest.find_first_of(" ,"), rest.size());
                const std::string_view word = rest.substr(0, end);
                rest = rest.substr(end);
                if (word == "none")
                    style.underline = style.strikeOut = style.overline = false;
                else if (word == "underline")
                    style.underline = true;
                else if (word == "line-through")
                    style.strikeOut = true;
                else if (word == "overline")
                    style.overline = true;
            }
        } else if (name == "vertical-align") {
            style.vAlign = ParseVerticalAlign(v, style.vAlign);
        } else if (name == "border-color") {
            // Both border shades get the same colour, and the light shade is the fallback for
            // values that don't parse.
            style.borderLight = style.borderDark = ParseColor(v, style.borderLight);
        } else if (name == "border-width" || name == "size") {
            // The "size" property shares the border-width handling.
            SetBorderWidth(v, style);
        } else if (name == "border-style") {
            SetBorderStyle(v, style);
        } else if (name == "margin") {
            style.margin = ParseLength(v, style.margin);
        } else if (name == "padding") {
            style.padding = ParseLength(v, style.padding);
        }
    }
}

void CHtmlTextDrawer::SetBackground(std::string_view value, HtmlStyle& style) const
{
    // When m_enabled is false, mode 1 is set and the colour is left alone, just as for an empty or
    // "transparent" value; any other value selects mode 2 and parses the colour, keeping the
    // previous colour if parsing fails.
    if (value.empty() || value == "transparent" || !m_enabled) {
        style.bkMode = 1;
        return;
    }
    style.bkMode = 2;
    style.bkColor = ParseColor(value, style.bkColor);
}

void CHtmlTextDrawer::SetBorderWidth(std::string_view value, HtmlStyle& style)
{
    // The keywords scale the current width instead of setting a fixed one: a width of 4 becomes 3
    // for "thin" and 5 for "thick", and "medium" leaves it unchanged.
    if (value == "thin")
        style.borderWidth = style.borderWidth * 75 / 100;
    else if (value == "thick")
        style.borderWidth = ClampLength(static_cast<std::int64_t>(style.borderWidth) * 125 / 100);
    else if (value != "medium")
        style.borderWidth = ParseLength(value, style.borderWidth);
    // Width and style are kept consistent: a nonzero width turns style 0 into 1, which
    // ParseBorderStyle maps from "solid", and a zero width forces style 0.
    if (style.borderWidth != 0 && style.borderStyle == 0)
        style.borderStyle = 1;
    else if (style.borderWidth == 0)
        style.borderStyle = 0;
}

void CHtmlTextDrawer::SetBorderStyle(std::string_view value, HtmlStyle& style)
{
    // Unknown keywords keep the current style; a visible style on a zero-width border gets width
    // 1, mirroring the rule in SetBorderWidth.
    style.borderStyle = ParseBorderStyle(value, style.borderStyle);
    if (style.borderStyle != 0 && style.borderWidth == 0)
        style.borderWidth = 1;
}

int CHtmlTextDrawer::ParseWeight(std::string_view value)
{
    if (value.empty() || value == "normal")
        return 400;
    if (value == "bold")
        return 700;
    if (value == "bolder")
        return 900;
    if (value == "lighter")
        return 100;
    // Any other text is read as a decimal number clamped to 0 to 1000, so "600" gives 600, "1200"
    // gives 1000 and a non-numeric word gives 0.
    return static_cast<int>(std::clamp<std::int64_t>(ReadDecimal(value), 0, 1000));
}

int CHtmlTextDrawer::ParseAlign(std::string_view value, int current)
{
    // An empty value resets to 0, like "left"; "justify" and unknown words keep the current value.
    if (value.empty() || value == "left")
        return 0;
    if (value == "center")
        return 1;
    if (value == "right")
        return 2;
    return current;
}

int CHtmlTextDrawer::ParseVerticalAlign(std::string_view value, int current)
{
    // An empty value selects 3, the same as "baseline"; unknown words keep the current value.
    if (value.empty() || value == "baseline")
        return 3;
    if (value == "middle" || value == "vcenter")
        return 1;
    if (value == "top")
        return 0;
    if (value == "bottom")
        return 2;
    return current;
}

int CHtmlTextDrawer::ParseBorderStyle(std::string_view value, int current)
{
    // An empty value means "none", which is 0; unknown words such as "groove" keep the current
    // style.
    if (value.empty() || value == "none")
        return 0;
    if (value == "solid")
        return 1;
    if (value == "dashed")
        return 2;
    if (value == "dotted")
        return 3;
    if (value == "double")
        return 6;
    return current;
}

// ---- values ----

int CHtmlTextDrawer::ParseLength(std::string_view value, int current, bool fontSize)
{
    // An empty value keeps the current length.
    if (value.empty())
        return current;
    if (value.back() == '%') {
        // A multiply-then-divide rounded to the nearest, as the platform's MulDiv.
        const std::int64_t percent = ReadDecimal(value.substr(0, value.size() - 1));
        const std::int64_t product = static_cast<std::int64_t>(current) * percent;
        // Rounding is half away from zero: 65% of 20 is 1300, and (1300 + 50) / 100 gives 13;
        // -1300 likewise gives -13.
        const std::int64_t rounded = product >= 0 ? (product + 50) / 100 : (product - 50) / 100;
        return ClampLength(rounded);
    }
    std::string_view number = value;
    // A leading sign is dropped before the unit and number are read, so only the percentage branch
    // above can return a negative value.
    if (number.front() == '+' || number.front() == '-')
        number.remove_prefix(1);
    // The unit is always the last two characters, so "12px" is read as pixels, while "12" and "5"
    // fall through to the unitless branch; "12 px" is also pixels because ReadDecimal stops at the
    // space.
    const std::string_view unit = number.size() >= 2 ? number.substr(number.size() - 2) : std::string_view();
    const std::int64_t n = ReadDecimal(number);
    // Without a device context, 96 pixels per inch is assumed, and the font-relative units ex and
    // em give 0.
    const std::int64_t dpi = m_dc ? m_dc->GetLogPixelsY() : 96;
    if (unit == "px")
        return ClampLength(n);
    if (unit == "ex")
        return ClampLength(n * (m_dc ? m_dc->GetTextExtent("x").cy : 0));
    if (unit == "em")
        return ClampLength(n * (m_dc ? m_dc->GetTextMetrics().height : 0));
    if (unit == "in")
        return ClampLength(n * dpi);
    if (unit == "cm")
        return ClampLength(static_cast<std::int64_t>(static_cast<double>(n * dpi) / 2.54));
    if (unit == "mm")
        return ClampLength(static_cast<std::int64_t>(static_cast<double>(n * dpi) / 25.4));
    // The conversions truncate: 10pt at 96 dpi is 960 / 72 = 13 pixels, and 2cm is 192 / 2.54 =
    // 75.
    if (unit == "pt")
        return ClampLength(n * dpi / 72);
    if (unit == "pc")
        return ClampLength(n * dpi / 6);
    // Unitless text goes through ReadUnsigned, so the prefix sets the base: "0x10" is 16 and "010"
    // is 8.
    const std::uint64_t plain = ReadUnsigned(number);
    // For font sizes, 1 to 7 index the fixed table, so "3" gives 12 and "7" gives 36; these
    // results skip ClampLength, and "0" is clamped like any other number.
    if (fontSize && plain >= 1 && plain <= 7) {
        static constexpr int kFontSizes[] = {8, 10, 12, 14, 18, 24, 36};
        return kFontSizes[plain - 1];
    }
    // The value is capped at kMaxLength before the unsigned-to-signed conversion, so a huge input
    // can't wrap to a negative number.
    return ClampLength(static_cast<std::int64_t>(std::min<std::uint64_t>(plain, kMaxLength)));
}

COLORREF CHtmlTextDrawer::ParseColor(std::string_view value, COLORREF current) const
{
    // An empty value keeps the current colour; when m_enabled is false, every non-empty value
    // yields m_disabledColor whatever its text.
    if (value.empty())
        return current;
    if (!m_enabled)
        return m_disabledColor;
    if (value.front() == '#') {
        // Only the six-digit form is accepted: "#fff", or a character that isn't a hex digit,
        // keeps the current colour, and "#ff9900" gives RGB(255, 153, 0).
        if (value.size() != 7)
            return current;
        for (char c : value.substr(1))
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return current;
        const auto rgb = static_cast<std::uint32_t>(std::strtoul(std::string(value.substr(1)).c_str(), nullptr, 16));
        return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }
    if (value.front() >= '0' && value.front() <= '9')
        return static_cast<COLORREF>(ReadUnsigned(value) & 0xFFFFFFFFu);
    // Anything else is looked up as a colour keyword; unknown names keep the current colour.
    return LookupColor(value).value_or(current);
}

}  // namespace richtext
