// Text at the library's edge: the program's text is GBK, Qt's is UTF-16.
#pragma once

#include <QColor>
#include <QString>

#include <string>
#include <string_view>

#include "platform/win32/WinTypes.h"

namespace Kavrel {

QString FromGbk(std::string_view gbk);
std::string ToGbk(const QString& text);
// The first character of `text` that program text cannot hold (it would become "?"), or an
// empty string when every character fits.
QString FirstCharacterBeyondGbk(const QString& text);

inline QColor ToQColor(COLORREF colour) { return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }
inline COLORREF FromQColor(const QColor& colour)
{
    return RGB(static_cast<BYTE>(colour.red()), static_cast<BYTE>(colour.green()), static_cast<BYTE>(colour.blue()));
}

}  // namespace Kavrel
