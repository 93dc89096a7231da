// A game's folder in the program folder as the script function GetGameConfigInfo reads it
// for the table view: the game's "Config.INI" and, for a room mode of 100, the size of its
// "gamestart.png" from the picture's header. The game is listed as the log-on server lists
// it; the function is called as the scripts call it.
//
// Input: Config.INI as a piece (u16 length, bytes), then gamestart.png.
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/GameListRecords.h"
#include "lobby/gamelist/GameListData.h"
#include "lobby/scriptapi/GameListLuaApi.h"
#include "platform/skarn/ScriptManager.h"
#include "platform/win32/Folders.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/LobbyWorld.h"

namespace {

constexpr std::uint16_t kKindId = 10;

// The list with one installed game.
CGameListData& List()
{
    static CGameListData list;
    return list;
}

// The script functions over the list; the game's folder.
const std::string& GameFolder()
{
    static const std::string folder = [] {
        fuzz::StartLobbyWorld();
        CGameListData& list = List();
        list.Initialize(nullptr);
        tagGameType type;
        type.wTypeID = 1;
        std::strcpy(type.szTypeName, "game");
        tagGameKind kind;
        kind.wTypeID = 1;
        kind.wKindID = kKindId;
        std::strcpy(kind.szProcessName, "LandVD.exe");
        list.InsertTypes(&type, 1);
        list.InsertKinds(&kind, 1);
        RegisterGameListRoomsMatchesLuaApi(Skarn::CScriptManager::Instance().GetLuaState());
        const std::string name = GetGameFolderName(kind);
        if (name.empty())
            std::abort();
        const std::string made = win32::ProgramFolderPath() + "/" + name;
        fuzz::ClearFolder(made);
        return made;
    }();
    return folder;
}

}  // namespace

TARNWICK_FUZZ_TARGET(game_config)
{
    const std::string& folder = GameFolder();
    fuzz::InputReader input(data, size);
    fuzz::WriteFile(folder + "/Config.INI", input.Piece());
    fuzz::WriteFile(folder + "/gamestart.png", input.Rest());
    const std::string call = "__fuzz = {GetGameConfigInfo(" + std::to_string(kKindId) + ")}";
    SetScriptGameList(&List());
    const bool ran = Skarn::CScriptManager::Instance().DoScript(call, "fuzz");
    SetScriptGameList(nullptr);
    if (!ran)
        std::abort();
}
