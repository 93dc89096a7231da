// A stand-in for the GIF-control library: "ClientCall" answers value - 1 when the text is
// the lobby's name, else -100.
#include <cstdint>
#include <string>

extern "C" __attribute__((visibility("default"))) std::int32_t ClientCall(std::uint32_t value, const char16_t* text)
{
    if (!text || std::u16string(text) != u"miravelgameclient")
        return -100;
    return static_cast<std::int32_t>(value) - 1;
}
