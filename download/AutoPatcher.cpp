#include "download/AutoPatcher.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "download/ContainedFolder.h"
#include "download/Descriptor.h"
#include "download/LateWork.h"
#include "foundation/ConfigFile.h"
#include "foundation/PathParts.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/SignalStack.h"
#include "platform/win32/Folders.h"
#include "platform/win32/Process.h"

namespace {

constexpr const char* kStagingName = "downLoadFile";
constexpr const char* kHttpAgent = "TavrinPlatformAutoPatch";
// A server that sends nothing for this long is given up (the try fails).
constexpr DWORD kReceiveTimeoutMs = 60000;

std::atomic<CAutoPatcher*> g_pInstance{nullptr};

std::string CurrentFolder()
{
    char cwd[4096];
    return ::getcwd(cwd, sizeof cwd) ? cwd : ".";
}

// Copies the file at `relative` of the held folder `from` (a plain file of the user's, not
// reached through a link) to `relativeTo` of the held folder `to`. The copy has the file's
// permissions, never more than 0755: what is the user's alone stays so.
bool CopyInto(CContainedFolder& from, const std::string& relative, CContainedFolder& to, const std::string& relativeTo)
{
    const CFd in(from.OpenFile(relative));
    struct stat info {};
    if (!in.IsOpen() || ::fstat(in.Get(), &info) != 0) {
        Skarn::Logger::Instance().LogFormat("AutoPatch: %s/%s is no plain file of the user's (%s); not copied",
                                            from.Root().c_str(), relative.c_str(), std::strerror(from.LastError()));
        return false;
    }
    std::unique_ptr<CContainedFile> out = to.CreateFile(relativeTo);
    bool ok = out != nullptr;
    char buffer[65536];
    for (ssize_t n; ok && (n = ::read(in.Get(), buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0 && out->Write(buffer, static_cast<std::size_t>(n));
    }
    return ok && out->Commit(info.st_mode & 0755);
}

}  // namespace

class CAutoPatcher::Work : public std::enable_shared_from_this<Work> {
public:
    Work();

    bool CompareLists();
    bool Start();
    void Cancel();
    // Waits until the worker has ended, at most `waitMs` (INFINITE: without a bound); true
    // when it is not running.
    bool WaitFor(DWORD waitMs);
    bool IsFinished() const { return m_bFinished; }
    void GetProgress(tagDownLoadStatus* status) const;
    DWORD GetState() const { return m_dwState; }
    DWORD GetError() const { return m_dwError; }
    DWORD GetTotalBytes() const { return m_dwTotalBytes; }
    DWORD GetDoneBytes() const { return m_Fetcher.GetTotalRead(); }
    std::string GetMessage() const;
    std::vector<std::pair<int, std::string>> GetPendingPackages() const;
    bool RunLoader();
    CHttpFetcher& Fetcher() { return m_Fetcher; }

private:
    bool ReadSettings();
    bool LoadLocalList();
    // Fetches into the staging folder at `relative`; false unless the body is complete and
    // its length within the bounds (the list's own bound, or a file's length in the list).
    bool FetchToFile(const std::string& url, const std::string& relative, std::uint64_t minBytes,
                     std::uint64_t maxBytes);
    bool FetchFtp(const std::string& url, const BodySink& sink, std::uint64_t maxBytes);
    void PatchThread();
    void DownloadFiles();
    // Copies the file fetched to `relative` of the staging folder to its target, and removes it.
    bool PlaceFile(const std::string& relative, const CPatchEntry& entry);
    void SetMessage(const char* format, const std::string& argument);
    // Empties the staging folder held and removes what stands at its name.
    void RemoveStaging();
    // The staging folder, held from its making until RemoveStaging: made when missing,
    // reached through the work folder without following a link (a link or a file at its
    // name is removed, never followed). Null when it cannot be, or is not the user's.
    CContainedFolder* Staging();

    std::string m_strProgramPath;
    bool m_bFtp = false;
    std::string m_strUrlRoot, m_strFtpSite, m_strFtpUser, m_strFtpPassword;
    std::string m_strWorkFolder;  // native, for what is told
    // The work folder, opened once: every file of the patch is reached through it.
    std::unique_ptr<CContainedFolder> m_Work;
    std::unique_ptr<CContainedFolder> m_Staging;
    std::string m_strRemoteListUrl;
    // Relative names (CheckEntryName): the new list in the staging folder, the local list in
    // the work folder; "" when refused.
    std::string m_strDownloadList, m_strLocalList;
    std::string m_strUrlSuffix;
    std::string m_strLoader;
    bool m_bListReplaced = false;
    std::vector<CPatchEntry> m_DownloadList;
    std::map<std::string, std::size_t, CPatchNameLess> m_LocalTable;  // file name -> index in the local list
    std::vector<CPatchEntry> m_FailedList;
    std::vector<CPatchEntry> m_LocalList;
    std::atomic<DWORD> m_dwTotalBytes{0};
    CHttpFetcher m_Fetcher;
    std::atomic<DWORD> m_dwState{0};
    std::atomic<DWORD> m_dwError{0};
    std::atomic<bool> m_bCancel{false};
    std::atomic<bool> m_bFinished{false};
    mutable std::mutex m_Lock;  // the message and the pending packages
    std::vector<std::pair<int, std::string>> m_PendingPackages;
    std::string m_strMessage;
    std::mutex m_RunLock;  // whether the worker runs
    std::condition_variable m_Ended;
    bool m_bRunning = false;
};

CAutoPatcher::CAutoPatcher() : m_work(std::make_shared<Work>())
{
    g_pInstance = this;
}

CAutoPatcher::~CAutoPatcher()
{
    m_work->Cancel();
    if (!m_work->WaitFor(kStopWaitMs)) {
        Skarn::Logger::Instance().LogFormat("AutoPatch: the worker is still busy after %u ms; it ends by itself",
                                            static_cast<unsigned>(kStopWaitMs));
        // Held (as its thread holds it) and waited for at the process's end, for a bounded time.
        AdoptLateWork(m_work, [work = m_work.get()] { return !work->WaitFor(0); });
    }
    CAutoPatcher* self = this;
    g_pInstance.compare_exchange_strong(self, nullptr);
}

CAutoPatcher* CAutoPatcher::GetInstance() { return g_pInstance; }
bool CAutoPatcher::CompareLists() { return m_work->CompareLists(); }
bool CAutoPatcher::Start() { return m_work->Start(); }
void CAutoPatcher::Cancel() { m_work->Cancel(); }
void CAutoPatcher::Wait() { m_work->WaitFor(INFINITE); }
bool CAutoPatcher::IsFinished() const { return m_work->IsFinished(); }
void CAutoPatcher::GetProgress(tagDownLoadStatus* status) const { m_work->GetProgress(status); }
DWORD CAutoPatcher::GetState() const { return m_work->GetState(); }
DWORD CAutoPatcher::GetError() const { return m_work->GetError(); }
DWORD CAutoPatcher::GetTotalBytes() const { return m_work->GetTotalBytes(); }
DWORD CAutoPatcher::GetDoneBytes() const { return m_work->GetDoneBytes(); }
std::string CAutoPatcher::GetMessage() const { return m_work->GetMessage(); }
std::vector<std::pair<int, std::string>> CAutoPatcher::GetPendingPackages() const
{
    return m_work->GetPendingPackages();
}
bool CAutoPatcher::RunLoader() { return m_work->RunLoader(); }
CHttpFetcher& CAutoPatcher::Fetcher() { return m_work->Fetcher(); }

CAutoPatcher::Work::Work()
{
    char self[4096] = {};
    win32::GetModuleFileNameA(nullptr, self, sizeof self);
    m_strProgramPath = self;
    m_strWorkFolder = CurrentFolder();
    m_Work = std::make_unique<CContainedFolder>(m_strWorkFolder);
    m_Fetcher.SetReceiveTimeout(kReceiveTimeoutMs);
    if (!ReadSettings())
        Skarn::Logger::Instance().LogMsg("AutoPatch.ini: settings missing");
    LoadLocalList();
}

bool CAutoPatcher::Work::ReadSettings()
{
    CConfigFile config;
    if (!config.Load("AutoPatch.ini") || !config.SelectSection("main"))
        return false;
    m_bFtp = config.GetInt("FtpDownload") != 0;
    if (config.SelectSection("Loader"))
        m_strLoader = config.GetString("LoadExe");
    if (!config.SelectSection(m_bFtp ? "Ftp" : "Http"))
        return false;
    m_strUrlRoot = config.GetString("URLRoot");
    if (m_bFtp) {
        m_strFtpSite = config.GetString("FtpSite");
        m_strFtpUser = config.GetString("FtpUsername");
        m_strFtpPassword = config.GetString("FtpPassword");
    }
    m_strRemoteListUrl = m_strUrlRoot + "/" + config.GetString("RemoteListFile");
    const auto below = [](const char* key, const std::string& name) {
        std::string why;
        std::string relative = CheckEntryName(name, false, &why);
        if (relative.empty())
            Skarn::Logger::Instance().LogFormat("AutoPatch.ini: %s \"%s\" refused: %s", key, name.c_str(), why.c_str());
        return relative;
    };
    m_strLocalList = below("LocalListFile", config.GetString("LocalListFile"));  // in the work folder
    m_strDownloadList = below("DownloadListFile", config.GetString("DownloadListFile"));  // in the staging folder
    return true;
}

bool CAutoPatcher::Work::LoadLocalList()
{
    m_LocalList.clear();
    m_LocalTable.clear();
    if (m_strLocalList.empty() || !ReadPatchList(*m_Work, m_strLocalList, m_LocalList))
        return false;
    for (std::size_t i = 0; i < m_LocalList.size(); ++i)
        m_LocalTable.emplace(m_LocalList[i].szFileName, i);
    return true;
}

void CAutoPatcher::Work::SetMessage(const char* format, const std::string& argument)
{
    char text[1024];
    std::snprintf(text, sizeof text, format, argument.c_str());
    Skarn::Logger::Instance().LogFormat("AutoPatch: %s", text);
    std::lock_guard<std::mutex> guard(m_Lock);
    m_strMessage = text;
}

std::string CAutoPatcher::Work::GetMessage() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_strMessage;
}

std::vector<std::pair<int, std::string>> CAutoPatcher::Work::GetPendingPackages() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_PendingPackages;
}

