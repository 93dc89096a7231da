// The library's own pictures, compiled into it (Pelmora.qrc), by resource id:
// 501 .. 570 the emoticons of the picker (20 by 20, magenta is clear), 9000 system tag,
// 9001 user icon, 9002 prompt tag, 9008 and 9009 the icons of typed user messages.
#pragma once

#include <QImage>

namespace Pelmora {

// The bitmap with magenta pixels made transparent; a null image for an unknown id.
QImage LoadLibraryBitmap(unsigned id);

}  // namespace Pelmora
