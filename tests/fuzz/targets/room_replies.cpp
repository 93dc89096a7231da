// The room server's messages (mains 11 to 23) to a room, handed over as the client socket
// hands them to the room session, its sink, in a sequence. Between them come the things
// that happen to a room while it reads them: the connection is refused, times out or is
// closed by the server and tried again, the room's timers fire, questions are answered and
// table passwords given, and the user and the scripts act (sit, look on, stand up, quick
// start, the user menu, the seat search, reading a seat's user). When the room is left,
// the next messages go to a new room of the same game, with whatever the first one left in
// the program's state.
//
// The room is the program's but for what belongs to its window: the script events and the
// played-room list are the program's own; the socket, timers, questions, dialogs (a few
// private chats open at once), pictures, notices, the game bridge and the host read
// everything they are given and keep nothing.
//
// Input: a sequence of steps, each a byte. Below 0xE0 it is a message: main 11 + byte % 13,
// the sub command (u16) and the data as a piece (u16 length, bytes). From 0xE0 on it is an
// action (the byte's low bits pick it), some followed by their values.
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/CustomFaceStore.h"
#include "foundation/FrameSettings.h"
#include "foundation/GameOption.h"
#include "foundation/WireRecord.h"
#include "lobby/ServerAddresses.h"
#include "lobby/SelfUserRecord.h"
#include "lobby/gamelist/GameListData.h"
#include "lobby/gamelist/PlayedRecords.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Folders.h"
#include "room/session/RoomSession.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/LobbyWorld.h"
#include "tests/support/FakeClientSocket.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeMainFrameLink.h"

