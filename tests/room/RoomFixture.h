// A room session on fakes: a fake socket, clock, random source, timers, UI events,
// questions, notices, chat, lobby, played rooms, bridge, dialogs and room host. Each fake
// writes what it is asked down as lines of text ("NAME|arg|arg"), so a test compares
// lists. The room's game is kind 10, "斗地主" (LandVD.exe), room 7 "新手房" on
// 10.0.0.1:9000, in the program's game list.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/FrameSettings.h"
#include "foundation/GameOption.h"
#include "foundation/WireRecord.h"
#include "lobby/gamelist/GameListData.h"
#include "lobby/SelfUserRecord.h"
#include "room/session/RoomSession.h"
#include "tests/support/FakeClientSocket.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeMainFrameLink.h"
#include "tests/support/WireLayout.h"

namespace roomtest {

using Bytes = std::vector<std::uint8_t>;

// Turns one event value into the text of an event line: a bool becomes true or false, a null C
// string becomes "nil", a float goes through %g (2.5f gives "2.5" and 3.0f gives "3"), and every
// other alternative goes through std::to_string.
inline std::string ValueText(const UiEventValue& value)
{
    return std::visit(
        [](auto v) -> std::string {
            using T = decltype(v);
            if constexpr (std::is_same_v<T, bool>)
                return v ? "true" : "false";
            else if constexpr (std::is_same_v<T, const char*>)
                return v != nullptr ? v : "nil";
            else if constexpr (std::is_same_v<T, float>) {
                // %g keeps six significant digits, so even an exponent form such as "-1.23457e+38"
                // fits well within 32 bytes.
                char text[32];
                std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
                return text;
            } else
                return std::to_string(v);
        },
        value);
}

// Each fired event becomes one line, "name|value|value", with the values in the order given; an
// event with no values is its bare name.
struct RecordingEvents final : IUiEventSink {
    void Fire(const char* name, std::initializer_list<UiEventValue> values) override
    {
        std::string line = name;
        for (const UiEventValue& value : values)
            line += "|" + ValueText(value);
        lines.push_back(line);
    }
    // The lines of events with these names (all when empty); the record is emptied.
    std::vector<std::string> Take(const std::vector<std::string>& names = {})
    {
        std::vector<std::string> taken;
        for (const std::string& line : lines) {
            // The name is the text before the first '|'. For a line with no values, find gives
            // npos and substr keeps the whole line.
            const std::string name = line.substr(0, line.find('|'));
            // Lines whose names are not asked for are not kept for a later Take: the clear below
            // drops them as well.
            if (names.empty() || std::find(names.begin(), names.end(), name) != names.end())
                taken.push_back(line);
        }
        lines.clear();
        return taken;
    }
    std::vector<std::string> lines;
};

// Keeps the running timers as id to period in milliseconds. Setting an id that already runs
// replaces its period, and killing an id that does not run changes nothing.
struct FakeTimers final : IRoomTimers {
    void SetTimer(unsigned id, unsigned ms) override { running[id] = ms; }
    void KillTimer(unsigned id) override { running.erase(id); }
    bool Runs(unsigned id) const { return running.count(id) != 0; }
    std::map<unsigned, unsigned> running;
};

// Questions wait in order of asking until the test answers them; the caption is not recorded.
struct FakeQuestions final : IRoomQuestions {
    struct Question {
        std::string text;
        std::function<void(bool)> answer;
    };
    void AskYesNo(const char* text, const char* caption, std::function<void(bool)> answer) override
    {
        (void)caption;
        asked.push_back({text, std::move(answer)});
    }
    // Answers the oldest question.
    void Answer(bool yes)
    {
        // ASSERT in a void helper ends only this call, so answering with nothing asked fails the
        // test instead of reading an empty deque.
        ASSERT_FALSE(asked.empty());
        // The question is moved out and popped before its callback runs, so a question asked from
        // inside the callback queues behind any older ones.
        Question question = std::move(asked.front());
        asked.pop_front();
        question.answer(yes);
    }
    std::deque<Question> asked;
};

// Records each notice as a line; the error caption is dropped.
struct FakeNotices final : IRoomNotices {
    void ShowError(const char* text, const char*, bool autoClose, int seconds) override
    {
        // An auto-closing error records its seconds raised to at least 10 (3 gives "10", 15 gives
        // "15"); one that does not close itself records "0".
        lines.push_back(std::string("ERROR|") + text + "|" + (autoClose ? std::to_string(std::max(seconds, 10)) : "0"));
    }
    void ShowRecharge(const char* text, std::int64_t amount) override
    {
        lines.push_back(std::string("RECHARGE|") + text + "|" + std::to_string(amount));
    }
    // A room's progress names the room: "START_PROGRESS 10/7|text|取消", "STOP_PROGRESS 10/7".
    void StartEntryProgress(std::uint16_t kind, std::uint16_t server, const char* text) override
    {
        lines.push_back("START_PROGRESS " + RoomName(kind, server) + "|" + text + "|取消");
    }
    void StopEntryProgress(std::uint16_t kind, std::uint16_t server) override
    {
        lines.push_back("STOP_PROGRESS " + RoomName(kind, server));
    }
    // Kind 10 and server 7 give "10/7".
    static std::string RoomName(std::uint16_t kind, std::uint16_t server)
    {
        return std::to_string(kind) + "/" + std::to_string(server);
    }
    // The swap hands the lines over and leaves the record empty in one step.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(lines);
        return taken;
    }
    std::vector<std::string> lines;
};

