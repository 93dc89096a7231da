#include "download/DownLoadMission.h"

#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "download/ContainedFolder.h"
#include "download/PackageFile.h"
#include "download/StagedInstall.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Process.h"

namespace {

constexpr DWORD kCancelWaitMs = 1000;

std::string UpperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string Format(const char* format, const std::string& argument)
{
    char text[1024];
    std::snprintf(text, sizeof text, format, argument.c_str());
    return text;
}

// What the user is told when a folder took no more files: full or not writable, with the
// folder named, instead of blaming the download or the package.
std::string FolderNote(const char* name, const char* step, const std::string& folder, int error)
{
    const std::string shown = win32::Utf8ToGbk(folder);
    char text[1024];
    if (IsFolderFull(error))
        std::snprintf(text, sizeof text, "%s%s失败：文件夹%s已满，请清理磁盘空间后重试。", name, step, shown.c_str());
    else
        std::snprintf(text, sizeof text, "%s%s失败：文件夹%s不可写入，请检查它的权限后重试。", name, step,
                      shown.c_str());
    return text;
}

}  // namespace

void CDownLoadReports::SetWindow(HWND hWnd)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_hWnd = hWnd;
}

void CDownLoadReports::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_hWnd)
        ::PostMessage(m_hWnd, message, wParam, lParam);
}

CDownLoadMission::CDownLoadMission(std::shared_ptr<CDownLoadReports> reports, win32::IClock* clock)
    : m_pReports(std::move(reports))
{
    m_Thread.SetTask(&m_Task, this);
    m_Thread.SetClock(clock);
}

CDownLoadMission::~CDownLoadMission() { m_Thread.Cancel(INFINITE); }

bool CDownLoadMission::Start(DWORD serial, DWORD kind, const tagDownLoadTask* task, DWORD missionId, DWORD extra,
                             const CInstallSettings& settings)
{
    m_dwSerial = serial;
    m_dwKind = kind;
    m_dwMissionID = missionId;
    m_dwExtra = extra;
    m_Settings = settings;
    m_Task = *task;
    m_Task.szFolder[sizeof m_Task.szFolder - 1] = 0;
    m_Task.szFileName[sizeof m_Task.szFileName - 1] = 0;
    m_Task.szName[sizeof m_Task.szName - 1] = 0;
    m_Task.szUrl[sizeof m_Task.szUrl - 1] = 0;
    if (m_Task.szFolder[0] == 0) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) {
            std::string gbk = win32::Utf8ToGbk(cwd);
            if (gbk.size() < sizeof m_Task.szFolder)
                std::memcpy(m_Task.szFolder, gbk.c_str(), gbk.size() + 1);
        }
    }
    SetInstallNote("");
    m_bEndReported = false;
    m_Thread.CancelToken().Reset();
    return m_Thread.StartTheadNoWait();
}

void CDownLoadMission::Cancel()
{
    m_Task.cbShowUI = 0;
    {
        std::lock_guard<std::mutex> guard(m_CancelLock);
        m_Thread.CancelToken().Cancel();
    }
    m_Thread.Cancel(kCancelWaitMs);
    ReportEnd(kDownLoadFailed);
}

bool CDownLoadMission::EndThread(DWORD waitMs) { return m_Thread.Cancel(waitMs); }

std::string CDownLoadMission::GetInstallNote() const
{
    std::lock_guard<std::mutex> guard(m_NoteLock);
    return m_strInstallNote;
}

void CDownLoadMission::SetInstallNote(std::string note)
{
    std::lock_guard<std::mutex> guard(m_NoteLock);
    m_strInstallNote = std::move(note);
}

void CDownLoadMission::ReportStart()
{
    m_pReports->Post(WM_DOWNLOAD_START, m_dwMissionID, reinterpret_cast<LPARAM>(this));
}

void CDownLoadMission::ReportProgress()
{
    m_pReports->Post(WM_DOWNLOAD_PROGRESS, m_dwMissionID, reinterpret_cast<LPARAM>(this));
}

void CDownLoadMission::ReportEnd(DWORD state)
{
    if (m_bEndReported.exchange(true))
        return;
    m_pReports->Post(WM_DOWNLOAD_END, state == kDownLoadSucceeded ? 1 : 0, reinterpret_cast<LPARAM>(this));
}

