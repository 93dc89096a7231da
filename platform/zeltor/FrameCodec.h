// Frame codec of the client-socket component: every message on the TCP stream is a fixed
// 10-byte little-endian header followed by its data (docs/protocol.md has the byte layout).
// Shared by the component and the test peers, so both sides speak exactly the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Zeltor {

inline constexpr std::uint8_t kFrameMagic = 0x5A;    // 'Z'
inline constexpr std::uint8_t kFrameVersion = 0x01;
inline constexpr std::size_t kFrameHeaderSize = 10;
inline constexpr std::size_t kMaxFrameData = 65535;

struct FrameHeader {
    std::uint16_t main = 0;
    std::uint16_t sub = 0;
    std::uint32_t size = 0;  // bytes of data after the header
};

enum class HeaderCheck { Ok, BadMagic, BadVersion, BadSize };

// Writes the header for `header` into `out` (kFrameHeaderSize bytes) as given; senders keep
// `header.size` at most kMaxFrameData (only a test peer writes a bad size on purpose).
void EncodeFrameHeader(const FrameHeader& header, std::uint8_t* out);

// Reads a header from `in` (kFrameHeaderSize bytes) and says whether it may be used.
HeaderCheck DecodeFrameHeader(const std::uint8_t* in, FrameHeader& header);

// Appends one whole frame to `out`; false (and nothing appended) when `size` is above
// kMaxFrameData.
bool AppendFrame(std::vector<std::uint8_t>& out, std::uint16_t main, std::uint16_t sub,
                 const void* data, std::size_t size);

const char* HeaderCheckText(HeaderCheck check);

// Cuts a received byte stream into frames. Bytes are read straight into the reader's
// buffer (WriteSpace/Commit); NextFrame hands out frames whose data stays valid until the
// next WriteSpace. After a bad header the reader is broken for good: nothing more is parsed.
class FrameReader {
public:
    struct Frame {
        FrameHeader header;
        const std::uint8_t* data = nullptr;
    };
    enum class Result { Frame, NeedMore, Broken };

    // Room for at least `minimum` more bytes at the end of the buffered data.
    std::span<std::uint8_t> WriteSpace(std::size_t minimum = 16384);
    void Commit(std::size_t count);
    // Copies `bytes` in; the same as WriteSpace + memcpy + Commit.
    void Append(std::span<const std::uint8_t> bytes);

    Result NextFrame(Frame& frame);

    bool IsBroken() const { return m_broken; }
    HeaderCheck BrokenReason() const { return m_reason; }
    // Bytes received but not yet handed out as a frame (a partial frame at the end).
    std::size_t PendingBytes() const { return m_end - m_begin; }
    void Reset();

private:
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_begin = 0;  // first byte not yet handed out
    std::size_t m_end = 0;    // end of the received bytes
    bool m_broken = false;
    HeaderCheck m_reason = HeaderCheck::Ok;
};

}  // namespace Zeltor
