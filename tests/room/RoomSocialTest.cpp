// What people do in a room besides sitting: chat lines, whispers, invitations, faces, GM
// commands and replies, system messages, online counts, matches, the user menu and the
// leave prompt. Records are written from their layouts, byte by byte.
#include "tests/room/RoomFixture.h"

#include "foundation/CustomFaceStore.h"
#include "lobby/GmCommand.h"
#include "tests/support/TempFolder.h"

#include <zlib.h>

#include <algorithm>

namespace roomtest {
namespace {

constexpr std::uint32_t kAId = 2001, kBId = 2002, kCId = 2003;

// 12/200 and 12/201: {u32 colour, u32 sender, u32 target, u16 L, text, 2 pad}.
Bytes Chat(std::uint32_t sender, std::uint32_t target, const std::string& text, std::uint32_t colour = 0)
{
    const Bytes bytes(text.begin(), text.end());
    Writer out;
    out.U32(colour).U32(sender).U32(target).U16(static_cast<std::uint16_t>(bytes.size() + 1)).Raw(bytes).U8(0).Zeros(2);
    return out;
}

// 12/104: {0 u32 user id, 4 u32 face version, 8 u16 full size, 10 u16 data size, 12 data}.
Bytes Face(std::uint32_t userId, std::uint32_t version, std::uint16_t fullSize, const Bytes& data)
{
    testsupport::WireLayout face(12 + data.size());
    face.U32(0, userId).U32(4, version).U16(8, fullSize).U16(10, static_cast<std::uint16_t>(data.size()));
    std::copy(data.begin(), data.end(), face.bytes.begin() + 12);
    return face.bytes;
}

Bytes Packed(const Bytes& raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    out.resize(size);
    return out;
}

struct FakeImages final : IRoomImages {
    std::string MakeFaceCell(std::uint32_t userId) override
    {
        cells.insert(userId);
        return "faces:" + std::to_string(userId);
    }
    void ReleaseFaceCell(std::uint32_t userId) override { cells.erase(userId); }
    std::set<std::uint32_t> cells;  // the users holding a cell
    bool LoadFace(const std::string& image, const void*, std::size_t size) override
    {
        loads.push_back(image + " " + std::to_string(size));
        return true;
    }
    void LoadTableImages(const std::string& folder) override { loads.push_back("tables " + folder); }
    std::vector<std::string> loads;
};

class RoomSocialTest : public RoomFixture {
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        if (CGmCommandList::GetInstance().GetCount() == 0)
            CGmCommandList::GetInstance().Initialize();
    }
    RoomEnvironment Environment()
    {
        RoomEnvironment env = RoomFixture::Environment();
        env.images = &images;
        env.faces = &faces;
        return env;
    }
    void MakeSocialRoom(std::uint16_t flags = 0)
    {
        tagGameServer server = TestServer(flags);
        server.dwFigures[1] = 600;
        AddToGameList(server);
        const tagGameKind kind = TestKind();
        room = std::make_unique<CRoomSession>(server, &kind, Environment());
        host.open = room.get();
        ASSERT_TRUE(room->InitGameChannel());
        faces.SetFolder(folder.Path());
    }
    // The room with A (seated at table 1), B and C standing.
    void MakeRoomWithUsers(std::uint16_t flags = 0)
    {
        MakeSocialRoom(flags);
        LogOn(4, 4,
              {UserCome{.userId = kAId, .gameId = 601, .name = "甲", .table = 1, .chair = 0, .status = 2},
               UserCome{.userId = kBId, .gameId = 602, .name = "乙"},
               UserCome{.userId = kCId, .gameId = 603, .name = "丙"}});
        chat.lines.clear();
        lobby.calls.clear();
    }

    testsupport::TempFolder folder;
    FakeImages images;
    CCustomFaceStore faces;
};

// --- 12/200

TEST_F(RoomSocialTest, ChatLinesSayWhoSpokeToWhom)
{
    MakeRoomWithUsers();
    struct Case {
        const char* what;
        Bytes message;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"to everyone", Chat(kAId, 0, "大家好"), {"3|甲|大家好|601"}},
        {"from the signed-in user", Chat(kSelfId, kAId, "hi"), {"4|你对[甲]说|hi|501"}},
        {"to the signed-in user", Chat(kAId, kSelfId, "hi"), {"1|[甲]对你说|hi|601"}},
        {"between two others", Chat(kAId, kBId, "hi"), {"3|[甲]对[乙]说|hi|601"}},
        {"to a game id", Chat(kAId, 501, "hi"), {"1|[甲]对你说|hi|601"}},
        {"markup stays text", Chat(kBId, 0, "<b>[colour='FFFF0000']x</b>"), {"3|乙|<b>[colour='FFFF0000']x</b>|602"}},
        {"control bytes go, line breaks stay", Chat(kBId, 0, "a\x1b[2Jb\r\nc\x07\t"), {"3|乙|a[2Jb\r\nc|602"}},
        {"a half character goes", Chat(kBId, kAId, "好\xBA"), {"3|[乙]对[甲]说|好|602"}},
        {"from a user who is not here", Chat(9999, 0, "hi"), {}},
        {"to a user who is not here", Chat(kAId, 9999, "hi"), {}},
    };
    for (const Case& c : cases) {
        chat.lines.clear();
        EXPECT_TRUE(Deliver(12, 200, c.message)) << c.what;
        EXPECT_EQ(chat.lines, c.lines) << c.what;
    }
    // The lobby learns the speakers' names.
    EXPECT_NE(std::find(lobby.calls.begin(), lobby.calls.end(), "name 601 甲"), lobby.calls.end());
}

