// What the lobby hands to the download manager and what the download messages carry.
//
// Download messages are posted (never sent) to the owner window of a manager:
//   WM_USER+11 start     wParam mission id   lParam the mission
//   WM_USER+12 progress  wParam mission id   lParam the mission
//   WM_USER+13 end       wParam 1 succeeded, 0 failed or cancelled; lParam the mission
//   WM_USER+14 show the download view (a start was asked for a URL or a file already being
//              fetched)
//   WM_USER+16 a game package was unpacked: wParam the package number, lParam the extra word
// A receiver turns lParam into a mission with CDownLoadManager::FindMission (which refuses a
// mission that the manager no longer holds), and hands every ended mission back with
// RetireMission after handling WM_USER+13. Each run of a mission posts exactly one
// WM_USER+13.
#pragma once

#include <cstdint>

#include "platform/win32/WinTypes.h"

constexpr UINT WM_DOWNLOAD_START = WM_USER + 11;
constexpr UINT WM_DOWNLOAD_PROGRESS = WM_USER + 12;
constexpr UINT WM_DOWNLOAD_END = WM_USER + 13;
constexpr UINT WM_DOWNLOAD_SHOW_UI = WM_USER + 14;
constexpr UINT WM_DOWNLOAD_PACKAGE_UNPACKED = WM_USER + 16;

// The download record: filled by the caller, copied whole into the mission. Texts are
// zero-terminated GBK.
struct tagDownLoadTask {
    BYTE cbShowUI = 0;          // 1: the download is shown; cancelling sets it to 0
    char szName[128] = {};      // display name
    char szFileName[260] = {};  // file name under the folder (one plain name)
    char szFolder[260] = {};    // target folder; empty: the current folder
    char szUrl[260] = {};       // what is fetched; with the folder and file, the key of a running download
};

// Download states of the worker and the auto-patcher.
enum DownLoadState : DWORD {
    kDownLoadIdle = 0,
    kDownLoadConnecting = 1,  // "正在获取文件..."
    kDownLoadCopying = 2,     // "已复制：%ld KB （共 %ld KB）"
    kDownLoadSucceeded = 3,   // "下载成功"
    kDownLoadFailed = 4,      // "下载失败，错误号：%ld"
};

// A progress report: percentage, text and state.
struct tagDownLoadStatus {
    DWORD dwProgress = 0;
    char szStatus[128] = {};
    DWORD dwState = 0;
};

// Fills a progress report for a state: 0 and 1 "正在获取文件...", 2 the percentage and
// "已复制：%ld KB （共 %ld KB）" with the counts divided by `bytesPerKb`, 3 100 % and "下载成功",
// 4 "下载失败，错误号：%ld"; any other state leaves all three fields zero.
void FormatDownLoadStatus(DWORD state, DWORD done, DWORD total, DWORD error, DWORD bytesPerKb,
                          tagDownLoadStatus* status);

// The owner window's side: called by the owner itself from its end-message handler.
class IDownLoadSink {
public:
    virtual ~IDownLoadSink() = default;
    virtual bool OnGameDownLoaded(WORD kindId) = 0;
    virtual bool OnDownLoadEnded(bool success) = 0;
};

class CDownLoadMission;

class IDownLoadManager {
public:
    virtual ~IDownLoadManager() = default;
    virtual int GetMissionCount() = 0;
    virtual bool SetSink(IDownLoadSink* sink) = 0;
    // The mission's serial; 0 when nothing was started; -1 when the mission did not start.
    virtual int StartMission(DWORD kind, const tagDownLoadTask* task, WORD missionId, DWORD extra) = 0;
};
