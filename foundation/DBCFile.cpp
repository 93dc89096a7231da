#include "foundation/DBCFile.h"

#include "platform/brannic/LittleEndian.h"
#include "foundation/Notice.h"
#include "foundation/PathParts.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/NativePath.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

// A text line counts up to this many bytes; the rest of a longer line is cut.
constexpr std::size_t kMaxLineBytes = 10239;

// The largest float text that is converted; longer cells are cut before conversion.
constexpr std::size_t kMaxFloatText = 127;

// A record's cells are its line's tab-separated texts; a short line is padded with empty
// cells. Up to any of its lines, a sound table holds no more than this many cells per byte
// of the file read so far (short lines of a wide table included). The first line past that
// breaks the table's shape: a damaged table (a type line of thousands of columns, a run of
// short lines) is refused there rather than allowed to take memory out of all proportion
// to its file.
constexpr std::size_t kMaxCellsPerByte = 16;

IDataResourceOpener*& ResourceOpener()
{
    static IDataResourceOpener* opener = nullptr;
    return opener;
}

// Walks the lines of a text: a line ends at CR or LF, and a run of them is one line end.
class LineReader {
public:
    LineReader(const char* data, const char* end) : m_pos(data), m_end(end) {}

    // Where the next line begins (past the line end of the one read last).
    const char* Position() const { return m_pos; }

    bool Next(std::string_view& line)
    {
        if (m_pos >= m_end)
            return false;
        const char* start = m_pos;
        const auto* lf = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(m_end - start)));
        const char* stop = lf != nullptr ? lf : m_end;
        const auto* cr = static_cast<const char*>(std::memchr(start, '\r', static_cast<std::size_t>(stop - start)));
        m_pos = cr != nullptr ? cr : stop;
        std::size_t length = static_cast<std::size_t>(m_pos - start);
        line = std::string_view(start, std::min(length, kMaxLineBytes));
        while (m_pos < m_end && (*m_pos == '\r' || *m_pos == '\n'))
            ++m_pos;
        return true;
    }

private:
    const char* m_pos;
    const char* m_end;
};

// The next tab-separated cell of `line` starting at `pos`; pos moves past the tab.
std::string_view NextCell(std::string_view line, std::size_t& pos)
{
    std::size_t tab = line.find('\t', pos);
    std::string_view cell = line.substr(pos, tab == std::string_view::npos ? line.npos : tab - pos);
    pos = (tab == std::string_view::npos) ? line.size() + 1 : tab + 1;
    return cell;
}

// Blank lines, comments ("#") and lines whose first cell is empty are no records.
bool IsRecordLine(std::string_view line)
{
    return !line.empty() && line.front() != '#' && line.front() != '\t';
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// atoi over a cell that is not zero-ended; out-of-range values are clamped.
std::int32_t CellToInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit)
            value = kLimit;
    }
    if (negative)
        value = -value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

float CellToFloat(std::string_view text)
{
    // Plain decimals, the common case, without a copy; every other form as atof reads it.
    if (!text.empty() && text.size() <= kMaxFloatText && (text[0] == '-' || (text[0] >= '0' && text[0] <= '9'))) {
        bool plain = true;
        for (char ch : text.substr(1))
            plain = plain && ((ch >= '0' && ch <= '9') || ch == '.');
        float value = 0;
        if (plain) {
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (error == std::errc() && end == text.data() + text.size())
                return value;
        }
    }
    if (text.empty())
        return 0.0f;
    char buffer[kMaxFloatText + 1];
    std::size_t length = std::min(text.size(), kMaxFloatText);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return static_cast<float>(std::atof(buffer));
}

// The string pool of a text table being read: each distinct text once, zero-ended, after
// the empty text at offset 0. Texts are found again through an open-addressing table of
// {offset, hash} slots, so a probe rarely touches the pool and growing never rehashes.
class StringPoolBuilder {
public:
    explicit StringPoolBuilder(std::size_t expectedBytes)
    {
        m_pool.reserve(expectedBytes + 1);
        m_pool.push_back('\0');
        m_slots.assign(1024, Slot{});
    }