TEST_F(RoomSocialTest, RepliesOfAWrongSizeChangeNothing)
{
    MakeRoomWithUsers();
    Bytes longer = Chat(kAId, 0, "hi");
    longer.push_back(0);
    Bytes shorter = Chat(kAId, 0, "hi");
    shorter.pop_back();
    // A length that claims more than came: the text is never read past the message.
    Bytes claims = Writer().U32(0).U32(kAId).U32(0).U16(400).Raw({'h', 'i'}).Zeros(2);
    const std::pair<std::uint16_t, Bytes> cases[] = {
        {200, longer},  {200, shorter}, {200, claims},       {200, Bytes(15, 0)}, {201, longer},
        {201, claims},  {300, Bytes(7)}, {300, Bytes(9)},    {104, Bytes(11)},
        {104, Face(kAId, 1, 4, {1, 2, 3})},
    };
    for (const auto& [sub, message] : cases) {
        EXPECT_TRUE(Deliver(12, sub, message));
        EXPECT_TRUE(chat.lines.empty()) << sub;
        EXPECT_TRUE(questions.asked.empty()) << sub;
        EXPECT_TRUE(dialogs.calls.empty()) << sub;
        EXPECT_TRUE(Sent().empty()) << sub;
    }
    Bytes unended = Writer().U32(0).U32(kAId).U32(0).U16(3).Raw({'a', 'b', 'c'}).Zeros(2);
    Deliver(12, 200, unended);
    EXPECT_EQ(chat.lines, (std::vector<std::string>{"3|甲|abc|601"}));
}

// --- 12/201

// The private chats are the dialogs' (the eleventh partner's refusal is theirs, tested with
// them): the room hands each whisper to the chat with the other user, whoever sent it.
TEST_F(RoomSocialTest, WhispersFeedThePrivateChatWithTheOtherUser)
{
    MakeSocialRoom();
    std::vector<UserCome> others;
    for (std::uint32_t i = 0; i < 12; ++i)
        others.push_back(UserCome{.userId = 3000 + i, .gameId = 700 + i, .name = "客"});
    LogOn(4, 4, others);
    Deliver(12, 201, Chat(3000, kSelfId, "在吗", 0xFF));
    Deliver(12, 201, Chat(kSelfId, 3000, "在", 0xFF));
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"whisper 3000 客 在吗 received", "whisper 3000 自己 在 sent"}));
    for (std::uint32_t i = 1; i < 12; ++i)
        Deliver(12, 201, Chat(3000 + i, kSelfId, "hi"));
    EXPECT_EQ(dialogs.calls.size(), 13u) << "the room itself caps nothing";
    dialogs.calls.clear();
    // A whisper the dialogs cannot take is dropped; an open chat still gets its lines.
    dialogs.full = true;
    dialogs.open.erase(3004);
    Deliver(12, 201, Chat(3004, kSelfId, "hi"));
    Deliver(12, 201, Chat(3005, kSelfId, "again"));
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"whisper 3005 客 again received"}));
    // The menu's private chat goes to the dialogs, never for oneself.
    dialogs.calls.clear();
    EXPECT_TRUE(room->OpenPrivateChat(3004));
    EXPECT_FALSE(room->OpenPrivateChat(kSelfId));
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"chat 3004"}));
    EXPECT_TRUE(notices.Take().empty()) << "the dialogs tell the user when no chat can be had";
    // A whisper between users the room does not hold is dropped.
    dialogs.calls.clear();
    Deliver(12, 201, Chat(9999, kSelfId, "hi"));
    EXPECT_TRUE(dialogs.calls.empty());
}

// --- 12/300

