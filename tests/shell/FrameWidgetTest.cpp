// The frame window on Qt (offscreen): what it reports to its owner.
#include "platform/win32/widgets/FrameWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMenu>
#include <QToolTip>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class RecordingSink : public win32::IFrameWidgetSink {
public:
    void OnFrameClose() override { events.push_back("close"); }
    void OnRenderSurfaceResized(int w, int h) override
    {
        events.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    void OnFrameKey(int qtKey, std::uint32_t, bool down, bool repeat) override
    {
        events.push_back((down ? "down " : "up ") + std::to_string(qtKey) + (repeat ? " repeat" : ""));
    }
    void OnFrameText(const std::u16string& text) override { texts.push_back(text); }
    void OnFrameMinimized(bool minimized) override { events.push_back(minimized ? "minimized" : "restored"); }
    void OnFrameMouseLeave() override { events.push_back("leave"); }
    void OnFrameOtherWindows(bool open) override { events.push_back(open ? "others open" : "others gone"); }
    std::vector<std::string> events;
    std::vector<std::u16string> texts;
};

class FrameWidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("QT_QPA_PLATFORM", "offscreen", 1); }
    int argc = 1;
    char name[9] = "Tarnwick";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    RecordingSink sink;
};

// The pointer leaving the render surface is told.
TEST_F(FrameWidgetTest, ThePointerLeavingTheSurfaceIsTold)
{
    win32::FrameWidget frame(&sink, "vmplay");
    frame.show();
    QApplication::processEvents();
    sink.events.clear();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(frame.Surface(), &leave);
    EXPECT_EQ(sink.events, std::vector<std::string>{"leave"});
}

// Another window of the program shown (a dialog, a pop-up menu) is told once, and so is the
// last of them gone; a tooltip is no such window, nor is a window replaced by another at once.
TEST_F(FrameWidgetTest, TheProgramsOtherWindowsAreTold)
{
    win32::FrameWidget frame(&sink, "vmplay");
    frame.show();
    QApplication::processEvents();
    sink.events.clear();
    for (int round = 0; round < 2; ++round) {
        QDialog dialog;
        dialog.show();
        QApplication::processEvents();
        QMenu menu;
        menu.addAction(QStringLiteral("小喇叭"));
        menu.popup(QPoint(10, 10));
        QApplication::processEvents();
        menu.close();
        QApplication::processEvents();
        EXPECT_EQ(sink.events, std::vector<std::string>{"others open"}) << "the dialog is still open";
        // The dialog gives way to a menu in one go: the frame stays covered.
        dialog.hide();
        menu.popup(QPoint(10, 10));
        QApplication::processEvents();
        EXPECT_EQ(sink.events, std::vector<std::string>{"others open"});
        menu.close();
        QApplication::processEvents();
        EXPECT_EQ(sink.events, (std::vector<std::string>{"others open", "others gone"}));
        sink.events.clear();
    }
    QToolTip::showText(QPoint(20, 20), QStringLiteral("设置"), frame.Surface());
    QApplication::processEvents();
    EXPECT_TRUE(sink.events.empty()) << sink.events.front();
    QToolTip::hideText();
}

// A window open before its owner listens is told when the owner asks, and its going is told
// after it.
TEST_F(FrameWidgetTest, AWindowOpenBeforeTheOwnerListensIsToldAndSoIsItsGoing)
{
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    QApplication::processEvents();
    win32::FrameWidget frame(&sink, "vmplay");
    frame.show();
    QApplication::processEvents();
    sink.events.clear();
    frame.TellOtherWindows();
    EXPECT_EQ(sink.events, std::vector<std::string>{"others open"});
    dialog.hide();
    QApplication::processEvents();
    EXPECT_EQ(sink.events, (std::vector<std::string>{"others open", "others gone"}));
}

