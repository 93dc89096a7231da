/*
 * Splits markup into plain-text runs and tags, and reads tag attributes. PrepareMarkup runs first:
 * it decodes entities and turns line breaks and tabs into <br> and <t> tags, or drops them.
 * NextToken is then called in a loop with a shared position, and each call returns the plain text
 * before the next tag plus at most one tag. A doubled "<<" stands for a literal '<', which is why
 * "&lt;" decodes to it. FindTag, FindTagOutsideTables and MatchingTableEnd look ahead without
 * consuming anything and count nested table tags, while NextAttribute and FindAttribute parse the
 * attribute text that SplitTag leaves behind.
 */
#include "richtext/HtmlText.h"

#include <algorithm>
#include <array>

namespace richtext {
namespace {

// Several tag names share one code, such as "i" and "em", or "middle" and "vcenter".
struct TagEntry {
    std::string_view name;
    int code;
    std::string_view className;
};

constexpr std::array<TagEntry, 38> kTags = {{
    {"b", kTagBold, "bold"},
    {"i", kTagItalic, "italic"},
    {"em", kTagItalic, "italic"},
    {"u", kTagUnderline, "underline"},
    {"s", kTagStrikeOut, "strikeout"},
    {"strike", kTagStrikeOut, "strikeout"},
    {"font", kTagFont, "font"},
    {"hr", kTagRule, ""},
    {"br", kTagBreak, ""},
    {"t", kTagTab, ""},
    {"left", kTagLeft, "left"},
    {"center", kTagCenter, "center"},
    {"right", kTagRight, "right"},
    {"justify", kTagJustify, "justify"},
    {"baseline", kTagBaseline, "baseline"},
    {"top", kTagTop, "top"},
    {"vcenter", kTagVCenter, "vcenter"},
    {"middle", kTagVCenter, "vcenter"},
    {"bottom", kTagBottom, "bottom"},
    {"bmp", kTagBitmap, ""},
    {"icon", kTagIcon, ""},
    {"ilst", kTagImageList, ""},
    {"string", kTagString, ""},
    {"body", kTagStyleRule, "body"},
    {"h1", kTagStyleRule, "h1"},
    {"h2", kTagStyleRule, "h2"},
    {"h3", kTagStyleRule, "h3"},
    {"h4", kTagStyleRule, "h4"},
    {"h5", kTagStyleRule, "h5"},
    {"h6", kTagStyleRule, "h6"},
    {"code", kTagStyleRule, "code"},
    {"pre", kTagStyleRule, "pre"},
    {"big", kTagStyleRule, "big"},
    {"small", kTagStyleRule, "small"},
    {"sub", kTagStyleRule, "sub"},
    {"sup", kTagStyleRule, "sup"},
    {"span", kTagSpan, "span"},
    {"a", kTagLink, "link"},
}};

struct Entity {
    std::string_view name;
    std::string_view text;
};

// In ascending order of the names: the order of replacement.
constexpr std::array<Entity, 13> kEntities = {{
    {"&amp;", "&"},
    {"&bull;", "\xE2\x80\xA2"},
    {"&copy;", "\xC2\xA9"},
    {"&euro;", "\xE2\x82\xAC"},
    {"&gt;", ">"},
    {"&iquest;", "\xC2\xBF"},
    {"&lt;", "<<"},
    {"&nbsp;", " "},
    {"&para;", "\xC2\xB6"},
    {"&pound;", "\xC2\xA3"},
    {"&quot;", "\""},
    {"&reg;", "\xC2\xAE"},
    {"&trade;", "\xE2\x84\xA2"},
}};

// Only ASCII letters, digits and '.' count, so SkipToWordStart passes over '-', '_', quotes and
// any non-ASCII byte.
bool IsWordStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // Returning early avoids building a copy when from doesn't occur; from must be non-empty, as
    // every kEntities name is, or the loop below would never advance.
    if (text.find(from) == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        // Matches are replaced left to right without overlapping, and text already inserted is not
        // scanned again in this call.
        const std::size_t hit = text.find(from, pos);
        if (hit == std::string::npos)
            break;
        out.append(text, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text, pos, std::string::npos);
    text.swap(out);
}

// Splits the text between "<" and ">" into name and attributes.
void SplitTag(std::string_view inside, bool& closing, std::string_view& name, std::string_view& attributes)
{
    // The name ends at the first space or '=', so "font color=red" gives the name "font" and the
    // attributes "color=red", and "/b" is a closing tag named "b"; the name keeps its case.
    const std::size_t split = std::min(inside.find_first_of(" ="), inside.size());
    name = inside.substr(0, split);
    attributes = inside.substr(split);
    const std::size_t first = attributes.find_first_not_of(' ');
    attributes = first == std::string_view::npos ? std::string_view() : attributes.substr(first);
    closing = !name.empty() && name.front() == '/';
    if (closing)
        name.remove_prefix(1);
}

}  // namespace

TagInfo LookupTag(std::string_view name)
{
    // Linear search with exact, case-sensitive comparison, so "B" finds nothing; an unknown name
    // returns a default TagInfo.
    for (const TagEntry& tag : kTags)
        if (tag.name == name)
            return {tag.code, tag.className};
    return {};
}

std::string PrepareMarkup(std::string_view markup, bool keepLineBreaks)
{
    std::string text(markup);
    // Entities are replaced in table order, with one full pass over the text per entity.
    for (const Entity& entity : kEntities)
        ReplaceAll(text, entity.name, entity.text);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        // Carriage returns are always dropped, so CRLF and LF line endings give the same output.
        if (c == '\r')
            continue;
        if (c == '\n' || c == '\t') {
            if (keepLineBreaks)
                out += c == '\n' ? "<br>" : "<t>";
            continue;
        }
        out += c;
    }
    return out;
}

