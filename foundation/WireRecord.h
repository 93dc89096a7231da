// The fixed records of requests and replies, read and written field by field in
// little-endian order. No record is ever copied to or from the wire as a struct.
//
// CRecordReader reads a received body from its start. A read that would pass the end of
// the body makes the reader bad for good: it answers 0 (or "") from then on, so a handler
// reads its fields straight through and checks Ok() once at the end.
//
// Texts on the wire are fixed-width GBK fields that should end in a zero but may not: a
// text is read up to its first zero inside its field (or the whole field when it has none)
// and is always handed out NUL-ended, cut on a character boundary when the destination is
// smaller.
//
// CRecordWriter builds a record in order, zero-filling every byte it does not set, and
// appends packet fields (foundation/PacketFields.h) behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/brannic/LittleEndian.h"

// Copies the text at the start of `src` (`srcSize` bytes, read up to the first zero) into
// `dst` (`dstSize` bytes): at most dstSize - 1 bytes, never half a double-byte character,
// then zero-filled to the end. Returns the length copied. Nothing happens when dst is null
// or dstSize is 0.
std::size_t CopyWireText(char* dst, std::size_t dstSize, const void* src, std::size_t srcSize);

template <std::size_t N>
std::size_t CopyWireText(char (&dst)[N], const void* src, std::size_t srcSize)
{
    return CopyWireText(dst, N, src, srcSize);
}

class CRecordReader;
class CRecordWriter;

// A text kept in a char array one byte longer than its wire field of N - 1 bytes.
template <std::size_t N>
void ReadWireField(CRecordReader& in, char (&out)[N]);
template <std::size_t N>
void WriteWireField(CRecordWriter& out, const char (&text)[N]);

class CRecordReader {
public:
    CRecordReader(const void* data, std::size_t size)
        : m_data(static_cast<const std::uint8_t*>(data)), m_size(data != nullptr ? size : 0)
    {
    }

    std::uint8_t U8()
    {
        const std::uint8_t* at = Bytes(1);
        return at != nullptr ? at[0] : 0;
    }
    std::uint16_t U16() { return Number<std::uint16_t>(); }
    std::uint32_t U32() { return Number<std::uint32_t>(); }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    std::uint64_t U64() { return Number<std::uint64_t>(); }
    std::int64_t I64() { return static_cast<std::int64_t>(U64()); }

    // A text field of `width` bytes.
    std::string Text(std::size_t width);
    // The same into a char array (see CopyWireText); the array is cleared when the field
    // does not fit in what is left.
    template <std::size_t N>
    void Text(char (&out)[N], std::size_t width)
    {
        const std::uint8_t* field = Bytes(width);
        CopyWireText(out, N, field, field != nullptr ? width : 0);
    }

    // The next `count` bytes (valid while the data is), or null when fewer remain.
    const std::uint8_t* Bytes(std::size_t count)
    {
        if (m_bad || count > m_size - m_pos) {
            m_bad = true;
            return nullptr;
        }
        const std::uint8_t* at = m_data + m_pos;
        m_pos += count;
        return at;
    }
    void Skip(std::size_t count) { Bytes(count); }

    bool Ok() const { return !m_bad; }
    std::size_t Offset() const { return m_pos; }
    std::size_t Remaining() const { return m_bad ? 0 : m_size - m_pos; }
    // The bytes after the ones read (for the packet fields behind a record).
    const std::uint8_t* Rest() const { return m_data + m_pos; }

private:
    template <class T>
    T Number()
    {
        const std::uint8_t* at = Bytes(sizeof(T));
        return at != nullptr ? LittleEndian::Get<T>(at) : 0;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_bad = false;
};

class CRecordWriter {
public:
    CRecordWriter() = default;

    CRecordWriter& U8(std::uint8_t value);
    CRecordWriter& U16(std::uint16_t value);
    CRecordWriter& U32(std::uint32_t value);
    CRecordWriter& I32(std::int32_t value) { return U32(static_cast<std::uint32_t>(value)); }
    CRecordWriter& U64(std::uint64_t value);
    CRecordWriter& I64(std::int64_t value) { return U64(static_cast<std::uint64_t>(value)); }
    // A text field of `width` bytes: at most width - 1 bytes of `text` (null reads as ""),
    // cut on a character boundary, then zeros to the end of the field.
    CRecordWriter& Text(const char* text, std::size_t width);
    CRecordWriter& Text(const std::string& text, std::size_t width) { return Text(text.c_str(), width); }
    CRecordWriter& Bytes(const void* data, std::size_t count);
    CRecordWriter& Zeros(std::size_t count);

    // Appends one packet field behind what is written. The fields after the record share
    // `capacity` bytes (counted from the first field); a field that would pass it is refused
    // and nothing is written, as CPacketBuilder does.
    bool AddField(std::uint16_t type, const void* data, std::uint16_t size, std::size_t capacity);
    // A text field with its terminating zero.
    bool AddTextField(std::uint16_t type, const std::string& text, std::size_t capacity);

    const std::vector<std::uint8_t>& Data() const { return m_bytes; }
    std::size_t Size() const { return m_bytes.size(); }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_fieldsStart = static_cast<std::size_t>(-1);
};

template <std::size_t N>
void ReadWireField(CRecordReader& in, char (&out)[N])
{
    in.Text(out, N - 1);
}

template <std::size_t N>
void WriteWireField(CRecordWriter& out, const char (&text)[N])
{
    out.Text(text, N - 1);
}
