// The simulated log-on server, spoken to byte by byte by a plain client.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/ClientVersion.h"
#include "foundation/PacketFields.h"
#include "foundation/WireRecord.h"
#include "servers/Accounts.h"
#include "tests/support/FrameClient.h"
#include "tests/support/SimulatedServer.h"

using TestSupport::CFrameClient;
using TestSupport::CSimulatedServer;
using TestSupport::PeerMessage;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A 32-character text; AddMachineId sends 33 bytes of it, so its terminating zero goes along.
const char* const kMachineId = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";

void AddMachineId(CRecordWriter& writer)
{
    // Appends the machine identifier as field type 1000. The room left is given as 8192 less the
    // bytes already written, which for LogonByAccount is 8192 - 104.
    writer.AddField(1000, kMachineId, 33, 8192 - writer.Size());
}

Bytes LogonByAccount(const std::string& account, const std::string& password,
                     std::uint32_t version = GetClientVersionWord())
{
    // Builds the account log-on record: the version word at 0 and the constant 0x1000 at 4. Then
    // come the account in 32 bytes at 8, the password digest in 42 bytes at 40, an empty 22-byte
    // text at 82, and the machine field from 104. The broken-layout cases rely on these offsets.
    CRecordWriter w;
    w.U32(version).U32(0x1000).Text(account, 32).Text(SimServer::PasswordDigest(password), 42).Text("", 22);
    AddMachineId(w);
    return w.Data();
}

Bytes LogonByGameId(std::uint32_t gameId, const std::string& password)
{
    // The record comes ready-made from the simulated server's helper; the tests send it as sub 2,
    // where the account form uses sub 1.
    return CSimulatedServer::GameIdLogon(gameId, password);
}

Bytes Register(const std::string& account, const std::string& nickname, const std::string& password,
               std::uint8_t flags)
{
    // Made by the simulated server's helper and sent as 71/3; the tests pass flags 0x01 for an
    // ordinary account and 0x03 in the guest test.
    return CSimulatedServer::Registration(account, nickname, password, flags);
}

// The code and text a refusal (71/101) carries.
struct Refusal {
    std::uint32_t code;
    std::string text;
};

// Reads the code as a u32 at 0, skips 8 bytes, then reads a text of up to 128 bytes: 4 + 8 + 128 =
// 140, the refusal size the tests expect.
Refusal ReadRefusal(const PeerMessage& message)
{
    CRecordReader r(message.data.data(), message.data.size());
    Refusal refusal;
    refusal.code = r.U32();
    r.Skip(8);
    refusal.text = r.Text(128);
    return refusal;
}

// The text fields after the 80-byte record of a log-on success (71/100), by type.
std::map<int, std::string> FieldTexts(const PeerMessage& success)
{
    // Unlike the field loop in the first test, this keeps all wDataSize bytes, so each text ends
    // with its zero. A later field of the same type replaces an earlier one, and a reply under 80
    // bytes gives an empty map.
    std::map<int, std::string> texts;
    if (success.data.size() < 80)
        return texts;
    CPacketReader fields(success.data.data() + 80, static_cast<std::uint16_t>(success.data.size() - 80));
    FieldHead head;
    while (const void* data = fields.GetNextField(head))
        texts[head.wDataType] = std::string(static_cast<const char*>(data), head.wDataSize);
    return texts;
}

class LogonServerTest : public ::testing::Test {
protected:
    // An ASSERT inside a helper returns only from the helper, so a failed connect is reported but
    // the test body carries on.
    void Connect() { ASSERT_TRUE(client.Connect(server.LogonPort())); }
    // The next message that is not part of the game list (main 72, which follows every
    // log-on and has tests of its own).
    PeerMessage Next()
    {
        auto message = client.Receive();
        // Skips every main-72 message, however many come, so callers only ever see log-on replies.
        while (message && message->main == 72)
            message = client.Receive();
        // On a timeout or closed connection, the failure is recorded with the server's log and a
        // default PeerMessage comes back. The caller's checks then fail instead of reading an
        // empty optional.
        EXPECT_TRUE(message.has_value()) << server.Log();
        return message.value_or(PeerMessage{});
    }

    // Declared before the client, so the client is destroyed first.
    CSimulatedServer server;
    CFrameClient client;
};

}  // namespace

