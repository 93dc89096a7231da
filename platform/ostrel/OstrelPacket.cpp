#include "platform/ostrel/OstrelPacket.h"

#include "foundation/LittleEndian.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace ostrel {
namespace {

using LittleEndian::GetU16;
using LittleEndian::GetU32;
using LittleEndian::PutU16;
using LittleEndian::PutU32;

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
    if (size > kMaxData || (size != 0 && data == nullptr))
        return false;
    bytes.resize(kAddressSize + kHeadSize + size);
    PutU32(&bytes[0], source);
    PutU32(&bytes[4], destination);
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
    if (packet.head.wPacketSize != length - kAddressSize)
        return Refuse(problem, "its size field disagrees with its length");
    packet.size = static_cast<std::uint16_t>(length - kAddressSize - kHeadSize);
    packet.data = bytes + kAddressSize + kHeadSize;
    return packet;
}

std::uint32_t MainFrameWindowId() { return MakeWindowId(::getpid(), kMainFrameWindow); }

socklen_t ChannelAddress(std::uint32_t window, uid_t uid, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The abstract namespace: a leading zero byte, and the name is exactly as long as given.
    const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "tarnwick-ostrel-%u-%08x",
                                     static_cast<unsigned>(uid), window);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(length));
}

}  // namespace ostrel
