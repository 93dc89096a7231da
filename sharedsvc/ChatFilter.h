// The chat word filter: masks banned words in chat and user-entered text.
//
// FilterChatString reads the banned words from "Res/Ban.txt" in the program folder on the
// first call that finds its list empty (words separated by "|", GBK, nothing trimmed) and
// keeps them for the rest of the run. GUI thread only.
//
// Text is GBK: letters are upper-cased and matched only where they are characters of their
// own, never as the second byte of a double-byte character, and a word matches only where a
// character starts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sharedsvc/PelmoraApi.h"

// Replaces every occurrence of every banned word (in list order, letters without regard to
// case) by one "*". On a hit, `text` is overwritten with the whole upper-cased, masked text
// (never longer than before), `lastWord` gets the last banned word found, in list order, and
// the result is true. Otherwise nothing changes and the result is false.
extern "C" PELMORA_API bool FilterChatString(char* text, std::string& lastWord);

namespace Pelmora {

// The filter over a list of words that the caller gives.
class CChatWordFilter {
public:
    // Replaces the list by the words of a word-list file's content.
    void SetWordList(std::string_view fileContent);
    // Reads the word-list file; false (and an empty list) when it cannot be read.
    bool LoadWordList(const std::string& nativePath);
    const std::vector<std::string>& Words() const { return m_words; }

    // The filter on a zero-terminated text, as FilterChatString.
    bool Filter(char* text, std::string& lastWord) const;
    // The filter on a copy: the masked, upper-cased text on a hit, else the text unchanged.
    bool Filter(std::string& text, std::string& lastWord) const;

private:
    std::vector<std::string> m_words;  // upper-cased, in file order
};

// Upper-cases the single-byte letters of GBK text; double-byte characters stay as they are.
std::string GbkUpper(std::string_view text);

}  // namespace Pelmora
