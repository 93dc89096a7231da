/*
 * Presents a CRoomSession to its game bridge through IGameBridgeRoom: reads come straight from the
 * session's fields and table view, and actions go to session methods. Every method dereferences
 * m_session without a check, so Attach must run before the first call. Timers, the clock and the
 * main frame come from the session's environment. A missing timer service or frame makes the call
 * do nothing, and a missing clock falls back to the system clock, as CRoomSession::NowMs does.
 * Lobby chat alone skips the session and goes to the CLobbyService singleton.
 */
#include "room/session/RoomGameLink.h"

#include "lobby/service/LobbyService.h"
#include "lobby/MainFrameLink.h"
#include "platform/win32/Clock.h"
#include "room/session/RoomSession.h"

const tagGameServer& CRoomGameLink::ServerRecord() const { return m_session->Server(); }

const tagGameKind* CRoomGameLink::KindRecord() const { return m_session->Kind(); }

std::uint16_t CRoomGameLink::RoomTypeFlags() const { return m_session->GetRoomTypeFlags(); }

std::uint16_t CRoomGameLink::SecondFlags() const { return m_session->GetSecondFlags(); }

bool CRoomGameLink::IsHideUserInfo() const { return m_session->IsHideUserInfo(); }

std::uint32_t CRoomGameLink::RoomInfoValue(int index) const
{
    // Only indexes 0 to 2 name a room value; any other index, such as -1 or 3, reads 0.
    switch (index) {
    case 0: return m_session->m_dwRoomValueA;
    case 1: return m_session->m_dwRoomValueB;
    case 2: return m_session->m_dwRoomValueC;
    default: return 0;
    }
}

std::uint16_t CRoomGameLink::ChairsPerTable() const { return m_session->m_TableView.GetChairCount(); }

const std::string& CRoomGameLink::ProgramFolder() const { return m_session->Environment().programFolder; }

IUserManager& CRoomGameLink::Users() { return m_session->m_UserManager; }

IUserItem* CRoomGameLink::OwnUser() const { return m_session->OwnUser(); }

void CRoomGameLink::GetQueuedSeat(std::uint16_t& table, std::uint16_t& chair) const
{
    // Table and chair are read and written as a pair, with no range check; the values live in the
    // session.
    table = m_session->m_wQueuedTable;
    chair = m_session->m_wQueuedChair;
}

void CRoomGameLink::SetQueuedSeat(std::uint16_t table, std::uint16_t chair)
{
    m_session->m_wQueuedTable = table;
    m_session->m_wQueuedChair = chair;
}

void CRoomGameLink::SetTimer(unsigned id, unsigned elapseMs)
{
    if (IRoomTimers* timers = m_session->Environment().timers)
        timers->SetTimer(id, elapseMs);
}

void CRoomGameLink::KillTimer(unsigned id)
{
    if (IRoomTimers* timers = m_session->Environment().timers)
        timers->KillTimer(id);
}

std::uint64_t CRoomGameLink::NowMs() const
{
    const win32::IClock* clock = m_session->Environment().clock;
    return clock != nullptr ? clock->NowMs() : win32::SystemClock().NowMs();
}

std::time_t CRoomGameLink::Now() const { return m_session->Now(); }

void CRoomGameLink::MinimizeFrame()
{
    if (IMainFrameLink* frame = m_session->Environment().frame)
        frame->MinimizeFrame();
}

void CRoomGameLink::UpdateUserInfo() { m_session->UpdateUserInfo(); }

void CRoomGameLink::UserChanged(IUserItem& item) { m_session->m_UserManager.UpdateUserItem(&item); }

bool CRoomGameLink::SendRequest(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size)
{
    return m_session->SendRoomData(main, sub, data, size);
}

void CRoomGameLink::RequestSitDown(std::uint16_t table, std::uint16_t chair) { m_session->RequestSitDown(table, chair); }

void CRoomGameLink::QuickStart() { m_session->QuickStart(); }

void CRoomGameLink::RequestRevive() { m_session->RequestRevive(); }

void CRoomGameLink::RequestJoinGame() { m_session->RequestJoinGame(); }

void CRoomGameLink::CancelMatchApply() { m_session->CancelMatchApply(); }

void CRoomGameLink::SendRoomChat(const char* text) { m_session->SendChatText(text); }

void CRoomGameLink::SendLobbyChat(const char* text) { CLobbyService::GetInstance().SendChatMessage(text); }

void CRoomGameLink::TellUser(const char* text) { m_session->PostSystemLine(text); }

void CRoomGameLink::OnGameStarting()
{
    // The seat-wait timer stops once the game starts, and a count of -1 turns off the table view's
    // contest countdown.
    KillTimer(ROOM_TIMER_SEAT_WAIT);
    m_session->m_TableView.m_nContestCount = -1;
}

void CRoomGameLink::OnGameStopping()
{
    // Resets the contest display the same way the session does when its socket closes: no step, no
    // count, redraw mode 0.
    CTableView& view = m_session->m_TableView;
    view.m_fContestStep = 0.0f;
    view.m_nContestCount = -1;
    view.m_dwRedrawMode = 0;
}
