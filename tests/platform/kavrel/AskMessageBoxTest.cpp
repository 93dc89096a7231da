// Message boxes that do not wait (AskMessageBox) and the modal ones beside a quit: a box
// is shown without a loop of its own, each way of closing it is one answer, a keyed
// question is asked once at a time, a withdrawn box never answers; a modal box is not
// shown while a quit is pending, and a quit ends one that is open.
#include "platform/kavrel/Kavrel.h"
#include "platform/kavrel/KavrelText.h"
#include "platform/win32/MessageQueue.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/widgets/WidgetTestApp.h"

#include <QApplication>
#include <QLabel>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Kavrel;
using widgettest::DialogTest;

tagMesssageBox Box(const char* text, unsigned style, unsigned seconds = 0)
{
    tagMesssageBox box;
    std::snprintf(box.szText, sizeof box.szText, "%s", text);
    box.uStyle = style;
    box.uSeconds = seconds;
    box.bAutoClose = seconds > 0;
    return box;
}

class AskMessageBoxTest : public DialogTest {
protected:
    void TearDown() override
    {
        for (unsigned id : OpenMessageBoxes())
            WithdrawMessageBox(id);
        DialogTest::TearDown();
    }

    // The boxes on screen now.
    static std::vector<CDlgMessageBox*> Shown()
    {
        std::vector<CDlgMessageBox*> shown;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = dynamic_cast<CDlgMessageBox*>(widget); box != nullptr && box->isVisible())
                shown.push_back(box);
        return shown;
    }
    static void DeleteClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    std::vector<int> answers;
    MessageBoxAnswer Record()
    {
        return [this](int answer) { answers.push_back(answer); };
    }
};

