// The frame's loop beside message boxes, on an offscreen frame window: a lobby server that
// stays away is told in one box that does not wait, however many rounds go by; the frame
// keeps drawing while a modal box is up, and a termination signal (or a close) while one is
// up ends the program.
#include "shell/MainFrame.h"

#include "platform/kavrel/MessageBox.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/TerminationSignals.h"
#include "platform/win32/Window.h"
#include "platform/win32/widgets/FrameWidget.h"
#include "shell/RenderApp.h"
#include "shell/RenderEngine.h"
#include "tests/support/FakeClientSocket.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"
#include "tests/support/widgets/WidgetTestApp.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <functional>

namespace {

using widgettest::DialogTest;

class FakeEngine final : public CRenderEngine {
public:
    bool HasRenderSurface(HWND) const override { return true; }
    bool Setup(HWND, HWND) override { return true; }
    void RenderOneFrame() override {}
};

class SilentMusic final : public IFrameMusicPlayer {
public:
    bool Open(HWND, const std::string&) override { return true; }
    bool Command(int, int) override { return true; }
    void Close() override {}
};

// Closes any dialog with a loop of its own that it finds, every `ms` of real time, and
// remembers that it had to: a nested loop ran where none should, or longer than it should.
class ModalWatch {
public:
    explicit ModalWatch(int ms)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->windowModality() != Qt::WindowModal) {
                ++nested;
                modal->close();
            }
        });
        m_timer.start(ms);
    }
    int nested = 0;

private:
    QTimer m_timer;
};

class FrameBoxesTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        CMainFrame::Parts parts;
        parts.engine = &engine;
        parts.createSocket = [this]() -> IClientSocket* { return &socket; };
        parts.music = &music;
        parts.programFolder = folder.Path();
        parts.startResolver = false;
        // The program's own message boxes.
        folder.Write("GameClient.INI", "[GameFrame]\nInitMaxWindow=0\n");
        frame = std::make_unique<CMainFrame>(parts);
        ASSERT_TRUE(frame->Create("vmplay", {100, 100, 1124, 840}));
        ASSERT_NE(frame->Widget(), nullptr);
        frame->Widget()->show();
    }
    void TearDown() override
    {
        for (unsigned id : Kavrel::OpenMessageBoxes())
            Kavrel::WithdrawMessageBox(id);
        frame.reset();
        DialogTest::TearDown();
    }
    // Lets `ms` pass on the fake clock; true when the quit came meanwhile.
    bool Pass(std::uint64_t ms, bool refuse)
    {
        for (std::uint64_t done = 0; done < ms; done += 100) {
            socket.refuseConnect = refuse;
            clock.Advance(100);
            MSG msg;
            while (PeekMessage(&msg, PM_REMOVE)) {
                if (msg.message == WM_QUIT)
                    return true;
                DispatchMessage(&msg);
            }
            QCoreApplication::processEvents();
        }
        return false;
    }

    testsupport::TempFolder folder;
    FakeEngine engine;
    SilentMusic music;
    testsupport::FakeClientSocket socket;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(FrameBoxesTest, AServerThatStaysAwayIsToldInOneBoxAndAQuitStillEndsTheProgram)
{
    ModalWatch watch(200);
    frame->SetPropertyServerAddress("127.0.0.1");
    frame->ConnectPropertyServer();
    ASSERT_EQ(socket.attempts.size(), 1u);
    socket.Accept();

    // The connection drops and no new one can even start: a round every 3 s.
    socket.ServerCloses();
    EXPECT_FALSE(Pass(16000, true));
    EXPECT_GE(socket.attempts.size(), 5u);
    EXPECT_EQ(watch.nested, 0) << "a box ran a loop of its own";
    const auto open = Kavrel::OpenMessageBoxes();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_STREQ(Kavrel::FindOpenMessageBox(open[0])->szText, "服务器连接错误，可能是你的系统还没有成功连接上网络！");
    int shown = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        shown += dynamic_cast<Kavrel::CDlgMessageBox*>(widget) != nullptr && widget->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 1);

    // Closed while the box is up: the frame goes and the loop gets its quit.
    frame->PostMessage(WM_CLOSE);
    EXPECT_TRUE(Pass(3000, true));
    EXPECT_EQ(watch.nested, 0);
}

// The loop of the program on the system clock, with a renderer that counts its frames.
class CountingRenderer final : public IFrameRenderer {
public:
    void RenderOneFrame() override { ++frames; }
    bool IsMinimised(HWND) override { return false; }
    void RenderNestedFrame() override
    {
        if (++nested == nestedWanted && onNestedWanted)
            onNestedWanted();
    }
    int frames = 0;
    int nested = 0;
    int nestedWanted = 0;
    std::function<void()> onNestedWanted;
};

class LoopApp final : public CRenderApp {
public:
    int ExitInstance() override { return 5; }
};

// A window whose message opens a modal box and whose close ends the program, as the
// frame's does.
class BoxWindow final : public win32::CWindow {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_USER) {
            opened = true;
            if (onOpen)
                onOpen();
            answer = Kavrel::ShowMessageBox("大厅服务器连接失败", Kavrel::MB_OK);
            return 0;
        }
        if (message == WM_CLOSE) {
            PostQuitMessage(0);
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
    std::function<void()> onOpen;
    bool opened = false;
    int answer = -1;
};

TEST(FrameLoop, TheFrameKeepsDrawingUnderAModalBoxAndATerminationSignalEndsBoth)
{
    widgettest::EnsureWidgetApplication();
    widgettest::ApplyShippedSkin();
    {
        win32::CMessageQueue queue;
        BoxWindow window;
        ASSERT_TRUE(window.Create());
        CountingRenderer renderer;
        LoopApp app;
        app.SetRenderer(&renderer);
        win32::CTerminationSignals termination([&window](int) { window.PostMessage(WM_CLOSE); });
        ASSERT_TRUE(termination.IsInstalled());

        // The signal comes once eight frames were drawn under the box (counted, not timed, so
        // a busy machine only makes it later); a box that stops the drawing never gets it and
        // is ended by the watch instead.
        bool signalled = false;
        renderer.nestedWanted = 8;
        renderer.onNestedWanted = [&signalled] {
            signalled = true;
            std::raise(SIGTERM);
        };
        // A fault fails the test instead of hanging it: no drawing under the box still gets
        // the signal, and a box the signal does not end is closed by the watch.
        QTimer fallback;
        fallback.setSingleShot(true);
        QObject::connect(&fallback, &QTimer::timeout, [] { std::raise(SIGTERM); });
        fallback.start(9000);
        ModalWatch watch(10000);
        window.PostMessage(WM_USER);

        EXPECT_EQ(app.Run(), 5);
        EXPECT_TRUE(window.opened);
        EXPECT_TRUE(signalled) << "no frames were drawn under the box";
        EXPECT_EQ(window.answer, IDCANCEL);
        EXPECT_EQ(watch.nested, 0) << "the quit did not end the box";
        window.DestroyWindow();
    }
    testsupport::AllowLoopsAgain();
    QApplication::closeAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