TEST_F(RoomSocialTest, InvitationsAskWithoutWaitingAndSitOnYes)
{
    MakeRoomWithUsers();
    // From a user who stands, or to a playing table: nothing.
    Deliver(12, 300, Writer().U32(kBId).U16(1).Zeros(2));
    Deliver(14, 101, Writer().U16(2).U8(0x01).U8(0));
    Deliver(12, 101, UserStatus(kAId, 2, 0, 2));
    Deliver(12, 300, Writer().U32(kAId).U16(2).Zeros(2));
    Deliver(12, 300, Writer().U32(kAId).U16(900).Zeros(2));
    EXPECT_TRUE(questions.asked.empty());

    Deliver(12, 101, UserStatus(kAId, 1, 0, 2));
    Deliver(12, 300, Writer().U32(kAId).U16(1).Zeros(2));
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked.front().text, "[ 甲 ] 邀请你加入第 [ 2 ] 游戏桌进行游戏，是否同意？");
    EXPECT_TRUE(Sent().empty());
    questions.Answer(true);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"12/1 010003000000"}));

    // The table filled up while the question was up.
    Deliver(12, 300, Writer().U32(kAId).U16(1).Zeros(2));
    for (std::uint16_t chair = 1; chair < 4; ++chair)
        Deliver(12, 100, UserCome{.userId = 4000u + chair, .gameId = 800u + chair, .name = "满", .table = 1,
                                  .chair = chair, .status = 2}
                             .Build());
    notices.lines.clear();
    questions.Answer(true);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(notices.Take(), (std::vector<std::string>{"ERROR|此游戏桌已经没有空位置了！|10"}));

    // Answered after the room closed: nothing happens.
    Deliver(12, 101, UserStatus(4003, 0xFFFF, 0xFFFF, 1));
    Deliver(12, 300, Writer().U32(kAId).U16(1).Zeros(2));
    room->ConfirmLeave(false);
    ASSERT_EQ(host.open, nullptr);
    questions.Answer(true);
    EXPECT_TRUE(Sent().empty());
}

// One inviter (or several) cannot bury the user in questions: while one is up, the others
// are dropped; once it is answered, the next invitation asks again.
TEST_F(RoomSocialTest, ABurstOfInvitationsAsksOneQuestion)
{
    MakeRoomWithUsers();
    Deliver(12, 101, UserStatus(kBId, 2, 0, 2));
    for (int i = 0; i < 10; ++i)
        Deliver(12, 300, Writer().U32(i % 2 == 0 ? kAId : kBId).U16(i % 2 == 0 ? 1 : 2).Zeros(2));
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked.front().text, "[ 甲 ] 邀请你加入第 [ 2 ] 游戏桌进行游戏，是否同意？");
    questions.Answer(false);
    EXPECT_TRUE(Sent().empty());

    Deliver(12, 300, Writer().U32(kBId).U16(2).Zeros(2));
    Deliver(12, 300, Writer().U32(kAId).U16(1).Zeros(2));
    ASSERT_EQ(questions.asked.size(), 1u) << "asked again after the answer, once";
    questions.Answer(true);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"12/1 020003000000"}));
}

// --- 12/104 and the face queue

TEST_F(RoomSocialTest, TheFaceQueueNeverWaitsOnADepartedUser)
{
    MakeRoomWithUsers();
    auto custom = [](std::uint32_t id) {
        return UserCome{.userId = id, .gameId = id + 100, .name = "脸", .faceId = kCustomFaceId}.Build();
    };
    Deliver(12, 100, custom(5001));
    Deliver(12, 100, custom(5002));
    Deliver(12, 100, custom(5003));
    Deliver(12, 100, custom(5004));
    // One request at a time.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"12/7 8913000000000000"}));
    // A reply for someone else moves nothing.
    Deliver(12, 104, Face(5003, 0, 3, {1, 2, 3}));
    EXPECT_TRUE(Sent().empty());
    // The head leaves while its request is out: the next one goes at once.
    Deliver(12, 101, UserStatus(5001, 0xFFFF, 0xFFFF, 0));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"12/7 8A13000000000000"}));
    // A late reply for the departed user changes nothing.
    Deliver(12, 104, Face(5001, 0, 3, {1, 2, 3}));
    EXPECT_TRUE(Sent().empty());
    // A waiting user leaves: skipped.
    Deliver(12, 101, UserStatus(5003, 0xFFFF, 0xFFFF, 0));
    images.loads.clear();
    Deliver(12, 104, Face(5002, 0, 3, {7, 8, 9}));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"12/7 8C13000000000000"}));
    EXPECT_EQ(images.loads, (std::vector<std::string>{"faces:5002 3"}));
    // The head's reply moves the queue even when its user has gone meanwhile.
    room->m_UserManager.SearchUserByUserID(5004);
    Deliver(12, 101, UserStatus(5004, 0xFFFF, 0xFFFF, 0));
    EXPECT_TRUE(room->m_FaceRequests.Empty());
}

