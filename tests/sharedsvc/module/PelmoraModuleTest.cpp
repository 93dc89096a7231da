// libPelmora.so as the program meets it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

// The library's defined dynamic symbols, demangled.
std::set<std::string> ExportedSymbols()
{
    std::set<std::string> names;
    const std::string command = std::string(PELMORA_NM) + " -D -C --defined-only " + PELMORA_LIBRARY;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    if (!pipe)
        return names;
    char line[4096];
    while (std::fgets(line, sizeof(line), pipe.get()) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        // "address type name"
        std::istringstream in(text);
        std::string address, type;
        in >> address >> type;
        std::string name;
        std::getline(in >> std::ws, name);
        if (!name.empty())
            names.insert(name);
    }
    return names;
}

bool BelongsToTheExports(const std::string& name)
{
    static const char* const kClasses[] = {"CBassMusicManager", "CExpression", "CExpressionItem", "CGifViewDlg",
                                           "CResData"};
    if (name == "FilterChatString" || name == "CreateMessageProxy")
        return true;
    for (const char* cls : kClasses) {
        const std::string c(cls);
        if (name.rfind(c + "::", 0) == 0 || name == "vtable for " + c || name == "typeinfo for " + c ||
            name == "typeinfo name for " + c)
            return true;
    }
    return false;
}

TEST(PelmoraModule, ExportsExactlyTheServices)
{
    const std::set<std::string> names = ExportedSymbols();
    ASSERT_FALSE(names.empty()) << "nm found nothing in " << PELMORA_LIBRARY;
    for (const std::string& name : names)
        EXPECT_TRUE(BelongsToTheExports(name)) << "exported but not a service: " << name;
    for (const char* expected :
         {"FilterChatString", "CBassMusicManager::GetInstance()",
          "CBassMusicManager::Play(int, bool)", "CBassMusicManager::RePlay(int, bool)",
          "CBassMusicManager::Pause(int)", "CBassMusicManager::Stop(int)"})
        EXPECT_TRUE(names.count(expected)) << "missing export: " << expected;
}

}  // namespace
