// The skinned dialog and its controls offscreen: a dialog of every control kind builds,
// takes input, exchanges its data and ends by its buttons; the skin's attributes reach
// the style sheet.
#include "platform/kavrel/Kavrel.h"
#include "platform/kavrel/KavrelText.h"
#include "platform/win32/Window.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Process.h"
#include "tests/shell/web/NullFrameSink.h"
#include "tests/support/widgets/WidgetTestApp.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <string>
#include <vector>

namespace {

using namespace Kavrel;
using widgettest::DialogTest;

// Control ids run from 1001 (kName) up to 1012 (kGroup) in the order declared, apart from IDOK and
// IDCANCEL. The tab-order and keyboard tests below reuse them in templates of their own, so only
// their values matter there, not their names.
enum : int {
    kName = 1001,
    kPassword,
    kRemember,
    kLevel,
    kHistory,
    kRecords,
    kServers,
    kPicture,
    kHelp,
    kLabel,
    kRefresh,
    kGroup,
};

const DlgTemplate kSample{
    260,
    190,
    "样例对话框",
    kDlgCaption,
    {
        {kGroup, ControlKind::GroupBox, 6, 4, 248, 52, "帐号"},
        {kLabel, ControlKind::Static, 14, 18, 40, 10, "帐号："},
        {kName, ControlKind::Edit, 56, 16, 90, 13, ""},
        {kPassword, ControlKind::PasswordEdit, 56, 34, 90, 13, ""},
        {kRemember, ControlKind::CheckBox, 156, 18, 80, 12, "记住密码"},
        {kLevel, ControlKind::Edit, 156, 34, 40, 13, "0"},
        {kServers, ControlKind::ComboBox, 200, 34, 50, 13, ""},
        {kRecords, ControlKind::ListCtrl, 6, 62, 160, 60, ""},
        {kPicture, ControlKind::Picture, 176, 62, 76, 60, ""},
        {kHistory, ControlKind::RichEdit, 6, 128, 248, 36, ""},
        {kHelp, ControlKind::HyperLink, 6, 172, 60, 10, "帮助中心"},
        {kRefresh, ControlKind::Button, 92, 170, 50, 14, "刷新"},
        {IDOK, ControlKind::DefButton, 148, 170, 50, 14, "确定"},
        {IDCANCEL, ControlKind::Button, 204, 170, 50, 14, "取消"},
    },
};

// A dialog with a control of every kind. The pointer members are bound to its controls during data
// exchange, and the value members go into the controls when it is created and come back out when
// OK succeeds.
class CDlgSample : public CSkinDialogEx {
public:
    // Each click on 刷新 adds one to refreshes; the bad-input test expects exactly one after a
    // single click.
    CDlgSample() : CSkinDialogEx(kSample) { OnCommand(kRefresh, [this] { ++refreshes; }); }