void CDownLoadMission::Install(bool success)
{
    // After a cancel nothing is installed or started: its end is reported already.
    if (!success || m_Thread.CancelToken().IsCancelled()) {
        if (const int error = m_Thread.GetFolderError(); error != 0 && !m_Thread.CancelToken().IsCancelled())
            SetInstallNote(FolderNote(m_Task.szName, "下载",
                                      std::filesystem::path(CDownLoadThread::TargetPath(m_Task)).parent_path(), error));
        ReportEnd(kDownLoadFailed);
        return;
    }
    const std::string path = m_Thread.GetFilePath();
    const std::string name = UpperAscii(m_Task.szFileName);
    const std::string shownPath = win32::Utf8ToGbk(path);
    if (m_dwMissionID == 0) {
        // The lobby's own installer and the 3D runtime are Windows setups: they are never run
        // here; the user is told what to do instead, and the lobby stays open.
        if (name.find("DX9SETUP") != std::string::npos)
            SetInstallNote("本系统不需要安装Direct3D运行库：请为显卡安装OpenGL驱动（如Mesa）后重新启动游戏大厅。");
        else
            SetInstallNote(Format("游戏大厅的新版本已下载到%s，请退出游戏大厅后按说明手动更新。", shownPath));
        ReportEnd(kDownLoadFailed);
        return;
    }
    ReportEnd(!InstallsPackage() || InstallGame(m_Thread.GetFinishedFile(), path) ? kDownLoadSucceeded
                                                                                      : kDownLoadFailed);
}

bool CDownLoadMission::InstallsPackage() const
{
    if (m_dwMissionID == 0)
        return false;
    const std::string name = UpperAscii(m_Task.szFileName);
    const std::size_t exe = name.find(".EXE");
    const std::size_t dat = name.find(".DAT");
    return (exe != std::string::npos && exe > 0) || (dat != std::string::npos && dat > 0);
}

bool CDownLoadMission::InstallGame(int file, const std::string& path)
{
    const int number = PackageNumber(file);
    if (number < 0 && !IsZipArchive(file))
        return InstallProgram(file, path);
    // Unpacked beside the game's place and moved into it only when whole: a failure leaves
    // the program folder as it was.
    CStagedInstall install(m_Settings.programFolder);
    const bool installed = install.IsOpen() && InstallStaged(install, file, number);
    if (!install.IsOpen())
        SetInstallNote(PlacingNote(install.Error()));
    // Something that was not the installs' own folder stood at its name: the user is told
    // what became of it, whatever the install's end.
    if (!install.Problem().empty()) {
        const std::string folder = win32::Utf8ToGbk(m_Settings.programFolder + "/" + kInstallFolderName);
        char text[2048];
        if (install.SetAside().empty())
            std::snprintf(text, sizeof text, "%s安装失败：%s不是游戏大厅的安装文件夹（链接、文件或其他用户的文件夹），"
                                             "且无法改名，请检查后重试。",
                          m_Task.szName, folder.c_str());
        else
            std::snprintf(text, sizeof text, "%s%s%s不是游戏大厅的安装文件夹（链接、文件或其他用户的文件夹），已改名为%s，"
                                             "其中的内容未被改动。",
                          GetInstallNote().c_str(), m_Task.szName, folder.c_str(),
                          win32::Utf8ToGbk(install.SetAside()).c_str());
        SetInstallNote(text);
    }
    return installed;
}

bool CDownLoadMission::InstallStaged(CStagedInstall& install, int file, int number)
{
    const std::string path = m_Thread.GetFilePath();
    // A cancel stops the unpacking at the next entry boundary.
    const CExtractStop stop = [this] { return m_Thread.CancelToken().IsCancelled(); };
    CExtractReport report;
    if (number >= 0)
        ExtractPackageFile(file, install.Files(), &report, stop);
    else if (ExtractZipFile(file, install.Files(), &report, stop) != 1)
        report.damaged = true;
    if (report.stopped) {
        Skarn::Logger::Instance().LogFormat("download: unpacking %s stopped by a cancel", m_Task.szName);
        return false;
    }
    if (report.folderError != 0) {
        // The package stays where it was downloaded, for the next try.
        SetInstallNote(FolderNote(m_Task.szName, "安装", m_Settings.programFolder, report.folderError));
        return false;
    }
    const char* damaged = number < 0 ? "%s安装失败：压缩包已损坏，请重新下载。" : "%s安装失败：游戏包已损坏，请重新下载。";
    if (!report.Ok()) {
        DropDamaged(path, damaged);
        return false;
    }
    if (!install.Commit()) {
        if (install.Refused())
            DropDamaged(path, damaged);
        else if (install.Displaced())
            SetInstallNote(DisplacedNote());
        else
            SetInstallNote(PlacingNote(install.Error()));
        return false;
    }
    // Installed: the package is not kept, nor its proof, so that a later download never takes
    // it for the server's file.
    m_Thread.RemoveTarget();
    if (number > 0 && m_dwExtra != 0)
        ReportUnpacked(number);
    return true;
}

