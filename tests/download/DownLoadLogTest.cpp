// The downloads' log lines name the files and folders on disk as the log takes its text:
// a download folder named in Chinese reads as itself in the log, never as the bytes of its
// name read twice.
#include "DownLoadFixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "ArchiveMaker.h"
#include "download/KeptPackage.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/CodePage.h"

namespace {

class DownLoadLogTest : public DownLoadTest {
protected:
    void SetUp() override { ASSERT_TRUE(Skarn::Logger::Instance().StartLog(folder / "Tarnwick.log", false)); }
    void TearDown() override { Skarn::Logger::Instance().StopLog(); }

    std::string Log() const
    {
        std::ifstream in(folder / "Tarnwick.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

}  // namespace

TEST_F(DownLoadLogTest, APathInTheDownloadFolderReadsAsItselfInTheLog)
{
    // The folder's name as the program holds it (GBK) and as it lies on disk (UTF-8).
    const std::string gbkName = "游戏下载";
    const std::string shown = folder.Path() + "/" + win32::GbkToUtf8(gbkName);
    // A package kept with a damaged proof, and the temporary of a try that was killed.
    folder.Write(win32::GbkToUtf8(gbkName) + "/Game.EXE", "an older package");
    folder.Write(win32::GbkToUtf8(gbkName) + "/Game.EXE.kept", "kept-package 1\nurl\n");
    folder.Write(win32::GbkToUtf8(gbkName) + "/Game.EXE.ABCDEF.DTM", "a killed try's bytes");
    TestSupport::HttpAnswer answer;
    answer.body = MakePackage({{"a.txt", "a", false}}, 10);
    http.Route("/down/Game.EXE", answer);
    tagDownLoadTask task = Task(http.Url("/down/Game.EXE"), "Game.EXE");
    std::snprintf(task.szFolder, sizeof task.szFolder, "%s/%s", folder.Path().c_str(), gbkName.c_str());
    ASSERT_GT(manager.StartMission(1, &task, 10, 5), 0);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(window.Of(WM_DOWNLOAD_END)[0].wParam, 1u);

    const std::string log = Log();
    EXPECT_NE(log.find("download: the package kept at " + shown + "/Game.EXE is not proven"), std::string::npos)
        << log;
    EXPECT_NE(log.find("download: removed " + shown + "/Game.EXE.ABCDEF.DTM, left by a try that did not end"),
              std::string::npos)
        << log;
}
