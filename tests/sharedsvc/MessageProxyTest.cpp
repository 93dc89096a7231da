/*
 * Drives the message proxy made by CreateMessageProxy, which writes chat lines into a rich edit
 * and reports each one to a sink. RecordingRichEdit notes every write as a readable string: texts
 * with their colour, known library bitmaps by id, and picture paths relative to the test folder.
 * RecordingSink notes every report. A table of cases runs each call on a fresh proxy with six
 * distinct option colours, so the expected colour shows which option field the proxy used. Further
 * tests cover a proxy without a rich edit, time stamps, the interface id and version checks, and a
 * save-and-load round trip on the real rich edit.
 */
#include "sharedsvc/MessageProxy.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/kavrel/SkinControls.h"
#include "sharedsvc/LibraryBitmap.h"
#include "tests/sharedsvc/WidgetApp.h"
#include "tests/support/TempFolder.h"

namespace {

// Uppercase hex without a prefix or padding, so colour 0x77 appears as "77" in the expectations.
std::string Hex(std::uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%X", v);
    return text;
}

// Notes what is written into it, in order.
class RecordingRichEdit final : public Kavrel::CSkinRichEdit {
public:
    // The folder is the test's temporary folder, cut from picture paths so the expectations do not
    // depend on where it was made.
    explicit RecordingRichEdit(std::string folder) : m_folder(std::move(folder)) {}
    std::vector<std::string> inserts;

