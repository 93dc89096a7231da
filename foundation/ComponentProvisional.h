// Stand-in for the component convention until the loader lands: GUID, IUnknownEx and the
// version rule, in the shapes the loader uses.
#pragma once

#include <cstdint>
#include <cstring>

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};

inline bool IsEqualGUID(const GUID* a, const GUID* b)
{
    return a != nullptr && b != nullptr && std::memcmp(a, b, sizeof(GUID)) == 0;
}

// {92D87E91-5A5B-4A45-8CFD-382FE6B32B0B}
inline constexpr GUID IID_IUnknownEx = {
    0x92D87E91, 0x5A5B, 0x4A45, {0x8C, 0xFD, 0x38, 0x2F, 0xE6, 0xB3, 0x2B, 0x0B}};
inline constexpr std::uint32_t VER_IUnknownEx = 0x01010100;

inline bool IsInterfaceVersionCompatible(std::uint32_t requested, std::uint32_t implemented)
{
    return (requested >> 16) == (implemented >> 16) &&
           ((requested >> 8) & 0xFF) <= ((implemented >> 8) & 0xFF);
}

class IUnknownEx {
public:
    virtual bool IsValid() = 0;
    virtual bool Release() = 0;
    virtual void* QueryInterface(const GUID* iid, std::uint32_t version) = 0;

protected:
    ~IUnknownEx() = default;
};
