// Brings a program folder up to date from a server: reads "AutoPatch.ini" from the current
// folder, fetches the server's patch list over HTTP (or FTP), compares it with the local
// list, downloads every changed file into the staging folder "downLoadFile", moves each one
// to its place and finally takes the new list over. The work runs on one worker thread; the
// host polls the state and the progress texts, and owns the object: it reads the result once
// IsFinished, and deleting the object cancels the worker and waits for it a bounded time.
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

#include <memory>
#include <string>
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
    // How long the patcher's end waits for its cancelled worker. A worker still busy then
    // (stuck in the system) is left to end by itself: what it works on is shared with it and
    // goes when it ends.
    static constexpr DWORD kStopWaitMs = 2000;

    // Reads the settings and the local list from the current folder (the work folder).
    CAutoPatcher();
    // Cancels the worker and waits for it, at most kStopWaitMs.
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
    bool IsFinished() const;

    void GetProgress(tagDownLoadStatus* status) const;
    DWORD GetState() const;
    DWORD GetError() const;
    DWORD GetTotalBytes() const;
    DWORD GetDoneBytes() const;
    // The message of the last step ("%s ok.", "%s failed.", ...), GBK.
    std::string GetMessage() const;
    // The packages (number, installed path) that a run met and did not merge.
    std::vector<std::pair<int, std::string>> GetPendingPackages() const;

    // Starts the loader named by [Loader] LoadExe (program, then arguments, split at blanks;
    // a relative program is below the work folder); false when it does not start.
    bool RunLoader();

    // The fetcher of both roads: its receive time-out (60 s unless changed before the first
    // fetch) also applies to FTP. Timing seam for the tests.
    CHttpFetcher& Fetcher();

    // Everything of a patcher that its worker uses, shared between the two.
    class Work;

private:
    std::shared_ptr<Work> m_work;
};
