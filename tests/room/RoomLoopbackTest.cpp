// A room of the program (its window, the client-socket component, the look-up thread)
// against a scripted room server on 127.0.0.1: the log-on, the users and tables it
// describes, a seat taken, the connection lost.
#include "platform/kavrel/MessageBox.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "tests/room/ProgramRoomFixture.h"
#include "tests/support/TestPeer.h"

namespace roomtest {
namespace {

using TestSupport::Message;

class RoomLoopbackTest : public ProgramRoomFixture {
protected:
    void SetUp() override
    {
        ProgramRoomFixture::SetUp();
        tagGameServer server = TestServer(0, kServer, "localhost");
        server.dwServerAddr = 0xFFFFFFFF;  // only the host name leads to the server
        server.wServerPort = peer.Port();
        AddToGameList(server);
        portCount = 1;
        MakeHost();
    }
    static std::vector<TestSupport::PeerMessage> LogOnReplies()
    {
        return {Message(11, 100),
                Message(13, 100, RoomInfo(4, 4, 2)),
                Message(12, 100, UserCome{.userId = kSelfId, .gameId = 501, .name = "自己"}.Build()),
                Message(12, 100, UserCome{.userId = 2002, .gameId = 602, .name = "乙", .table = 1, .chair = 0, .status = 2}.Build()),
                Message(14, 100, Writer().U16(4).U8(0).U8(1).U8(0).U8(2)),
                Message(13, 104),
                Message(11, 102)};
    }

    TestSupport::CTestPeer peer;
};

TEST_F(RoomLoopbackTest, LogsOnSeesTheRoomSitsAndNoticesTheLostConnection)
{
    peer.Expect(11, 2, LogOnReplies());
    CRoomSession* room = roomHost->EnterGameRoom(kKind, kServer);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return room->GetRoomState() == ROOM_STATE_USABLE; }))
        << "state " << room->GetRoomState();
    EXPECT_EQ(hosts.FindHost("localhost"), TestSupport::CTestPeer::Address());

    // The log-on request as the server received it.
    const std::vector<TestSupport::PeerMessage> received = peer.Messages();
    ASSERT_FALSE(received.empty());
    const Bytes& logon = received[0].data;
    ASSERT_EQ(logon.size(), 97u);
    EXPECT_EQ(Bytes(logon.begin() + 4, logon.begin() + 12), (Bytes{0x00, 0x10, 0, 0, 0xE9, 0x03, 0, 0}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(logon.data()) + 16), "TOKEN-42");
    EXPECT_EQ(Bytes(logon.begin() + 60, logon.begin() + 64), (Bytes{33, 0, 0xE8, 0x03}));

    // The room as the server described it.
    EXPECT_EQ(room->m_UserManager.GetActiveUserCount(), 2);
    EXPECT_EQ(room->OwnUser()->GetUserID(), kSelfId);
    EXPECT_EQ(room->m_TableView.GetChairUser(1, 0)->GetUserID(), 2002u);
    EXPECT_EQ(room->m_TableView.GetPlayStatus(1), 1);
    EXPECT_EQ(room->m_TableView.GetTableLock(3), 1);
    ASSERT_TRUE(room->GetTableUser(1, 0).has_value());
    EXPECT_EQ(room->GetTableUser(1, 0)->strNickName, "乙");
    EXPECT_EQ(roomHost->GetCurrentRoom(), room);

    // A free seat: the request goes out byte for byte; the server seats the user.
    room->OnLButtonHitTable(2, 1, false);
    ASSERT_TRUE(peer.WaitForMessages(2));
    EXPECT_EQ(peer.Messages()[1], Message(12, 1, {2, 0, 1, 0, 0, 0}));
    peer.Send(12, 101, UserStatus(kSelfId, 2, 1, 2));
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return room->OwnTable() == 2; }));
    EXPECT_EQ(room->m_TableView.GetChairUser(2, 1), room->OwnUser());

    // The server goes away: the room tells the scripts once and stays until it is left.
    events.lines.clear();
    peer.CloseClient();
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return room->GetRoomState() == ROOM_STATE_DOWN; }));
    EXPECT_EQ(events.Take({"MESSAGE_BOX"}), (std::vector<std::string>{"MESSAGE_BOX|ROOM_OFFLINE|false"}));
    roomHost->CloseAllRooms(false);
    EXPECT_TRUE(roomHost->HasNoRoom());
    ReleaseClosedRooms();
}

TEST_F(RoomLoopbackTest, ARoomServerThatRefusesTheLogOnLeavesNoRoomBehind)
{
    peer.Expect(11, 2, {Message(11, 101, Writer().U32(1).Raw({'s', 'h', 'u', 't', 0}))});
    CRoomSession* room = roomHost->EnterGameRoom(kKind, kServer);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return roomHost->HasNoRoom(); }));
    std::vector<std::string> shown;
    for (const std::string& line : notices.Take())
        if (line.rfind("ERROR", 0) == 0)
            shown.push_back(line);
    EXPECT_EQ(shown, (std::vector<std::string>{"ERROR|shut|10"}));
    ASSERT_EQ(posted.size(), 1u);
    ReleaseClosedRooms();
}

