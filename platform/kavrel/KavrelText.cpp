/*
 * Converts between program text in GBK and QString's UTF-16 through the win32 code-page routines,
 * and finds the first character that does not survive a round trip through GBK.
 */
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

QString FirstCharacterBeyondGbk(const QString& text)
{
    // One round trip of the whole text first: when everything fits, no character-by-character scan
    // is needed.
    if (FromGbk(ToGbk(text)) == text)
        return {};
    // One character at a time (a pair of surrogates is one character).
    for (qsizetype at = 0; at < text.size();) {
        // A high surrogate at the very end, with no partner after it, is tested alone.
        const qsizetype size = text[at].isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(at, size);
        if (FromGbk(ToGbk(character)) != character)
            return character;
        at += size;
    }
    return {};
}

}  // namespace Kavrel