TEST_F(LogonServerTest, LogsADemoAccountOnWithItsRecordAndFieldsThenFinishes)
{
    Connect();
    ASSERT_TRUE(client.Send(71, 1, LogonByAccount("demo1", "123456")));
    const PeerMessage success = Next();
    ASSERT_EQ(success.main, 71);
    ASSERT_EQ(success.sub, 100);
    ASSERT_GE(success.data.size(), 80u);
    // Walks the 80-byte success record. Three 64-bit amounts fill 0..24, user and game ids sit at
    // 40 and 44, and face and status at 60 and 62. Level and room limit sit at 66 and 68, and the
    // last skip ends at 80.
    CRecordReader r(success.data.data(), success.data.size());
    EXPECT_EQ(r.I64(), 50);      // ingots
    EXPECT_EQ(r.I64(), 100000);  // gold
    EXPECT_EQ(r.I64(), 20000);   // bank gold
    r.Skip(16);
    EXPECT_EQ(r.U32(), 10001u);   // user id
    EXPECT_EQ(r.U32(), 800001u);  // game id
    r.Skip(12);
    EXPECT_EQ(r.U16(), 1);  // face
    EXPECT_EQ(r.U16(), 0);  // status
    r.Skip(2);
    EXPECT_EQ(r.U16(), 3);  // level
    EXPECT_EQ(r.U16(), 3);  // room limit
    r.Skip(10);
    ASSERT_TRUE(r.Ok());
    ASSERT_EQ(r.Offset(), 80u);

    // The typed fields start right after the record.
    CPacketReader fields(r.Rest(), static_cast<std::uint16_t>(r.Remaining()));
    std::map<int, std::string> texts;
    FieldHead head;
    while (const void* data = fields.GetNextField(head))
        texts[head.wDataType] = std::string(static_cast<const char*>(data), head.wDataSize - 1);
    EXPECT_EQ(texts[3], "demo1");
    EXPECT_EQ(texts[13], "演示一号");
    EXPECT_EQ(texts[4].size(), 32u);
    // Field 25 holds the digest of the bank password, "654321", not of the log-on password.
    EXPECT_EQ(texts[25], SimServer::PasswordDigest("654321"));
    EXPECT_EQ(texts[28], "127.0.0.1");

    // After the success and any game list, the log-on ends with 71/102.
    const PeerMessage finish = Next();
    EXPECT_EQ(finish.main, 71);
    EXPECT_EQ(finish.sub, 102);
    EXPECT_TRUE(server.Violations().empty());
}