// Bytes from hexadecimal text (blanks ignored).
Bytes Hex(const std::string& text)
{
    Bytes bytes;
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A room server that accepts the connection and never answers the room log-on: 取消 (and,
// the second time, the deadline) leaves the room at once; the log-on replies the server
// sends just then, as bytes of the room protocol, open nothing, neither while the loop
// runs until the server sees the connection gone nor afterwards. Then the room is entered
// again and the server answers: the room opens.
TEST_F(RoomLoopbackTest, ARoomServerThatStaysSilentIsLeftAndItsLateAnswerOpensNothing)
{
    const std::vector<TestSupport::PeerMessage> lateReplies = {
        Message(11, 100),
        // 13/100: A 5, B 6, C 700, 0, online 2, 8 bytes, 4 tables, 4 chairs, flags 0, 2 bytes.
        Message(13, 100, Hex("05000000 06000000 BC020000 00000000 02000000 0000000000000000 0400 0400 0000 0000")),
        // 12/100: gold 0, score 0, user 1001, game id 501, 0, face version 0, face 3, level 2,
        // table and chair 0xFFFF, flags 0, member 0, status 1, 5 bytes; the nickname "自己".
        Message(12, 100, Hex("0000000000000000 0000000000000000 E9030000 F5010000 00000000 00000000 0300 0200 FFFF FFFF"
                             " 00 00 01 0000000000 0500 0D00 D7D4BCBA00")),
        Message(13, 104),
        Message(11, 102)};
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "deadline");
        const std::size_t before = peer.MessageCount();
        const int accepted = peer.Accepted();
        CRoomSession* room = roomHost->EnterGameRoom(kKind, kServer);
        ASSERT_NE(room, nullptr);
        ASSERT_TRUE(RunUntil([&] { return peer.MessageCount() > before; })) << "no room log-on";
        EXPECT_EQ(peer.Accepted(), accepted + 1);
        EXPECT_TRUE(room->IsEntryUnderWay());
        events.lines.clear();
        notices.lines.clear();
        for (const TestSupport::PeerMessage& reply : lateReplies)
            peer.Send(reply);
        if (cancel)
            EXPECT_EQ(roomHost->CancelRoomEntries(), 1);
        else
            room->OnTimer(ROOM_TIMER_ENTRY_STEP);
        EXPECT_TRUE(roomHost->HasNoRoom());
        EXPECT_EQ(events.Take({"CLOSE_ROOM"}), (std::vector<std::string>{"CLOSE_ROOM|10|7"}));
        ASSERT_TRUE(RunUntil([&] { return !peer.ClientConnected(); })) << "the connection stayed open";
        ReleaseClosedRooms();
        EXPECT_TRUE(events.Take({"LOGON_ROOM_SUCCESS", "SHOW_ROOM_TABLES"}).empty());
        EXPECT_EQ(roomHost->GetCurrentRoom(), nullptr);
        EXPECT_TRUE(roomHost->HasNoRoom());
        std::vector<std::string> shown = notices.Take();
        std::vector<std::string> expected{"STOP_PROGRESS 10/7"};
        if (!cancel)
            expected.push_back("ERROR|房间服务器没有响应，请稍后再试，或进入其他房间。|10");
        EXPECT_EQ(shown, expected);
    }
    // Entered again, the server answers.
    peer.Expect(11, 2, LogOnReplies());
    CRoomSession* room = roomHost->EnterGameRoom(kKind, kServer);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(RunUntil([&] { return room->GetRoomState() == ROOM_STATE_USABLE; })) << "state " << room->GetRoomState();
    EXPECT_EQ(roomHost->GetCurrentRoom(), room);
    EXPECT_FALSE(room->IsEntryUnderWay());
    roomHost->CloseAllRooms(false);
    ReleaseClosedRooms();
}

// Two consecutive ports of 127.0.0.1 whose listeners never accept and whose queues are
// full: a connect to either is never answered, as with a server that went dark.
class DeadPorts {
public:
    DeadPorts()
    {
        for (int attempt = 0; attempt < 20 && m_listeners.empty(); ++attempt) {
            const int first = Listen(0);
            const int second = first >= 0 ? Listen(PortOf(first) + 1) : -1;
            if (second < 0) {
                if (first >= 0)
                    ::close(first);
                continue;
            }
            m_port = PortOf(first);
            m_listeners = {first, second};
        }
        for (int fd : m_listeners)
            Fill(PortOf(fd));
    }
    ~DeadPorts()
    {
        for (int fd : m_listeners)
            ::close(fd);
        for (int fd : m_fillers)
            ::close(fd);
    }
    std::uint16_t Port() const { return m_port; }
    bool Ok() const { return m_listeners.size() == 2; }

private:
    static int Listen(std::uint16_t port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        local.sin_port = htons(port);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(fd, 0) != 0) {
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
        return fd;
    }
    static std::uint16_t PortOf(int fd)
    {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        return ntohs(local.sin_port);
    }
    // Connects until one connect stays unanswered: the queue is full from then on.
    void Fill(std::uint16_t port)
    {
        for (int i = 0; i < 8; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in peer{};
            peer.sin_family = AF_INET;
            peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            peer.sin_port = htons(port);
            ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
            m_fillers.push_back(fd);
            pollfd watch{fd, POLLOUT, 0};
            if (::poll(&watch, 1, 300) == 0)
                return;
        }
    }
    std::vector<int> m_listeners;
    std::vector<int> m_fillers;
    std::uint16_t m_port = 0;
};

