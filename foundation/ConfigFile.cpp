/*
 * Reads a line-based configuration text into tokenized lines and section tables, then answers key
 * lookups in the selected section. LoadBuffer splits the text into lines and passes each to
 * AddLine, which tokenizes it with '=' read as a blank. A first word in brackets opens a new
 * Section, and the lines after it join that section. m_Lines owns every tokenizer and m_Sections
 * owns every section; the name tables, the line lists and m_pCurrent only point into them. The
 * readers all work on m_pCurrent, which SelectSection sets and loading leaves on "main".
 */
#include "foundation/ConfigFile.h"

#include "foundation/Notice.h"
#include "foundation/StringHelpers.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/NativePath.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The key of scrambled configuration files.
constexpr unsigned char kScrambleKey = 0xD7;

// The longest section name looked at.
constexpr std::size_t kMaxSectionWord = 255;

}  // namespace

int CLineTokenizer::Tokenize(const char* text)
{
    // Reset before the null check, so a null text leaves an empty tokenizer rather than the
    // previous line's words.
    m_nWordCount = 0;
    m_pText.reset();
    m_nTextLength = 0;
    if (text == nullptr)
        return 0;
    const std::size_t length = std::strlen(text);
    m_nTextLength = static_cast<std::uint32_t>(length);
    m_pText = std::make_unique<char[]>(length + 1);
    std::memcpy(m_pText.get(), text, length + 1);

    // Read as unsigned so GBK bytes of 0x80 and above count as word bytes, not separators.
    auto* bytes = reinterpret_cast<unsigned char*>(m_pText.get());
    std::size_t pos = 0;
    // Words past kMaxWords are never scanned, so the rest of a long line is ignored.
    while (m_nWordCount < kMaxWords) {
        while (pos < length && bytes[pos] <= 32)
            ++pos;
        if (pos >= length)
            break;
        const std::size_t start = pos;
        while (pos < length && bytes[pos] > 32)
            ++pos;
        Word& word = m_Words[m_nWordCount++];
        word.offset = static_cast<std::int32_t>(start);
        word.length = static_cast<std::int32_t>(pos - start);
        word.text = m_pText.get() + start;
        // Each word ends by overwriting its separator in the copy. For "port 8080", word 0 is
        // offset 0, length 4, and byte 4 becomes zero. Word 1 is offset 5, length 4, and ends at
        // the copy's own terminator.
        if (pos < length)
            bytes[pos++] = 0;
    }
    return m_nWordCount;
}

const char* CLineTokenizer::GetWord(int i) const
{
    return InRange(i) ? m_Words[i].text : "";
}

bool CLineTokenizer::IsNumber(int i) const
{
    if (!InRange(i))
        return false;
    const char* p = m_Words[i].text;
    // A lone "-" reaches the empty check below and is not a number.
    if (*p == '-')
        ++p;
    if (*p == '\0')
        return false;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
    }
    return true;
}

bool CLineTokenizer::JoinFrom(int i, char* buffer, std::size_t size) const
{
    if (buffer == nullptr || size == 0)
        return false;
    buffer[0] = '\0';
    std::size_t used = 0;
    std::size_t wordTotal = 0;
    auto append = [&](const char* text, std::size_t length) {
        // One byte is always held back for the terminator that append writes after each piece.
        const std::size_t room = size - 1 - used;
        const std::size_t n = win32::GbkCutLength(std::string_view(text, length), room);
        std::memcpy(buffer + used, text, n);
        used += n;
        buffer[used] = '\0';
    };
    // A negative start index reads from the first word.
    for (int w = std::max(i, 0); w < m_nWordCount; ++w) {
        wordTotal += static_cast<std::size_t>(m_Words[w].length);
        // Only word bytes are summed here, not the blanks. The first word whose running total
        // reaches size returns false, and the buffer keeps what was appended before it.
        if (wordTotal >= size)
            return false;
        append(m_Words[w].text, static_cast<std::size_t>(m_Words[w].length));
        append(" ", 1);
    }
    return true;
}

bool CLineTokenizer::CopyFrom(int i, const CLineTokenizer& other)
{
    if (!other.InRange(i) || &other == this)
        return false;
    // The other's whole text is copied, so the stored offsets find each word in the new buffer.
    auto text = std::make_unique<char[]>(other.m_nTextLength + 1);
    std::memcpy(text.get(), other.m_pText.get(), other.m_nTextLength + 1);
    int count = 0;
    for (int w = i; w < other.m_nWordCount && count < kMaxWords; ++w, ++count) {
        m_Words[count] = other.m_Words[w];
        m_Words[count].text = text.get() + other.m_Words[w].offset;
    }
    // The new text replaces the old buffer only after every pointer has been rebuilt into it.
    m_pText = std::move(text);
    m_nTextLength = other.m_nTextLength;
    m_nWordCount = count;
    return true;
}

bool CLineTokenizer::EqualsNoCase(int i, const char* text) const
{
    if (text == nullptr || !InRange(i))
        return false;
    return GbkCompareNoCase(m_Words[i].text, text) == 0;
}

CConfigFile::CConfigFile() = default;

CConfigFile::~CConfigFile()
{
    Clear();
}

void CConfigFile::Clear()
{
    // Dropped first because it points into m_Sections, which is cleared next.
    m_pCurrent = nullptr;
    m_SectionNames.Clear();
    m_Sections.clear();
    m_Lines.clear();
}

bool CConfigFile::Load(const std::string& path)
{
    std::string content;
    if (win32::ReadWholeFile(win32::ToNativePath(path), content) != 0)
        return false;
    LoadBuffer(content);
    return true;
}

