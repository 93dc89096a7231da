// A program's end of a window's copy-data channel: it connects to the lobby's receiving
// window by the channel's name (a room's is its room token) and the window's id (which it
// reads from the shared block), writes packets to it and reads the packets the lobby sends
// back on the same connection. Sends wait until the socket takes the packet; reads wait as
// long as asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ostrel/OstrelPacket.h"

namespace ostrel {

class CChannelClient {
public:
    enum class ReadResult { Packet, NothingYet, Closed };

    CChannelClient() = default;
    ~CChannelClient() { Close(); }
    CChannelClient(const CChannelClient&) = delete;
    CChannelClient& operator=(const CChannelClient&) = delete;

    // Connects to this user's channel `name`, whose receiving window is `window`. False (with
    // the reason in `problem`) when there is no private folder, nobody listens there, or the
    // listener runs as another user (then nothing was said to it).
    bool Connect(const std::string& name, std::uint32_t window, std::string* problem = nullptr);
    bool IsConnected() const { return m_fd >= 0; }
    std::uint32_t Window() const { return m_window; }
    // For the program's own loop: readable when a packet waits or the lobby closed.
    int Descriptor() const { return m_fd; }

    // One message from `source` to the connected window; false when the data is too large
    // or the connection is gone.
    bool Send(std::uint32_t source, std::uint16_t main, std::uint16_t sub, const void* data = nullptr,
              std::size_t size = 0);
    // Reads one packet, waiting up to `milliseconds` (0: only what is there, -1: no limit).
    // Its raw bytes (DecodePacket reads them) are Packet() until the next read; a packet of
    // no bytes is a packet too (which DecodePacket refuses), not the end.
    ReadResult Receive(int milliseconds);
    const std::uint8_t* Packet() const { return m_buffer.data(); }
    std::size_t PacketSize() const { return m_length; }

    void Close();

private:
    int m_fd = -1;
    std::uint32_t m_window = 0;
    std::vector<std::uint8_t> m_buffer = std::vector<std::uint8_t>(kMaxPacket + 1);
    std::size_t m_length = 0;
    std::vector<std::uint8_t> m_outgoing;
};

}  // namespace ostrel
