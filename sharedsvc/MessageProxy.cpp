/*
 * Implements the chat display's message proxy. Each Insert call writes into the attached skinned
 * rich edit as picture tags, coloured strings and emoticon pictures, and then reports the text to
 * the optional sink. CreateMessageProxy makes the object and returns its interface, and Release
 * deletes it. The screen and file calls need SetRichEdit first; without it, most Insert calls
 * still reach the sink. User lines pass through the chat word filter first: a plain or whisper
 * line with a banned word is dropped, while a typed line is shown masked. Name, tag and system
 * colours come from the options that SetMessageOption replaces.
 */
#include "sharedsvc/MessageProxy.h"

#include <QImage>

#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <unistd.h>

#include "platform/kavrel/SkinControls.h"
#include "platform/win32/CodePage.h"
#include "sharedsvc/ChatFilter.h"
#include "sharedsvc/Expression.h"
#include "sharedsvc/LibraryBitmap.h"

namespace {

enum : unsigned {
    IDB_SYSTEM_TAG = 9000,
    IDB_USER_ICON = 9001,
    IDB_PROMPT_TAG = 9002,
    IDB_TYPED_USER_2 = 9008,
    IDB_TYPED_USER_1 = 9009,
};

// The process's current folder as GBK (the program folder, which start-up makes current).
std::string CurrentFolder()
{
    // If getcwd fails, for example on a path longer than the buffer, the folder falls back to ".".
    char buffer[4096];
    if (::getcwd(buffer, sizeof(buffer)) == nullptr)
        return ".";
    return win32::Utf8ToGbk(buffer);
}

// Objects are deleted only through Release. The destructor is private, so callers can neither
// delete one nor create one on the stack.
class CMessageProxy final : public IMessageProxy {
public:
    CMessageProxy();

    bool IsValid() override { return true; }
    bool Release() override
    {
        delete this;
        return true;
    }
    void* QueryInterface(const GUID* iid, std::uint32_t version) override;

    bool SetRichEdit(Kavrel::CSkinRichEdit* richEdit) override;
    void SetMessageSink(IMessageProxySink* sink) override { m_pSink = sink; }
    bool SetMessageOption(const tagMessageOption* option) override;
    bool CleanScreen() override;
    bool HasRichEdit() override { return m_pRichEdit != nullptr; }
    bool LoadMessage(const char* path) override;
    bool SaveMessage(const char* path) override;
    bool InsertImage(const QImage* bitmap) override;
    bool InsertTime(COLORREF colour) override;
    bool InsertSystemMessage(const char* text) override;
    bool InsertPromptMessage(const char* text) override;
    bool InsertMessage(const char* text, COLORREF colour, std::uint32_t unused, bool newLine) override;
    bool InsertGeneralMessage(const char* text, COLORREF colour, std::uint32_t unused, bool newLine,
                              const char* prefix) override;
    bool InsertWhisperMessage(const char* name, const char* addressee, const char* text, COLORREF colour,
                              std::uint32_t unused) override;
    bool InsertUserMessage(const char* name, const char* text, COLORREF colour, std::uint32_t unused) override;
    bool InsertTypedUserMessage(const char* name, const char* text, COLORREF colour, std::uint32_t unused,
                                std::uint8_t type) override;
    bool AppendString(const char* text) override;

private:
    ~CMessageProxy() override = default;

    void InsertBitmap(unsigned id) { m_pRichEdit->InsertImage(Pelmora::LoadLibraryBitmap(id)); }
    void InsertString(const std::string& text, COLORREF colour) { m_pRichEdit->InsertString(text.c_str(), colour); }
    // The text with its emoticon codes turned into their pictures.
    void InsertWithExpressions(const std::string& text, COLORREF colour);
    // A user line (a whisper when `addressee` is given), dropped when it holds a banned word.
    bool InsertUserLine(const char* name, const char* addressee, const char* text, COLORREF colour);
    // A system or prompt line: tag, blank, text, line feed.
    void InsertTaggedLine(unsigned tag, const char* text);