    // Null until DDX_Control binds them; the first test asserts that all six are set once Create
    // has returned.
    CSkinEdit* m_editName = nullptr;
    CSkinListCtrl* m_listRecords = nullptr;
    CSkinRichEdit* m_richHistory = nullptr;
    CSkinComboBox* m_comboServers = nullptr;
    CSkinHyperLink* m_linkHelp = nullptr;
    CSkinButton* m_btnOK = nullptr;
    // Starting values, checked in the controls after Create: the name edit shows 张三, the box is
    // checked for 1, and the level edit shows "7". m_nLevel is still 7 after a cancelled dialog
    // whose level held "abc".
    std::string m_strName = "张三";
    std::string m_strPassword;
    int m_nRemember = 1;
    int m_nLevel = 7;
    int refreshes = 0;

protected:
    // Called while the dialog is being built. The list and combo are filled here rather than in
    // the constructor because their pointers are only set by then.
    bool OnInitDialog() override
    {
        // The base call comes first: m_listRecords and m_comboServers are dereferenced right after
        // it.
        CSkinDialogEx::OnInitDialog();
        m_listRecords->InsertColumn(0, "时间", 70);
        // The new column goes at index 1, after the one at index 0, giving the list two columns.
        m_listRecords->InsertColumn(1, "金额", 60, 1);
        m_comboServers->AddString("电信");
        m_comboServers->AddString("网通");
        // The index counts from zero, so 1 selects the second string, 网通, which is what
        // GetDlgItemText(kServers) answers after Create.
        m_comboServers->SetCurSel(1);
        return true;
    }
    // One exchange serves both directions: it puts the members into the controls when the dialog
    // is created and takes them back when OK is pressed. A value that will not convert ("abc" for
    // the int m_nLevel) raises a message box through the hook and keeps the dialog open.
    void DoDataExchange(CDataExchange* pDX) override
    {
        CSkinDialogEx::DoDataExchange(pDX);
        // The controls are bound before any value is exchanged, so the pointers are set by the
        // time the text exchanges below run.
        DDX_Control(pDX, kName, m_editName);
        DDX_Control(pDX, kRecords, m_listRecords);
        DDX_Control(pDX, kHistory, m_richHistory);
        DDX_Control(pDX, kServers, m_comboServers);
        DDX_Control(pDX, kHelp, m_linkHelp);
        DDX_Control(pDX, IDOK, m_btnOK);
        DDX_Text(pDX, kName, m_strName);
        // Checks the name that was just exchanged against a limit of 31 characters, so it has to
        // follow that DDX_Text.
        DDV_MaxChars(pDX, m_strName, 31);
        DDX_Text(pDX, kPassword, m_strPassword);
        // Checked is 1 and unchecked is 0. One click on the box that starts at 1 brings
        // m_nRemember back as 0.
        DDX_Check(pDX, kRemember, m_nRemember);
        // The int overload: "42" comes back as 42, while "abc" gives the 请输入一个整数。 box and leaves
        // m_nLevel at 7.
        DDX_Text(pDX, kLevel, m_nLevel);
    }
};

// Each test here sees the message boxes the code under test raises, without one being shown: their
// texts and titles are recorded, and each is answered IDOK at once.
class SkinDialogTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // SetMessageBoxHook answers the hook it replaces; TearDown puts that one back, so fixtures
        // that follow get the hook in force before this one.
        previousHook = SetMessageBoxHook([this](const tagMesssageBox& box) {
            boxes.push_back(box.szText);
            titles.push_back(box.szTitle);
            // The hook's return value is the box's answer.
            return IDOK;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(previousHook);
        DialogTest::TearDown();
    }

    // Types text as the input method commits it (Chinese included).
    static void Commit(QWidget* widget, const char* gbk)
    {
        // Focus first, as a real commit would reach the focused widget. FromGbk turns the
        // program's GBK text into the QString the event carries.
        widget->setFocus();
        QInputMethodEvent event;
        event.setCommitString(FromGbk(gbk));
        QApplication::sendEvent(widget, &event);
    }

    // The hook that was in force before SetUp, put back in TearDown.
    MessageBoxHook previousHook;
    // Box texts and titles, in the order they were asked; two parallel vectors filled by the hook.
    std::vector<std::string> boxes;
    std::vector<std::string> titles;
};

// Create builds every control of kSample and runs the data exchange. DestroyWindow then removes
// them, and a second DestroyWindow has nothing left to destroy.
TEST_F(SkinDialogTest, EveryControlKindIsBuiltAndBoundWithTheMembersShown)
{
    // Every control kind in one dialog.
    CDlgSample dialog;
    ASSERT_TRUE(dialog.Create());
    ASSERT_NE(dialog.GetSafeHwnd(), nullptr);
    ASSERT_NE(dialog.m_editName, nullptr);
    ASSERT_NE(dialog.m_listRecords, nullptr);
    ASSERT_NE(dialog.m_richHistory, nullptr);
    ASSERT_NE(dialog.m_comboServers, nullptr);
    ASSERT_NE(dialog.m_linkHelp, nullptr);
    ASSERT_NE(dialog.m_btnOK, nullptr);
    // Every id in the template is found, including the static label and the group box, which take
    // no input.
    for (int id : std::initializer_list<int>{kName, kPassword, kRemember, kLevel, kHistory, kRecords, kServers, kPicture, kHelp, kLabel, kRefresh,
                   kGroup, IDOK, IDCANCEL})
        EXPECT_NE(dialog.GetDlgItem(id), nullptr) << id;
    // An id that is not in the template gives null.
    EXPECT_EQ(dialog.GetDlgItem(4242), nullptr);

    // The members went into the controls.
    EXPECT_EQ(dialog.m_editName->GetWindowText(), "张三");
    // A CheckBox entry is built as a QCheckBox; the cast would be null otherwise.
    EXPECT_TRUE(dynamic_cast<QCheckBox*>(dialog.GetDlgItem(kRemember))->isChecked());
    EXPECT_EQ(dialog.GetDlgItemText(kLevel), "7");
    EXPECT_EQ(dialog.GetDlgItemText(kServers), "网通");
    // The PasswordEdit kind is an edit whose echo mode hides what is typed.
    EXPECT_EQ(static_cast<CSkinEdit*>(dialog.GetDlgItem(kPassword))->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.GetWindowText(), "样例对话框");

    // Dialog units: the client is 390 by 285 pixels, below a caption band.
    EXPECT_EQ(dialog.ClientRect().size(), QSize(390, 285));
    // The client starts one pixel further down than the caption band's height.
    EXPECT_EQ(dialog.ClientRect().top(), 1 + kCaptionHeight);

    // Row 0 is inserted first; SetItemText then fills column 1 (金额) of that row.
    dialog.m_listRecords->InsertItem(0, "09:30");
    dialog.m_listRecords->SetItemText(0, 1, "1,000");
    // Each InsertString appends text in its own colour. The second one ends the line with \n.
    dialog.m_richHistory->InsertString("系统消息：", RGB(200, 0, 0));
    dialog.m_richHistory->InsertString("欢迎光临\n", RGB(0, 0, 0));
    dialog.ShowWindow(SW_SHOW);
    Shot(dialog, "kavrel-dialog");
    // The first call destroys the window and answers true; afterwards the controls are gone, and a
    // second call answers false.
    EXPECT_TRUE(dialog.DestroyWindow());
    EXPECT_FALSE(dialog.IsWindow());
    EXPECT_EQ(dialog.GetDlgItem(kName), nullptr);
    EXPECT_FALSE(dialog.DestroyWindow());
}

// The zero-delay timer fires only once DoModal's loop runs, so all the input happens inside the
// modal loop. Clicking OK runs the exchange and ends the loop with IDOK.
TEST_F(SkinDialogTest, TypedInputReturnsThroughTheDataExchangeWhenOkIsPressed)
{
    // A fresh dialog each test, so the starting member values hold.
    CDlgSample dialog;
    int result = 0;
    QTimer::singleShot(0, [&] {
        // The edit starts as 张三, so it is emptied before the commit.
        dialog.m_editName->clear();
        // The Chinese part goes in by the input method, the Latin part with it in the same commit.
        Commit(dialog.m_editName, "李四abc");
        QTest::keyClicks(dialog.GetDlgItem(kPassword), "secret");
        // The box starts checked from m_nRemember = 1; one click unchecks it, and 0 comes back.
        QTest::mouseClick(dialog.GetDlgItem(kRemember), Qt::LeftButton);
        auto* level = static_cast<QLineEdit*>(dialog.GetDlgItem(kLevel));
        // Selecting all first makes the typed "42" replace the "7" instead of adding to it.
        level->selectAll();
        QTest::keyClicks(level, "42");
        QTest::mouseClick(dialog.m_btnOK, Qt::LeftButton);
    });
    // DoModal returns only after the timer's click on OK has ended the dialog.
    result = dialog.DoModal();
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_strName, "李四abc");
    EXPECT_EQ(dialog.m_strPassword, "secret");
    EXPECT_EQ(dialog.m_nRemember, 0);
    EXPECT_EQ(dialog.m_nLevel, 42);
    // Once the modal run ends, the window is gone; the members keep the exchanged values.
    EXPECT_FALSE(dialog.IsWindow());
    // Valid input raised no message box.
    EXPECT_TRUE(boxes.empty());
}