// A modeless window kept open (a private chat) is over the frame only while it has the
// keyboard: the frame taking the keyboard (as a window manager gives it on a click) is told
// as the others gone, the window taking it back as open again. A modal dialog is over the
// frame whichever window has the keyboard.
TEST_F(FrameWidgetTest, AModelessWindowCountsOnlyWhileItHasTheKeyboard)
{
    // (as the platform gives a window the keyboard: QWidget::activateWindow would do
    // nothing here, the frame counting as active while a dialog it is the transient parent
    // of has the keyboard)
    const auto giveKeyboard = [](QWidget& window) {
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
        QApplication::processEvents();  // the frame looks at its windows on the loop's next turn
    };
    win32::FrameWidget frame(&sink, "vmplay");
    frame.show();
    QApplication::processEvents();
    sink.events.clear();
    QDialog chat;
    chat.show();
    giveKeyboard(chat);
    for (int round = 0; round < 2; ++round) {
        giveKeyboard(frame);
        EXPECT_FALSE(frame.OtherWindowsOpen()) << "round " << round;
        giveKeyboard(chat);
        EXPECT_TRUE(frame.OtherWindowsOpen()) << "round " << round;
    }
    EXPECT_EQ(sink.events, (std::vector<std::string>{"others open", "others gone", "others open", "others gone",
                                                     "others open"}));
    giveKeyboard(frame);
    sink.events.clear();
    QDialog options;
    options.setWindowModality(Qt::ApplicationModal);
    options.show();
    QApplication::processEvents();
    giveKeyboard(frame);
    EXPECT_TRUE(frame.OtherWindowsOpen());
    options.hide();
    QApplication::processEvents();
    EXPECT_EQ(sink.events, (std::vector<std::string>{"others open", "others gone"}));
}

TEST_F(FrameWidgetTest, ClosingIsLeftToTheOwnerAndTheSurfaceReportsItsSize)
{
    win32::FrameWidget frame(&sink, "vmplay");
    frame.setGeometry(128, 142, 1024, 740);
    frame.show();
    QApplication::processEvents();
    EXPECT_NE(frame.SurfaceWindowId(), 0u);
    ASSERT_FALSE(sink.events.empty());
    EXPECT_EQ(sink.events.back(), "size 1024x740");
    EXPECT_EQ(frame.SurfacePixelWidth(), 1024);
    EXPECT_EQ(frame.SurfacePixelHeight(), 740);

    sink.events.clear();
    frame.resize(900, 600);
    QApplication::processEvents();
    ASSERT_FALSE(sink.events.empty());
    EXPECT_EQ(sink.events.back(), "size 900x600");

    sink.events.clear();
    QCloseEvent close;
    QApplication::sendEvent(&frame, &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(sink.events, std::vector<std::string>{"close"});
}

TEST_F(FrameWidgetTest, KeysAndCommittedTextReachTheOwner)
{
    win32::FrameWidget frame(&sink, "vmplay");
    frame.show();
    QApplication::processEvents();
    sink.events.clear();
    QWidget* surface = frame.Surface();

    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1B)));
    for (QKeyEvent* event : {&press, &repeat, &release, &tab, &escape})
        QApplication::sendEvent(surface, event);

    QInputMethodEvent composing(QStringLiteral("zhong"), {});
    QApplication::sendEvent(surface, &composing);
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87"));
    QApplication::sendEvent(surface, &commit);

    const std::vector<std::string> keys{
        "down " + std::to_string(Qt::Key_A), "down " + std::to_string(Qt::Key_A) + " repeat",
        "up " + std::to_string(Qt::Key_A), "down " + std::to_string(Qt::Key_Tab),
        "down " + std::to_string(Qt::Key_Escape)};
    EXPECT_EQ(sink.events, keys);
    // Text: "a" twice (the repeat types too), the tab, nothing for escape, the commit only.
    const std::vector<std::u16string> texts{u"a", u"a", u"\t", u"\u4e2d\u6587"};
    EXPECT_EQ(sink.texts, texts);
}

}  // namespace
