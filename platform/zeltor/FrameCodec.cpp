/*
 * Turns frames into bytes and back. EncodeFrameHeader and AppendFrame build the header-plus-data
 * layout, and DecodeFrameHeader checks it. FrameReader keeps received bytes in one growing buffer
 * between m_begin and m_end. Callers fill it through WriteSpace and Commit (or Append), then call
 * NextFrame until it returns NeedMore. Each frame points into that buffer, so it must be used
 * before the next WriteSpace, which may move the bytes; a bad header latches the reader broken
 * until Reset.
 */
#include "platform/zeltor/FrameCodec.h"

#include "platform/brannic/LittleEndian.h"

#include <cstring>

namespace Zeltor {

namespace {

using LittleEndian::GetU16;
using LittleEndian::GetU32;
using LittleEndian::PutU16;
using LittleEndian::PutU32;

}  // namespace

void EncodeFrameHeader(const FrameHeader& header, std::uint8_t* out)
{
    // Bytes 0 and 1 are fixed markers, main and sub fill bytes 2 to 5, and the data size fills
    // bytes 6 to 9, all little-endian.
    out[0] = kFrameMagic;
    out[1] = kFrameVersion;
    PutU16(out + 2, header.main);
    PutU16(out + 4, header.sub);
    PutU32(out + 6, header.size);
}

HeaderCheck DecodeFrameHeader(const std::uint8_t* in, FrameHeader& header)
{
    if (in[0] != kFrameMagic) return HeaderCheck::BadMagic;
    if (in[1] != kFrameVersion) return HeaderCheck::BadVersion;
    header.main = GetU16(in + 2);
    header.sub = GetU16(in + 4);
    header.size = GetU32(in + 6);
    // On BadSize the header fields are already filled in, so a caller can still report the size it
    // read.
    if (header.size > kMaxFrameData) return HeaderCheck::BadSize;
    return HeaderCheck::Ok;
}

bool AppendFrame(std::vector<std::uint8_t>& out, std::uint16_t main, std::uint16_t sub,
                 const void* data, std::size_t size)
{
    // Checked before resizing, so a rejected frame leaves out untouched; the uint32 cast below
    // cannot truncate because size is at most kMaxFrameData.
    if (size > kMaxFrameData || (size > 0 && data == nullptr)) return false;
    const std::size_t at = out.size();
    out.resize(at + kFrameHeaderSize + size);
    EncodeFrameHeader({main, sub, static_cast<std::uint32_t>(size)}, out.data() + at);
    if (size > 0) std::memcpy(out.data() + at + kFrameHeaderSize, data, size);
    return true;
}

const char* HeaderCheckText(HeaderCheck check)
{
    switch (check) {
    case HeaderCheck::Ok: return "ok";
    case HeaderCheck::BadMagic: return "bad magic byte";
    case HeaderCheck::BadVersion: return "unknown version";
    case HeaderCheck::BadSize: return "data size above 65535";
    }
    return "?";
}

std::span<std::uint8_t> FrameReader::WriteSpace(std::size_t minimum)
{
    // Bytes before m_begin are reclaimed only when the tail lacks room. With a 16384-byte buffer,
    // m_begin 16000, m_end 16380 and minimum 100, the 380 pending bytes move to offset 0.
    if (m_begin == m_end) {
        m_begin = m_end = 0;
    } else if (m_begin > 0 && m_buffer.size() - m_end < minimum) {
        // Move the partial frame to the front before growing.
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_buffer.size() - m_end < minimum) m_buffer.resize(m_end + minimum);
    return {m_buffer.data() + m_end, m_buffer.size() - m_end};
}

void FrameReader::Commit(std::size_t count)
{
    m_end += count;
    if (m_end > m_buffer.size()) m_end = m_buffer.size();
}

void FrameReader::Append(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty()) return;
    auto space = WriteSpace(bytes.size());
    std::memcpy(space.data(), bytes.data(), bytes.size());
    Commit(bytes.size());
}

FrameReader::Result FrameReader::NextFrame(Frame& frame)
{
    if (m_broken) return Result::Broken;
    const std::size_t available = m_end - m_begin;
    if (available < kFrameHeaderSize) return Result::NeedMore;
    FrameHeader header;
    const HeaderCheck check = DecodeFrameHeader(m_buffer.data() + m_begin, header);
    if (check != HeaderCheck::Ok) {
        m_broken = true;
        m_reason = check;
        return Result::Broken;
    }
    // An incomplete frame leaves m_begin where it is, so the same header is decoded again on the
    // next call.
    if (available < kFrameHeaderSize + header.size) return Result::NeedMore;
    frame.header = header;
    frame.data = m_buffer.data() + m_begin + kFrameHeaderSize;
    m_begin += kFrameHeaderSize + header.size;
    return Result::Frame;
}

void FrameReader::Reset()
{
    m_begin = m_end = 0;
    m_broken = false;
    m_reason = HeaderCheck::Ok;
}

}  // namespace Zeltor