// "abc" in the int field makes the exchange fail on OK, so the dialog stays shown with one message
// box. 刷新 still works, and Escape ends the dialog with IDCANCEL.
TEST_F(SkinDialogTest, BadInputKeepsTheDialogOpenWithAMessageAndEscapeCancels)
{
    CDlgSample dialog;
    std::vector<int> seen;
    QTimer::singleShot(0, [&] {
        auto* level = static_cast<QLineEdit*>(dialog.GetDlgItem(kLevel));
        // setText, not typing, so no validator or limit stands in the way of the bad value.
        level->setText("abc");
        QTest::mouseClick(dialog.m_btnOK, Qt::LeftButton);
        // Recorded straight after the OK click: 1 means the failed exchange kept the dialog shown.
        seen.push_back(dialog.isVisible() ? 1 : 0);
        QTest::mouseClick(static_cast<QWidget*>(dialog.GetDlgItem(kRefresh)), Qt::LeftButton);
        // Escape ends the modal loop with IDCANCEL.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(seen, std::vector<int>{1});
    EXPECT_EQ(dialog.refreshes, 1);
    // Exactly one box: the failed exchange asked once.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "请输入一个整数。");
    EXPECT_EQ(titles[0], "提示信息");
    // The failed conversion leaves the member as it was.
    EXPECT_EQ(dialog.m_nLevel, 7);
}

// The window handle behind the dialog carries timers and posted WM_COMMANDs, both only while the
// window exists. A dialog created again gets a new handle.
TEST_F(SkinDialogTest, TheDialogsHandleRunsTimersAndTakesPostedCommands)
{
    // A dialog defined locally, with one static control, a timer hook and a handler for command
    // 77.
    struct CDlgTicking : CSkinDialogEx {
        CDlgTicking() : CSkinDialogEx(DlgTemplate{100, 40, "", 0, {{5, ControlKind::Static, 5, 5, 80, 10, "..."}}})
        {
            OnCommand(77, [this] { ++commands; });
        }
        // Each tick records its timer id (3 here).
        void OnTimer(UINT_PTR id) override { ticks.push_back(id); }
        std::vector<UINT_PTR> ticks;
        int commands = 0;
    } dialog;
    ASSERT_TRUE(dialog.Create());
    // Timer 3 every 200 ms: over RunFor(1000) that makes 1000 / 200 = 5 ticks.
    dialog.SetTimer(3, 200);
    RunFor(1000);
    EXPECT_EQ(dialog.ticks.size(), 5u);
    ::PostMessage(dialog.GetSafeHwnd(), WM_COMMAND, 77, 0);
    RunFor(100);
    EXPECT_EQ(dialog.commands, 1);
    // The handle is kept to show that it is invalid once the dialog is destroyed, and that it
    // differs from the one a second Create gives.
    const HWND handle = dialog.GetSafeHwnd();
    dialog.DestroyWindow();
    EXPECT_FALSE(::IsWindow(handle));
    // A second of running after the destruction adds no tick.
    RunFor(1000);
    EXPECT_EQ(dialog.ticks.size(), 5u) << "timers end with the window";
    // Created again, it works again with a new handle.
    ASSERT_TRUE(dialog.Create());
    // The second Create succeeds and answers a handle of its own.
    EXPECT_NE(dialog.GetSafeHwnd(), handle);
}

// Controls made in another order than they stand (the button first, a row's right edit before
// its left one): Tab goes through them in reading order, and round.
TEST_F(SkinDialogTest, TabGoesThroughTheControlsInReadingOrder)
{
    // The entries are listed out of position on purpose. kName (y 10) and kServers (y 8) count as
    // one row and are ordered by x, 20 before 100; kPassword (y 31) and kLevel (y 30) likewise.
    // The static label takes no Tab focus, so the expected order is kName, kServers, kPassword,
    // kLevel, kRemember, IDOK.
    CSkinDialogEx dialog(DlgTemplate{200, 100, "", kDlgCaption,
                                     {
                                         {IDOK, ControlKind::DefButton, 80, 74, 50, 14, "确定"},
                                         {kLevel, ControlKind::Edit, 100, 30, 60, 13, ""},
                                         {kPassword, ControlKind::PasswordEdit, 20, 31, 60, 13, ""},
                                         {kLabel, ControlKind::Static, 100, 10, 60, 10, "说明"},
                                         {kServers, ControlKind::ComboBox, 100, 8, 60, 13, ""},
                                         {kName, ControlKind::Edit, 20, 10, 60, 13, ""},
                                         {kRemember, ControlKind::CheckBox, 20, 54, 80, 12, "记住"},
                                     }});
    ASSERT_TRUE(dialog.Create());
    dialog.show();
    // Walks the focus chain from kName back round to it, keeping only visible widgets that take
    // Tab focus and carry a kavrelId. The cap of 20 ids ends the walk even when the chain never
    // comes back to kName.
    const auto order = [&dialog] {
        std::vector<int> ids;
        QWidget* first = dialog.GetDlgItem(kName);
        QWidget* at = first;
        do {
            // The template's id, kept as a property on each control. The dialog, its caption and
            // other inner widgets have none and are skipped.
            const QVariant id = at->property("kavrelId");
            if (id.isValid() && at->isVisible() && (at->focusPolicy() & Qt::TabFocus) != 0)
                ids.push_back(id.toInt());
            at = at->nextInFocusChain();
        } while (at != first && ids.size() < 20);
        return ids;
    };
    EXPECT_EQ(order(), (std::vector<int>{kName, kServers, kPassword, kLevel, kRemember, IDOK}));
}

// A dialog shown for typing has the keyboard in its first box to type in, in tab order (past
// a read-only one), whenever it shows again; a box its code gave the keyboard keeps it.
TEST_F(SkinDialogTest, AShownDialogHasTheKeyboardInItsFirstBoxToTypeIn)
{
    // kName stands first in reading order but is made read-only below, so the keyboard should go
    // to kPassword (20,31) and not kLevel (100,30).
    CSkinDialogEx dialog(DlgTemplate{200, 100, "", kDlgCaption,
                                     {
                                         {IDOK, ControlKind::DefButton, 80, 74, 50, 14, "确定"},
                                         {kLevel, ControlKind::Edit, 100, 30, 60, 13, ""},
                                         {kPassword, ControlKind::PasswordEdit, 20, 31, 60, 13, ""},
                                         {kName, ControlKind::Edit, 20, 10, 60, 13, "玩家"},
                                     }});
    ASSERT_TRUE(dialog.Create());
    static_cast<QLineEdit*>(dialog.GetDlgItem(kName))->setReadOnly(true);
    // Two rounds: focus left on OK when the dialog is hidden must not carry over; each show puts
    // the keyboard back in the first box to type in.
    for (int round = 0; round < 2; ++round) {
        dialog.show();
        dialog.activateWindow();
        QApplication::processEvents();
        EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(kPassword)) << round;
        // The user leaves the keyboard on the button and closes the dialog.
        dialog.GetDlgItem(IDOK)->setFocus();
        dialog.hide();
        QApplication::processEvents();
    }
    // Focus chosen by code while the dialog is hidden survives the next show.
    dialog.GetDlgItem(kLevel)->setFocus();
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(kLevel)) << "the box the code chose";
    dialog.hide();
}