// System lines are recorded as "kind|text" and user lines as "kind|sender|text|gameId".
struct FakeChat final : IRoomChatSink {
    void PostSystemLine(const char* text, int kind) override { lines.push_back(std::to_string(kind) + "|" + text); }
    void PostUserLine(const char* sender, const char* text, int kind, std::uint32_t gameId) override
    {
        lines.push_back(std::to_string(kind) + "|" + sender + "|" + text + "|" + std::to_string(gameId));
    }
    std::vector<std::string> lines;
};

// Item and bank messages are recorded only by their main and sub command ids and payload size; the
// payload and the socket are ignored.
struct FakeLobby final : IRoomLobby {
    void OnItemMessage(CMD_Command command, void*, std::uint16_t size, IClientSocket*) override
    {
        calls.push_back("item " + std::to_string(command.wMainCmdID) + "/" + std::to_string(command.wSubCmdID) + " " +
                        std::to_string(size));
    }
    void OnBankMessage(CMD_Command command, void*, std::uint16_t size, IClientSocket*) override
    {
        calls.push_back("bank " + std::to_string(command.wMainCmdID) + "/" + std::to_string(command.wSubCmdID) + " " +
                        std::to_string(size));
    }
    void SetChatUserName(std::uint32_t gameId, const char* name) override
    {
        calls.push_back("name " + std::to_string(gameId) + " " + name);
    }
    std::vector<std::string> calls;
};

struct FakeRecents final : IRoomRecents {
    void SavePlayedRecord(std::uint16_t kind, std::uint16_t server) override
    {
        calls.push_back("played " + std::to_string(kind) + " " + std::to_string(server));
    }
    void AddRecentServer() override { calls.push_back("recent"); }
    std::vector<std::string> calls;
};

// Open, OpenProblem, StartGameProcess, IsGameProcessRunning and HasGameWindow answer from the
// fields below, which a test sets. Most other calls are recorded as text in calls, while
// SendToGame keeps its bytes in sent.
struct FakeBridge final : IGameBridge {
    bool Open() override { return opens; }
    std::string OpenProblem() const override { return problem; }
    int StartGameProcess(bool) override
    {
        calls.push_back("start");
        return startResult;
    }
    void StopGameProcess() override { calls.push_back("stop"); }
    bool IsGameProcessRunning() const override { return running; }
    bool HasGameWindow() const override { return window; }
    void RelayToGame(std::uint16_t main, std::uint16_t sub, const void*, std::uint16_t size) override
    {
        calls.push_back("relay " + std::to_string(main) + "/" + std::to_string(sub) + " " + std::to_string(size));
    }
    bool SendToGame(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        sent.push_back({main, sub, Bytes(bytes, bytes + size)});
        // Sending counts as delivered only while the fake has a game window.
        return window;
    }
    void QueueForGame(int kind, std::uint16_t main, std::uint16_t sub, const void*, std::uint16_t size) override
    {
        calls.push_back("queue " + std::to_string(kind) + " " + std::to_string(main) + "/" + std::to_string(sub) + " " +
                        std::to_string(size));
    }
    void DropQueue() override { calls.push_back("drop queue"); }
    void SendUserToGame(const IUserItem& user) override { calls.push_back("user " + std::to_string(user.GetUserID())); }
    void ShowGameWindow(bool hide) override { calls.push_back(hide ? "hide" : "show"); }
    void SendSystemMessage(const char* text, std::uint16_t type) override
    {
        calls.push_back("system " + std::to_string(type) + " " + text);
    }
    void OnLivenessTimer() override { calls.push_back("liveness"); }
    void Close() override { calls.push_back("close"); }

