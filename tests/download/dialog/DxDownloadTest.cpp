// The Direct3D runtime download dialog: its computed texts as a table, and the dialog itself
// offscreen against the HTTP test server, with a screenshot for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>

#include "download/DownLoadServers.h"
#include "download/DxDownloadModel.h"
#include "download/dialog/DlgDxDownload.h"
#include "platform/kavrel/MessageBox.h"
#include "platform/win32/MessageQueue.h"
#include "tests/support/FakeClock.h"
#include "tests/support/HttpServer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TempFolder.h"

// Each row is split into hours, minutes and seconds, and a larger unit is shown only when present:
// 3725 is 1 hour, 2 minutes (120 s) and 5 seconds.
TEST(DxDownloadModelTest, RemainingTimeTexts)
{
    const std::pair<DWORD, const char*> rows[] = {
        {3725, "1小时2分5秒"}, {3600, "1小时0分0秒"}, {65, "1分5秒"}, {60, "1分0秒"}, {5, "5秒"}, {0, "0秒"}};
    for (const auto& [seconds, text] : rows)
        EXPECT_EQ(FormatRemainingTime(seconds), text) << seconds;
    // 20000 of 100000 bytes after 10 ms: 2000 bytes/ms, 80000 left: 0 s (whole seconds).
    EXPECT_EQ(RemainingTimeLine(20000, 100000, 10), "剩余时间：0秒");
    // 2000000 bytes in 1000 ms is 2000 bytes/ms; the 8000000 bytes left take 4000 ms, which is 4
    // s.
    EXPECT_EQ(RemainingTimeLine(2000000, 10000000, 1000), "剩余时间：4秒");
    EXPECT_EQ(RemainingTimeLine(999, 100000, 1000), "");  // under one byte per millisecond
    // With no time elapsed there is no rate, so no line is shown.
    EXPECT_EQ(RemainingTimeLine(5000, 100000, 0), "");
}

TEST(DxDownloadModelTest, BarWidthAndRecord)
{
    // The full bar is 480 pixels wide, and the width is cut to whole pixels: 0.999 × 480 is
    // 479.52, which gives 479. Progress below 0 or above 1 stays within 0 to 480.
    const std::pair<float, int> bars[] = {{0.f, 0}, {0.5f, 240}, {0.999f, 479}, {1.f, 480}, {1.5f, 480}, {-0.1f, 0}};
    for (const auto& [progress, width] : bars)
        EXPECT_EQ(DxProgressBarWidth(progress), width) << progress;
    EXPECT_EQ(FirstDownLoadServer("down1.example,down2.example"), "down1.example");
    // Only a comma after a name ends the first server; a leading comma leaves the whole text.
    EXPECT_EQ(FirstDownLoadServer(",down2.example"), ",down2.example");
    EXPECT_EQ(FirstDownLoadServer("down1.example"), "down1.example");
    // The folder is the program folder plus "/DownLoad", and the URL is built from the first
    // server with its port.
    const tagDownLoadTask task = BuildDxDownLoadTask("/opt/game", "a.example:8080,b.example");
    EXPECT_EQ(task.cbShowUI, 1);
    EXPECT_STREQ(task.szName, "DX9Setup");
    EXPECT_STREQ(task.szFileName, "DX9Setup.Zip");
    EXPECT_STREQ(task.szFolder, "/opt/game/DownLoad");
    EXPECT_STREQ(task.szUrl, "http://a.example:8080/down/DX9Setup.Zip");
}

namespace {

// A single QApplication serves the whole process and is made on the first call. argc and argv are
// static because Qt keeps references to them for as long as the application lives. The offscreen
// platform must be set before it is built.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

}  // namespace