    // The offset of `text` in the pool; false when the pool would pass 2 GB.
    bool Add(std::string_view text, std::int32_t& offset)
    {
        if (text.empty()) {
            offset = 0;
            return true;
        }
        const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(text));
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (slot.offset == 0)
                break;
            const auto at = static_cast<std::size_t>(slot.offset);
            if (slot.hash == hash && m_pool.size() - at > text.size() && m_pool[at + text.size()] == '\0' &&
                std::memcmp(m_pool.data() + at, text.data(), text.size()) == 0) {
                offset = slot.offset;
                return true;
            }
        }
        if (m_pool.size() + text.size() + 1 > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            return false;
        offset = static_cast<std::int32_t>(m_pool.size());
        m_pool.append(text);
        m_pool.push_back('\0');
        if (++m_count * 2 > m_slots.size())
            Grow();
        Insert(Slot{offset, hash});
        return true;
    }

    std::string& Pool() { return m_pool; }

private:
    struct Slot {
        std::int32_t offset = 0;  // 0: free
        std::uint32_t hash = 0;
    };

    void Insert(Slot slot)
    {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t i = slot.hash & mask;
        while (m_slots[i].offset != 0)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }

    void Grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        for (const Slot& slot : old) {
            if (slot.offset != 0)
                Insert(slot);
        }
    }

    std::string m_pool;
    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
};

std::string FileNamePart(const std::string& path)
{
    std::size_t cut = FindLastPathSeparator(path);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void LogTable(const std::string& fileName, const std::string& what)
{
    Skarn::Logger::Instance().LogMsg("Data table [" + fileName + "]: " + what);
}

}  // namespace

CDBCFile::CDBCFile(std::uint32_t tableId) : m_nTableId(tableId) {}

CDBCFile::~CDBCFile() = default;

void CDBCFile::Clear()
{
    m_ColumnTypes.clear();
    m_nRecordCount = 0;
    m_nColumnCount = 0;
    m_Cells.clear();
    m_Cells.shrink_to_fit();
    m_pStringPool.reset();
    m_nStringPoolSize = 0;
    m_KeyIndex.clear();
    m_nIndexColumn = -1;
}

bool CDBCFile::OpenFromMemory(const char* data, const char* end, const std::string& fileName)
{
    Clear();
    if (data == nullptr || end == nullptr || end < data)
        return false;
    const std::size_t size = static_cast<std::size_t>(end - data);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::string problem;
    bool parsed = (size >= 16 && LittleEndian::GetU32(bytes) == kBinaryMagic) ? ParseBinary(bytes, size)
                                                                 : ParseText(data, end, problem);
    if (!parsed) {
        Clear();
        LogTable(fileName, "refused: " + (problem.empty() ? std::string("not a valid table") : problem));
        return false;
    }
    BuildIndex(fileName);
    return true;
}

bool CDBCFile::ParseText(const char* data, const char* end, std::string& problem)
{
    // The text ends at a zero byte, as a zero-ended file buffer does.
    end = std::find(data, end, '\0');
    LineReader lines(data, end);
    std::string_view line;

    if (!lines.Next(line)) {
        problem = "no column types";
        return false;
    }
    std::size_t pos = 0;
    while (pos <= line.size()) {
        std::string_view word = NextCell(line, pos);
        if (word.empty())
            continue;
        if (word == "INT")
            m_ColumnTypes.push_back(DBC_INT);
        else if (word == "FLOAT")
            m_ColumnTypes.push_back(DBC_FLOAT);
        else if (word == "STRING")
            m_ColumnTypes.push_back(DBC_STRING);
        else {
            problem = "a column type other than INT, FLOAT and STRING";
            return false;
        }
    }
    if (m_ColumnTypes.empty()) {
        problem = "no column types";
        return false;
    }
    const std::size_t columns = m_ColumnTypes.size();

    // Column titles.
    lines.Next(line);
    const char* const body = lines.Position();

    // The records are counted and the table's shape checked before any cell is made: a
    // damaged table costs no memory beyond its file, a sound one takes exactly its cells.
    std::size_t records = 0;
    for (LineReader scan(body, end); scan.Next(line);) {
        if (!IsRecordLine(line))
            continue;
        ++records;
        const auto read = static_cast<std::size_t>(scan.Position() - data);
        const std::size_t cells = records * columns;
        if (cells > kMaxCellsPerByte * read ||
            cells > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
            problem = "record " + std::to_string(records) + " (byte " + std::to_string(read) + ") pads " +
                      std::to_string(columns) + " columns out of proportion to the file";
            return false;
        }
    }

    StringPoolBuilder pool(static_cast<std::size_t>(end - body));
    m_Cells.reserve(records * columns);
    for (LineReader rows(body, end); rows.Next(line);) {
        if (!IsRecordLine(line))
            continue;
        pos = 0;
        for (std::size_t column = 0; column < columns; ++column) {
            std::string_view text = pos <= line.size() ? NextCell(line, pos) : std::string_view();
            DBCCell cell{};
            switch (m_ColumnTypes[column]) {
            case DBC_INT:
                cell.nValue = CellToInt(text);
                break;
            case DBC_FLOAT:
                cell.fValue = CellToFloat(text);
                break;
            default: {
                std::int32_t offset = 0;
                if (!pool.Add(text, offset)) {
                    problem = "its texts pass 2 GB";
                    return false;
                }
                cell.nValue = offset;  // turned into a pointer once the pool is final
                break;
            }
            }
            m_Cells.push_back(cell);
        }
    }

    m_nStringPoolSize = pool.Pool().size();
    m_pStringPool = std::make_unique_for_overwrite<char[]>(m_nStringPoolSize);
    std::memcpy(m_pStringPool.get(), pool.Pool().data(), m_nStringPoolSize);
    m_nColumnCount = static_cast<std::int32_t>(columns);
    m_nRecordCount = static_cast<std::int32_t>(records);
    for (std::size_t column = 0; column < columns; ++column) {
        if (m_ColumnTypes[column] != DBC_STRING)
            continue;
        for (std::size_t i = column; i < m_Cells.size(); i += columns) {
            const std::int32_t offset = m_Cells[i].nValue;
            m_Cells[i].pString = m_pStringPool.get() + offset;
            m_Cells[i].nValue = 0;
        }
    }
    return true;
}

