// Two figures of a game room:
// - a burst of 5,000 users arriving (12/100 each) handled by a room, which fires
//   "ADD_USER_ITEM" to a script handler for each, beside firing the same 5,000 events
//   directly in the same run (the room should take at most 2 times the direct events);
// - entering a room on 127.0.0.1, from EnterGameRoom to the room logged on, against a test
//   peer that plays a room server of 100 tables and 300 users.
#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/FrameSettings.h"
#include "foundation/NumberText.h"
#include "foundation/WireRecord.h"
#include "lobby/gamelist/GameListData.h"
#include "lobby/SelfUserRecord.h"
#include "platform/luaplus/LuaPlus.h"
#include "platform/skarn/ScriptManager.h"
#include "platform/skarn/UIGroupInterface.h"
#include "room/host/InstalledGame.h"
#include "room/host/RoomHost.h"
#include "bench/room/QuietRoom.h"
#include "tests/support/TestPeer.h"

namespace {

constexpr int kUsers = 5000;
constexpr int kRounds = 15;

const char kHandler[] = R"(
    received = 0
    RegisterEventHandler("ADD_USER_ITEM", function()
        if arg1 and arg2 then received = received + 1 end
    end)
)";

std::vector<std::uint8_t> UserCome(std::uint32_t userId, const std::string& name, std::uint16_t table,
                                   std::uint16_t chair, std::uint8_t status)
{
    CRecordWriter out;
    out.I64(100000 + userId).I64(userId * 3).U32(userId).U32(userId + 500000).U32(0).U32(0);
    out.U16(static_cast<std::uint16_t>(userId % 12)).U16(3).U16(table).U16(chair).U8(0).U8(0).U8(status).Zeros(5);
    out.AddTextField(13, name, 1024);
    return out.Data();
}

// The best time of `work` over `rounds` rounds, each after an untimed `prepare`.
template <typename Prepare, typename Work>
double BestMilliseconds(int rounds, Prepare prepare, Work work)
{
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

int UsersBurst()
{
    Quiet quiet;
    const tagGameKind kind = BenchKind();
    tagGameServer server;
    server.wKindID = 10;
    server.wServerID = 1;
    CRoomSession room(server, &kind, QuietEnvironment(quiet));
    std::vector<std::vector<std::uint8_t>> arrivals;
    struct Shown {
        std::string name;
        std::string score;
        std::string title;
        unsigned long handle;
    };
    std::vector<Shown> shown;
    for (int i = 0; i < kUsers; ++i) {
        const std::uint32_t id = 10000 + static_cast<std::uint32_t>(i);
        const std::string name = "玩家" + std::to_string(i);
        arrivals.push_back(UserCome(id, name, 0xFFFF, 0xFFFF, 1));
        shown.push_back({name, CRoomContext::ScoreText(id * 3), GetLevelTitle(id * 3), id});
    }
    Skarn::CUIGroupInterface& ui = Skarn::CUIGroupInterface::Instance();
    // The two take turns in every round, so a busy machine slows both alike; the best
    // round of each counts. Each room round starts with the log-on's fresh user list
    // (11/100), untimed.
    double direct = 1e30;
    double throughRoom = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        direct = std::min(direct, BestMilliseconds(1, [] {}, [&] {
            for (const Shown& user : shown)
                ui.FireUiEvent("ADD_USER_ITEM", user.name.c_str(), user.handle, user.score.c_str(), 3, -1, 0,
                               user.title.c_str(), false);
        }));
        throughRoom = std::min(throughRoom, BestMilliseconds(1, [&] { room.OnSocketRead(CMD_Command{11, 100}, nullptr, 0, nullptr); }, [&] {
            for (auto& arrival : arrivals)
                room.OnSocketRead(CMD_Command{12, 100}, arrival.data(), static_cast<std::uint16_t>(arrival.size()),
                                  nullptr);
        }));
    }
    const long received =
        static_cast<long>(Skarn::CScriptManager::Instance().GetLuaState()->GetGlobal("received").GetNumber());
    std::printf("%d users arriving (12/100), best of %d rounds\n", kUsers, kRounds);
    std::printf("  events fired directly:      %8.2f ms\n", direct);
    std::printf("  users through the room:     %8.2f ms\n", throughRoom);
    std::printf("  ratio %.2f (target at most 2.00); the handler ran %ld times\n", throughRoom / direct, received);
    return received == 2L * kUsers * kRounds ? 0 : 1;
}

