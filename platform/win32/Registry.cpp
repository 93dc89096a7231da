#include "platform/win32/Registry.h"

#include "platform/win32/AtomicFile.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Folders.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Report.h"
#include "platform/win32/StoredEntry.h"

#include <algorithm>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

// The file format, one record per line:
//   tarnwick-keystore 1
//   key "Software" "MiravelGame" "GameClient"         a key by the names on its path
//   value "UserAccount" sz "player one"               values of the key above
//   value "GameID" dword 42
//   value "Blob" binary "0a0b0c"
//   value "Other" type7 "610000"                       any other kind, as bytes
// Names and strings are quoted; inside the quotes every byte outside 0x20..0x7E, and
// '"' and '%', is written as %XX, so the file is plain ASCII whatever the text.

namespace win32 {
namespace {

constexpr std::string_view kHeader = "tarnwick-keystore 1";
constexpr std::size_t kMaxKeyNameLength = 255;

struct Value {
    std::string name;
    std::uint32_t type = REG_NONE;
    std::string data;  // strings without their terminating zero
};

struct Node {
    std::string name;
    std::vector<Node> keys;  // sorted by CompareFolded of their names
    std::vector<Value> values;
};

// Names compare as if their ASCII letters were in lower case; the second byte of a GBK
// character is compared as it is. Negative, zero or positive, as memcmp; no copies made.
int CompareFolded(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    bool trailA = false, trailB = false;  // the byte at i (j) is the second of a GBK character
    while (i < a.size() && j < b.size()) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[j]);
        const bool leadA = !trailA && IsGbkLeadByte(ca) && i + 1 < a.size();
        const bool leadB = !trailB && IsGbkLeadByte(cb) && j + 1 < b.size();
        if (!trailA && !leadA && ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca + 32);
        if (!trailB && !leadB && cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb + 32);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        trailA = leadA;
        trailB = leadB;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

template <typename T>
typename std::vector<T>::iterator LowerBound(std::vector<T>& items, std::string_view name)
{
    return std::lower_bound(items.begin(), items.end(), name,
                            [](const T& item, std::string_view n) { return CompareFolded(item.name, n) < 0; });
}

template <typename T>
T* Find(std::vector<T>& items, std::string_view name)
{
    auto it = LowerBound(items, name);
    return it != items.end() && CompareFolded(it->name, name) == 0 ? &*it : nullptr;
}

template <typename T>
const T* Find(const std::vector<T>& items, std::string_view name)
{
    return Find(const_cast<std::vector<T>&>(items), name);
}

template <typename T>
T& FindOrInsert(std::vector<T>& items, std::string_view name, bool* inserted = nullptr)
{
    auto it = LowerBound(items, name);
    if (inserted)
        *inserted = false;
    if (it != items.end() && CompareFolded(it->name, name) == 0)
        return *it;
    if (inserted)
        *inserted = true;
    T item;
    item.name = std::string(name);
    return *items.insert(it, std::move(item));
}

template <typename T>
bool Erase(std::vector<T>& items, std::string_view name)
{
    if (T* item = Find(items, name)) {
        items.erase(items.begin() + (item - items.data()));
        return true;
    }
    return false;
}

// Splits a key path at its "\" separators (never at the second byte of a GBK character);
// empty parts are skipped.
std::vector<std::string> SplitPath(const char* path)
{
    std::vector<std::string> parts;
    if (!path)
        return parts;
    std::string_view text = path;
    std::string part;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (IsGbkLeadByte(c) && i + 1 < text.size()) {
            part += text[i];
            part += text[++i];
        } else if (c == '\\') {
            if (!part.empty())
                parts.push_back(std::move(part));
            part.clear();
        } else {
            part += text[i];
        }
    }
    if (!part.empty())
        parts.push_back(std::move(part));
    return parts;
}

const Node* FindNode(const Node& root, const std::vector<std::string>& path)
{
    const Node* node = &root;
    for (const std::string& name : path) {
        node = Find(node->keys, name);
        if (!node)
            return nullptr;
    }
    return node;
}

Node* FindNode(Node& root, const std::vector<std::string>& path)
{
    return const_cast<Node*>(FindNode(static_cast<const Node&>(root), path));
}

// --- Text form ---------------------------------------------------------------------------

constexpr char kHex[] = "0123456789abcdef";

// Appends `bytes` quoted to `out`; runs of plain characters go in whole.
void AppendQuoted(std::string& out, std::string_view bytes)
{
    out += '"';
    std::size_t plain = 0;  // the start of the run not yet appended
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c <= 0x7E && c != '"' && c != '%')
            continue;
        out.append(bytes.substr(plain, i - plain));
        const char escaped[3] = {'%', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escaped, sizeof escaped);
        plain = i + 1;
    }
    out.append(bytes.substr(plain));
    out += '"';
}