    struct Sent {
        std::uint16_t main, sub;
        Bytes data;
    };
    // By default the bridge opens, and starting the game process returns 1.
    bool opens = true;
    std::string problem;  // what OpenProblem says
    int startResult = 1;
    bool running = false;
    bool window = false;
    std::vector<std::string> calls;
    std::vector<Sent> sent;
};

// The OK callbacks of the options and table-password dialogs are kept, so a test can play the user
// pressing OK.
struct FakeDialogs final : IRoomDialogs {
    void ShowOptions(CGameOption*, std::function<void()> onOk) override
    {
        calls.push_back("options");
        optionsOk = std::move(onOk);
    }
    void ShowSpeakerMenu(int left, int, int, int bottom) override
    {
        // A menu at the cursor is recorded as plain "speaker"; otherwise only the left and bottom
        // edges are recorded.
        calls.push_back(left == kAtCursor ? "speaker" : "speaker at " + std::to_string(left) + "," + std::to_string(bottom));
    }
    void ShowFindSeat() override { calls.push_back("find seat"); }
    void OpenPrivateChat(std::uint32_t id) override
    {
        calls.push_back("chat " + std::to_string(id));
        open.insert(id);
    }
    void ShowUserRight(std::uint32_t id) override { calls.push_back("rights " + std::to_string(id)); }
    void ShowSystemMessage() override { calls.push_back("system message"); }
    void ShowSendWarning(std::uint32_t id) override { calls.push_back("warning " + std::to_string(id)); }
    void ShowUserMenu(std::uint32_t id, int, int) override { calls.push_back("menu " + std::to_string(id)); }
    void RefreshUserRow(std::uint32_t id) override { rows.push_back(id); }
    bool WriteWhisper(std::uint32_t id, const char* sender, const char* text, std::uint32_t, bool sent) override
    {
        // A whisper is refused only when full is set and no chat with that id is open. With full
        // set and open {5}, a whisper to 5 is recorded, while one to 6 returns false and records
        // nothing.
        if (full && open.count(id) == 0)
            return false;
        calls.push_back("whisper " + std::to_string(id) + " " + sender + " " + text + " " +
                        (sent ? "sent" : "received"));
        // Writing a whisper opens that chat, so later whispers with the same id pass even when
        // full is set.
        open.insert(id);
        return true;
    }
    bool IsPrivateChatOpen(std::uint32_t id) const override { return open.count(id) != 0; }
    void CloseAll() override { calls.push_back("close all"); }
    void RemoveUserRow(std::uint32_t id) override { calls.push_back("remove row " + std::to_string(id)); }
    void ShowFindUser() override { calls.push_back("find user"); }
    void AskTablePassword(std::function<void(const char*)> onOk, const std::string& reason) override
    {
        // An empty reason gives the plain line; otherwise the reason follows a colon.
        calls.push_back(reason.empty() ? "table password" : "table password: " + reason);
        passwordOk = std::move(onOk);
    }
    void ShowCommandPanel() override { calls.push_back("command panel"); }
    void ShowQuickStart(int left, int top, int right, int bottom) override
    {
        calls.push_back("quick start " + std::to_string(left) + " " + std::to_string(top) + " " +
                        std::to_string(right) + " " + std::to_string(bottom));
    }
    void HideQuickStart() override { calls.push_back("quick start hidden"); }
    std::set<std::uint32_t> open;  // private chats on screen
    bool full = false;             // no further private chat can be opened
    std::vector<std::string> calls;
    std::function<void(const char*)> passwordOk;
    std::vector<std::uint32_t> rows;
    std::function<void()> optionsOk;
};