TEST_F(LogonServerTest, RefusesWithTheCodeOfWhatIsWrong)
{
    struct Case {
        const char* name;
        std::uint16_t sub;
        Bytes request;
        std::uint32_t code;
    };
    // Sub 1 is the account log-on and sub 2 the game-id log-on; code 2 means the account is
    // unknown, 3 a wrong password.
    const Case cases[] = {
        {"wrong password", 1, LogonByAccount("demo1", "nope"), 3},
        {"no such account", 1, LogonByAccount("nobody", "123456"), 2},
        {"game id, wrong password", 2, LogonByGameId(800001, "x"), 3},
        {"game id unknown", 2, LogonByGameId(4, "123456"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reconnects the same client, because a refusal ends the connection.
        Connect();
        ASSERT_TRUE(client.Send(71, c.sub, c.request));
        const PeerMessage reply = Next();
        EXPECT_EQ(reply.sub, 101);
        EXPECT_EQ(reply.data.size(), 140u);
        const Refusal refusal = ReadRefusal(reply);
        EXPECT_EQ(refusal.code, c.code);
        EXPECT_FALSE(refusal.text.empty());
        EXPECT_TRUE(client.WaitClosed());
    }
    EXPECT_TRUE(server.Violations().empty());
}

TEST_F(LogonServerTest, ABrokenLayoutIsAViolationAndRefusedWithCodeOne)
{
    const Bytes good = LogonByAccount("demo1", "123456");
    // Returns a changed copy of the good request, so each case breaks exactly one thing.
    auto with = [&](auto change) {
        Bytes bytes = good;
        change(bytes);
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes request;
        const char* violation;
    };
    // Offsets follow LogonByAccount: 5 is inside the 0x1000 word and 18 lies in the account after
    // "demo1" and its zero. Bytes 8..40 are the whole account, and 40 starts the digest. A
    // 104-byte cut ends before the machine field, and a 60-byte cut stops inside the digest.
    const Case cases[] = {
        {"constant word", with([](Bytes& b) { b[5] = 0; }), "0x1000"},
        {"garbage after the account", with([](Bytes& b) { b[8 + 10] = 'x'; }), "after its end"},
        {"account without a zero", with([](Bytes& b) { std::memset(b.data() + 8, 'a', 32); }), "terminating zero"},
        {"digest in upper case", with([](Bytes& b) { b[40] = 'A'; }), "MD5"},
        {"no machine identifier", Bytes(good.begin(), good.begin() + 104), "machine identifier"},
        {"bytes after the fields", with([](Bytes& b) { b.push_back(0); }), "follow"},
        {"record cut short", Bytes(good.begin(), good.begin() + 60), "cut off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connect();
        ASSERT_TRUE(client.Send(71, 1, c.request));
        const PeerMessage reply = Next();
        EXPECT_EQ(reply.sub, 101);
        EXPECT_EQ(ReadRefusal(reply).code, 1u);
        // Violations collect over the cases, so only the newest entry is matched against this
        // case's text.
        ASSERT_FALSE(server.Violations().empty());
        EXPECT_NE(server.Violations().back().find(c.violation), std::string::npos) << server.Violations().back();
    }
}

TEST_F(LogonServerTest, RegistersThenLogsOnOverTheSameConnectionAndRefusesATakenName)
{
    Connect();
    ASSERT_TRUE(client.Send(71, 3, Register("newuser", "新人", "secret1", 0x01)));
    PeerMessage result = Next();
    // Sub 104 answers a registration: a result code u32 at 0 (0 for success), 4 skipped bytes,
    // then the account in 32 bytes, 168 bytes in all.
    ASSERT_EQ(result.sub, 104);
    ASSERT_EQ(result.data.size(), 168u);
    CRecordReader r(result.data.data(), result.data.size());
    EXPECT_EQ(r.U32(), 0u);
    r.Skip(4);
    EXPECT_EQ(r.Text(32), "newuser");
    // The log-on goes over the same connection the registration used.
    ASSERT_TRUE(client.Send(71, 1, LogonByAccount("newuser", "secret1")));
    const PeerMessage success = Next();
    ASSERT_EQ(success.sub, 100);
    // Its bank opens with the password it was registered with: field 25 is that digest.
    EXPECT_EQ(FieldTexts(success)[25], std::string("e52d98c459819a11775936d8dfbb7929", 33));
    EXPECT_EQ(Next().sub, 102);

    Connect();
    // A taken account name gets result code 5, and the connection closes.
    ASSERT_TRUE(client.Send(71, 3, Register("demo1", "x", "whatever", 0x03)));
    result = Next();
    EXPECT_EQ(CRecordReader(result.data.data(), result.data.size()).U32(), 5u);
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_TRUE(server.Violations().empty());
}

TEST_F(LogonServerTest, AGuestRegistrationMakesAGuestAccount)
{
    Connect();
    ASSERT_TRUE(client.Send(71, 3, Register("GU123456", "游客123456", "480317", 0x03)));
    ASSERT_EQ(Next().sub, 104);
    ASSERT_TRUE(client.Send(71, 1, LogonByAccount("GU123456", "480317")));
    const PeerMessage success = Next();
    CRecordReader r(success.data.data(), success.data.size());
    // Offset 62 is the status word the first test reads as 0; here it carries the guest bit.
    r.Skip(62);
    EXPECT_EQ(r.U16(), 0x0002);  // the guest bit
    EXPECT_EQ(FieldTexts(success).count(25), 0u) << "a guest has no bank password";
}

TEST_F(LogonServerTest, PasswordRecoveryNeedsTheRightAnswer)
{
    auto recovery = [](const char* answer) {
        CRecordWriter w;
        // The request is four texts: account 32, question 42, answer 42 and new password digest 42
        // bytes.
        w.Text("demo1", 32).Text("我的小学", 42).Text(answer, 42).Text(SimServer::PasswordDigest("fresh1"), 42);
        return w.Data();
    };
    Connect();
    ASSERT_TRUE(client.Send(71, 5, recovery("不对")));
    PeerMessage reply = Next();
    ASSERT_EQ(reply.sub, 105);
    ASSERT_EQ(reply.data.size(), 132u);
    // Any non-zero code counts as a refusal here; 0 is success.
    EXPECT_NE(CRecordReader(reply.data.data(), reply.data.size()).U32(), 0u);

    Connect();
    ASSERT_TRUE(client.Send(71, 5, recovery("春晓小学")));
    reply = Next();
    EXPECT_EQ(CRecordReader(reply.data.data(), reply.data.size()).U32(), 0u);
    // A fresh connection shows the new password holds for later log-ons.
    Connect();
    ASSERT_TRUE(client.Send(71, 1, LogonByAccount("demo1", "fresh1")));
    EXPECT_EQ(Next().sub, 100);
}

TEST_F(LogonServerTest, AnOlderClientIsToldItIsOutOfDate)
{
    Connect();
    ASSERT_TRUE(client.Send(71, 1, LogonByAccount("demo1", "123456", MakeVersionWord({0, 9, 0, 0}))));
    const PeerMessage reply = Next();
    EXPECT_EQ(reply.main, 3);
    EXPECT_EQ(reply.sub, 100);
    EXPECT_EQ(reply.data, (Bytes{1, 0}));
    EXPECT_TRUE(client.WaitClosed());
}

TEST_F(LogonServerTest, ACustomFaceIsSentOnlyToItsOwnUser)
{
    Connect();
    ASSERT_TRUE(client.Send(71, 1, LogonByAccount("demo3", "123456")));
    ASSERT_EQ(Next().sub, 100);
    ASSERT_EQ(Next().sub, 102);
    CRecordWriter ask;
    ask.U32(10003).U32(10003);
    ASSERT_TRUE(client.Send(71, 4, ask.Data()));
    const PeerMessage face = Next();
    ASSERT_EQ(face.sub, 103);
    CRecordReader r(face.data.data(), face.data.size());
    // Reply layout: 8 bytes skipped, the image size u16 at 8, the data length u16 at 10, then the
    // data from 12. The whole reply is therefore 12 + length bytes; 0x89 is the first byte of the
    // PNG signature.
    r.Skip(8);
    const std::uint16_t imageSize = r.U16();
    const std::uint16_t length = r.U16();
    EXPECT_GT(imageSize, 0);
    EXPECT_EQ(face.data.size(), 12u + length);
    EXPECT_EQ(face.data[12], 0x89);  // a PNG
}

TEST_F(LogonServerTest, FaultsShapeTheAnswers)
{
    struct Case {
        const char* name;
        const char* script;
        std::uint16_t sub;     // of the first reply; 0: none
        std::size_t size;      // of the first reply
        std::uint32_t code;    // first word, for refusals
        bool closed;
    };
    // Each script names main/sub (or *) and an action; a size or code of 0 in the table skips that
    // check.
    const Case cases[] = {
        {"forced error", "71/1 error 6 请换机器", 101, 140, 6, true},
        {"short reply", "71/1 size 79", 100, 79, 0, false},
        {"long reply", "71/1 size 200 reply=71/100", 100, 200, 0, false},
        {"unknown sub", "71/1 sub 199", 199, 0, 0, false},
        {"delayed", "71/1 delay 50", 100, 0, 0, false},
        {"closed", "* close", 0, 0, 0, true},
        {"silent", "71/* silent", 0, 0, 0, false},
        {"outdated", "71/1 outdated", 100, 2, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetFaults(c.script);
        Connect();
        ASSERT_TRUE(client.Send(71, 1, LogonByAccount("demo1", "123456")));
        // Waits only 200 for replies that should not come and 5000 otherwise, which keeps the
        // silent cases short.
        auto reply = client.Receive(c.sub == 0 ? 200 : 5000);
        if (c.sub == 0) {
            EXPECT_FALSE(reply.has_value());
        } else {
            ASSERT_TRUE(reply.has_value()) << server.Log();
            EXPECT_EQ(reply->sub, c.sub);
            if (c.size != 0) {
                EXPECT_EQ(reply->data.size(), c.size);
            }
            if (c.code != 0) {
                // Only the first byte is read: for code 6 that is 6, and for the outdated reply
                // {1, 0} it is 1.
                EXPECT_EQ(CRecordReader(reply->data.data(), reply->data.size()).U8(), c.code);
            }
        }
        if (c.closed) {
            EXPECT_TRUE(client.WaitClosed());
        }
    }
    // A rule with times=1 answers once, then the server is itself again.
    server.SetFaults("71/1 error 2 times=1");
    Connect();
    ASSERT_TRUE(client.Send(71, 1, LogonByAccount("demo1", "123456")));
    EXPECT_EQ(ReadRefusal(Next()).code, 2u);
    Connect();
    ASSERT_TRUE(client.Send(71, 1, LogonByAccount("demo1", "123456")));
    EXPECT_EQ(Next().sub, 100);
}

TEST_F(LogonServerTest, ARequestNoHandlerTakesIsLoggedAndDropped)
{
    Connect();
    // Sub 77 has no handler; since the next message seen is the log-on success, nothing answered
    // it.
    ASSERT_TRUE(client.Send(71, 77, {1, 2, 3}));
    ASSERT_TRUE(client.Send(71, 1, LogonByAccount("demo1", "123456")));
    EXPECT_EQ(Next().sub, 100);  // the unknown request got no answer
    EXPECT_NE(server.Log().find("no handler for 71/77"), std::string::npos);
}