std::string ToHex(std::string_view bytes)
{
    std::string out;
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> FromHex(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = HexDigit(hex[i]);
        int lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

void WriteValue(const Value& value, std::string& out)
{
    out += "value ";
    AppendQuoted(out, value.name);
    switch (value.type) {
    case REG_SZ:
        out += " sz ";
        AppendQuoted(out, value.data);
        break;
    case REG_DWORD: {
        std::uint32_t number = 0;
        std::memcpy(&number, value.data.data(), sizeof(number));  // always 4 bytes
        out += " dword ";
        out += std::to_string(number);
        break;
    }
    case REG_BINARY:
        out += " binary \"" + ToHex(value.data) + "\"";
        break;
    default:
        out += " type" + std::to_string(value.type) + " \"" + ToHex(value.data) + "\"";
        break;
    }
    out += '\n';
}

// The lines of `key` itself, at `path`: its key line and its values (not its subkeys).
void WriteOwnLines(const std::vector<const std::string*>& path, const Node& key, std::string& out)
{
    out += "key";
    for (const std::string* name : path) {
        out += ' ';
        AppendQuoted(out, *name);
    }
    out += '\n';
    for (const Value& value : key.values)
        WriteValue(value, out);
}

void WriteKeys(const Node& node, std::vector<const std::string*>& path, std::string& out)
{
    for (const Node& key : node.keys) {
        path.push_back(&key.name);
        WriteOwnLines(path, key, out);
        WriteKeys(key, path, out);
        path.pop_back();
    }
}

std::string Serialise(const Node& root)
{
    std::string out;
    out.reserve(4096);
    out += kHeader;
    out += '\n';
    std::vector<const std::string*> path;
    WriteKeys(root, path, out);
    return out;
}

// Splits a line into words and quoted texts (unescaped) as far as it reads: a bad quote
// or escape ends the reading, and `whole` tells whether the line read to its end.
std::vector<std::string> ReadTokens(std::string_view line, bool& whole)
{
    std::vector<std::string> tokens;
    whole = false;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::string token;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                if (line[i] == '%') {
                    if (i + 2 >= line.size())
                        return tokens;
                    int hi = HexDigit(line[i + 1]);
                    int lo = HexDigit(line[i + 2]);
                    if (hi < 0 || lo < 0)
                        return tokens;
                    token += static_cast<char>(hi * 16 + lo);
                    i += 3;
                } else {
                    token += line[i++];
                }
            }
            if (i >= line.size())
                return tokens;  // no closing quote
            ++i;
            if (i < line.size() && line[i] != ' ')
                return tokens;
            token.insert(0, 1, '\x01');  // marks a quoted token
        } else {
            while (i < line.size() && line[i] != ' ')
                token += line[i++];
        }
        tokens.push_back(std::move(token));
    }
    whole = true;
    return tokens;
}

// The words and quoted texts of a line; nothing on a bad quote or escape.
std::optional<std::vector<std::string>> Tokens(std::string_view line)
{
    bool whole = false;
    std::vector<std::string> tokens = ReadTokens(line, whole);
    if (!whole)
        return std::nullopt;
    return tokens;
}

bool IsQuoted(const std::string& token) { return !token.empty() && token[0] == '\x01'; }
std::string Unquoted(const std::string& token) { return token.substr(1); }
// Names reach the store as zero-ended texts: one with a zero byte was not written by it.
bool IsName(const std::string& token) { return IsQuoted(token) && token.find('\0') == std::string::npos; }

std::optional<std::uint32_t> ParseNumber(const std::string& text)
{
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n > 0xFFFFFFFFu)
        return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

bool ParseValue(const std::vector<std::string>& t, Node& key)
{
    if (t.size() != 4 || !IsName(t[1]))
        return false;
    Value value;
    value.name = Unquoted(t[1]);
    const std::string& kind = t[2];
    if (kind == "sz") {
        if (!IsQuoted(t[3]))
            return false;
        value.type = REG_SZ;
        value.data = Unquoted(t[3]);
    } else if (kind == "dword") {
        auto number = ParseNumber(t[3]);
        if (!number)
            return false;
        value.type = REG_DWORD;
        value.data.resize(4);
        std::memcpy(value.data.data(), &*number, 4);
    } else {
        if (kind == "binary") {
            value.type = REG_BINARY;
        } else if (kind.rfind("type", 0) == 0) {
            auto type = ParseNumber(kind.substr(4));
            if (!type || *type == REG_SZ || *type == REG_DWORD || *type == REG_BINARY)
                return false;
            value.type = *type;
        } else {
            return false;
        }
        if (!IsQuoted(t[3]))
            return false;
        auto bytes = FromHex(Unquoted(t[3]));
        if (!bytes)
            return false;
        value.data = std::move(*bytes);
    }
    bool inserted = false;
    Value& slot = FindOrInsert(key.values, value.name, &inserted);
    if (!inserted)
        return false;  // a value twice: not a file this store wrote
    slot = std::move(value);
    return true;
}

// What a reading of the file left out: its damaged lines, the keys (paths joined by "\\")
// whose values were among them, each once, and the keys whose own line was damaged.
struct ParseLoss {
    std::size_t lines = 0;
    std::vector<std::string> keys;
    std::vector<KeyStoreDamage::LostKey> lostKeys;
};