namespace {

constexpr std::uint16_t kKind = 10;
constexpr std::uint16_t kServer = 7;
constexpr std::uint32_t kSelfId = 1001;

using fuzz::Touch;

struct Timers final : IRoomTimers {
    void SetTimer(unsigned id, unsigned) override { running[id] = true; }
    void KillTimer(unsigned id) override { running.erase(id); }
    std::map<unsigned, bool> running;
};

struct Questions final : IRoomQuestions {
    void AskYesNo(const char* text, const char* caption, std::function<void(bool)> answer) override
    {
        Touch(text);
        Touch(caption);
        asked.push_back(std::move(answer));
    }
    std::deque<std::function<void(bool)>> asked;
};

struct Notices final : IRoomNotices {
    void ShowError(const char* text, const char* caption, bool, int) override
    {
        Touch(text);
        Touch(caption);
    }
    void ShowRecharge(const char* text, std::int64_t) override { Touch(text); }
    void StartEntryProgress(std::uint16_t, std::uint16_t, const char* text) override { Touch(text); }
    void StopEntryProgress(std::uint16_t, std::uint16_t) override {}
};

struct Chat final : IRoomChatSink {
    void PostSystemLine(const char* text, int kind) override { ScriptUiEvents().Fire("CHAT_RECV_MSG", {"", text, kind}); }
    void PostUserLine(const char* sender, const char* text, int kind, std::uint32_t gameId) override
    {
        ScriptUiEvents().Fire("CHAT_RECV_MSG", {sender, text, kind, static_cast<unsigned long>(gameId)});
    }
};

struct Lobby final : IRoomLobby {
    void OnItemMessage(CMD_Command, void* data, std::uint16_t size, IClientSocket*) override { Touch(data, size); }
    void OnBankMessage(CMD_Command, void* data, std::uint16_t size, IClientSocket*) override { Touch(data, size); }
    void SetChatUserName(std::uint32_t, const char* name) override { Touch(name); }
};

struct Recents final : IRoomRecents {
    void SavePlayedRecord(std::uint16_t kindId, std::uint16_t serverId) override
    {
        SavePlayedRoomRecord(kindId, serverId, 1700000000, GetFrameSettings().m_nMaxHistoryItem);
    }
    void AddRecentServer() override { ListRecentServers(GetGameListData()); }
};

struct Bridge final : IGameBridge {
    bool Open() override { return true; }
    std::string OpenProblem() const override { return {}; }
    int StartGameProcess(bool) override
    {
        running = true;
        return 1;
    }
    void StopGameProcess() override { running = false; }
    bool IsGameProcessRunning() const override { return running; }
    bool HasGameWindow() const override { return running; }
    void RelayToGame(std::uint16_t, std::uint16_t, const void* data, std::uint16_t size) override { Touch(data, size); }
    bool SendToGame(std::uint16_t, std::uint16_t, const void* data, std::uint16_t size) override
    {
        Touch(data, size);
        return running;
    }
    void QueueForGame(int, std::uint16_t, std::uint16_t, const void* data, std::uint16_t size) override
    {
        Touch(data, size);
    }
    void DropQueue() override {}
    void SendUserToGame(const IUserItem& user) override { Touch(user.GetNickName()); }
    void ShowGameWindow(bool) override {}
    void SendSystemMessage(const char* text, std::uint16_t) override { Touch(text); }
    void OnLivenessTimer() override {}
    void Close() override { running = false; }
    bool running = false;
};

struct Dialogs final : IRoomDialogs {
    void ShowOptions(CGameOption*, std::function<void()> onOk) override { optionsOk = std::move(onOk); }
    void ShowSpeakerMenu(int, int, int, int) override {}
    void ShowFindSeat() override {}
    void OpenPrivateChat(std::uint32_t) override {}
    void ShowUserRight(std::uint32_t) override {}
    void ShowSystemMessage() override {}
    void ShowSendWarning(std::uint32_t) override {}
    void ShowUserMenu(std::uint32_t, int, int) override {}
    bool IsPrivateChatOpen(std::uint32_t partnerId) const override { return chats.count(partnerId) != 0; }
    void RefreshUserRow(std::uint32_t) override {}
    void CloseAll() override
    {
        chats.clear();
        passwordOk = nullptr;
    }
    // A few private chats can be open at once, as on screen.
    bool WriteWhisper(std::uint32_t partnerId, const char* senderName, const char* text, std::uint32_t,
                      bool) override
    {
        Touch(senderName);
        Touch(text);
        if (chats.count(partnerId) == 0 && chats.size() >= 4)
            return false;
        chats.insert(partnerId);
        return true;
    }
    void RemoveUserRow(std::uint32_t) override {}
    void ShowFindUser() override {}
    void AskTablePassword(std::function<void(const char*)> onOk, const std::string&) override
    {
        passwordOk = std::move(onOk);
    }
    void ShowCommandPanel() override {}
    void ShowQuickStart(int, int, int, int) override {}
    void HideQuickStart() override {}
    std::function<void()> optionsOk;
    std::function<void(const char*)> passwordOk;
    std::set<std::uint32_t> chats;
};

// The room's pictures: what the server sends as a face is read whole.
struct Images final : IRoomImages {
    std::string MakeFaceCell(std::uint32_t userId) override { return "Faces:" + std::to_string(userId); }
    void ReleaseFaceCell(std::uint32_t) override {}
    bool LoadFace(const std::string& image, const void* picture, std::size_t size) override
    {
        Touch(image.c_str());
        Touch(picture, size);
        return size != 0;
    }
    void LoadTableImages(const std::string& gameFolder) override { Touch(gameFolder.c_str()); }
};

// The host of the one room: leaving closes it (unless its game runs and the user is asked
// first), and the room is freed after the current step, as the program's host does.
struct Host final : IRoomHostLink {
    void ForceQuitRoom(CRoomSession& room, bool ask) override
    {
        if (open != &room || (ask && room.IsGameProcessRunning()))
            return;
        room.CloseRoom();
        open = nullptr;
    }
    CRoomSession* EnterGameRoom(std::uint16_t, std::uint16_t) override { return nullptr; }
    CRoomSession* FindRoomSession(std::uint16_t kind, std::uint16_t server) override
    {
        return open != nullptr && open->KindID() == kind && open->ServerID() == server ? open : nullptr;
    }
    void SetCurrentRoom(CRoomSession*) override {}
    bool IsQuickStartRoom(const CRoomSession& room) const override { return quickStart == &room; }
    void SetQuickStartRoom(CRoomSession* room) override { quickStart = room; }
    void ForceLogOff() override
    {
        if (open != nullptr)
            open->CloseRoom();
        open = nullptr;
    }
    CRoomSession* open = nullptr;
    CRoomSession* quickStart = nullptr;
};

tagGameKind RoomKind()
{
    tagGameKind kind;
    kind.wKindID = kKind;
    kind.wTypeID = 2;
    kind.dwRequiredVersion = 0x01000000;
    CopyWireText(kind.szKindName, "斗地主", sizeof "斗地主");
    CopyWireText(kind.szProcessName, "LandVD.exe", sizeof "LandVD.exe");
    return kind;
}

tagGameServer RoomServer(std::uint16_t flags)
{
    tagGameServer server;
    server.dwServerAddr = 0x0100007F;
    server.wKindID = kKind;
    server.wServerID = kServer;
    server.wServerPort = 9000;
    server.wServerFlags = flags;
    CopyWireText(server.szServerName, "新手房", sizeof "新手房");
    return server;
}

// One room and what it reaches, for one input.
class World {
public:
    World()
    {
        GetSelfUserRecord().dwUserID = kSelfId;
        GetSelfUserRecord().dwGameID = 501;
        CopyWireText(GetSelfUserRecord().szPassToken, "TOKEN-42", 9);
        CGameListData& list = GetGameListData();
        list.Initialize(nullptr);
        tagGameType type;
        type.wTypeID = 2;
        list.InsertTypes(&type, 1);
        const tagGameKind kind = RoomKind();
        list.InsertKinds(&kind, 1);
    }
    ~World()
    {
        if (room)
            room->CloseRoom();
        room.reset();
    }