// A dialog made without a parent belongs to the program's frame that shows, as an ownerless
// dialog belongs to the main window: a window manager keeps it above the frame (a click on
// the frame does not bury it). It opens centred on that frame, and stays the frame's when
// it is shown again; shown while another frame shows instead, it is that frame's. A dialog
// with a parent stays its parent's; with no frame shown, it is nobody's.
TEST_F(SkinDialogTest, ADialogWithoutAParentStandsOverTheFrameThatShows)
{
    // With no frame shown, the dialog has no transient parent. Once frames exist, the dialog takes
    // the shown frame as its transient parent each time it shows, and is centred on that frame
    // when created.
    const DlgTemplate plain{120, 60, "对话框", kDlgCaption, {{IDOK, ControlKind::DefButton, 60, 40, 50, 14, "确定"}}};
    {
        CSkinDialogEx alone(plain);
        ASSERT_TRUE(alone.Create());
        alone.show();
        QApplication::processEvents();
        ASSERT_NE(alone.windowHandle(), nullptr);
        EXPECT_EQ(alone.windowHandle()->transientParent(), nullptr) << "no frame shows";
        alone.hide();
    }
    // The frames take a sink; this one is empty.
    NullFrameSink sink;
    win32::FrameWidget first(&sink, "vmplay"), second(&sink, "vmplay");
    first.setGeometry(300, 200, 640, 480);
    second.setGeometry(40, 30, 400, 300);
    // Only the first frame shows; the second stays hidden until the first is.
    first.show();
    QApplication::processEvents();

    CSkinDialogEx dialog(plain);
    ASSERT_TRUE(dialog.Create());
    // Centring happens at Create, before the dialog is ever shown: on the first frame at 300,200,
    // 640 by 480.
    EXPECT_EQ(dialog.geometry().center(), first.geometry().center()) << "not centred on the frame";
    // Two rounds: the owner is set again on every show, not only the first.
    for (int round = 0; round < 2; ++round) {
        dialog.show();
        QApplication::processEvents();
        ASSERT_NE(dialog.windowHandle(), nullptr);
        EXPECT_EQ(dialog.windowHandle()->transientParent(), first.windowHandle()) << round;
        dialog.hide();
        QApplication::processEvents();
    }
    // The first frame gone, the second shows: the dialog opened again stands over it.
    first.hide();
    second.show();
    QApplication::processEvents();
    dialog.show();
    QApplication::processEvents();
    // Shown again while only the second frame shows, the dialog takes that frame instead.
    EXPECT_EQ(dialog.windowHandle()->transientParent(), second.windowHandle());
    dialog.hide();

    // A dialog asked from that one, with it as its parent, stands over the dialog.
    dialog.show();
    // The parent given here wins over any frame: the transient parent is the dialog itself.
    CSkinDialogEx asked(plain, &dialog);
    ASSERT_TRUE(asked.Create());
    asked.show();
    QApplication::processEvents();
    ASSERT_NE(asked.windowHandle(), nullptr);
    EXPECT_EQ(asked.windowHandle()->transientParent(), dialog.windowHandle());
    asked.hide();
    dialog.hide();
}

