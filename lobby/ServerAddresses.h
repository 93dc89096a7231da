// Server addresses that the lobby learns while it runs.
//
// The pushed list: the server addresses that the scripts push with "AddRoomServerIP": while the list has
// entries, the log-on, lobby and room connections choose among them instead of the
// configured servers. Up to 200 IPv4 addresses (network order), process-wide, never
// cleared while the program runs. A text that is not a dotted address (or names 0.0.0.0)
// is not added, as it would only make later picks fail; nor is anything past the 200th.
//
// GUI thread only.
#pragma once

#include <cstdint>

class CPushedServerList {
public:
    static constexpr std::uint32_t kCapacity = 200;

    // Appends the address of a dotted text; false when it is none or the list is full.
    bool Add(const char* dottedAddress);
    std::uint32_t Count() const { return m_count; }
    // The address at `index`, 0xFFFFFFFF past the end.
    std::uint32_t At(std::uint32_t index) const { return index < m_count ? m_addresses[index] : 0xFFFFFFFFu; }
    void Clear() { m_count = 0; }

private:
    std::uint32_t m_addresses[kCapacity] = {};
    std::uint32_t m_count = 0;
};

CPushedServerList& GetPushedServerList();

// The platform's server address that the log-on server names (its reply's field 1001),
// "127.0.0.1" until it does; at most 255 bytes are kept, never half a character. The
// shell's global application object hands out the same text.
const char* GetPlatformServerAddress();
const char* SetPlatformServerAddress(const char* address);

// "a.b.c.d" as an IPv4 address in network order (first octet in the lowest byte), or
// 0xFFFFFFFF when the text is not one.
std::uint32_t ParseDottedAddress(const char* text);
