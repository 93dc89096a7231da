// A game's ".ver" file beside its program in the program folder, read when the user asks
// for one of its rooms: CheckInstalledGame with the game-kind record the server listed
// (its process name and required version), in a folder that holds the game's program.
//
// Input: the required version (u32, major in the top byte), a byte that picks how the
// record names the program, then the file's bytes.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "room/host/InstalledGame.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

const std::string& ProgramFolder()
{
    static const std::string folder = [] {
        const std::string made = fuzz::ScratchFolder() + "/games";
        fuzz::ClearFolder(made);
        const std::string program = made + "/LandVD";
        fuzz::WriteFile(program, {reinterpret_cast<const std::uint8_t*>("\x7F" "ELF"), 4});
        if (::chmod(program.c_str(), 0755) != 0)
            std::abort();
        return made;
    }();
    return folder;
}

}  // namespace

TARNWICK_FUZZ_TARGET(game_versions)
{
    static constexpr const char* kNames[] = {"LandVD.exe", "LandVD.EXE", "LandVD"};
    const std::string& folder = ProgramFolder();
    fuzz::InputReader input(data, size);
    tagGameKind kind;
    kind.dwRequiredVersion = input.U32();
    std::strcpy(kind.szProcessName, kNames[input.U8() % 3]);
    fuzz::WriteFile(folder + "/LandVD.ver", input.Rest());
    const GameInstall install = CheckInstalledGame(folder, kind);
    // The program is there under a plain name: only its version is in question.
    if (install == GameInstall::Missing || install == GameInstall::BadName)
        std::abort();
}
