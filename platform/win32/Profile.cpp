#include "platform/win32/Profile.h"

#include "platform/win32/AtomicFile.h"
#include "platform/win32/StoredEntry.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"
#include "platform/win32/NativePath.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {
namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";

std::string_view Trim(std::string_view s)
{
    // Blanks are ASCII and never the second byte of a double-byte character, so cutting
    // them from either end is safe.
    std::size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    std::size_t last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

std::string_view TrimRight(std::string_view s)
{
    std::size_t last = s.find_last_not_of(kBlanks);
    return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

char AsciiLower(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

// Names are equal without regard to the case of ASCII letters; both bytes of a double-byte
// character must match exactly (its second byte may look like a letter).
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size();) {
        const auto c = static_cast<unsigned char>(a[i]);
        const auto d = static_cast<unsigned char>(b[i]);
        if (IsGbkLeadByte(c) && i + 1 < a.size()) {
            if (c != d || a[i + 1] != b[i + 1])
                return false;
            i += 2;
            continue;
        }
        if (AsciiLower(c) != AsciiLower(d))
            return false;
        ++i;
    }
    return true;
}

// Position of the last single-byte `ch` in `s` (the second byte of a double-byte character
// does not count), or npos.
std::size_t FindLastSingleByte(std::string_view s, char ch)
{
    std::size_t found = std::string_view::npos;
    for (std::size_t i = 0; i < s.size();) {
        if (IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) {
            i += 2;
            continue;
        }
        if (s[i] == ch)
            found = i;
        ++i;
    }
    return found;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Whether the last byte of `s` is a lead byte without its second byte: written before "]",
// it would take the "]" as its second byte.
bool EndsInLeadByte(std::string_view s)
{
    std::size_t i = 0;
    while (i + 1 < s.size())
        i += IsGbkLeadByte(static_cast<unsigned char>(s[i])) ? 2 : 1;
    return i + 1 == s.size() && IsGbkLeadByte(static_cast<unsigned char>(s[i]));
}

enum class LineKind { Blank, Comment, Section, Entry };

struct Line {
    std::string text;  // without its line end
    std::string eol;   // "\r\n", "\n" or "" for a last line without one
    LineKind kind = LineKind::Blank;
    std::string name;   // section name or key, trimmed
    std::string value;  // trimmed
    bool hasValue = false;   // the line holds "="
};

// A line means what its text says up to its first zero byte: names and values are handed
// out as zero-ended texts, so the reader, the lists and the writer all stop there too.
void Classify(Line& line)
{
    std::string_view text = std::string_view(line.text);
    text = Trim(text.substr(0, text.find('\0')));
    if (text.empty()) {
        line.kind = LineKind::Blank;
    } else if (text.front() == ';') {
        line.kind = LineKind::Comment;
    } else if (text.front() == '[') {
        line.kind = LineKind::Section;
        std::string_view inner = text.substr(1);
        std::size_t close = FindLastSingleByte(inner, ']');
        line.name = Trim(close == std::string_view::npos ? inner : inner.substr(0, close));
    } else {
        line.kind = LineKind::Entry;
        std::size_t eq = text.find('=');
        if (eq == std::string_view::npos) {
            line.name = text;
        } else {
            line.name = Trim(text.substr(0, eq));
            line.value = Trim(text.substr(eq + 1));
            line.hasValue = true;
        }
    }
}

struct Document {
    std::vector<Line> lines;
    std::string eol = "\r\n";  // the line end for new lines: the file's first one
};

void Parse(const std::string& content, Document& doc)
{
    bool eolKnown = false;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t nl = content.find('\n', pos);
        Line line;
        if (nl == std::string::npos) {
            line.text = content.substr(pos);
            pos = content.size();
        } else {
            std::size_t end = nl;
            if (end > pos && content[end - 1] == '\r')
                --end;
            line.text = content.substr(pos, end - pos);
            line.eol = content.substr(end, nl + 1 - end);
            pos = nl + 1;
            if (!eolKnown) {
                doc.eol = line.eol;
                eolKnown = true;
            }
        }
        Classify(line);
        doc.lines.push_back(std::move(line));
    }
}

// Loads the file into `doc`. Returns 0, ENOENT for a missing file, or another errno value.
int Load(const std::string& path, Document& doc)
{
    std::string content;
    int err = ReadWholeFile(path, content);
    if (err == 0)
        Parse(content, doc);
    return err;
}

// The most of a file that a change reads: a settings file is far smaller; a longer one is
// no file to rewrite (it is left as it is).
constexpr std::size_t kMaxChangedSize = std::size_t{16} << 20;

// Loads the file that a change rewrites: only a plain file, through a link only when the
// user made it (ELOOP for one that is refused: the change fails, nothing is written).
int LoadForChange(const std::string& path, Document& doc)
{
    std::string content;
    const int err = ReadStoreFile(path, content, kMaxChangedSize);
    if (err == 0)
        Parse(content, doc);
    return err;
}

std::string Serialise(const Document& doc)
{
    std::string out;
    for (const Line& line : doc.lines) {
        out += line.text;
        out += line.eol;
    }
    return out;
}

// A section: its header line and the line after its last line.
struct Section {
    std::size_t header;
    std::size_t end;
};

std::vector<Section> Sections(const Document& doc)
{
    std::vector<Section> sections;
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        if (doc.lines[i].kind != LineKind::Section)
            continue;
        if (!sections.empty())
            sections.back().end = i;
        sections.push_back({i, doc.lines.size()});
    }
    return sections;
}

