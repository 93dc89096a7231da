// A plain configuration file of "[section]" headers and key/value lines. Each line is split
// into words; its first word is the key, its second the value. "=" reads as a blank, so
// "port=8080" and "port 8080" are the same line. Section names and keys are matched without
// regard to letter case.
#pragma once

#include "foundation/NameTable.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The words of one line: runs of bytes above 32 (so GBK text is part of a word), at most 32
// words; the rest of the line is ignored.
class CLineTokenizer {
public:
    static constexpr int kMaxWords = 32;

    CLineTokenizer() = default;
    CLineTokenizer(const CLineTokenizer&) = delete;
    CLineTokenizer& operator=(const CLineTokenizer&) = delete;

    // Copies and splits the text; returns the word count (0 for a null text).
    int Tokenize(const char* text);
    int GetWordCount() const { return m_nWordCount; }
    // Word i, or "" out of range.
    const char* GetWord(int i) const;
    // Word i is an optional "-" and one or more decimal digits, and nothing else.
    bool IsNumber(int i) const;
    // Fills the buffer with the words from i on, each followed by one blank, never past
    // the buffer; false when the words' lengths reach `size`, true when all went in.
    bool JoinFrom(int i, char* buffer, std::size_t size) const;
    // Takes the other's words from i on; false when i is out of the other's range.
    bool CopyFrom(int i, const CLineTokenizer& other);
    // Word i equals `text` ignoring case; false for a null text or an index out of range.
    bool EqualsNoCase(int i, const char* text) const;

private:
    struct Word {
        std::int32_t offset = 0;
        std::int32_t length = 0;
        const char* text = nullptr;
    };

    bool InRange(int i) const { return i >= 0 && i < m_nWordCount; }

    Word m_Words[kMaxWords];
    int m_nWordCount = 0;
    std::unique_ptr<char[]> m_pText;
    std::uint32_t m_nTextLength = 0;
};

class CConfigFile {
public:
    CConfigFile();
    ~CConfigFile();
    CConfigFile(const CConfigFile&) = delete;
    CConfigFile& operator=(const CConfigFile&) = delete;

    // Adds the file's sections (program text path); false when it cannot be opened.
    // Loading leaves the section "main" selected (none when there is no such section).
    bool Load(const std::string& path);
    // The same from text in memory; lines end at CR or LF.
    void LoadBuffer(std::string_view text);
    // Loads a file stored scrambled with the configuration's one-byte key; deciphered in
    // memory only. A missing or empty file is shown to the user; false then.
    bool LoadScrambled(const std::string& path);
    // Scrambles or unscrambles `data` in place (the scheme is symmetric).
    static void Scramble(std::string& data);

    void Clear();

    bool SelectSection(const char* name);
    bool SelectSection(int index);
    int GetSectionCount() const { return static_cast<int>(m_Sections.size()); }
    const char* GetSectionName() const;

    int GetLineCount() const;
    const char* GetLineKey(int i) const;
    const char* GetLineValue(int i) const;

    const CLineTokenizer* FindKey(const char* key) const;
    bool HasValue(const char* key) const;
    const char* GetString(const char* key) const;
    int GetInt(const char* key) const;
    double GetFloat(const char* key) const;
    // Copies the value, or `defaultValue` when the key has none, into the buffer (cut to
    // size - 1 bytes); returns whether the key had a value.
    bool GetString(const char* key, const char* defaultValue, char* buffer, std::size_t size) const;

private:
    struct Section {
        std::string name;
        CNameTable keys;  // key -> line tokenizer
        std::vector<const CLineTokenizer*> lines;
    };

    void AddLine(const char* line);

    std::vector<std::unique_ptr<CLineTokenizer>> m_Lines;
    CNameTable m_SectionNames;  // name -> section
    Section* m_pCurrent = nullptr;
    std::vector<std::unique_ptr<Section>> m_Sections;
};