    // A new room with these server flags, connected.
    void Open(std::uint16_t flags)
    {
        const tagGameServer server = RoomServer(flags);
        GetGameListData().InsertServers(&server, 1);
        const tagGameKind kind = RoomKind();
        socket = testsupport::FakeClientSocket();
        timers.running.clear();
        questions.asked.clear();
        bridge.running = false;
        room = std::make_unique<CRoomSession>(server, &kind, Environment());
        host.open = room.get();
        if (!room->InitGameChannel())
            return;
        if (room->ConnectRoomServer() && socket.status == SOCKET_STATUS_CONNECTING)
            socket.Accept();
    }

    // After each step: a room that was left is freed, and the next steps go to a new one.
    void AfterStep(std::uint16_t flags)
    {
        if (room && host.open != room.get()) {
            room.reset();
            Open(flags);
        }
    }

    RoomEnvironment Environment()
    {
        RoomEnvironment env;
        env.socket = &socket;
        env.clock = &clock;
        env.now = [this] { return static_cast<std::time_t>(1700000000 + clock.NowMs() / 1000); };
        env.random = [this] { return static_cast<int>((++randomCount * 7919u) % 32768u); };
        env.timers = &timers;
        env.events = &ScriptUiEvents();
        env.questions = &questions;
        env.notices = &notices;
        env.chat = &chat;
        env.frame = &frame;
        env.lobby = &lobby;
        env.recents = &recents;
        env.faces = &CCustomFaceStore::GetInstance();
        env.images = &images;
        env.bridge = &bridge;
        env.dialogs = &dialogs;
        env.host = &host;
        env.pushed = &GetPushedServerList();
        env.portCount = [] { return 3; };
        env.machineId = [] { return std::string("0123456789abcdef0123456789abcdef"); };
        env.copyText = [](const char* text) {
            Touch(text);
            return true;
        };
        env.rules = &rules;
        env.programFolder = win32::Utf8ToGbk(win32::ProgramFolderPath());
        return env;
    }

    void Act(std::uint8_t action, fuzz::InputReader& input);

