/*
 * Stands in for the room host and its game rooms in tests. Each call that a room or the host gets
 * is recorded, in order, as one formatted text line in m_requests, and queries answer from fields
 * that tests set. The host registers itself with SetRoomHost when constructed and clears that on
 * destruction only if it is still the one registered. Rooms live in a fixed array of slots that
 * OpenRoom fills and ForceLogOff or a CloseAllRooms without asking empties.
 */
#include "tests/support/RoomHostStandIn.h"

#include "lobby/RoomUserHandles.h"
#include "lobby/gamelist/GameListData.h"
#include "platform/skarn/Logger.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace {

std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a fixed 1200-byte buffer. vsnprintf truncates longer text, so a record line is at
// most 1199 characters.
std::string Line(const char* format, ...)
{
    char text[1200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// A null text is recorded as empty, so %s never receives a null pointer.
const char* OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

}  // namespace

// --- a room in a slot

CStandInRoom::CStandInRoom(const tagGameServer& server, const tagGameKind& kind) : m_Server(server), m_Kind(kind) {}

CStandInRoom::~CStandInRoom()
{
    // Unregisters this room from the shared user handles when it is destroyed, which happens when
    // its slot is reset.
    GetRoomUserHandles().ForgetRoom(this);
}

void CStandInRoom::Record(std::string request)
{
    m_requests.push_back(std::move(request));
}

// Returns a copy of the user record, whereas PeekUserData returns a pointer into m_Users.
std::optional<RoomUserView> CStandInRoom::FindUserData(std::uint32_t userId) const
{
    const RoomUserView* user = PeekUserData(userId);
    if (user == nullptr)
        return std::nullopt;
    return *user;
}

const RoomUserView* CStandInRoom::PeekUserData(std::uint32_t userId) const
{
    auto found = m_Users.find(userId);
    return found != m_Users.end() ? &found->second : nullptr;
}

std::optional<RoomUserView> CStandInRoom::GetTableUser(int table, int chair) const
{
    // Only a logged-on room has seated users, and a table or chair outside 0 to 0xFFFE gives
    // nothing.
    if (m_nRoomState != ROOM_STATE_LOGGED_ON || table < 0 || chair < 0 || table >= 0xFFFF || chair >= 0xFFFF)
        return std::nullopt;
    for (const auto& [id, user] : m_Users) {
        if (user.wTableID == table && user.wChairID == chair)
            return user;
    }
    return std::nullopt;
}

std::optional<RoomUserView> CStandInRoom::GetSelfUser() const
{
    // A self id of 0 means there is no self user.
    return m_dwSelfUserID != 0 ? FindUserData(m_dwSelfUserID) : std::nullopt;
}

void CStandInRoom::SetUserAmounts(std::uint32_t userId, std::int64_t gold, std::int64_t second, std::int64_t third)
{
    // The call is recorded even for an unknown user, whose amounts are then not stored.
    Record(Line("SetUserAmounts %u %" PRId64 " %" PRId64 " %" PRId64, userId, gold, second, third));
    auto found = m_Users.find(userId);
    if (found != m_Users.end()) {
        found->second.lGold = gold;
        found->second.lSecondAmount = second;
        found->second.lThirdAmount = third;
    }
}

void CStandInRoom::NotifyUserChanged(std::uint32_t userId)
{
    Record(Line("NotifyUserChanged %u", userId));
}

bool CStandInRoom::SendRoomData(std::uint16_t main, std::uint16_t sub, const void* /*data*/, std::uint16_t size)
{
    Record(Line("SendRoomData %u %u %u", main, sub, size));
    // Nothing is sent. The call is recorded and succeeds only while the room is logged on.
    return m_nRoomState == ROOM_STATE_LOGGED_ON;
}

void CStandInRoom::SendSystemMessageToGame(const char* text, std::uint16_t type)
{
    Record(Line("SendSystemMessageToGame %u %s", type, OrEmpty(text)));
}

void CStandInRoom::ShowGameWindow(bool hide)
{
    Record(Line("ShowGameWindow %d", hide ? 1 : 0));
}

void CStandInRoom::RequestScoreRefresh()
{
    Record("RequestScoreRefresh");
}

bool CStandInRoom::OnUserGoldChanged()
{
    Record("OnUserGoldChanged");
    return true;
}

void CStandInRoom::QuickStart()
{
    Record("QuickStart");
}

void CStandInRoom::CancelMatchApply()
{
    Record("CancelMatchApply");
}

void CStandInRoom::ConfirmLeave(bool ask)
{
    Record(Line("ConfirmLeave %d", ask ? 1 : 0));
}

std::optional<std::uint32_t> CStandInRoom::GetMatchAward(int index) const
{
    // Indexes out of range, negative ones included, give no award.
    if (index < 0 || static_cast<std::size_t>(index) >= m_MatchAwards.size())
        return std::nullopt;
    return m_MatchAwards[static_cast<std::size_t>(index)];
}

void CStandInRoom::SendUserRuleIfLoggedOn()
{
    Record("SendUserRuleIfLoggedOn");
}

bool CStandInRoom::SendManagerCommand(std::uint8_t setting, std::uint8_t on)
{
    Record(Line("SendManagerCommand %u %u", setting, on));
    return true;
}

bool CStandInRoom::QueryUserMinMaxWinScore(std::uint32_t userId)
{
    Record(Line("QueryUserMinMaxWinScore %u", userId));
    return true;
}

void CStandInRoom::SetUserMinMaxWinScore(std::uint32_t userId, std::int64_t minimum, std::int64_t maximum)
{
    Record(Line("SetUserMinMaxWinScore %u %" PRId64 " %" PRId64, userId, minimum, maximum));
}

void CStandInRoom::SendContestSitDown()
{
    Record("SendContestSitDown");
}

void CStandInRoom::SendChatText(const char* text)
{
    Record(Line("SendChatText %s", OrEmpty(text)));
}

void CStandInRoom::SendChatMessage(std::uint32_t targetUserId, const char* text, int kind)
{
    Record(Line("SendChatMessage %u %d %s", targetUserId, kind, OrEmpty(text)));
}

void CStandInRoom::RequestSeatWithPassword(int table, int chair, bool lookOn, const char* password)
{
    Record(Line("RequestSeatWithPassword %d %d %d %s", table, chair, lookOn ? 1 : 0, OrEmpty(password)));
}

void CStandInRoom::AskTablePassword(int table, int chair, bool lookOn)
{
    Record(Line("AskTablePassword %d %d %d", table, chair, lookOn ? 1 : 0));
}

void CStandInRoom::ShowQuickStartButton(bool shown, int left, int top, int right, int bottom)
{
    // A shown button is recorded with its rectangle, and a hidden one under a separate name.
    if (shown)
        Record(Line("ShowQuickStartButton %d %d %d %d", left, top, right, bottom));
    else
        Record("HideQuickStartButton");
}

void CStandInRoom::HitTable(int table, int chair, int button)
{
    Record(Line("HitTable %d %d %d", table, chair, button));
}

void CStandInRoom::OnCommand(unsigned id)
{
    Record(Line("OnCommand %u", id));
}

void CStandInRoom::OnCommandAt(unsigned id, int left, int top, int right, int bottom)
{
    Record(Line("OnCommandAt %u %d %d %d %d", id, left, top, right, bottom));
}

void CStandInRoom::SetMenuUser(std::uint32_t userId)
{
    Record(Line("SetMenuUser %u", userId));
}

// --- the host

CRoomHostStandIn::CRoomHostStandIn()
{
    SetRoomHost(this);
}

CRoomHostStandIn::~CRoomHostStandIn()
{
    if (GetRoomHost() == this)
        SetRoomHost(nullptr);
}

void CRoomHostStandIn::Record(std::string request)
{
    // Host calls also go to the logger, so they appear in a test's log output. Room calls are only
    // recorded.
    Skarn::Logger::Instance().LogFormat("Room host: %s", request.c_str());
    m_requests.push_back(std::move(request));
}

CStandInRoom* CRoomHostStandIn::OpenRoom(const tagGameServer& server, const tagGameKind& kind)
{
    // Slots are taken in order. When all kRoomSlots are full, no room is opened and null is
    // returned.
    for (auto& slot : m_rooms) {
        if (!slot) {
            slot = std::make_unique<CStandInRoom>(server, kind);
            return slot.get();
        }
    }
    return nullptr;
}

IGameRoom* CRoomHostStandIn::FindRoom(std::uint16_t kindId, std::uint16_t serverId)
{
    for (auto& slot : m_rooms) {
        if (slot && slot->GetServerRecord()->wKindID == kindId && slot->GetServerRecord()->wServerID == serverId)
            return slot.get();
    }
    return nullptr;
}

IGameRoom* CRoomHostStandIn::EnterGameRoom(const CGameListServerItem& server)
{
    const tagGameServer& info = server.GetServerInfo();
    Record(Line("EnterGameRoom %u %u", info.wKindID, info.wServerID));
    // Entering only finds a room already opened for that kind and server and opens none, so it
    // gives null unless a test opened one first.
    return FindRoom(info.wKindID, info.wServerID);
}

void CRoomHostStandIn::CloseAllRooms(bool ask)
{
    Record(Line("CloseAllRooms %d", ask ? 1 : 0));
    if (ask)
        return;  // the stand-in has nobody to ask: rooms stay open
    for (auto& slot : m_rooms)
        slot.reset();
    m_current = nullptr;
}

bool CRoomHostStandIn::AskAboutRunningGame(GameQuestionAfter after)
{
    Record(Line("AskAboutRunningGame %s", GameQuestionAfterName(after)));
    // The answer is whatever the test put in m_gameRunning.
    return m_gameRunning;
}

bool CRoomHostStandIn::HasNoRoom() const
{
    for (const auto& slot : m_rooms) {
        if (slot)
            return false;
    }
    return true;
}

void CRoomHostStandIn::ConnectRoom(IGameRoom* room)
{
    const tagGameServer* info = room != nullptr ? room->GetServerRecord() : nullptr;
    Record(info != nullptr ? Line("ConnectRoom %u %u", info->wKindID, info->wServerID) : std::string("ConnectRoom"));
}

IGameRoom* CRoomHostStandIn::IsAnyRoomPlaying()
{
    for (auto& slot : m_rooms) {
        // A room counts as playing when it is a currency room and logged on. The first such slot
        // is returned.
        if (slot && (slot->GetRoomTypeFlags() & ROOM_TYPE_CURRENCY) != 0 &&
            slot->GetRoomState() == ROOM_STATE_LOGGED_ON)
            return slot.get();
    }
    return nullptr;
}

IGameRoom* CRoomHostStandIn::GetRoomAt(int slot)
{
    // Slot numbers outside 0 to kRoomSlots - 1 give null.
    return slot >= 0 && slot < kRoomSlots ? m_rooms[static_cast<std::size_t>(slot)].get() : nullptr;
}

void CRoomHostStandIn::ForceLogOff()
{
    Record("ForceLogOff");
    for (auto& slot : m_rooms)
        slot.reset();
    m_current = nullptr;
}

int CRoomHostStandIn::CancelRoomEntries()
{
    Record("CancelRoomEntries");
    return 0;
}

void CRoomHostStandIn::ReleaseClosedRoom(std::uintptr_t token)
{
    // The token is only recorded as a number; nothing is released.
    Record(Line("ReleaseClosedRoom %lu", static_cast<unsigned long>(token)));
}

void CRoomHostStandIn::ResetRoomState()
{
    Record("ResetRoomState");
}

void CRoomHostStandIn::OnFrameCommand1009()
{
    Record("OnFrameCommand1009");
}

void CRoomHostStandIn::OnFrameCommand1010()
{
    Record("OnFrameCommand1010");
}
