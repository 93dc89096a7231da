// The simulated server's log file: the operator's alone (0600 whatever the umask, never
// through another user's link), and no password's digest in it, right or wrong, log-on or
// bank.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/ClientVersion.h"
#include "foundation/WireRecord.h"
#include "servers/Accounts.h"
#include "tests/support/FrameClient.h"
#include "tests/support/RootOnly.h"
#include "tests/support/SimulatedServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

using TestSupport::CFrameClient;
using TestSupport::CSimulatedServer;
using TestSupport::PeerMessage;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Sets the process's umask for its scope.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : m_before(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_before); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_before;
};

SimServer::ServerOptions LoggingTo(const std::string& path)
{
    SimServer::ServerOptions options = CSimulatedServer::DemoOptions();
    options.logFile = path;
    return options;
}

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// How the log shows a text's bytes: "65 31 30 ...".
std::string ShownBytes(const std::string& text)
{
    std::string shown;
    char byte[4];
    for (unsigned char c : text) {
        std::snprintf(byte, sizeof byte, "%02X", c);
        shown += (shown.empty() ? "" : " ") + std::string(byte);
    }
    return shown;
}

// A client of a server's port that reads the answers up to one of (main, sub).
class Client {
public:
    explicit Client(std::uint16_t port) { EXPECT_TRUE(client.Connect(port)); }
    std::optional<PeerMessage> Ask(std::uint16_t main, std::uint16_t sub, const Bytes& body, std::uint16_t answerMain,
                                   std::uint16_t answerSub)
    {
        EXPECT_TRUE(client.Send(main, sub, body));
        for (;;) {
            std::optional<PeerMessage> message = client.Receive();
            if (!message || (message->main == answerMain && message->sub == answerSub))
                return message;
        }
    }
    CFrameClient client;
};

std::string Digest(const std::string& password) { return SimServer::PasswordDigest(password); }

// A keep-alive to the lobby server, answered: its request is in the log by then.
void KeepAlive(CSimulatedServer& server)
{
    Client lobby(server.LobbyPort());
    EXPECT_TRUE(lobby.Ask(10, 1, {}, 10, 1).has_value());
}

}  // namespace

TEST(ServerLogTest, TheLogFileIsMadeTheOperatorsAloneWhateverTheUmask)
{
    testsupport::TempFolder folder;
    for (const mode_t mask : {mode_t{000}, mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const std::string path = folder / ("server-" + std::to_string(mask) + ".log");
        {
            UmaskScope scope(mask);
            CSimulatedServer server(LoggingTo(path));
            KeepAlive(server);
        }
        EXPECT_EQ(ModeOf(path), 0600u);
        EXPECT_NE(FileText(path).find(" asks 10/1 "), std::string::npos) << FileText(path);
    }

    // A log of an earlier run that others could read is made the operator's alone, and
    // kept: the new lines come after it.
    const std::string earlier = folder.Write("earlier.log", "an earlier run\n");
    ASSERT_EQ(::chmod(earlier.c_str(), 0644), 0);
    {
        UmaskScope scope(000);
        CSimulatedServer server(LoggingTo(earlier));
        KeepAlive(server);
    }
    EXPECT_EQ(ModeOf(earlier), 0600u);
    EXPECT_EQ(FileText(earlier).rfind("an earlier run\n", 0), 0u) << FileText(earlier);
    EXPECT_NE(FileText(earlier).find(" asks 10/1 "), std::string::npos);

    // A link the operator made at the log's name, to a file of the operator's, is the
    // operator's choice: the log goes on in that file, which is made the operator's alone.
    const std::string kept = folder.Write("kept.txt", "the operator's log\n");
    ASSERT_EQ(::chmod(kept.c_str(), 0644), 0);
    ASSERT_EQ(::symlink(kept.c_str(), (folder / "own-link.log").c_str()), 0);
    {
        CSimulatedServer server(LoggingTo(folder / "own-link.log"));
        KeepAlive(server);
    }
    EXPECT_EQ(ModeOf(kept), 0600u);
    EXPECT_EQ(FileText(kept).rfind("the operator's log\n", 0), 0u) << FileText(kept);
    EXPECT_NE(FileText(kept).find(" asks 10/1 "), std::string::npos);

    // The same link made by another user is not followed: the server does not start, and
    // what the link leads to is untouched.
    if (testsupport::CaseCanRun(true, "a link of another user's at the log's name")) {
        const std::string target = folder.Write("target.txt", "the user's file\n");
        ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
        const std::string link = folder / "linked.log";
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), testsupport::kAnotherUser, testsupport::kAnotherUser), 0);
        EXPECT_THROW(CSimulatedServer server(LoggingTo(link)), std::runtime_error);
        EXPECT_EQ(FileText(target), "the user's file\n");
        EXPECT_EQ(ModeOf(target), 0644u);
    }

    // Nor does a FIFO at the name hold the start up.
    ASSERT_EQ(::mkfifo((folder / "fifo.log").c_str(), 0600), 0);
    EXPECT_THROW(CSimulatedServer server(LoggingTo(folder / "fifo.log")), std::runtime_error);
}