// 5,000 users with custom faces arrive, leave and come back: each holds a face cell while
// it is in the room and gives it back when it leaves, so the room's cells never outnumber
// its users; a new user list gives every cell back too.
TEST_F(RoomSocialTest, FaceCellsGoBackWithTheirUsers)
{
    MakeRoomWithUsers();
    constexpr std::uint32_t kFirst = 50000, kUsers = 5000;
    for (int round = 0; round < 2; ++round) {
        for (std::uint32_t id = kFirst; id < kFirst + kUsers; ++id)
            Deliver(12, 100, UserCome{.userId = id, .gameId = id, .name = "脸", .faceId = kCustomFaceId}.Build());
        EXPECT_EQ(images.cells.size(), kUsers) << round;
        EXPECT_EQ(room->m_UserManager.SearchUserByUserID(kFirst)->GetCustomFaceName(), "faces:50000");
        for (std::uint32_t id = kFirst; id < kFirst + kUsers; ++id)
            Deliver(12, 101, UserStatus(id, 0xFFFF, 0xFFFF, 0));
        EXPECT_TRUE(images.cells.empty()) << round;
        EXPECT_TRUE(room->m_FaceRequests.Empty()) << round;
        events.lines.clear();
        lobby.calls.clear();
        dialogs.calls.clear();
        Sent();
    }
    // A user announced again keeps its cell; a new user list gives it back.
    Deliver(12, 100, UserCome{.userId = kFirst, .gameId = kFirst, .name = "脸", .faceId = kCustomFaceId}.Build());
    Deliver(12, 100, UserCome{.userId = kFirst, .gameId = kFirst, .name = "脸", .faceId = kCustomFaceId}.Build());
    EXPECT_EQ(images.cells, (std::set<std::uint32_t>{kFirst}));
    Deliver(11, 100);
    EXPECT_TRUE(images.cells.empty());
}

TEST_F(RoomSocialTest, FacesArriveRawOrCompressedAndAreKept)
{
    MakeRoomWithUsers();
    Bytes picture(3000);
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint8_t>(i % 7);
    const Bytes packed = Packed(picture);
    ASSERT_LT(packed.size(), picture.size());
    const Bytes tooLarge = Packed(Bytes(9000, 1));
    struct Case {
        const char* what;
        Bytes message;
        std::vector<std::string> loads;
        bool stored;
    };
    const Case cases[] = {
        {"raw", Face(kAId, 4, 3, {1, 2, 3}), {"faces:2001 3"}, true},
        {"compressed", Face(kAId, 5, 3000, packed), {"faces:2001 3000"}, true},
        {"inflates past the bound", Face(kAId, 6, 9000, tooLarge), {}, false},
        {"not zlib", Face(kAId, 7, 500, {1, 2, 3, 4}), {}, false},
    };
    room->m_UserManager.SearchUserByUserID(kAId)->SetCustomFaceName("faces:2001");
    for (const Case& c : cases) {
        images.loads.clear();
        EXPECT_TRUE(Deliver(12, 104, c.message)) << c.what;
        EXPECT_EQ(images.loads, c.loads) << c.what;
        std::array<std::uint8_t, 8100> stored;
        std::uint32_t size = stored.size();
        CRecordReader in(c.message.data(), 8);
        in.U32();
        EXPECT_EQ(faces.LoadFace(kAId, in.U32(), size, stored.data()), c.stored) << c.what;
    }
    // A seated user's face refreshes the user's entries and reaches the game at its table.
    bridge.window = true;
    Deliver(12, 101, UserStatus(kSelfId, 1, 1, 2));
    events.lines.clear();
    bridge.sent.clear();
    Deliver(12, 104, Face(kAId, 4, 3, {1, 2, 3}));
    const std::vector<std::string> fired = events.Take({"ROOM_USER_COME", "ADD_USER_ITEM"});
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].rfind("ROOM_USER_COME|甲|1|0|", 0), 0u);
    ASSERT_EQ(bridge.sent.size(), 1u);
    EXPECT_EQ(bridge.sent[0].main, 3);
    EXPECT_EQ(bridge.sent[0].sub, 9);
    EXPECT_EQ(bridge.sent[0].data, (Bytes{0xD1, 0x07, 0, 0, 4, 0, 0, 0}));
}

TEST_F(RoomSocialTest, AStoredFaceIsNotAskedForAgain)
{
    MakeRoomWithUsers();
    ASSERT_TRUE(faces.SaveFace(5001, 0, 3, "abc"));
    Deliver(12, 100, UserCome{.userId = 5001, .gameId = 5101, .name = "脸", .faceId = kCustomFaceId}.Build());
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(images.loads, (std::vector<std::string>{"faces:5001 3"}));
    EXPECT_EQ(room->m_UserManager.SearchUserByUserID(5001)->GetCustomFaceName(), "faces:5001");
}

// --- room chat and GM commands

TEST_F(RoomSocialTest, RoomChatGoesOutAndGameMastersRunCommands)
{
    MakeRoomWithUsers();
    room->SendChatMessage(kAId, "@showstock 5", 0);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"12/200 00000000E9030000D10700000D004073686F7773746F636B2035000000"}));
    room->OwnUser()->GetUserData()->cbGmLevel = 1;
    struct Case {
        const char* text;
        std::vector<std::string> sent;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"@showstock 5", {"12/203 1200000005000000" "00000000"}, {}},
        {"@GMMSG  停服维护 ", {"12/203 03000000000000000000000" "0" + [] {
             std::string hex;
             const std::string text = "停服维护";
             for (unsigned char c : text) {
                 char h[3];
                 std::snprintf(h, sizeof h, "%02X", c);
                 hex += h;
             }
             return hex + std::string((256 - text.size()) * 2, '0');
         }()},
         {}},
        {"@nothing", {}, {"4|无效的命令"}},
        {"@kickuser 1,2", {}, {"4|命令参数错误，用法:kickuser GameId"}},
        {"@set 5", {}, {"4|命令参数错误，用法:setwinner [玩家游戏ID]"}},
        {"@disableuser 3", {}, {"4|无效的命令"}},
        {"hello", {"12/200 00000000E9030000000000000600" "68656C6C6F000000"}, {}},
    };
    for (const Case& c : cases) {
        chat.lines.clear();
        room->SendChatText(c.text);
        EXPECT_EQ(Sent(), c.sent) << c.text;
        EXPECT_EQ(chat.lines, c.lines) << c.text;
    }
}