TEST(DxDownloadDialogTest, DownloadsShowsProgressAndTellsWhatToDo)
{
    App();
    testsupport::ProgramFolder();
    testsupport::FakeClock clock;
    win32::CMessageQueue queue;
    testsupport::TempFolder work;
    testsupport::CurrentFolderScope here(work.Path());
    TestSupport::CHttpServer http;
    TestSupport::HttpAnswer answer;
    // The server sends 400 KiB and stalls after 100 KiB and again after 200 KiB, so the test can
    // check the dialog at two fixed points.
    answer.patternSize = 400 * 1024;
    answer.holdAfter = 100 * 1024;
    answer.holdAgainAfter = 200 * 1024;
    http.Route("/down/DX9Setup.Zip", answer);
    // The dialog takes its servers from this INI in the current folder, with the test server
    // first.
    work.Write("GameClient.INI", "[Download]\nServerIP=" + http.HostPort() + ",unused.example\n");
    ClearDownLoadServers();

    std::vector<std::string> messages;
    // Every message box is recorded and answered with OK at once, so none of them blocks the test.
    Kavrel::SetMessageBoxHook([&](const Kavrel::tagMesssageBox& box) {
        messages.emplace_back(box.szText);
        return IDOK;
    });
    auto dialog = std::make_unique<CDlgDxDownload>(nullptr, clock);
    CInstallSettings settings;
    settings.programFolder = work.Path();
    dialog->Manager().SetInstallSettings(settings);
    ASSERT_TRUE(dialog->Create());
    EXPECT_TRUE(messages.empty()) << messages.front();  // every image loaded
    EXPECT_EQ(dialog->GetWindowText(), "下载Direct3D");
    dialog->ShowWindow(Kavrel::SW_SHOW);

    // This waits at most 1000 rounds of 10 ms, about ten seconds, and then reports whether the
    // condition holds.
    auto pumpUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            queue.Wait(10);
            queue.PumpPending();
        }
        return done();
    };
    ASSERT_TRUE(http.WaitForHeld());
    const CDownLoadManager& manager = dialog->Manager();
    ASSERT_TRUE(pumpUntil([&] { return const_cast<CDownLoadManager&>(manager).GetMissionCount() == 1; }));
    // Every byte before the stall is in before the clock moves.
    ASSERT_TRUE(pumpUntil([&] {
        return dialog->GetMission() && dialog->GetMission()->GetThread().GetDoneBytes() == 100 * 1024;
    }));
    // The fake clock moves 2 s during the stall, so the next progress gives a speed above zero for
    // the 100 KiB already in.
    clock.Advance(2000);
    http.ReleaseHeld();
    ASSERT_TRUE(pumpUntil([&] { return dialog->GetSpeed() > 0; }));
    ASSERT_TRUE(http.WaitForHeld());
    ASSERT_TRUE(pumpUntil([&] { return dialog->GetMission()->GetThread().GetDoneBytes() == 200 * 1024; }));
    // 200 KiB of 400 KiB is a progress of 0.5.
    dialog->OnDownLoadProgress(reinterpret_cast<LPARAM>(dialog->GetMission()));  // as the next report would
    EXPECT_FLOAT_EQ(dialog->GetProgress(), 0.5f);
    ASSERT_NE(dialog->OkButton(), nullptr);
    EXPECT_EQ(dialog->OkButton()->CurrentFrame(), 0);
    EXPECT_EQ(dialog->OkButton()->size(), QSize(84, 30)) << "one frame of its picture";
    EXPECT_EQ(dialog->ClientRect().size(), QSize(580, 210)) << "the background picture's size";

    const QImage shot = dialog->grab().toImage();
    const char* out = std::getenv("TARNWICK_SCREENSHOT_DIR");
    shot.save(QString::fromStdString(std::string(out ? out : "/tmp") + "/dx-download-dialog.png"));
    // The bar is drawn over its left half only.
    const QPoint client = dialog->ClientRect().topLeft();
    // At 0.5 the bar is 240 of 480 pixels wide from x 45, so x 145 lies inside it and x 445 lies
    // past its end.
    EXPECT_GT(qGreen(shot.pixel(client + QPoint(45 + 100, 114))), 150);
    EXPECT_LT(qGreen(shot.pixel(client + QPoint(45 + 400, 114))), 100);

    http.ReleaseHeld();
    ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }));
    // The runtime is a Windows setup: never unpacked or run here; the user is told instead.
    EXPECT_NE(messages[0].find("OpenGL"), std::string::npos);
    EXPECT_TRUE(work.Exists("DownLoad/DX9Setup.Zip"));
    EXPECT_FALSE(work.Exists("DownLoad/DX9Setup"));
    // A finished mission leaves the manager's list.
    EXPECT_EQ(const_cast<CDownLoadManager&>(manager).GetMissionCount(), 0);

    // The OK button explains what the system needs; the cancel button closes the dialog.
    messages.clear();
    dialog->OkButton()->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("OpenGL"), std::string::npos);
    EXPECT_FALSE(dialog->isHidden());
    ASSERT_NE(dialog->CancelButton(), nullptr);
    dialog->CancelButton()->click();
    EXPECT_TRUE(dialog->isHidden());
    dialog.reset();
    Kavrel::SetMessageBoxHook(nullptr);
}
