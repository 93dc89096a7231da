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

void CheckContained(const fs::path& root, const fs::path& work, const fs::path& outside)
{
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.path() != work && entry.path() != outside)
            std::abort();  // written beside the work folder
    }
    if (!fs::is_empty(outside))
        std::abort();  // written through the link
    for (auto it = fs::recursive_directory_iterator(work); it != fs::recursive_directory_iterator(); ++it) {
        const fs::file_status status = it->symlink_status();
        if (it->path() != work / "link" && !fs::is_regular_file(status) && !fs::is_directory(status))
            std::abort();
    }
}

}  // namespace

TARNWICK_FUZZ_TARGET(patch_list)
{
    static fuzz::ReplyServer server;
    static const fs::path root = fs::path(fuzz::ScratchFolder()) / "patcher";
    const fs::path work = root / "work";
    const fs::path outside = root / "outside";
    fuzz::ClearFolder(root.string());
    fs::create_directories(work);
    fs::create_directories(outside);
    fs::create_directory_symlink("../outside", work / "link");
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
    {
        CAutoPatcher patcher;
        if (patcher.CompareLists() && patcher.Start())
            patcher.Wait();
        patcher.GetMessage();
        patcher.GetPendingPackages();
    }
    server.SetAnswer({});
    if (::chdir(root.c_str()) != 0)
        std::abort();
    CheckContained(root, work, outside);
}