    Kavrel::CSkinRichEdit* m_pRichEdit = nullptr;
    tagMessageOption m_option{};
    // Taken once at construction; emoticon picture paths are built on it.
    std::string m_programFolder;
    IMessageProxySink* m_pSink = nullptr;
};

CMessageProxy::CMessageProxy() : m_programFolder(CurrentFolder())
{
    // The options not set here stay zero until SetMessageOption replaces them all.
    m_option.crName = 0xC80000;
    m_option.crTag = 200;
    m_option.crSystem = 0xC80000;
    std::strcpy(m_option.szFaceName, "宋体");
}

void* CMessageProxy::QueryInterface(const GUID* iid, std::uint32_t version)
{
    // A null id or an incompatible version answers null before any id is compared.
    if (iid == nullptr || !IsInterfaceVersionCompatible(version, VER_IMessageProxy))
        return nullptr;
    // Both ids give the same IMessageProxy pointer.
    if (IsEqualGUID(*iid, IID_IMessageProxy) || IsEqualGUID(*iid, IID_IUnknownEx))
        return static_cast<IMessageProxy*>(this);
    return nullptr;
}

bool CMessageProxy::SetRichEdit(Kavrel::CSkinRichEdit* richEdit)
{
    if (richEdit == nullptr)
        return false;
    m_pRichEdit = richEdit;
    return true;
}

bool CMessageProxy::SetMessageOption(const tagMessageOption* option)
{
    if (option == nullptr)
        return false;
    m_option = *option;
    // The copied face name is forced to end within its array, and an empty name gets the default
    // face, so the name is always terminated and non-empty.
    m_option.szFaceName[sizeof(m_option.szFaceName) - 1] = '\0';
    if (m_option.szFaceName[0] == '\0')
        std::strcpy(m_option.szFaceName, "宋体");
    return true;
}

bool CMessageProxy::CleanScreen() { return m_pRichEdit != nullptr && m_pRichEdit->CleanScreen(); }

bool CMessageProxy::LoadMessage(const char* path)
{
    return m_pRichEdit != nullptr && m_pRichEdit->LoadMessage(path);
}

bool CMessageProxy::SaveMessage(const char* path)
{
    return m_pRichEdit != nullptr && m_pRichEdit->SaveMessage(path);
}

bool CMessageProxy::InsertImage(const QImage* bitmap)
{
    if (m_pRichEdit == nullptr)
        return false;
    // A null bitmap inserts an empty QImage rather than failing.
    return m_pRichEdit->InsertImage(bitmap != nullptr ? *bitmap : QImage());
}

bool CMessageProxy::InsertTime(COLORREF colour)
{
    if (m_pRichEdit == nullptr)
        return false;
    // Local time as hours, minutes and seconds, for example 09:05:03. Those 8 characters fit the
    // 16-byte buffer.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[16];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    InsertString(text, colour);
    // The sink gets the time in the system colour, while the screen uses the caller's colour.
    if (m_pSink != nullptr)
        m_pSink->OnMessage(text, m_option.crSystem, kMessageSystem);
    return true;
}

void CMessageProxy::InsertTaggedLine(unsigned tag, const char* text)
{
    // Without a rich edit nothing is written, but the system and prompt callers still report to
    // the sink.
    if (m_pRichEdit == nullptr)
        return;
    InsertBitmap(tag);
    InsertString(" ", m_option.crTag);
    InsertString(text, m_option.crSystem);
    InsertString("\n", m_option.crSystem);
}

bool CMessageProxy::InsertSystemMessage(const char* text)
{
    if (text == nullptr)
        return false;
    InsertTaggedLine(IDB_SYSTEM_TAG, text);
    if (m_pSink != nullptr)
        m_pSink->OnMessage(text, m_option.crSystem, kMessageSystem);
    return true;
}

bool CMessageProxy::InsertPromptMessage(const char* text)
{
    if (text == nullptr)
        return false;
    InsertTaggedLine(IDB_PROMPT_TAG, text);
    if (m_pSink != nullptr)
        m_pSink->OnMessage(text, m_option.crSystem, kMessagePrompt);
    return true;
}

bool CMessageProxy::InsertMessage(const char* text, COLORREF colour, std::uint32_t, bool newLine)
{
    if (text == nullptr)
        return false;
    // The sink gets the raw text with its codes, even when there is no rich edit.
    if (m_pRichEdit != nullptr) {
        InsertWithExpressions(text, colour);
        if (newLine)
            InsertString("\n", colour);
    }
    if (m_pSink != nullptr)
        m_pSink->OnMessage(text, colour, kMessageUser);
    return true;
}

bool CMessageProxy::InsertGeneralMessage(const char* text, COLORREF colour, std::uint32_t, bool newLine,
                                         const char* prefix)
{
    if (text == nullptr)
        return false;
    // A prefix p gives "[p]" followed by the text. The sink gets this same line in the
    // general-report colour, not the caller's colour.
    const std::string line = prefix != nullptr ? std::string("[") + prefix + "]" + text : std::string(text);
    if (m_pRichEdit != nullptr) {
        InsertString(line, colour);
        if (newLine)
            InsertString("\n", colour);
    }
    if (m_pSink != nullptr)
        m_pSink->OnMessage(line.c_str(), m_option.crGeneralReport, kMessageGeneral);
    return true;
}

bool CMessageProxy::InsertWhisperMessage(const char* name, const char* addressee, const char* text,
                                         COLORREF colour, std::uint32_t)
{
    // A whisper needs an addressee; a null one fails before the filter runs.
    return addressee != nullptr && InsertUserLine(name, addressee, text, colour);
}

bool CMessageProxy::InsertUserMessage(const char* name, const char* text, COLORREF colour, std::uint32_t)
{
    return InsertUserLine(name, nullptr, text, colour);
}

bool CMessageProxy::InsertUserLine(const char* name, const char* addressee, const char* text, COLORREF colour)
{
    if (name == nullptr || text == nullptr)
        return false;
    std::string filtered = text;  // the caller's text is never written to
    std::string word;
    // On a hit the whole line is dropped: nothing reaches the screen or the sink, and the result
    // is false. Otherwise the caller's own text is shown.
    if (FilterChatString(filtered.data(), word))
        return false;
    if (m_pRichEdit != nullptr) {
        InsertBitmap(IDB_USER_ICON);
        InsertString(" ", m_option.crName);
        InsertString(name, m_option.crName);
        if (addressee != nullptr) {
            InsertString("对", m_option.crName);
            InsertString(addressee, m_option.crName);
        }
        InsertString("说：", m_option.crName);
        InsertWithExpressions(text, colour);
        InsertString("\n", colour);
    }
    if (m_pSink != nullptr)
        m_pSink->OnUserMessage(name, text, m_option.crUserReport, kMessageUser);
    return true;
}

bool CMessageProxy::InsertTypedUserMessage(const char* name, const char* text, COLORREF colour, std::uint32_t,
                                           std::uint8_t type)
{
    if (name == nullptr || text == nullptr)
        return false;
    std::string filtered = text;  // written masked when a banned word was found
    std::string word;
    // Unlike InsertUserLine, a hit does not drop the line; the masked, upper-cased text is shown
    // instead.
    FilterChatString(filtered.data(), word);
    // FilterChatString writes the shorter masked text with its own terminator into the buffer, so
    // the string is cut there. For example, a 10-byte text with one 4-byte word masked ends at 7
    // bytes.
    filtered.resize(std::strlen(filtered.c_str()));
    if (m_pRichEdit != nullptr) {
        // Type 2 and type 1 get their icons; any other type inserts an empty image in the icon's
        // place.
        if (type == 2)
            InsertBitmap(IDB_TYPED_USER_2);
        else if (type == 1)
            InsertBitmap(IDB_TYPED_USER_1);
        else
            m_pRichEdit->InsertImage(QImage());
        InsertString(" ", m_option.crName);
        InsertString(name, m_option.crName);
        InsertString("说：", m_option.crName);
        InsertWithExpressions(filtered, colour);
        InsertString("\n", colour);
    }
    if (m_pSink != nullptr)
        m_pSink->OnMessage(filtered.c_str(), m_option.crUserReport, type == 2 ? kMessageTypedUser : kMessageUser);
    return true;
}

bool CMessageProxy::AppendString(const char* text)
{
    if (text == nullptr || m_pRichEdit == nullptr)
        return false;
    InsertString("", m_option.crName);
    InsertString(text, m_option.crName);
    InsertString("", m_option.crName);
    return true;
}

void CMessageProxy::InsertWithExpressions(const std::string& text, COLORREF colour)
{
    // Fills the shared code table in case no picker has been built yet.
    CExpression::InitExpressItem();
    std::size_t start = 0;  // the rest begins here
    // Each pass finds the first code in the rest of the text, writes the text before it and then
    // its picture, and moves start past the code. A pass that finds no code writes the rest and
    // returns. For example, in "hi/:05!" the code is at 2, so "hi" is written, then
    // Chatemotion\5.gif, start becomes 6, and the next pass writes "!".
    while (true) {
        const std::size_t restLength = text.size() - start;
        std::size_t found = std::string::npos;
        const CExpressionItem* item = nullptr;
        // Positions i of the rest while i + 2 < its length.
        for (std::size_t i = 0; i + 2 < restLength && item == nullptr;) {
            const char* at = text.data() + start + i;
            if (at[0] != '/' || at[1] != ':') {
                ++i;
                continue;
            }
            bool tooLong = false;
            for (std::uint16_t p = 0; p < 70 && item == nullptr; ++p) {
                const CExpressionItem& entry = CExpression::m_ExpreesionItem[p];
                // Every code is 4 bytes as the table is filled, so when no code fits before the
                // end, the first entry already fails here. The scan then stops and the rest is
                // written as text.
                if (i + entry.m_wCodeLength > restLength) {
                    tooLong = true;  // the search ends here
                    break;
                }
                bool match = true;
                // Bytes 0 and 1 are already known to be "/:". Each later byte matches when it
                // equals the code's byte or lies 32 above it.
                for (std::uint16_t j = 2; j < entry.m_wCodeLength && match; ++j) {
                    const int want = static_cast<unsigned char>(entry.m_szCode[j]);
                    const int have = static_cast<unsigned char>(at[j]);
                    match = want == have || want == have - 32;
                }
                if (match) {
                    item = &entry;
                    found = i;
                }
            }
            if (tooLong)
                break;
            // A "/:" that matches no code is skipped as two bytes.
            if (item == nullptr)
                i += 2;
        }
        if (item == nullptr) {
            if (start < text.size())
                InsertString(text.substr(start), colour);
            return;
        }
        if (found > 0)
            InsertString(text.substr(start, found), colour);
        const std::string picture =
            m_programFolder + "\\Res\\Chatemotion\\" + std::to_string(item->m_nIndex) + ".gif";
        m_pRichEdit->InsertImage(picture.c_str());
        // The next pass starts right after the code.
        start += found + item->m_wCodeLength;
    }
}

}  // namespace

extern "C" void* CreateMessageProxy(const GUID* iid, std::uint32_t version)
{
    try {
        // Allocation failure returns null instead of throwing; the try also catches anything
        // thrown during construction.
        auto* proxy = new (std::nothrow) CMessageProxy();
        if (proxy == nullptr)
            return nullptr;  // "创建失败"
        void* answer = proxy->QueryInterface(iid, version);
        // When the interface is refused, the new object is released, so it does not outlive the
        // call. On success the caller owns it and frees it with Release.
        if (answer == nullptr)
            proxy->Release();  // "接口查询失败"
        return answer;
    } catch (...) {
        return nullptr;
    }
}
