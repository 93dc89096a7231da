// The copy-data channel's packets and addresses, shared by both ends (the lobby's receive
// and send objects, CopyData.h, and the game program's connection, ChannelClient.h).
//
// A channel is an AF_UNIX SOCK_SEQPACKET socket, one per receiving window, bound to the
// name "channel-<hash of the channel name>" in this user's private folder (ChannelFolder.h),
// never to an abstract name, which any local user could list and take. The receiving window
// chooses the name and tells it to the program it starts (a room names its channel by its
// room token). One packet is one copy-data message, little-endian:
//
//   +0  u32 source window id      +4  u32 destination window id
//   +8  u16 packet size (8 + data size)   +10 u16 version (1)
//   +12 u16 main id               +14 u16 sub id
//   +16 data (at most kMaxData bytes)
//
// Bytes 8 to 15 are the head a receiver's sink gets: the main id at its byte 4 and the sub
// id at its byte 6. A packet whose size field, version or length disagree is dropped
// whole; nothing of it reaches a sink.
//
// Window ids are numbers both ends agree on. The lobby's are its process id shifted left by
// 8 with a small number below: 1 the main frame, 2 to 255 the receiving windows (rooms).
// A game program uses its own top-level window's id (an X11 window id).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <vector>

#include "platform/win32/PrivateFolder.h"

namespace ostrel {

inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::size_t kAddressSize = 8;
inline constexpr std::size_t kHeadSize = 8;
inline constexpr std::size_t kMaxPacket = 16384;
inline constexpr std::size_t kMaxData = kMaxPacket - kAddressSize - kHeadSize;

// The head of a copy-data message as a sink gets it.
struct IPC_Head {
    std::uint16_t wPacketSize = 0;  // head and data
    std::uint16_t wVersion = kVersion;
    std::uint16_t wMainCmdID = 0;
    std::uint16_t wSubCmdID = 0;
};

struct Packet {
    std::uint32_t source = 0;
    std::uint32_t destination = 0;
    IPC_Head head;
    const std::uint8_t* data = nullptr;  // inside the decoded bytes
    std::uint16_t size = 0;
};

// The packet's bytes; empty when the data is larger than kMaxData.
std::vector<std::uint8_t> EncodePacket(std::uint32_t source, std::uint32_t destination, std::uint16_t main,
                                       std::uint16_t sub, const void* data, std::size_t size);
// The same into `packet`, whose storage is reused; false (and `packet` empty) when the data
// is too large.
bool EncodePacket(std::vector<std::uint8_t>& packet, std::uint32_t source, std::uint32_t destination,
                  std::uint16_t main, std::uint16_t sub, const void* data, std::size_t size);
// The packet of `length` received bytes, or nothing (with the reason in `problem`).
std::optional<Packet> DecodePacket(const std::uint8_t* bytes, std::size_t length, std::string* problem = nullptr);

// The lobby's window ids.
constexpr std::uint32_t MakeWindowId(pid_t pid, unsigned number)
{
    return static_cast<std::uint32_t>(pid) << 8 | (number & 0xFFu);
}
constexpr pid_t ProcessOfWindowId(std::uint32_t id) { return static_cast<pid_t>(id >> 8); }
inline constexpr unsigned kMainFrameWindow = 1;
// This process's main frame id.
std::uint32_t MainFrameWindowId();

// The address of the channel `name` in `folder` (ChannelFolder.h), reached through the
// folder's descriptor, which must stay open while the address is used; the length to bind
// or connect with, or 0 (with the reason in `problem`) for a name that is not usable.
socklen_t ChannelAddress(const win32::CPrivateFolder& folder, const std::string& name, sockaddr_un& address,
                         std::string* problem = nullptr);

// After a read of a channel that gave no bytes: true when the other end has closed and
// nothing more waits, false when what was read was a packet of no bytes (a message, which
// the framing refuses, not the end).
bool IsChannelEnd(int fd);

}  // namespace ostrel
