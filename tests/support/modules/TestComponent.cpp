// A component module for the loader tests. Its create function follows the rule of the
// system's modules: the object answers QueryInterface for its own id and IUnknownEx when
// the asked version is compatible with 0x01010100, and the object is deleted again when
// the query fails.
#include "tests/support/modules/TestComponent.h"

#include <stdexcept>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int g_live = 0;
int g_releases = 0;

class CTestComponent final : public ITestComponent {
public:
    CTestComponent() { ++g_live; }
    ~CTestComponent() { --g_live; }

    bool IsValid() override { return true; }
    bool Release() override
    {
        ++g_releases;
        delete this;
        return true;
    }
    void* QueryInterface(const GUID* iid, std::uint32_t version) override
    {
        if (!IsInterfaceVersionCompatible(version, VER_ITestComponent))
            return nullptr;
        if (IsEqualGUID(iid, &IID_ITestComponent) || IsEqualGUID(iid, &IID_IUnknownEx))
            return static_cast<ITestComponent*>(this);
        return nullptr;
    }
    int Answer() override { return 42; }
};

}  // namespace

EXPORT void* CreateTestComponent(const GUID* iid, std::uint32_t version)
{
    try {
        auto* component = new CTestComponent();
        void* answer = component->QueryInterface(iid, version);
        if (!answer)
            delete component;
        return answer;
    } catch (...) {
        return nullptr;
    }
}

EXPORT void* CreateNothing(const GUID*, std::uint32_t) { return nullptr; }

// Breaks the rule on purpose: the loader must survive a create function that throws.
EXPORT void* CreateThrowing(const GUID*, std::uint32_t) { throw std::runtime_error("create failed"); }

EXPORT int TestComponentLiveCount() { return g_live; }
EXPORT int TestComponentReleaseCount() { return g_releases; }