void CAutoPatcher::Work::RemoveStaging()
{
    // What the held folder still holds goes through it, wherever it lies now; then, through
    // the work folder's descriptor, what stands at its name: a link is removed, never
    // followed, and nothing of another user's or on another file system goes.
    if (m_Staging && m_Staging->IsOpen())
        for (const std::string& name : FolderNames(m_Staging->Descriptor()))
            RemoveTreeAt(m_Staging->Descriptor(), name);
    m_Staging.reset();
    if (m_Work->IsOpen())
        RemoveTreeAt(m_Work->Descriptor(), kStagingName);
}

CContainedFolder* CAutoPatcher::Work::Staging()
{
    if (m_Staging)
        return m_Staging.get();
    if (!m_Work->IsOpen())
        return nullptr;
    const int work = m_Work->Descriptor();
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        ::mkdirat(work, kStagingName, 0700);
        fd = ::openat(work, kStagingName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && (errno == ENOTDIR || errno == ELOOP))
            RemoveTreeAt(work, kStagingName);
    }
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid())
        m_Staging = std::make_unique<CContainedFolder>(fd, m_strWorkFolder + "/" + kStagingName);
    else
        Skarn::Logger::Instance().LogFormat("AutoPatch: the staging folder %s/%s cannot be used", m_strWorkFolder.c_str(),
                                            kStagingName);
    if (fd >= 0)
        ::close(fd);
    return m_Staging.get();
}