bool CDownLoadMission::InstallProgram(int file, const std::string& path)
{
    switch (InspectProgramFile(file)) {
    case CProgramFile::Native:
        return RunInstaller(file, path);
    case CProgramFile::Windows:
        Skarn::Logger::Instance().LogFormat("download: %s is not a program of this system; not run",
                                            win32::Utf8ToGbk(path).c_str());
        SetInstallNote(Format("%s是其他系统的程序，无法在本系统上安装。", m_Task.szName));
        return false;
    case CProgramFile::Cut:
    case CProgramFile::None:
        break;
    }
    DropDamaged(path, "%s安装失败：游戏包已损坏，请重新下载。");
    return false;
}

void CDownLoadMission::DropDamaged(const std::string& path, const char* note)
{
    Skarn::Logger::Instance().LogFormat("download: %s is damaged (cut short, or not a package, an archive or a "
                                        "program); removed",
                                        win32::Utf8ToGbk(path).c_str());
    m_Thread.RemoveTarget();
    SetInstallNote(Format(note, m_Task.szName));
}

std::string CDownLoadMission::PlacingNote(int error) const
{
    if (IsFolderRefusal(error))
        return FolderNote(m_Task.szName, "安装", m_Settings.programFolder, error);
    char text[1024];
    std::snprintf(text, sizeof text, "%s安装失败：游戏文件无法放入文件夹%s。", m_Task.szName,
                  win32::Utf8ToGbk(m_Settings.programFolder).c_str());
    return text;
}

std::string CDownLoadMission::DisplacedNote() const
{
    char text[1024];
    std::snprintf(text, sizeof text, "%s安装失败：安装文件夹%s在安装时被改名或替换，游戏文件未放入，请重试。",
                  m_Task.szName, win32::Utf8ToGbk(m_Settings.programFolder + "/" + kInstallFolderName).c_str());
    return text;
}

void CDownLoadMission::ReportUnpacked(int number)
{
    // Cancel sets the token under the same lock: a cancelled mission never enters its room.
    std::lock_guard<std::mutex> guard(m_CancelLock);
    if (!m_Thread.CancelToken().IsCancelled())
        m_pReports->Post(WM_DOWNLOAD_PACKAGE_UNPACKED, static_cast<WPARAM>(number), static_cast<LPARAM>(m_dwExtra));
}

bool CDownLoadMission::RunInstaller(int file, const std::string& path)
{
    const std::string shownPath = win32::Utf8ToGbk(path);
    if (!m_Settings.runNativeInstallers) {
        Skarn::Logger::Instance().LogFormat("download: %s was not run (running downloaded installers is off)",
                                            shownPath.c_str());
        SetInstallNote(Format("安装程序已下载到%s，请确认其来源后手动运行。", shownPath));
        return false;
    }
    // The program judged above is the one started: through its descriptor, not its name.
    ::fchmod(file, 0700);
    win32::CChildProcess process;
    if (!process.Start(("/proc/self/fd/" + std::to_string(file)).c_str(), {})) {
        ReportLastError("CDownLoadMission start installer", static_cast<DWORD>(errno));
        SetInstallNote(Format("%s的安装程序无法启动。", m_Task.szName));
        return false;
    }
    // Waits for the installer, but lets a cancel or shut-down stop the waiting (the installer
    // itself is left to finish).
    while (process.Wait(200) == win32::CChildProcess::WaitResult::TimedOut) {
        if (m_Thread.CancelToken().IsCancelled()) {
            process.Close();
            return false;
        }
    }
    // Ran: like an installed package, it is not kept to be taken for the server's file.
    m_Thread.RemoveTarget();
    return true;
}
