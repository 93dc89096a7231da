/*
 * Opens Qt's own, non-native colour and file dialogs, modal over the frame widget of the owner
 * window, with texts converted to and from GBK. An installed hook is consulted before anything
 * else and answers in the dialog's place. Without a hook and without a GUI application, both
 * dialogs return nothing. Qt's Chinese translation is loaded once, on the first dialog shown.
 */
#include "platform/kavrel/CommonDialogs.h"

#include "platform/kavrel/KavrelText.h"
#include "platform/win32/widgets/Dialogs.h"
#include "platform/win32/widgets/FrameWidget.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <utility>

namespace Kavrel {

namespace {

// Function-local statics, so each hook exists on first use from any caller.
ColorDialogHook& ColorHook()
{
    static ColorDialogHook hook;
    return hook;
}

OpenFileDialogHook& OpenFileHook()
{
    static OpenFileDialogHook hook;
    return hook;
}

bool CanShowDialogs()
{
    return win32::HasGuiApplication();
}

// The standard dialogs' own texts in Chinese, as the rest of the program speaks (when
// Qt's translations are installed).
void UseChineseStandardTexts()
{
    // Tried only once; a failed load is not retried. The translator must outlive its installation,
    // hence static.
    static bool loaded = [] {
        static QTranslator translator;
        return translator.load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
               QCoreApplication::installTranslator(&translator);
    }();
    (void)loaded;
}

QWidget* OwnerWidget(HWND owner)
{
    // A null owner gives a dialog with no parent.
    return owner != nullptr ? win32::FrameWidgetFromHandle(owner) : nullptr;
}

}  // namespace

std::optional<COLORREF> ChooseColor(HWND owner, COLORREF initial)
{
    // The hook comes first, so tests get answers without a GUI.
    if (ColorHook())
        return ColorHook()(initial);
    if (!CanShowDialogs())
        return std::nullopt;
    UseChineseStandardTexts();
    QColorDialog dialog(ToQColor(initial), OwnerWidget(owner));
    dialog.setWindowTitle(FromGbk("颜色"));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setCurrentColor(ToQColor(initial));
    // A rejected dialog and an invalid colour both mean nothing was chosen.
    if (dialog.exec() != QDialog::Accepted || !dialog.selectedColor().isValid())
        return std::nullopt;
    return FromQColor(dialog.selectedColor());
}

std::optional<std::string> GetOpenFileName(HWND owner)
{
    if (OpenFileHook())
        return OpenFileHook()();
    if (!CanShowDialogs())
        return std::nullopt;
    UseChineseStandardTexts();
    const QString folder = QDir::currentPath();
    const QString path = QFileDialog::getOpenFileName(OwnerWidget(owner), FromGbk("打开"), folder,
                                                      FromGbk("所有文件 (*)"), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    // The folder read before the dialog is set back afterwards, whether a file was chosen or not.
    QDir::setCurrent(folder);
    if (path.isEmpty())
        return std::nullopt;
    return ToGbk(QDir::toNativeSeparators(path));
}

ColorDialogHook SetColorDialogHook(ColorDialogHook hook)
{
    // std::exchange installs the new hook and hands back the old one in one step.
    return std::exchange(ColorHook(), std::move(hook));
}

OpenFileDialogHook SetOpenFileDialogHook(OpenFileDialogHook hook)
{
    return std::exchange(OpenFileHook(), std::move(hook));
}

}  // namespace Kavrel
