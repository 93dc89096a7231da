// Figures of a game room:
// - a burst of 5,000 users arriving (12/100 each) handled by a room, which fires
//   "ADD_USER_ITEM" to a script handler for each, beside firing the same 5,000 events
//   directly in the same run (the room should take at most 2 times the direct events);
// - a burst of 10,000 room chat lines (12/200) through a room into a "CHAT_RECV_MSG"
//   script handler, beside the same events fired directly (target: at most 1.5 times);
// - entering a room on 127.0.0.1, from EnterGameRoom to the room logged on, against a test
//   peer that plays a room server of 100 tables and 300 users;
// - 5,000 custom faces asked for and received on 127.0.0.1, one request at a time, while a
//   quarter of the users leave the room with their request in flight: faces per second,
//   and the run ends only if the queue never waits on a departed user.
#include <QCoreApplication>
#include <QEventLoop>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/CustomFaceStore.h"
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

// A room host whose rooms report nowhere, whose games count as installed and whose closed
// rooms' tokens are kept in `closed`.
RoomHostParts QuietHostParts(Quiet& quiet, std::vector<std::uintptr_t>& closed)
{
    RoomHostParts parts;
    parts.base = QuietEnvironment(quiet);
    // Each new session is wrapped in a holder that owns it through a unique_ptr, and the host
    // reaches the session only through Session(); the environment is moved into the session.
    parts.createRoom = [](const tagGameServer& record, const tagGameKind* gameKind, RoomEnvironment env) {
        struct Holder final : IRoomHolder {
            explicit Holder(std::unique_ptr<CRoomSession> made) : session(std::move(made)) {}
            CRoomSession& Session() override { return *session; }
            std::unique_ptr<CRoomSession> session;
        };
        return std::unique_ptr<IRoomHolder>(new Holder(std::make_unique<CRoomSession>(record, gameKind, std::move(env))));
    };
    // Closing a room only records its token here and reports success. The caller must later pass
    // each token to ReleaseClosedRoom and clear the vector, and `closed` is captured by reference,
    // so it must outlive the host.
    parts.postRelease = [&closed](std::uintptr_t token) {
        closed.push_back(token);
        return true;
    };
    // Every kind counts as Ready whatever it holds, so entering a room never stops at an install
    // check.
    parts.checkGame = [](const tagGameKind&) { return static_cast<int>(GameInstall::Ready); };
    return parts;
}

constexpr int kUsers = 5000;
// Shared by the users burst, the chat burst and the room entry. The burst checks are built on it:
// the users burst expects 2 × 5000 × 15 = 150,000 handler runs, because both the direct and the
// room path fire once per user in every round.
constexpr int kRounds = 15;

// Both handlers count an event only when it carries a first and a second argument. They keep their
// totals in the Lua globals `received` and `lines`, which the bursts read back; main runs this
// once before any burst.
const char kHandler[] = R"(
    received = 0
    RegisterEventHandler("ADD_USER_ITEM", function()
        if arg1 and arg2 then received = received + 1 end
    end)
    lines = 0
    RegisterEventHandler("CHAT_RECV_MSG", function()
        if arg1 and arg2 then lines = lines + 1 end
    end)
)";

constexpr int kChatLines = 10000;
constexpr int kFaces = 5000;

// Room chat lines go to the scripts as the program's room chat sends them.
struct ScriptChat final : IRoomChatSink {
    // System lines go out with an empty sender and no game id, so they carry three arguments
    // instead of four.
    void PostSystemLine(const char* text, int kind) override { ScriptUiEvents().Fire("CHAT_RECV_MSG", {"", text, kind}); }
    void PostUserLine(const char* sender, const char* text, int kind, std::uint32_t gameId) override
    {
        // The game id is widened to unsigned long, the same type the direct chat burst passes as
        // its last argument.
        ScriptUiEvents().Fire("CHAT_RECV_MSG", {sender, text, kind, static_cast<unsigned long>(gameId)});
    }
};

