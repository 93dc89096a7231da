// The auto-patcher's lists: the local patch list on disk and the server's list fetched over
// HTTP, compared, and every file the server's list names fetched and put in place in the
// work folder, which already holds a link pointing out of it. Afterwards nothing may exist
// outside the work folder, nothing may have gone through the link, and the work folder may
// hold only plain files and folders (and that link).
//
// Input: the local list and the server's list as pieces (a u16 length, then the bytes), then
// the body the server gives for every other file.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "download/AutoPatcher.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

namespace fs = std::filesystem;

std::string Ok(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

TARNWICK_FUZZ_TARGET(patch_list)
{
    static fuzz::ReplyServer server;
    static const fs::path root = fs::path(fuzz::ScratchFolder()) / "patcher";
    const fuzz::LinkedFolder folder = fuzz::MakeLinkedFolder(root, "work");
    const fs::path& work = folder.folder;
    if (::chdir(work.c_str()) != 0)
        std::abort();

    fuzz::InputReader input(data, size);
    fuzz::WriteFile((work / "local.dat").string(), input.Piece());
    const auto remote = input.Piece();
    const auto file = input.Rest();
    const std::string remoteList(remote.begin(), remote.end()), fileBody(file.begin(), file.end());
    server.SetAnswer([&](const std::string& path) { return Ok(path == "/list.dat" ? remoteList : fileBody); });
    const std::string settings = "[main]\nFtpDownload=0\n[Http]\nURLRoot=" + server.Url("") +
                                 "\nRemoteListFile=list.dat\nLocalListFile=local.dat\nDownloadListFile=list.dat\n";
    fuzz::WriteFile((work / "AutoPatch.ini").string(),
                    {reinterpret_cast<const std::uint8_t*>(settings.data()), settings.size()});
    const std::size_t threads = fuzz::ThreadCount();
    {
        CAutoPatcher patcher;
        if (patcher.CompareLists() && patcher.Start())
            patcher.Wait();
        patcher.GetMessage();
        patcher.GetPendingPackages();
    }
    fuzz::AwaitThreadCount(threads);
    server.SetAnswer({});
    if (::chdir(root.c_str()) != 0)
        std::abort();
    folder.Check();
}
