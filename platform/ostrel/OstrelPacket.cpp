/*
 * Encodes and decodes the channel's fixed little-endian packet layout: 8 address bytes, then an
 * 8-byte head, then the data. DecodePacket checks the length bounds, version and size field, then
 * returns a view into the caller's bytes without copying. ChannelAddress builds a socket address
 * from a channel name, and IsChannelEnd tells a peer's hang-up from an empty packet after a read
 * that gave no bytes.
 */
#include "platform/ostrel/OstrelPacket.h"

#include "platform/brannic/LittleEndian.h"
#include "platform/ostrel/ChannelFolder.h"

#include <cerrno>
#include <cstring>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace ostrel {
namespace {

using LittleEndian::GetU16;
using LittleEndian::GetU32;
using LittleEndian::PutU16;
using LittleEndian::PutU32;

// Writes the reason when asked and yields an empty result for the caller to return.
std::optional<Packet> Refuse(std::string* problem, const char* why)
{
    if (problem != nullptr)
        *problem = why;
    return std::nullopt;
}

}  // namespace

bool EncodePacket(std::vector<std::uint8_t>& bytes, std::uint32_t source, std::uint32_t destination,
                  std::uint16_t main, std::uint16_t sub, const void* data, std::size_t size)
{
    bytes.clear();
    // `bytes` is cleared first, so a refusal leaves it empty. Null data is accepted only with size
    // 0.
    if (size > kMaxData || (size != 0 && data == nullptr))
        return false;
    // For 10 data bytes the packet is 8 + 8 + 10 = 26 bytes.
    bytes.resize(kAddressSize + kHeadSize + size);
    PutU32(&bytes[0], source);
    PutU32(&bytes[4], destination);
    // The size field counts the head and data, 18 in that example. It fits 16 bits because size is
    // at most kMaxData = 16368.
    PutU16(&bytes[8], static_cast<std::uint16_t>(kHeadSize + size));
    PutU16(&bytes[10], kVersion);
    PutU16(&bytes[12], main);
    PutU16(&bytes[14], sub);
    if (size != 0)
        std::memcpy(&bytes[kAddressSize + kHeadSize], data, size);
    return true;
}

std::vector<std::uint8_t> EncodePacket(std::uint32_t source, std::uint32_t destination, std::uint16_t main,
                                       std::uint16_t sub, const void* data, std::size_t size)
{
    std::vector<std::uint8_t> bytes;
    // On refusal the vector stays empty, since the other overload cleared it.
    EncodePacket(bytes, source, destination, main, sub, data, size);
    return bytes;
}

std::optional<Packet> DecodePacket(const std::uint8_t* bytes, std::size_t length, std::string* problem)
{
    if (bytes == nullptr || length < kAddressSize + kHeadSize)
        return Refuse(problem, "shorter than its head");
    if (length > kMaxPacket)
        return Refuse(problem, "longer than a packet may be");
    Packet packet;
    packet.source = GetU32(bytes);
    packet.destination = GetU32(bytes + 4);
    packet.head.wPacketSize = GetU16(bytes + 8);
    packet.head.wVersion = GetU16(bytes + 10);
    packet.head.wMainCmdID = GetU16(bytes + 12);
    packet.head.wSubCmdID = GetU16(bytes + 14);
    if (packet.head.wVersion != kVersion)
        return Refuse(problem, "an unknown version");
    // The size field must equal the length minus the 8 address bytes, so a 26-byte packet needs
    // 18.
    if (packet.head.wPacketSize != length - kAddressSize)
        return Refuse(problem, "its size field disagrees with its length");
    packet.size = static_cast<std::uint16_t>(length - kAddressSize - kHeadSize);
    // Points into `bytes`, so it is valid only as long as those bytes are.
    packet.data = bytes + kAddressSize + kHeadSize;
    return packet;
}

std::uint32_t MainFrameWindowId() { return MakeWindowId(::getpid(), kMainFrameWindow); }

socklen_t ChannelAddress(const win32::CPrivateFolder& folder, const std::string& name, sockaddr_un& address,
                         std::string* problem)
{
    const std::string file = NameInFolder(kChannelPrefix, name);
    // An unusable name zeroes the address, so no stale bytes are left in it.
    if (file.empty()) {
        std::memset(&address, 0, sizeof address);
        if (problem != nullptr)
            *problem = "the name is not usable";
        return 0;
    }
    return folder.SocketAddress(file, address, problem);
}

bool IsChannelEnd(int fd)
{
    // A timeout of 0 makes this a check that never waits. EINTR is retried by the loop below.
    pollfd entry{fd, POLLIN | POLLRDHUP, 0};
    int ready;
    while ((ready = ::poll(&entry, 1, 0)) < 0 && errno == EINTR) {
    }
    // Not hung up: the read was an empty packet of a peer that is still there.
    if (ready <= 0 || (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0)
        return false;
    // Hung up, but a packet with bytes still waits: the read was an empty packet before it.
    int waiting = 0;
    // Hung up with no bytes waiting, or an ioctl failure, both count as the end.
    return ::ioctl(fd, SIOCINQ, &waiting) != 0 || waiting == 0;
}

}  // namespace ostrel