std::optional<Section> FindSection(const Document& doc, std::string_view name)
{
    for (const Section& s : Sections(doc))
        if (SameName(doc.lines[s.header].name, name))
            return s;
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const Document& doc, const Section& section, std::string_view key)
{
    for (std::size_t i = section.header + 1; i < section.end; ++i)
        if (doc.lines[i].kind == LineKind::Entry && SameName(doc.lines[i].name, key))
            return i;
    return std::nullopt;
}

std::string_view Unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The value of key in section, unquoted, or nothing when either is missing.
std::optional<std::string> LookUp(const char* fileName, const char* appName, const char* keyName)
{
    Document doc;
    int err = Load(ToNativePath(fileName), doc);
    if (err != 0) {
        SetLastError(ErrorFromErrno(err));
        return std::nullopt;
    }
    auto section = FindSection(doc, Trim(appName));
    if (!section)
        return std::nullopt;
    auto key = FindKey(doc, *section, Trim(keyName));
    if (!key)
        return std::nullopt;
    return std::string(Unquote(doc.lines[*key].value));
}

std::uint32_t CopyValue(std::string_view value, char* out, std::uint32_t size)
{
    std::size_t n = value.size() < size ? value.size() : GbkCutLength(value, size - 1);
    if (n > 0)
        std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return static_cast<std::uint32_t>(n);
}

// Writes the zero-separated list with its final zero. When it does not fit, the entries
// that fit are kept, the last one is cut, the list ends with two zeros and size - 2 is
// returned.
std::uint32_t CopyList(const std::vector<std::string>& items, char* out, std::uint32_t size)
{
    if (size == 1) {
        out[0] = '\0';
        return 0;
    }
    std::size_t pos = 0;
    for (const std::string& item : items) {
        if (pos + item.size() + 2 > size) {
            std::size_t room = pos < size - 2 ? size - 2 - pos : 0;
            std::size_t n = GbkCutLength(item, room);
            if (n > 0)
                std::memcpy(out + pos, item.data(), n);
            std::memset(out + pos + n, 0, size - (pos + n));
            return size - 2;
        }
        std::memcpy(out + pos, item.data(), item.size());
        pos += item.size();
        out[pos++] = '\0';
    }
    out[pos] = '\0';
    if (pos + 1 < size)
        out[pos + 1] = '\0';
    return static_cast<std::uint32_t>(pos);
}

// The names of all sections, or the keys or entries of the first section of a name.
enum class ListKind { SectionNames, Keys, Entries };

