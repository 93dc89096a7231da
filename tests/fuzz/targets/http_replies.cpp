// A web server's replies, raw bytes on a real connection (status line, headers, body), to
// the two programs that fetch over HTTP: the fetcher (which keeps the status, headers and
// body) and the download worker (which keeps the body as a file, then unpacks it as a game
// package or an archive). After a download nothing may exist outside its two folders, and
// those may hold only plain files and folders.
//
// Input: a byte that picks the fetcher or the worker (bit 0) and, for the worker, whether a
// package is kept in its folder with its proof (bit 1), so that the request is conditional
// and the reply answers it (a 304 installs the kept package); then the reply.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "download/DownLoadMission.h"
#include "download/HttpFetcher.h"
#include "download/KeptPackage.h"
#include "download/PackageFile.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

namespace fs = std::filesystem;

// A package of no entries at `target`, with the proof that the server at `url` sent it with
// the entity tag "k".
void KeepPackage(const std::string& target, const std::string& url)
{
    std::string package = "MZ-kept";
    auto u32 = [&package](std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            package += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const std::uint32_t offset = static_cast<std::uint32_t>(package.size());
    u32(kPackageMagic);
    u32(offset);
    u32(0);
    u32(offset + static_cast<std::uint32_t>(kPackageTrailerSize));
    u32(3);
    fuzz::WriteFile(target, std::span(reinterpret_cast<const std::uint8_t*>(package.data()), package.size()));
    Brannic::CDigest digest(Brannic::DigestKind::Sha256);
    digest.Update(package.data(), package.size());
    CKeptProof proof;
    proof.url = proof.from = url;
    proof.etag = "\"k\"";
    proof.length = package.size();
    proof.sha256 = FinalDigestText(digest);
    std::string leaf;
    const CFd folder(OpenOwnFolderOf(target, &leaf));
    if (!folder.IsOpen() || WriteKeptProof(folder.Get(), leaf, proof) != 0)
        std::abort();
}

void Download(const fuzz::ReplyServer& server, bool kept)
{
    static const fs::path root = fs::path(fuzz::ScratchFolder()) / "download";
    fuzz::ClearFolder(root.string());
    fs::create_directories(root / "games");
    fs::create_directories(root / "downloads");
    if (kept)
        KeepPackage((root / "downloads/Game.EXE").string(), server.Url("/Game.EXE"));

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
    const std::uint8_t pick = input.U8();
    const bool worker = (pick & 1) != 0;
    const auto bytes = input.Rest();
    const std::string reply(bytes.begin(), bytes.end());
    server.SetAnswer([reply](const std::string&) { return reply; });

    if (worker) {
        Download(server, (pick & 2) != 0);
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
