// Data tables: the lobby's fixed game data (items, tasks, help texts, titles, message
// texts) as tab-separated text tables or the same tables in a compact binary form.
//
// A table keeps its records as rows of typed cells, every text once in a string pool, and
// an index of the records by the integer in their first column. Callers get a pointer to a
// record's first cell and read the cell of column n (counted from 1) at [n - 1].
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One cell. The member of the column's type holds the value; the other two hold 0 and "",
// so a caller that reads a cell by the wrong type (a damaged or foreign table) gets an empty
// value, never a number taken for a pointer. String cells point straight into the pool.
struct DBCCell {
    std::int32_t nValue = 0;
    float fValue = 0.0f;
    const char* pString = "";
};

enum DBCColumnType : std::int32_t {
    DBC_INT = 0,
    DBC_FLOAT = 1,
    DBC_STRING = 2,
};

class CDBCFile {
public:
    // Binary tables begin with this little-endian word.
    static constexpr std::uint32_t kBinaryMagic = 0xDDBBCC00u;

    explicit CDBCFile(std::uint32_t tableId);
    virtual ~CDBCFile();

    CDBCFile(const CDBCFile&) = delete;
    CDBCFile& operator=(const CDBCFile&) = delete;

    // Parses [data, end): the binary form when it begins with the magic, else the text
    // form. On failure the table is left empty. `fileName` names the table in the log.
    bool OpenFromMemory(const char* data, const char* end, const std::string& fileName);

    // Reads the whole file (a program-text path) and parses it. With `report`, a file that does
    // not open or does not parse is shown to the user.
    bool OpenFromFile(const std::string& path, bool report);

    // Opens the file-name part of `path` through the resource opener (the GUI resource
    // group); shows nothing.
    bool OpenFromResource(const std::string& path, bool report);

    // Drops every record.
    void Clear();

    // The first cell of the record whose first column holds `key`, or null.
    virtual const DBCCell* FindByKey(std::int32_t key) const;
    // The cell record * columns + column, or null when out of range.
    virtual const DBCCell* GetField(std::int32_t record, std::int32_t column) const;
    // The first cell of the first record whose cell in `column` (0-based) equals `value`
    // (integer, exact float or text equality by the column's type), or null.
    virtual const DBCCell* FindRecord(std::int32_t column, const DBCCell& value) const;

    std::int32_t GetRecordCount() const { return m_nRecordCount; }
    std::int32_t GetColumnCount() const { return m_nColumnCount; }
    std::uint32_t GetTableId() const { return m_nTableId; }
    const std::vector<std::int32_t>& GetColumnTypes() const { return m_ColumnTypes; }

private:
    // On failure `problem` says what broke the table (for the log).
    bool ParseText(const char* data, const char* end, std::string& problem);
    bool ParseBinary(const unsigned char* data, std::size_t size);
    void BuildIndex(const std::string& fileName);

    std::uint32_t m_nTableId;
    std::vector<std::int32_t> m_ColumnTypes;
    std::int32_t m_nRecordCount = 0;
    std::int32_t m_nColumnCount = 0;
    std::vector<DBCCell> m_Cells;
    std::unique_ptr<char[]> m_pStringPool;
    std::size_t m_nStringPoolSize = 0;
    std::unordered_map<std::int32_t, const DBCCell*> m_KeyIndex;
    std::int32_t m_nIndexColumn = -1;
};

// Where tables "from the GUI resource group" come from. The 3D set-up installs one over
// the engine's resource groups; tests install one over a folder.
class IDataResourceOpener {
public:
    virtual ~IDataResourceOpener() = default;
    // Reads the resource `name` (a bare file name) whole into `data`; false when there is
    // no such resource.
    virtual bool ReadResource(const std::string& name, std::vector<char>& data) = 0;
};

// Installs the opener used by OpenFromResource (null: no resources); returns the previous.
IDataResourceOpener* SetDataResourceOpener(IDataResourceOpener* opener);

// An opener that reads resources as files of one folder (a program-text path).
class CFolderResourceOpener : public IDataResourceOpener {
public:
    explicit CFolderResourceOpener(std::string folder);
    bool ReadResource(const std::string& name, std::vector<char>& data) override;

private:
    std::string m_Folder;
};

// Reads a whole file (a program-text path); false when it cannot be opened or read.
bool ReadDataFile(const std::string& path, std::vector<char>& data);
