// What a download brings, unpacked: the system's own package format or a zip archive (the
// first byte picks the reader), extracted into a target folder that already holds a link
// pointing out of it. After each run nothing may exist outside the target folder but the
// archive itself, nothing may have gone through the link, and the target may hold only
// plain files and folders. The same bytes are judged as a program too (its ELF or PE
// headers), as the install step judges a download that is neither.
#include <fcntl.h>
#include <filesystem>
#include <string>

#include "download/ContainedFolder.h"
#include "download/Descriptor.h"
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
    {
        // Read as the install step reads a download: from its descriptor, into a held folder.
        const CFd file(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
        CContainedFolder folder(target.folder.string());
        CExtractReport report;
        if (zip)
            ExtractZipFile(file.Get(), folder, &report);
        else
            ExtractPackageFile(file.Get(), folder, &report);
        InspectProgramFile(file.Get());
    }
    target.Check({archive.filename()});
}
