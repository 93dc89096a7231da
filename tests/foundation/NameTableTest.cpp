#include "foundation/NameTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NameTable, HashIgnoresAsciiCase)
{
    // "ab": x = 'a' ^ 'b' = 3, s = 'a' + 'b' = 195, length 2.
    EXPECT_EQ(CNameTable::HashName("ab"), 0x020300C3u);
    EXPECT_EQ(CNameTable::HashName("AB"), CNameTable::HashName("ab"));
    EXPECT_EQ(CNameTable::HashName("Section_Main"), CNameTable::HashName("sECTION_mAIN"));
    EXPECT_EQ(CNameTable::HashName(""), 0u);
    EXPECT_NE(CNameTable::HashName("ab"), CNameTable::HashName("abc"));
}

TEST(NameTable, HashReadsBytesAsSignedChars)
{
    // "\xB0" as a signed char is -80: x = s = 0xFFFFFFB0, so the parts overlap in the or.
    EXPECT_EQ(CNameTable::HashName("\xB0"), (1u << 24) | (0xFFFFFFB0u << 16) | 0xFFFFFFB0u);
}

TEST(NameTable, InsertFindAndCase)
{
    CNameTable table;
    int a = 0, b = 0;
    const auto va = reinterpret_cast<CNameTable::Value>(&a);
    const auto vb = reinterpret_cast<CNameTable::Value>(&b);
    EXPECT_EQ(table.Insert("Main", va), CNameTable::HashName("main"));
    EXPECT_EQ(table.Insert("服务器", vb), CNameTable::HashName("服务器"));
    EXPECT_EQ(table.Find("MAIN"), va);
    EXPECT_EQ(table.Find("main"), va);
    EXPECT_EQ(table.Find("服务器"), vb);
    EXPECT_EQ(table.Find("absent"), 0u);
    EXPECT_EQ(table.Find(nullptr), 0u);
    EXPECT_EQ(table.Insert(nullptr, va), 0u);
}

TEST(NameTable, NamesWithOneHashShareABucketAndAreToldApart)
{
    CNameTable table;
    // "ab" and "ba" have the same length, xor and sum.
    ASSERT_EQ(CNameTable::HashName("ab"), CNameTable::HashName("ba"));
    table.Insert("ab", 1);
    table.Insert("ba", 2);
    const CNameTable::Bucket* bucket = table.FindBucket(CNameTable::HashName("ab"));
    ASSERT_NE(bucket, nullptr);
    EXPECT_EQ(bucket->size(), 2u);
    EXPECT_EQ(table.FindBucket("BA"), bucket);
    EXPECT_EQ(table.Find("ab"), 1u);
    EXPECT_EQ(table.Find("ba"), 2u);
    EXPECT_EQ(table.FindBucket("zz"), nullptr);

    // Two GBK characters whose trail bytes differ only like 'A' and 'a' hash alike but are
    // different names.
    table.Insert("\x81\x41", 3);
    EXPECT_EQ(table.Find("\x81\x41"), 3u);
    EXPECT_EQ(table.Find("\x81\x61"), 0u);
}

TEST(NameTable, DuplicatesAreRefusedUnlessAllowed)
{
    CNameTable table;
    EXPECT_NE(table.Insert("key", 5), 0u);
    EXPECT_EQ(table.Insert("KEY", 6), 0u);
    EXPECT_EQ(table.Find("key"), 5u);

    // A name present with the value 0 counts as absent.
    EXPECT_NE(table.Insert("zero", 0), 0u);
    EXPECT_NE(table.Insert("zero", 7), 0u);

    table.SetAllowDuplicates(true);
    EXPECT_NE(table.Insert("key", 6), 0u);
    EXPECT_EQ(table.Find("key"), 5u);  // the first entry wins
    EXPECT_EQ(table.FindBucket("key")->size(), 2u);
}

TEST(NameTable, RemoveAndClear)
{
    CNameTable table;
    table.Insert("one", 1);
    table.Insert("two", 2);
    EXPECT_TRUE(table.Remove("ONE"));
    EXPECT_FALSE(table.Remove("one"));
    EXPECT_EQ(table.Find("one"), 0u);
    EXPECT_EQ(table.FindBucket("one"), nullptr);
    EXPECT_EQ(table.Find("two"), 2u);
    table.Clear();
    EXPECT_EQ(table.Find("two"), 0u);
    EXPECT_NE(table.Insert("two", 3), 0u);
}

}  // namespace
