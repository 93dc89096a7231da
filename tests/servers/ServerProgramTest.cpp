// The simulated server's command line, fault script, accounts file and program.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/ClientVersion.h"
#include "servers/Accounts.h"
#include "servers/Faults.h"
#include "servers/Options.h"
#include "tests/support/FrameClient.h"
#include "tests/support/SimulatedServer.h"

// The process environment is declared here so that posix_spawn below can hand the test's own
// environment to the server program.
extern char** environ;

using namespace SimServer;

// An empty argument list gives the defaults. A lobby port of 0 on its own also moves the room port
// to 0, so rooms follow the lobby onto free ports unless --room-port names one.
TEST(ServerOptionsTest, ParsesTheCommandLine)
{
    ServerOptions options;
    std::string error;
    ASSERT_TRUE(ParseServerOptions({}, options, error));
    EXPECT_EQ(options.logonPort, 9910);
    EXPECT_EQ(options.lobbyPort, 9920);
    EXPECT_EQ(options.wheelSeed, 1u);
    EXPECT_EQ(options.bindAddress, "127.0.0.1");
    EXPECT_EQ(options.roomPort, 9930) << "rooms on fixed ports after the lobby's, found again after a restart";
    ServerOptions free;
    ASSERT_TRUE(ParseServerOptions({"--lobby-port", "0"}, free, error));
    EXPECT_EQ(free.roomPort, 0) << "a lobby on free ports: rooms on free ports";

    ASSERT_TRUE(ParseServerOptions({"--logon-port", "0", "--accounts", "a.txt", "--faults", "f.txt", "--min-version",
                                    "1.2.3.4", "--lobby-address", "10.0.0.1,10.0.0.2", "--lobby-port", "0",
                                    "--items", "i.txt", "--wheel-seed", "77", "--room-port", "20000"},
                                   options, error))
        << error;
    EXPECT_EQ(options.logonPort, 0);
    EXPECT_EQ(options.accountsFile, "a.txt");
    EXPECT_EQ(options.minVersionWord, MakeVersionWord({1, 2, 3, 4}));
    EXPECT_EQ(options.lobbyAddress, "10.0.0.1,10.0.0.2");
    EXPECT_EQ(options.lobbyPort, 0);
    EXPECT_EQ(options.itemsFile, "i.txt");
    EXPECT_EQ(options.wheelSeed, 77u);
    EXPECT_EQ(options.roomPort, 20000);

    // Each of these must be refused with a message: a flag with no value, 65534 for any of the
    // three port options, a host name where an address is wanted, a version with three parts or a
    // part over 255, an unknown flag, a bare word and a negative seed.
    const std::vector<std::vector<std::string>> bad = {
        {"--logon-port"},          {"--logon-port", "65534"}, {"--logon-port", "x"},
        {"--bind", "localhost"},   {"--min-version", "1.2.3"}, {"--min-version", "1.2.3.256"},
        {"--what", "1"},           {"stray"},                  {"--lobby-port", "65534"},
        {"--wheel-seed", "-1"},    {"--room-port", "65534"},
    };
    for (const auto& arguments : bad) {
        ServerOptions ignored;
        // The error is cleared so that each case proves its own message is set, not one left over
        // from the case before.
        error.clear();
        EXPECT_FALSE(ParseServerOptions(arguments, ignored, error)) << arguments[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(FaultScriptTest, ParsesRulesAndRefusesWhatIsNotOne)
{
    CFaultScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("# comment\n\n71/1 error 6 text with words times=2\n71/* size 10 reply=71/100\n* close\n",
                             error))
        << error;
    auto first = script.Take(71, 1);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->action, FaultRule::Action::Error);
    EXPECT_EQ(first->argument, 6);
    EXPECT_EQ(first->text, "text with words");
    EXPECT_EQ(script.Take(71, 1)->action, FaultRule::Action::Error);
    // Used up: the next matching rule answers.
    auto third = script.Take(71, 1);
    EXPECT_EQ(third->action, FaultRule::Action::Size);
    EXPECT_EQ(third->replyMain, 71);
    EXPECT_EQ(third->replySub, 100);
    EXPECT_EQ(script.Take(3, 1)->action, FaultRule::Action::Close);

    CFaultScript logOff;
    // The words after logoff become its text. A times=1 rule, once taken, shows no uses left, and
    // a logoff with no words has empty text.
    ASSERT_TRUE(logOff.Parse("11/2 logoff please log on again times=1\n24/8 logoff\n", error)) << error;
    auto room = logOff.Take(11, 2);
    ASSERT_TRUE(room.has_value());
    EXPECT_EQ(room->action, FaultRule::Action::LogOff);
    EXPECT_EQ(room->text, "please log on again");
    EXPECT_EQ(room->timesLeft, 0);
    EXPECT_TRUE(logOff.Take(24, 8)->text.empty());

    const char* const bad[] = {"71 error 1", "71/x silent", "71/1 explode", "71/1 error", "71/1 delay -5",
                               "71/1 silent extra", "71/1 size 10 times=0"};
    for (const char* line : bad) {
        CFaultScript other;
        error.clear();
        EXPECT_FALSE(other.Parse(line, error)) << line;
        EXPECT_NE(error.find("line 1"), std::string::npos);
    }
}

TEST(AccountStoreTest, LoadsColumnsByNameAndRefusesBrokenLines)
{
    CAccountStore store;
    std::string error;
    // Columns are found by the header's names. A non-ASCII nickname and a negative gold are
    // accepted, a plain password is stored as its digest, and an "md5:" value is taken as the
    // digest itself. The second line's empty nickname and empty gold still load.
    ASSERT_TRUE(store.LoadText("# c\nnickname\taccount\tpassword\tgold\n名字\tabc\tpw\t-5\n\tdef\tmd5:" +
                                   PasswordDigest("x") + "\t\n",
                               error))
        << error;
    ASSERT_EQ(store.Count(), 2u);
    const Account* abc = store.FindByAccount("abc");
    ASSERT_NE(abc, nullptr);
    EXPECT_EQ(abc->gold, -5);
    EXPECT_EQ(abc->passwordDigest, PasswordDigest("pw"));
    // The text has no id column, yet each loaded account gets a nonzero user id.
    EXPECT_NE(abc->userId, 0u);
    EXPECT_EQ(store.FindByAccount("def")->passwordDigest, PasswordDigest("x"));

    // Refused: no account column, non-numeric gold, an empty account, an md5 value that is not
    // hex, and a negative flee count, although a negative gold loads.
    const char* const bad[] = {"name\tpassword\nx\ty\n", "account\tpassword\tgold\na\tb\tlots\n",
                               "account\tpassword\n\tpw\n", "account\tpassword\na\tmd5:nothex\n",
                               "account\tpassword\tflees\na\tb\t-1\n"};
    for (const char* text : bad) {
        CAccountStore other;
        EXPECT_FALSE(other.LoadText(text, error)) << text;
    }
    // The shipped file loads.
    CAccountStore demo;
    EXPECT_TRUE(demo.LoadFile(TestSupport::CSimulatedServer::DemoAccountsFile(), error)) << error;
    EXPECT_GE(demo.Count(), 3u);
    const Account* demo1 = demo.FindByAccount("demo1");
    ASSERT_NE(demo1, nullptr);
    EXPECT_EQ(demo1->score, 1200);
    EXPECT_EQ(demo1->wins + demo1->losses + demo1->draws + demo1->flees, 82u);
}

TEST(ServerProgramTest, StartsOnFreePortsSaysSoAndEndsOnSigterm)
{
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, and the child drops the read end it
    // inherits.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {TARNWICK_PLATFORM_SERVER, "--logon-port", "0", "--lobby-port", "0",
                                     "--accounts", TestSupport::CSimulatedServer::DemoAccountsFile(),
                                     "--items", TestSupport::CSimulatedServer::DemoItemsFile()};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its own write end so that the child holds the only one. If the child dies
    // without writing, fgets then sees end of file instead of blocking forever.
    close(out[1]);

    FILE* stream = fdopen(out[0], "r");
    char line[128] = {};
    ASSERT_NE(fgets(line, sizeof line, stream), nullptr);
    unsigned port = 0, lobby = 0;
    // The ports of 0 asked for free ports, and the program names them on its first stdout line, as
    // in "READY logon=N lobby=M".
    ASSERT_EQ(std::sscanf(line, "READY logon=%u lobby=%u", &port, &lobby), 2) << line;
    // All three log-on ports and all three lobby ports answer.
    for (unsigned first : {port, lobby}) {
        // Each reported port is the first of three consecutive ports, and every one of them must
        // accept a connection.
        for (unsigned p = first; p < first + 3; ++p) {
            TestSupport::CFrameClient client;
            EXPECT_TRUE(client.Connect(static_cast<std::uint16_t>(p))) << p;
        }
    }
    // SIGTERM must end the program with a normal exit and status 0, not a death by signal.
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fclose(stream);
}