// The path of a damaged key line as far as its names read: the quoted names after its
// first word, up to the first that does not read whole.
std::string ReadablePath(std::string_view line)
{
    bool whole = false;
    const std::vector<std::string> tokens = ReadTokens(line, whole);
    std::string path;
    for (std::size_t i = !tokens.empty() && !IsQuoted(tokens[0]) ? 1 : 0; i < tokens.size(); ++i) {
        if (!IsName(tokens[i]) || tokens[i].size() < 2)
            break;
        path += (path.empty() ? "" : "\\") + Unquoted(tokens[i]);
    }
    return path;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Reads the file's lines into `root`. False when the file is not the store's, so that
// nothing of it can be trusted: no line after the first reads as a key, or the lines after
// it that read are no more than those that do not, while its first line is not the
// store's. A damaged line of a file that is the store's is left out with what depends on it
// (the values after a damaged key line, which belong to a key that cannot be named), and
// the rest is kept; a damaged or missing first line is one lost line. A byte-order mark
// and CRs at the line ends (an editor's) are read past.
bool Parse(std::string_view text, Node& root, ParseLoss& loss)
{
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    std::size_t pos = 0;
    bool first = true;
    bool headerLost = false;
    std::size_t linesRead = 0, keysRead = 0;
    Node* current = nullptr;
    std::string currentPath;
    bool inLostKey = false;  // the lines since a damaged key line are its values
    std::set<std::string> keysThatLost;  // loss.keys, to find them in a file of many
    const auto lose = [&](bool ofCurrentKey) {
        ++loss.lines;
        if (ofCurrentKey && current != nullptr && keysThatLost.insert(currentPath).second)
            loss.keys.push_back(currentPath);
    };
    // A damaged line that is not a value's: the key it may have named is lost.
    const auto loseKeyLine = [&](std::string_view line) {
        lose(false);
        current = nullptr;
        loss.lostKeys.push_back({ReadablePath(line), 0, {}});
        inLostKey = true;
    };
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, (nl == std::string_view::npos ? text.size() : nl) - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        auto tokens = Tokens(line);
        if (first) {
            first = false;
            if (line == kHeader)
                continue;
            // The first line is damaged, or missing when it reads as a line of the store.
            headerLost = true;
            ++loss.lines;
            if (!tokens || tokens->empty() || ((*tokens)[0] != "key" && (*tokens)[0] != "value"))
                continue;
        }
        if (line.empty())
            continue;
        const bool valueLine = line.substr(0, 6) == "value ";
        if (!tokens || tokens->empty()) {
            // A damaged value line loses only itself; after any other the key is unknown.
            if (valueLine) {
                lose(true);
                if (current == nullptr && inLostKey)
                    ++loss.lostKeys.back().valueLines;
            } else {
                loseKeyLine(line);
            }
            continue;
        }
        const std::string& word = (*tokens)[0];
        if (word == "key") {
            Node* key = tokens->size() < 2 ? nullptr : &root;
            std::string path;
            for (std::size_t i = 1; key != nullptr && i < tokens->size(); ++i) {
                const std::string& token = (*tokens)[i];
                if (!IsName(token) || token.size() < 2 || token.size() - 1 > kMaxKeyNameLength) {
                    key = nullptr;
                    break;
                }
                path += (i > 1 ? "\\" : "") + Unquoted(token);
                key = &FindOrInsert(key->keys, Unquoted(token));
            }
            if (key == nullptr) {
                loseKeyLine(line);
                continue;
            }
            current = key;
            currentPath = std::move(path);
            inLostKey = false;
            ++linesRead;
            ++keysRead;
        } else if (word == "value") {
            if (current != nullptr && ParseValue(*tokens, *current)) {
                ++linesRead;
                continue;
            }
            lose(true);
            if (current == nullptr && inLostKey) {
                // What the lost key held, as far as its values tell.
                KeyStoreDamage::LostKey& lost = loss.lostKeys.back();
                ++lost.valueLines;
                Node scratch;
                if (ParseValue(*tokens, scratch) && scratch.values[0].type == REG_SZ &&
                    CompareFolded(scratch.values[0].name, kLostKeyNamedBy) == 0)
                    lost.strings.emplace_back(scratch.values[0].name, scratch.values[0].data);
            }
        } else {
            loseKeyLine(line);
        }
    }
    if (first)
        return false;
    return !headerLost || (keysRead > 0 && linesRead > loss.lines - 1);
}

// --- The store ---------------------------------------------------------------------------

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    bool operator==(const FileId&) const = default;
};

