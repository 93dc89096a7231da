/*
 * Moves text and pictures between the program and the system clipboard through Qt. Text is turned
 * from GBK into UTF-8 on the way out and back into GBK on the way in, and each call first checks
 * that a GUI application exists.
 */
#include "platform/win32/widgets/Clipboard.h"

#include "platform/win32/CodePage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace win32 {

namespace {

QClipboard* Clipboard()
{
    // QGuiApplication::clipboard needs a GUI application; with only a core application the calls
    // answer false or nothing.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard();
}

}  // namespace

bool SetClipboardText(std::string_view gbkText)
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(QString::fromStdString(GbkToUtf8(gbkText)));
    return true;
}

std::optional<std::string> GetClipboardText()
{
    QClipboard* clipboard = Clipboard();
    const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    if (data == nullptr || !data->hasText())
        return std::nullopt;
    return Utf8ToGbk(data->text().toStdString());
}

bool SetClipboardImage(const std::uint8_t* rgba, std::size_t size, int width, int height)
{
    QClipboard* clipboard = Clipboard();
    // The check divides instead of multiplying width by height, so no product can overflow: 40
    // bytes at width 2 give 5 rows, enough for height 5 but not for 6.
    if (!clipboard || rgba == nullptr || width <= 0 || height <= 0 ||
        size / 4 / static_cast<std::size_t>(width) < static_cast<std::size_t>(height))
        return false;
    const QImage picture(rgba, width, height, width * 4, QImage::Format_RGBA8888);
    // The QImage only wraps the caller's bytes; copy gives the clipboard pixels of its own.
    clipboard->setImage(picture.copy());
    return true;
}

}  // namespace win32