std::vector<std::string> List(const char* fileName, ListKind kind, const char* appName)
{
    std::vector<std::string> items;
    Document doc;
    int err = Load(ToNativePath(fileName), doc);
    if (err != 0) {
        SetLastError(ErrorFromErrno(err));
        return items;
    }
    if (kind == ListKind::SectionNames) {
        for (const Section& s : Sections(doc))
            if (!doc.lines[s.header].name.empty())
                items.emplace_back(doc.lines[s.header].name);
        return items;
    }
    auto section = FindSection(doc, Trim(appName));
    if (!section)
        return items;
    for (std::size_t i = section->header + 1; i < section->end; ++i) {
        const Line& line = doc.lines[i];
        if (line.kind != LineKind::Entry)
            continue;
        if (kind == ListKind::Keys) {
            if (line.hasValue)
                items.emplace_back(line.name);
        } else if (line.hasValue) {
            items.push_back(std::string(line.name) + "=" + std::string(line.value));
        } else {
            items.emplace_back(line.name);
        }
    }
    return items;
}

bool ValidForWriting(const char* appName, const char* keyName, const char* string)
{
    // The name is written trimmed, so that is what must not end in a lone first byte.
    std::string_view app = appName;
    if (HasLineBreak(app) || FindLastSingleByte(app, ']') != std::string_view::npos || EndsInLeadByte(Trim(app)))
        return false;
    if (keyName) {
        std::string_view key = Trim(keyName);
        if (HasLineBreak(key) || key.find('=') != std::string_view::npos)
            return false;
        if (!key.empty() && (key.front() == '[' || key.front() == ';'))
            return false;
    }
    return !string || !HasLineBreak(string);
}

Line NewLine(std::string text, const std::string& eol)
{
    Line line;
    line.text = std::move(text);
    line.eol = eol;
    return line;  // not classified: only written out
}

std::mutex g_writeMutex;

// Makes other processes that change the same file wait: an exclusive lock on the file the
// path names (through a link the user made, on what it leads to; never waiting on a FIFO).
// A change replaces the file by a rename, so once the lock is held the name must still be
// the locked file's, else the lock is taken again on the new one.
class FileChangeLock {
public:
    // 0, or the errno value of the failure (ENOENT: no file, ELOOP: a link that is refused;
    // nothing locked).
    int Take(const std::string& path)
    {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            CStoredEntry entry;
            if (const int err = entry.Reach(path, StoredKind::File))
                return err;
            const char* name = entry.Name().c_str();
            int fd = ::openat(entry.Folder(), name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
            if (fd < 0)
                return errno;
            while (::flock(fd, LOCK_EX) != 0) {
                if (errno != EINTR) {
                    int err = errno;
                    ::close(fd);
                    return err;
                }
            }
            struct stat held;
            struct stat now;
            if (::fstat(fd, &held) == 0 && ::fstatat(entry.Folder(), name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                held.st_ino == now.st_ino && held.st_dev == now.st_dev) {
                m_fd = fd;
                return 0;
            }
            ::close(fd);  // replaced meanwhile: lock the new file
        }
        return EBUSY;
    }
    ~FileChangeLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    int m_fd = -1;
};

}  // namespace

std::uint32_t GetPrivateProfileStringA(const char* appName, const char* keyName,
                                       const char* defaultValue, char* returnedString,
                                       std::uint32_t size, const char* fileName)
{
    if (!returnedString || size == 0)
        return 0;
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        returnedString[0] = '\0';
        return 0;
    }
    if (!appName)
        return CopyList(List(fileName, ListKind::SectionNames, nullptr), returnedString, size);
    if (!keyName)
        return CopyList(List(fileName, ListKind::Keys, appName), returnedString, size);
    if (auto value = LookUp(fileName, appName, keyName))
        return CopyValue(*value, returnedString, size);
    return CopyValue(TrimRight(defaultValue ? defaultValue : ""), returnedString, size);
}

