// A web server's replies, raw bytes on a real connection (status line, headers, body), to
// the two programs that fetch over HTTP: the fetcher (which keeps the status, headers and
// body) and the download worker (which keeps the body as a file, then unpacks it as a game
// package or an archive). After a download nothing may exist outside its two folders, and
// those may hold only plain files and folders.
//
// Input: a byte that picks the fetcher or the worker, then the reply.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "download/DownLoadMission.h"
#include "download/HttpFetcher.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

namespace fs = std::filesystem;

void Download(const fuzz::ReplyServer& server)
{
    static const fs::path root = fs::path(fuzz::ScratchFolder()) / "download";
    fuzz::ClearFolder(root.string());
    fs::create_directories(root / "games");

    tagDownLoadTask task;
    std::strcpy(task.szName, "Game");
    std::strcpy(task.szFileName, "Game.EXE");  // unpacked once fetched
    std::strcpy(task.szFolder, (root / "downloads").c_str());
    std::strcpy(task.szUrl, server.Url("/Game.EXE").c_str());
    CInstallSettings settings;
    settings.programFolder = (root / "games").string();
    const std::size_t threads = fuzz::ThreadCount();
    auto mission = std::make_unique<CDownLoadMission>(std::make_shared<CDownLoadReports>(), &win32::SystemClock());
    if (!mission->Start(1, 1, &task, 7, 0, settings))
        std::abort();
    while (mission->IsThreadRunning())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    mission->GetInstallNote();
    mission.reset();
    fuzz::AwaitThreadCount(threads);
    fuzz::CheckContained(root, {"downloads", "games"});
}

}  // namespace

TARNWICK_FUZZ_TARGET(http_replies)
{
    static fuzz::ReplyServer server;
    fuzz::InputReader input(data, size);
    const bool worker = (input.U8() & 1) != 0;
    const auto bytes = input.Rest();
    const std::string reply(bytes.begin(), bytes.end());
    server.SetAnswer([reply](const std::string&) { return reply; });

    if (worker) {
        Download(server);
        return;
    }
    CHttpFetcher fetcher;
    fetcher.SetReceiveTimeout(2000);
    std::string body;
    if (fetcher.GetUrlToString(server.Url("/list.dat"), body, "Fuzz"))
        fetcher.GetStatusCode();
    fetcher.GetHeaders();
    fetcher.GetStatusText();
}
