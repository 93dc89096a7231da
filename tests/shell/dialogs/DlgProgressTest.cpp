// The progress pop-up offscreen: its animation on the dialog's timer (a fake clock), the
// owner rules of showing and hiding, the Cancel command, and its picture in the skin's
// colours.
#include "shell/DlgProgress.h"

#include "platform/kavrel/KavrelText.h"
#include "platform/kavrel/SkinAttribute.h"
#include "platform/win32/Window.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/widgets/WidgetTestApp.h"

#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <vector>

namespace {

using widgettest::DialogTest;

class Owner final : public win32::CWindow {
public:
    std::vector<WPARAM> commands;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND)
            commands.push_back(wParam);
        return CWindow::WindowProc(message, wParam, lParam);
    }
};

class ProgressTest : public DialogTest {
protected:
    void SetUp() override
    {
        testsupport::ProgramFolder();  // the animation strip is read from the program folder
        DialogTest::SetUp();
        ASSERT_TRUE(owner.Create());
        ASSERT_TRUE(other.Create());
    }
    Owner owner, other;
};

TEST_F(ProgressTest, TheAnimationTurnsEvery200MsAndGoesOnWhereItStopped)
{
    CDlgProgress progress;
    EXPECT_FALSE(progress.IsWindow());
    EXPECT_TRUE(progress.ShowProgress("正在连接服务器，请稍候...", owner.GetSafeHwnd()));
    ASSERT_TRUE(progress.IsWindow());
    EXPECT_TRUE(progress.isVisible());
    EXPECT_FALSE(progress.GetDlgItem(CDlgProgress::kCancelButton)->isVisible());
    std::vector<int> frames;
    for (int i = 0; i < 9; ++i) {
        RunFor(200);
        frames.push_back(progress.CurrentFrame());
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0, 1}));

    // Shown again: the same window, the rhythm kept, the new text.
    const HWND handle = progress.GetSafeHwnd();
    RunFor(100);
    progress.ShowProgress("正在验证用户登录信息...", other.GetSafeHwnd());
    EXPECT_EQ(progress.GetSafeHwnd(), handle);
    EXPECT_EQ(progress.Text(), "正在验证用户登录信息...");
    RunFor(100);
    EXPECT_EQ(progress.CurrentFrame(), 2);

    // Hidden by the earlier owner: refused. By the owner, or by anyone: hidden.
    EXPECT_FALSE(progress.HideProgress(owner.GetSafeHwnd()));
    EXPECT_TRUE(progress.IsWindow());
    EXPECT_TRUE(progress.HideProgress(other.GetSafeHwnd()));
    EXPECT_FALSE(progress.IsWindow());
    RunFor(1000);
    EXPECT_EQ(progress.CurrentFrame(), 2) << "no window, no animation";
    EXPECT_TRUE(progress.HideProgress(nullptr));

    progress.ShowProgress("再来", owner.GetSafeHwnd());
    EXPECT_FALSE(progress.GetDlgItem(CDlgProgress::kCancelButton)->isVisible());
    RunFor(200);
    EXPECT_EQ(progress.CurrentFrame(), 3);
    EXPECT_TRUE(progress.HideProgress(nullptr));
}

TEST_F(ProgressTest, EnterAndEscapeLeaveItOpenAndCancelIsPostedToALiveOwner)
{
    CDlgProgress progress;
    progress.ShowProgress("请稍候", owner.GetSafeHwnd());
    QTest::keyClick(&progress, Qt::Key_Escape);
    QTest::keyClick(&progress, Qt::Key_Return);
    progress.close();
    EXPECT_TRUE(progress.isVisible());

    auto* cancel = progress.GetDlgItem(CDlgProgress::kCancelButton);
    cancel->show();
    QTest::mouseClick(cancel, Qt::LeftButton);
    RunFor(100);
    EXPECT_EQ(owner.commands, std::vector<WPARAM>{CDlgProgress::kCancelCommand});
    EXPECT_TRUE(progress.isVisible()) << "the owner hides it";

    owner.DestroyWindow();
    QTest::mouseClick(cancel, Qt::LeftButton);
    RunFor(100);
    EXPECT_EQ(owner.commands.size(), 1u);
}

TEST_F(ProgressTest, ItIsDrawnInTheSkinsColours)
{
    CDlgProgress progress;
    progress.ShowProgress("正在连接服务器，请耐心等候1分钟...", owner.GetSafeHwnd());
    RunFor(600);
    const QImage shot = progress.grab().toImage();
    Shot(progress, "progress");
    const Kavrel::CSkinAttribute& skin = Kavrel::SkinAttribute();
    ASSERT_EQ(shot.size(), QSize(326, 53));  // 216 by 34 dialog units and the border
    const QColor background = Kavrel::ToQColor(skin.m_crBackground);
    const QColor text = Kavrel::ToQColor(skin.m_crText);
    EXPECT_EQ(QColor(shot.pixel(5, 30)), background);
    EXPECT_EQ(QColor(shot.pixel(0, 0)), Kavrel::ToQColor(skin.m_crBorder));

    // The animation cell shows the frame without its magenta, the text line the text colour.
    int animated = 0, magenta = 0, textPixels = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c(shot.pixel(x, y));
            if (c == QColor(255, 0, 255))
                ++magenta;
            if (x >= 11 && x < 43 && y >= 11 && y < 43 && c != background)
                ++animated;
            // Ink: nearer the text colour than the background (glyphs are smoothed).
            const auto distance = [&](const QColor& a) {
                return std::abs(c.red() - a.red()) + std::abs(c.green() - a.green()) + std::abs(c.blue() - a.blue());
            };
            if (x >= 61 && y >= 21 && y < 35 && distance(text) < distance(background))
                ++textPixels;
        }
    }
    EXPECT_EQ(magenta, 0);
    EXPECT_GT(animated, 50);
    EXPECT_GT(textPixels, 40);
}

}  // namespace
