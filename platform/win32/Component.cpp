/*
 * Runs the helper's load, create and release cycle. CreateInstance first drops any earlier
 * instance, then loads the module, looks up the create function and calls it with the stored id
 * and version. Each failure writes a message into m_szErrorText, and the loader's text is added
 * after the loader steps. CloseInstance releases the instance through the IUnknownEx that the
 * typed subclass's function yields, then frees the module; the destructor runs it too.
 */
#include "platform/win32/Component.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// Formats into the helper's text field; a text that does not fit is cut between
// characters.
void SetText(char (&field)[256], const std::string& text)
{
    // The cut falls at a character boundary within 255 bytes: if bytes 0..253 are ASCII and byte
    // 254 starts a double-byte character, n is 254, which leaves room for the terminator and no
    // half character.
    std::size_t n = win32::GbkCutLength(text, sizeof(field) - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf keeps at most 1023 bytes and always terminates the buffer, so a long name shortens
    // the message instead of overrunning it.
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

// The loader's explanation, as GBK, after a text.
std::string WithLoaderText(std::string text)
{
    const std::string& loader = win32::GetModuleErrorText();
    if (!loader.empty())
        text += " " + win32::Utf8ToGbk(loader);
    return text;
}

}  // namespace

CComponentHelperBase::CComponentHelperBase(const GUID* iid, std::uint32_t version,
                                           const char* moduleName, const char* createFunctionName,
                                           ToUnknownFunction toUnknown)
    : m_szErrorText{},
      m_createFunctionName(createFunctionName),
      m_moduleName(moduleName),
      m_iid(iid),
      m_version(version),
      m_toUnknown(toUnknown)
{
}

CComponentHelperBase::~CComponentHelperBase() { CloseInstance(); }

bool CComponentHelperBase::CreateInstance()
{
    CloseInstance();
    m_szErrorText[0] = '\0';
    try {
        m_module = win32::LoadLibraryA(m_moduleName);
        if (!m_module) {
            SetText(m_szErrorText, WithLoaderText(Format("%s 加载失败，错误代码：%ld ！", m_moduleName,
                                                          static_cast<long>(win32::GetLastError()))));
            return false;
        }
        auto create = reinterpret_cast<CreateInterfaceFunction>(
            win32::GetProcAddress(m_module, m_createFunctionName));
        if (!create) {
            SetText(m_szErrorText,
                    WithLoaderText(Format("%s 组件创建函数 %s 不存在，错误代码：%ld ！", m_moduleName,
                                          m_createFunctionName, static_cast<long>(win32::GetLastError()))));
            return false;
        }
        m_instance = create(m_iid, m_version);
        if (!m_instance) {
            SetText(m_szErrorText,
                    Format("%s 组件创建函数 %s 创建组件失败 ！", m_moduleName, m_createFunctionName));
            return false;
        }
        return true;
    } catch (...) {
        SetText(m_szErrorText,
                Format("%s 组件创建函数 %s 发生了异常错误 ！", m_moduleName, m_createFunctionName));
        return false;
    }
}

bool CComponentHelperBase::CloseInstance()
{
    if (m_instance) {
        // The void pointer becomes an IUnknownEx through the subclass's function, and the field is
        // cleared before Release so the helper never holds a released object.
        IUnknownEx* unknown = m_toUnknown(m_instance);
        m_instance = nullptr;
        unknown->Release();
    }
    if (m_module) {
        win32::FreeLibrary(m_module);
        m_module = nullptr;
    }
    return true;
}