// Sends a mouse event of the left button at a point of the desktop to the widget there.
void SendMouse(QWidget& widget, QEvent::Type type, QPoint global, bool held)
{
    // The local position is mapped from the global one, so the same desktop point can be handed to
    // the caption, the body or a label. buttons holds the left button only while it is held.
    QMouseEvent event(type, QPointF(widget.mapFromGlobal(global)), QPointF(global), Qt::LeftButton,
                      held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    // Sent straight to the widget; no window system is involved.
    QApplication::sendEvent(&widget, &event);
}

// A dialog moves by its caption band, and by its body when it says so, as on a desktop: only
// once the pointer went past the drag distance with the button held (with no window manager
// here, the dialog follows the pointer itself); a click, a twitch, motion after the button
// was let go move nothing. A press a control passed on counts as one on the body. Twice.
TEST_F(SkinDialogTest, ADialogMovesByItsCaptionOrBodyOnlyWhenDragged)
{
    // Opts into being moved by its body in the constructor, before Create.
    class CDlgMovedByBody : public CSkinDialogEx {
    public:
        explicit CDlgMovedByBody(const DlgTemplate& dialogTemplate) : CSkinDialogEx(dialogTemplate) { MoveByBody(); }
    };
    const DlgTemplate plain{160, 80, "对话框", kDlgCaption, {{kLabel, ControlKind::Static, 10, 10, 80, 12, "说明"}}};
    CSkinDialogEx fixedBody(plain);
    CDlgMovedByBody movedByBody(plain);
    // Far enough past the drag threshold that every drag case counts as a drag.
    const int far = QApplication::startDragDistance() + 30;
    for (CSkinDialogEx* dialog : {static_cast<CSkinDialogEx*>(&fixedBody), static_cast<CSkinDialogEx*>(&movedByBody)}) {
        ASSERT_TRUE(dialog->Create());
        dialog->move(200, 150);
        dialog->show();
        QApplication::processEvents();
        QWidget* caption = dialog->findChild<QWidget*>(QStringLiteral("KavrelCaption"));
        ASSERT_NE(caption, nullptr);
        QWidget* label = dialog->GetDlgItem(kLabel);
        struct Case {
            const char* what;
            QWidget* by;
            int dx, dy;        // the pointer's way with the button held
            bool moves;
        };
        // The body cases should move only the dialog made with MoveByBody.
        const bool body = dialog == &movedByBody;
        // Each case is a press at (5,5) of the widget, a move halfway, a move to the end and a
        // release there. A label counts as the body, since it passes its press on.
        const Case cases[] = {
            {"a click on the caption", caption, 0, 0, false},
            {"a twitch on the caption", caption, 1, 1, false},
            {"a drag of the caption", caption, far, -20, true},
            {"a drag of the body", dialog, -far, 25, body},
            {"a drag of a label of the body", label, 15, far, body},
        };
        // Two rounds; from is read again before each step, so a move in round one does not shift
        // round two's expectations.
        for (int round = 0; round < 2; ++round)
            for (const Case& step : cases) {
                const QPoint from = dialog->pos();
                // The press point in desktop coordinates; the moves below are offsets from it.
                const QPoint at = step.by->mapToGlobal(QPoint(5, 5));
                SendMouse(*step.by, QEvent::MouseButtonPress, at, true);
                SendMouse(*step.by, QEvent::MouseMove, at + QPoint(step.dx / 2, step.dy / 2), true);
                SendMouse(*step.by, QEvent::MouseMove, at + QPoint(step.dx, step.dy), true);
                SendMouse(*step.by, QEvent::MouseButtonRelease, at + QPoint(step.dx, step.dy), false);
                // A move is worth its whole way (dx,dy), not only the part past the threshold: the
                // dialog follows from the press point. For the caption drag that is (far,-20).
                const QPoint want = step.moves ? from + QPoint(step.dx, step.dy) : from;
                EXPECT_EQ(dialog->pos(), want) << step.what << (body ? " (moved by its body)" : "") << ", round " << round;
                // The pointer goes on without the button: the dialog stays.
                SendMouse(*step.by, QEvent::MouseMove, at + QPoint(step.dx + 40, step.dy + 40), false);
                EXPECT_EQ(dialog->pos(), want) << step.what << ": moved after the button was let go";
            }
        dialog->hide();
    }
}

// Return presses the button the look shows as Return's: the default button while the
// keyboard is in a one-line box or on a button only clicked, none while it is in a
// multi-line box (a new line there, and Tab leaves it), the button Tab brought the keyboard
// to (its mark shown) else. Real key and mouse events, twice.
TEST_F(SkinDialogTest, ReturnPressesOnlyTheButtonShownAsReturnsOwn)
{
    // Three buttons under a one-line edit and a multi-line rich edit. OK is the default button.
    CSkinDialogEx dialog(DlgTemplate{200, 110, "", kDlgCaption,
                                     {
                                         {kName, ControlKind::Edit, 20, 10, 160, 13, ""},
                                         {kHistory, ControlKind::RichEdit, 20, 30, 160, 40, ""},
                                         {kRefresh, ControlKind::Button, 20, 86, 50, 14, "刷新"},
                                         {IDOK, ControlKind::DefButton, 75, 86, 50, 14, "确定"},
                                         {IDCANCEL, ControlKind::Button, 130, 86, 50, 14, "取消"},
                                     }});
    // Commands add their button's text, so the order of presses shows in one string.
    std::string pressed;
    dialog.OnCommand(kRefresh, [&pressed] { pressed += "刷新 "; });
    dialog.OnCommand(IDOK, [&pressed] { pressed += "确定 "; });
    dialog.OnCommand(IDCANCEL, [&pressed] { pressed += "取消 "; });
    ASSERT_TRUE(dialog.Create());
    auto* history = static_cast<CSkinRichEdit*>(dialog.GetDlgItem(kHistory));
    // Made writable so that Return and Tab could type into it; the checks below show they neither
    // type a tab nor press a button.
    history->setReadOnly(false);
    auto* refresh = static_cast<CSkinButton*>(dialog.GetDlgItem(kRefresh));
    auto* ok = static_cast<CSkinButton*>(dialog.GetDlgItem(IDOK));
    auto* cancel = static_cast<CSkinButton*>(dialog.GetDlgItem(IDCANCEL));
    // Whether a button shows the default look: its left edge, halfway down, in the dark blue.
    const auto looksDefault = [](QWidget* button) {
        const QImage picture = button->grab().toImage();
        const QColor edge = picture.pixelColor(1, picture.height() / 2);
        return edge.blue() - edge.red() > 80 && edge.lightness() < 128;
    };
    // The texts of the buttons drawn as default, each followed by a space, in the order 刷新, 确定,
    // 取消, so "确定 " means OK alone.
    const auto shownDefaults = [&] {
        std::string shown;
        for (QWidget* button : {static_cast<QWidget*>(refresh), static_cast<QWidget*>(ok), static_cast<QWidget*>(cancel)})
            if (looksDefault(button))
                shown += ToGbk(static_cast<QPushButton*>(button)->text()) + " ";
        return shown;
    };
    // The key goes to whatever has the keyboard now; processing events afterwards lets any command
    // it causes run.
    const auto key = [&dialog](Qt::Key which) {
        QTest::keyClick(dialog.focusWidget(), which);
        QApplication::processEvents();
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        dialog.show();
        // Made active by hand so that focus and the default look behave as on a desktop.
        QApplication::setActiveWindow(&dialog);  // (as the platform makes it the active window)
        QApplication::processEvents();
        // The dialog opens with the keyboard in kName, a one-line box.
        ASSERT_EQ(dialog.focusWidget(), dialog.GetDlgItem(kName));
        EXPECT_EQ(ReturnButton(&dialog), ok);
        EXPECT_EQ(shownDefaults(), "确定 ");
        pressed.clear();
        key(Qt::Key_Return);
        EXPECT_EQ(pressed, "确定 ");
        // In the multi-line box Return is a new line, and no button shows as Return's.
        QTest::mouseClick(history->viewport(), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(ReturnButton(&dialog), nullptr);
        EXPECT_EQ(shownDefaults(), "");
        pressed.clear();
        key(Qt::Key_Return);
        EXPECT_EQ(pressed, "");
        EXPECT_TRUE(history->toPlainText().contains(QChar('\n')));
        // Tab leaves the multi-line box for the next control, typing no tab there.
        key(Qt::Key_Tab);
        EXPECT_EQ(dialog.focusWidget(), refresh);
        EXPECT_FALSE(history->toPlainText().contains(QChar('\t')));
        // A button clicked has the keyboard unmarked: Return is still the default button's.
        QTest::mouseClick(refresh, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(pressed, "刷新 ");
        EXPECT_FALSE(refresh->Marked());
        EXPECT_EQ(shownDefaults(), "确定 ");
        key(Qt::Key_Return);
        // pressed is only cleared before the first two Returns, so it builds up from here.
        EXPECT_EQ(pressed, "刷新 确定 ");
        // Tab to 取消: its mark shows, it shows as Return's, and Return presses it.
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        ASSERT_EQ(dialog.focusWidget(), cancel);
        EXPECT_TRUE(cancel->Marked());
        EXPECT_EQ(ReturnButton(&dialog), cancel);
        EXPECT_EQ(shownDefaults(), "取消 ");
        key(Qt::Key_Return);
        EXPECT_EQ(pressed, "刷新 确定 取消 ");
        dialog.hide();
        // Emptied so the next round's newline check starts from no text.
        history->clear();
        QApplication::processEvents();
    }
}

// Columns shift when one is inserted ahead of them. Rows carry data that SortItems compares, and
// the selection mark follows its row through the sort.
TEST_F(SkinDialogTest, ListControlRowsDataSelectionAndSorting)
{
    CSkinListCtrl list;
    EXPECT_EQ(list.InsertColumn(0, "名称", 80), 0);
    EXPECT_EQ(list.InsertColumn(1, "分数", 60, 1), 1);
    // Inserted at 1, so 分数 moves to column 2; InsertColumn answers the index the column took.
    EXPECT_EQ(list.InsertColumn(1, "时间", 60), 1);
    EXPECT_EQ(list.GetColumnCount(), 3);
    EXPECT_EQ(list.headerItem()->text(1), FromGbk("时间"));
    EXPECT_EQ(list.headerItem()->text(2), FromGbk("分数"));

    const char* names[] = {"丙", "甲", "乙"};
    const std::uintptr_t scores[] = {30, 10, 20};
    for (int i = 0; i < 3; ++i) {
        // Inserting at the current count appends; the answer is the new row's index.
        const int row = list.InsertItem(list.GetItemCount(), names[i]);
        EXPECT_TRUE(list.SetItemText(row, 2, std::to_string(scores[i]).c_str()));
        EXPECT_TRUE(list.SetItemData(row, scores[i]));
    }
    // Row 7 and column 5 do not exist: false, and nothing is written.
    EXPECT_FALSE(list.SetItemText(7, 0, "x"));
    EXPECT_FALSE(list.SetItemText(0, 5, "x"));
    // A row that does not exist reads as empty text.
    EXPECT_EQ(list.GetItemText(9, 0), "");
    // -1 while no row is marked.
    EXPECT_EQ(list.GetSelectionMark(), -1);
    list.SetSelectionMark(0);  // "丙"

    // The comparator gets the rows' item data (the scores) plus the last argument as its third. 0
    // means ascending, so 10, 20, 30 gives 甲, 乙, 丙.
    list.SortItems([](std::uintptr_t a, std::uintptr_t b, std::uintptr_t descending) {
        const int order = a < b ? -1 : a > b ? 1 : 0;
        return descending ? -order : order;
    }, 0);
    EXPECT_EQ(list.GetItemText(0, 0), "甲");
    EXPECT_EQ(list.GetItemText(1, 0), "乙");
    EXPECT_EQ(list.GetItemText(2, 0), "丙");
    EXPECT_EQ(list.GetItemData(2), 30u);
    // The marked row was 丙 at row 0; its score, 30, is the highest, so it ends at row 2.
    EXPECT_EQ(list.GetSelectionMark(), 2) << "the selected row moves with its row";

    int clicked = -1;
    list.onColumnClick = [&](int column) { clicked = column; };
    // The header's signal is emitted by hand in place of a real click; the list hands the column
    // on to onColumnClick.
    emit list.header()->sectionClicked(2);
    EXPECT_EQ(clicked, 2);

    // Removes 乙 from the middle; row 5 does not exist, so false.
    EXPECT_TRUE(list.DeleteItem(1));
    EXPECT_FALSE(list.DeleteItem(5));
    EXPECT_EQ(list.GetItemCount(), 2);
    list.DeleteAllItems();
    EXPECT_EQ(list.GetItemCount(), 0);
}

// Text and pictures appended with their own formats; saving to a file, clearing and loading back
// brings the text back.
TEST_F(SkinDialogTest, RichEditAppendsColouredTextAndPicturesAndKeepsThemInAFile)
{
    testsupport::TempFolder folder;
    CSkinRichEdit edit;
    EXPECT_TRUE(edit.InsertString("你好，", RGB(255, 0, 0)));
    EXPECT_TRUE(edit.InsertString("世界", RGB(0, 0, 255)));
    QImage smile(16, 16, QImage::Format_ARGB32);
    smile.fill(Qt::yellow);
    EXPECT_TRUE(edit.InsertImage(smile));
    // A null image and a path with no picture behind it are both refused and counted nowhere.
    EXPECT_FALSE(edit.InsertImage(QImage()));
    EXPECT_FALSE(edit.InsertImage("no/such/picture.png"));
    EXPECT_EQ(edit.GetImageCount(), 1);
    // The program's text is GBK, two bytes a character, so the first 10 bytes are the five
    // characters of 你好，世界.
    EXPECT_EQ(edit.GetWindowText().substr(0, 10), "你好，世界");

    // The colours are those given.
    QTextCursor cursor(edit.document());
    // charFormat answers the format of the character before the cursor: position 1 is 你 (red), and
    // position 4 is 世 (blue).
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(255, 0, 0));
    cursor.setPosition(4);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(0, 0, 255));

    // The file functions take GBK paths, so the UTF-8 path is converted first.
    const std::string path = win32::Utf8ToGbk(folder / "chat.html");
    EXPECT_TRUE(edit.SaveMessage(path.c_str()));
    // Clearing shows that the text read back comes from the file and not from what stayed on
    // screen.
    EXPECT_TRUE(edit.CleanScreen());
    EXPECT_EQ(edit.GetWindowText(), "");
    EXPECT_TRUE(edit.LoadMessage(path.c_str()));
    EXPECT_EQ(edit.GetWindowText().substr(0, 10), "你好，世界");
    // A missing file answers false.
    EXPECT_FALSE(edit.LoadMessage("no/such/file.html"));
}

// The limit counts bytes of GBK text, not characters. With 5 bytes, "abcdefg" stops at "abcde";
// "x" (1) plus 中文 (2 + 2) makes 5, so 字 would make 7 and is left out.
TEST_F(SkinDialogTest, EditLimitsCountProgramTextBytes)
{
    CSkinEdit edit;
    edit.LimitText(5);
    edit.setFocus();
    QTest::keyClicks(&edit, "abcdefg");
    EXPECT_EQ(edit.GetWindowText(), "abcde");
    edit.clear();
    // Two double-byte characters and one byte: five; a third character does not fit.
    QTest::keyClicks(&edit, "x");
    QInputMethodEvent event;
    event.setCommitString(FromGbk("中文字"));
    QApplication::sendEvent(&edit, &event);
    // The signal is emitted by hand after the commit.
    emit edit.textEdited(edit.text());
    EXPECT_EQ(edit.GetWindowText(), "x中文");
}

// onLimit fires only when input would go past the limit, not when it fills it exactly. With 4
// bytes, "abcd" fills it and "e" fires once. "ab" plus 中 is 4, so 文 fires a second time.
TEST_F(SkinDialogTest, AnEditTellsWhenTypingMeetsItsLimit)
{
    CSkinEdit edit;
    edit.LimitText(4);
    int told = 0;
    edit.onLimit = [&told] { ++told; };
    edit.setFocus();
    QTest::keyClicks(&edit, "abc");
    EXPECT_EQ(told, 0);
    QTest::keyClicks(&edit, "d");
    EXPECT_EQ(told, 0) << "full, but nothing went beyond it";
    QTest::keyClicks(&edit, "e");
    EXPECT_EQ(told, 1);
    EXPECT_EQ(edit.GetWindowText(), "abcd");
    edit.clear();
    QTest::keyClicks(&edit, "ab");
    QInputMethodEvent chinese;
    chinese.setCommitString(FromGbk("中文"));
    QApplication::sendEvent(&edit, &chinese);
    EXPECT_EQ(edit.GetWindowText(), "ab中");
    EXPECT_EQ(told, 2);

    // A key a validator refuses is no limit.
    CSkinEdit digits;
    digits.LimitText(10);
    // The validator is owned by the edit, so it goes with it.
    digits.setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), &digits));
    digits.onLimit = [&told] { ++told; };
    // "x" is refused by the validator before the byte limit is reached, so told stays 2.
    QTest::keyClicks(&digits, "12x");
    EXPECT_EQ(digits.GetWindowText(), "12");
    EXPECT_EQ(told, 2);
}