// --- main 16

// A room logged on has no progress to stop; a room in its entry ends its own entry, and a
// close leaves it (it has nothing to keep).
TEST_F(RoomSocialTest, SystemMessagesFollowTheirFlags)
{
    struct Case {
        std::uint16_t flags;
        bool loggedOn;
        std::vector<std::string> chat;
        std::vector<std::string> notices;
        std::vector<std::string> host;
        bool closed;
        bool gameStopped;
    };
    const Case cases[] = {
        {0x0003, true, {"4|维护通知"}, {"ERROR|维护通知|10"}, {}, false, false},
        {0x0042, true, {}, {"ERROR|维护通知|0"}, {}, false, false},
        {0x0012, true, {}, {"RECHARGE|维护通知|600"}, {}, false, false},
        {0x2000, true, {}, {}, {}, false, true},
        {0x4000, true, {}, {}, {}, true, true},
        {0x1000, true, {}, {}, {"quit ask"}, true, true},
        {0x8000, true, {}, {}, {"log off"}, false, false},
        {0x4002, false, {}, {"STOP_PROGRESS 10/7", "ERROR|维护通知|10"}, {"quit ask"}, true, true},
        {0x1000, false, {}, {"STOP_PROGRESS 10/7"}, {"quit ask"}, true, true},
        {0x0003, false, {"4|维护通知"}, {"ERROR|维护通知|10"}, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.flags << (c.loggedOn ? " logged on" : " in its entry"));
        room.reset();
        MakeSocialRoom();
        if (c.loggedOn) {
            LogOn();
        } else {
            ASSERT_TRUE(room->ConnectRoomServer());
            socket.Accept();
            Deliver(11, 100);
        }
        notices.lines.clear();
        chat.lines.clear();
        host.calls.clear();
        bridge.calls.clear();
        socket.closes = 0;
        socket.statusTexts.clear();
        Deliver(16, 100, Writer().U16(c.flags).U16(13).Text("维护通知", 13));
        EXPECT_EQ(chat.lines, c.chat) << c.flags;
        EXPECT_EQ(notices.Take(), c.notices) << c.flags;
        EXPECT_EQ(host.calls, c.host) << c.flags;
        EXPECT_EQ(socket.closes != 0, c.closed) << c.flags;
        if (c.closed) {
            EXPECT_EQ(socket.statusTexts, (std::vector<std::string>{"收到系统消息，关闭网络连接:", "维护通知"}))
                << c.flags;
        }
        EXPECT_EQ(std::count(bridge.calls.begin(), bridge.calls.end(), "stop") != 0, c.gameStopped) << c.flags;
        EXPECT_EQ(room->IsEntryUnderWay(), !c.loggedOn && !c.closed);
    }
    // Sizes: 4 and a length that does not fit are refused.
    chat.lines.clear();
    Deliver(16, 100, Writer().U16(1).U16(0));
    Deliver(16, 100, Writer().U16(1).U16(5).Text("ab", 3));
    EXPECT_TRUE(chat.lines.empty());
}

TEST_F(RoomSocialTest, GmRepliesShowTheirFigures)
{
    MakeSocialRoom();
    LogOn();
    Deliver(16, 101, Writer().I64(1234567));
    Deliver(16, 102, Writer().U32(77).U32(2000).U32(1000));
    Deliver(16, 103, Writer().U16(8));
    Deliver(16, 105, Writer().U32(1000).U32(50000));
    Deliver(16, 107, Writer().I64(-4500).U32(77).U32(0));
    Deliver(16, 101, Writer().U32(1));  // wrong sizes show nothing
    Deliver(16, 104, Writer().U32(1));
    EXPECT_EQ(events.Take(), (std::vector<std::string>{
                                 "SHOW_STOCK|1,234,567",
                                 "SHOW_MINMAX_WIN_SCORE|77|1,000|2,000",
                                 "SHOW_MAX_ANDROID|8",
                                 "SHOW_ANDROID_SCORE_RANGE|1,000|50,000",
                                 "SHOW_WIN_LOST|77|-4500|-4,500",
                             }));
}

// --- main 18

