/*
 * Tests CComponentHelper, which loads a module by the name it is given, looks up a named create
 * function, keeps the returned interface and writes a GBK error text on each failure. ModuleProbe
 * holds its own dlopen reference to the same module. That lets the module's exported counters of
 * live objects and releases be read, and makes a surplus free by the helper noticeable.
 * IsModuleLoaded asks the loader without adding a load. The later suites check the interface
 * version rule and full GUID comparison.
 */
#include "platform/win32/Component.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/Folders.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/modules/TestComponent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace {

// The name in Windows form, as callers pass it; the helper resolves it to the shared object below
// in the program folder.
const char kModule[] = "TestComponent.dll";

const std::string kProgramFolder = testsupport::ProgramFolder();

std::string ModulePath() { return kProgramFolder + "/libTestComponent.so"; }

// A reference of the test's own to the module: keeps it loaded so the helper's loads and
// frees can be counted, and reads the module's counters.
class ModuleProbe {
public:
    // The handle stays null if loading fails, which Loaded reports; RTLD_LOCAL keeps the module's
    // symbols out of the global namespace.
    ModuleProbe() : m_handle(::dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~ModuleProbe()
    {
        if (m_handle)
            ::dlclose(m_handle);
    }
    bool Loaded() const { return m_handle != nullptr; }
    int Live() const { return Counter("TestComponentLiveCount"); }
    int Releases() const { return Counter("TestComponentReleaseCount"); }

private:
    int Counter(const char* name) const
    {
        auto f = reinterpret_cast<TestComponentCounterFunction>(::dlsym(m_handle, name));
        // A missing export gives -1, which no expected count matches.
        return f ? f() : -1;
    }
    void* m_handle;
};

// Whether anything still holds the module, without loading it.
bool IsModuleLoaded()
{
    // RTLD_NOLOAD returns a handle only if the module is already resident, and that handle adds a
    // reference, so it is closed at once.
    void* handle = ::dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    ::dlclose(handle);
    return true;
}

using Helper = CComponentHelper<ITestComponent>;

TEST(ComponentHelper, BindsModuleByNameFromProgramFolder)
{
    {
        Helper helper(&IID_ITestComponent, VER_ITestComponent, kModule, "CreateTestComponent");
        EXPECT_EQ(helper.GetInterface(), nullptr);
        ASSERT_TRUE(helper.CreateInstance()) << helper.m_szErrorText;
        EXPECT_STREQ(helper.m_szErrorText, "");
        EXPECT_EQ(helper->Answer(), 42);
        EXPECT_EQ(helper.GetInterface(), helper.operator->());
        EXPECT_TRUE(IsModuleLoaded());
    }
    // Leaving the block destroys the helper; with no other reference, the module must be gone.
    EXPECT_FALSE(IsModuleLoaded()) << "the destructor must free the module";
}

TEST(ComponentHelper, ModuleAsGivenByPathWithBackslashes)
{
    ModuleProbe probe;
    ASSERT_TRUE(probe.Loaded());
    // Module names are the program's text: GBK.
    std::string path = win32::Utf8ToGbk(ModulePath());
    Helper direct(&IID_ITestComponent, VER_ITestComponent, path.c_str(), "CreateTestComponent");
    EXPECT_TRUE(direct.CreateInstance()) << direct.m_szErrorText;

    // A program-folder path joined with a backslash and a .dll name still resolves to the same
    // shared object.
    std::string windowsStyle = win32::Utf8ToGbk(win32::ProgramFolderPath()) + "\\TestComponent.dll";
    Helper inFolder(&IID_ITestComponent, VER_ITestComponent, windowsStyle.c_str(), "CreateTestComponent");
    EXPECT_TRUE(inFolder.CreateInstance()) << inFolder.m_szErrorText;
    // Both helpers made an object in the one module the probe holds, so two are live.
    EXPECT_EQ(probe.Live(), 2);
}

TEST(ComponentHelper, MissingModuleReportsCodeAndLoaderText)
{
    Helper helper(&IID_ITestComponent, VER_ITestComponent, "NoSuchTarnwickModule.dll", "CreateTestComponent");
    EXPECT_FALSE(helper.CreateInstance());
    EXPECT_EQ(helper.GetInterface(), nullptr);
    const std::string text = helper.m_szErrorText;
    // rfind with position 0 only matches at the start, so this checks a prefix; the loader's own
    // text follows it.
    EXPECT_EQ(text.rfind("NoSuchTarnwickModule.dll 加载失败，错误代码：126 ！", 0), 0u) << text;
    // The loader's own text, about the place where the module was expected, in GBK as the rest.
    EXPECT_NE(text.find(win32::Utf8ToGbk(win32::ProgramFolderPath() + "/libNoSuchTarnwickModule.so: ")), std::string::npos)
        << text;
    // Closing a helper that loaded nothing still reports success.
    EXPECT_TRUE(helper.CloseInstance());
}

TEST(ComponentHelper, MissingExportKeepsModuleUntilClosedOnce)
{
    ModuleProbe probe;  // holds one reference: a second free by the helper would unload it
    ASSERT_TRUE(probe.Loaded());
    {
        Helper helper(&IID_ITestComponent, VER_ITestComponent, kModule, "NoSuchExport");
        EXPECT_FALSE(helper.CreateInstance());
        const std::string text = helper.m_szErrorText;
        EXPECT_EQ(text.rfind("TestComponent.dll 组件创建函数 NoSuchExport 不存在，错误代码：127 ！", 0), 0u) << text;
        EXPECT_EQ(helper.GetInterface(), nullptr);
        EXPECT_TRUE(helper.CloseInstance());
        // A second close must be harmless and free nothing more.
        EXPECT_TRUE(helper.CloseInstance());
    }  // and the destructor closes once more
    EXPECT_TRUE(IsModuleLoaded()) << "the helper freed the module more than once";
}

TEST(ComponentHelper, CreateReturningNullIsNotReleased)
{
    ModuleProbe probe;
    Helper helper(&IID_ITestComponent, VER_ITestComponent, kModule, "CreateNothing");
    EXPECT_FALSE(helper.CreateInstance());
    EXPECT_STREQ(helper.m_szErrorText, "TestComponent.dll 组件创建函数 CreateNothing 创建组件失败 ！");
    helper.CloseInstance();
    // No interface came back, so nothing may be released.
    EXPECT_EQ(probe.Releases(), 0);
}

TEST(ComponentHelper, ThrowingCreateFunctionIsContained)
{
    Helper helper(&IID_ITestComponent, VER_ITestComponent, kModule, "CreateThrowing");
    EXPECT_FALSE(helper.CreateInstance());
    // The exception is caught inside CreateInstance and turned into a failure with its own text.
    EXPECT_STREQ(helper.m_szErrorText, "TestComponent.dll 组件创建函数 CreateThrowing 发生了异常错误 ！");
}

TEST(ComponentHelper, CreatingAgainReleasesTheFirstInstance)
{
    ModuleProbe probe;
    Helper helper(&IID_ITestComponent, VER_ITestComponent, kModule, "CreateTestComponent");
    ASSERT_TRUE(helper.CreateInstance());
    // A second create replaces the first object: one release so far and only one live.
    ASSERT_TRUE(helper.CreateInstance());
    EXPECT_EQ(probe.Live(), 1);
    EXPECT_EQ(probe.Releases(), 1);
    helper.CloseInstance();
    EXPECT_EQ(probe.Live(), 0);
    // CloseInstance releases the remaining object and clears the interface.
    EXPECT_EQ(probe.Releases(), 2);
    EXPECT_EQ(helper.GetInterface(), nullptr);
}

struct AskCase {
    const GUID* iid;
    std::uint32_t version;
    bool created;
};

// Lets googletest name each case by the first field of its id and the version in hex.
void PrintTo(const AskCase& c, std::ostream* os)
{
    *os << (c.iid ? std::to_string(c.iid->Data1) : "null") << " version " << std::hex << c.version;
}

class ComponentVersion : public ::testing::TestWithParam<AskCase> {};

// The module answers as the system's modules do; a refused version or id gives the
// "create failed" text and leaves no object behind.
TEST_P(ComponentVersion, ModuleAnswersOnlyCompatibleAsks)
{
    const AskCase& c = GetParam();
    ModuleProbe probe;
    Helper helper(c.iid, c.version, kModule, "CreateTestComponent");
    EXPECT_EQ(helper.CreateInstance(), c.created) << std::hex << c.version;
    EXPECT_EQ(probe.Live(), c.created ? 1 : 0);
    if (!c.created) {
        EXPECT_NE(std::string(helper.m_szErrorText).find("创建组件失败"), std::string::npos);
    }
}

// An id the module does not implement.
const GUID kOtherIid = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};

