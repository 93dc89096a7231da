// The download missions of one owner window: starts a mission per record, refuses a second
// mission for a URL that is being fetched or for a file (folder and name) that a mission is
// fetching, cancels by mission id, keeps ended missions for reuse and reports each mission's
// start, progress and end to the owner window (see DownLoadTypes.h for the messages). All
// calls on the owner's GUI thread.
//
// A retired mission is reused only once its thread has ended; a mission whose thread
// outlives the bounded wait of DeleteAllMissions is kept alive until it ends.
#pragma once

#include <memory>
#include <vector>

#include "download/DownLoadMission.h"
#include "download/DownLoadTypes.h"

class CDownLoadManager : public IDownLoadManager {
public:
    explicit CDownLoadManager(win32::IClock& clock = win32::SystemClock());
    ~CDownLoadManager() override;
    CDownLoadManager(const CDownLoadManager&) = delete;
    CDownLoadManager& operator=(const CDownLoadManager&) = delete;

    // Where the reports are posted (the owner window); null: nowhere.
    void SetNotifyWindow(HWND hWnd);
    void SetInstallSettings(const CInstallSettings& settings) { m_Settings = settings; }
    const CInstallSettings& GetInstallSettings() const { return m_Settings; }

    int GetMissionCount() override;
    bool SetSink(IDownLoadSink* sink) override;
    IDownLoadSink* GetSink() const { return m_pSink; }
    int StartMission(DWORD kind, const tagDownLoadTask* task, WORD missionId, DWORD extra) override;

    // Moves an ended mission from the active to the spare missions; others are ignored.
    void RetireMission(CDownLoadMission* mission);
    // Cancels every active mission of that id.
    void StopMission(WORD missionId);
    // Stops and deletes every mission.
    void DeleteAllMissions();
    // The mission that a message's lParam names, when it is one of this manager's missions;
    // null otherwise (a message that outlived its mission is dropped).
    CDownLoadMission* FindMission(LPARAM lParam) const;
    // Posts WM_USER+14.
    void ShowDownLoadUI();

private:
    std::shared_ptr<CDownLoadReports> m_pReports;
    win32::IClock* m_pClock;
    DWORD m_dwSerial = 0;
    IDownLoadSink* m_pSink = nullptr;
    std::vector<std::unique_ptr<CDownLoadMission>> m_ActiveMissions;
    std::vector<std::unique_ptr<CDownLoadMission>> m_SpareMissions;
    CInstallSettings m_Settings;
};