// Builds a 12/100 body from the given values. Two 64-bit fields fill bytes 0–15, four 32-bit
// fields fill bytes 16–31, and the first 16-bit field sits at bytes 32–33, the two bytes
// FacesOnLoopback overwrites. The name follows as text field 13, capped at 1024.
std::vector<std::uint8_t> UserCome(std::uint32_t userId, const std::string& name, std::uint16_t table,
                                   std::uint16_t chair, std::uint8_t status)
{
    CRecordWriter out;
    // Every value is derived from the id. For id 10000 the 64-bit fields are 110000 and 30000, and
    // the second matches the ScoreText(id * 3) the direct users burst shows. The fourth 32-bit
    // field, 510000 here, is id + 500000.
    out.I64(100000 + userId).I64(userId * 3).U32(userId).U32(userId + 500000).U32(0).U32(0);
    out.U16(static_cast<std::uint16_t>(userId % 12)).U16(3).U16(table).U16(chair).U8(0).U8(0).U8(status).Zeros(5);
    out.AddTextField(13, name, 1024);
    return out.Data();
}

// The best time of `work` over `rounds` rounds, each after an untimed `prepare`.
template <typename Prepare, typename Work>
double BestMilliseconds(int rounds, Prepare prepare, Work work)
{
    // Starting at 1e30 lets the first round always win. With zero rounds, 1e30 itself is returned.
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

// Times 5,000 arrivals through a room against the same ADD_USER_ITEM events fired by hand. It
// returns 0 only when the handler count shows that both paths ran every time.
int UsersBurst()
{
    Quiet quiet;
    const tagGameKind kind = BenchKind();
    tagGameServer server;
    server.wKindID = 10;
    server.wServerID = 1;
    // The room has no socket: every message below is handed straight to OnSocketRead with a null
    // socket.
    CRoomSession room(server, &kind, QuietEnvironment(quiet));
    std::vector<std::vector<std::uint8_t>> arrivals;
    struct Shown {
        std::string name;
        std::string score;
        std::string title;
        unsigned long handle;
    };
    std::vector<Shown> shown;
    // Ids run from 10000 to 14999, all with table and chair 0xFFFF and status 1. `shown` holds the
    // name, score text, title and handle that the direct path fires for the same user.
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
        // The 11/100 with an empty body runs as the untimed prepare step, so it stays out of the
        // measured time. Each arrival's size is cast to 16 bits, which the 1024 cap on the name
        // keeps in range.
        throughRoom = std::min(throughRoom, BestMilliseconds(1, [&] { room.OnSocketRead(CMD_Command{11, 100}, nullptr, 0, nullptr); }, [&] {
            for (auto& arrival : arrivals)
                room.OnSocketRead(CMD_Command{12, 100}, arrival.data(), static_cast<std::uint16_t>(arrival.size()),
                                  nullptr);
        }));
    }
    // Reads the Lua counter, which both paths raised. Any total other than 150,000 makes the
    // function return 1, though the times are still printed.
    const long received =
        static_cast<long>(Skarn::CScriptManager::Instance().GetLuaState()->GetGlobal("received").GetNumber());
    std::printf("%d users arriving (12/100), best of %d rounds\n", kUsers, kRounds);
    std::printf("  events fired directly:      %8.2f ms\n", direct);
    std::printf("  users through the room:     %8.2f ms\n", throughRoom);
    std::printf("  ratio %.2f (target at most 2.00); the handler ran %ld times\n", throughRoom / direct, received);
    return received == 2L * kUsers * kRounds ? 0 : 1;
}

