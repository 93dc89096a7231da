// A room session as its game bridge sees it (room/bridge/GameBridgeRoom.h). The room's
// window makes the bridge before the session, so the link is attached to the session once
// that exists; the bridge asks nothing of it before the session sets its channel up.
#pragma once

#include "room/bridge/GameBridgeRoom.h"

class CRoomSession;

class CRoomGameLink final : public IGameBridgeRoom {
public:
    void Attach(CRoomSession& session) { m_session = &session; }

    const tagGameServer& ServerRecord() const override;
    const tagGameKind* KindRecord() const override;
    std::uint16_t RoomTypeFlags() const override;
    std::uint16_t SecondFlags() const override;
    bool IsHideUserInfo() const override;
    std::uint32_t RoomInfoValue(int index) const override;
    std::uint16_t ChairsPerTable() const override;
    const std::string& ProgramFolder() const override;
    IUserManager& Users() override;
    IUserItem* OwnUser() const override;
    void GetQueuedSeat(std::uint16_t& table, std::uint16_t& chair) const override;
    void SetQueuedSeat(std::uint16_t table, std::uint16_t chair) override;
    void SetTimer(unsigned id, unsigned elapseMs) override;
    void KillTimer(unsigned id) override;
    std::uint64_t NowMs() const override;
    std::time_t Now() const override;
    void MinimizeFrame() override;
    void UpdateUserInfo() override;
    void UserChanged(IUserItem& item) override;
    bool SendRequest(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) override;
    void RequestSitDown(std::uint16_t table, std::uint16_t chair) override;
    void QuickStart() override;
    void RequestRevive() override;
    void RequestJoinGame() override;
    void CancelMatchApply() override;
    void SendRoomChat(const char* text) override;
    void SendLobbyChat(const char* text) override;
    void TellUser(const char* text) override;
    void OnGameStarting() override;
    void OnGameStopping() override;

private:
    CRoomSession* m_session = nullptr;
};