bool CAutoPatcher::Work::FetchToFile(const std::string& url, const std::string& relative, std::uint64_t minBytes,
                              std::uint64_t maxBytes)
{
    // The body goes straight into the staging file, which takes the name only when the
    // whole answer was right: a status of 200 and a length the list allows.
    CContainedFolder* staging = Staging();
    std::unique_ptr<CContainedFile> out = staging ? staging->CreateFile(relative) : nullptr;
    if (!out)
        return false;
    std::uint64_t received = 0;
    BodySink sink = [&](const char* data, std::size_t size) {
        received += size;
        return out->Write(data, size);
    };
    if (m_bFtp) {
        if (!FetchFtp(url, sink, maxBytes))
            return false;
    } else {
        if (!m_Fetcher.GetUrlToSink(url + m_strUrlSuffix, sink, maxBytes, kHttpAgent))
            return false;
        // An error page is no file.
        if (m_Fetcher.GetStatusCode() != 200)
            return false;
    }
    return received >= minBytes && out->Commit();
}

bool CAutoPatcher::Work::FetchFtp(const std::string& url, const BodySink& sink, std::uint64_t maxBytes)
{
    // The connection is made for each file, so the list can be fetched before the run too.
    Inet::RequestOptions options;
    options.allowFtp = true;
    options.agent = "Doralin游戏中心";
    options.userName = m_strFtpUser;
    options.password = m_strFtpPassword;
    options.receiveTimeoutMs = m_Fetcher.GetReceiveTimeout();
    SetTryBounds(options);
    std::string path = url;
    if (path.empty() || path.front() != '/')
        path = "/" + path;
    Inet::CInternetRequest request;
    if (!request.Open("ftp://" + m_strFtpSite + path, options, &m_Fetcher.CancelToken()))
        return false;
    std::uint64_t announced = 0;
    if (request.GetContentLength(announced) && announced > maxBytes)
        return false;
    char buffer[65536];
    std::uint64_t total = 0;
    long n;
    while ((n = request.Read(buffer, sizeof buffer)) > 0) {
        const std::size_t size = static_cast<std::size_t>(n);
        if (size > maxBytes - total || !sink(buffer, size))
            return false;
        total += size;
        m_Fetcher.AddTotalRead(static_cast<DWORD>(n));
    }
    return n == 0;
}