HtmlToken NextToken(std::string_view text, std::size_t& pos)
{
    HtmlToken token;
    // The text before the next '<' becomes the run; if no '<' is left, the rest of the text is one
    // run and pos moves to the end.
    const std::size_t open = std::min(text.find('<', pos), text.size());
    token.run.assign(text.substr(pos, open - pos));
    if (open >= text.size()) {
        pos = text.size();
        return token;
    }
    // A doubled "<<", or a '<' as the last character, adds one literal '<' to the run: "a<<b"
    // returns the run "a<" and leaves pos at 'b'.
    if (open + 1 >= text.size() || text[open + 1] == '<') {
        token.run += '<';
        pos = std::min(open + 2, text.size());
        return token;
    }
    const std::size_t close = text.find('>', open + 1);
    if (close == std::string_view::npos || close == open + 1) {
        pos = open + 1;  // a "<" without ">" (or "<>") is dropped
        return token;
    }
    // A token can have no tag and an empty run, as for "<>" at pos, so callers loop until pos
    // reaches the end rather than stopping on such a token.
    pos = close + 1;
    SplitTag(text.substr(open + 1, close - open - 1), token.closing, token.name, token.attributes);
    token.hasTag = true;
    return token;
}

TagSpan FindTag(std::string_view text, std::size_t pos)
{
    // Uses the same skipping rules as NextToken but consumes nothing; an empty TagSpan means no
    // tag was found.
    while (pos < text.size()) {
        const std::size_t open = text.find('<', pos);
        if (open == std::string_view::npos || open + 1 >= text.size())
            break;
        if (text[open + 1] == '<') {
            pos = open + 2;
            continue;
        }
        const std::size_t close = text.find('>', open + 1);
        // An unclosed '<' ends the search, whereas NextToken drops it and carries on.
        if (close == std::string_view::npos)
            break;
        if (close == open + 1) {
            pos = open + 1;
            continue;
        }
        TagSpan tag;
        tag.start = open;
        tag.end = close + 1;
        SplitTag(text.substr(open + 1, close - open - 1), tag.closing, tag.name, tag.attributes);
        return tag;
    }
    return {};
}

TagSpan FindTagOutsideTables(std::string_view text, std::size_t pos, std::string_view name, bool closing)
{
    // Tags inside tables nested after pos are skipped by counting table tags; a closing table tag
    // at depth 0 means the search has left the enclosing table, so it yields no match.
    int depth = 0;
    for (TagSpan tag = FindTag(text, pos); tag.Found(); tag = FindTag(text, tag.end)) {
        if (tag.name == "table") {
            depth += tag.closing ? -1 : 1;
            if (depth < 0)
                return {};  // the end of the table that holds us
            continue;
        }
        if (depth == 0 && tag.name == name && tag.closing == closing)
            return tag;
    }
    return {};
}

std::size_t MatchingTableEnd(std::string_view text, const TagSpan& open)
{
    // Depth starts at 1 for the opening tag: "<table><table></table></table>" goes 2, 1, 0 and
    // returns the start of the last closing tag; unbalanced text returns text.size().
    int depth = 1;
    for (TagSpan tag = FindTag(text, open.end); tag.Found(); tag = FindTag(text, tag.end)) {
        if (tag.name != "table")
            continue;
        depth += tag.closing ? -1 : 1;
        if (depth == 0)
            return tag.start;
    }
    return text.size();
}

std::size_t SkipToWordStart(std::string_view text, std::size_t pos)
{
    while (pos < text.size() && !IsWordStart(text[pos]))
        ++pos;
    return pos;
}

bool NextAttribute(std::string_view text, std::size_t& pos, std::string_view& name, std::string_view& value)
{
    pos = SkipToWordStart(text, pos);
    if (pos >= text.size())
        return false;
    const std::size_t nameEnd = std::min(text.find_first_of(" =", pos), text.size());
    name = text.substr(pos, nameEnd - pos);
    pos = nameEnd;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    value = {};
    if (pos < text.size() && text[pos] == '=') {
        // Repeated '=' and spaces after the name are skipped, so "a == b" reads the value "b".
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '='))
            ++pos;
        // Quoted values may use either quote and may contain spaces; an unterminated quote runs to
        // the end of the text.
        if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
            const char quote = text[pos];
            const std::size_t end = std::min(text.find(quote, pos + 1), text.size());
            value = text.substr(pos + 1, end - pos - 1);
            pos = std::min(end + 1, text.size());
        } else {
            const std::size_t end = std::min(text.find(' ', pos), text.size());
            value = text.substr(pos, end - pos);
            pos = std::min(end + 1, text.size());
        }
    }
    // A name without '=' still returns true with an empty value, as for a bare "nowrap"; name and
    // value are views into text, which must outlive them.
    return true;
}

bool FindAttribute(std::string_view text, std::string_view name, std::string_view& value)
{
    std::size_t pos = 0;
    std::string_view attributeName;
    std::string_view attributeValue;
    while (NextAttribute(text, pos, attributeName, attributeValue)) {
        // The first attribute with this exact, case-sensitive name wins; if none matches, value is
        // left unchanged.
        if (attributeName == name) {
            value = attributeValue;
            return true;
        }
    }
    return false;
}

}  // namespace richtext
