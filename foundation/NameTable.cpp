/*
 * Keeps named values in buckets keyed by HashName. Inside a bucket, names that share a hash are
 * told apart by case-insensitive GBK comparison. Insert, Find and Remove each hash the name to
 * reach one bucket and walk it in insertion order.
 */
#include "foundation/NameTable.h"

#include "foundation/StringHelpers.h"

#include <cstring>

std::uint32_t CNameTable::HashName(const char* name)
{
    if (name == nullptr)
        return 0;
    std::uint32_t x = 0;
    std::uint32_t s = 0;
    std::uint32_t length = 0;
    for (const char* p = name; *p != '\0'; ++p, ++length) {
        int c = static_cast<signed char>(*p);
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        x ^= static_cast<std::uint32_t>(c);
        s += static_cast<std::uint32_t>(c);
    }
    // For "Ab" the bytes give x = 0x61 ^ 0x62 = 3 and s = 195, so the hash is (2 << 24) | (3 <<
    // 16) | 195 = 0x020300C3.
    return (length << 24) | (x << 16) | s;
}

std::uint32_t CNameTable::Insert(const char* name, Value value)
{
    if (name == nullptr)
        return 0;
    // Only a non-zero value blocks a duplicate, since Find reports 0 for an entry stored with
    // value 0.
    if (!m_allowDuplicates && Find(name) != 0)
        return 0;
    const std::uint32_t hash = HashName(name);
    m_buckets[hash].push_back(Entry{name, value});
    return hash;
}

CNameTable::Value CNameTable::Find(const char* name) const
{
    const Bucket* bucket = FindBucket(name);
    if (bucket == nullptr)
        return 0;
    for (const Entry& e : *bucket)
        if (GbkCompareNoCase(e.name.c_str(), name) == 0)
            return e.value;
    return 0;
}

const CNameTable::Bucket* CNameTable::FindBucket(std::uint32_t hash) const
{
    const auto it = m_buckets.find(hash);
    return it != m_buckets.end() ? &it->second : nullptr;
}

const CNameTable::Bucket* CNameTable::FindBucket(const char* name) const
{
    return name != nullptr ? FindBucket(HashName(name)) : nullptr;
}

bool CNameTable::Remove(const char* name)
{
    if (name == nullptr)
        return false;
    const auto it = m_buckets.find(HashName(name));
    if (it == m_buckets.end())
        return false;
    Bucket& bucket = it->second;
    for (auto e = bucket.begin(); e != bucket.end(); ++e) {
        if (GbkCompareNoCase(e->name.c_str(), name) == 0) {
            bucket.erase(e);
            // An emptied bucket is dropped, so FindBucket returns null for any hash that has no
            // entries.
            if (bucket.empty())
                m_buckets.erase(it);
            return true;
        }
    }
    return false;
}

void CNameTable::Clear()
{
    m_buckets.clear();
}
