#include "download/DownLoadThread.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "download/ContainedFolder.h"
#include "download/DownLoadMission.h"
#include "download/DownLoadServers.h"
#include "download/HttpFetcher.h"
#include "download/KeptPackage.h"
#include "download/PackageFile.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/AtomicFile.h"
#include "platform/win32/Folders.h"
#include "platform/win32/NativePath.h"

namespace {

constexpr std::uint32_t kReceiveTimeoutMs = 60000;
constexpr std::size_t kMinimumAnswer = 22;
constexpr std::size_t kMaxPath = 4095;

// The URL with the host part (between "//" and the next "/") of the first server replaced
// by `server`, when it is that server; the URL as it stands otherwise.
std::string SubstituteServer(const std::string& url, const std::string& first, const std::string& server)
{
    std::size_t hostStart = url.find("//");
    if (hostStart == std::string::npos || first.empty())
        return url;
    hostStart += 2;
    std::size_t hostEnd = url.find('/', hostStart);
    if (hostEnd == std::string::npos)
        hostEnd = url.size();
    if (url.compare(hostStart, hostEnd - hostStart, first) != 0)
        return url;
    return url.substr(0, hostStart) + server + url.substr(hostEnd);
}

// Reads until `size` bytes or the end of the body; -1 on failure.
long ReadFull(Inet::CInternetRequest& request, char* buffer, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        long n = request.Read(buffer + got, size - got);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

bool LooksLikeErrorPage(const char* block, std::size_t size)
{
    return (size >= 6 && std::memcmp(block, "<html>", 6) == 0) ||
           (size >= 21 && std::memcmp(block, "<!DOCTYPE HTML PUBLIC", 21) == 0);
}

// The six letters or digits that make a try's temporary name unique. (The name is made with
// O_EXCL in the held folder: it need not be hard to guess.)
std::string UniqueLetters()
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string letters(6, '\0');
    for (char& letter : letters)
        letter = kLetters[pick(random)];
    return letters;
}

// Whether `name` is a temporary file of a try: "<file>.XXXXXX.DTM" (UniqueLetters).
bool IsTryTemporary(std::string_view name)
{
    constexpr std::size_t kUnique = 6;
    constexpr std::size_t kTail = 1 + kUnique + 4;  // ".XXXXXX.DTM"
    if (name.size() <= kTail || name.compare(name.size() - 4, 4, ".DTM") != 0 || name[name.size() - kTail] != '.')
        return false;
    for (std::size_t i = name.size() - kTail + 1; i < name.size() - 4; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// Removes the temporary files in the folder of `target`, open in `at`, that no try holds:
// those of tries that were killed or crashed, in this lobby or another, whatever file they
// fetched (a game's leftovers must not fill the folder for another game). A try holds its
// file's lock while it writes, so a file whose lock can be taken has no writer left.
void RemoveAbandonedTemporaries(int at, const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    for (const std::string& path : win32::RemoveUnheldFilesAt(at, folder, IsTryTemporary))
        Skarn::Logger::Instance().LogFormat("download: removed %s, left by a try that did not end", path.c_str());
}

}  // namespace

CDownLoadThread::CDownLoadThread() = default;

CDownLoadThread::~CDownLoadThread()
{
    m_Cancel.Cancel();
    StopThread(INFINITE);
}

bool CDownLoadThread::HoldFolder()
{
    if (!m_Folder.IsOpen())
        m_Folder = CFd(OpenOwnFolderOf(m_szTarget, &m_szLeaf));
    return m_Folder.IsOpen();
}

bool CDownLoadThread::SetTask(tagDownLoadTask* task, CDownLoadMission* mission)
{
    m_pTask = task;
    m_pMission = mission;
    return true;
}

std::string CDownLoadThread::GetFilePath() const
{
    Brannic::CThreadLockHandle guard(&m_Lock);
    return m_szFilePath;
}

void CDownLoadThread::SetState(DWORD state, DWORD addBytes)
{
    Brannic::CThreadLockHandle guard(&m_Lock);
    m_dwState = state;
    m_dwDoneBytes += addBytes;
}

bool CDownLoadThread::Cancel(DWORD waitMs)
{
    m_Cancel.Cancel();
    return StopThread(waitMs);
}

void CDownLoadThread::GetStatus(tagDownLoadStatus* status)
{
    Brannic::CThreadLockHandle guard(&m_Lock);
    FormatDownLoadStatus(m_dwState, m_dwDoneBytes, m_dwTotalBytes, m_dwError, 1024, status);
}

std::string CDownLoadThread::TargetPath(const tagDownLoadTask& task)
{
    std::string folder = win32::ToNativePath(task.szFolder);
    if (folder.empty()) {
        char cwd[4096];
        folder = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
    }
    return std::filesystem::path(folder + "/" + win32::ToNativePath(task.szFileName)).lexically_normal().string();
}

bool CDownLoadThread::OnThreadStart()
{
    m_dwStartTick = Now();
    m_bConcluded = false;
    m_bStartReported = false;
    m_nFolderError = 0;
    m_dwError = 0;
    SetState(kDownLoadConnecting);
    m_Folder = CFd();  // the last run's
    m_Finished = CFd();
    m_KeptFile = CFd();
    if (PrepareTarget()) {
        if (HoldFolder())
            RemoveAbandonedTemporaries(m_Folder.Get(), m_szTarget);
        ExamineKeptPackage();
        OpenNextServer();
    }
    return true;
}

bool CDownLoadThread::PrepareTarget()
{
    m_Urls.clear();
    m_nNextUrl = 0;
    std::string folder = win32::ToNativePath(m_pTask->szFolder);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    win32::CreateFolderPath(folder);
    // The file name comes from a server's game list: it must stay one plain name.
    std::string why;
    std::string fileName = CheckEntryName(m_pTask->szFileName, false, &why);
    if (fileName.empty() || fileName.find('/') != std::string::npos) {
        Skarn::Logger::Instance().LogFormat("download: the file name \"%s\" is refused: %s", m_pTask->szFileName,
                                            fileName.empty() ? why.c_str() : "not a plain name");
        return false;
    }
    m_szTarget = folder + "/" + fileName;
    // Room for the temporary name's ".XXXXXX.DTM".
    if (m_szTarget.size() + 11 > kMaxPath)
        return false;

    std::vector<std::string> servers = GetDownLoadServers();
    if (servers.empty())
        m_Urls.push_back(m_pTask->szUrl);
    for (const std::string& server : servers)
        m_Urls.push_back(SubstituteServer(m_pTask->szUrl, servers.front(), server));
    return true;
}

void CDownLoadThread::ExamineKeptPackage()
{
    m_bProven = false;
    if (!m_pMission->InstallsPackage() || !m_Folder.IsOpen())
        return;
    switch (CheckKeptPackage(m_Folder.Get(), m_szLeaf, m_szTarget, &m_Proof, &m_KeptFile,
                             [this] { return m_Cancel.IsCancelled() || IsStopRequested(); })) {
    case CKeptCheck::None:
        break;
    case CKeptCheck::Stale:
        RemoveTarget();
        break;
    case CKeptCheck::Proven:
        m_bProven = true;
        break;
    }
}

void CDownLoadThread::OpenNextServer()
{
    m_bOpened = false;
    m_bKept = false;
    Inet::RequestOptions options;
    options.receiveTimeoutMs = kReceiveTimeoutMs;
    options.clock = m_pClock;
    SetTryBounds(options);
    char block[kBlockSize];
    while (m_nNextUrl < m_Urls.size()) {
        const std::string& url = m_Urls[m_nNextUrl++];
        if (m_Cancel.IsCancelled() || IsStopRequested())
            break;
        {
            Brannic::CThreadLockHandle guard(&m_Lock);
            m_szFilePath.clear();
            m_dwDoneBytes = 0;
        }
        m_dwTotalBytes = 0;
        m_dwLastBytes = 0;
        // The kept package's server is asked whether its file is still the one kept.
        const bool conditional = m_bProven && Inet::EncodeUrlBytes(url) == m_Proof.url;
        options.headers = conditional ? ConditionalHeaders(m_Proof) : std::vector<std::string>();
        if (!m_Request.Open(url, options, &m_Cancel)) {
            Skarn::Logger::Instance().LogFormat("download: %s: %s", url.c_str(), m_Request.GetErrorText().c_str());
            continue;
        }
        long n = 0;
        if (conditional && m_Request.GetStatusCode() == 304) {
            if (m_Request.GetEffectiveUrl() != m_Proof.from) {
                // Redirected elsewhere than the kept file came from: not the same file's answer.
                // The same URL is asked again, without the condition.
                Skarn::Logger::Instance().LogFormat("download: %s: not modified, but answered from another place",
                                                    url.c_str());
                m_Proof.url.clear();
                --m_nNextUrl;
                m_Request.Close();
                continue;
            }
            Skarn::Logger::Instance().LogFormat("download: %s is installed from the copy already downloaded",
                                                m_pTask->szFileName);
            m_Request.Close();
            m_bKept = true;
            m_dwTotalBytes = static_cast<DWORD>(m_Proof.length);
            n = static_cast<long>(m_Proof.length);
        } else {
            n = ReadFull(m_Request, block, sizeof block);
            std::uint64_t length = 0;
            // A file comes with a success status (2xx): a 304 answers only a conditional request
            // and has no body, any other status is a redirect not followed or an error page.
            const long status = m_Request.GetStatusCode();
            const bool accepted = n >= static_cast<long>(kMinimumAnswer) &&
                                  !LooksLikeErrorPage(block, static_cast<std::size_t>(n)) &&
                                  m_Request.GetContentLength(length) && length <= 0xFFFFFFFFu && status >= 200 &&
                                  status < 300;
            if (!accepted) {
                m_Request.Close();
                continue;
            }
            m_dwTotalBytes = static_cast<DWORD>(length);
            if (m_bProven) {
                // The server sends a file: the kept one is not known to be it any more, and makes
                // room for it.
                Skarn::Logger::Instance().LogFormat("download: %s: the server's file is fetched in place of the "
                                                    "one kept",
                                                    m_pTask->szFileName);
                RemoveTarget();
                m_KeptFile = CFd();
                m_bProven = false;
            }
            NoteValidators(url, length);
            if (!CreateTempFile() || !WriteBlock(block, static_cast<std::size_t>(n))) {
                // A file that cannot be made or written here is tried again with the next server.
                DiscardTempFile();
                m_Request.Close();
                continue;
            }
        }
        {
            Brannic::CThreadLockHandle guard(&m_Lock);
            m_szFilePath = m_szTarget;
        }
        if (!m_bStartReported) {
            m_bStartReported = true;
            m_pMission->ReportStart();
        }
        SetState(kDownLoadCopying, static_cast<DWORD>(n));
        m_dwLastBytes += static_cast<DWORD>(n);
        m_dwLastTick = Now();
        m_bOpened = true;
        break;
    }
}

bool CDownLoadThread::CreateTempFile()
{
    if (!HoldFolder()) {
        NoteFolderError(errno);
        return false;
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = m_szLeaf + "." + UniqueLetters() + ".DTM";
        const int fd = ::openat(m_Folder.Get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            NoteFolderError(errno);
            return false;
        }
        // Held while this try lives. A cleaner that came between the making and the lock has
        // removed the file: another is made.
        if (!win32::HoldAsWriterAt(fd, m_Folder.Get(), name)) {
            ::close(fd);
            continue;
        }
        // The lock stays with a second descriptor until the file is renamed or removed, so
        // that closing the file (which reports a failed write) does not let a cleaner in.
        const int hold = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (hold < 0) {
            NoteFolderError(errno);
            ::close(fd);
            ::unlinkat(m_Folder.Get(), name.c_str(), 0);
            return false;
        }
        ::fchmod(fd, 0644);
        m_Digest.Reset();
        m_File = fd;
        m_TempHold = hold;
        m_szTempName = std::move(name);
        return true;
    }
    return false;
}

void CDownLoadThread::ReleaseTempFile()
{
    if (m_TempHold >= 0)
        ::close(m_TempHold);
    m_TempHold = -1;
}

void CDownLoadThread::DiscardTempFile()
{
    CloseFile();
    if (!m_szTempName.empty())
        ::unlinkat(m_Folder.Get(), m_szTempName.c_str(), 0);
    m_szTempName.clear();
    ReleaseTempFile();
}

void CDownLoadThread::NoteFolderError(int error)
{
    if (IsFolderRefusal(error) && m_nFolderError == 0)
        m_nFolderError = error;
}

bool CDownLoadThread::Run()
{
    if (!m_bOpened)
        return false;
    if (m_bKept) {
        m_Finished = std::move(m_KeptFile);
        SetState(kDownLoadSucceeded);
        m_dwElapsed = Now() - m_dwStartTick;
        OnConclude();
        return false;
    }
    if (!m_pBuffer)
        m_pBuffer = std::make_unique<char[]>(kReadSize);
    const long n = m_Request.Read(m_pBuffer.get(), kReadSize);
    if (n > 0) {
        if (!WriteBlock(m_pBuffer.get(), static_cast<std::size_t>(n))) {
            m_dwError = kErrorFile;
            SetState(kDownLoadFailed);
            OnConclude();
            return false;
        }
        SetState(kDownLoadCopying, static_cast<DWORD>(n));
        DWORD now = Now();
        m_dwElapsed = now - m_dwStartTick;
        DWORD sinceSample = now - m_dwLastTick;
        if (sinceSample >= 1000) {
            DWORD done = m_dwDoneBytes;
            m_dwSpeed = static_cast<DWORD>(static_cast<std::uint64_t>(done - m_dwLastBytes) * 1000 /
                                           (static_cast<std::uint64_t>(sinceSample) * 1024));
            m_dwLastBytes = done;
            m_dwLastTick = now;
            m_pMission->ReportProgress();
        }
        return true;
    }
    const bool closed = CloseFile();
    if (n == 0 && closed && m_dwDoneBytes == m_dwTotalBytes) {
        // The file just written, opened again for reading through the descriptor that still
        // holds it (no name is looked up): what the install reads is these bytes.
        m_Finished = CFd(::open(("/proc/self/fd/" + std::to_string(m_TempHold)).c_str(), O_RDONLY | O_CLOEXEC));
        // One step: the old file stays in place until the new one replaces it.
        if (m_Finished.IsOpen() &&
            ::renameat(m_Folder.Get(), m_szTempName.c_str(), m_Folder.Get(), m_szLeaf.c_str()) == 0) {
            m_szTempName.clear();
            ReleaseTempFile();
            RemoveAbandonedTemporaries(m_Folder.Get(), m_szTarget);
            KeepProof();
            SetState(kDownLoadSucceeded);
        } else {
            NoteFolderError(errno);
            m_Finished = CFd();
            m_dwError = kErrorFile;
            SetState(kDownLoadFailed);
        }
    } else if (!closed) {
        m_dwError = kErrorFile;
        SetState(kDownLoadFailed);
    } else {
        // The body was cut off or came too slowly: the next server starts it again.
        Skarn::Logger::Instance().LogFormat("download: %s: %s", m_pTask->szFileName,
                                            n < 0 ? m_Request.GetErrorText().c_str() : "the body ended early");
        DiscardTempFile();
        m_Request.Close();
        if (!m_Cancel.IsCancelled() && !IsStopRequested()) {
            SetState(kDownLoadConnecting);
            OpenNextServer();
            if (m_bOpened)
                return true;
        }
        m_dwError = kErrorTransfer;
        SetState(kDownLoadFailed);
    }
    m_dwElapsed = Now() - m_dwStartTick;
    OnConclude();
    return false;
}

void CDownLoadThread::NoteValidators(const std::string& url, std::uint64_t length)
{
    m_Delivered = CKeptProof();
    m_Delivered.url = Inet::EncodeUrlBytes(url);
    m_Delivered.from = m_Request.GetEffectiveUrl();
    m_Delivered.etag = StrongEntityTag(m_Request.GetHeader("ETag"));
    m_Delivered.lastModified = SendableDate(m_Request.GetHeader("Last-Modified"));
    m_Delivered.length = length;
}

void CDownLoadThread::KeepProof()
{
    // Only a game's package or archive is ever installed from the disk; and only a server that
    // gave validators can later say that its file is still the one downloaded.
    const int file = m_Finished.Get();
    if (!m_pMission->InstallsPackage() || (m_Delivered.etag.empty() && m_Delivered.lastModified.empty()) ||
        m_Delivered.from.empty() || (PackageNumber(file) < 0 && !IsZipArchive(file)))
        return;
    m_Delivered.sha256 = FinalDigestText(m_Digest);
    if (m_Delivered.sha256.empty())
        return;
    if (const int error = WriteKeptProof(m_Folder.Get(), m_szLeaf, m_Delivered); error != 0)
        Skarn::Logger::Instance().LogFormat("download: the proof of %s could not be written: %s", m_szTarget.c_str(),
                                            std::strerror(error));
}

void CDownLoadThread::RemoveTarget()
{
    if (m_Folder.IsOpen())
        RemoveKeptPackage(m_Folder.Get(), m_szLeaf, m_szTarget);
}

bool CDownLoadThread::WriteBlock(const char* data, std::size_t size)
{
    m_Digest.Update(data, size);
    while (size > 0) {
        const ssize_t n = ::write(m_File, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            NoteFolderError(n < 0 ? errno : ENOSPC);
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool CDownLoadThread::CloseFile()
{
    if (m_File < 0)
        return true;
    const bool closed = ::close(m_File) == 0;
    if (!closed)
        NoteFolderError(errno);
    m_File = -1;
    return closed;
}

bool CDownLoadThread::OnThreadStop()
{
    OnConclude();
    return true;
}

void CDownLoadThread::OnConclude()
{
    m_Request.Close();
    DiscardTempFile();
    if (!m_bConcluded) {
        m_bConcluded = true;
        bool success = m_dwState == kDownLoadSucceeded;
        if (!success && m_dwState != kDownLoadFailed)
            SetState(kDownLoadFailed);
        m_pMission->Install(success);
        m_Finished = CFd();
    }
    m_KeptFile = CFd();
    // The counts stay as they ended, for messages still queued; the next start resets them.
    m_bOpened = false;
}