// The identity of the file the store reads: through a link the user made, of what it leads
// to; of a link that is refused, its own.
std::optional<FileId> IdOf(const std::string& path)
{
    CStoredEntry entry;
    struct stat st;
    const bool reached = entry.Reach(path, StoredKind::File) == 0;
    if (reached ? ::fstatat(entry.Folder(), entry.Name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0
                : ::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// The path of the file the store reads, to keep copies beside it: through a link the user
// made, what it leads to.
std::string StoreFilePlace(const std::string& path)
{
    CStoredEntry entry;
    return entry.Reach(path, StoredKind::File) == 0 ? entry.Path() : path;
}

class WriterLock;

struct Store {
    std::mutex mutex;
    // The model of the file as last read or written.
    std::string path;
    std::optional<FileId> id;  // none: the file did not exist
    bool loaded = false;
    Node root;
    // Open keys: id -> path below HKEY_CURRENT_USER.
    std::map<std::uintptr_t, std::vector<std::string>> handles;
    std::uintptr_t nextHandle = 1;
    // The open batch (CKeyStoreBatch): its thread, how deep it is nested, the writers'
    // lock it holds from its start to its end (none: changes are written as they come),
    // and whether the model changed since.
    std::thread::id batchOwner;
    int batchDepth = 0;
    std::unique_ptr<WriterLock> batchLock;
    bool batchChanged = false;
    bool batchInBackground = false;  // its write goes to the writer thread
    // Counts the times the model was read from the file or written to it, so that a write
    // ending on the writer thread knows whether the model is still the one it wrote.
    std::uint64_t generation = 0;
    std::condition_variable batchEnded;  // other threads' writers wait for it
    // How the last write on the writer thread ended, left there by that thread (which
    // never takes `mutex`: this process's writers may hold it while they wait for the
    // writers' lock that a write still waiting on that thread holds). Refresh takes it.
    struct WriteEnd {
        std::uint64_t generation = 0;
        std::string path;
        std::optional<FileId> id;  // none: the write failed
    };
    std::mutex writeEndMutex;
    std::optional<WriteEnd> writeEnd;
    // What the last damaged file lost, until the program takes it to tell the user.
    std::optional<KeyStoreDamage> damage;
    // The file that could not be read and was reported so, until one is read.
    std::optional<FileId> unreadable;

    // A batch's write still on the writer thread ends while this model is there.
    ~Store() { WaitForBackgroundWrites(); }
};

Store& TheStore()
{
    static Store store;
    return store;
}

// The kinds of copies of a damaged file kept beside it, each under a name of its own
// ("registry.damaged-<kind>"): a newer copy of a kind replaces the older one, so that a file
// damaged at every start never fills the disk with copies.
enum class CopyKind { Whole, Lines, Long };

std::string CopySuffix(CopyKind kind)
{
    switch (kind) {
    case CopyKind::Whole: return ".damaged-whole";
    case CopyKind::Lines: return ".damaged-lines";
    case CopyKind::Long: break;
    }
    return ".damaged-long";
}

// What is wrong with the file, for the report (the errors of ReadStoreFile).
std::string OddFileText(int error)
{
    switch (error) {
    case 0: return "is not a key store";
    case ELOOP: return "is a symbolic link that is not followed";
    case EISDIR: return "is a folder";
    case ENODEV: return "is not a regular file";
    case EACCES:
    case EPERM: return "may not be read";
    default: return std::string("could not be read: ") + std::strerror(error);
    }
}

// Moves a file that cannot be read as a key store aside (`why` it cannot); the name it
// got, or "" (then it stays where it is, and the store is not written over it).
std::string KeepDamagedFile(const std::string& path, const std::string& why)
{
    std::string aside;
    if (const int err = MoveAside(path, CopySuffix(CopyKind::Whole), &aside)) {
        Report(Utf8ToGbk("The key store " + path + " is damaged (it " + why + ") and could not be moved aside: " +
                         std::strerror(err) + "; it is left as it is and nothing is stored until it can be.").c_str());
        return {};
    }
    Report(Utf8ToGbk("The key store " + path + " is damaged (it " + why + "); it was kept as " + aside +
                     " and a new one started.").c_str());
    return aside;
}

// Removes what writers that died left beside the store: the temporaries of the store and
// of its damaged content's copies; with `copies`, those copies too. Through a link the user
// made, beside what it leads to as well. The number removed.
int RemoveLeftovers(bool copies)
{
    const auto leftOver = [copies](const std::string& store) {
        return [copies, prefix = store + ".", copy = store + ".damaged-"](std::string_view name) {
            return name.starts_with(prefix) && (IsTemporaryFileName(name) || (copies && name.starts_with(copy)));
        };
    };
    std::size_t removed = RemoveUnheldFiles(ConfigFolderPath(), leftOver("registry")).size();
    CStoredEntry entry;
    if (entry.Reach(KeyStoreFilePath(), StoredKind::File) == 0 && entry.ThroughLink())
        removed += RemoveUnheldFilesAt(entry.Folder(), entry.FolderPath(), leftOver(entry.Name())).size();
    return static_cast<int>(removed);
}

// A batch holds the writers' lock: changes wait for its end to reach the file.
bool InBatch(const Store& store) { return store.batchLock != nullptr; }

// Takes what the writer thread left of the last write: when the model is still the one it
// wrote, the file is now its content, or, when the write failed, the file must be read
// again.
void TakeWriteEnd(Store& store)
{
    std::optional<Store::WriteEnd> end;
    {
        std::lock_guard guard(store.writeEndMutex);
        end.swap(store.writeEnd);
    }
    if (!end || end->generation != store.generation || end->path != store.path)
        return;
    if (end->id)
        store.id = end->id;
    else
        store.loaded = false;
}

std::string KeepDamagedCopy(const std::string& path, const std::string& text, const Node& kept, bool cut);

// What a key that goes tells of itself, as a damaged key line's text does.
KeyStoreDamage::LostKey LostKeyOf(const std::vector<const std::string*>& path, const Node& key)
{
    KeyStoreDamage::LostKey lost;
    for (const std::string* name : path)
        lost.path += (lost.path.empty() ? "" : "\\") + *name;
    lost.valueLines = key.values.size();
    for (const Value& value : key.values)
        if (value.type == REG_SZ && CompareFolded(value.name, kLostKeyNamedBy) == 0)
            lost.strings.emplace_back(value.name, value.data);
    return lost;
}

// Leaves out the keys at the end of the text `root` is written as (the last key line with
// its values first) until the text is no longer than the store reads: a repaired file is
// then written once and read whole at the next start. The keys left out go to `lost`, in
// the order of the text.
void FitTheStore(Node& root, std::vector<KeyStoreDamage::LostKey>& lost)
{
    std::size_t size = Serialise(root).size();
    std::vector<KeyStoreDamage::LostKey> dropped;
    while (size > kKeyStoreMaxSize && !root.keys.empty()) {
        std::vector<const std::string*> path;
        Node* parent = &root;
        while (!parent->keys.back().keys.empty()) {
            path.push_back(&parent->keys.back().name);
            parent = &parent->keys.back();
        }
        const Node& last = parent->keys.back();
        path.push_back(&last.name);
        std::string lines;
        WriteOwnLines(path, last, lines);
        size -= lines.size();
        dropped.push_back(LostKeyOf(path, last));
        parent->keys.pop_back();
    }
    lost.insert(lost.end(), dropped.rbegin(), dropped.rend());
}

// Brings the model up to date with the file. Returns ERROR_SUCCESS or why the file
// could not be read (the model then stays as it was). While a batch holds the writers'
// lock nobody else changes the file: the model is its content.
LSTATUS Refresh(Store& store)
{
    TakeWriteEnd(store);
    const std::string path = KeyStoreFilePath();
    if (InBatch(store) && store.loaded && store.path == path)
        return ERROR_SUCCESS;
    if (store.path != path && RemoveLeftovers(false) > 0)
        Report(Utf8ToGbk("Left-over temporary files of the key store " + path + " were removed.").c_str());
    auto id = IdOf(path);
    if (store.loaded && store.path == path && store.id == id)
        return ERROR_SUCCESS;
    Node root;
    if (id) {
        std::string text;
        int err = ReadStoreFile(path, text, kKeyStoreMaxSize);
        const bool cut = err == EFBIG;
        if (cut) {
            // The line cut off at the end goes with the rest.
            const std::size_t end = text.rfind('\n');
            text.resize(end == std::string::npos ? 0 : end + 1);
            err = 0;
        }
        if (err != 0 && !IsOddStoreFile(err)) {
            // The user's store all the same: left as it is, and nothing is read or written
            // while it cannot be read. Told once for the file as it is.
            if (store.unreadable != id) {
                store.unreadable = id;
                const bool denied = err == EACCES || err == EPERM;
                Report(Utf8ToGbk("The key store " + path + " " + OddFileText(err) +
                                 "; it is left as it is and nothing is stored until it can be read.").c_str());
                if (denied || err == ELOOP) {
                    KeyStoreDamage damage;
                    damage.wholeFile = true;
                    damage.unreadable = true;
                    damage.refusedLink = err == ELOOP;
                    store.damage = std::move(damage);
                }
            }
            return static_cast<LSTATUS>(ERROR_CANTREAD);
        }
        ParseLoss loss;
        if (err != 0 || !Parse(text, root, loss)) {
            // One that cannot be moved aside was told so: it stays, unwritten.
            if (store.unreadable == id)
                return static_cast<LSTATUS>(ERROR_CANTREAD);
            KeyStoreDamage damage;
            damage.wholeFile = true;
            damage.keptAs = KeepDamagedFile(path, OddFileText(err));
            damage.unreadable = damage.keptAs.empty();
            store.damage = std::move(damage);
            if (store.damage->unreadable) {
                store.unreadable = id;
                return static_cast<LSTATUS>(ERROR_CANTREAD);
            }
            root = Node{};
            id = IdOf(path);  // normally gone now
        } else if (loss.lines > 0 || cut) {
            KeyStoreDamage damage;
            damage.lostLines = loss.lines;
            damage.keys = std::move(loss.keys);
            damage.lostKeys = std::move(loss.lostKeys);
            damage.cut = cut;
            FitTheStore(root, damage.lostKeys);
            damage.keptAs = KeepDamagedCopy(path, text, root, cut);
            store.damage = std::move(damage);
            id = IdOf(path);  // the repaired file, when it could be written
        }
    }
    store.path = path;
    store.id = id;
    store.unreadable.reset();
    store.root = std::move(root);
    store.loaded = true;
    ++store.generation;
    return ERROR_SUCCESS;
}

// Whether `text` may be written as the file: no longer than the store reads, so that what
// is written is read back whole. A longer one is refused (told): the file stays as it was.
bool FitsTheStore(const std::string& path, const std::string& text)
{
    if (text.size() <= kKeyStoreMaxSize)
        return true;
    Report(Utf8ToGbk("The key store " + path + " would grow to " + std::to_string(text.size()) + " bytes, past the " +
                     std::to_string(kKeyStoreMaxSize) + " it reads; the change is not stored.").c_str());
    return false;
}

// Writes the model to the file.
LSTATUS WriteModel(const std::string& path, const Node& root)
{
    const std::string text = Serialise(root);
    if (!FitsTheStore(path, text))
        return static_cast<LSTATUS>(ERROR_DISK_FULL);
    int err = WriteFileAtomically(path, text, 0600);
    // The folder is made only when it is not there (the first change ever).
    const std::size_t slash = path.rfind('/');
    if (err == ENOENT && slash != std::string::npos && slash > 0) {
        if (!CreateFolderPath(path.substr(0, slash), 0700))
            return static_cast<LSTATUS>(ErrorFromErrno(errno));
        err = WriteFileAtomically(path, text, 0600);
    }
    if (err != 0)
        return static_cast<LSTATUS>(err == ENOSPC || err == EFBIG || err == EDQUOT ? ERROR_DISK_FULL
                                                                                    : ERROR_CANTWRITE);
    return ERROR_SUCCESS;
}

// Writes `root` as the new content; the model follows only when the file was replaced.
// Within a batch the model takes it at once and the file follows when the batch ends.
LSTATUS Save(Store& store, Node root)
{
    if (InBatch(store)) {
        store.root = std::move(root);
        store.batchChanged = true;
        return ERROR_SUCCESS;
    }
    if (LSTATUS status = WriteModel(store.path, root))
        return status;
    store.id = IdOf(store.path);
    store.root = std::move(root);
    ++store.generation;
    return ERROR_SUCCESS;
}

// Serialises changes with other processes that use the same store (a second copy of the
// program): a change reads the file and replaces it while holding an exclusive lock on
// "registry.lock" beside it.
class WriterLock {
public:
    WriterLock()
    {
        const std::string path = KeyStoreFilePath();
        const std::string lock = path + ".lock";
        m_fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        std::size_t slash = path.rfind('/');
        if (m_fd < 0 && errno == ENOENT && slash != std::string::npos && slash > 0 &&
            CreateFolderPath(path.substr(0, slash), 0700))
            m_fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~WriterLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// A file with damaged lines: its content is copied aside, then the lines that read
// replace it, so that what was lost is told once. A file read only in part (`cut`) is
// kept aside whole under a second name (a hard link; else it is moved aside). Each kind
// of copy replaces the older one of its kind. The replacement waits for nobody: when a
// writer holds the file (this process's own, whose write follows with the same lines, or
// another's) it is left to that writer. The copy's name, or "" (then the file stays as it is).
std::string KeepDamagedCopy(const std::string& path, const std::string& text, const Node& kept, bool cut)
{
    const std::string suffix = CopySuffix(cut ? CopyKind::Long : CopyKind::Lines);
    std::string aside = StoreFilePlace(path) + suffix;
    const int err = cut ? LinkAside(path, suffix, &aside) : WriteFileAtomically(aside, text, 0600);
    if (err != 0) {
        Report(Utf8ToGbk("The key store " + path + (cut ? " is too long" : " has damaged lines") +
                         " and could not be copied aside: " + std::strerror(err)).c_str());
        return {};
    }
    const int fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const LSTATUS written = locked ? WriteModel(path, kept) : static_cast<LSTATUS>(ERROR_SUCCESS);
    if (fd >= 0)
        ::close(fd);
    const std::string lost = cut ? " was longer than the " + std::to_string(kKeyStoreMaxSize) +
                                       " bytes the store reads; the rest and any damaged lines were left out"
                                 : " had damaged lines; they were left out";
    Report(Utf8ToGbk("The key store " + path + lost + (locked && written == ERROR_SUCCESS ? " and the file rewritten" : "") +
                     ", the file was kept as " + aside + ".").c_str());
    return aside;
}

// Waits (with the store's mutex held by `lock`) until no other thread has a batch open.
void WaitForOtherBatches(Store& store, std::unique_lock<std::mutex>& lock)
{
    store.batchEnded.wait(lock, [&] { return store.batchDepth == 0 || store.batchOwner == std::this_thread::get_id(); });
}

// The store held for a change: this process's lock first, then the file's writer lock, so
// every writer takes them in the same order. This thread's open batch already holds the
// writer lock; another thread's batch is waited for.
class StoreWriter {
public:
    StoreWriter() : m_store(TheStore()), m_guard(m_store.mutex)
    {
        WaitForOtherBatches(m_store, m_guard);
        if (!InBatch(m_store))
            m_writer = std::make_unique<WriterLock>();
    }
    bool Held() const { return m_writer ? m_writer->Held() : true; }
    Store& Get() { return m_store; }

private:
    Store& m_store;
    std::unique_lock<std::mutex> m_guard;
    std::unique_ptr<WriterLock> m_writer;
};

bool IsRoot(HKEY key)
{
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

// The path below HKEY_CURRENT_USER that `key` names, with `subKey` added.
LSTATUS Resolve(Store& store, HKEY key, const char* subKey, std::vector<std::string>& path)
{
    if (key == HKEY_CURRENT_USER) {
        path.clear();
    } else if (IsRoot(key)) {
        return ERROR_FILE_NOT_FOUND;  // nothing is kept under the other roots
    } else {
        auto it = store.handles.find(reinterpret_cast<std::uintptr_t>(key));
        if (it == store.handles.end())
            return ERROR_INVALID_HANDLE;
        path = it->second;
    }
    for (std::string& part : SplitPath(subKey)) {
        if (part.size() > kMaxKeyNameLength)
            return ERROR_INVALID_PARAMETER;
        path.push_back(std::move(part));
    }
    return ERROR_SUCCESS;
}

// The key that `key` names in the model, brought up to date with the file; `path` is its
// path. ERROR_KEY_DELETED when the key is gone.
LSTATUS FindOpenKey(Store& store, HKEY key, std::vector<std::string>& path, const Node*& node)
{
    if (LSTATUS status = Resolve(store, key, nullptr, path))
        return status;
    if (LSTATUS status = Refresh(store))
        return status;
    node = FindNode(store.root, path);
    return node ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

HKEY NewHandle(Store& store, std::vector<std::string> path)
{
    std::uintptr_t id = store.nextHandle++;
    store.handles.emplace(id, std::move(path));
    return reinterpret_cast<HKEY>(id);
}

// Reading a value's bytes into the caller's buffer with the Windows size rules.
LSTATUS CopyOut(const Value& value, std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataSize)
{
    std::string bytes = value.data;
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ)
        bytes += '\0';
    if (type)
        *type = value.type;
    if (!dataSize)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    const auto needed = static_cast<std::uint32_t>(bytes.size());
    if (data) {
        if (*dataSize < needed) {
            *dataSize = needed;
            return ERROR_MORE_DATA;
        }
        std::memcpy(data, bytes.data(), bytes.size());
    }
    *dataSize = needed;
    return ERROR_SUCCESS;
}

// Copies a name for the enumerations: `size` is the buffer in, the length out.
LSTATUS CopyName(const std::string& name, char* buffer, std::uint32_t* size)
{
    if (!buffer || !size)
        return ERROR_INVALID_PARAMETER;
    if (*size <= name.size())
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<std::uint32_t>(name.size());
    return ERROR_SUCCESS;
}

}  // namespace

std::string KeyStoreFilePath() { return ConfigFolderPath() + "/registry"; }

int RemoveKeyStoreCopies()
{
    return RemoveLeftovers(true);
}

std::optional<KeyStoreDamage> TakeKeyStoreDamage()
{
    Store& store = TheStore();
    std::lock_guard guard(store.mutex);
    Refresh(store);
    return std::exchange(store.damage, std::nullopt);
}

namespace {

void ReportLostChanges(const std::string& path)
{
    Report(Utf8ToGbk("The key store " + path + " could not be written; the last changes are lost.").c_str());
}

// Hands the batch's replacement of the file to the writer thread. The writers' lock goes
// with it: other writers wait until the file is replaced, while this process reads the
// model, which already holds the changes.
void WriteBatchInBackground(Store& store)
{
    std::string text = Serialise(store.root);
    if (!FitsTheStore(store.path, text)) {
        // The changes never reach the file: the next call reads it again.
        store.loaded = false;
        ReportLostChanges(store.path);
        return;
    }
    const std::uint64_t generation = ++store.generation;
    std::shared_ptr<WriterLock> writerLock(std::move(store.batchLock));
    const std::string path = store.path;
    WriteFileAtomicallyInBackground(path, std::move(text), 0600, [path, generation, writerLock](int err) mutable {
        std::optional<FileId> id;
        if (err == 0)
            id = IdOf(path);  // still under the lock: the file is the one just written
        // This process's next writer finds the result before it can take the lock: it then
        // knows the file for its own model and need not read it again.
        Store& store = TheStore();
        {
            std::lock_guard guard(store.writeEndMutex);
            store.writeEnd = Store::WriteEnd{generation, path, id};
        }
        // Other writers go on from here.
        writerLock.reset();
        if (err != 0)
            ReportLostChanges(path);
    });
}

}  // namespace

CKeyStoreBatch::CKeyStoreBatch(Write write)
{
    Store& store = TheStore();
    std::unique_lock lock(store.mutex);
    WaitForOtherBatches(store, lock);
    if (store.batchDepth++ > 0)
        return;
    store.batchOwner = std::this_thread::get_id();
    store.batchInBackground = write == Write::InBackground;
    auto writer = std::make_unique<WriterLock>();
    if (!writer->Held())
        return;  // no lock, no batch: every change is written as it comes
    // The model as the file holds it now; from here on only this batch changes the file.
    // A file that cannot be read makes no batch: each change then finds it so, and fails.
    if (Refresh(store) != ERROR_SUCCESS)
        return;
    store.batchLock = std::move(writer);
    store.batchChanged = false;
}

CKeyStoreBatch::~CKeyStoreBatch()
{
    Store& store = TheStore();
    std::unique_lock lock(store.mutex);
    if (--store.batchDepth > 0)
        return;
    if (InBatch(store) && store.batchChanged) {
        if (store.batchInBackground) {
            WriteBatchInBackground(store);
        } else if (WriteModel(store.path, store.root) == ERROR_SUCCESS) {
            store.id = IdOf(store.path);
            ++store.generation;
        } else {
            // The changes never reached the file: the next call reads it again.
            store.loaded = false;
            ReportLostChanges(store.path);
        }
    }
    store.batchLock.reset();
    store.batchChanged = false;
    store.batchInBackground = false;
    store.batchOwner = {};
    lock.unlock();
    store.batchEnded.notify_all();
}

LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, std::uint32_t, REGSAM, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    std::vector<std::string> path;
    if (LSTATUS status = Resolve(store, key, subKey, path))
        return status;
    if (LSTATUS status = Refresh(store))
        return status;
    if (!FindNode(store.root, path))
        return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(store, std::move(path));
    return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyA(HKEY key, const char* subKey, HKEY* result)
{
    return RegOpenKeyExA(key, subKey, 0, KEY_ALL_ACCESS, result);
}

LSTATUS RegCreateKeyExA(HKEY key, const char* subKey, std::uint32_t, char*, std::uint32_t, REGSAM,
                        void*, HKEY* result, std::uint32_t* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (key != HKEY_CURRENT_USER && IsRoot(key))
        return ERROR_ACCESS_DENIED;
    // A key that is there already is opened as a query opens it, without the writers' lock.
    if (RegOpenKeyExA(key, subKey, 0, KEY_ALL_ACCESS, result) == ERROR_SUCCESS) {
        if (disposition)
            *disposition = REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    }
    StoreWriter writer;
    if (!writer.Held())
        return ERROR_CANTWRITE;
    Store& store = writer.Get();
    std::vector<std::string> path;
    if (LSTATUS status = Resolve(store, key, subKey, path))
        return status;
    if (LSTATUS status = Refresh(store))
        return status;
    if (FindNode(store.root, path)) {
        if (disposition)
            *disposition = REG_OPENED_EXISTING_KEY;
    } else {
        Node root = store.root;
        Node* node = &root;
        for (const std::string& name : path)
            node = &FindOrInsert(node->keys, name);
        if (LSTATUS status = Save(store, std::move(root)))
            return status;
        if (disposition)
            *disposition = REG_CREATED_NEW_KEY;
    }
    *result = NewHandle(store, std::move(path));
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyA(HKEY key, const char* subKey, HKEY* result)
{
    return RegCreateKeyExA(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           result, nullptr);
}

LSTATUS RegCloseKey(HKEY key)
{
    if (IsRoot(key))
        return ERROR_SUCCESS;
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    return store.handles.erase(reinterpret_cast<std::uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueExA(HKEY key, const char* valueName, std::uint32_t*, std::uint32_t* type,
                         std::uint8_t* data, std::uint32_t* dataSize)
{
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    std::vector<std::string> path;
    const Node* node = nullptr;
    if (LSTATUS status = FindOpenKey(store, key, path, node))
        return status;
    const Value* value = Find(node->values, valueName ? valueName : "");
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    return CopyOut(*value, type, data, dataSize);
}

LSTATUS RegSetValueExA(HKEY key, const char* valueName, std::uint32_t, std::uint32_t type,
                       const std::uint8_t* data, std::uint32_t dataSize)
{
    if (!data && dataSize > 0)
        return ERROR_INVALID_PARAMETER;
    if (type == REG_DWORD && dataSize != 4)
        return ERROR_INVALID_PARAMETER;
    std::string bytes(reinterpret_cast<const char*>(data), data ? dataSize : 0);
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        while (!bytes.empty() && bytes.back() == '\0')
            bytes.pop_back();
    }
    {
        // A value that already holds these bytes needs no change: look, as a query does,
        // without the writers' lock.
        Store& store = TheStore();
        std::lock_guard lock(store.mutex);
        std::vector<std::string> path;
        const Node* node = nullptr;
        if (FindOpenKey(store, key, path, node) == ERROR_SUCCESS && !path.empty()) {
            const Value* old = Find(node->values, valueName ? valueName : "");
            if (old && old->type == type && old->data == bytes)
                return ERROR_SUCCESS;
        }
    }
    StoreWriter writer;
    if (!writer.Held())
        return ERROR_CANTWRITE;
    Store& store = writer.Get();
    std::vector<std::string> path;
    if (LSTATUS status = Resolve(store, key, nullptr, path))
        return status;
    if (path.empty())
        return ERROR_ACCESS_DENIED;  // values live in keys, not at the top
    if (LSTATUS status = Refresh(store))
        return status;
    if (const Node* node = FindNode(store.root, path)) {
        const Value* old = Find(node->values, valueName ? valueName : "");
        if (old && old->type == type && old->data == bytes)
            return ERROR_SUCCESS;
    } else {
        return ERROR_KEY_DELETED;
    }
    Node root = store.root;
    Value& value = FindOrInsert(FindNode(root, path)->values, valueName ? valueName : "");
    value.type = type;
    value.data = std::move(bytes);
    return Save(store, std::move(root));
}

LSTATUS RegDeleteValueA(HKEY key, const char* valueName)
{
    StoreWriter writer;
    if (!writer.Held())
        return ERROR_CANTWRITE;
    Store& store = writer.Get();
    std::vector<std::string> path;
    const Node* node = nullptr;
    if (LSTATUS status = FindOpenKey(store, key, path, node))
        return status;
    if (!Find(node->values, valueName ? valueName : ""))
        return ERROR_FILE_NOT_FOUND;
    Node root = store.root;
    Erase(FindNode(root, path)->values, valueName ? valueName : "");
    return Save(store, std::move(root));
}

namespace {

enum class DeleteMode { EmptyKeyOnly, Tree };

LSTATUS DeleteKey(HKEY key, const char* subKey, DeleteMode mode)
{
    StoreWriter writer;
    if (!writer.Held())
        return ERROR_CANTWRITE;
    Store& store = writer.Get();
    std::vector<std::string> base;
    if (LSTATUS status = Resolve(store, key, nullptr, base))
        return status;
    std::vector<std::string> below = SplitPath(subKey);
    if (below.empty() && mode == DeleteMode::EmptyKeyOnly)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::string> path = base;
    path.insert(path.end(), below.begin(), below.end());
    if (LSTATUS status = Refresh(store))
        return status;
    const Node* node = FindNode(store.root, path);
    if (!node)
        return below.empty() ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
    if (mode == DeleteMode::EmptyKeyOnly && !node->keys.empty())
        return ERROR_ACCESS_DENIED;

    Node root = store.root;
    if (below.empty()) {
        // Everything below the key, the key itself stays.
        Node* target = FindNode(root, path);
        if (target->keys.empty() && target->values.empty())
            return ERROR_SUCCESS;
        target->keys.clear();
        target->values.clear();
    } else {
        std::vector<std::string> parentPath(path.begin(), path.end() - 1);
        Erase(FindNode(root, parentPath)->keys, path.back());
    }
    return Save(store, std::move(root));
}

}  // namespace

LSTATUS RegDeleteKeyA(HKEY key, const char* subKey) { return DeleteKey(key, subKey, DeleteMode::EmptyKeyOnly); }

LSTATUS RegDeleteTreeA(HKEY key, const char* subKey) { return DeleteKey(key, subKey, DeleteMode::Tree); }

LSTATUS RegEnumKeyExA(HKEY key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                      std::uint32_t*, char* keyClass, std::uint32_t* classSize, void* lastWriteTime)
{
    if (keyClass || classSize || lastWriteTime)
        return ERROR_INVALID_PARAMETER;
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    std::vector<std::string> path;
    const Node* node = nullptr;
    if (LSTATUS status = FindOpenKey(store, key, path, node))
        return status;
    if (index >= node->keys.size())
        return ERROR_NO_MORE_ITEMS;
    return CopyName(node->keys[index].name, name, nameSize);
}

LSTATUS RegEnumKeyA(HKEY key, std::uint32_t index, char* name, std::uint32_t nameSize)
{
    return RegEnumKeyExA(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumValueA(HKEY key, std::uint32_t index, char* valueName, std::uint32_t* valueNameSize,
                      std::uint32_t*, std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataSize)
{
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    std::vector<std::string> path;
    const Node* node = nullptr;
    if (LSTATUS status = FindOpenKey(store, key, path, node))
        return status;
    if (index >= node->values.size())
        return ERROR_NO_MORE_ITEMS;
    const Value& value = node->values[index];
    if (LSTATUS status = CopyName(value.name, valueName, valueNameSize))
        return status;
    return CopyOut(value, type, data, dataSize);
}

}  // namespace win32