    // Text in quotes, then its colour in hex. It returns true so the proxy sees every write
    // succeed.
    bool InsertString(const char* text, std::uint32_t colour) override
    {
        inserts.push_back("'" + std::string(text) + "'@" + Hex(colour));
        return true;
    }
    // The image is compared with each library bitmap the cases expect. In the cases, 9000 opens
    // system messages, 9001 user and whisper messages, 9002 prompts, and 9008 and 9009 typed user
    // messages of types 2 and 1. A null image, written for other types, is noted as "empty
    // bitmap".
    bool InsertImage(const QImage& bitmap) override
    {
        if (bitmap.isNull()) {
            inserts.push_back("empty bitmap");
            return true;
        }
        for (unsigned id : {9000u, 9001u, 9002u, 9008u, 9009u})
            if (bitmap == Pelmora::LoadLibraryBitmap(id)) {
                inserts.push_back("bitmap " + std::to_string(id));
                return true;
            }
        inserts.push_back("other bitmap");
        return true;
    }
    bool InsertImage(const char* path) override
    {
        std::string p(path);
        // rfind with position 0 is a prefix test; only a path that starts with the folder is
        // shortened.
        if (p.rfind(m_folder, 0) == 0)
            p = "<folder>" + p.substr(m_folder.size());
        inserts.push_back("picture " + p);
        return true;
    }

private:
    std::string m_folder;
};

class RecordingSink final : public IMessageProxySink {
public:
    std::vector<std::string> reports;
    // One line per report: name, text, colour in hex and message type.
    void OnUserMessage(const char* name, const char* text, COLORREF colour, int type) override
    {
        reports.push_back("user " + std::string(name) + ": " + text + " @" + Hex(colour) + " #" + std::to_string(type));
    }
    void OnMessage(const char* text, COLORREF colour, int type) override
    {
        reports.push_back(std::string(text) + " @" + Hex(colour) + " #" + std::to_string(type));
    }
};

struct ProxyDeleter {
    // The proxy's lifetime ends through Release, so the smart pointer calls that instead of
    // delete.
    void operator()(IMessageProxy* proxy) const { proxy->Release(); }
};
using ProxyPtr = std::unique_ptr<IMessageProxy, ProxyDeleter>;

ProxyPtr CreateProxy()
{
    // CreateMessageProxy returns void*; it is null for an id or version it does not answer, as the
    // version test below shows.
    return ProxyPtr(static_cast<IMessageProxy*>(CreateMessageProxy(&IID_IMessageProxy, VER_IMessageProxy)));
}

// Differs from all six option colours, so "@77" in an expectation means the caller's colour was
// used.
constexpr COLORREF kText = 0x77;

// result is the call's return value, inserts are the rich edit's writes in order and reports are
// the sink's lines.
struct ProxyCase {
    const char* name;
    std::function<bool(IMessageProxy&)> call;
    bool result;
    std::vector<std::string> inserts;
    std::vector<std::string> reports;
};

// The shipped word list bans "shit" (among others).
const ProxyCase kProxyCases[] = {
    {"letters, emoticon 5, letters", [](auto& p) { return p.InsertMessage("ab/:05cdefg", kText, 0, true); }, true,
     {"'ab'@77", "picture <folder>\\Res\\Chatemotion\\5.gif", "'cdefg'@77", "'\n'@77"},
     {"ab/:05cdefg @77 #3"}},
    {"a code alone is the picture alone", [](auto& p) { return p.InsertMessage("/:01", kText, 0, false); }, true,
     {"picture <folder>\\Res\\Chatemotion\\1.gif"}, {"/:01 @77 #3"}},
    {"slash, colon and one digit at the end stay text",
     [](auto& p) { return p.InsertMessage("x/:7", kText, 0, false); }, true, {"'x/:7'@77"}, {"x/:7 @77 #3"}},
    {"an unknown code stays text and the scan goes on",
     [](auto& p) { return p.InsertMessage("/:71 /:02", kText, 0, false); }, true,
     {"'/:71 '@77", "picture <folder>\\Res\\Chatemotion\\2.gif"}, {"/:71 /:02 @77 #3"}},
    {"two codes back to back", [](auto& p) { return p.InsertMessage("/:70/:10", kText, 0, false); }, true,
     {"picture <folder>\\Res\\Chatemotion\\70.gif", "picture <folder>\\Res\\Chatemotion\\10.gif"},
     {"/:70/:10 @77 #3"}},
    {"texts shorter than a code", [](auto& p) { return p.InsertMessage("/", kText, 0, false); }, true, {"'/'@77"},
     {"/ @77 #3"}},
    {"an empty text with a line feed", [](auto& p) { return p.InsertMessage("", kText, 0, true); }, true,
     {"'\n'@77"}, {" @77 #3"}},
    {"plain messages are not filtered", [](auto& p) { return p.InsertMessage("shit", kText, 0, false); }, true,
     {"'shit'@77"}, {"shit @77 #3"}},
    {"user message", [](auto& p) { return p.InsertUserMessage("Tom", "hi/:03", kText, 0); }, true,
     {"bitmap 9001", "' '@11", "'Tom'@11", "'说：'@11", "'hi'@77", "picture <folder>\\Res\\Chatemotion\\3.gif",
      "'\n'@77"},
     {"user Tom: hi/:03 @55 #3"}},
    {"user message with a banned word", [](auto& p) { return p.InsertUserMessage("Tom", "oh shit", kText, 0); },
     false, {}, {}},
    {"whisper", [](auto& p) { return p.InsertWhisperMessage("Tom", "Ann", "hello", kText, 0); }, true,
     {"bitmap 9001", "' '@11", "'Tom'@11", "'对'@11", "'Ann'@11", "'说：'@11", "'hello'@77", "'\n'@77"},
     {"user Tom: hello @55 #3"}},
    {"whisper with a banned word", [](auto& p) { return p.InsertWhisperMessage("Tom", "Ann", "SHIT", kText, 0); },
     false, {}, {}},
    {"typed user message 2 with a banned word is written masked",
     [](auto& p) { return p.InsertTypedUserMessage("Tom", "shit /:04", kText, 0, 2); }, true,
     {"bitmap 9008", "' '@11", "'Tom'@11", "'说：'@11", "'* '@77", "picture <folder>\\Res\\Chatemotion\\4.gif",
      "'\n'@77"},
     {"* /:04 @55 #2"}},
    {"typed user message 1", [](auto& p) { return p.InsertTypedUserMessage("Tom", "ok", kText, 0, 1); }, true,
     {"bitmap 9009", "' '@11", "'Tom'@11", "'说：'@11", "'ok'@77", "'\n'@77"}, {"ok @55 #3"}},
    {"typed user message of another type", [](auto& p) { return p.InsertTypedUserMessage("Tom", "ok", kText, 0, 7); },
     true, {"empty bitmap", "' '@11", "'Tom'@11", "'说：'@11", "'ok'@77", "'\n'@77"}, {"ok @55 #3"}},
    {"system message", [](auto& p) { return p.InsertSystemMessage("维护 shit"); }, true,
     {"bitmap 9000", "' '@22", "'维护 shit'@33", "'\n'@33"}, {"维护 shit @33 #4"}},
    {"prompt message", [](auto& p) { return p.InsertPromptMessage("注意"); }, true,
     {"bitmap 9002", "' '@22", "'注意'@33", "'\n'@33"}, {"注意 @33 #1"}},
    {"general message with a prefix",
     [](auto& p) { return p.InsertGeneralMessage("开始/:01", kText, 0, true, "公告"); }, true,
     {"'[公告]开始/:01'@77", "'\n'@77"}, {"[公告]开始/:01 @66 #7"}},
    {"general message without a prefix or line feed",
     [](auto& p) { return p.InsertGeneralMessage("shit", kText, 0, false, nullptr); }, true, {"'shit'@77"},
     {"shit @66 #7"}},
    {"append a string", [](auto& p) { return p.AppendString("abc"); }, true, {"''@11", "'abc'@11", "''@11"}, {}},
    {"null texts write nothing",
     [](auto& p) {
         // The calls are joined with ||, so the expected false holds only if every call returns
         // false; evaluation stops at the first call that returns true.
         return p.InsertMessage(nullptr, kText, 0, true) || p.InsertSystemMessage(nullptr) ||
                p.InsertPromptMessage(nullptr) || p.InsertGeneralMessage(nullptr, kText, 0, true, "x") ||
                p.InsertUserMessage("a", nullptr, kText, 0) || p.InsertUserMessage(nullptr, "a", kText, 0) ||
                p.InsertWhisperMessage("a", nullptr, "b", kText, 0) ||
                p.InsertTypedUserMessage(nullptr, "a", kText, 0, 1) || p.AppendString(nullptr);
     },
     false, {}, {}},
};

class MessageProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sharedsvctest::EnsureWidgetApplication();
        proxy = CreateProxy();
        ASSERT_NE(proxy, nullptr);
        // In the cases, 0x11 marks a user's name, 0x22 the space after a system or prompt bitmap,
        // 0x33 system and prompt text, 0x55 user reports and 0x66 general reports.
        tagMessageOption option{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, ""};
        ASSERT_TRUE(proxy->SetMessageOption(&option));
        proxy->SetMessageSink(&sink);
    }

    testsupport::TempFolder folder;
    testsupport::CurrentFolderScope current{folder.Path()};  // the proxy's program folder
    ProxyPtr proxy;
    RecordingSink sink;
};

