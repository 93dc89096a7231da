// The bytes of a wire record placed by the offsets its layout gives: a zeroed buffer of
// the record's size, each value written little-endian at its offset. Tests pin a reader to
// the layout itself with it, never to the writer that shares the reader's code, so a field
// moved consistently on both sides is still caught.
//
//   testsupport::WireLayout offer(64);
//   offer.I64(0, 1709251200).U32(8, 7).Text(32, "卖家");
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "platform/brannic/LittleEndian.h"

namespace testsupport {

struct WireLayout {
    explicit WireLayout(std::size_t size) : bytes(size, 0) {}

    WireLayout& U8(std::size_t at, std::uint8_t v) { return Put(at, v, 1); }
    WireLayout& U16(std::size_t at, std::uint16_t v) { return Put(at, v, 2); }
    WireLayout& U32(std::size_t at, std::uint32_t v) { return Put(at, v, 4); }
    WireLayout& I32(std::size_t at, std::int32_t v) { return Put(at, static_cast<std::uint32_t>(v), 4); }
    WireLayout& I64(std::size_t at, std::int64_t v) { return Put(at, static_cast<std::uint64_t>(v), 8); }
    WireLayout& F64(std::size_t at, double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return Put(at, bits, 8);
    }
    // The text's bytes as they are, without a zero after them.
    WireLayout& Text(std::size_t at, const std::string& text)
    {
        EXPECT_LE(at + text.size(), bytes.size()) << "text at " << at;
        if (at + text.size() <= bytes.size())
            std::memcpy(bytes.data() + at, text.data(), text.size());
        return *this;
    }
    // Another record after this one.
    WireLayout& Then(const WireLayout& next)
    {
        bytes.insert(bytes.end(), next.bytes.begin(), next.bytes.end());
        return *this;
    }

    std::vector<std::uint8_t> bytes;

private:
    WireLayout& Put(std::size_t at, std::uint64_t v, std::size_t width)
    {
        EXPECT_LE(at + width, bytes.size()) << "field at " << at;
        std::uint8_t field[8];
        LittleEndian::PutU64(field, v);
        for (std::size_t i = 0; i < width && at + i < bytes.size(); ++i)
            bytes[at + i] = field[i];
        return *this;
    }
};

}  // namespace testsupport