bool CDBCFile::ParseBinary(const unsigned char* data, std::size_t size)
{
    const std::uint64_t columns = LittleEndian::GetU32(data + 4);
    const std::uint64_t records = LittleEndian::GetU32(data + 8);
    const std::uint64_t poolSize = LittleEndian::GetU32(data + 12);
    constexpr std::uint64_t kMaxCount = std::numeric_limits<std::int32_t>::max();
    if (columns == 0 || columns > kMaxCount || records > kMaxCount)
        return false;

    // 16 + 4C + 4RC + S, refused when it wraps or passes the data's end.
    std::uint64_t cellCount = 0;
    std::uint64_t total = 0;
    if (__builtin_mul_overflow(records, columns, &cellCount) || cellCount > kMaxCount ||
        __builtin_add_overflow(16 + 4 * columns, 4 * cellCount, &total) ||
        __builtin_add_overflow(total, poolSize, &total) || total > size)
        return false;

    const unsigned char* typeBytes = data + 16;
    bool hasStrings = false;
    for (std::uint64_t c = 0; c < columns; ++c) {
        std::uint32_t type = LittleEndian::GetU32(typeBytes + 4 * c);
        if (type > DBC_STRING)
            return false;
        hasStrings = hasStrings || type == DBC_STRING;
        m_ColumnTypes.push_back(static_cast<std::int32_t>(type));
    }
    if (hasStrings && poolSize == 0)
        return false;

    const unsigned char* cellBytes = typeBytes + 4 * columns;
    const unsigned char* poolBytes = cellBytes + 4 * cellCount;
    m_nStringPoolSize = static_cast<std::size_t>(poolSize);
    m_pStringPool = std::make_unique<char[]>(m_nStringPoolSize + 1);
    std::memcpy(m_pStringPool.get(), poolBytes, m_nStringPoolSize);
    if (m_nStringPoolSize > 0)
        m_pStringPool[m_nStringPoolSize - 1] = '\0';

    m_Cells.resize(static_cast<std::size_t>(cellCount));
    for (std::uint64_t i = 0; i < cellCount; ++i) {
        std::uint32_t raw = LittleEndian::GetU32(cellBytes + 4 * i);
        DBCCell& cell = m_Cells[static_cast<std::size_t>(i)];
        switch (m_ColumnTypes[static_cast<std::size_t>(i % columns)]) {
        case DBC_INT:
            cell.nValue = static_cast<std::int32_t>(raw);
            break;
        case DBC_FLOAT:
            std::memcpy(&cell.fValue, &raw, sizeof cell.fValue);
            break;
        default:
            if (raw >= poolSize)
                return false;
            cell.pString = m_pStringPool.get() + raw;
            break;
        }
    }
    m_nColumnCount = static_cast<std::int32_t>(columns);
    m_nRecordCount = static_cast<std::int32_t>(records);
    return true;
}