TEST_F(MessageProxyTest, InsertSequencesAndReports)
{
    // Each case gets a new proxy, so nothing left from an earlier case can change its output. The
    // rich edit and the sink are shared and are cleared only after setup, so just the case's own
    // writes count. SetRichEdit is asserted because a case expecting no writes would otherwise
    // pass with no edit attached.
    RecordingRichEdit edit(folder.Path());
    for (const ProxyCase& c : kProxyCases) {
        SCOPED_TRACE(c.name);
        // A fresh proxy for each case, made in the same folder.
        ProxyPtr fresh = CreateProxy();
        tagMessageOption option{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, "黑体"};
        fresh->SetMessageOption(&option);
        fresh->SetMessageSink(&sink);
        ASSERT_TRUE(fresh->SetRichEdit(&edit));
        edit.inserts.clear();
        sink.reports.clear();
        EXPECT_EQ(c.call(*fresh), c.result);
        EXPECT_EQ(edit.inserts, c.inserts);
        EXPECT_EQ(sink.reports, c.reports);
    }
}

TEST_F(MessageProxyTest, WithoutARichEditOnlyTheReportsRemain)
{
    // With no rich edit, every call that writes into the edit or manages it fails. The message
    // inserts still report to the sink and return true, except a user message with a banned word,
    // which returns false and reports nothing.
    EXPECT_FALSE(proxy->HasRichEdit());
    EXPECT_FALSE(proxy->SetRichEdit(nullptr));
    EXPECT_FALSE(proxy->CleanScreen());
    EXPECT_FALSE(proxy->LoadMessage("x"));
    EXPECT_FALSE(proxy->SaveMessage("x"));
    EXPECT_FALSE(proxy->InsertTime(1));
    EXPECT_FALSE(proxy->AppendString("x"));
    EXPECT_FALSE(proxy->InsertImage(nullptr));
    EXPECT_TRUE(proxy->InsertSystemMessage("s"));
    EXPECT_TRUE(proxy->InsertPromptMessage("p"));
    EXPECT_TRUE(proxy->InsertMessage("m", kText, 0, true));
    EXPECT_TRUE(proxy->InsertUserMessage("u", "t", kText, 0));
    EXPECT_FALSE(proxy->InsertUserMessage("u", "shit", kText, 0));
    EXPECT_EQ(sink.reports, (std::vector<std::string>{"s @33 #4", "p @33 #1", "m @77 #3", "user u: t @55 #3"}));
}

TEST_F(MessageProxyTest, TimeStampAndCallerTextsAreNotWritten)
{
    RecordingRichEdit edit(folder.Path());
    ASSERT_TRUE(proxy->SetRichEdit(&edit));
    EXPECT_TRUE(proxy->HasRichEdit());
    // The stamp is written in the colour passed, 0x99. It is reported as hh:mm:ss in the system
    // colour 0x33 with type 4, the same as a system message.
    ASSERT_TRUE(proxy->InsertTime(0x99));
    ASSERT_EQ(edit.inserts.size(), 1u);
    EXPECT_TRUE(std::regex_match(edit.inserts[0], std::regex("'[0-2][0-9]:[0-5][0-9]:[0-6][0-9]'@99")));
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_TRUE(std::regex_match(sink.reports[0], std::regex("..:..:.. @33 #4")));

    // The filter works on a copy: a caller's read-only text stays as it was.
    static const char kConstant[] = "shit";
    // Type 1 with a banned word still succeeds, and the read-only constant must come back
    // unchanged.
    EXPECT_TRUE(proxy->InsertTypedUserMessage("a", kConstant, kText, 0, 1));
    EXPECT_STREQ(kConstant, "shit");
}