// A room server of 100 tables of 4 chairs and 300 users (the signed-in user first).
std::vector<TestSupport::PeerMessage> RoomLogOnReplies()
{
    using TestSupport::Message;
    std::vector<TestSupport::PeerMessage> replies;
    replies.push_back(Message(11, 100));
    CRecordWriter info;
    info.U32(0).U32(0).U32(0).U32(0).U32(300).Zeros(8).U16(100).U16(4).U16(0).Zeros(2);
    replies.push_back(Message(13, 100, info.Data()));
    for (int i = 0; i < 300; ++i) {
        const std::uint32_t id = i == 0 ? 1001 : 20000 + static_cast<std::uint32_t>(i);
        const auto table = static_cast<std::uint16_t>(i / 4);
        replies.push_back(Message(12, 100, UserCome(id, "玩家" + std::to_string(i), i == 0 ? 0xFFFF : table,
                                                    i == 0 ? 0xFFFF : static_cast<std::uint16_t>(i % 4),
                                                    i == 0 ? 1 : 2)));
    }
    replies.push_back(Message(13, 104));
    replies.push_back(Message(11, 102));
    return replies;
}

int EnterOnLoopback()
{
    Quiet quiet;
    TestSupport::CTestPeer::Options options;
    options.record = false;
    TestSupport::CTestPeer peer(options);
    const std::vector<TestSupport::PeerMessage> replies = RoomLogOnReplies();
    peer.SetHandler([&replies](TestSupport::CTestPeer& self, const TestSupport::PeerMessage& request) {
        if (request.main == 11 && request.sub == 2) {
            for (const auto& reply : replies)
                self.Send(reply);
        }
    });
    CGameListData& list = GetGameListData();
    list.Initialize(nullptr);
    tagGameType type;
    type.wTypeID = 2;
    list.InsertTypes(&type, 1);
    const tagGameKind kind = BenchKind();
    list.InsertKinds(&kind, 1);
    tagGameServer server;
    server.dwServerAddr = TestSupport::CTestPeer::Address();
    server.wServerPort = peer.Port();
    server.wKindID = 10;
    server.wServerID = 1;
    list.InsertServers(&server, 1);
    GetSelfUserRecord().dwUserID = 1001;

    RoomHostParts parts;
    parts.base = QuietEnvironment(quiet);
    parts.createRoom = [](const tagGameServer& record, const tagGameKind* gameKind, RoomEnvironment env) {
        struct Holder final : IRoomHolder {
            explicit Holder(std::unique_ptr<CRoomSession> made) : session(std::move(made)) {}
            CRoomSession& Session() override { return *session; }
            std::unique_ptr<CRoomSession> session;
        };
        return std::unique_ptr<IRoomHolder>(new Holder(std::make_unique<CRoomSession>(record, gameKind, std::move(env))));
    };
    std::vector<std::uintptr_t> closed;
    parts.postRelease = [&closed](std::uintptr_t token) {
        closed.push_back(token);
        return true;
    };
    parts.checkGame = [](const tagGameKind&) { return static_cast<int>(GameInstall::Ready); };
    CRoomHost host(std::move(parts));

    double best = 1e30;
    bool ok = true;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        CRoomSession* room = host.EnterGameRoom(10, 1);
        if (room == nullptr)
            return 1;
        const auto limit = start + std::chrono::seconds(10);
        while (room->GetRoomState() != ROOM_STATE_USABLE && std::chrono::steady_clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        ok = ok && room->GetRoomState() == ROOM_STATE_USABLE && room->m_UserManager.GetActiveUserCount() == 300;
        best = std::min(best, took.count());
        host.CloseAllRooms(false);
        for (std::uintptr_t token : closed)
            host.ReleaseClosedRoom(token);
        closed.clear();
    }
    std::printf("entering a room on 127.0.0.1 (100 tables, 300 users), best of %d rounds\n", kRounds);
    std::printf("  EnterGameRoom to logged on: %8.2f ms%s\n", best, ok ? "" : " (the log-on did not complete)");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("TARNWICK_PROGRAM_DIR", TARNWICK_PROGRAM_DIR, 0);  // where libZeltor.so is
    QCoreApplication app(argc, argv);
    Skarn::CScriptManager& scripts = Skarn::CScriptManager::Instance();
    if (!scripts.Start() || !scripts.DoScript(kHandler, "bench")) {
        std::fprintf(stderr, "the script system did not start\n");
        return 1;
    }
    int result = UsersBurst();
    result |= EnterOnLoopback();
    scripts.Stop();
    return result;
}
