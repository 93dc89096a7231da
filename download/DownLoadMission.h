// One download: a copy of the caller's record, its worker thread and the install step that
// runs when the fetch has ended. Made by CDownLoadManager, reused after it ended.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "download/DownLoadThread.h"
#include "download/DownLoadTypes.h"

// Where a manager's reports go. Missions hold it shared, so a thread that outlives its
// manager posts nowhere instead of reaching a freed object.
class CStagedInstall;

class CDownLoadReports {
public:
    void SetWindow(HWND hWnd);
    // Posts to the window; nothing while none is set.
    void Post(UINT message, WPARAM wParam, LPARAM lParam);

private:
    std::mutex m_lock;
    HWND m_hWnd = nullptr;
};

// How the install step may act, set by the owner of the manager.
struct CInstallSettings {
    std::string programFolder;          // native path where games are unpacked
    bool runNativeInstallers = false;   // a downloaded native (ELF) program may be started
};

class CDownLoadMission {
public:
    CDownLoadMission(std::shared_ptr<CDownLoadReports> reports, win32::IClock* clock);
    virtual ~CDownLoadMission();
    CDownLoadMission(const CDownLoadMission&) = delete;
    CDownLoadMission& operator=(const CDownLoadMission&) = delete;

    bool Start(DWORD serial, DWORD kind, const tagDownLoadTask* task, DWORD missionId, DWORD extra,
               const CInstallSettings& settings);
    // Hides the download (show flag 0), aborts the transfer, waits up to 1000 ms for the
    // thread and reports the end (state 4) unless this run reported it already. An install
    // step under way stops at its next entry and posts no WM_USER+16.
    virtual void Cancel();
    // Asks the thread to end, waiting up to `waitMs`; true when it is not running.
    bool EndThread(DWORD waitMs);
    bool IsThreadRunning() { return m_Thread.IsRuning(); }

    const tagDownLoadTask& GetTask() const { return m_Task; }
    DWORD GetSerial() const { return m_dwSerial; }
    DWORD GetKind() const { return m_dwKind; }
    DWORD GetMissionId() const { return m_dwMissionID; }
    DWORD GetExtra() const { return m_dwExtra; }
    CDownLoadThread& GetThread() { return m_Thread; }
    // What the user should be told about the install (GBK), "" when nothing; set before the
    // end message of a run that could not install what it fetched.
    std::string GetInstallNote() const;

    // Reports from the worker thread.
    void ReportStart();
    void ReportProgress();
    void ReportEnd(DWORD state);
    // The install step, on the worker thread, once per run.
    void Install(bool success);

    // Whether the install step unpacks what this mission fetches: a game's package (a name
    // with ".EXE" or ".DAT", a mission id other than 0).
    bool InstallsPackage() const;

private:
    // The file downloaded is `file`, open (the worker's GetFinishedFile); `path` only names it
    // to the user and in the log.
    //
    // A package or a zip archive, unpacked and moved into the program folder; else
    // InstallProgram.
    bool InstallGame(int file, const std::string& path);
    // Unpacks the package (`number`, -1 for a zip archive) into the install's staging
    // folder and moves it into place.
    bool InstallStaged(CStagedInstall& install, int file, int number);
    // Neither a package nor a zip archive: a native installer is run, a Windows program
    // named as such, anything else is a damaged download.
    bool InstallProgram(int file, const std::string& path);
    // A damaged download is removed (the next try fetches it anew) and the note set.
    void DropDamaged(const std::string& path, const char* note);
    // What the user is told when the program folder took no game: full, not writable, or
    // something in the way.
    std::string PlacingNote(int error) const;
    // What the user is told when the installs' folder was renamed or replaced meanwhile.
    std::string DisplacedNote() const;
    // WM_USER+16, unless the mission was cancelled.
    void ReportUnpacked(int number);
    bool RunInstaller(int file, const std::string& path);
    void SetInstallNote(std::string note);

    DWORD m_dwSerial = 0;
    DWORD m_dwKind = 0;
    tagDownLoadTask m_Task;
    std::shared_ptr<CDownLoadReports> m_pReports;
    CDownLoadThread m_Thread;
    DWORD m_dwMissionID = 0xFFFFFFFF;
    DWORD m_dwExtra = 0;
    CInstallSettings m_Settings;
    std::atomic<bool> m_bEndReported{true};
    std::mutex m_CancelLock;  // orders a cancel against the report that enters the room
    mutable std::mutex m_NoteLock;
    std::string m_strInstallNote;
};
