// Packet fields: the run of optional, typed fields that follows the fixed record of a
// request or a reply.
//
// Wire layout of one field, little-endian, fields back to back with no padding:
//   u16 data size N | u16 field type | N bytes of data
// A field of type 0 ends a run. A string field carries its text with the terminating zero
// unless its message says otherwise.
//
// CPacketBuilder appends fields to a caller's buffer and refuses, leaving the buffer as it
// was, any field that would not fit. CPacketReader walks the fields of a received buffer and
// never reads a head or data past the received size: a truncated field ends the walk.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/brannic/LittleEndian.h"

// The 4-byte head of one field as the reader hands it out.
struct FieldHead {
    std::uint16_t wDataSize = 0;  // bytes of data after the head
    std::uint16_t wDataType = 0;  // field type; 0 at the end of the run
};

class CPacketBuilder {
public:
    // `buffer` is not owned and must hold `capacity` bytes.
    CPacketBuilder(void* buffer, std::uint16_t capacity)
        : m_buffer(static_cast<unsigned char*>(buffer)), m_capacity(capacity)
    {
    }

    // Appends {size, type, data}. False, with nothing written, when the field would pass
    // the capacity (or data is null while size is not 0). A field that ends exactly at the
    // capacity is accepted.
    bool AddField(const void* data, std::uint16_t size, std::uint16_t type)
    {
        // Summed in 32 bits: used + size + 4 can pass 65535.
        const std::uint32_t end = std::uint32_t{m_used} + size + kHeadSize;
        if (end > m_capacity || (size != 0 && data == nullptr))
            return false;
        unsigned char* out = m_buffer + m_used;
        LittleEndian::PutU16(out, size);
        LittleEndian::PutU16(out + 2, type);
        if (size != 0)
            std::memcpy(out + kHeadSize, data, size);
        m_used = static_cast<std::uint16_t>(end);
        return true;
    }

    // Bytes written so far.
    std::uint16_t GetDataSize() const { return m_used; }

    static constexpr std::uint16_t kHeadSize = 4;

private:
    unsigned char* m_buffer;
    std::uint16_t m_capacity;
    std::uint16_t m_used = 0;
};

class CPacketReader {
public:
    // `data` is not owned and must hold `size` bytes.
    CPacketReader(const void* data, std::uint16_t size)
        : m_data(static_cast<const unsigned char*>(data)), m_size(size)
    {
    }

    // Fills `head` with the next field's head and returns its data, or null for a field of
    // size 0 (the head then keeps its non-zero type). At the end of the run the head is
    // zeroed and the result is null; that is the case when fewer than 4 bytes remain, when
    // the field's data would pass the received size, or when the field's type is 0. The
    // position then stays where it is, so every later call ends the same way.
    const void* GetNextField(FieldHead& head)
    {
        const std::uint32_t pos = m_pos;
        if (pos + kHeadSize > m_size) {
            head = FieldHead{};
            return nullptr;
        }
        const unsigned char* in = m_data + pos;
        const std::uint16_t size = LittleEndian::GetU16(in);
        const std::uint16_t type = LittleEndian::GetU16(in + 2);
        const std::uint32_t end = pos + kHeadSize + size;
        if (end > m_size || type == 0) {
            head = FieldHead{};
            return nullptr;
        }
        head.wDataSize = size;
        head.wDataType = type;
        m_pos = end;
        return size != 0 ? in + kHeadSize : nullptr;
    }

    // Bytes consumed so far (the offset of the next head).
    std::uint16_t GetPosition() const { return static_cast<std::uint16_t>(m_pos); }

    static constexpr std::uint16_t kHeadSize = 4;

private:
    const unsigned char* m_data;
    std::uint32_t m_size;     // received bytes (at most 65535)
    std::uint32_t m_pos = 0;  // offset of the next head
};
