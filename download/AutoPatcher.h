// Brings a program folder up to date from a server: reads "AutoPatch.ini" from the current
// folder, fetches the server's patch list over HTTP (or FTP), compares it with the local
// list, downloads every changed file into the staging folder "downLoadFile", moves each one
// to its place and finally takes the new list over. The work runs on one worker thread; the
// host polls the state and the progress texts, and owns the object: it reads the result once
// IsFinished, and deleting the object cancels and joins the worker.
//
// Every name of the server's list stays inside its folder (staging or work folder); a file
// whose status is not 200, whose length differs from the list, or that cannot be put in
// place counts as failed, and the old list is kept.
//
// File names are looked up in the local list without regard to the case of ASCII letters
// (as the name table compares names), so a server entry that differs only in case updates
// its local entry instead of being fetched on every run. The local list never grows past
// the count that ReadPatchList accepts: a new file that a full list cannot record is not
// fetched and counts as failed.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "download/DownLoadTypes.h"
#include "download/HttpFetcher.h"
#include "download/PatchList.h"
#include "foundation/StringHelpers.h"

// Orders names as GbkCompareNoCase compares them.
struct CPatchNameLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return GbkCompareNoCase(a.c_str(), b.c_str()) < 0;
    }
};

class CAutoPatcher {
public:
    static constexpr int kTries = 10;

    // Reads the settings and the local list from the current folder (the work folder).
    CAutoPatcher();
    ~CAutoPatcher();
    CAutoPatcher(const CAutoPatcher&) = delete;
    CAutoPatcher& operator=(const CAutoPatcher&) = delete;

    // The instance of the moment (set by the constructor, cleared by the destructor).
    static CAutoPatcher* GetInstance();

    // Host thread: fetches and compares the lists; true when there is something to download.
    bool CompareLists();
    // Starts the worker; false when it runs already.
    bool Start();
    // The worker stops before its next file (a transfer in progress is aborted).
    void Cancel();
    // Waits for the worker to end.
    void Wait();
    bool IsFinished() const { return m_bFinished; }

    void GetProgress(tagDownLoadStatus* status) const;
    DWORD GetState() const { return m_dwState; }
    DWORD GetError() const { return m_dwError; }
    DWORD GetTotalBytes() const { return m_dwTotalBytes; }
    DWORD GetDoneBytes() const { return m_Fetcher.GetTotalRead(); }
    // The message of the last step ("%s ok.", "%s failed.", ...), GBK.
    std::string GetMessage() const;
    // The packages (number, installed path) that a run met and did not merge.
    std::vector<std::pair<int, std::string>> GetPendingPackages() const;

    // Starts the loader named by [Loader] LoadExe (program, then arguments, split at blanks;
    // a relative program is below the work folder); false when it does not start.
    bool RunLoader();

    // The fetcher of both roads: its receive time-out (60 s unless changed before the first
    // fetch) also applies to FTP. Timing seam for the tests.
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
    bool PlaceFile(const std::string& staged, const CPatchEntry& entry);
    void SetMessage(const char* format, const std::string& argument);
    void RemoveStaging();

    std::string m_strProgramPath;
    bool m_bFtp = false;
    std::string m_strUrlRoot, m_strFtpSite, m_strFtpUser, m_strFtpPassword;
    std::string m_strWorkFolder;  // native
    std::string m_strRemoteListUrl, m_strDownloadListPath, m_strLocalListPath;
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
    std::thread m_Thread;
    std::atomic<bool> m_bCancel{false};
    std::atomic<bool> m_bFinished{false};
    mutable std::mutex m_Lock;  // the message and the pending packages
    std::vector<std::pair<int, std::string>> m_PendingPackages;
    std::string m_strMessage;
};
