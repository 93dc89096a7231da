// Little-endian integers in byte buffers: the order of every record the lobby sends,
// receives and keeps in its files. Header-only, so that the platform layers and the test
// programs use the same few lines.
//
// Get and Put work on raw bytes the caller has checked to be there; Append grows a byte
// string or vector. The width is always named (the type argument or the function's name),
// never deduced from the value passed.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace LittleEndian {

template <std::unsigned_integral T>
T Get(const void* at)
{
    const auto* bytes = static_cast<const std::uint8_t*>(at);
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>(value | static_cast<T>(T{bytes[i]} << (8 * i)));
    return value;
}

template <std::unsigned_integral T>
void Put(void* at, std::type_identity_t<T> value)
{
    auto* bytes = static_cast<std::uint8_t*>(at);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// `Bytes` is a std::string or a std::vector of bytes.
template <std::unsigned_integral T, class Bytes>
void Append(Bytes& out, std::type_identity_t<T> value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<typename Bytes::value_type>(value >> (8 * i)));
}

inline std::uint16_t GetU16(const void* at) { return Get<std::uint16_t>(at); }
inline std::uint32_t GetU32(const void* at) { return Get<std::uint32_t>(at); }
inline std::uint64_t GetU64(const void* at) { return Get<std::uint64_t>(at); }
// Three bytes, as 24-bit pixels are stored.
inline std::uint32_t GetU24(const void* at)
{
    return GetU16(at) | std::uint32_t{static_cast<const std::uint8_t*>(at)[2]} << 16;
}
inline void PutU16(void* at, std::uint16_t value) { Put<std::uint16_t>(at, value); }
inline void PutU32(void* at, std::uint32_t value) { Put<std::uint32_t>(at, value); }
inline void PutU64(void* at, std::uint64_t value) { Put<std::uint64_t>(at, value); }
template <class Bytes>
void AppendU16(Bytes& out, std::uint16_t value)
{
    Append<std::uint16_t>(out, value);
}
template <class Bytes>
void AppendU32(Bytes& out, std::uint32_t value)
{
    Append<std::uint32_t>(out, value);
}
template <class Bytes>
void AppendU64(Bytes& out, std::uint64_t value)
{
    Append<std::uint64_t>(out, value);
}

}  // namespace LittleEndian
