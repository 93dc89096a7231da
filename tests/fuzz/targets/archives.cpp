// What a download brings, unpacked: the system's own package format or a zip archive (the
// first byte picks the reader), extracted into a target folder that already holds a link
// pointing out of it. After each run nothing may exist outside the target folder but the
// archive itself, nothing may have gone through the link, and the target may hold only
// plain files and folders.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "download/PackageFile.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

namespace fs = std::filesystem;

void CheckContained(const fs::path& root, const fs::path& archive, const fs::path& target, const fs::path& outside)
{
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.path() != archive && entry.path() != target && entry.path() != outside)
            std::abort();  // written beside the target folder
    }
    if (!fs::is_empty(outside))
        std::abort();  // written through the link
    const fs::path link = target / "link";
    for (auto it = fs::recursive_directory_iterator(target); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path() == link)
            continue;
        const fs::file_status status = it->symlink_status();
        if (!fs::is_regular_file(status) && !fs::is_directory(status))
            std::abort();  // a link, device or pipe made by an entry
    }
}

}  // namespace

TARNWICK_FUZZ_TARGET(archives)
{
    static const fs::path root = fs::path(fuzz::ScratchFolder()) / "archives";
    const fs::path archive = root / "download.bin";
    const fs::path target = root / "target";
    const fs::path outside = root / "outside";
    fuzz::ClearFolder(root.string());
    fs::create_directories(target);
    fs::create_directories(outside);
    fs::create_directory_symlink("../outside", target / "link");

    fuzz::InputReader input(data, size);
    const bool zip = (input.U8() & 1) != 0;
    fuzz::WriteFile(archive.string(), input.Rest());
    CExtractReport report;
    if (zip)
        ExtractZipFile(archive.string(), target.string(), &report);
    else
        ExtractPackageFile(archive.string(), target.string(), &report);
    CheckContained(root, archive, target, outside);
}
