// The worker of one download mission: on a service thread it tries the download servers in
// turn until one answers with a real file (not an error page, judged by its first 4096 bytes),
// streams the body into a temporary file of its own beside the target
// ("<folder>/<file>.XXXXXX.DTM", made exclusively and locked (flock) while the try lives),
// keeps the byte counts and a speed figure that the windows read, reports start and progress
// through its mission, renames the temporary file over the target in one step when the body
// is complete and hands over to the mission's install step. A try that fails (no answer, too
// slow to begin, slower than the minimum rate, cut off) removes its temporary file and the
// next server is tried, even in the middle of the body; a file that cannot be written ends
// the download. At the start of a run and after its success, the temporary files in the
// target's folder that no try holds (left by a try that was killed, in this lobby or
// another, of any file) are removed. A game's package already lying at the target (kept
// after an install the folder refused) is installed from the disk only when it is proven to
// be the server's file (KeptPackage.h): its proof beside it parses, its bytes are the ones
// downloaded, and the server, asked with the validators of the answer that delivered it,
// answers 304 Not Modified. Otherwise it is fetched again (a 200 to the conditional request
// is that fetch) and a stale package is removed with its proof. Every game's package or
// archive downloaded from a server that gave validators gets its proof.
//
// Stopping is cooperative: Cancel aborts a blocked transfer at once and the thread ends at
// its next step. The counters are atomics, so windows read them without a lock.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "download/Descriptor.h"
#include "download/DownLoadTypes.h"
#include "download/KeptPackage.h"
#include "platform/brannic/Digest.h"
#include "platform/brannic/ServiceThread.h"
#include "platform/inet/InternetRequest.h"
#include "platform/win32/Clock.h"

class CDownLoadMission;

class CDownLoadThread : public Brannic::CServiceThread {
public:
    // The first block, which decides whether an answer is a file.
    static constexpr std::size_t kBlockSize = 4096;
    // What one step reads and writes after it: as much as the transfer holds, up to this.
    static constexpr std::size_t kReadSize = 256 * 1024;
    // Error numbers shown with state 4.
    enum : DWORD { kErrorTransfer = 1, kErrorFile = 2, kErrorAnswer = 3 };

    // The native path of the file a record downloads (its folder, the current folder when
    // empty, written plainly), which no two missions may share.
    static std::string TargetPath(const tagDownLoadTask& task);

    CDownLoadThread();
    ~CDownLoadThread() override;

    bool SetTask(tagDownLoadTask* task, CDownLoadMission* mission);
    void SetClock(win32::IClock* clock) { m_pClock = clock; }

    // The final path (native), set once the body was complete. For what the user and the
    // log are told: the install step reads GetFinishedFile.
    std::string GetFilePath() const;
    // The worker's thread, during the install step: the file this run downloaded (or the kept
    // package the server confirmed), open for reading, -1 when the run did not succeed. It is
    // the file whose bytes were written or checked, reached without a path (it is closed
    // once the install step has ended).
    int GetFinishedFile() const { return m_Finished.Get(); }
    // Removes the file at the target (the one downloaded, or a kept package) and its proof,
    // by name in the held folder.
    void RemoveTarget();
    DWORD GetSpeed() const { return m_dwSpeed; }
    DWORD GetDoneBytes() const { return m_dwDoneBytes; }
    DWORD GetTotalBytes() const { return m_dwTotalBytes; }
    DWORD GetState() const { return m_dwState; }
    DWORD GetError() const { return m_dwError; }
    // The system's error number of the run's first write that the target folder refused (a
    // full or read-only folder); 0 when none.
    int GetFolderError() const { return m_nFolderError; }
    void GetStatus(tagDownLoadStatus* status);

    // Any thread: aborts the transfer and asks the thread to end, waiting up to `waitMs`.
    // True when the thread is not running on return.
    bool Cancel(DWORD waitMs);
    // The mission's install step looks here to stop waiting for a program it started.
    Inet::CCancelToken& CancelToken() { return m_Cancel; }

protected:
    bool OnThreadStart() override;
    bool OnThreadStop() override;
    bool Run() override;

private:
    // The target and the servers' URLs of the task; false when its file name is refused.
    bool PrepareTarget();
    // Whether the package at the target is kept with its proof; a stale one is removed.
    void ExamineKeptPackage();
    // Tries the servers not yet tried until one gives a real file, or says that the kept
    // package is its file; m_bOpened when one did.
    void OpenNextServer();
    // What the answer being written says of its file: its URLs, validators and length.
    void NoteValidators(const std::string& url, std::uint64_t length);
    // Writes the proof beside the game's package just completed (m_Finished), when its server
    // gave validators.
    void KeepProof();
    // Makes the try's own temporary file; false (the reason kept) when the folder refuses it.
    bool CreateTempFile();
    // Closes and removes the try's temporary file.
    void DiscardTempFile();
    // Lets the try's temporary file go (its lock), once it was renamed or removed.
    void ReleaseTempFile();
    // Opens the target's folder (m_Folder) unless it is open: false (errno set) when it is not
    // the user's own or is reached through a link.
    bool HoldFolder();
    void NoteFolderError(int error);
    void OnConclude();
    // The whole block into the temporary file; false when the file refuses it.
    bool WriteBlock(const char* data, std::size_t size);
    // Closes the temporary file if open; false when closing reported a failure.
    bool CloseFile();
    void SetState(DWORD state, DWORD addBytes = 0);
    DWORD Now() const { return static_cast<DWORD>(m_pClock->NowMs()); }

    bool m_bOpened = false;
    bool m_bKept = false;  // the target already on the disk is the server's file
    bool m_bProven = false;  // the target is the package of m_Proof, byte for byte
    CFd m_KeptFile;          // that package, open, while it is proven
    CFd m_Finished;          // GetFinishedFile
    CKeptProof m_Proof;
    CKeptProof m_Delivered;  // of the answer being written
    Brannic::CDigest m_Digest{Brannic::DigestKind::Sha256};  // of the bytes written
    tagDownLoadTask* m_pTask = nullptr;
    CDownLoadMission* m_pMission = nullptr;
    std::string m_szFilePath;  // native
    std::string m_szTarget;    // native, of the run
    // The target's folder, held (O_PATH) from the run's start: the temporary files are made,
    // removed, swept and renamed to the target's name only in it.
    CFd m_Folder;
    std::string m_szLeaf;      // the target's name in m_Folder
    std::string m_szTempName;  // the temporary file's name in m_Folder while it exists
    std::vector<std::string> m_Urls;  // one per server, in the order they are tried
    std::size_t m_nNextUrl = 0;
    bool m_bStartReported = false;
    std::atomic<int> m_nFolderError{0};
    mutable Brannic::CThreadLock m_Lock;
    std::atomic<DWORD> m_dwState{0};
    std::atomic<DWORD> m_dwError{0};
    bool m_bConcluded = true;
    DWORD m_dwStartTick = 0;
    DWORD m_dwLastTick = 0;
    DWORD m_dwLastBytes = 0;
    std::atomic<DWORD> m_dwSpeed{0};
    std::atomic<DWORD> m_dwDoneBytes{0};
    std::atomic<DWORD> m_dwTotalBytes{0};
    DWORD m_dwElapsed = 0;
    int m_File = -1;  // the temporary file
    int m_TempHold = -1;  // the temporary file again, holding its lock while the try lives
    std::unique_ptr<char[]> m_pBuffer;  // kReadSize bytes, made by the first step
    Inet::CInternetRequest m_Request;
    Inet::CCancelToken m_Cancel;
    win32::IClock* m_pClock = &win32::SystemClock();
};
