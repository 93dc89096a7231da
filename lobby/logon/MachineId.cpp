/*
 * Builds a lower-case hexadecimal machine identifier from the link-layer addresses of the network
 * adapters. GetMachineId gathers the addresses with getifaddrs and passes them, with the current
 * time and tick count, to MakeMachineIdText, which prints every byte in turn and falls back to the
 * time and tick only when no address was found.
 */
#include "lobby/logon/MachineId.h"

#include "platform/win32/Tick.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>

namespace {

void AppendHexByte(std::string& text, std::uint8_t byte)
{
    // Room for two hex digits and the NUL. "%x" prints 0x05 as "5", so the bytes 0x00 0x1a give
    // "01a".
    char digits[3];
    std::snprintf(digits, sizeof digits, "%x", byte);
    text += digits;
}

}  // namespace

std::string MakeMachineIdText(const std::vector<std::vector<std::uint8_t>>& addresses, std::uint32_t now,
                              std::uint32_t tick)
{
    std::string text;
    for (const auto& address : addresses) {
        for (std::uint8_t byte : address)
            AppendHexByte(text, byte);
    }
    if (text.empty()) {
        for (std::uint32_t word : {now, tick}) {
            // Byte i is (word >> 8i) & 0xFF, lowest first: now = 0x01020304 gives "4321".
            for (int i = 0; i < 4; ++i)
                AppendHexByte(text, static_cast<std::uint8_t>(word >> (8 * i)));
        }
    }
    return text;
}

std::vector<std::vector<std::uint8_t>> GetAdapterAddresses()
{
    std::vector<std::vector<std::uint8_t>> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return addresses;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // Only AF_PACKET entries carry hardware addresses; loopback adapters are left out.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        // The stated length is clamped to the size of the sll_addr array.
        const std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof link->sll_addr);
        std::vector<std::uint8_t> address(link->sll_addr, link->sll_addr + length);
        if (std::all_of(address.begin(), address.end(), [](std::uint8_t b) { return b == 0; }))
            continue;
        addresses.push_back(std::move(address));
    }
    // Freed only after every address has been copied out; the early return above has nothing to
    // free.
    freeifaddrs(list);
    return addresses;
}

std::string GetMachineId()
{
    return MakeMachineIdText(GetAdapterAddresses(), static_cast<std::uint32_t>(std::time(nullptr)), GetTickCount());
}