void CDBCFile::BuildIndex(const std::string& fileName)
{
    m_KeyIndex.clear();
    m_nIndexColumn = 0;
    // A text key column has no integer to index by.
    if (m_nColumnCount == 0 || m_ColumnTypes[0] == DBC_STRING)
        return;
    m_KeyIndex.reserve(static_cast<std::size_t>(m_nRecordCount));
    for (std::int32_t r = 0; r < m_nRecordCount; ++r) {
        const DBCCell* record = &m_Cells[static_cast<std::size_t>(r) * m_nColumnCount];
        if (!m_KeyIndex.emplace(record->nValue, record).second) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "duplicate key %d in record %d; it and later records are not indexed",
                          record->nValue, r + 1);
            LogTable(fileName, text);
            return;
        }
    }
}

bool CDBCFile::OpenFromFile(const std::string& path, bool report)
{
    Clear();
    std::vector<char> data;
    if (!ReadDataFile(path, data)) {
        if (report)
            ShowNotice("打开配置文件[" + path + "]失败！", "错误提示");
        return false;
    }
    if (!OpenFromMemory(data.data(), data.data() + data.size(), path)) {
        if (report)
            ShowNotice("配置文件[" + path + "]格式不对！", "错误提示");
        return false;
    }
    return true;
}

bool CDBCFile::OpenFromResource(const std::string& path, bool /*report*/)
{
    Clear();
    IDataResourceOpener* opener = ResourceOpener();
    std::string name = FileNamePart(path);
    std::vector<char> data;
    if (opener == nullptr || name.empty() || !opener->ReadResource(name, data))
        return false;
    return OpenFromMemory(data.data(), data.data() + data.size(), name);
}

const DBCCell* CDBCFile::FindByKey(std::int32_t key) const
{
    auto it = m_KeyIndex.find(key);
    return it == m_KeyIndex.end() ? nullptr : it->second;
}

const DBCCell* CDBCFile::GetField(std::int32_t record, std::int32_t column) const
{
    std::int64_t index = std::int64_t{record} * m_nColumnCount + column;
    if (index < 0 || index >= static_cast<std::int64_t>(m_Cells.size()))
        return nullptr;
    return &m_Cells[static_cast<std::size_t>(index)];
}

const DBCCell* CDBCFile::FindRecord(std::int32_t column, const DBCCell& value) const
{
    if (column < 0 || column >= m_nColumnCount)
        return nullptr;
    const std::int32_t type = m_ColumnTypes[static_cast<std::size_t>(column)];
    for (std::int32_t r = 0; r < m_nRecordCount; ++r) {
        const DBCCell* record = &m_Cells[static_cast<std::size_t>(r) * m_nColumnCount];
        const DBCCell& cell = record[column];
        bool equal = false;
        switch (type) {
        case DBC_INT:
            equal = cell.nValue == value.nValue;
            break;
        case DBC_FLOAT:
            equal = cell.fValue == value.fValue;
            break;
        default:
            equal = value.pString != nullptr && std::strcmp(cell.pString, value.pString) == 0;
            break;
        }
        if (equal)
            return record;
    }
    return nullptr;
}

IDataResourceOpener* SetDataResourceOpener(IDataResourceOpener* opener)
{
    IDataResourceOpener* previous = ResourceOpener();
    ResourceOpener() = opener;
    return previous;
}

CFolderResourceOpener::CFolderResourceOpener(std::string folder) : m_Folder(std::move(folder)) {}

bool CFolderResourceOpener::ReadResource(const std::string& name, std::vector<char>& data)
{
    // One plain file name of the folder: no separator ("\\" or "/" outside a double-byte
    // character), no "." or "..".
    if (name.empty() || FindLastPathSeparator(name) != std::string::npos || name == "." || name == "..")
        return false;
    return ReadDataFile(m_Folder + "/" + name, data);
}

bool ReadDataFile(const std::string& path, std::vector<char>& data)
{
    data.clear();
    std::string content;
    if (win32::ReadWholeFile(win32::ToNativePath(path), content) != 0)
        return false;
    data.assign(content.begin(), content.end());
    return true;
}