TEST_F(RoomSocialTest, OnlineCountsReachTheGameList)
{
    MakeSocialRoom();
    LogOn();
    Deliver(18, 100, Writer().U32(40).U32(kKind).U32(7).U32(55));
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"UPDATE_ONLINE_COUNT|10|40|2"}));
    EXPECT_EQ(GetGameListData().GetOnlineTotal(), 47u);
    Deliver(18, 100, Writer().U32(1).U32(kKind).U32(9));  // 12 bytes: refused
    EXPECT_EQ(GetGameListData().GetOnlineTotal(), 47u);
    Deliver(18, 101, Writer().U16(1).U16(2).U16(3).U16(4).U16(5).U16(6).U16(7).U16(8).U16(9));
    EXPECT_EQ(events.Take().back(), "UPDATE_CONTEST_ONLINE|8|9");
    EXPECT_EQ(room->m_wContestOnline[0], 1);
}

// --- main 17

TEST_F(RoomSocialTest, AMatchFromApplicationToResult)
{
    MakeSocialRoom(RT_MATCH);
    LogOn(4, 4, {UserCome{.userId = kAId, .gameId = 601, .name = "甲"}});
    // The information with 40 awards: the room keeps 32.
    Writer awards;
    for (std::uint32_t i = 0; i < 40; ++i)
        awards.U32(1000 - i).U32(0);
    Writer info;
    info.U32(90000).U32(0).U32(3).U32(0).U32(100).U32(5000).Zeros(8).U16(64).U16(0).Field(313, awards.Done());
    Deliver(17, 100, info);
    std::vector<std::string> fired = events.Take();
    ASSERT_EQ(fired.size(), 1u + 1u + 32u + 1u);
    EXPECT_EQ(fired[0], "UPDATE_MATTCH_APPLY_COUNT|3|64");
    EXPECT_EQ(fired[1], "DELETE_MATCH_AWARD|0");
    EXPECT_EQ(fired[2], "ADD_MATCH_AWARD|1|1000");
    EXPECT_EQ(fired[33], "ADD_MATCH_AWARD|32|969");
    EXPECT_EQ(fired[34], "UPDATE_MATTCH_ROOM_INFO|10|7");
    EXPECT_EQ(room->GetMatchAward(31), 969u);
    EXPECT_EQ(room->GetMatchAward(32), std::nullopt);
    EXPECT_TRUE(timers.Runs(ROOM_TIMER_MATCH_COUNTDOWN));
    EXPECT_EQ(room->m_dwMatchFee, 100u);
    clock.Advance(2000);
    EXPECT_EQ(room->FormatMatchCountdown(), "离比赛开始还有：0分3秒");

    // Applications.
    Deliver(17, 107, Writer().U32(kSelfId).U32(0).U16(1).U8(1).U8(0));
    Deliver(17, 107, Writer().U32(kAId).U32(0).U16(1).U8(1).U8(0));
    Deliver(17, 101, Writer().U32(2).U32(30));
    EXPECT_EQ(events.Take({"MATTCH_APPLY_RESULT", "UPDATE_MATTCH_APPLY_COUNT"}),
              (std::vector<std::string>{"MATTCH_APPLY_RESULT|1", "UPDATE_MATTCH_APPLY_COUNT|2|64"}));
    EXPECT_TRUE(room->IsMatchApplied());

    // The start: before the game announced itself it waits for it (seated only).
    Deliver(12, 101, UserStatus(kSelfId, 0, 0, 2));
    bridge.calls.clear();
    events.lines.clear();
    Deliver(17, 114, Writer().U32(0));
    Deliver(17, 111, Writer().U32(1).U32(2).U32(60000).U32(0));
    EXPECT_EQ(bridge.calls, (std::vector<std::string>{"queue 1 3/6 16"}));
    EXPECT_EQ(events.Take({"MATTCH_START"}), (std::vector<std::string>{"MATTCH_START|1"}));
    clock.Advance(1000);
    EXPECT_EQ(room->FormatMatchCountdown(), "离比赛结束还有：00:59");

    // The results and the end.
    bridge.window = true;
    Writer result;
    result.U32(kAId).U32(0).U32(500).U16(2).U16(1).Text("甲", 36);
    Deliver(17, 106, result);
    EXPECT_EQ(chat.lines.back(), "4|恭喜甲在新手房中夺得第2名，获得500");
    EXPECT_EQ(room->m_UserManager.SearchUserByUserID(kAId)->GetUserData()->wMatchGroup, kNoMatchGroup);
    ASSERT_FALSE(bridge.sent.empty());
    EXPECT_EQ(bridge.sent.back().sub, 10);
    Deliver(17, 113, Writer().U32(1));
    EXPECT_EQ(events.Take({"MATTCH_START", "MATTCH_APPLY_RESULT"}),
              (std::vector<std::string>{"MATTCH_START|0", "MATTCH_APPLY_RESULT|0"}));
    EXPECT_FALSE(room->IsMatchApplied());
    // No countdown any more: the timer stops and the line is shown once.
    Deliver(17, 114, Writer().U32(0xFFFFFFFF));
    EXPECT_FALSE(timers.Runs(ROOM_TIMER_MATCH_COUNTDOWN));
    EXPECT_EQ(events.Take({"UPDATE_MATCH_TIME"}), (std::vector<std::string>{"UPDATE_MATCH_TIME|今日比赛已经结束"}));
    // Sizes.
    EXPECT_TRUE(Deliver(17, 103, Bytes(5)));
    EXPECT_TRUE(Deliver(17, 111, Bytes(20)));
    EXPECT_TRUE(Deliver(17, 100, Bytes(35)));
}

