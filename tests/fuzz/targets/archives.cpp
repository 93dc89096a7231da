// What a download brings, unpacked: the system's own package format or a zip archive (the
// first byte picks the reader), extracted into a target folder that already holds a link
// pointing out of it. After each run nothing may exist outside the target folder but the
// archive itself, nothing may have gone through the link, and the target may hold only
// plain files and folders. The same bytes are judged as a program too (its ELF or PE
// headers), as the install step judges a download that is neither.
#include <filesystem>
#include <string>

#include "download/PackageFile.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

namespace fs = std::filesystem;

TARNWICK_FUZZ_TARGET(archives)
{
    static const fs::path root = fs::path(fuzz::ScratchFolder()) / "archives";
    const fuzz::LinkedFolder target = fuzz::MakeLinkedFolder(root, "target");
    const fs::path archive = root / "download.bin";

    fuzz::InputReader input(data, size);
    const bool zip = (input.U8() & 1) != 0;
    fuzz::WriteFile(archive.string(), input.Rest());
    CExtractReport report;
    if (zip)
        ExtractZipFile(archive.string(), target.folder.string(), &report);
    else
        ExtractPackageFile(archive.string(), target.folder.string(), &report);
    InspectProgramFile(archive.string());
    target.Check({archive.filename()});
}
