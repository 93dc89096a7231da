// A GUI-thread message queue, a window that records the download messages, the HTTP test
// server and a program folder of its own, for the download tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "download/DownLoadManager.h"
#include "download/DownLoadServers.h"
#include "download/StagedInstall.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Window.h"
#include "tests/support/FakeClock.h"
#include "tests/support/HttpServer.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

// Every file below a folder with its content; the installs' own folder, and such folders
// set aside (".install.damaged-..."), are left out.
inline std::map<std::string, std::string> FilesBelow(const std::string& root)
{
    std::map<std::string, std::string> files;
    using Walk = std::filesystem::recursive_directory_iterator;
    for (auto it = Walk(root); it != Walk(); ++it) {
        const std::string relative = it->path().lexically_relative(root).string();
        if (relative == kInstallFolderName || relative.rfind(std::string(kInstallFolderName) + ".damaged-", 0) == 0) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) {
            std::FILE* f = std::fopen(it->path().c_str(), "rb");
            std::string content;
            char buffer[4096];
            for (std::size_t n; f != nullptr && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
                content.append(buffer, n);
            if (f != nullptr)
                std::fclose(f);
            files[relative] = content;
        }
    }
    return files;
}

struct DownLoadMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class DownLoadWindow : public win32::CWindow {
public:
    std::vector<DownLoadMessage> log;
    std::function<void(UINT, WPARAM, LPARAM)> onMessage;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message >= WM_USER + 11 && message <= WM_USER + 16) {
            log.push_back({message, wParam, lParam});
            if (onMessage)
                onMessage(message, wParam, lParam);
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
    std::vector<DownLoadMessage> Of(UINT message) const
    {
        std::vector<DownLoadMessage> out;
        for (const auto& m : log)
            if (m.message == message)
                out.push_back(m);
        return out;
    }
};

class DownLoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureQtApplication(); }

    DownLoadTest()
    {
        ClearDownLoadServers();
        window.Create();
        manager.SetNotifyWindow(window.GetSafeHwnd());
        CInstallSettings settings;
        settings.programFolder = folder.Path() + "/program";
        manager.SetInstallSettings(settings);
    }
    ~DownLoadTest() override
    {
        manager.DeleteAllMissions();
        ClearDownLoadServers();
        window.DestroyWindow();
    }

    // Handles posted messages as they come until `done` holds; false after 10 s of real time.
    bool PumpUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 1000 && !done(); ++i) {
            queue.Wait(10);
            queue.PumpPending();
        }
        return done();
    }
    bool WaitForEnd(std::size_t count = 1)
    {
        return PumpUntil([&] { return window.Of(WM_DOWNLOAD_END).size() >= count; });
    }

    tagDownLoadTask Task(const std::string& url, const std::string& fileName, BYTE show = 1) const
    {
        tagDownLoadTask task;
        task.cbShowUI = show;
        std::snprintf(task.szName, sizeof task.szName, "Game");
        std::snprintf(task.szFileName, sizeof task.szFileName, "%s", fileName.c_str());
        std::snprintf(task.szFolder, sizeof task.szFolder, "%s/DownLoad", folder.Path().c_str());
        std::snprintf(task.szUrl, sizeof task.szUrl, "%s", url.c_str());
        return task;
    }

    // The names of the download folder's temporary files ("*.DTM"), blank-separated.
    std::string TemporaryFiles() const
    {
        std::string names;
        std::error_code error;
        for (const auto& e : std::filesystem::directory_iterator(folder / "DownLoad", error)) {
            const std::string name = e.path().filename().string();
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".DTM") == 0)
                names += (names.empty() ? "" : " ") + name;
        }
        return names;
    }

    // What one run of a game's download ended with.
    struct GameRun {
        WPARAM ended = 0;          // WM_USER+13's wParam
        std::size_t unpacked = 0;  // how many WM_USER+16 came
        std::string note;          // the install note
    };
    // Downloads the game package at `url` as "Game.EXE" for game `kindId` (whose room 5 is
    // entered once it is unpacked), waits for the end and hands the mission back.
    GameRun RunGameDownload(const std::string& url, WORD kindId)
    {
        GameRun run;
        window.log.clear();
        tagDownLoadTask task = Task(url, "Game.EXE");
        EXPECT_GT(manager.StartMission(1, &task, kindId, 5), 0);
        if (!WaitForEnd()) {
            ADD_FAILURE() << "the download did not end";
            return run;
        }
        queue.PumpPending();
        const DownLoadMessage end = window.Of(WM_DOWNLOAD_END)[0];
        run.ended = end.wParam;
        run.unpacked = window.Of(WM_DOWNLOAD_PACKAGE_UNPACKED).size();
        CDownLoadMission* mission = manager.FindMission(end.lParam);
        EXPECT_NE(mission, nullptr);
        if (mission != nullptr) {
            run.note = mission->GetInstallNote();
            manager.RetireMission(mission);
        }
        return run;
    }

    // Whether an install has unpacked this file (relative path) into its staging folder.
    bool IsStaged(const std::string& relative) const
    {
        std::error_code error;
        for (const auto& e : std::filesystem::directory_iterator(folder / "program/.install", error))
            if (std::filesystem::exists(e.path() / "files" / relative, error))
                return true;
        return false;
    }
    // What lies in the installs' own folder besides its lock (staging folders left behind),
    // blank-separated.
    std::string InstallLeftovers() const
    {
        std::string names;
        std::error_code error;
        for (const auto& e : std::filesystem::directory_iterator(folder / "program/.install", error))
            if (e.path().filename() != "lock")
                names += (names.empty() ? "" : " ") + e.path().filename().string();
        return names;
    }

    testsupport::FakeClock clock;  // the worker's clock: speed and the bounds of each try
    win32::CMessageQueue queue;
    testsupport::TempFolder folder;
    TestSupport::CHttpServer http;
    DownLoadWindow window;
    CDownLoadManager manager{clock};
};
