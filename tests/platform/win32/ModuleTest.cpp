/*
 * Tests the dynamic-library wrappers over the system loader. A plain name goes to the system
 * search, while a Windows-style path ending in .dll is mapped to a lib*.so file in the same
 * folder. Failures set the last error and keep the loader's message as text.
 */
#include "platform/win32/Module.h"

#include "platform/win32/LastError.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using namespace win32;

namespace {

TEST(Module, PlainNameFallsBackToTheSystemSearch)
{
    HMODULE math = LoadLibraryA("libm.so.6");
    ASSERT_NE(math, nullptr) << GetModuleErrorText();
    auto cosine = reinterpret_cast<double (*)(double)>(GetProcAddress(math, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);

    SetLastError(0);
    EXPECT_EQ(GetProcAddress(math, "NoSuchFunction"), nullptr);
    // A missing symbol sets ERROR_PROC_NOT_FOUND, and the error text names that symbol.
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_NE(GetModuleErrorText().find("NoSuchFunction"), std::string::npos) << GetModuleErrorText();
    EXPECT_TRUE(FreeLibrary(math));
}

TEST(Module, BrokenFileReportsWhyItDidNotLoad)
{
    testsupport::TempFolder folder;
    folder.Write("libBroken.so", "not a shared object");
    SetLastError(0);
    // The backslash and .dll name map to folder/libBroken.so. That file exists but does not load,
    // so its own load error is kept.
    const std::string name = folder.Path() + "\\Broken.dll";
    EXPECT_EQ(LoadLibraryA(name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // The text is about the file that is there, not about the fallback name.
    EXPECT_NE(GetModuleErrorText().find(folder.Path() + "/libBroken.so"), std::string::npos)
        << GetModuleErrorText();
}

TEST(Module, NullArgumentsAreRefused)
{
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    EXPECT_EQ(LoadLibraryA(""), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "cos"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
}

}  // namespace