// A host of one room: leaving records the call; the room counts as open until it is left
// (or a test closes it).
struct FakeHost final : IRoomHostLink {
    // After an asked quit while the game process runs, the room stays findable; any other quit
    // clears it.
    void ForceQuitRoom(CRoomSession& room, bool ask) override
    {
        calls.push_back(std::string("quit ") + (ask ? "ask" : "no-ask"));
        if (!ask || !room.IsGameProcessRunning())
            open = nullptr;
    }
    CRoomSession* EnterGameRoom(std::uint16_t kind, std::uint16_t server) override
    {
        calls.push_back("enter " + std::to_string(kind) + " " + std::to_string(server));
        // Returns whatever the test put in entered, which is nullptr unless set.
        return entered;
    }
    CRoomSession* FindRoomSession(std::uint16_t kind, std::uint16_t server) override
    {
        // Only the open room is found, and only when both its kind and its server match.
        return open != nullptr && open->KindID() == kind && open->ServerID() == server ? open : nullptr;
    }
    void SetCurrentRoom(CRoomSession* room) override { current = room; }
    bool IsQuickStartRoom(const CRoomSession& room) const override { return quickStart == &room; }
    void SetQuickStartRoom(CRoomSession* room) override { quickStart = room; }
    void ForceLogOff() override
    {
        calls.push_back("log off");
        open = nullptr;
    }
    // MakeRoom sets open to the room under test; a quit without asking, or a log-off, clears it.
    CRoomSession* open = nullptr;
    CRoomSession* entered = nullptr;
    CRoomSession* current = nullptr;
    CRoomSession* quickStart = nullptr;
    std::vector<std::string> calls;
};

inline constexpr std::uint16_t kKind = 10;
inline constexpr std::uint16_t kServer = 7;
inline constexpr std::uint32_t kSelfId = 1001;

// Passing sizeof a literal as the count covers its bytes and its terminating zero.
inline tagGameKind TestKind()
{
    tagGameKind kind;
    kind.wKindID = kKind;
    kind.wTypeID = 2;
    // The required version is passed through as is; no test here reads it apart.
    kind.dwRequiredVersion = 0x01050000;
    CopyWireText(kind.szKindName, "斗地主", sizeof "斗地主");
    CopyWireText(kind.szProcessName, "LandVD.exe", sizeof "LandVD.exe");
    return kind;
}

inline tagGameServer TestServer(std::uint16_t flags = 0, std::uint16_t serverId = kServer, const char* hosts = "")
{
    tagGameServer server;
    server.dwServerAddr = 0x0100000A;  // 10.0.0.1
    server.wKindID = kKind;
    server.wServerID = serverId;
    server.wServerPort = 9000;
    server.wServerFlags = flags;
    CopyWireText(server.szServerName, "新手房", sizeof "新手房");
    // Unlike the names, the host text is passed with a count from strlen, which leaves out the
    // terminating zero.
    CopyWireText(server.szHostName, hosts, std::strlen(hosts));
    return server;
}

// Puts the test game and its room into the program's game list.
inline void AddToGameList(const tagGameServer& server)
{
    // The list is initialized anew, so rooms from earlier tests are not kept. Then the type, kind
    // and server go in, in that order; each one names the one before it by id (type 2, kind 10).
    CGameListData& list = GetGameListData();
    list.Initialize(nullptr);
    tagGameType type;
    type.wTypeID = 2;
    list.InsertTypes(&type, 1);
    const tagGameKind kind = TestKind();
    list.InsertKinds(&kind, 1);
    list.InsertServers(&server, 1);
}

