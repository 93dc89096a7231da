// Downloading 200 MB from the loopback HTTP server through a mission, beside curl -o of the
// same URL; unpacking a 100 MB zip archive beside unzip. Prints both sides of each ratio.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "download/DownLoadManager.h"
#include "download/PackageFile.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Process.h"
#include "platform/win32/Window.h"
#include "tests/download/ArchiveMaker.h"
#include "tests/support/HttpServer.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

class EndWindow : public win32::CWindow {
public:
    bool ended = false;
    WPARAM success = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_DOWNLOAD_END) {
            ended = true;
            success = wParam;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
};

bool Run(const char* program, const std::vector<std::string>& args)
{
    win32::CChildProcess p;
    return p.Start(program, args) && p.Wait(win32::CChildProcess::kWaitForever) ==
                                         win32::CChildProcess::WaitResult::Ended && p.ExitCode() == 0;
}

void CompareDownloads(const testsupport::TempFolder& temp)
{
    win32::CMessageQueue queue;
    TestSupport::CHttpServer http;
    const std::uint64_t size = 200ull << 20;
    TestSupport::HttpAnswer big;
    big.patternSize = size;
    http.Route("/down/big.bin", big);

    // curl first, so both runs meet a warm server.
    auto t0 = std::chrono::steady_clock::now();
    if (!Run("/usr/bin/curl", {"-s", "-o", temp / "curl.bin", http.Url("/down/big.bin")}))
        std::printf("curl failed\n");
    const double curlSeconds = Seconds(t0);

    EndWindow window;
    window.Create();
    CDownLoadManager manager;
    manager.SetNotifyWindow(window.GetSafeHwnd());
    tagDownLoadTask task;
    std::snprintf(task.szFileName, sizeof task.szFileName, "big.bin");
    std::snprintf(task.szFolder, sizeof task.szFolder, "%s/DownLoad", temp.Path().c_str());
    std::snprintf(task.szUrl, sizeof task.szUrl, "%s", http.Url("/down/big.bin").c_str());
    t0 = std::chrono::steady_clock::now();
    manager.StartMission(1, &task, 1, 0);
    while (!window.ended) {
        queue.Wait(100);
        queue.PumpPending();
    }
    const double missionSeconds = Seconds(t0);
    const double mb = static_cast<double>(size) / (1 << 20);
    std::printf("download 200 MB: mission %.3f s (%.0f MB/s), curl -o %.3f s (%.0f MB/s), throughput ratio %.2f "
                "(target >= 0.8)%s\n",
                missionSeconds, mb / missionSeconds, curlSeconds, mb / curlSeconds, curlSeconds / missionSeconds,
                window.success ? "" : " [mission FAILED]");
    manager.DeleteAllMissions();
    window.DestroyWindow();
}

void CompareUnzip(const testsupport::TempFolder& temp)
{
    // A 100 MB archive of 20 entries that compress about 2:1.
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 20; ++i) {
        std::string content = TestSupport::PatternBytes(static_cast<std::uint64_t>(i) << 20, 5 << 20);
        for (std::size_t j = 0; j < content.size(); j += 2)
            content[j] = 'a';
        entries.push_back({"game/data" + std::to_string(i) + ".bin", std::move(content)});
    }
    const std::string zip = temp / "big.zip";
    MakeZip(zip, entries);
    auto t0 = std::chrono::steady_clock::now();
    CExtractReport report;
    ExtractZipFile(zip, temp / "ours", &report);
    const double ours = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    Run("/usr/bin/unzip", {"-o", "-q", zip, "-d", temp / "theirs"});
    const double theirs = Seconds(t0);
    std::printf("unzip 100 MB: ExtractZipFile %.3f s%s, unzip %.3f s, time ratio %.2f (target <= 1.5)\n", ours,
                report.Ok() ? "" : " [FAILED]", theirs, ours / theirs);
}

}  // namespace

// With an argument ("download" or "unzip") only that comparison runs, for a profiler.
int main(int argc, char** argv)
{
    const std::string only = argc > 1 ? argv[1] : "";
    testsupport::EnsureQtApplication();
    testsupport::TempFolder temp;
    if (only.empty() || only == "download")
        CompareDownloads(temp);
    if (only.empty() || only == "unzip")
        CompareUnzip(temp);
    return 0;
}
