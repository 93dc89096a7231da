// The chat message proxy: writes formatted chat lines into a skinned rich edit (user
// messages with their icon and "说：", whispers, system and prompt lines with their tags,
// time stamps, plain text), turns emoticon codes ("/:01" .. "/:70") into their pictures,
// passes user messages through the chat word filter, and reports every line to an optional
// sink. Created through CreateMessageProxy, which the component loader binds by name.
// GUI thread only.
#pragma once

#include <cstdint>

#include "platform/win32/Component.h"
#include "sharedsvc/PelmoraApi.h"

class QImage;
namespace Kavrel {
class CSkinRichEdit;
}

using COLORREF = std::uint32_t;

// The proxy's options, copied whole by SetMessageOption.
struct tagMessageOption {
    COLORREF crName;            // user names, "说：", "对" and plain strings
    COLORREF crTag;             // the blank after a system or prompt tag
    COLORREF crSystem;          // system and prompt texts
    std::uint32_t dwReserved;   // not read
    COLORREF crUserReport;      // handed to the sink with user messages
    COLORREF crGeneralReport;   // handed to the sink with general messages
    char szFaceName[32];        // kept; empty becomes "宋体"
};
static_assert(sizeof(tagMessageOption) == 56);

// Implemented by the user of the proxy: every line written is reported here.
class IMessageProxySink {
public:
    virtual void OnUserMessage(const char* name, const char* text, COLORREF colour, int type) = 0;
    virtual void OnMessage(const char* text, COLORREF colour, int type) = 0;

protected:
    ~IMessageProxySink() = default;
};

// Report types.
enum : int {
    kMessagePrompt = 1,
    kMessageTypedUser = 2,
    kMessageUser = 3,
    kMessageSystem = 4,
    kMessageGeneral = 7,
};

// The proxy's interface, in slot order after the three of IUnknownEx. Texts are GBK,
// zero-terminated; a null text makes a writer answer false and write nothing.
class IMessageProxy : public IUnknownEx {
public:
    virtual bool SetRichEdit(Kavrel::CSkinRichEdit* richEdit) = 0;
    virtual void SetMessageSink(IMessageProxySink* sink) = 0;
    virtual bool SetMessageOption(const tagMessageOption* option) = 0;
    virtual bool CleanScreen() = 0;
    virtual bool HasRichEdit() = 0;
    virtual bool LoadMessage(const char* path) = 0;
    virtual bool SaveMessage(const char* path) = 0;
    virtual bool InsertImage(const QImage* bitmap) = 0;
    virtual bool InsertTime(COLORREF colour) = 0;
    virtual bool InsertSystemMessage(const char* text) = 0;
    virtual bool InsertPromptMessage(const char* text) = 0;
    virtual bool InsertMessage(const char* text, COLORREF colour, std::uint32_t unused, bool newLine) = 0;
    virtual bool InsertGeneralMessage(const char* text, COLORREF colour, std::uint32_t unused, bool newLine,
                                      const char* prefix) = 0;
    // False, and nothing written or reported, when the text holds a banned word.
    virtual bool InsertWhisperMessage(const char* name, const char* addressee, const char* text, COLORREF colour,
                                      std::uint32_t unused) = 0;
    virtual bool InsertUserMessage(const char* name, const char* text, COLORREF colour, std::uint32_t unused) = 0;
    // Written masked when the text holds a banned word. Type 2 and 1 have their icons.
    virtual bool InsertTypedUserMessage(const char* name, const char* text, COLORREF colour, std::uint32_t unused,
                                        std::uint8_t type) = 0;

protected:
    virtual ~IMessageProxy() = default;

public:
    virtual bool AppendString(const char* text) = 0;
};

// The library's create function: the IMessageProxy for IID_IMessageProxy or IID_IUnknownEx
// at a version compatible with VER_IMessageProxy, else null. Never throws.
extern "C" PELMORA_API void* CreateMessageProxy(const GUID* iid, std::uint32_t version);