// Times 10,000 chat lines through a room, whose chat sink is swapped for ScriptChat, against the
// same CHAT_RECV_MSG events fired by hand.
int ChatBurst()
{
    Quiet quiet;
    ScriptChat chat;
    const tagGameKind kind = BenchKind();
    tagGameServer server;
    server.wKindID = 10;
    server.wServerID = 2;
    RoomEnvironment env = QuietEnvironment(quiet);
    env.chat = &chat;
    CRoomSession room(server, &kind, std::move(env));
    const std::vector<std::uint8_t> speaker = UserCome(7000, "话痨", 0xFFFF, 0xFFFF, 1);
    // User 7000 enters the room before any line, because every line below names 7000 as its second
    // 32-bit field.
    room.OnSocketRead(CMD_Command{12, 100}, const_cast<std::uint8_t*>(speaker.data()),
                      static_cast<std::uint16_t>(speaker.size()), nullptr);
    std::vector<std::vector<std::uint8_t>> lines;
    std::vector<std::string> texts;
    for (int i = 0; i < kChatLines; ++i) {
        texts.push_back("第" + std::to_string(i) + "句：今天的牌真不错，大家加油！");
        CRecordWriter out;
        // Line body: three 32-bit fields (0, 7000, 0), then a 16-bit length that counts the
        // terminator, then the text, a zero byte and two more zeros. A 60-byte text gives a length
        // of 61.
        out.U32(0).U32(7000).U32(0).U16(static_cast<std::uint16_t>(texts.back().size() + 1));
        out.Bytes(texts.back().data(), texts.back().size()).U8(0).Zeros(2);
        lines.push_back(out.Data());
    }
    Skarn::CUIGroupInterface& ui = Skarn::CUIGroupInterface::Instance();
    double direct = 1e30;
    double throughRoom = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        // The last argument 507000 is 7000 + 500000, the same value UserCome(7000) writes as its
        // fourth 32-bit field.
        direct = std::min(direct, BestMilliseconds(1, [] {}, [&] {
            for (const std::string& text : texts)
                ui.FireUiEvent("CHAT_RECV_MSG", "话痨", text.c_str(), 3, 507000UL);
        }));
        throughRoom = std::min(throughRoom, BestMilliseconds(1, [] {}, [&] {
            for (auto& line : lines)
                room.OnSocketRead(CMD_Command{12, 200}, line.data(), static_cast<std::uint16_t>(line.size()), nullptr);
        }));
    }
    // Expects 2 × 10,000 × 15 = 300,000 handler runs, one from each path per line per round.
    const long received =
        static_cast<long>(Skarn::CScriptManager::Instance().GetLuaState()->GetGlobal("lines").GetNumber());
    std::printf("%d room chat lines (12/200), best of %d rounds\n", kChatLines, kRounds);
    std::printf("  events fired directly:      %8.2f ms\n", direct);
    std::printf("  lines through the room:     %8.2f ms\n", throughRoom);
    std::printf("  ratio %.2f (target at most 1.50); the handler ran %ld times\n", throughRoom / direct, received);
    return received == 2L * kChatLines * kRounds ? 0 : 1;
}

// A face store that keeps nothing on disk: every face is asked for, and arrivals are counted.
struct CountingFaces final : CCustomFaceStore {
    // Always reports no stored face with size 0, so the room has to ask the server for every
    // custom face.
    bool LoadFace(std::uint32_t, std::uint32_t, std::uint32_t& size, void*) override
    {
        size = 0;
        return false;
    }
    bool SaveFace(std::uint32_t, std::uint32_t, std::uint32_t, const void*) override
    {
        // Counts each face the room hands to the store; FacesOnLoopback waits until this count
        // reaches its expected total.
        ++saved;
        return true;
    }
    int saved = 0;
};

