// The standard dialogs offscreen: the colour chooser opens on the given colour and answers
// the one chosen, the open-file dialog answers the chosen path; both answer nothing when
// cancelled.
#include "platform/kavrel/CommonDialogs.h"
#include "tests/support/TempFolder.h"
#include "tests/support/widgets/WidgetTestApp.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include <functional>

namespace {

using widgettest::DialogTest;

// Runs `answer` on the modal dialog of type D as soon as it is up.
template <class D>
void WhenShown(std::function<void(D&)> answer)
{
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "no dialog";
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                other->reject();
            return;
        }
        answer(*dialog);
    });
}

using CommonDialogsTest = DialogTest;

TEST_F(CommonDialogsTest, TheColourChooserStartsOnTheGivenColour)
{
    WhenShown<QColorDialog>([](QColorDialog& dialog) {
        EXPECT_EQ(dialog.currentColor(), QColor(0x30, 0x20, 0x10));
        Shot(dialog, "ChooseColor");
        dialog.setCurrentColor(QColor(10, 200, 30));
        dialog.accept();
    });
    EXPECT_EQ(Kavrel::ChooseColor(nullptr, 0x00102030), std::optional<COLORREF>(0x001EC80A));

    WhenShown<QColorDialog>([](QColorDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(Kavrel::ChooseColor(nullptr, 0), std::nullopt);
}

TEST_F(CommonDialogsTest, TheOpenFileDialogAnswersThePathAndKeepsTheCurrentFolder)
{
    testsupport::TempFolder folder;
    // The file's name on disk is UTF-8; the program gets it as GBK.
    const std::string picture = folder.Write("\xe5\xa4\xb4\xe5\x83\x8f.png", "png");
    const QString before = QDir::currentPath();
    WhenShown<QFileDialog>([&](QFileDialog& dialog) {
        dialog.setDirectory(QString::fromStdString(folder.Path()));
        dialog.selectFile(QString::fromStdString(picture));
        static_cast<QDialog&>(dialog).accept();
    });
    const std::optional<std::string> chosen = Kavrel::GetOpenFileName(nullptr);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, folder.Path() + "/\xCD\xB7\xCF\xF1.png");  // GBK
    EXPECT_EQ(QDir::currentPath(), before);

    WhenShown<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(Kavrel::GetOpenFileName(nullptr), std::nullopt);
}

TEST_F(CommonDialogsTest, HooksAnswerInsteadOfAUser)
{
    Kavrel::SetColorDialogHook([](COLORREF initial) { return std::optional<COLORREF>(initial + 1); });
    Kavrel::SetOpenFileDialogHook([] { return std::optional<std::string>("a.png"); });
    EXPECT_EQ(Kavrel::ChooseColor(nullptr, 5), std::optional<COLORREF>(6));
    EXPECT_EQ(Kavrel::GetOpenFileName(nullptr), std::optional<std::string>("a.png"));
    Kavrel::SetColorDialogHook({});
    Kavrel::SetOpenFileDialogHook({});
}

}  // namespace