bool CAutoPatcher::Work::CompareLists()
{
    m_dwState = kDownLoadConnecting;
    m_bListReplaced = false;
    m_DownloadList.clear();
    if (!m_strDownloadList.empty() && FetchToFile(m_strRemoteListUrl, m_strDownloadList, 1, kMaxPatchListBytes) &&
        ReadPatchList(*Staging(), m_strDownloadList, m_DownloadList)) {
        std::vector<CPatchEntry> kept;
        std::uint64_t total = 0;
        for (const CPatchEntry& remote : m_DownloadList) {
            auto it = m_LocalTable.find(remote.szFileName);
            if (it != m_LocalTable.end()) {
                const CPatchEntry& local = m_LocalList[it->second];
                if (strcasecmp(local.szStamp, remote.szStamp) == 0 && local.dwSize == remote.dwSize)
                    continue;
            }
            kept.push_back(remote);
            total += remote.dwSize;
        }
        m_DownloadList = std::move(kept);
        m_dwTotalBytes = static_cast<DWORD>(std::min<std::uint64_t>(total, 0xFFFFFFFFu));
        if (!m_DownloadList.empty()) {
            m_Fetcher.SetTotalRead(0);
            return true;
        }
    }
    RemoveStaging();
    return false;
}

bool CAutoPatcher::Work::Start()
{
    std::lock_guard<std::mutex> guard(m_RunLock);
    if (m_bRunning)
        return false;
    m_bFinished = false;
    try {
        // The worker holds what it works on: a patcher that goes first leaves it behind.
        std::thread([work = shared_from_this()] { work->PatchThread(); }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    m_bRunning = true;
    return true;
}

void CAutoPatcher::Work::Cancel()
{
    m_bCancel = true;
    m_Fetcher.CancelToken().Cancel();
}

bool CAutoPatcher::Work::WaitFor(DWORD waitMs)
{
    std::unique_lock<std::mutex> guard(m_RunLock);
    auto ended = [this] { return !m_bRunning; };
    if (waitMs == INFINITE)
        m_Ended.wait(guard, ended);
    else
        m_Ended.wait_for(guard, std::chrono::milliseconds(waitMs), ended);
    return !m_bRunning;
}

void CAutoPatcher::Work::PatchThread()
{
    win32::EnsureSignalStack();  // where the crash filter reports from on this thread
    DownloadFiles();
    RemoveStaging();
    m_dwState = m_bListReplaced ? kDownLoadSucceeded : kDownLoadFailed;
    m_bFinished = true;
    {
        std::lock_guard<std::mutex> guard(m_RunLock);
        m_bRunning = false;
    }
    m_Ended.notify_all();
}

bool CAutoPatcher::Work::PlaceFile(const std::string& relative, const CPatchEntry& entry)
{
    std::string why;
    std::string target = CheckEntryName(entry.szTargetPath, false, &why);
    if (target.empty()) {
        Skarn::Logger::Instance().LogFormat("AutoPatch: target \"%s\" refused: %s", entry.szTargetPath, why.c_str());
        return false;
    }
    CContainedFolder* staging = Staging();
    if (staging == nullptr)
        return false;
    const bool ok = CopyInto(*staging, relative, *m_Work, target);
    staging->RemoveFile(relative);
    if (ok)
        std::printf("移动成功\n");
    return ok;
}

void CAutoPatcher::Work::DownloadFiles()
{
    m_dwState = kDownLoadCopying;
    m_FailedList.clear();
    bool packageMet = false;
    for (const CPatchEntry& entry : m_DownloadList) {
        if (m_bCancel)
            return;
        if (m_LocalList.size() >= kMaxPatchEntries && m_LocalTable.count(entry.szFileName) == 0) {
            // The list could not record it: a longer list would no longer be read.
            Skarn::Logger::Instance().LogFormat("AutoPatch: file \"%s\" not fetched: the local list is full",
                                                entry.szFileName);
            SetMessage("%s failed.", entry.szFileName);
            m_FailedList.push_back(entry);
            continue;
        }
        std::string why;
        const std::string relative = CheckEntryName(entry.szFileName, false, &why);
        const std::string url = m_strUrlRoot + "/" + NormalizePath(entry.szFileName);
        bool fetched = false;
        if (relative.empty())
            Skarn::Logger::Instance().LogFormat("AutoPatch: file \"%s\" refused: %s", entry.szFileName, why.c_str());
        for (int i = 0; !relative.empty() && i < kTries && !fetched && !m_bCancel; ++i)
            fetched = FetchToFile(url, relative, entry.dwSize, entry.dwSize);
        if (m_bCancel)
            return;
        if (!fetched) {
            SetMessage("%s failed.", entry.szFileName);
            m_FailedList.push_back(entry);
            continue;
        }
        SetMessage("%s ok.", entry.szFileName);
        if (entry.dwType == 1) {
            // How a downloaded resource package is merged into the installed one is not
            // settled: the package is recorded and the pass ends without taking the list over.
            std::string package = CheckEntryName(entry.szPackagePath, false);
            std::lock_guard<std::mutex> guard(m_Lock);
            m_PendingPackages.emplace_back(static_cast<int>(m_PendingPackages.size()),
                                           package.empty() ? std::string() : m_strWorkFolder + "/" + package);
            packageMet = true;
            break;
        }
        if (!PlaceFile(relative, entry)) {
            SetMessage("%s failed.", entry.szFileName);
            m_FailedList.push_back(entry);
            continue;
        }
        auto it = m_LocalTable.find(entry.szFileName);
        if (it != m_LocalTable.end()) {
            m_LocalList[it->second] = entry;
        } else {
            m_LocalTable.emplace(entry.szFileName, m_LocalList.size());
            m_LocalList.push_back(entry);
        }
    }
    CContainedFolder* staging = Staging();
    if (!packageMet) {
        if (!m_FailedList.empty()) {
            m_dwError = 1;
            SetMessage("%s", "存在下载失败的文件，更新失败.");
        } else {
            if (staging == nullptr || m_strLocalList.empty() ||
                !CopyInto(*staging, m_strDownloadList, *m_Work, m_strLocalList)) {
                m_dwError = 1;
                SetMessage("%s", "新版列表文件覆盖该失败.");
            } else {
                SetMessage("%s", "新版列表文件覆盖成功.");
            }
            m_bListReplaced = true;
        }
    }
    if (staging != nullptr)
        staging->RemoveFile(m_strDownloadList);
    if (!WritePatchList(*m_Work, m_strLocalList, m_LocalList))
        m_dwError = 1;
}

void CAutoPatcher::Work::GetProgress(tagDownLoadStatus* status) const
{
    // Here 1 KB is 1000 bytes.
    FormatDownLoadStatus(m_dwState, GetDoneBytes(), m_dwTotalBytes, m_dwError, 1000, status);
}

bool CAutoPatcher::Work::RunLoader()
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : m_strLoader + " ") {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (words.empty())
        return false;
    std::string program = words.front();
    if (!IsPathSeparator(program.front()))
        program = win32::Utf8ToGbk(m_strWorkFolder) + "/" + program;
    win32::CChildProcess process;
    if (!process.Start(program.c_str(), std::vector<std::string>(words.begin() + 1, words.end())))
        return false;
    process.Close();
    return true;
}