// A room server of 100 tables of 4 chairs and 300 users (the signed-in user first).
std::vector<TestSupport::PeerMessage> RoomLogOnReplies()
{
    using TestSupport::Message;
    // The replies go out in this order: 11/100, the 13/100 record, 300 users as 12/100, then
    // 13/104 and 11/102.
    std::vector<TestSupport::PeerMessage> replies;
    replies.push_back(Message(11, 100));
    CRecordWriter info;
    // The 300 in the fifth 32-bit field and the 100 and 4 among the 16-bit fields are the header's
    // figures.
    info.U32(0).U32(0).U32(0).U32(0).U32(300).Zeros(8).U16(100).U16(4).U16(0).Zeros(2);
    replies.push_back(Message(13, 100, info.Data()));
    for (int i = 0; i < 300; ++i) {
        // Entry 0 is user 1001, the id ListOneRoom signs in, with table and chair 0xFFFF and
        // status 1. The rest are 20001–20299, seated at table i / 4, chair i % 4, with status 2; i
        // = 7 gives table 1, chair 3.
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

// The game list holds one room of the benchmarks' game, served by the test peer on `port`;
// the signed-in user is 1001.
void ListOneRoom(std::uint16_t port, std::uint16_t serverId)
{
    // Type 2 is inserted to match BenchKind's wTypeID. The server's kind 10 and serverId are what
    // EnterGameRoom(10, serverId) asks for.
    CGameListData& list = GetGameListData();
    list.Initialize(nullptr);
    tagGameType type;
    type.wTypeID = 2;
    list.InsertTypes(&type, 1);
    const tagGameKind kind = BenchKind();
    list.InsertKinds(&kind, 1);
    tagGameServer server;
    server.dwServerAddr = TestSupport::CTestPeer::Address();
    server.wServerPort = port;
    server.wKindID = 10;
    server.wServerID = serverId;
    list.InsertServers(&server, 1);
    GetSelfUserRecord().dwUserID = 1001;
}

// Times EnterGameRoom until the room reaches ROOM_STATE_USABLE against the peer. It returns 1 if
// any round fails to log on or to hold all 300 users.
int EnterOnLoopback()
{
    Quiet quiet;
    TestSupport::CTestPeer::Options options;
    options.record = false;
    TestSupport::CTestPeer peer(options);
    const std::vector<TestSupport::PeerMessage> replies = RoomLogOnReplies();
    // The peer answers only an 11/2 request, with the whole reply list; every other request gets
    // no answer.
    peer.SetHandler([&replies](TestSupport::CTestPeer& self, const TestSupport::PeerMessage& request) {
        if (request.main == 11 && request.sub == 2) {
            for (const auto& reply : replies)
                self.Send(reply);
        }
    });
    ListOneRoom(peer.Port(), 1);

    std::vector<std::uintptr_t> closed;
    RoomHostParts parts = QuietHostParts(quiet, closed);
    CRoomHost host(std::move(parts));

    double best = 1e30;
    bool ok = true;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        CRoomSession* room = host.EnterGameRoom(10, 1);
        if (room == nullptr)
            return 1;
        const auto limit = start + std::chrono::seconds(10);
        // Waits at most 10 s from the start of the round, waking at least every 50 ms to check the
        // state again.
        while (room->GetRoomState() != ROOM_STATE_USABLE && std::chrono::steady_clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        // A round that timed out still offers its time to `best`, but it clears `ok` for good.
        ok = ok && room->GetRoomState() == ROOM_STATE_USABLE && room->m_UserManager.GetActiveUserCount() == 300;
        best = std::min(best, took.count());
        // Closing only queues tokens through postRelease. They are released here, and the vector
        // is cleared so that no token is released twice.
        host.CloseAllRooms(false);
        for (std::uintptr_t token : closed)
            host.ReleaseClosedRoom(token);
        closed.clear();
    }
    std::printf("entering a room on 127.0.0.1 (100 tables, 300 users), best of %d rounds\n", kRounds);
    std::printf("  EnterGameRoom to logged on: %8.2f ms%s\n", best, ok ? "" : " (the log-on did not complete)");
    return ok ? 0 : 1;
}

// Enters a room of 5,000 custom-face users plus the signed-in user and waits until every face that
// gets an answer is saved and the room's request queue is empty.
int FacesOnLoopback()
{
    Quiet quiet;
    CountingFaces faces;
    TestSupport::CTestPeer::Options options;
    options.record = false;
    TestSupport::CTestPeer peer(options);
    // A picture of 2 KiB that zlib packs well, as faces mostly come.
    std::vector<std::uint8_t> picture(2048);
    // i / 64 makes runs of 64 equal bytes, 32 runs in all, which compress well.
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint8_t>(i / 64);
    // compressBound gives the worst-case size. compress then lowers packedSize to the real size,
    // which the resize keeps.
    uLongf packedSize = compressBound(static_cast<uLong>(picture.size()));
    std::vector<std::uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, picture.data(), static_cast<uLong>(picture.size()));
    packed.resize(packedSize);
    int departed = 0;
    peer.SetHandler([&](TestSupport::CTestPeer& self, const TestSupport::PeerMessage& request) {
        if (request.main == 11 && request.sub == 2) {
            self.Send(11, 100);
            CRecordWriter info;
            // The fifth field is 5,000 users and the 16-bit fields give 10 tables of 4 chairs.
            info.U32(0).U32(0).U32(0).U32(0).U32(kFaces).Zeros(8).U16(10).U16(4).U16(0).Zeros(2);
            self.Send(13, 100, info.Data());
            self.Send(12, 100, UserCome(1001, "自己", 0xFFFF, 0xFFFF, 1));
            for (int i = 0; i < kFaces; ++i) {
                std::vector<std::uint8_t> user = UserCome(30000 + static_cast<std::uint32_t>(i), "脸" + std::to_string(i),
                                                          0xFFFF, 0xFFFF, 1);
                user[32] = 0xFF;  // face id 0xFFFF: a custom face
                user[33] = 0xFF;
                self.Send(12, 100, user);
            }
            self.Send(13, 104);
            self.Send(11, 102);
            return;
        }
        // Only a 12/7 with an 8-byte body is treated as a face request; its first 32 bits are the
        // user id.
        if (request.main != 12 || request.sub != 7 || request.data.size() != 8)
            return;
        CRecordReader in(request.data.data(), request.data.size());
        const std::uint32_t userId = in.U32();
        // The ids run from 30000 to 34999, and 30000 is divisible by 4, so 1,250 users leave:
        // 30000, 30004, and so on. Each is announced as a 12/101 with table and chair 0xFFFF.
        if (userId % 4 == 0) {
            // This user leaves with its request in flight; its reply never comes.
            ++departed;
            CRecordWriter leave;
            leave.U32(userId).U16(0xFFFF).U16(0xFFFF).U8(0).Zeros(3);
            self.Send(12, 101, leave.Data());
            return;
        }
        // Reply body: the user id, a 0, the unpacked size (2048) and the packed size as 16-bit
        // values, then the packed bytes.
        CRecordWriter face;
        face.U32(userId).U32(0).U16(static_cast<std::uint16_t>(picture.size())).U16(static_cast<std::uint16_t>(packed.size()));
        face.Bytes(packed.data(), packed.size());
        self.Send(12, 104, face.Data());
    });
    ListOneRoom(peer.Port(), 3);

    std::vector<std::uintptr_t> closed;
    RoomHostParts parts = QuietHostParts(quiet, closed);
    parts.base.faces = &faces;
    CRoomHost host(std::move(parts));
    CRoomSession* room = host.EnterGameRoom(10, 3);
    if (room == nullptr)
        return 1;
    const auto start = std::chrono::steady_clock::now();
    const auto limit = start + std::chrono::seconds(60);
    // 5000 − 1250 = 3750 faces, one for each user who stays.
    const int expected = kFaces - kFaces / 4;
    // Both conditions must hold: all 3,750 faces saved and the queue drained. Otherwise the wait
    // gives up after 60 s.
    while ((faces.saved < expected || !room->m_FaceRequests.Empty()) && std::chrono::steady_clock::now() < limit)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const bool ok = faces.saved == expected && room->m_FaceRequests.Empty();
    std::printf("%d custom faces on 127.0.0.1, one request at a time; %d users left with theirs in flight\n", kFaces,
                departed);
    std::printf("  faces received:             %8d in %.2f s, %.0f faces per second\n", faces.saved, took.count(),
                faces.saved / took.count());
    std::printf("  the queue %s\n", ok ? "never waited on a departed user (every other face came)"
                                       : "stalled: faces are missing");
    // The room is closed and its queued tokens released, as in EnterOnLoopback.
    host.CloseAllRooms(false);
    for (std::uintptr_t token : closed)
        host.ReleaseClosedRoom(token);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("TARNWICK_PROGRAM_DIR", TARNWICK_PROGRAM_DIR, 0);  // where libZeltor.so is
    QCoreApplication app(argc, argv);
    Skarn::CScriptManager& scripts = Skarn::CScriptManager::Instance();
    // The handlers must be registered before the bursts fire, or the counters they check would
    // never rise.
    if (!scripts.Start() || !scripts.DoScript(kHandler, "bench")) {
        std::fprintf(stderr, "the script system did not start\n");
        return 1;
    }
    int result = UsersBurst();
    // Results are OR'ed, so all four benchmarks run and any single failure makes the exit status
    // non-zero.
    result |= ChatBurst();
    result |= EnterOnLoopback();
    result |= FacesOnLoopback();
    scripts.Stop();
    return result;
}