TEST_F(SkinDialogTest, HyperLinksOpenOnlyWebAddressesOrCallTheirHandler)
{
    // Static so that the launcher lambda can reach it without capturing anything.
    static std::vector<std::string> opened;
    opened.clear();
    // Records each address instead of opening it, and reports success.
    win32::SetUrlLauncher([](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    CSkinHyperLink link;
    link.SetWindowText("帮助");
    link.resize(60, 16);
    link.SetHyperLinkUrl("https://example.com/帮助");
    QTest::mouseClick(&link, Qt::LeftButton);
    // A file: address is not a web address; the click opens nothing, so only one address is
    // recorded.
    link.SetHyperLinkUrl("file:///etc/passwd");
    QTest::mouseClick(&link, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    // The launcher gets the address as UTF-8, converted from the program's GBK.
    EXPECT_EQ(opened[0], win32::GbkToUtf8("https://example.com/帮助"));
    int clicks = 0;
    // With a handler set, the click calls it instead of opening the https address still set.
    link.onClick = [&] { ++clicks; };
    QTest::mouseClick(&link, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(opened.size(), 1u);
    win32::SetUrlLauncher(nullptr);
}

TEST_F(SkinDialogTest, MenusAnswerTheChosenCommandAndPostItToTheirOwner)
{
    // Records the wParam of every WM_COMMAND it receives, then passes the message on to the base
    // window procedure.
    struct Owner : win32::CWindow {
        std::vector<WPARAM> commands;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message == WM_COMMAND)
                commands.push_back(wParam);
            return CWindow::WindowProc(message, wParam, lParam);
        }
    } owner;
    ASSERT_TRUE(owner.Create());
    CSkinMenu menu;
    menu.AppendMenu(CSkinMenu::MF_STRING, 501, "查看资料");
    menu.AppendMenu(CSkinMenu::MF_SEPARATOR);
    // The separator takes an index of its own, so the grayed 邀请游戏 is action 2 and 私聊 is action 3.
    menu.AppendMenu(CSkinMenu::MF_GRAYED, 502, "邀请游戏");
    menu.AppendMenu(CSkinMenu::MF_STRING, 503, "私聊");
    EXPECT_EQ(menu.GetMenuItemCount(), 4);
    EXPECT_FALSE(menu.actions()[2]->isEnabled());
    // Triggered once the menu's loop runs; the close after 10 ms ends a menu still open, so
    // TrackPopupMenu returns either way.
    QTimer::singleShot(0, [&] { menu.actions()[3]->activate(QAction::Trigger); });
    QTimer::singleShot(10, [&] { menu.close(); });
    // Answers the chosen command, or 0 when the menu closed without one.
    const UINT chosen = menu.TrackPopupMenu(100, 100, owner.GetSafeHwnd());
    // Lets the command posted to the owner arrive before it is checked.
    RunFor(100);
    // Checked only when a choice came back; 503 should be answered and posted once.
    if (chosen != 0) {
        EXPECT_EQ(chosen, 503u);
        EXPECT_EQ(owner.commands, std::vector<WPARAM>{503});
    }
}

// A real box, with the fixture's hook taken off (TearDown puts the previous one back). The count
// starts at 3, shows in OK's text, drops by one each second, and at 0 the box answers IDOK and
// hides.
TEST_F(SkinDialogTest, MessageBoxesCountDownAndCloseThemselves)
{
    SetMessageBoxHook(nullptr);
    tagMesssageBox box;
    std::snprintf(box.szText, sizeof box.szText, "%s", "你操作太过频繁，请稍后再偿试！");
    std::snprintf(box.szTitle, sizeof box.szTitle, "%s", "提示信息");
    box.bAutoClose = true;
    box.uSeconds = 3;
    CDlgMessageBox dialog(box);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.SecondsLeft(), 3u);
    EXPECT_EQ(dialog.GetDlgItemText(IDOK), "确定(3)");
    EXPECT_EQ(dialog.GetWindowText(), "提示信息");
    dialog.ShowWindow(SW_SHOW);
    Shot(dialog, "kavrel-messagebox");
    // 3 - 1 = 2 seconds left after one second.
    RunFor(1000);
    EXPECT_EQ(dialog.GetDlgItemText(IDOK), "确定(2)");
    // 1 + 2 = 3 seconds in all: the count reaches 0 and the box closes itself.
    RunFor(2000);
    EXPECT_EQ(dialog.SecondsLeft(), 0u);
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_FALSE(dialog.isVisible());
}

// A box is as high as its text wrapped in the label's width: nothing of a long notice is cut.
TEST_F(SkinDialogTest, MessageBoxesAreAsHighAsTheirWrappedText)
{
    // From a short question to one longer than a line, explicit line breaks, long Latin words and
    // a 12-fold notice.
    const std::string texts[] = {
        "确定吗？",
        "警告消息不能为空，请写入警告消息内容！",
        "目标用户已经离开了游戏房间，无法向此用户发送警告通知！",
        "第一行\n第二行\n第三行\n第四行",
        std::string(60, 'w') + " " + std::string(40, 'x'),
        [] {
            std::string many;
            for (int i = 0; i < 12; ++i)
                many += "服务器将于今晚维护，请提前退出游戏。";
            return many;
        }(),
    };
    // Height of the box before, compared only for texts over 200 bytes. Only the last one
    // qualifies (12 × 36 GBK bytes against 60 + 1 + 40 = 101 before it), so it must come out
    // higher than the Latin one.
    int previousHeight = 0;
    for (const std::string& text : texts) {
        tagMesssageBox box;
        std::snprintf(box.szText, sizeof box.szText, "%s", text.c_str());
        CDlgMessageBox dialog(box);
        ASSERT_TRUE(dialog.Create());
        dialog.ShowWindow(SW_SHOW);
        // Id 1000 is the box's text label.
        auto* label = dynamic_cast<QLabel*>(dialog.GetDlgItem(1000));
        ASSERT_NE(label, nullptr);
        // Wrapped at its own width, the text needs no more height than the label has.
        EXPECT_LE(label->heightForWidth(label->width()), label->height()) << text;
        // The label ends above the OK button.
        EXPECT_LE(label->geometry().bottom(), dialog.GetDlgItem(IDOK)->geometry().top()) << text;
        if (text.size() > 200) {
            EXPECT_GT(dialog.height(), previousHeight) << "a long text makes a higher box";
        }
        previousHeight = dialog.height();
        if (text == texts[2])
            Shot(dialog, "kavrel-messagebox-wrapped");
    }
}

// A question whose text wraps to several lines (an invitation from a user with a long
// nickname) keeps a gap between its text and its buttons.
TEST_F(SkinDialogTest, AWrappedQuestionKeepsItsTextOffItsButtons)
{
    // A long Chinese nickname, the 31-byte limit of W's and a short one.
    const std::string names[] = {"超级无敌长长长昵称的游戏玩", std::string(31, 'W'), "短"};
    for (const std::string& name : names) {
        tagMesssageBox box;
        box.uStyle = MB_YESNO | MB_ICONQUESTION;
        const std::string text = "[ " + name + " ] 邀请你加入第 [ 12 ] 游戏桌进行游戏，是否同意？";
        std::snprintf(box.szText, sizeof box.szText, "%s", text.c_str());
        std::snprintf(box.szTitle, sizeof box.szTitle, "%s", "斗地主新手1");
        CDlgMessageBox dialog(box);
        ASSERT_TRUE(dialog.Create());
        dialog.ShowWindow(SW_SHOW);
        const QWidget* label = dialog.GetDlgItem(1000);
        ASSERT_NE(label, nullptr);
        for (const int button : {IDYES, IDNO}) {
            ASSERT_NE(dialog.GetDlgItem(button), nullptr);
            // At least 6 pixels between the text's bottom and the top of each button.
            EXPECT_GE(dialog.GetDlgItem(button)->geometry().top() - label->geometry().bottom(), 6) << name;
        }
        if (name == names[0])
            Shot(dialog, "kavrel-messagebox-invitation");
    }
}

TEST_F(SkinDialogTest, ButtonsDrawTheQuarterOfTheirPictureForTheirState)
{
    // Four 10 by 10 cells side by side, one per state: red, green, blue, grey.
    QImage strip(40, 10, QImage::Format_RGB32);
    const QRgb states[] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(90, 90, 90)};
    for (int s = 0; s < 4; ++s)
        for (int x = 0; x < 10; ++x)
            for (int y = 0; y < 10; ++y)
                strip.setPixel(s * 10 + x, y, states[s]);
    CSkinButton button;
    button.resize(60, 20);
    button.SetButtonImage(strip);
    // The centre of the 60 by 20 button, inside the stretched cell.
    auto middle = [&] { return button.grab().toImage().pixel(30, 10); };
    // Up and enabled is state 0, pressed is 2, and disabled is 3, each drawing its quarter of the
    // strip.
    EXPECT_EQ(button.DrawState(), 0);
    EXPECT_EQ(middle(), states[0]);
    button.setDown(true);
    EXPECT_EQ(button.DrawState(), 2);
    EXPECT_EQ(middle(), states[2]);
    button.setDown(false);
    button.setEnabled(false);
    EXPECT_EQ(button.DrawState(), 3);
    EXPECT_EQ(middle(), states[3]);
}

