// libPelmora.so as the program meets it.
#include <gtest/gtest.h>

#include "platform/win32/Component.h"
#include "sharedsvc/MessageProxy.h"
#include "tests/support/ProgramOutput.h"

#include <set>
#include <sstream>
#include <string>

namespace {

// The library's defined dynamic symbols, demangled.
std::set<std::string> ExportedSymbols()
{
    std::set<std::string> names;
    // nm lists only dynamic symbols (-D) that are defined (--defined-only), with names demangled
    // (-C). PELMORA_NM and PELMORA_LIBRARY come from the build.
    std::istringstream lines(testsupport::OutputOf({PELMORA_NM, "-D", "-C", "--defined-only", PELMORA_LIBRARY}));
    for (std::string text; std::getline(lines, text);) {
        // "address type name"
        std::istringstream in(text);
        std::string address, type;
        in >> address >> type;
        std::string name;
        // A demangled name holds spaces, as in "Play(int, bool)", so the rest of the line after
        // the type is taken whole. Lines with fewer fields give an empty name and are skipped.
        std::getline(in >> std::ws, name);
        if (!name.empty())
            names.insert(name);
    }
    return names;
}

// A symbol belongs if it is one of the two free functions, a member of one of the five classes, or
// that class's vtable or typeinfo. The "::" suffix keeps CExpression from also admitting
// CExpressionItem's members.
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
    // Beyond allowing only these, the library must export the two functions and these music
    // manager members with these exact signatures.
    for (const char* expected :
         {"FilterChatString", "CreateMessageProxy", "CBassMusicManager::GetInstance()",
          "CBassMusicManager::Play(int, bool)", "CBassMusicManager::RePlay(int, bool)",
          "CBassMusicManager::Pause(int)", "CBassMusicManager::Stop(int)"})
        EXPECT_TRUE(names.count(expected)) << "missing export: " << expected;
}

class RecordingSink final : public IMessageProxySink {
public:
    std::string reports;
    void OnUserMessage(const char* name, const char* text, COLORREF, int type) override
    {
        reports += std::string(name) + ":" + text + "#" + std::to_string(type) + ";";
    }
    void OnMessage(const char* text, COLORREF, int type) override
    {
        reports += std::string(text) + "#" + std::to_string(type) + ";";
    }
};

// The component loader binds the proxy by module and function name from the program folder.
TEST(PelmoraModule, TheLoaderCreatesTheMessageProxyByName)
{
    // CreateInstance loads the library and binds the factory by name; on failure m_szErrorText
    // says why. CloseInstance ends the instance at the close.
    CMessageProxyHelper helper;
    ASSERT_TRUE(helper.CreateInstance()) << helper.m_szErrorText;
    auto* proxy = static_cast<IMessageProxy*>(helper.GetInterface());
    ASSERT_NE(proxy, nullptr);
    RecordingSink sink;
    proxy->SetMessageSink(&sink);
    EXPECT_FALSE(proxy->HasRichEdit());
    EXPECT_TRUE(proxy->InsertSystemMessage("hello"));
    EXPECT_TRUE(proxy->InsertUserMessage("Tom", "hi", 0, 0));
    EXPECT_FALSE(proxy->InsertUserMessage("Tom", "shit", 0, 0)) << "the shipped word list bans it";
    // The banned message returns false and adds no report, so only two reports remain, with types
    // 4 and 3.
    EXPECT_EQ(sink.reports, "hello#4;Tom:hi#3;");
    EXPECT_TRUE(helper.CloseInstance());
}

}  // namespace
