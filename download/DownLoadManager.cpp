/*
 * Runs download missions, each a CDownLoadMission with a thread of its own. Started missions are
 * kept in m_ActiveMissions, and retired ones in m_SpareMissions for reuse. StartMission refuses a
 * duplicate by URL or by target file, reuses the newest spare whose thread has ended, and numbers
 * every start with a rising serial; RetireMission moves a mission back to the spares. All missions
 * share one CDownLoadReports, which posts to the notify window. On destruction each thread gets a
 * bounded wait, and a mission that is still busy is handed to the late-work list instead of being
 * destroyed while its thread runs.
 */
#include "download/DownLoadManager.h"

#include <algorithm>
#include <cstring>

#include "download/LateWork.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/Folders.h"

namespace {

constexpr DWORD kStopWaitMs = 1000;

}  // namespace

CDownLoadManager::CDownLoadManager(win32::IClock& clock)
    : m_pReports(std::make_shared<CDownLoadReports>()), m_pClock(&clock)
{
    m_Settings.programFolder = win32::ProgramFolderPath();
}

CDownLoadManager::~CDownLoadManager()
{
    DeleteAllMissions();
    m_pReports->SetWindow(nullptr);
}

void CDownLoadManager::SetNotifyWindow(HWND hWnd) { m_pReports->SetWindow(hWnd); }

int CDownLoadManager::GetMissionCount() { return static_cast<int>(m_ActiveMissions.size()); }

bool CDownLoadManager::SetSink(IDownLoadSink* sink)
{
    m_pSink = sink;
    return sink != nullptr;
}

int CDownLoadManager::StartMission(DWORD kind, const tagDownLoadTask* task, WORD missionId, DWORD extra)
{
    if (!task)
        return 0;
    SweepLateWork();
    // One mission per URL and per target file: a second one for the same file, from another
    // URL, would write the file while the first is still using it, so it is refused too.
    const std::string target = CDownLoadThread::TargetPath(*task);
    for (const auto& mission : m_ActiveMissions) {
        // The comparison is bounded by the size of the URL buffer, so it never reads past szUrl.
        if (std::strncmp(mission->GetTask().szUrl, task->szUrl, sizeof task->szUrl) == 0 ||
            CDownLoadThread::TargetPath(mission->GetTask()) == target) {
            ShowDownLoadUI();
            // For a duplicate, the mission already running gives its serial and nothing new
            // starts.
            return static_cast<int>(mission->GetSerial());
        }
    }
    // The last spare mission whose thread has ended; a new one when there is none.
    std::unique_ptr<CDownLoadMission> mission;
    // The reverse scan picks the most recently retired spare; std::next(it).base() is the forward
    // iterator to that same element.
    for (auto it = m_SpareMissions.rbegin(); it != m_SpareMissions.rend(); ++it) {
        if (!(*it)->IsThreadRunning()) {
            mission = std::move(*it);
            m_SpareMissions.erase(std::next(it).base());
            break;
        }
    }
    if (!mission)
        mission = std::make_unique<CDownLoadMission>(m_pReports, m_pClock);
    CDownLoadMission* started = mission.get();
    m_ActiveMissions.push_back(std::move(mission));
    // The serial advances even when Start fails, so a serial is never handed out twice; -1 means a
    // failed start and 0 means no task.
    ++m_dwSerial;
    if (!started->Start(m_dwSerial, kind, task, missionId, extra, m_Settings)) {
        m_SpareMissions.push_back(std::move(m_ActiveMissions.back()));
        m_ActiveMissions.pop_back();
        return -1;
    }
    return static_cast<int>(m_dwSerial);
}

void CDownLoadManager::RetireMission(CDownLoadMission* mission)
{
    auto it = std::find_if(m_ActiveMissions.begin(), m_ActiveMissions.end(),
                           [&](const auto& m) { return m.get() == mission; });
    if (it == m_ActiveMissions.end())
        return;
    m_SpareMissions.push_back(std::move(*it));
    m_ActiveMissions.erase(it);
}

void CDownLoadManager::StopMission(WORD missionId)
{
    for (const auto& mission : m_ActiveMissions)
        if (mission->GetMissionId() == missionId)
            mission->Cancel();
}

void CDownLoadManager::DeleteAllMissions()
{
    auto release = [](std::vector<std::unique_ptr<CDownLoadMission>>& missions) {
        for (auto& mission : missions) {
            if (!mission->EndThread(kStopWaitMs)) {
                Skarn::Logger::Instance().LogFormat(
                    "download: the mission of %s is still busy after %u ms; it ends by itself",
                    mission->GetTask().szName, static_cast<unsigned>(kStopWaitMs));
                CDownLoadMission* const late = mission.get();
                // The shared pointer keeps the mission alive for its thread after the vector drops
                // it, and the predicate reports whether that thread still runs.
                AdoptLateWork(std::shared_ptr<CDownLoadMission>(std::move(mission)),
                              [late] { return late->IsThreadRunning(); });
            }
            mission.reset();
        }
        missions.clear();
    };
    release(m_ActiveMissions);
    release(m_SpareMissions);
}

CDownLoadMission* CDownLoadManager::FindMission(LPARAM lParam) const
{
    // The pointer from lParam is returned only when it matches a mission held in either list, so a
    // stale pointer yields null instead of being used.
    auto* wanted = reinterpret_cast<CDownLoadMission*>(lParam);
    if (!wanted)
        return nullptr;
    for (const auto* missions : {&m_ActiveMissions, &m_SpareMissions})
        for (const auto& m : *missions)
            if (m.get() == wanted)
                return wanted;
    return nullptr;
}

void CDownLoadManager::ShowDownLoadUI() { m_pReports->Post(WM_DOWNLOAD_SHOW_UI, 0, 0); }
