/*
 * Implements the reader's text field and the writer. Each writer method appends to m_bytes and
 * returns *this, so calls chain in record order. Texts pass through CopyWireText, which stops at
 * the first zero, cuts on a GBK character boundary and zero-fills the rest. Packet fields follow
 * the record through CPacketBuilder. m_fieldsStart marks where the first field began, so later
 * fields share one capacity counted from that point.
 */
#include "foundation/WireRecord.h"

#include "foundation/PacketFields.h"
#include "platform/win32/CodePage.h"

#include <algorithm>
#include <cstring>
#include <string_view>

std::size_t CopyWireText(char* dst, std::size_t dstSize, const void* src, std::size_t srcSize)
{
    if (dst == nullptr || dstSize == 0)
        return 0;
    const char* text = static_cast<const char*>(src);
    // A null source counts as empty, so dst ends up all zeros.
    const std::size_t available = text != nullptr ? strnlen(text, srcSize) : 0;
    // A text that fits whole needs no walk for a character boundary.
    const std::size_t n = available < dstSize ? available
                                              : win32::GbkCutLength(std::string_view(text, available), dstSize - 1);
    // This is skipped when nothing is copied, so a null text never reaches memmove.
    if (n != 0)
        std::memmove(dst, text, n);
    std::memset(dst + n, 0, dstSize - n);
    return n;
}

std::string CRecordReader::Text(std::size_t width)
{
    const std::uint8_t* field = Bytes(width);
    if (field == nullptr)
        return {};
    const char* text = reinterpret_cast<const char*>(field);
    // The text stops at the first zero inside the field, or covers the whole width if the field
    // has none.
    return std::string(text, strnlen(text, width));
}

CRecordWriter& CRecordWriter::U8(std::uint8_t value)
{
    m_bytes.push_back(value);
    return *this;
}

CRecordWriter& CRecordWriter::U16(std::uint16_t value)
{
    LittleEndian::AppendU16(m_bytes, value);
    return *this;
}

CRecordWriter& CRecordWriter::U32(std::uint32_t value)
{
    LittleEndian::AppendU32(m_bytes, value);
    return *this;
}

CRecordWriter& CRecordWriter::U64(std::uint64_t value)
{
    LittleEndian::AppendU64(m_bytes, value);
    return *this;
}

CRecordWriter& CRecordWriter::Text(const char* text, std::size_t width)
{
    if (width == 0)
        return *this;
    const std::size_t at = m_bytes.size();
    // The field is zero-filled first and the text copied over it. Giving width as the source size
    // limits strnlen to the field's width.
    m_bytes.resize(at + width, 0);
    CopyWireText(reinterpret_cast<char*>(m_bytes.data() + at), width, text, text != nullptr ? width : 0);
    return *this;
}

CRecordWriter& CRecordWriter::Bytes(const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Null data still writes count bytes, as zeros, so later offsets keep their place.
    if (bytes == nullptr)
        return Zeros(count);
    m_bytes.insert(m_bytes.end(), bytes, bytes + count);
    return *this;
}

CRecordWriter& CRecordWriter::Zeros(std::size_t count)
{
    m_bytes.resize(m_bytes.size() + count, 0);
    return *this;
}

bool CRecordWriter::AddField(std::uint16_t type, const void* data, std::uint16_t size, std::size_t capacity)
{
    // The first AddField call fixes where the fields start. Bytes written after that count against
    // capacity too.
    if (m_fieldsStart == static_cast<std::size_t>(-1))
        m_fieldsStart = m_bytes.size();
    const std::size_t used = m_bytes.size() - m_fieldsStart;
    if (used >= capacity)
        return false;
    const std::size_t room = capacity - used;
    const std::size_t end = m_bytes.size();
    // The builder sees exactly the room it may use, never more than one field's worth.
    const std::size_t window =
        std::min<std::size_t>({room, std::size_t{size} + CPacketBuilder::kHeadSize, 0xFFFF});
    m_bytes.resize(end + window);
    CPacketBuilder builder(m_bytes.data() + end, static_cast<std::uint16_t>(window));
    const bool added = builder.AddField(data, size, type);
    // Trims the vector to what the builder reports, so unused window bytes are not left behind.
    m_bytes.resize(end + builder.GetDataSize());
    return added;
}

bool CRecordWriter::AddTextField(std::uint16_t type, const std::string& text, std::size_t capacity)
{
    // The size including the terminating zero must fit in 16 bits, so a text of 65535 bytes or
    // more is refused before the cast.
    if (text.size() + 1 > 0xFFFF)
        return false;
    return AddField(type, text.c_str(), static_cast<std::uint16_t>(text.size() + 1), capacity);
}
