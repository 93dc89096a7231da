// Downloading 200 MB from the loopback HTTP server through a mission, beside curl -o of the
// same URL; unpacking a 100 MB zip archive beside unzip. Prints both sides of each ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <vector>

#include "download/ContainedFolder.h"
#include "download/Descriptor.h"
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

// Wall-clock time from `since` to now, in seconds.
double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Takes its own copy to sort, then returns the element at size/2. With the five rounds used here,
// that is index 2, the third-smallest time. For an even count it would be the upper of the two
// middle values.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Records the last WM_DOWNLOAD_END: wParam is kept as the success flag and lParam as the mission
// id. Every message, including that one, still goes on to CWindow's own handling.
class EndWindow : public win32::CWindow {
public:
    bool ended = false;
    WPARAM success = 0;
    LPARAM mission = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_DOWNLOAD_END) {
            ended = true;
            success = wParam;
            mission = lParam;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
};

// True only when the child starts, ends with no time limit on the wait, and exits with code 0.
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
    // 200 << 20 = 209,715,200 bytes, served as a generated pattern rather than a stored file.
    const std::uint64_t size = 200ull << 20;
    TestSupport::HttpAnswer big;
    big.patternSize = size;
    http.Route("/down/big.bin", big);
    const std::string url = http.Url("/down/big.bin");

    EndWindow window;
    window.Create();
    CDownLoadManager manager;
    manager.SetNotifyWindow(window.GetSafeHwnd());
    tagDownLoadTask task;
    // snprintf truncates each value to its fixed-size array in the task.
    std::snprintf(task.szFileName, sizeof task.szFileName, "big.bin");
    std::snprintf(task.szFolder, sizeof task.szFolder, "%s/DownLoad", temp.Path().c_str());
    std::snprintf(task.szUrl, sizeof task.szUrl, "%s", url.c_str());

    // Rounds of curl then the mission, each file removed before the next round, so that both
    // meet the same machine (a busy one changes from second to second); the medians compare.
    constexpr int kRounds = 5;
    std::vector<double> curlTimes;
    std::vector<double> missionTimes;
    bool failed = false;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        if (!Run("/usr/bin/curl", {"-s", "-o", temp / "curl.bin", url}))
            failed = true;
        curlTimes.push_back(Seconds(t0));

        // Cleared before each start so the loop below waits for this round's end message, not the
        // previous one.
        window.ended = false;
        t0 = std::chrono::steady_clock::now();
        manager.StartMission(1, &task, 1, 0);
        // Pumping the queue is what delivers the end message to EndWindow::WindowProc; each wait
        // lasts at most 100 ms before checking again.
        while (!window.ended) {
            queue.Wait(100);
            queue.PumpPending();
        }
        missionTimes.push_back(Seconds(t0));
        // A zero wParam in the end message counts as a failed download.
        failed = failed || !window.success;
        // The mission is looked up by the id carried in the end message and retired before the
        // next round starts it again.
        manager.RetireMission(manager.FindMission(window.mission));
        std::printf("  round %d: mission %.3f s, curl -o %.3f s\n", round + 1, missionTimes.back(), curlTimes.back());
        // Both downloaded files are removed so the next round writes fresh files again.
        std::filesystem::remove(temp / "curl.bin");
        std::filesystem::remove(temp / "DownLoad/big.bin");
    }
    const double missionSeconds = Median(missionTimes);
    const double curlSeconds = Median(curlTimes);
    const double mb = static_cast<double>(size) / (1 << 20);
    // Times are inverse to speed, so curl/mission is the throughput ratio. For example, mission
    // 2.5 s and curl 2.0 s give 0.80.
    std::printf("download 200 MB (median of %d rounds): mission %.3f s (%.0f MB/s), curl -o %.3f s (%.0f MB/s), "
                "throughput ratio %.2f (target >= 0.8)%s\n",
                kRounds, missionSeconds, mb / missionSeconds, curlSeconds, mb / curlSeconds,
                curlSeconds / missionSeconds, failed ? " [a download FAILED]" : "");
    manager.DeleteAllMissions();
    window.DestroyWindow();
}

void CompareUnzip(const testsupport::TempFolder& temp)
{
    // A 100 MB archive of 20 entries that compress about 2:1.
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 20; ++i) {
        // Each entry is 5 MiB of pattern starting at offset i MiB, so 20 entries make 100 MiB.
        std::string content = TestSupport::PatternBytes(static_cast<std::uint64_t>(i) << 20, 5 << 20);
        // Overwriting every even byte with 'a' makes half the content repetitive, which gives
        // roughly 2:1 compression.
        for (std::size_t j = 0; j < content.size(); j += 2)
            content[j] = 'a';
        entries.push_back({"game/data" + std::to_string(i) + ".bin", std::move(content)});
    }
    const std::string zip = temp / "big.zip";
    MakeZip(zip, entries);
    auto t0 = std::chrono::steady_clock::now();
    CExtractReport report;
    {
        const CFd file(::open(zip.c_str(), O_RDONLY | O_CLOEXEC));
        CContainedFolder folder(temp / "ours");
        ExtractZipFile(file.Get(), folder, &report);
    }
    const double ours = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    // The unzip result is not checked; -o overwrites without asking and -q keeps it quiet.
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
    // With no argument, or an empty one, both comparisons run.
    if (only.empty() || only == "download")
        CompareDownloads(temp);
    if (only.empty() || only == "unzip")
        CompareUnzip(temp);
    return 0;
}
