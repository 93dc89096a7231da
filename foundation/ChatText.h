// Texts of other users as they arrive: what a chat line, a name or another user's text may
// hold. With the wire records, so that records read their users' texts clean.
#pragma once

#include <cstddef>
#include <string>

// A byte no chat text may hold: a control byte (a signed value from -1 to 31) other than a
// carriage return or a line feed.
constexpr bool IsChatControlByte(char c)
{
    const auto value = static_cast<signed char>(c);
    return value >= -1 && value <= 31 && c != '\r' && c != '\n';
}

// Whether a cleaned text keeps its line breaks: a chat line may hold several lines, a name
// or another one-line text of a user (shown in chat lines, lists, menus and titles) none.
enum class LineBreaks { Keep, Drop };

// Cleans a received chat text (GBK, zero-ended) in place: its chat control bytes go (and
// CR and LF with LineBreaks::Drop), and so does a lead byte that no trail byte follows (one
// cut off at the end, above all). Returns the new length.
std::size_t CleanChatText(char* text, LineBreaks breaks = LineBreaks::Keep);

// A user's text as one clean line: `text` cleaned with LineBreaks::Drop.
std::string CleanUserText(std::string text);
