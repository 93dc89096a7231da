// The program's dialogs stepping aside while a box of the frame waits: each dialog shown
// goes and comes back as it was (a modal one modal again, the window that had the keyboard
// with it again), a dialog shown meanwhile waits, one closed meanwhile stays closed; message
// boxes and a dialog in its own modal loop stay.
#include "platform/kavrel/DialogsAside.h"
#include "platform/kavrel/Kavrel.h"
#include "tests/support/widgets/WidgetTestApp.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

namespace {

using namespace Kavrel;
using widgettest::DialogTest;

const DlgTemplate kSmall{120, 60, "对话框", kDlgCaption, {{IDOK, ControlKind::DefButton, 10, 30, 50, 14, "确  定"}}};

using DialogsAsideTest = DialogTest;

TEST_F(DialogsAsideTest, DialogsStepAsideForABoxAndComeBackAsTheyWere)
{
    CSkinDialogEx chat(kSmall), options(kSmall), later(kSmall), closed(kSmall);
    for (CSkinDialogEx* dialog : {&chat, &options, &closed}) {
        dialog->Create();
        dialog->ShowWindow(SW_SHOW);
    }
    later.Create();
    options.hide();
    options.setWindowModality(Qt::ApplicationModal);
    options.ShowWindow(SW_SHOW);
    options.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&options));
    ASSERT_EQ(QGuiApplication::modalWindow(), options.windowHandle());
    const unsigned box = AskMessageBox("提示", MB_ICONINFORMATION);

    SetDialogsAside(true);
    EXPECT_TRUE(DialogsAside());
    for (CSkinDialogEx* dialog : {&chat, &options, &closed}) {
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(IsHeldAside(*dialog));
    }
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr) << "the modal options no longer keep the frame from clicks";
    int boxesShown = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (dynamic_cast<CDlgMessageBox*>(widget) != nullptr && widget->isVisible())
            ++boxesShown;
    EXPECT_EQ(boxesShown, 1) << "a message box of the program stays";

    later.ShowWindow(SW_SHOW);  // a chat a message opens meanwhile
    EXPECT_FALSE(later.isVisible());
    EXPECT_TRUE(IsHeldAside(later));
    closed.ShowWindow(SW_HIDE);  // closed by its own code meanwhile
    EXPECT_FALSE(IsHeldAside(closed));
    SetDialogsAside(true);  // again: nothing more

    SetDialogsAside(false);
    EXPECT_FALSE(DialogsAside());
    EXPECT_TRUE(chat.isVisible());
    EXPECT_TRUE(options.isVisible());
    EXPECT_TRUE(later.isVisible());
    EXPECT_FALSE(closed.isVisible());
    EXPECT_FALSE(IsHeldAside(chat));
    EXPECT_EQ(QGuiApplication::modalWindow(), options.windowHandle()) << "modal again";
    EXPECT_TRUE(QTest::qWaitForWindowActive(&options)) << "the keyboard back where it was";
    WithdrawMessageBox(box);
}

TEST_F(DialogsAsideTest, ADialogInItsOwnModalLoopStays)
{
    CSkinDialogEx asking(kSmall);
    bool visibleWhileAside = false;
    QTimer::singleShot(0, &asking, [&] {
        SetDialogsAside(true);
        visibleWhileAside = asking.isVisible();
        SetDialogsAside(false);
        asking.EndDialog(IDOK);
    });
    EXPECT_EQ(asking.DoModal(), IDOK);
    EXPECT_TRUE(visibleWhileAside);
}

}  // namespace