    testsupport::FakeClientSocket socket;
    testsupport::FakeClock clock{100000};
    unsigned randomCount = 0;
    Timers timers;
    Questions questions;
    Notices notices;
    Chat chat;
    FakeMainFrameLink frame;
    Lobby lobby;
    Recents recents;
    Images images;
    Bridge bridge;
    Dialogs dialogs;
    Host host;
    CGameOption rules{kKind, "Varrow"};
    std::unique_ptr<CRoomSession> room;
};

void TouchUser(const std::optional<RoomUserView>& user)
{
    if (user) {
        Touch(user->strNickName.c_str());
        Touch(user->strSecondName.c_str());
    }
}

void World::Act(std::uint8_t action, fuzz::InputReader& input)
{
    CRoomSession& r = *room;
    switch (action & 0x1F) {
    case 0:  // the connection comes up (again)
        if (socket.status == SOCKET_STATUS_CONNECTING)
            socket.Accept();
        break;
    case 1:
        if (socket.status == SOCKET_STATUS_CONNECTING)
            socket.Refuse();
        break;
    case 2:
        if (socket.status != SOCKET_STATUS_IDLE)
            socket.ServerCloses();
        break;
    case 3:
        r.ConnectRoomServer();
        break;
    case 4: {  // a running timer fires
        if (timers.running.empty())
            break;
        auto it = timers.running.begin();
        std::advance(it, input.U8() % timers.running.size());
        r.OnTimer(it->first);
        break;
    }
    case 5:
        clock.Advance(input.U16() * 100u);
        break;
    case 6:
    case 7:
        if (!questions.asked.empty()) {
            auto answer = std::move(questions.asked.front());
            questions.asked.pop_front();
            answer(action & 1);
        }
        break;
    case 8: {
        const std::uint16_t table = input.U16();
        r.RequestSitDown(table, input.U16());
        break;
    }
    case 9: {
        const std::uint16_t table = input.U16();
        r.RequestLookOn(table, input.U16());
        break;
    }
    case 10:
        r.SendStandUp();
        break;
    case 11:
        r.QuickStart();
        break;
    case 12: {  // a command of the room's window; the user menu acts on a user id given
        static constexpr unsigned kCommands[] = {1034, 1119, 1120, 1131, 1324, 1325, 1328, 1329,
                                                 1332, 1374, 1375, 1377, 1378, 1379, 1380};
        const std::uint8_t pick = input.U8();
        r.SetMenuUser(input.U32());
        r.OnCommand(kCommands[pick % std::size(kCommands)]);
        break;
    }
    case 13: {
        SeatSearch search;
        const std::uint8_t bits = input.U8();
        search.oneEmpty = bits & 1;
        search.twoEmpty = bits & 2;
        search.allEmpty = bits & 4;
        search.anyPlayer = bits & 8;
        search.skipLocked = bits & 16;
        search.wStartTable = input.U16();
        r.FindSeat(search);
        break;
    }
    case 14: {  // the scripts read a seat's user, a user and the own user
        const int table = static_cast<std::int16_t>(input.U16());
        const int chair = static_cast<std::int16_t>(input.U16());
        TouchUser(r.GetTableUser(table, chair));
        TouchUser(r.FindUserData(input.U32()));
        TouchUser(r.GetSelfUser());
        break;
    }
    case 15: {
        const int table = static_cast<std::int16_t>(input.U16());
        const int chair = static_cast<std::int16_t>(input.U16());
        r.HitTable(table, chair, input.U8() % 3);
        break;
    }
    case 16: {
        const auto password = input.Piece(16);
        const std::string text(password.begin(), password.end());
        const int table = static_cast<std::int16_t>(input.U16());
        r.RequestSeatWithPassword(table, input.U16(), input.U8() & 1, text.c_str());
        break;
    }
    case 17:
        r.RequestJoinGame();
        break;
    case 18:
        r.RequestRevive();
        break;
    case 19:
        r.SendMatchApply();
        break;
    case 20:
        r.CancelMatchApply();
        break;
    case 21:
        r.SendContestSitDown();
        break;
    case 22:
        if (dialogs.optionsOk)
            dialogs.optionsOk();
        break;
    case 28: {  // the table password asked for is given
        const auto password = input.Piece(40);
        const std::string text(password.begin(), password.end());
        if (auto answer = std::move(dialogs.passwordOk)) {
            dialogs.passwordOk = nullptr;
            answer(text.c_str());
        }
        break;
    }
    case 23:
        r.SendLeaveGame();
        break;
    case 24: {
        const auto text = input.Piece(256);
        r.SendChatText(std::string(text.begin(), text.end()).c_str());
        break;
    }
    case 25:
        bridge.running = !bridge.running;
        break;
    case 26: {
        const std::uint32_t user = input.U32();
        r.SetUserAmounts(user, static_cast<std::int32_t>(input.U32()), 0, 0);
        r.NotifyUserChanged(user);
        break;
    }
    case 27:
        r.ConfirmLeave(input.U8() & 1);
        break;
    default:
        r.RequestScoreRefresh();
        break;
    }
}

}  // namespace

TARNWICK_FUZZ_TARGET(room_replies)
{
    fuzz::StartLobbyWorld();
    fuzz::ResetLobbyWorld();
    fuzz::InputReader input(data, size);
    // The room's server flags (a contest, a match, a room that hides its users, ...).
    const std::uint16_t flags = input.U16();
    World world;
    world.Open(flags);
    while (!input.Empty()) {
        const std::uint8_t pick = input.U8();
        if (pick >= 0xE0) {
            world.Act(pick, input);
        } else {
            const auto main = static_cast<std::uint16_t>(11 + pick % 13);
            const std::uint16_t sub = input.U16();
            const auto piece = input.Piece();
            if (world.socket.status == SOCKET_STATUS_CONNECTED)
                world.socket.Deliver(main, sub, std::vector<std::uint8_t>(piece.begin(), piece.end()));
        }
        world.AfterStep(flags);
    }
}