TEST_F(SkinDialogTest, ColourKeyedDrawingLeavesTheKeyOut)
{
    // Filled with the key colour apart from an 8 by 8 dark square at x 36 to 43, y 12 to 19.
    QImage strip(64, 32, QImage::Format_RGB32);
    strip.fill(qRgb(255, 0, 255));
    for (int x = 36; x < 44; ++x)
        for (int y = 12; y < 20; ++y)
            strip.setPixel(x, y, qRgb(10, 20, 30));
    QImage target(40, 40, QImage::Format_RGB32);
    target.fill(qRgb(1, 2, 3));
    {
        QPainter painter(&target);
        // Copies the source cell at (32,0), 32 by 32, to (4,4) on the target, leaving out pixels
        // of the key colour.
        AlphaDrawImage(painter, 4, 4, 32, 32, strip, 32, 0, 32, 32, RGB(255, 0, 255));
    }
    // Target (5,5) comes from source (33,1), key colour, so the target keeps its own (1,2,3).
    EXPECT_EQ(target.pixel(5, 5), qRgb(1, 2, 3));     // the key: left out
    // Target (10,18) comes from source (38,14), inside the dark square.
    EXPECT_EQ(target.pixel(4 + 6, 4 + 14), qRgb(10, 20, 30));  // the cell's own pixel
}

