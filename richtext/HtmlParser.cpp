// The renderer object, the preparation of its text and what style tags do.
#include "richtext/HtmlTextDrawer.h"

#include <algorithm>

#include "platform/win32/CodePage.h"
#include "richtext/HtmlText.h"

namespace richtext {

CHtmlTextDrawer::CHtmlTextDrawer()
    : m_disabledColor(SystemColor(16)), m_resources(std::make_shared<CFolderResources>())
{
    // The cursor, the shadow and the default CSS rules are in place before any text is prepared.
    // The default shadow is offset 4,4 with darkness 50, which is a grey of 128.
    LoadHandCursor();
    SetShadow(4, 4, 50, 1, 7, 7);
    SetDefaultCssStyles();
}

CHtmlTextDrawer::~CHtmlTextDrawer() = default;

void CHtmlTextDrawer::PrepareText(std::string_view markup)
{
    // Markup arrives in GBK and is converted to UTF-8 before parsing. OnClick converts link
    // targets back to GBK.
    m_text = PrepareMarkup(win32::GbkToUtf8(markup), m_keepLineBreaks);
}

void CHtmlTextDrawer::PushStyle(std::string_view name)
{
    // The stack keeps a copy of the style as it was before the tag, labelled with the tag's class
    // name, and the tag then changes m_style in place.
    m_styleStack.push_back(m_style);
    m_styleStack.back().name = std::string(name);
}

bool CHtmlTextDrawer::PopStyle(std::string_view name)
{
    // A close tag restores only when its name matches the top entry. A mismatched close leaves the
    // stack and the style as they are and returns false, so no font is rebuilt.
    const bool matches = !m_styleStack.empty() && m_styleStack.back().name == name;
    if (matches) {
        m_style = std::move(m_styleStack.back());
        m_styleStack.pop_back();
    }
    m_style.name.clear();
    return matches;
}

void CHtmlTextDrawer::RebuildFont()
{
    // Without a device context there is nothing to select into. The text metrics are refreshed
    // from the newly selected font.
    if (!m_dc)
        return;
    FontSpec font;
    font.height = m_style.fontSize;
    font.weight = m_style.weight;
    font.italic = m_style.italic;
    font.underline = m_style.underline;
    font.strikeOut = m_style.strikeOut;
    font.family = m_style.family;
    m_dc->SelectFont(font);
    m_metrics = m_dc->GetTextMetrics();
    m_dc->SetBkMode(m_style.bkMode == 2 ? BackgroundMode::Opaque : BackgroundMode::Transparent);
    m_dc->SetTextColor(m_style.textColor);
    m_dc->SetBkColor(m_style.bkColor);
}

void CHtmlTextDrawer::OpenStyleTag(const Tag& tag)
{
    PushStyle(tag.className);
    switch (tag.code) {
    // Bold doubles the weight up to 900: 400 becomes 800 and 700 becomes 900. Italic, underline
    // and strike-out toggle, so the same tag nested twice cancels itself.
    case kTagBold: m_style.weight = std::min(m_style.weight * 2, 900); break;
    case kTagItalic: m_style.italic = !m_style.italic; break;
    case kTagUnderline: m_style.underline = !m_style.underline; break;
    case kTagStrikeOut: m_style.strikeOut = !m_style.strikeOut; break;
    case kTagFont: ApplyFontAttributes(tag.attributes); break;
    case kTagLeft:
    case kTagCenter:
    case kTagRight:
    // The alignment is the code's offset from kTagLeft, so left gives 0.
    case kTagJustify: m_style.hAlign = tag.code - kTagLeft; break;
    case kTagBaseline: m_style.vAlign = 3; break;
    case kTagTop: m_style.vAlign = 0; break;
    case kTagVCenter: m_style.vAlign = 1; break;
    case kTagBottom: m_style.vAlign = 2; break;
    case kTagStyleRule: ApplyStyleRule(tag.className, m_style); break;
    case kTagSpan: {
        std::string_view value;
        // The span's class is looked up as a rule with a leading dot: class="note" applies
        // ".note".
        if (FindAttribute(tag.attributes, "class", value))
            ApplyStyleRule("." + std::string(value), m_style);
        break;
    }
    case kTagLink: ApplyLinkAttributes(tag.attributes); break;
    default: break;
    }
    // The font is rebuilt after every open tag, even one that changed no font property.
    RebuildFont();
}

void CHtmlTextDrawer::CloseStyleTag(const Tag& tag)
{
    if (PopStyle(tag.className))
        RebuildFont();
}

void CHtmlTextDrawer::ApplyFontAttributes(std::string_view attributes)
{
    std::size_t pos = 0;
    std::string_view name;
    std::string_view value;
    while (NextAttribute(attributes, pos, name, value)) {
        if (name == "face") {
            if (!value.empty())
                m_style.family = std::string(value);
        } else if (name == "size") {
            m_style.fontSize = ParseLength(value, m_style.fontSize, true);
        } else if (name == "color") {
            m_style.textColor = ParseColor(value, m_style.textColor);
        } else if (name == "style") {
            // A '+' or '-' applies only to the next letter, after which the sign resets to set.
            // "-bi" gives weight 400 with italic on. An unknown letter also uses up the sign, so
            // in "-xb" the b sets 700.
            bool set = true;
            for (char c : value) {
                switch (c) {
                case '+': set = true; continue;
                case '-': set = false; continue;
                case 'b': m_style.weight = set ? 700 : 400; break;
                case 'i': m_style.italic = set; break;
                case 'u': m_style.underline = set; break;
                case 's': m_style.strikeOut = set; break;
                case 'o': m_style.overline = set; break;
                default: break;
                }
                set = true;
            }
        } else if (name == "weight") {
            m_style.weight = ParseWeight(value);
        } else if (name == "bkgnd") {
            SetBackground(value, m_style);
        }
    }
}

void CHtmlTextDrawer::ApplyLinkAttributes(std::string_view attributes)
{
    // A link without href or msg stays kind 2 with an empty target, which OnClick ignores and
    // which gets no link cursor. When both attributes are present, the last one wins.
    m_style.linkKind = 2;
    m_style.linkTarget.clear();
    std::size_t pos = 0;
    std::string_view name;
    std::string_view value;
    while (NextAttribute(attributes, pos, name, value)) {
        if (name == "href") {
            m_style.linkKind = 1;
            m_style.linkTarget = std::string(value);
        } else if (name == "msg") {
            m_style.linkKind = 2;
            m_style.linkTarget = std::string(value);
        }
    }
    // Each opened link takes the next number, and the one equal to m_hoveredLink gets the a:hover
    // rule instead of a:link.
    ++m_linkCounter;
    ApplyStyleRule(m_linkCounter == m_hoveredLink ? "a:hover" : "a:link", m_style);
}

}  // namespace richtext
