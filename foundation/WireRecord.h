// Fixed records of server messages, read and written field by field.
//
// A message's fixed record is a run of little-endian integers, byte blocks and texts in
// fixed-width fields, back to back with no padding. No record is ever copied to or from the
// wire as a C++ struct: CRecordReader takes each field from the received bytes and
// CRecordWriter puts each field into an output buffer.
//
// Bad input: a read that would pass the end of the data marks the reader bad; from then on
// every read gives 0 (texts "", blocks zero-filled) and the position stays where the first
// failed read began, so a handler reads all its fields and checks Good() once at the end.
// A write that would pass the capacity marks the writer bad the same way and writes nothing.
//
// Texts on the wire are GBK in a field of `width` bytes, ended by a zero inside the field
// unless they fill it. Text(out) reads such a field into a char array one byte longer than
// the field: the text up to its first zero, or the whole field less a double-byte character
// that the sender cut in half at its end; always zero-ended, the rest zero-filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/win32/CodePage.h"

// The length of the first n bytes of a GBK text without a double-byte character cut off at
// their end.
inline std::size_t WholeCharacterLength(const char* text, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        if (!win32::IsGbkLeadByte(static_cast<unsigned char>(text[i])))
            ++i;
        else if (i + 1 < n)
            i += 2;
        else
            break;
    }
    return i;
}

class CRecordReader {
public:
    // `data` is not owned and must hold `size` bytes.
    CRecordReader(const void* data, std::size_t size)
        : m_data(static_cast<const unsigned char*>(data)), m_size(data ? size : 0)
    {
    }

    std::uint8_t U8() { return static_cast<std::uint8_t>(Take(1)); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Take(2)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Take(4)); }
    std::uint64_t U64() { return Take(8); }
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    std::int64_t I64() { return static_cast<std::int64_t>(U64()); }

    // Copies the next n bytes; zero-fills `out` when they are not all there.
    void Bytes(void* out, std::size_t n)
    {
        if (!Need(n)) {
            std::memset(out, 0, n);
            return;
        }
        std::memcpy(out, m_data + m_pos, n);
        m_pos += n;
    }

    // Reads a text field of N - 1 bytes into `out` (see the header comment).
    template <std::size_t N>
    void Text(char (&out)[N])
    {
        static_assert(N >= 2, "a text field holds at least one byte");
        Text(out, N - 1);
    }
    // The same with the field width given: `out` holds width + 1 bytes.
    void Text(char* out, std::size_t width)
    {
        if (!Need(width)) {
            std::memset(out, 0, width + 1);
            return;
        }
        const char* field = reinterpret_cast<const char*>(m_data + m_pos);
        const void* zero = std::memchr(field, 0, width);
        const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - field)
                                        : WholeCharacterLength(field, width);  // the sender may have cut it
        std::memcpy(out, field, length);
        std::memset(out + length, 0, width + 1 - length);
        m_pos += width;
    }

    void Skip(std::size_t n)
    {
        if (Need(n))
            m_pos += n;
    }

    bool Good() const { return !m_bad; }
    std::size_t Position() const { return m_pos; }
    std::size_t Remaining() const { return m_size - m_pos; }

private:
    bool Need(std::size_t n)
    {
        if (m_bad || n > m_size - m_pos) {
            m_bad = true;
            return false;
        }
        return true;
    }

    // The next n (1 to 8) bytes as a little-endian number; 0 when they are not all there.
    std::uint64_t Take(std::size_t n)
    {
        if (!Need(n))
            return 0;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < n; ++i)
            value |= static_cast<std::uint64_t>(m_data[m_pos + i]) << (8 * i);
        m_pos += n;
        return value;
    }

    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_bad = false;
};

class CRecordWriter {
public:
    // `buffer` is not owned and must hold `capacity` bytes.
    CRecordWriter(void* buffer, std::size_t capacity)
        : m_data(static_cast<unsigned char*>(buffer)), m_capacity(buffer ? capacity : 0)
    {
    }

    void U8(std::uint8_t value) { Put(value, 1); }
    void U16(std::uint16_t value) { Put(value, 2); }
    void U32(std::uint32_t value) { Put(value, 4); }
    void U64(std::uint64_t value) { Put(value, 8); }
    void I16(std::int16_t value) { U16(static_cast<std::uint16_t>(value)); }
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void I64(std::int64_t value) { U64(static_cast<std::uint64_t>(value)); }

    void Bytes(const void* data, std::size_t n)
    {
        if (Need(n)) {
            std::memcpy(m_data + m_pos, data, n);
            m_pos += n;
        }
    }
    void Zeros(std::size_t n)
    {
        if (Need(n)) {
            std::memset(m_data + m_pos, 0, n);
            m_pos += n;
        }
    }

    // Writes `text` (null: "") into a field of `width` bytes: at most width - 1 bytes of it,
    // cut on a character boundary, then zeros to the end of the field.
    void Text(const char* text, std::size_t width)
    {
        if (width == 0 || !Need(width))
            return;
        const std::size_t length = text ? WholeCharacterLength(text, ::strnlen(text, width - 1)) : 0;
        if (length != 0)
            std::memcpy(m_data + m_pos, text, length);
        std::memset(m_data + m_pos + length, 0, width - length);
        m_pos += width;
    }
    // A text kept in a char array one byte longer than its field (the reader's form).
    template <std::size_t N>
    void Text(const char (&text)[N])
    {
        Text(text, N - 1);
    }

    bool Good() const { return !m_bad; }
    std::size_t Size() const { return m_pos; }

private:
    bool Need(std::size_t n)
    {
        if (m_bad || n > m_capacity - m_pos) {
            m_bad = true;
            return false;
        }
        return true;
    }
    void Put(std::uint64_t value, std::size_t n)
    {
        if (!Need(n))
            return;
        for (std::size_t i = 0; i < n; ++i)
            m_data[m_pos + i] = static_cast<unsigned char>(value >> (8 * i));
        m_pos += n;
    }

    unsigned char* m_data;
    std::size_t m_capacity;
    std::size_t m_pos = 0;
    bool m_bad = false;
};