// --- 14/104-106

TEST_F(RoomSocialTest, SixteenSeatTableNews)
{
    MakeSocialRoom();
    LogOn(4, 16);
    Deliver(14, 104, Bytes{2, 3});
    Deliver(14, 105, Writer().U32(5000).U8(7).Zeros(3));
    Deliver(14, 106, Writer().U16(0xFFFF).U8(1).U8(0));
    Deliver(14, 106, Writer().U16(4).U8(2).U8(0));
    Deliver(14, 104, Bytes{2, 3, 4});  // a wrong size tells nothing
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"GAME16_STATUES_CHANGE|2|3", "GAME16_PLACE_JETTON|7|5000",
                                                       "GAME16_CHANGE_BANKER|1|-1", "GAME16_CHANGE_BANKER|2|4"}));
}

// --- the leave prompt

TEST_F(RoomSocialTest, LeavingARoomThatRewardsPlayTimeAsksFirst)
{
    struct Case {
        const char* what;
        std::uint16_t flags;
        std::uint16_t secondFlags;
        std::optional<bool> answer;
        std::vector<std::string> host;
    };
    const Case cases[] = {
        {"an ordinary room is left at once", RT_CURRENCY, 0, std::nullopt, {"quit no-ask"}},
        {"yes leaves", RT_CURRENCY, 0x0008, true, {"quit ask"}},
        {"no stays", RT_CURRENCY, 0x0008, false, {}},
    };
    for (const Case& c : cases) {
        room.reset();
        host.calls.clear();
        socket.closes = 0;
        MakeSocialRoom(c.flags);
        ASSERT_TRUE(room->ConnectRoomServer());
        socket.Accept();
        Deliver(11, 100);
        Deliver(13, 100, Writer().U32(0).U32(30).U32(800).U32(0).U32(1).Zeros(8).U16(4).U16(4).U16(c.secondFlags).Zeros(2));
        clock.Advance(61000);
        room->ConfirmLeave(false);
        if (c.answer) {
            ASSERT_EQ(questions.asked.size(), 1u) << c.what;
            EXPECT_EQ(questions.asked.front().text, "您已经在此房间游戏1分钟，还剩29分钟即可获赠800晶豆，确定要离开吗？");
            EXPECT_TRUE(host.calls.empty()) << c.what;
            questions.Answer(*c.answer);
        } else {
            EXPECT_TRUE(questions.asked.empty()) << c.what;
        }
        EXPECT_EQ(host.calls, c.host) << c.what;
        if (c.answer == false) {
            EXPECT_EQ(socket.closes, 0) << "answering no keeps the room connected";
        }
    }
}

// --- the user menu

// An invitation is offered, and sent, only while the signed-in user's table has a chair free:
// a full table's invitation would only be refused to the one invited.
TEST_F(RoomSocialTest, AnInvitationIsOfferedOnlyToATableWithAFreeChair)
{
    MakeSocialRoom();
    LogOn(4, 2,
          {UserCome{.userId = kAId, .gameId = 601, .name = "甲", .table = 2, .chair = 1, .status = 2},
           UserCome{.userId = kBId, .gameId = 602, .name = "乙"}});
    Deliver(12, 101, UserStatus(kSelfId, 2, 0, 2));
    const auto offered = [this] {
        const std::vector<UserMenuItem> menu = room->UserMenu(kBId);
        return std::any_of(menu.begin(), menu.end(), [](const UserMenuItem& item) { return item.id == 1329; });
    };
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(offered()) << "the table is full";
        room->SetMenuUser(kBId);
        room->OnCommand(1329);
        EXPECT_TRUE(Sent().empty());
        Deliver(12, 101, UserStatus(kAId, 0xFFFF, 0xFFFF, 1));  // 甲 stands up
        EXPECT_TRUE(offered());
        room->OnCommand(1329);
        EXPECT_EQ(Sent(), (std::vector<std::string>{"12/301 D2070000" "0200" "0000"}));
        Deliver(12, 101, UserStatus(kAId, 2, 1, 2));  // and sits down again
    }
}