TEST_F(RoomLoopbackTest, AServerThatNeverAnswersIsLeftForTheNextAddressAfterOneTimeOut)
{
    DeadPorts dead;
    ASSERT_TRUE(dead.Ok());
    tagGameServer server = TestServer(0, kServer + 1, "localhost");
    server.dwServerAddr = 0xFFFFFFFF;  // the host name is the only address: nothing after it
    server.wServerPort = dead.Port();
    AddToGameList(server);
    portCount = 2;
    const auto start = std::chrono::steady_clock::now();
    CRoomSession* room = roomHost->EnterGameRoom(kKind, kServer + 1);
    ASSERT_NE(room, nullptr);
    // Both the room's guard and the socket's own time-out end the attempt after 3 s. A
    // frame that takes the GUI thread at that moment (as rendering does) lets both fall
    // due together, and the loop serves the socket's first; either way the dead address's
    // other port is not tried.
    ASSERT_TRUE(testsupport::RunNestedLoopUntil([&] { return room->Connection()->CurrentPort() != 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));
    std::set<std::uint16_t> ports;
    ASSERT_TRUE(testsupport::RunNestedLoopUntil(
        [&] {
            if (roomHost->HasNoRoom())
                return true;
            if (room->Connection()->CurrentAddress() == TestSupport::CTestPeer::Address())
                ports.insert(room->Connection()->CurrentPort());
            return false;
        },
        15000));
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(ports, std::set<std::uint16_t>{dead.Port()});
    EXPECT_GE(elapsed, 2900);
    EXPECT_LT(elapsed, 5500) << "a second port of the dead address was tried";
    ReleaseClosedRooms();
}

}  // namespace
}  // namespace roomtest

namespace roomtest {
namespace {

class RoomQuestionsTest : public ProgramRoomFixture {
protected:
    void TearDown() override
    {
        Kavrel::SetMessageBoxHook({});
        ProgramRoomFixture::TearDown();
    }
};

TEST_F(RoomQuestionsTest, AnswersComeLaterFromTheLoopAndAQuestionOfAHostThatWentNever)
{
    std::vector<std::string> asked;
    int button = Kavrel::IDYES;
    Kavrel::SetMessageBoxHook([&](const Kavrel::tagMesssageBox& box) {
        asked.push_back(std::string(box.szTitle) + "|" + box.szText);
        return button;
    });
    CRoomQuestions questions;
    std::vector<bool> answers;
    questions.AskYesNo("离开吗？", "新手房", [&](bool yes) { answers.push_back(yes); });
    EXPECT_TRUE(answers.empty());  // never inside the call
    ASSERT_TRUE(RunUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(asked, (std::vector<std::string>{"新手房|离开吗？"}));
    button = Kavrel::IDNO;
    questions.AskYesNo("再问", "", [&](bool yes) { answers.push_back(yes); });
    ASSERT_TRUE(RunUntil([&] { return answers.size() == 2; }));
    EXPECT_FALSE(answers[1]);

    bool late = false;
    {
        CRoomQuestions gone;
        gone.AskYesNo("走了", "", [&](bool) { late = true; });
    }
    testsupport::RunNestedLoopUntil([] { return false; }, 100);
    EXPECT_FALSE(late);
}

// The room's window swallows the Return key while its room is logged on (command 1052,
// which does nothing, runs instead); in any other state, and for any other key or message,
// the window procedure gets it.
TEST_F(ProgramRoomFixture, TheRoomWindowTakesTheReturnKeyOnlyWhileLoggedOn)
{
    const tagGameKind kind = TestKind();
    std::unique_ptr<IRoomHolder> holder = CreateRoomWindow(TestServer(), &kind, Environment());
    ASSERT_NE(holder, nullptr);
    auto* window = dynamic_cast<CGameRoomWnd*>(holder.get());
    ASSERT_NE(window, nullptr);
    MSG key;
    key.hwnd = window->GetSafeHwnd();
    key.message = WM_KEYDOWN;
    key.wParam = VK_RETURN;
    MSG other = key;
    other.wParam = 0x41;  // 'A'
    MSG timer = key;
    timer.message = WM_TIMER;
    for (const int state : {0, 1, 4, 6}) {
        holder->Session().m_nRoomState = state;
        EXPECT_FALSE(window->PreTranslateMessage(key)) << state;
    }
    holder->Session().m_nRoomState = ROOM_STATE_USABLE;
    EXPECT_TRUE(window->PreTranslateMessage(key));
    EXPECT_FALSE(window->PreTranslateMessage(other));
    EXPECT_FALSE(window->PreTranslateMessage(timer));
    holder->Session().m_nRoomState = 0;
}

}  // namespace
}  // namespace roomtest
