/*
 * Exercises the emoticon picker, its static table of 70 emoticons and the GIF view dialog. Picker
 * exposes the hit test and counts hides. Owner stands in for the chat window: it records each
 * CWindowMessageEvent the picker sends it and can close the picker while handling one. Move and
 * Click feed mouse events straight to the picker. The fixture makes the application first, shows
 * the owner, opens the picker on it with CreateExpression and places it at its fixed size, so
 * every picker test starts with a visible picker that has no hot cell yet.
 */
#include "sharedsvc/Expression.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QMovie>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "sharedsvc/GifViewDlg.h"
#include "tests/sharedsvc/WidgetApp.h"
#include "tests/support/QtTestApp.h"

namespace {

// The picker with its hit test and hot cell in reach, counting how often it was closed.
class Picker : public CExpression {
public:
    using CExpression::HitItemTest;
    // Incremented by every hideEvent; the base handler still runs, so the picker's own hide
    // handling is unchanged.
    int closes = 0;

protected:
    void hideEvent(QHideEvent* event) override
    {
        ++closes;
        CExpression::hideEvent(event);
    }
};

// The chat window that owns the picker; it may close the picker while it handles the message,
// as the private chat does when it moves the focus to its input box.
class Owner : public QWidget {
public:
    std::vector<std::vector<std::uintptr_t>> messages;
    CExpression* closeOnMessage = nullptr;

protected:
    // Each CWindowMessageEvent is stored as message, wParam and lParam and answered with true, so
    // it ends here; every other event goes on to QWidget. With closeOnMessage set, the picker is
    // closed inside this handler, while its own click handling is still running.
    bool event(QEvent* e) override
    {
        if (e->type() != CWindowMessageEvent::kType)
            return QWidget::event(e);
        auto* message = static_cast<CWindowMessageEvent*>(e);
        // lParam is stored as unsigned so all three values fit one vector and compare against
        // plain expected lists.
        messages.push_back({message->m_message, message->m_wParam, static_cast<std::uintptr_t>(message->m_lParam)});
        if (closeOnMessage != nullptr)
            closeOnMessage->close();
        return true;
    }
};

// sendEvent delivers at once instead of through the queue, so the picker's hot cell is already
// updated when Move returns.
void Move(QWidget& w, QPoint p)
{
    QMouseEvent e(QEvent::MouseMove, p, w.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

// Only a left press is sent, never a release; the picker tests expect the press alone to choose a
// cell or close the picker.
void Click(QWidget& w, QPoint p)
{
    QMouseEvent e(QEvent::MouseButtonPress, p, w.mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

class PickerTest : public ::testing::Test {
protected:
    // The owner is shown before CreateExpression because the picker is opened on it and sends its
    // choice there. GetFixSize supplies the size the picker is then placed at, 266 by 188 as the
    // geometry test expects.
    void SetUp() override
    {
        sharedsvctest::EnsureWidgetApplication();
        owner.resize(400, 300);
        owner.show();
        picker = new Picker();
        QSize size;
        ASSERT_TRUE(picker->GetFixSize(size));
        ASSERT_TRUE(picker->CreateExpression(&owner));
        picker->setGeometry(10, 10, size.width(), size.height());
    }
    // The picker is made without a parent here, so the fixture deletes it itself.
    void TearDown() override { delete picker; }

    // Members are built in declaration order and SetUp runs only after all of them, so only a
    // member declared ahead of owner can create the QApplication before that QWidget is
    // constructed.
    struct App {
        App() { sharedsvctest::EnsureWidgetApplication(); }
    } app;  // before any widget
    Owner owner;
    Picker* picker = nullptr;
};

TEST(ExpressionTable, CodesIdsAndIndexes)
{
    // GetExpressItem counts from 0, while m_nIndex and the code count from 1. Item 0 is "/:01"
    // with bitmap 501 and item 69 is "/:70" with bitmap 570. 70 lies past the 70 entries and
    // yields null.
    ASSERT_TRUE(CExpression::InitExpressItem());
    const CExpressionItem* first = CExpression::GetExpressItem(0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->m_szCode, "/:01");
    EXPECT_EQ(first->m_wCodeLength, 4);
    EXPECT_EQ(first->m_uBitmapID, 501u);
    EXPECT_EQ(first->m_nIndex, 1);
    const CExpressionItem* last = CExpression::GetExpressItem(69);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->m_szCode, "/:70");
    EXPECT_EQ(last->m_uBitmapID, 570u);
    EXPECT_STREQ(last->m_szName, "");
    EXPECT_EQ(CExpression::GetExpressItem(70), nullptr);

    CExpressionItem item;
    // Name and code are cut to 11 characters: "a name far " keeps its trailing space, and
    // m_wCodeLength is 11 for the stored code rather than the 15 of "/:code-too-long".
    item.InitExpressItem("a name far too long", "/:code-too-long", 9, 3);
    EXPECT_STREQ(item.m_szName, "a name far ");
    EXPECT_STREQ(item.m_szCode, "/:code-too-");
    EXPECT_EQ(item.m_wCodeLength, 11);
    CExpressionItem copy(item);
    EXPECT_STREQ(copy.m_szCode, item.m_szCode);
    EXPECT_EQ(copy.m_nIndex, 3);
}

TEST_F(PickerTest, GeometryAndHitTest)
{
    QSize size;
    picker->GetFixSize(size);
    EXPECT_EQ(size, QSize(266, 188));
    // Ten cells a row. (27,0) lies in column 1, giving 1. (25,26) lies in row 1, column 0, giving
    // 10. Points outside clamp to the nearest cell: (300,300) gives the last cell, 69, and
    // (-5,187) gives column 0 of row 6, which is 60.
    EXPECT_EQ(picker->HitItemTest(QPoint(300, 300)), 69);
    EXPECT_EQ(picker->HitItemTest(QPoint(0, 0)), 0);
    EXPECT_EQ(picker->HitItemTest(QPoint(27, 0)), 1);
    EXPECT_EQ(picker->HitItemTest(QPoint(25, 26)), 10);
    EXPECT_EQ(picker->HitItemTest(QPoint(-5, 187)), 60);
}

TEST_F(PickerTest, AClickBeforeAnyMoveSendsNothing)
{
    // With no move there is no hot cell, so even a press inside the picker sends nothing and
    // leaves it open.
    Click(*picker, QPoint(40, 40));
    EXPECT_TRUE(owner.messages.empty());
    EXPECT_TRUE(picker->isVisible());
}

TEST_F(PickerTest, ClickSendsTheHotCellOnceAndCloses)
{
    Move(*picker, QPoint(5, 5));
    // (60,30) is column 2 of row 1, so cell 12 at ten a row. The message below carries 12 as both
    // wParam and lParam.
    Move(*picker, QPoint(60, 30));  // column 2, row 1
    Click(*picker, QPoint(200, 150));  // the cell is the one last highlighted
    ASSERT_EQ(owner.messages.size(), 1u);
    EXPECT_EQ(owner.messages[0], (std::vector<std::uintptr_t>{0x464, 12, 12}));
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(picker->closes, 1);

    // Opened again, the same object works again.
    ASSERT_TRUE(picker->CreateExpression(&owner));
    EXPECT_TRUE(picker->isVisible());
    // (260,180) lies past column 9 and in row 6, so it clamps to the last cell, 69.
    Move(*picker, QPoint(260, 180));
    Click(*picker, QPoint(260, 180));
    ASSERT_EQ(owner.messages.size(), 2u);
    EXPECT_EQ(owner.messages[1], (std::vector<std::uintptr_t>{0x464, 69, 69}));
}

TEST_F(PickerTest, AnOwnerThatClosesThePickerClosesItOnce)
{
    // Both the owner and the picker's own click handling close the picker here; the test requires
    // a single hide.
    owner.closeOnMessage = picker;
    Move(*picker, QPoint(30, 30));
    Click(*picker, QPoint(30, 30));
    ASSERT_EQ(owner.messages.size(), 1u);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(picker->closes, 1);
}

TEST_F(PickerTest, LosingTheFocusOrAPressOutsideCloses)
{
    // Losing the focus closes the picker. After reopening, a press at x=400, beyond the 266-pixel
    // width, closes it without sending the hot cell that the move set.
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(picker, &out);
    EXPECT_FALSE(picker->isVisible());
    ASSERT_TRUE(picker->CreateExpression(&owner));
    Move(*picker, QPoint(30, 30));
    Click(*picker, QPoint(400, 10));  // outside the picker
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(owner.messages.empty());
}

TEST_F(PickerTest, DrawsTheGridWithTheHotCell)
{
    // In the drawing, cells start 3 pixels in and step 26, so (117,65) lies inside the cell at
    // column 4, row 2. The hit test maps it to 4 + 2 * 10 = 24, and that cell's top-left pixel is
    // checked for the hot frame colour.
    Move(*picker, QPoint(3 + 26 * 4 + 10, 3 + 26 * 2 + 10));  // position 24
    const QImage shot = picker->grab().toImage();
    if (const char* dir = std::getenv("PELMORA_SCREENSHOT_DIR"))
        shot.save(QString::fromUtf8(dir) + QStringLiteral("/picker.png"));
    EXPECT_EQ(shot.size(), QSize(266, 188));
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(0x00, 0x4B, 0x97)) << "the frame";
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(Qt::white));
    const QPoint hot(3 + 26 * 4, 3 + 26 * 2);
    EXPECT_EQ(shot.pixelColor(hot), QColor(0x1C, 0x39, 0xD0)) << "the hot cell's frame";
    EXPECT_EQ(shot.pixelColor(3 + 26 * 5, 3 + 26 * 2), QColor(Qt::white)) << "a cell that is not hot";
    // Each picture is drawn at its cell with magenta left out.
    const QColor face = shot.pixelColor(6 + 10, 6 + 10);
    EXPECT_NE(face, QColor(Qt::white));
    EXPECT_NE(face, QColor(Qt::magenta));
    // Pictures are drawn 3 pixels inside their cells, so (6,6) is the first picture's corner; its
    // magenta is left out and the white background shows.
    EXPECT_EQ(shot.pixelColor(6, 6), QColor(Qt::white)) << "the picture's magenta corner is clear";
}

TEST(GifView, PlaysTheChosenEmoticonAndPausesTheOthers)
{
    // ShowExpression starts the chosen emoticon's QMovie and pauses the one running before it;
    // CurrentAnimation gives the one now shown. An index past the table, 70, leaves everything as
    // it was.
    sharedsvctest::EnsureWidgetApplication();
    CGifViewDlg view(nullptr);
    ASSERT_TRUE(view.OnInitDialog());
    EXPECT_TRUE(view.isVisible());
    QMovie* first = view.CurrentAnimation();
    ASSERT_NE(first, nullptr) << "the emoticons beside the program";
    EXPECT_EQ(first->state(), QMovie::Running);
    view.ShowExpression(41);
    QMovie* chosen = view.CurrentAnimation();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->state(), QMovie::Running);
    EXPECT_EQ(first->state(), QMovie::Paused);
    view.ShowExpression(0);
    EXPECT_EQ(first->state(), QMovie::Running);
    EXPECT_EQ(chosen->state(), QMovie::Paused);
    view.ShowExpression(70);  // no such emoticon: nothing changes
    EXPECT_EQ(view.CurrentAnimation(), first);
    // The animation moves on by itself.
    const int frame = first->currentFrameNumber();
    // QMovie advances on a timer, which runs only while an event loop does, so the test waits in a
    // nested loop until the frame number changes.
    EXPECT_TRUE(testsupport::RunNestedLoopUntil([&] { return first->currentFrameNumber() != frame; }));
    const QImage shot = view.grab().toImage();
    if (const char* dir = std::getenv("PELMORA_SCREENSHOT_DIR"))
        shot.save(QString::fromUtf8(dir) + QStringLiteral("/gifview.png"));
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(0, 0, 0xFF)) << "the blue frame, one pixel in";
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::white));
}

}  // namespace
