// The records in the installs' folder of the program folder, which another user's lobby may
// have written (a program folder users share): the installed-game check reads them, as
// entering a room does (CheckInstalledGame), and an install then recovers them (the lobby's
// own folder) or sets the folder aside and carries over the files they name (one open to
// others), and settles those once its move ended. Nothing outside the program folder may be
// touched, a game the records name is never taken for installed, and the game installed
// whole is.
//
// Input: a byte of flags (bit 0: the folder is open to others; bit 1: an install follows),
// a staging folder's "moving" record as a piece, then the folder's "unfinished" (the rest).
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "download/StagedInstall.h"
#include "room/host/InstalledGame.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t kProgram[] = {0x7F, 'E', 'L', 'F'};

// Whether `text` holds `line` as one of its lines.
bool HasLine(std::span<const std::uint8_t> text, const std::string& line)
{
    const std::string whole = "\n" + std::string(text.begin(), text.end());
    return whole.find("\n" + line + "\n") != std::string::npos;
}

}  // namespace

TARNWICK_FUZZ_TARGET(install_records)
{
    static const fs::path root = fs::path(fuzz::ScratchFolder()) / "install_records";
    const fs::path program = root / "program";
    const fs::path outside = root / "outside";
    fuzz::ClearFolder(root.string());
    fs::create_directories(outside);
    fs::create_directories(program / kInstallFolderName / "Q7rT2x");
    fuzz::WriteFile((program / "LandVD").string(), kProgram);
    if (::chmod((program / "LandVD").c_str(), 0755) != 0)
        std::abort();

    fuzz::InputReader input(data, size);
    const std::uint8_t flags = input.U8();
    const auto record = input.Piece();
    const auto carried = input.Rest();
    const fs::path installs = program / kInstallFolderName;
    fuzz::WriteFile((installs / "Q7rT2x" / "moving").string(), record);
    fuzz::WriteFile((installs / "unfinished").string(), carried);
    if (::chmod(installs.c_str(), (flags & 1) != 0 ? 0775 : 0755) != 0)
        std::abort();

    tagGameKind kind;
    std::strcpy(kind.szProcessName, "LandVD.exe");
    const GameInstall before = CheckInstalledGame(program.string(), kind);
    if ((HasLine(record, "LandVD") || HasLine(carried, "LandVD")) && before != GameInstall::Missing)
        std::abort();
    if ((flags & 2) != 0) {
        CStagedInstall install(program.string());
        if (install.IsOpen()) {
            fuzz::WriteFile(install.FilesFolder() + "/LandVD", kProgram);
            if (::chmod((install.FilesFolder() + "/LandVD").c_str(), 0755) != 0 || !install.Commit() ||
                CheckInstalledGame(program.string(), kind) != GameInstall::Ready)
                std::abort();
        }
    }
    if (!fs::is_directory(outside) || !fs::is_empty(outside) ||
        std::distance(fs::directory_iterator(root), fs::directory_iterator()) != 2)
        std::abort();
}