// Record building for the messages the room server sends.
class Writer {
public:
    Writer& U8(std::uint8_t v) { m_out.U8(v); return *this; }
    Writer& U16(std::uint16_t v) { m_out.U16(v); return *this; }
    Writer& U32(std::uint32_t v) { m_out.U32(v); return *this; }
    Writer& I64(std::int64_t v) { m_out.I64(v); return *this; }
    Writer& Text(const char* text, std::size_t width) { m_out.Text(text, width); return *this; }
    Writer& Raw(const Bytes& bytes) { m_out.Bytes(bytes.data(), bytes.size()); return *this; }
    Writer& Zeros(std::size_t n) { m_out.Zeros(n); return *this; }
    // Writes {u16 data size, u16 type, data}. A three-byte payload of type 13 takes 7 bytes,
    // starting with 3 and then 13.
    Writer& Field(std::uint16_t type, const Bytes& data)
    {
        m_out.U16(static_cast<std::uint16_t>(data.size())).U16(type);
        m_out.Bytes(data.data(), data.size());
        return *this;
    }
    Writer& TextField(std::uint16_t type, const char* text)
    {
        // The count includes the terminating zero, so "ab" gives a field whose data size is 3.
        const std::size_t n = std::strlen(text) + 1;
        return Field(type, Bytes(text, text + n));
    }
    Bytes Done() const { return m_out.Data(); }
    // The implicit conversion lets a Writer chain be returned or passed where Bytes is expected,
    // as RoomInfo does.
    operator Bytes() const { return Done(); }

private:
    CRecordWriter m_out;
};

// --- The room server's user records (main 12) as byte images of their layouts: every
// field written at the offset the layout gives, never through the client's record code.

// A packet field: {u16 data size, u16 type, data}.
inline Bytes PacketField(std::uint16_t type, const Bytes& data)
{
    // Built at fixed offsets with WireLayout instead of Writer. Four data bytes of type 13 give 8
    // bytes: 4 at offset 0, 13 at offset 2, and the data from offset 4.
    testsupport::WireLayout field(4 + data.size());
    field.U16(0, static_cast<std::uint16_t>(data.size())).U16(2, type);
    std::copy(data.begin(), data.end(), field.bytes.begin() + 4);
    return field.bytes;
}

// A text field with its zero.
inline Bytes TextField(std::uint16_t type, const char* text)
{
    // "ab" gives a field with 3 data bytes: 'a', 'b' and the zero.
    return PacketField(type, Bytes(text, text + std::strlen(text) + 1));
}

// 12/100 of a user: the 48-byte head {0 i64 gold, 8 i64 score, 16 u32 user id, 20 u32 game
// id, 24 u32 (record 36), 28 u32 face version, 32 u16 face id, 34 u16 level, 36 u16 table,
// 38 u16 chair, 40 u8 flags, 41 u8 member order, 42 u8 status, 43 five bytes} and the
// nickname field (13).
struct UserCome {
    std::uint32_t userId = 0;
    std::uint32_t gameId = 0;
    const char* name = "";
    // Table and chair default to 0xFFFF; status defaults to 1 and level to 2.
    std::uint16_t table = 0xFFFF;
    std::uint16_t chair = 0xFFFF;
    std::uint8_t status = 1;
    std::int64_t gold = 0;
    std::int64_t score = 0;
    std::uint16_t faceId = 3;
    std::uint8_t flags = 0;
    std::uint8_t memberOrder = 0;
    std::uint16_t level = 2;
    // The fields at 24, 28 and 43 are not set and stay as WireLayout made them.
    Bytes Build() const
    {
        testsupport::WireLayout head(48);
        head.I64(0, gold).I64(8, score).U32(16, userId).U32(20, gameId).U16(32, faceId).U16(34, level);
        head.U16(36, table).U16(38, chair).U8(40, flags).U8(41, memberOrder).U8(42, status);
        Bytes out = head.bytes;
        // A null name leaves the nickname field out. An empty name still adds the field, holding
        // just the zero, with a data size of 1.
        if (name != nullptr) {
            const Bytes field = TextField(13, name);
            out.insert(out.end(), field.begin(), field.end());
        }
        return out;
    }
};

// 12/101: {0 u32 user id, 4 u16 table, 6 u16 chair, 8 u8 status, 9 three bytes}.
inline Bytes UserStatus(std::uint32_t userId, std::uint16_t table, std::uint16_t chair, std::uint8_t status)
{
    // The trailing three bytes are left as WireLayout made them; the record is 12 bytes in all.
    return testsupport::WireLayout(12).U32(0, userId).U16(4, table).U16(6, chair).U8(8, status).bytes;
}