struct VersionCase {
    const GUID* iid;
    std::uint32_t version;
    bool answers;
};

TEST(CreateMessageProxy, AnswersOnlyItsIdsAtCompatibleVersions)
{
    static const GUID kOther = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    // The cases require the first two bytes of the version to equal 01 01 and the third byte to be
    // 00 or 01; the last byte may be anything. An unknown id or a null id is refused even at an
    // accepted version.
    const VersionCase cases[] = {
        {&IID_IMessageProxy, 0x01010100, true}, {&IID_IMessageProxy, 0x010101FF, true},
        {&IID_IMessageProxy, 0x01010000, true}, {&IID_IUnknownEx, 0x01010100, true},
        {&IID_IMessageProxy, 0x01010200, false}, {&IID_IMessageProxy, 0x02010100, false},
        {&IID_IMessageProxy, 0x01020100, false}, {&IID_IMessageProxy, 0x01000100, false},
        {&kOther, 0x01010100, false},           {nullptr, 0x01010100, false},
    };
    // Every answered object must give itself back for IUnknownEx, refuse an unknown id, report
    // itself valid and release with true.
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(Hex(c.version));
        void* answer = CreateMessageProxy(c.iid, c.version);
        EXPECT_EQ(answer != nullptr, c.answers);
        if (answer != nullptr) {
            auto* proxy = static_cast<IMessageProxy*>(answer);
            EXPECT_EQ(proxy->QueryInterface(&IID_IUnknownEx, 0x01010100), answer);
            EXPECT_EQ(proxy->QueryInterface(&kOther, 0x01010100), nullptr);
            EXPECT_TRUE(proxy->IsValid());
            EXPECT_TRUE(proxy->Release());
        }
    }
}

// The real rich edit: text, tags and animated emoticons on screen, saved and loaded.
TEST(MessageProxyOnSkinRichEdit, WritesSavesAndLoadsAChat)
{
    sharedsvctest::EnsureWidgetApplication();
    testsupport::TempFolder folder;
    // The emoticons of the build's program folder.
    const char* programDir = std::getenv("TARNWICK_PROGRAM_DIR");
    ASSERT_NE(programDir, nullptr);
    testsupport::CurrentFolderScope current(programDir);
    ProxyPtr proxy = CreateProxy();
    Kavrel::CSkinRichEdit edit;
    edit.resize(360, 200);
    ASSERT_TRUE(proxy->SetRichEdit(&edit));
    EXPECT_TRUE(proxy->InsertSystemMessage("欢迎进入房间"));
    EXPECT_TRUE(proxy->InsertUserMessage("小明", "你好/:01 /:15 /:33", 0x008000, 0));
    EXPECT_TRUE(proxy->InsertWhisperMessage("小红", "小明", "一起玩吧/:40", 0x800000, 0));
    EXPECT_TRUE(proxy->InsertPromptMessage("对方已离开"));
    const QString shown = edit.toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("小明说：你好"))) << shown.toStdString();
    // Eight images: the system bitmap, the user bitmap with its three emoticons, the whisper
    // bitmap with one emoticon, and the prompt bitmap.
    EXPECT_EQ(edit.document()->toHtml().count(QStringLiteral("<img")), 8);
    if (const char* shot = std::getenv("PELMORA_SCREENSHOT_DIR"))
        edit.grab().save(QString::fromUtf8(shot) + QStringLiteral("/richedit.png"));

    const std::string saved = folder / "chat.html";
    // Saving, clearing and loading the same file must restore exactly the plain text shown before.
    ASSERT_TRUE(proxy->SaveMessage(saved.c_str()));
    ASSERT_TRUE(proxy->CleanScreen());
    EXPECT_TRUE(edit.toPlainText().isEmpty());
    ASSERT_TRUE(proxy->LoadMessage(saved.c_str()));
    EXPECT_EQ(edit.toPlainText(), shown);
    // A missing file cannot be loaded, and a missing picture cannot be inserted.
    EXPECT_FALSE(proxy->LoadMessage((folder / "missing.html").c_str()));
    EXPECT_FALSE(edit.InsertImage((folder / "missing.gif").c_str()));
}

}  // namespace
