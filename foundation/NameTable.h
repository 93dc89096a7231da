// CNameTable: a case-insensitive table from names to values, bucketed by a cheap hash.
//
// Names are copied. Values are pointer-sized (owners store object pointers as values);
// a value of 0 cannot be told from "absent". Names compare ignoring the case of ASCII
// letters outside double-byte characters.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CNameTable {
public:
    using Value = std::uintptr_t;

    struct Entry {
        std::string name;
        Value value;
    };
    using Bucket = std::vector<Entry>;

    CNameTable() = default;

    // Over the name's bytes, each read as a signed char with ASCII letters lower-cased into
    // an int c: x ^= c, s += c (32-bit, from 0); the hash is (length << 24) | (x << 16) | s.
    // Names that differ only in the case of ASCII letters hash alike.
    static std::uint32_t HashName(const char* name);

    // Adds the name with its value to the bucket of its hash; returns the hash. Returns 0 and
    // adds nothing when the name is present with a non-zero value and duplicates are not
    // allowed (the default). A null name is refused.
    std::uint32_t Insert(const char* name, Value value);

    // The value of the first entry of that name, or 0.
    Value Find(const char* name) const;

    const Bucket* FindBucket(std::uint32_t hash) const;
    const Bucket* FindBucket(const char* name) const;

    // Removes the first entry of that name; false when there is none.
    bool Remove(const char* name);
    void Clear();

    void SetAllowDuplicates(bool allow) { m_allowDuplicates = allow; }
    bool AllowsDuplicates() const { return m_allowDuplicates; }

private:
    std::unordered_map<std::uint32_t, Bucket> m_buckets;
    bool m_allowDuplicates = false;
};
