// Transfers whose server name never resolves, as behind a name server gone silent: run by
// tests/support/silent-dns.sh (CTest's download.hung_look_ups), skipped elsewhere. Whoever
// lets such a transfer go (a cancel, the end of the downloads at the lobby's close, the
// patcher's end) does not wait for its look-up, and the worker ends within the bounded wait.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "download/AutoPatcher.h"
#include "platform/skarn/Logger.h"
#include "tests/download/DownLoadFixture.h"
#include "tests/download/PatchListBytes.h"

namespace {

using TestSupport::HttpAnswer;

class HungLookUpTest : public DownLoadTest {
protected:
    void SetUp() override
    {
        const char* questions = std::getenv("TARNWICK_SILENT_DNS_LOG");
        if (questions == nullptr)
            GTEST_SKIP() << "needs the silent name server of tests/support/silent-dns.sh";
        questionsPath = questions;
        ASSERT_TRUE(Skarn::Logger::Instance().StartLog(folder.Path() + "/Tarnwick.log", false));
    }
    void TearDown() override { Skarn::Logger::Instance().StopLog(); }

    bool Asked(const std::string& name) const
    {
        std::ifstream in(questionsPath);
        for (std::string line; std::getline(in, line);)
            if (line == name)
                return true;
        return false;
    }
    std::string Log() const
    {
        std::ifstream in(folder.Path() + "/Tarnwick.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string questionsPath;
};

}  // namespace

TEST_F(HungLookUpTest, AMissionWhoseServerNameHangsIsLetGoAtOnce)
{
    for (bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "cancelled by the user" : "the downloads' end at the close");
        const std::string host = cancelled ? "cancelled.hang.test" : "closed.hang.test";
        tagDownLoadTask task = Task("http://" + host + "/down/game.exe", host + ".exe");
        ASSERT_GT(manager.StartMission(1, &task, 42, 0), 0);
        ASSERT_TRUE(PumpUntil([&] { return Asked(host); })) << "the name was never asked for";
        ASSERT_EQ(manager.GetMissionCount(), 1);
        if (cancelled) {
            manager.StopMission(42);
            ASSERT_TRUE(WaitForEnd(1));
        }
        // The lobby's close: a mission whose thread outlives the bounded wait says so.
        manager.DeleteAllMissions();
        EXPECT_EQ(Log().find("is still busy"), std::string::npos) << Log();
        EXPECT_EQ(TemporaryFiles(), "");
    }
}

TEST_F(HungLookUpTest, APatcherWhoseFileServerNameHangsEndsAtOnce)
{
    // The list comes from the test's server; its one file is sent on to a host that never
    // resolves.
    folder.Write("patch/AutoPatch.ini", "[main]\nFtpDownload=0\n[Http]\nURLRoot=" + http.Url("/patch") +
                                            "\nLocalListFile=local.lst\nRemoteListFile=remote.lst\n"
                                            "DownloadListFile=new.lst\n");
    folder.Write("patch/local.lst", ListBytes({}));
    HttpAnswer list;
    list.body = ListBytes({Entry("x.bin", "s1", "the new x")});
    http.Route("/patch/remote.lst", list);
    http.Redirect("/patch/x.bin", "http://files.hang.test/x.bin");
    testsupport::CurrentFolderScope here(folder.Path() + "/patch");
    {
        CAutoPatcher patcher;
        ASSERT_TRUE(patcher.CompareLists());
        ASSERT_TRUE(patcher.Start());
        ASSERT_TRUE(PumpUntil([&] { return Asked("files.hang.test"); })) << "the name was never asked for";
    }
    EXPECT_EQ(Log().find("still busy"), std::string::npos) << Log();
    EXPECT_FALSE(folder.Exists("patch/x.bin"));
}
