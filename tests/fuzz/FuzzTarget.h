// A fuzz target: the bytes of one input, fed to the place where outside input reaches the
// program. A target file says
//
//     TARNWICK_FUZZ_TARGET(name)
//     {
//         ... use `data` and `size` ...
//     }
//
// In the fuzzers' build (clang, TARNWICK_FUZZER) this is the libFuzzer entry; in the
// project's own build the function is registered by name, so test_fuzz_regressions can
// replay the inputs in regressions/NAME/ through the very same code.
//
// A target gives every input a fresh object to work on, leaves nothing behind that the next
// input could see, and lets a fault show: it catches nothing the program itself would not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

using TargetFunction = void (*)(const std::uint8_t* data, std::size_t size);

// Names a target for the regression replay; the function is returned when it was known.
bool RegisterTarget(std::string_view name, TargetFunction function);
TargetFunction FindTarget(std::string_view name);
std::vector<std::string> TargetNames();

}  // namespace fuzz

#ifdef TARNWICK_FUZZER
#define TARNWICK_FUZZ_TARGET(name)                                                            \
    static void FuzzOne_##name(const std::uint8_t* data, std::size_t size);                   \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)          \
    {                                                                                         \
        FuzzOne_##name(data, size);                                                           \
        return 0;                                                                             \
    }                                                                                         \
    static void FuzzOne_##name(const std::uint8_t* data, std::size_t size)
#else
#define TARNWICK_FUZZ_TARGET(name)                                                            \
    static void FuzzOne_##name(const std::uint8_t* data, std::size_t size);                   \
    [[maybe_unused]] static const bool kRegistered_##name =                                   \
        fuzz::RegisterTarget(#name, &FuzzOne_##name);                                         \
    static void FuzzOne_##name(const std::uint8_t* data, std::size_t size)
#endif