void CConfigFile::LoadBuffer(std::string_view text)
{
    // The text ends at a zero byte.
    text = text.substr(0, text.find('\0'));
    // Lines above the first header belong to no section.
    m_pCurrent = nullptr;
    std::string line;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // With CRLF, the LF right after a CR gives an empty line. AddLine discards it because it
        // has no words. In "a\r\nb", the lines are "a", "", "b".
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        line.assign(text.substr(pos, end - pos));
        AddLine(line.c_str());
        pos = end + 1;
    }
    // Runs after every load, so the selection never stays on the last header read.
    SelectSection("main");
}

void CConfigFile::AddLine(const char* text)
{
    std::string line(text);
    std::replace(line.begin(), line.end(), '=', ' ');
    auto tokens = std::make_unique<CLineTokenizer>();
    // Blank lines are neither stored nor counted.
    if (tokens->Tokenize(line.c_str()) == 0)
        return;
    const CLineTokenizer* added = tokens.get();
    m_Lines.push_back(std::move(tokens));

    std::string_view first(added->GetWord(0));
    // Only the first 255 bytes are tested, so a header whose "]" lies beyond them is read as a key
    // line.
    first = first.substr(0, kMaxSectionWord);
    if (first.size() >= 2 && first.front() == '[' && first.back() == ']') {
        auto section = std::make_unique<Section>();
        // "[main]" gives the name "main".
        section->name.assign(first.substr(1, first.size() - 2));
        // A repeated name keeps the first section under the name; the later one is
        // reachable by index.
        m_SectionNames.Insert(section->name.c_str(), reinterpret_cast<CNameTable::Value>(section.get()));
        m_pCurrent = section.get();
        m_Sections.push_back(std::move(section));
        return;
    }
    // Lines above the first header are owned by m_Lines but reachable through no section.
    if (m_pCurrent != nullptr) {
        m_pCurrent->keys.Insert(added->GetWord(0), reinterpret_cast<CNameTable::Value>(added));
        m_pCurrent->lines.push_back(added);
    }
}

bool CConfigFile::LoadScrambled(const std::string& path)
{
    std::string content;
    if (win32::ReadWholeFile(win32::ToNativePath(path), content) != 0) {
        ShowNotice("当前目录中[cfg2d.ini]文件不存在!", "错误");
        return false;
    }
    if (content.empty()) {
        ShowNotice("该文件没任何内容！", "错误");
        return false;
    }
    // Deciphered before parsing; a byte that deciphers to zero ends the text in LoadBuffer.
    Scramble(content);
    LoadBuffer(content);
    return true;
}

void CConfigFile::Scramble(std::string& data)
{
    // XOR with one key undoes itself: 0x41 ^ 0xD7 is 0x96, and 0x96 ^ 0xD7 is 0x41 again.
    for (char& c : data)
        c = static_cast<char>(static_cast<unsigned char>(c) ^ kScrambleKey);
}

bool CConfigFile::SelectSection(const char* name)
{
    // Cleared first, so a failed lookup leaves no section selected.
    m_pCurrent = nullptr;
    if (name == nullptr)
        return false;
    m_pCurrent = reinterpret_cast<Section*>(m_SectionNames.Find(name));
    return m_pCurrent != nullptr;
}

bool CConfigFile::SelectSection(int index)
{
    // By index, every section can be reached, including a later one that shares an earlier one's
    // name.
    if (index < 0 || index >= GetSectionCount())
        return false;
    m_pCurrent = m_Sections[static_cast<std::size_t>(index)].get();
    return true;
}

const char* CConfigFile::GetSectionName() const
{
    return m_pCurrent != nullptr ? m_pCurrent->name.c_str() : "";
}

int CConfigFile::GetLineCount() const
{
    return m_pCurrent != nullptr ? static_cast<int>(m_pCurrent->lines.size()) : 0;
}

const char* CConfigFile::GetLineKey(int i) const
{
    // Also "" when no section is selected, since the line count is then 0.
    if (i < 0 || i >= GetLineCount())
        return "";
    return m_pCurrent->lines[static_cast<std::size_t>(i)]->GetWord(0);
}

const char* CConfigFile::GetLineValue(int i) const
{
    if (i < 0 || i >= GetLineCount())
        return "";
    // A line holding only a key yields "" as its value.
    return m_pCurrent->lines[static_cast<std::size_t>(i)]->GetWord(1);
}

const CLineTokenizer* CConfigFile::FindKey(const char* key) const
{
    if (m_pCurrent == nullptr || key == nullptr)
        return nullptr;
    return reinterpret_cast<const CLineTokenizer*>(m_pCurrent->keys.Find(key));
}

bool CConfigFile::HasValue(const char* key) const
{
    const CLineTokenizer* line = FindKey(key);
    // A key with no second word counts as having no value.
    return line != nullptr && *line->GetWord(1) != '\0';
}

const char* CConfigFile::GetString(const char* key) const
{
    const CLineTokenizer* line = FindKey(key);
    return line != nullptr ? line->GetWord(1) : "";
}

int CConfigFile::GetInt(const char* key) const
{
    // A missing key reads as "" and so gives 0.
    return std::atoi(GetString(key));
}

double CConfigFile::GetFloat(const char* key) const
{
    return std::atof(GetString(key));
}

bool CConfigFile::GetString(const char* key, const char* defaultValue, char* buffer, std::size_t size) const
{
    const bool has = HasValue(key);
    // A null default is treated as "".
    const char* value = has ? GetString(key) : (defaultValue != nullptr ? defaultValue : "");
    if (buffer != nullptr && size > 0) {
        // The copy is cut at a whole GBK character within size - 1 bytes, which leaves room for
        // the terminator.
        const std::size_t length = win32::GbkCutLength(value, size - 1);
        std::memcpy(buffer, value, length);
        buffer[length] = '\0';
    }
    return has;
}
