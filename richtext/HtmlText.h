// The markup's text level: entities, the tokenizer, the attribute reader and the tag table.
// Internal to the renderer; everything here works on the prepared UTF-8 text and never reads
// past it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace richtext {

// Tag codes.
enum TagCode : int {
    kTagNone = 0,
    kTagBold = 1,
    kTagItalic = 2,
    kTagUnderline = 3,
    kTagStrikeOut = 4,
    kTagFont = 5,
    kTagRule = 6,
    kTagBreak = 7,
    kTagTab = 8,
    kTagLeft = 9,
    kTagCenter = 10,
    kTagRight = 11,
    kTagJustify = 12,
    kTagBaseline = 13,
    kTagTop = 14,
    kTagVCenter = 15,
    kTagBottom = 16,
    kTagBitmap = 17,
    kTagIcon = 18,
    kTagImageList = 19,
    kTagString = 20,
    kTagStyleRule = 21,
    kTagSpan = 22,
    kTagLink = 23,
};

struct TagInfo {
    int code = kTagNone;
    std::string_view className;  // empty for object tags
};

// The tag of the name (case-sensitive); code kTagNone for a name not in the table.
TagInfo LookupTag(std::string_view name);

// The markup with the entities replaced (in ascending order of their names, so "&amp;" goes
// first), carriage returns removed, and line feeds and tabs made "<br>" and "<t>" (kept) or
// removed. Input and output are UTF-8.
std::string PrepareMarkup(std::string_view markup, bool keepLineBreaks);

// One step of the tokenizer: the text run up to the next tag and the tag that ends it.
struct HtmlToken {
    std::string run;
    bool hasTag = false;
    bool closing = false;
    std::string_view name;
    std::string_view attributes;  // from the separator after the name, leading spaces removed
};
HtmlToken NextToken(std::string_view text, std::size_t& pos);

// A tag found by scanning (for the table structure): its bounds and name.
struct TagSpan {
    std::size_t start = std::string_view::npos;  // the "<"
    std::size_t end = std::string_view::npos;    // after the ">"
    bool closing = false;
    std::string_view name;
    std::string_view attributes;
    bool Found() const { return start != std::string_view::npos; }
};
// The next tag at or after pos, skipping "<<" escapes and a "<" without ">".
TagSpan FindTag(std::string_view text, std::size_t pos);
// The next tag named `name` (opening or closing as asked) of the current nesting level: tags
// inside nested tables are skipped. Stops before `limit`.
TagSpan FindTagOutsideTables(std::string_view text, std::size_t pos, std::string_view name, bool closing);
// Where the table opened at `open` (the "<" of its tag) ends: the start of the matching
// closing tag, or the end of the text.
std::size_t MatchingTableEnd(std::string_view text, const TagSpan& open);

// One attribute: false when there is none left.
bool NextAttribute(std::string_view text, std::size_t& pos, std::string_view& name, std::string_view& value);
// The value of the attribute `name` (the first of that name), or nothing.
bool FindAttribute(std::string_view text, std::string_view name, std::string_view& value);

// Skips to the next ASCII letter, digit or ".".
std::size_t SkipToWordStart(std::string_view text, std::size_t pos);

}  // namespace richtext
