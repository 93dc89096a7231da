/*
 * Turns dotted IPv4 text into a network-order word, keeps one process-wide pushed server list
 * behind a function-local static, and holds the platform server address in a single 256-byte
 * buffer that the setter overwrites and both functions return.
 */
#include "lobby/ServerAddresses.h"

#include "foundation/WireRecord.h"

#include <cstring>

#include <arpa/inet.h>

std::uint32_t ParseDottedAddress(const char* text)
{
    in_addr address{};
    // Any result of inet_pton other than 1 becomes the 0xFFFFFFFF value, as does a null text.
    if (text == nullptr || inet_pton(AF_INET, text, &address) != 1)
        return 0xFFFFFFFFu;
    return address.s_addr;
}

bool CPushedServerList::Add(const char* dottedAddress)
{
    const std::uint32_t address = ParseDottedAddress(dottedAddress);
    if (address == 0xFFFFFFFFu || address == 0 || m_count >= kCapacity)
        return false;
    m_addresses[m_count++] = address;
    return true;
}

CPushedServerList& GetPushedServerList()
{
    static CPushedServerList list;
    return list;
}

namespace {

char g_serverAddress[256] = "127.0.0.1";

}  // namespace

const char* GetPlatformServerAddress()
{
    return g_serverAddress;
}

const char* SetPlatformServerAddress(const char* address)
{
    CopyWireText(g_serverAddress, address, address != nullptr ? std::strlen(address) : 0);
    return g_serverAddress;
}