// 12/99: {0 i64 second amount, 8 i64 third amount, 16 u32 user id, 20 u32 experience, 24 u32,
// 28 u32 user right, 32 u32 master right, 36 u8 game-master level, 37 three bytes}; 40 bytes.
struct UserRights {
    std::uint32_t userId = 0;
    std::int64_t second = 0;
    std::int64_t third = 0;
    std::uint32_t experience = 0;
    std::uint32_t userRight = 0;
    std::uint32_t masterRight = 0;
    std::uint8_t gmLevel = 0;
    Bytes Build() const
    {
        // The u32 at offset 24 and the trailing three bytes are not set.
        testsupport::WireLayout rights(40);
        rights.I64(0, second).I64(8, third).U32(16, userId).U32(20, experience).U32(28, userRight);
        rights.U32(32, masterRight).U8(36, gmLevel);
        return rights.bytes;
    }
};

// 12/105: {0 u32 value, 4 u16 count A, 6 u16 count B, 8 u8 reason, 9 three bytes}.
inline Bytes SitResult(std::uint32_t value, std::uint16_t countA, std::uint16_t countB, std::uint8_t reason)
{
    // Same 12-byte frame as UserStatus, with a u32 value in place of the user id.
    return testsupport::WireLayout(12).U32(0, value).U16(4, countA).U16(6, countB).U8(8, reason).bytes;
}

// 12/106: {0 i32 amount, 4 u16 count A, 6 u16 count B, 8 u8 reason, 9 u8 contest level,
// 10 two bytes}.
inline Bytes ReviveResult(std::int32_t amount, std::uint16_t countA, std::uint16_t countB, std::uint8_t reason,
                          std::uint8_t level)
{
    // The amount is signed here, unlike the unsigned value of SitResult.
    return testsupport::WireLayout(12).I32(0, amount).U16(4, countA).U16(6, countB).U8(8, reason).U8(9, level).bytes;
}

// --- end of the user records

// 13/100 with the table layout.
inline Bytes RoomInfo(std::uint16_t tables, std::uint16_t chairs, std::uint32_t online = 12,
                      std::uint16_t secondFlags = 0)
{
    // Writes five u32 values (5, 6, 700, 0 and the online count), 8 zero bytes, then the table
    // count, the chair count, the second flags and 2 zero bytes: 36 bytes in all.
    return Writer().U32(5).U32(6).U32(700).U32(0).U32(online).Zeros(8).U16(tables).U16(chairs).U16(secondFlags).Zeros(2);
}

class RoomFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The frame settings and the own user record are global, so both are reset here; otherwise
        // one test's changes would reach the next.
        GetFrameSettings() = CFrameSettings{};
        GetFrameSettings().m_nEnableTableAnimate = 1;  // tables carry their animation (519 without a game folder)
        GetSelfUserRecord().Clear();
        GetSelfUserRecord().dwUserID = kSelfId;
        // The count 9 covers the eight characters and the terminating zero.
        CopyWireText(GetSelfUserRecord().szPassToken, "TOKEN-42", 9);
        rules.Reset();
    }
    void TearDown() override
    {
        // The room goes first, while the fakes it points to and the globals it may touch are still
        // in place.
        room.reset();
        GetSelfUserRecord().Clear();
        GetFrameSettings() = CFrameSettings{};
    }

    RoomEnvironment Environment()
    {
        RoomEnvironment env;
        env.socket = &socket;
        env.clock = &clock;
        // Time in seconds from the fake clock: its start of 100000 ms gives 100.
        env.now = [this] { return static_cast<std::time_t>(clock.NowMs() / 1000); };
        // Hands out the queued values in order, then 0 once the queue is empty.
        env.random = [this] {
            const int value = randoms.empty() ? 0 : randoms.front();
            if (!randoms.empty())
                randoms.pop_front();
            return value;
        };
        env.timers = &timers;
        env.events = &events;
        env.questions = &questions;
        env.notices = &notices;
        env.chat = &chat;
        env.frame = &frame;
        env.lobby = &lobby;
        env.recents = &recents;
        env.bridge = &bridge;
        env.dialogs = &dialogs;
        env.host = &host;
        // Read through this lambda when called, so a test may change portCount (3 by default)
        // after the room is made.
        env.portCount = [this] { return portCount; };
        env.machineId = [] { return std::string("0123456789abcdef0123456789abcdef"); };
        env.rules = &rules;
        // Copying always succeeds and leaves the text in clipboard.
        env.copyText = [this](const char* text) {
            clipboard = text;
            return true;
        };
        return env;
    }

    // Makes the room (in the game list, with its channels set up).
    void MakeRoom(std::uint16_t flags = 0, const char* hosts = "")
    {
        const tagGameServer server = TestServer(flags, kServer, hosts);
        AddToGameList(server);
        const tagGameKind kind = TestKind();
        room = std::make_unique<CRoomSession>(server, &kind, Environment());
        // Publishing the room as open lets FindRoomSession return it, until a quit or log-off
        // clears it.
        host.open = room.get();
        // A failed ASSERT here ends only MakeRoom, not the calling test.
        ASSERT_TRUE(room->InitGameChannel());
    }

    bool Deliver(std::uint16_t main, std::uint16_t sub, const Bytes& data = {})
    {
        return socket.Deliver(main, sub, data);
    }

    // Connects and logs on: 11/100, the room information, the own user first and the
    // others, 13/104, 11/102. `others` arrive after the own user.
    void LogOn(std::uint16_t tables = 4, std::uint16_t chairs = 4, const std::vector<UserCome>& others = {},
               UserCome self = {})
    {
        ASSERT_TRUE(room->ConnectRoomServer());
        socket.Accept();
        Deliver(11, 100);
        Deliver(13, 100, RoomInfo(tables, chairs));
        // The own user is filled in only when the caller left its user id at 0. Its game id and
        // name are then replaced as well.
        if (self.userId == 0) {
            self.userId = kSelfId;
            self.gameId = 501;
            self.name = "自己";
        }
        Deliver(12, 100, self.Build());
        for (const UserCome& other : others)
            Deliver(12, 100, other.Build());
        Deliver(13, 104);
        // Requests sent during the earlier messages are dropped, so logOnRequests holds only what
        // the room sent in answer to 11/102.
        socket.sent.clear();
        Deliver(11, 102);
        logOnRequests = Sent();
        // Only the events and notices are cleared; chat, lobby, dialog and bridge records keep
        // what log-on produced.
        events.lines.clear();
        notices.lines.clear();
    }

    // The requests the room sent since the last call, as "main/sub hex".
    std::vector<std::string> Sent()
    {
        // Each request becomes "main/sub" followed by its bytes in upper-case hex: main 1, sub 2
        // with bytes 0A FF gives "1/2 0AFF". A request without data gives just "1/2".
        std::vector<std::string> lines;
        for (const auto& sent : socket.sent) {
            std::string line = std::to_string(sent.main) + "/" + std::to_string(sent.sub);
            if (!sent.data.empty()) {
                line += " ";
                for (std::uint8_t byte : sent.data) {
                    // Two hex digits plus the terminating zero.
                    char hex[3];
                    std::snprintf(hex, sizeof hex, "%02X", byte);
                    line += hex;
                }
            }
            lines.push_back(line);
        }
        // Clearing here makes each call return only what was sent since the last one.
        socket.sent.clear();
        return lines;
    }

    testsupport::FakeClientSocket socket;
    // The fake clock starts at 100000 ms.
    testsupport::FakeClock clock{100000};
    std::deque<int> randoms;
    int portCount = 3;
    FakeTimers timers;
    RecordingEvents events;
    FakeQuestions questions;
    FakeNotices notices;
    FakeChat chat;
    FakeMainFrameLink frame;
    FakeLobby lobby;
    FakeRecents recents;
    FakeBridge bridge;
    FakeDialogs dialogs;
    FakeHost host;
    CGameOption rules{100, "Varrow"};
    std::string clipboard;
    std::vector<std::string> logOnRequests;  // what the room sent in answer to 11/102 (LogOn)
    // Declared last, so it is also destroyed before the fakes it points to.
    std::unique_ptr<CRoomSession> room;
};

}  // namespace roomtest
