// The interface of the small module that the component-loader tests load by name
// ("TestComponent.dll", built as libTestComponent.so in the program folder).
#pragma once

#include "platform/win32/Component.h"

// {6B1E33C0-2F4D-4C8A-9E51-7A0D3C2B9F14}
inline constexpr GUID IID_ITestComponent = {
    0x6B1E33C0, 0x2F4D, 0x4C8A, {0x9E, 0x51, 0x7A, 0x0D, 0x3C, 0x2B, 0x9F, 0x14}};
inline constexpr std::uint32_t VER_ITestComponent = 0x01010100;

class ITestComponent : public IUnknownEx {
public:
    virtual int Answer() = 0;

protected:
    ~ITestComponent() = default;
};

// Exports of the module (besides the create functions "CreateTestComponent",
// "CreateNothing" and "CreateThrowing"), looked up by the tests with dlsym.
extern "C" {
using TestComponentCounterFunction = int (*)();  // "TestComponentLiveCount", "TestComponentReleaseCount"
}
