#include "platform/kavrel/KavrelText.h"

#include "platform/win32/CodePage.h"

namespace Kavrel {

QString FromGbk(std::string_view gbk)
{
    const std::u16string text = win32::GbkToUtf16(gbk);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToGbk(const QString& text)
{
    return win32::Utf16ToGbk(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                 static_cast<std::size_t>(text.size())));
}

}  // namespace Kavrel