std::uint32_t GetPrivateProfileIntA(const char* appName, const char* keyName,
                                    std::int32_t defaultValue, const char* fileName)
{
    const auto fallback = static_cast<std::uint32_t>(defaultValue);
    if (!appName || !keyName || !fileName)
        return fallback;
    auto value = LookUp(fileName, appName, keyName);
    if (!value || value->empty())
        return fallback;
    std::string_view text = *value;
    std::size_t i = text.find_first_not_of(kBlanks);
    if (i == std::string_view::npos)
        return fallback;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    std::uint32_t result = 0;  // wraps like the 32-bit original
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        result = result * 10u + static_cast<std::uint32_t>(text[i] - '0');
    return negative ? 0u - result : result;
}

bool WritePrivateProfileStringA(const char* appName, const char* keyName, const char* string,
                                const char* fileName)
{
    if (!fileName || !appName || !ValidForWriting(appName, keyName, string)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::string path = ToNativePath(fileName);
    const std::string_view app = Trim(appName);

    std::lock_guard lock(g_writeMutex);
    FileChangeLock fileLock;
    int err = fileLock.Take(path);
    Document doc;
    if (err == 0)
        err = LoadForChange(path, doc);
    // A link that is refused is never written through nor over.
    if (err != 0 && err != ENOENT) {
        SetLastError(ErrorFromErrno(err));
        return false;
    }
    const bool deleting = !keyName || !string;
    if (deleting && err == ENOENT)
        return true;

    bool changed = false;
    if (!keyName) {
        // Delete every section of that name with all its lines.
        auto sections = Sections(doc);
        for (auto s = sections.rbegin(); s != sections.rend(); ++s) {
            if (!SameName(doc.lines[s->header].name, app))
                continue;
            doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(s->header),
                            doc.lines.begin() + static_cast<std::ptrdiff_t>(s->end));
            changed = true;
        }
    } else {
        const std::string_view key = Trim(keyName);
        auto section = FindSection(doc, app);
        if (!string) {
            // Delete every line of the key in the section that is read, so that no later
            // duplicate shows through.
            if (section) {
                for (std::size_t i = section->end; i-- > section->header + 1;) {
                    const Line& line = doc.lines[i];
                    if (line.kind == LineKind::Entry && SameName(line.name, key)) {
                        doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(i));
                        changed = true;
                    }
                }
            }
        } else if (!section) {
            if (!doc.lines.empty() && doc.lines.back().eol.empty())
                doc.lines.back().eol = doc.eol;
            doc.lines.push_back(NewLine("[" + std::string(app) + "]", doc.eol));
            doc.lines.push_back(NewLine(std::string(key) + "=" + string, doc.eol));
            changed = true;
        } else if (auto at = FindKey(doc, *section, key)) {
            Line& line = doc.lines[*at];
            std::string text = std::string(line.name) + "=" + string;
            if (text != line.text) {
                line.text = std::move(text);  // keeps the key as the file spells it
                changed = true;
            }
        } else {
            // After the section's last line that is not blank.
            std::size_t after = section->header;
            for (std::size_t i = section->header + 1; i < section->end; ++i)
                if (doc.lines[i].kind != LineKind::Blank)
                    after = i;
            if (doc.lines[after].eol.empty())
                doc.lines[after].eol = doc.eol;
            doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(after + 1),
                             NewLine(std::string(key) + "=" + string, doc.eol));
            changed = true;
        }
    }
    if (!changed && err == 0)
        return true;

    err = WriteFileAtomically(path, Serialise(doc));
    if (err != 0) {
        SetLastError(ErrorFromErrno(err));
        return false;
    }
    return true;
}

std::uint32_t GetPrivateProfileSectionA(const char* appName, char* returnedString,
                                        std::uint32_t size, const char* fileName)
{
    if (!returnedString || size == 0)
        return 0;
    if (!appName || !fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        returnedString[0] = '\0';
        return 0;
    }
    return CopyList(List(fileName, ListKind::Entries, appName), returnedString, size);
}

std::uint32_t GetPrivateProfileSectionNamesA(char* returnedString, std::uint32_t size,
                                             const char* fileName)
{
    if (!returnedString || size == 0)
        return 0;
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        returnedString[0] = '\0';
        return 0;
    }
    return CopyList(List(fileName, ListKind::SectionNames, nullptr), returnedString, size);
}

}  // namespace win32