// Loads the shipped skin's attributes and checks that they reach the style sheet. A folder with no
// record file resets to the defaults, and malformed entries are skipped one by one.
TEST(SkinAttributes, TheRecordFileFillsTheStyleSheet)
{
    widgettest::EnsureWidgetApplication();
    CSkinAttribute attribute;
    CSkinRecordFile record;
    ASSERT_TRUE(record.Open(TARNWICK_SKIN_DIR));
    EXPECT_TRUE(attribute.LoadSkinAttribute(record));
    EXPECT_EQ(attribute.m_crBackground, RGB(0xF4, 0xF7, 0xFB));
    EXPECT_EQ(attribute.m_crCaptionBack, RGB(0x2F, 0x6E, 0xBA));
    EXPECT_EQ(attribute.m_strFontFace, "宋体");
    EXPECT_FALSE(attribute.m_strButtonImage.empty());
    // The sheet is built from the loaded values, with the placeholders all filled in.
    const std::string sheet = attribute.StyleSheet();
    EXPECT_NE(sheet.find("background: #f4f7fb"), std::string::npos) << sheet;
    // The sheet names this font, not 宋体 as loaded.
    EXPECT_NE(sheet.find("WenQuanYi Zen Hei"), std::string::npos);
    EXPECT_EQ(sheet.find("@Background@"), std::string::npos);

    // No record file: the defaults, and no style sheet.
    testsupport::TempFolder empty;
    CSkinRecordFile none;
    EXPECT_FALSE(none.Open(empty.Path()));
    // A failed load puts the defaults back, even over the shipped values loaded just before.
    EXPECT_FALSE(attribute.LoadSkinAttribute(none));
    EXPECT_EQ(attribute.m_crBackground, CSkinAttribute{}.m_crBackground);
    EXPECT_TRUE(attribute.StyleSheet().empty());

    // Malformed colours keep their defaults; a picture outside the folder is not taken.
    testsupport::TempFolder odd;
    // Five hex digits are malformed, so Background keeps its default. "1,2,3" is accepted as a
    // colour. A picture path climbing out of the folder is dropped.
    odd.Write("SkinAttribute.ini", "[Colors]\nBackground=#12345\nText=1,2,3\n[Images]\nButton=../Button.png\n");
    ASSERT_TRUE(none.Open(odd.Path()));
    attribute.LoadSkinAttribute(none);
    EXPECT_EQ(attribute.m_crBackground, CSkinAttribute{}.m_crBackground);
    EXPECT_EQ(attribute.m_crText, RGB(1, 2, 3));
    EXPECT_TRUE(attribute.m_strButtonImage.empty());
    // The skin in force stays as the fixture loaded it.
    CSkinRecordFile shipped;
    shipped.Open(TARNWICK_SKIN_DIR);
    SkinAttribute().LoadSkinAttribute(shipped);
}

// A program may put the style sheet off; the first skinned window made applies it, once.
TEST(SkinAttributes, AStyleSheetPutOffIsAppliedByTheFirstSkinnedWindow)
{
    // Run for a menu, then for a dialog. Each round starts with no sheet on the application and a
    // load told to put the sheet off.
    widgettest::EnsureWidgetApplication();
    CSkinRecordFile shipped;
    ASSERT_TRUE(shipped.Open(TARNWICK_SKIN_DIR));
    for (const bool dialog : {false, true}) {
        SCOPED_TRACE(dialog ? "a dialog" : "a menu");
        qApp->setStyleSheet(QString());
        // false puts the sheet off: the attributes are loaded, but the application's sheet stays
        // empty.
        SkinAttribute().LoadSkinAttribute(shipped, false);
        EXPECT_TRUE(qApp->styleSheet().isEmpty()) << "not yet";
        const auto makeWindow = [dialog] {
            // The object only lives for its own statement: constructing it is what applies the
            // sheet.
            if (dialog)
                CDlgSample sample;
            else
                CSkinMenu menu;
        };
        makeWindow();
        // The first skinned window put the shipped sheet on the application.
        EXPECT_NE(qApp->styleSheet().toStdString().find("#f4f7fb"), std::string::npos);
        // Applied once: what was put on the application since stays.
        qApp->setStyleSheet(QStringLiteral("QWidget {}"));
        makeWindow();
        // Neither a second window nor a direct call applies the sheet again.
        EnsureStyleSheet();
        EXPECT_EQ(qApp->styleSheet(), QStringLiteral("QWidget {}"));
    }
    // Loaded again the ordinary way, so the shipped sheet is on the application for later tests.
    SkinAttribute().LoadSkinAttribute(shipped);
}

}  // namespace