struct AnswerCase {
    const char* name;
    unsigned style;
    int pressed;   // the command the user gives; 0: the close button
    int expected;

    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class AskMessageBoxAnswerTest : public AskMessageBoxTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AskMessageBoxAnswerTest, TheBoxIsShownWithoutALoopAndEachWayOfClosingItIsOneAnswer)
{
    const AnswerCase& c = GetParam();
    const unsigned id = AskMessageBox(Box("你确定要离开房间吗？", c.style), Record());
    ASSERT_NE(id, 0u);
    // Back at once: no nested loop ran, nothing is answered yet.
    EXPECT_EQ(QThread::currentThread()->loopLevel(), 0);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(OpenMessageBoxes(), std::vector<unsigned>{id});
    ASSERT_NE(FindOpenMessageBox(id), nullptr);
    EXPECT_STREQ(FindOpenMessageBox(id)->szTitle, "提示信息");
    const auto shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->GetWindowText(), "提示信息");
    Shot(*shown[0], std::string("kavrel-ask-") + c.name);

    if (c.pressed == 0)
        shown[0]->close();  // the caption's close button and Escape end the same way
    else
        shown[0]->SendCommand(c.pressed);
    EXPECT_EQ(answers, std::vector<int>{c.expected});
    EXPECT_TRUE(OpenMessageBoxes().empty());
    EXPECT_EQ(FindOpenMessageBox(id), nullptr);
    EXPECT_TRUE(Shown().empty());
    DeleteClosed();
    // Pressing again (a late count-down, a second click) answers nothing more.
    EXPECT_FALSE(AnswerMessageBox(id, IDOK));
    EXPECT_EQ(answers.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, AskMessageBoxAnswerTest,
    ::testing::Values(AnswerCase{"OkPressed", MB_OK, IDOK, IDOK}, AnswerCase{"OkClosed", MB_OK, 0, IDCANCEL},
                      AnswerCase{"CancelPressed", MB_OKCANCEL, IDCANCEL, IDCANCEL},
                      AnswerCase{"YesPressed", MB_YESNO | MB_ICONQUESTION, IDYES, IDYES},
                      AnswerCase{"NoPressed", MB_YESNO | MB_ICONQUESTION, IDNO, IDNO},
                      AnswerCase{"YesNoClosed", MB_YESNO | MB_ICONQUESTION, 0, IDNO}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AskMessageBoxTest, TheCountDownAnswersTheDefaultButton)
{
    AskMessageBox(Box("三秒后关闭", MB_OK, 3), Record());
    AskMessageBox(Box("三秒后同意", MB_YESNO, 3), Record());
    RunFor(2000);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(Shown().size(), 2u);
    RunFor(1000);
    EXPECT_EQ(answers, (std::vector<int>{IDOK, IDYES}));
    EXPECT_TRUE(OpenMessageBoxes().empty());
    RunFor(2000);  // the closed boxes' timers are gone with them
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(AskMessageBoxTest, AKeyedQuestionIsAskedOnceAtATimeAndMayBeAskedAgainFromItsAnswer)
{
    int firstAnswers = 0;
    unsigned again = 0;
    const unsigned first = AskMessageBox(Box("连接断开了", MB_OK), [&](int) {
        ++firstAnswers;
        // Answered: the same question may be asked anew.
        again = AskMessageBox(Box("连接断开了", MB_OK), Record(), nullptr, "lobby");
    }, nullptr, "lobby");
    for (int round = 0; round < 5; ++round)
        EXPECT_EQ(AskMessageBox(Box("连接又断开了", MB_OK), Record(), nullptr, "lobby"), first);
    const unsigned other = AskMessageBox(Box("另一个问题", MB_OK), Record(), nullptr, "other");
    const unsigned unkeyed = AskMessageBox(Box("无键", MB_OK), Record());
    EXPECT_EQ(OpenMessageBoxes(), (std::vector<unsigned>{first, other, unkeyed}));
    EXPECT_EQ(Shown().size(), 3u);
    EXPECT_STREQ(FindOpenMessageBox(first)->szText, "连接断开了") << "the open box keeps its text";

    ASSERT_TRUE(AnswerMessageBox(first, IDOK));
    EXPECT_EQ(firstAnswers, 1);
    EXPECT_TRUE(answers.empty()) << "the later askings were not kept";
    ASSERT_NE(again, 0u);
    EXPECT_NE(again, first);
    EXPECT_EQ(OpenMessageBoxes(), (std::vector<unsigned>{other, unkeyed, again}));
    DeleteClosed();
    EXPECT_EQ(Shown().size(), 3u);
}

TEST_F(AskMessageBoxTest, AWithdrawnBoxAndOneWhoseParentWentNeverAnswer)
{
    const unsigned withdrawn = AskMessageBox(Box("撤回", MB_OK), Record());
    auto parent = std::make_unique<QWidget>();
    parent->show();
    const unsigned orphan = AskMessageBox(Box("房间关闭了", MB_YESNO), Record(), parent.get());
    EXPECT_EQ(Shown().size(), 2u);
    EXPECT_TRUE(Shown().back()->windowModality() == Qt::WindowModal || Shown().front()->windowModality() == Qt::WindowModal) << "modal to its parent";

    EXPECT_TRUE(WithdrawMessageBox(withdrawn));
    EXPECT_FALSE(WithdrawMessageBox(withdrawn));
    parent.reset();
    DeleteClosed();
    EXPECT_TRUE(OpenMessageBoxes().empty());
    EXPECT_FALSE(AnswerMessageBox(orphan, IDYES));
    EXPECT_TRUE(Shown().empty());
    RunFor(500);
    EXPECT_TRUE(answers.empty());
}

TEST_F(AskMessageBoxTest, AHookAnswersLaterAsAUserWould)
{
    std::vector<std::string> seen;
    const MessageBoxHook previous = SetMessageBoxHook([&](const tagMesssageBox& box) {
        seen.emplace_back(std::string(box.szTitle) + ": " + box.szText);
        return IDYES;
    });
    const unsigned id = AskMessageBox("服务器连接错误", MB_YESNO, Record(), nullptr, "hooked");
    EXPECT_EQ(AskMessageBox("服务器连接错误", MB_YESNO, Record(), nullptr, "hooked"), id) << "still open";
    EXPECT_EQ(seen, std::vector<std::string>{"提示信息: 服务器连接错误"});
    EXPECT_TRUE(answers.empty()) << "never inside the call";
    EXPECT_TRUE(Shown().empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, std::vector<int>{IDYES});
    EXPECT_TRUE(OpenMessageBoxes().empty());
    SetMessageBoxHook(previous);
}

// A modal box and a quit, on the system clock: the quit comes from a timer of Qt's.
class ModalBoxQuitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        widgettest::EnsureWidgetApplication();
        widgettest::ApplyShippedSkin();
    }
    void TearDown() override
    {
        MSG msg;
        while (PeekMessage(&msg, PM_REMOVE)) {
        }
        testsupport::AllowLoopsAgain();
        QApplication::closeAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    win32::CMessageQueue queue;
};

TEST_F(ModalBoxQuitTest, AQuitEndsAnOpenModalBoxAndNoneOpensWhileItIsPending)
{
    QTimer quit;
    quit.setSingleShot(true);
    QObject::connect(&quit, &QTimer::timeout, [] { PostQuitMessage(0); });
    quit.start(200);
    bool safety = false;
    QTimer giveUp;  // closes any box still open every 5 s, so that a fault fails instead of hanging
    QObject::connect(&giveUp, &QTimer::timeout, [&safety] {
        safety = true;
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    giveUp.start(5000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ShowMessageBox("程序即将退出", MB_OK), IDCANCEL);
    EXPECT_FALSE(safety) << "the quit did not end the box's loop";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(queue.IsQuitPending());

    // Another box while the quit waits for the loop: not shown at all.
    EXPECT_EQ(ShowMessageBox("还有一个", MB_YESNO), IDCANCEL);
    EXPECT_FALSE(safety);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
}

}  // namespace