TEST(ServerLogTest, NoDigestOfAPasswordReachesTheLogRightOrWrong)
{
    testsupport::TempFolder folder;
    const std::string path = folder / "server.log";
    std::vector<std::string> secrets;
    {
        CSimulatedServer server(LoggingTo(path));

        // Log-ons by game id (89 bytes, short enough to be shown), a wrong password first.
        for (const auto& [password, answer] : {std::pair{"123457", 101}, std::pair{"123456", 102}}) {
            Client logon(server.LogonPort());
            ASSERT_TRUE(logon.Ask(71, 2, CSimulatedServer::GameIdLogon(800001, password), 71, static_cast<std::uint16_t>(answer)));
        }
        // The bank with wrong and right passwords, the bank password changed, ingots
        // exchanged with the log-on password, the log-on password changed.
        Client lobby(server.LobbyPort());
        ASSERT_TRUE(lobby.Ask(27, 2, CSimulatedServer::LobbyLogon(10001, "123456"), 30, 5).has_value());
        for (const char* password : {"654320", "654321"})
            ASSERT_TRUE(lobby.Ask(23, 2, CRecordWriter().I64(300).U32(800001).Text(Digest(password), 42).Zeros(2).Data(),
                                  23, 10));
        ASSERT_TRUE(lobby.Ask(23, 3,
                              CRecordWriter().I64(5).U32(800001).U32(800002).Text(Digest("x"), 42).Zeros(6).Data(),
                              23, 10));
        for (const char* old : {"111111", "654321"})
            ASSERT_TRUE(lobby.Ask(23, 4,
                                  CRecordWriter().U32(800001).Text(Digest(old), 42).Text(Digest("765432"), 42).Data(),
                                  23, 11));
        ASSERT_TRUE(lobby.Ask(23, 7, CRecordWriter().U32(10001).U32(1).Text(Digest("123456"), 42).Zeros(2).Data(), 23,
                              10));
        for (const char* old : {"999999", "123456"})
            ASSERT_TRUE(lobby.Ask(25, 14,
                                  CRecordWriter().U32(10001).Text(Digest(old), 42).Text(Digest("abcdef"), 42).Data(),
                                  25, 15));
        secrets = {Digest("123457"), Digest("123456"), Digest("654320"), Digest("654321"), Digest("x"),
                   Digest("111111"), Digest("765432"), Digest("999999"), Digest("abcdef"),
                   server.PassToken("demo2", "123456")};
        ASSERT_EQ(secrets.back().size(), 32u);
    }
    const std::string log = FileText(path);
    for (const std::string& secret : secrets) {
        // Neither as text nor as the bytes a request shows, nor any eight characters of it.
        for (std::size_t at = 0; at + 8 <= secret.size(); ++at) {
            const std::string piece = secret.substr(at, 8);
            EXPECT_EQ(log.find(piece), std::string::npos) << piece << " of " << secret << " in\n" << log;
            EXPECT_EQ(log.find(ShownBytes(piece)), std::string::npos) << ShownBytes(piece) << " in\n" << log;
        }
    }
    // The request is still told, byte by byte, with its secret's place marked.
    std::string stars;
    for (int i = 0; i < 32; ++i)
        stars += " **";
    EXPECT_NE(log.find(" asks 23/2 (56 bytes) : 2C 01 00 00 00 00 00 00 01 35 0C 00" + stars +
                       " 00 00 00 00 00 00 00 00 00 00 00 00\n"),
              std::string::npos)
        << log;
    const std::uint32_t version = GetClientVersionWord();
    char versionBytes[16];
    std::snprintf(versionBytes, sizeof versionBytes, "%02X %02X %02X %02X", version & 0xFF, (version >> 8) & 0xFF,
                  (version >> 16) & 0xFF, version >> 24);
    // The machine identifier (field 1000) is 32 hexadecimal digits too.
    EXPECT_NE(log.find(" asks 71/2 (89 bytes) : " + std::string(versionBytes) + " 01 35 0C 00" + stars +
                       " 00 00 00 00 00 00 00 00 00 00 00 00 21 00 E8 03" + stars + " 00\n"),
              std::string::npos)
        << log;
}
