#include "platform/win32/widgets/Clipboard.h"

#include "platform/win32/CodePage.h"

#include <QClipboard>
#include <QGuiApplication>

namespace win32 {

bool SetClipboardText(std::string_view gbkText)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(QString::fromStdString(GbkToUtf8(gbkText)));
    return true;
}

}  // namespace win32
