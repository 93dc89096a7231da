#include "sharedsvc/ChatFilter.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/win32/CodePage.h"
#include "platform/win32/Folders.h"

namespace Pelmora {
namespace {

// Length of the character that starts at `i`: 2 for a lead byte with a byte after it.
std::size_t CharLength(std::string_view text, std::size_t i)
{
    return win32::IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// The text being filtered: the upper-cased text as it was given, with the spans that
// earlier words masked marked in place, so that each word is searched in the same bytes
// and the result is built once. A span stands for one "*".
class CMaskedText {
public:
    explicit CMaskedText(std::string text) : m_text(std::move(text)) { MarkCharacters(); }

    // Masks every occurrence of `word` that starts and ends on character boundaries, left
    // to right, in the text as earlier words left it; true when one was masked.
    bool MaskWord(const std::string& word)
    {
        if (word.find('*') != std::string::npos) {
            // A word with a star may match the stars of earlier words: search the text
            // with its masks written out.
            *this = CMaskedText(Result());
        }
        bool hit = false;
        const std::string_view view(m_text);
        for (std::size_t at = view.find(word); at != std::string_view::npos;) {
            if (Fits(at, word.size())) {
                m_flags[at] |= kSpanStart;
                for (std::size_t i = at; i < at + word.size(); ++i)
                    m_flags[i] |= kMasked;
                hit = true;
                at = view.find(word, at + word.size());
            } else {
                at = view.find(word, at + 1);
            }
        }
        return hit;
    }

    // The text with every masked span written as one "*".
    std::string Result() const
    {
        std::string result;
        result.reserve(m_text.size());
        for (std::size_t i = 0; i < m_text.size(); ++i) {
            if ((m_flags[i] & kMasked) == 0)
                result.push_back(m_text[i]);
            else if ((m_flags[i] & kSpanStart) != 0)
                result.push_back('*');
        }
        return result;
    }

private:
    enum : std::uint8_t { kCharStart = 1, kMasked = 2, kSpanStart = 4 };

    void MarkCharacters()
    {
        m_flags.assign(m_text.size() + 1, 0);
        for (std::size_t i = 0; i < m_text.size(); i += CharLength(m_text, i))
            m_flags[i] = kCharStart;
        m_flags[m_text.size()] = kCharStart;
    }

    // A match at `at` counts when it starts and ends where characters do and no earlier
    // word has masked any of its bytes (a word without a star cannot match across one).
    bool Fits(std::size_t at, std::size_t length) const
    {
        if ((m_flags[at] & kCharStart) == 0 || (m_flags[at + length] & kCharStart) == 0)
            return false;
        for (std::size_t i = at; i < at + length; ++i)
            if ((m_flags[i] & kMasked) != 0)
                return false;
        return true;
    }

    std::string m_text;
    std::vector<std::uint8_t> m_flags;  // one per byte, and one for the end
};

}  // namespace

std::string GbkUpper(std::string_view text)
{
    std::string upper(text);
    for (std::size_t i = 0; i < upper.size();) {
        const std::size_t n = CharLength(upper, i);
        if (n == 1 && upper[i] >= 'a' && upper[i] <= 'z')
            upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
        i += n;
    }
    return upper;
}

void CChatWordFilter::SetWordList(std::string_view fileContent)
{
    m_words.clear();
    const std::string upper = GbkUpper(fileContent);
    std::string_view rest(upper);
    std::size_t wordStart = 0;
    for (std::size_t i = 0; i < rest.size(); i += CharLength(rest, i)) {
        if (rest[i] == '|') {
            if (i > wordStart)
                m_words.emplace_back(rest.substr(wordStart, i - wordStart));
            wordStart = i + 1;
        }
    }
    if (wordStart < rest.size())
        m_words.emplace_back(rest.substr(wordStart));
}

bool CChatWordFilter::LoadWordList(const std::string& nativePath)
{
    std::ifstream in(nativePath, std::ios::binary);
    if (!in) {
        m_words.clear();
        return false;
    }
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file is read as a zero-terminated text: nothing after a zero byte counts.
    content.resize(std::strlen(content.c_str()));
    SetWordList(content);
    return true;
}

bool CChatWordFilter::Filter(std::string& text, std::string& lastWord) const
{
    if (m_words.empty())
        return false;
    CMaskedText masked(GbkUpper(text));
    const std::string* found = nullptr;
    for (const std::string& word : m_words)
        if (masked.MaskWord(word))
            found = &word;
    if (found == nullptr)
        return false;
    lastWord = *found;
    text = masked.Result();
    return true;
}

bool CChatWordFilter::Filter(char* text, std::string& lastWord) const
{
    if (text == nullptr)
        return false;
    std::string copy(text);
    if (!Filter(copy, lastWord))
        return false;
    std::memcpy(text, copy.c_str(), copy.size() + 1);  // never longer than the text given
    return true;
}

}  // namespace Pelmora

extern "C" bool FilterChatString(char* text, std::string& lastWord)
{
    static Pelmora::CChatWordFilter filter;
    if (filter.Words().empty())
        filter.LoadWordList(win32::ProgramFolderPath() + "/Res/Ban.txt");
    return filter.Filter(text, lastWord);
}
