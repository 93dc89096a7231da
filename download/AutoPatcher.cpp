#include "download/AutoPatcher.h"

#include <cstring>
#include <filesystem>
#include <strings.h>
#include <unistd.h>

#include "download/ContainedFolder.h"
#include "foundation/ConfigFile.h"
#include "foundation/PathParts.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/SignalStack.h"
#include "platform/win32/Folders.h"
#include "platform/win32/NativePath.h"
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

// Copies a file below the work folder into another place below it.
bool CopyInto(CContainedFolder& folder, const std::string& from, const std::string& relativeTo)
{
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in)
        return false;
    std::string why;
    std::unique_ptr<CContainedFile> out = folder.CreateFile(relativeTo, &why);
    bool ok = out != nullptr;
    char buffer[65536];
    std::size_t n;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        ok = out->Write(buffer, n);
    ok = ok && !std::ferror(in);
    std::fclose(in);
    return ok && out->Commit();
}

}  // namespace

CAutoPatcher::CAutoPatcher()
{
    g_pInstance = this;
    char self[4096] = {};
    win32::GetModuleFileNameA(nullptr, self, sizeof self);
    m_strProgramPath = self;
    m_strWorkFolder = CurrentFolder();
    m_Fetcher.SetReceiveTimeout(kReceiveTimeoutMs);
    if (!ReadSettings())
        Skarn::Logger::Instance().LogMsg("AutoPatch.ini: settings missing");
    LoadLocalList();
}

CAutoPatcher::~CAutoPatcher()
{
    Cancel();
    Wait();
    CAutoPatcher* self = this;
    g_pInstance.compare_exchange_strong(self, nullptr);
}

CAutoPatcher* CAutoPatcher::GetInstance() { return g_pInstance; }

bool CAutoPatcher::ReadSettings()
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
    m_strLocalListPath = m_strWorkFolder + "/" + win32::ToNativePath(config.GetString("LocalListFile"));
    m_strRemoteListUrl = m_strUrlRoot + "/" + config.GetString("RemoteListFile");
    m_strDownloadListPath = win32::ToNativePath(config.GetString("DownloadListFile"));  // below the staging folder
    return true;
}

bool CAutoPatcher::LoadLocalList()
{
    m_LocalList.clear();
    m_LocalTable.clear();
    if (m_strLocalListPath.empty() || !ReadPatchList(m_strLocalListPath, m_LocalList))
        return false;
    for (std::size_t i = 0; i < m_LocalList.size(); ++i)
        m_LocalTable.emplace(m_LocalList[i].szFileName, i);
    return true;
}

void CAutoPatcher::SetMessage(const char* format, const std::string& argument)
{
    char text[1024];
    std::snprintf(text, sizeof text, format, argument.c_str());
    Skarn::Logger::Instance().LogFormat("AutoPatch: %s", text);
    std::lock_guard<std::mutex> guard(m_Lock);
    m_strMessage = text;
}

std::string CAutoPatcher::GetMessage() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_strMessage;
}

std::vector<std::pair<int, std::string>> CAutoPatcher::GetPendingPackages() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_PendingPackages;
}

void CAutoPatcher::RemoveStaging()
{
    std::error_code ignored;
    // remove_all does not follow links out of the folder.
    std::filesystem::remove_all(m_strWorkFolder + "/" + kStagingName, ignored);
}

bool CAutoPatcher::FetchToFile(const std::string& url, const std::string& relative, std::uint64_t minBytes,
                              std::uint64_t maxBytes)
{
    // The body goes straight into the staging file, which takes the name only when the
    // whole answer was right: a status of 200 and a length the list allows.
    CContainedFolder staging(m_strWorkFolder + "/" + kStagingName);
    std::unique_ptr<CContainedFile> out = staging.CreateFile(relative);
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

bool CAutoPatcher::FetchFtp(const std::string& url, const BodySink& sink, std::uint64_t maxBytes)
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

bool CAutoPatcher::CompareLists()
{
    m_dwState = kDownLoadConnecting;
    m_bListReplaced = false;
    m_DownloadList.clear();
    std::string listRelative = CheckEntryName(m_strDownloadListPath, true);
    if (!listRelative.empty() && FetchToFile(m_strRemoteListUrl, listRelative, 1, kMaxPatchListBytes) &&
        ReadPatchList(m_strWorkFolder + "/" + kStagingName + "/" + listRelative, m_DownloadList)) {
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

bool CAutoPatcher::Start()
{
    if (m_Thread.joinable())
        return false;
    m_bFinished = false;
    m_Thread = std::thread([this] { PatchThread(); });
    return true;
}

void CAutoPatcher::Cancel()
{
    m_bCancel = true;
    m_Fetcher.CancelToken().Cancel();
}

void CAutoPatcher::Wait()
{
    if (m_Thread.joinable())
        m_Thread.join();
}

void CAutoPatcher::PatchThread()
{
    win32::EnsureSignalStack();  // where the crash filter reports from on this thread
    DownloadFiles();
    RemoveStaging();
    m_dwState = m_bListReplaced ? kDownLoadSucceeded : kDownLoadFailed;
    m_bFinished = true;
}

bool CAutoPatcher::PlaceFile(const std::string& staged, const CPatchEntry& entry)
{
    std::string why;
    std::string target = CheckEntryName(entry.szTargetPath, false, &why);
    if (target.empty()) {
        Skarn::Logger::Instance().LogFormat("AutoPatch: target \"%s\" refused: %s", entry.szTargetPath, why.c_str());
        return false;
    }
    CContainedFolder work(m_strWorkFolder);
    bool ok = CopyInto(work, staged, target);
    ::unlink(staged.c_str());
    if (ok)
        std::printf("移动成功\n");
    return ok;
}

void CAutoPatcher::DownloadFiles()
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
        const std::string staged = m_strWorkFolder + "/" + kStagingName + "/" + relative;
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
        if (!PlaceFile(staged, entry)) {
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
    const std::string downloadList = m_strWorkFolder + "/" + kStagingName + "/" + m_strDownloadListPath;
    if (!packageMet) {
        if (!m_FailedList.empty()) {
            m_dwError = 1;
            SetMessage("%s", "存在下载失败的文件，更新失败.");
        } else {
            std::error_code error;
            std::filesystem::copy_file(downloadList, m_strLocalListPath,
                                       std::filesystem::copy_options::overwrite_existing, error);
            if (error) {
                m_dwError = 1;
                SetMessage("%s", "新版列表文件覆盖该失败.");
            } else {
                SetMessage("%s", "新版列表文件覆盖成功.");
            }
            m_bListReplaced = true;
        }
    }
    ::unlink(downloadList.c_str());
    if (!WritePatchList(m_strLocalListPath, m_LocalList))
        m_dwError = 1;
}

void CAutoPatcher::GetProgress(tagDownLoadStatus* status) const
{
    // Here 1 KB is 1000 bytes.
    FormatDownLoadStatus(m_dwState, GetDoneBytes(), m_dwTotalBytes, m_dwError, 1000, status);
}

bool CAutoPatcher::RunLoader()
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