INSTANTIATE_TEST_SUITE_P(
    Cases, ComponentVersion,
    ::testing::Values(AskCase{&IID_ITestComponent, 0x01010100, true},
                      AskCase{&IID_IUnknownEx, 0x01010100, true},
                      AskCase{&IID_ITestComponent, 0x01010000, true},   // older revision
                      AskCase{&IID_ITestComponent, 0x010101FF, true},   // build byte ignored
                      AskCase{&IID_ITestComponent, 0x01010200, false},  // newer revision
                      AskCase{&IID_ITestComponent, 0x01020100, false},  // other minor
                      AskCase{&IID_ITestComponent, 0x02010100, false},  // other major
                      AskCase{&kOtherIid, 0x01010100, false}, AskCase{nullptr, 0x01010100, false}));

struct VersionRule {
    std::uint32_t requested;
    std::uint32_t implemented;
    bool compatible;
};

void PrintTo(const VersionRule& r, std::ostream* os)
{
    *os << std::hex << r.requested << " asked of " << r.implemented;
}

class InterfaceVersion : public ::testing::TestWithParam<VersionRule> {};

// The rule: the top two bytes must match, the third byte asked may not exceed the one implemented,
// and the low byte is ignored. For example, 0x01010200 asked of 0x01010100 fails because 2 > 1,
// while 0x010101FF passes.
TEST_P(InterfaceVersion, MajorMinorEqualRevisionNotAbove)
{
    const VersionRule& r = GetParam();
    EXPECT_EQ(IsInterfaceVersionCompatible(r.requested, r.implemented), r.compatible)
        << std::hex << r.requested << " asks " << r.implemented;
}

