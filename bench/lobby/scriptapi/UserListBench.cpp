// The room's user list of 2,000 users driven from Lua as the interface does it: the
// script reads every listed user ("GetUserListInfo", by the handles it keeps) and sorts the
// list ("SortUserList", a column and a direction in turn), on a GUI core without 3D engine. Beside it, in the
// same run, the same user records are read and sorted in C++ by the same order. Prints both
// medians and their ratio (the script's road should take at most 3 times the C++ sort).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "lobby/scriptapi/LobbyLuaApi.h"
#include "lobby/RoomUserHandles.h"
#include "lobby/SelfUserRecord.h"
#include "lobby/scriptapi/UserListLuaApi.h"
#include "platform/luaplus/LuaPlus.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/ScriptManager.h"
#include "platform/skarn/SkarnCore.h"
#include "tests/support/RoomHostStandIn.h"

namespace {

constexpr int kUsers = 2000;
constexpr int kRounds = 31;
constexpr std::uint16_t kKind = 10;
constexpr std::uint16_t kServer = 1;

// The script keeps the handles of the users it listed (as it gets them with each user);
// each round it reads every user once, then sorts the list (the columns and directions in
// turn).
const char kScript[] = R"(
    local list = GetWindow("UserList/ListBox1")
    local handles = {}
    for i = 0, list:GetItemCount() - 1 do handles[#handles + 1] = list:GetItemData(i) end
    local round = 0
    function ReadAll()
        local seen = 0
        for _, handle in ipairs(handles) do
            local name, gameId, gold, face, second, member, gm = GetUserListInfo(handle)
            if name then seen = seen + 1 end
        end
        return seen
    end
    function SortOnce()
        SortUserList(round % 7, round % 2 == 1)
        round = round + 1
    end
)";

RoomUserView MakeUser(std::uint32_t id)
{
    RoomUserView user;
    user.dwUserID = id;
    user.dwGameID = 800000 + id;
    user.strNickName = "玩家" + std::to_string((id * 7919) % 100000);
    user.strSecondName = "签名" + std::to_string(id);
    user.cbMemberOrder = static_cast<std::uint8_t>(id % 5);
    user.lGold = static_cast<std::int64_t>(id) * 12345;
    user.lSecondAmount = static_cast<std::int64_t>((id * 2654435761u) % 1000000);
    user.wTableID = static_cast<std::uint16_t>(id % 300);
    user.wFaceID = static_cast<std::uint16_t>(id % 200);
    user.dwGameCounters[0] = (id * 31) % 977;
    user.dwGameCounters[1] = (id * 17) % 401;
    return user;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Micros(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

}  // namespace

int main()
{
    Skarn::Logger::Instance().StartLog("/dev/null", false);
    const std::string config = "/tmp/tarnwick-bench-userlist.cfg";
    if (std::FILE* file = std::fopen(config.c_str(), "w")) {
        std::fprintf(file, "[UIResource]\nFileSystem=%s/Res/UI\n[Fonts]\nFileSystem=/usr/share/fonts/truetype/wqy\n",
                     TARNWICK_PROGRAM_DIR);
        std::fclose(file);
    }
    Skarn::setResourceFile(config.c_str());
    Skarn::ISystemCore* core = Skarn::Initialize(nullptr, nullptr, nullptr, "");
    if (core == nullptr) {
        std::fprintf(stderr, "the GUI core did not start\n");
        return 1;
    }
    Skarn::getWindowSys()->SetRootName("Tarnwick");
    Skarn::Window* list = Skarn::getWindowSys()->CreateWindow("DefaultWindow", "UserList")->CreateChild("Listbox", "ListBox1");
    LuaPlus::LuaState* state = Skarn::CScriptManager::Instance().GetLuaState();
    RegisterLobbyLuaApi(state);

    CRoomHostStandIn rooms;
    tagGameServer server;
    server.wKindID = kKind;
    server.wServerID = kServer;
    CStandInRoom* room = rooms.OpenRoom(server, tagGameKind{});
    GetSelfUserRecord().dwUserID = 1;
    std::vector<int> handles;
    for (std::uint32_t id = 1; id <= kUsers; ++id) {
        const RoomUserView user = MakeUser(id);
        room->m_Users[id] = user;
        handles.push_back(GetRoomUserHandles().HandleOf({room, kKind, kServer, id}));
        list->AddItem(user.strNickName, handles.back());
    }
    Skarn::CScriptManager::Instance().DoScript(kScript, "bench");

    std::vector<double> script, reads, sorts, native;
    std::vector<RoomUserView> users;  // kept between rounds, as the script side keeps its own
    users.reserve(handles.size());
    int seen = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        Skarn::CScriptManager::Instance().DoScript("__seen = ReadAll()", "bench");
        const auto read = std::chrono::steady_clock::now();
        Skarn::CScriptManager::Instance().DoScript("SortOnce()", "bench");
        const auto sorted = std::chrono::steady_clock::now();
        reads.push_back(Micros(read - start));
        sorts.push_back(Micros(sorted - read));
        script.push_back(Micros(sorted - start));
        seen = state->GetGlobal("__seen").GetInteger();

        start = std::chrono::steady_clock::now();
        users.clear();
        for (int handle : handles) {
            if (std::optional<RoomUserView> user = GetRoomUserHandles().FindUser(handle))
                users.push_back(std::move(*user));
        }
        const int column = round % 7;
        const bool reversed = round % 2 == 1;
        std::stable_sort(users.begin(), users.end(), [&](const RoomUserView& a, const RoomUserView& b) {
            return UserComesBefore(a, b, column, reversed, 1);
        });
        native.push_back(Micros(std::chrono::steady_clock::now() - start));
        if (users.size() != handles.size())
            std::fprintf(stderr, "users lost\n");
    }

    const double fromLua = Median(script);
    const double inCpp = Median(native);
    const double ratio = fromLua / inCpp;
    std::printf("%d users read and sorted from Lua: %.0f us (reading %.0f, sorting %.0f) | read and sorted in C++: "
                "%.0f us | ratio %.2f (target <= 3.00) %s (medians of %d rounds; %d users read per round)\n",
                kUsers, fromLua, Median(reads), Median(sorts), inCpp, ratio, ratio <= 3.0 ? "met" : "NOT met", kRounds,
                seen);
    Skarn::UnInitialize(core);
    return 0;
}
