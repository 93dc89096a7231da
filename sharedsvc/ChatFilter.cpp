#include "sharedsvc/ChatFilter.h"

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

// Marks where characters start (and the end of the text).
std::vector<bool> CharStarts(std::string_view text)
{
    std::vector<bool> starts(text.size() + 1, false);
    for (std::size_t i = 0; i < text.size(); i += CharLength(text, i))
        starts[i] = true;
    starts[text.size()] = true;
    return starts;
}

// Replaces the word where it stands on character boundaries; true when it did.
bool MaskWord(std::string& text, std::vector<bool>& starts, const std::string& word)
{
    std::string_view view(text);
    std::size_t at = view.find(word);
    if (at == std::string_view::npos)
        return false;
    std::string result;
    std::size_t copied = 0;
    bool hit = false;
    while (at != std::string_view::npos) {
        if (starts[at] && starts[at + word.size()]) {
            result.append(view.substr(copied, at - copied));
            result.push_back('*');
            copied = at + word.size();
            hit = true;
            at = view.find(word, copied);
        } else {
            at = view.find(word, at + 1);
        }
    }
    if (!hit)
        return false;
    result.append(view.substr(copied));
    text.swap(result);
    starts = CharStarts(text);
    return true;
}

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
    std::string copy = GbkUpper(text);
    std::vector<bool> starts = CharStarts(copy);
    const std::string* found = nullptr;
    for (const std::string& word : m_words)
        if (MaskWord(copy, starts, word))
            found = &word;
    if (found == nullptr)
        return false;
    lastWord = *found;
    text.swap(copy);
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