// 0x0101FF00 against 0x0101FE00 fails because 0xFF is compared as 255, not as -1; 0xFF010100 fails
// on the top byte alone.
INSTANTIATE_TEST_SUITE_P(Cases, InterfaceVersion,
                         ::testing::Values(VersionRule{0x01010100, 0x01010100, true},
                                           VersionRule{0x01010000, 0x01010100, true},
                                           VersionRule{0x01010200, 0x01010100, false},
                                           VersionRule{0x01000100, 0x01010100, false},
                                           VersionRule{0x01020100, 0x01010100, false},
                                           VersionRule{0x02010100, 0x01010100, false},
                                           VersionRule{0x010101FF, 0x01010100, true},
                                           VersionRule{0x0101FF00, 0x0101FE00, false},  // bytes unsigned
                                           VersionRule{0x0101FE00, 0x0101FF00, true},
                                           VersionRule{0xFF010100, 0x01010100, false}));

TEST(Guid, ComparesAllSixteenBytes)
{
    GUID a = IID_IUnknownEx;
    EXPECT_TRUE(IsEqualGUID(a, IID_IUnknownEx));
    // Flipping one bit of the last byte must make the ids differ, so no byte is skipped.
    a.Data4[7] ^= 1;
    EXPECT_FALSE(IsEqualGUID(a, IID_IUnknownEx));
    // The pointer form compares false when one side is null.
    EXPECT_FALSE(IsEqualGUID(&IID_IUnknownEx, nullptr));
}

}  // namespace