TEST_F(RoomSocialTest, TheUserMenuFollowsWhoAsksAndTheirRights)
{
    MakeRoomWithUsers();
    auto ids = [](const std::vector<UserMenuItem>& menu) {
        std::vector<unsigned> list;
        for (const UserMenuItem& item : menu)
            list.push_back(item.id);
        return list;
    };
    // The own menu has no chat, invitation, friend or administrator items.
    EXPECT_EQ(ids(room->UserMenu(kSelfId)), (std::vector<unsigned>{1325, 1328, 1330, 1333, 1334, 1336, 1338}));
    // Another user's, while the signed-in user stands: no invitation.
    EXPECT_EQ(ids(room->UserMenu(kAId)),
              (std::vector<unsigned>{1324, 1325, 1326, 1328, 1330, 1331, 1332, 1333, 1334, 1336, 1337, 1338}));
    // The table as the screen numbers it: A sits at the table of id 1, "第 2 桌".
    const std::vector<UserMenuItem> ofA = room->UserMenu(kAId);
    const auto table = std::find_if(ofA.begin(), ofA.end(), [](const UserMenuItem& i) { return i.id == 1337; });
    ASSERT_NE(table, ofA.end());
    EXPECT_EQ(table->text, "桌号：2");
    // The friend and black-list items show greyed: there is no list to add to.
    for (const unsigned id : {1331u, 1332u}) {
        const auto item = std::find_if(ofA.begin(), ofA.end(), [id](const UserMenuItem& i) { return i.id == id; });
        ASSERT_NE(item, ofA.end()) << id;
        EXPECT_FALSE(item->enabled) << item->text;
    }
    Deliver(12, 101, UserStatus(kSelfId, 2, 0, 2));
    const std::vector<UserMenuItem> menu = room->UserMenu(kBId);
    EXPECT_EQ(menu[0], (UserMenuItem{1324, "发短私聊信息...", true, false, true}));
    const auto invite = std::find_if(menu.begin(), menu.end(), [](const UserMenuItem& i) { return i.id == 1329; });
    ASSERT_NE(invite, menu.end());
    EXPECT_EQ(invite->text, "邀请 [ 乙 ] 一起游戏");
    const auto seat = std::find_if(menu.begin(), menu.end(), [](const UserMenuItem& i) { return i.id == 1328; });
    EXPECT_FALSE(seat->enabled) << "B sits nowhere";
    EXPECT_EQ(menu.back().text, "积分：0  总局数：0  逃跑率： 0.00%");
    // B at the user's own table is not invited there again, whether playing along or looking on.
    for (const std::uint8_t status : {std::uint8_t{2}, std::uint8_t{4}}) {
        Deliver(12, 101, UserStatus(kBId, 2, 1, status));
        const std::vector<unsigned> atTable = ids(room->UserMenu(kBId));
        EXPECT_EQ(std::count(atTable.begin(), atTable.end(), 1329u), 0) << int{status};
    }
    Deliver(12, 101, UserStatus(kBId, 65535, 65535, 1));

    // A chat partner; the signed-in user's restrictions grey the chat items.
    room->SetMenuUser(kAId);
    room->OnCommand(1326);
    room->OwnUser()->GetUserData()->dwUserRight = 0x4 | 0x8;
    const std::vector<UserMenuItem> restricted = room->UserMenu(kBId);
    EXPECT_FALSE(restricted[0].enabled);
    EXPECT_EQ(restricted[2], (UserMenuItem{1326, "与 [ 乙 ] 交谈", false, false, false}));
    EXPECT_EQ(restricted[3], (UserMenuItem{1327, "取消与 [ 甲 ] 交谈", false, false, false}));

    // An administrator sees the administrator items, enabled by the powers held.
    room->OwnUser()->GetUserData()->dwMasterRight = 0x200 | 0x40;
    const std::vector<UserMenuItem> admin = room->UserMenu(kBId);
    std::vector<std::pair<unsigned, bool>> tail;
    for (std::size_t i = admin.size() - 7; i < admin.size(); ++i)
        tail.emplace_back(admin[i].id, admin[i].enabled);
    EXPECT_EQ(tail, (std::vector<std::pair<unsigned, bool>>{
                        {1377, true}, {1378, false}, {1379, false}, {1380, true}, {1374, true}, {1375, false}, {1376, false}}));
    EXPECT_TRUE(admin[0].enabled) << "a master's chat items are not greyed";

    // Shown through the dialogs; its commands act on the remembered user.
    room->OpenUserMenu(kBId, 10, 20);
    EXPECT_EQ(dialogs.calls.back(), "menu 2002");
    room->OnCommand(1324);
    EXPECT_EQ(dialogs.calls.back(), "chat 2002");
    room->OnCommand(1330);
    EXPECT_EQ(dialogs.calls.back(), "find user") << "寻找玩家... opens the find-user dialog";

    // "游戏房间配置..." opens the command panel, for an administrator with that power only.
    dialogs.calls.clear();
    room->OnCommand(1376);
    EXPECT_TRUE(dialogs.calls.empty());
    room->OwnUser()->GetUserData()->dwMasterRight |= 0x2000;
    EXPECT_TRUE(room->UserMenu(kBId).back().enabled);
    room->OnCommand(1376);
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"command panel"}));
    EXPECT_TRUE(room->UserMenu(9999).empty());
}

TEST_F(RoomSocialTest, TablePicturesComeFromTheGamesFolder)
{
    MakeSocialRoom();
    room->LoadTableImages();
    EXPECT_EQ(images.loads, (std::vector<std::string>{"tables /Land"}));
}

}  // namespace
}  // namespace roomtest
