// A stand-in room host for tests of the lobby's room functions (lobby/IRoomHost.h says what
// a host does). It opens no room window: it records every request it gets, in order, as one
// line of text ("EnterGameRoom 7 9") and writes the line to the GUI library's log ("Room
// host: EnterGameRoom 7 9"). Rooms can be put into its slots by hand (OpenRoom); such a room
// records the requests it gets the same way and answers with the values set on it.
#pragma once

#include "lobby/IRoomHost.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CStandInRoom : public IGameRoom {
public:
    CStandInRoom(const tagGameServer& server, const tagGameKind& kind);
    // Forgets the script handles of its users, as a room of the program does.
    virtual ~CStandInRoom();

    // Requests received, oldest first.
    const std::vector<std::string>& Requests() const { return m_requests; }

    // Values the room answers with.
    std::uint16_t m_wRoomTypeFlags = 0;
    std::uint16_t m_wSecondFlags = 0;
    std::uint32_t m_dwManageWord = 0;
    int m_nRoomState = ROOM_STATE_LOGGED_ON;
    bool m_bPlaying = false;
    bool m_bMatchApplied = false;
    std::array<std::uint32_t, 32> m_MatchAwards{};
    std::map<std::uint32_t, RoomUserView> m_Users;  // by user id
    std::uint32_t m_dwSelfUserID = 0;               // 0: the signed-in user is not in the room
    std::vector<UserMenuItem> m_UserMenu;           // every user's menu

    const tagGameServer* GetServerRecord() const override { return &m_Server; }
    const tagGameKind* GetKindRecord() const override { return &m_Kind; }
    std::uint16_t GetRoomTypeFlags() const override { return m_wRoomTypeFlags; }
    std::uint16_t GetSecondFlags() const override { return m_wSecondFlags; }
    std::uint32_t GetManageWord() const override { return m_dwManageWord; }
    int GetRoomState() const override { return m_nRoomState; }
    bool IsPlaying() const override { return m_bPlaying; }

    std::optional<RoomUserView> FindUserData(std::uint32_t userId) const override;
    const RoomUserView* PeekUserData(std::uint32_t userId) const override;
    std::optional<RoomUserView> GetTableUser(int table, int chair) const override;
    std::optional<RoomUserView> GetSelfUser() const override;
    void SetUserAmounts(std::uint32_t userId, std::int64_t gold, std::int64_t second,
                        std::int64_t third) override;
    void NotifyUserChanged(std::uint32_t userId) override;

    bool SendRoomData(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) override;
    void SendSystemMessageToGame(const char* text, std::uint16_t type) override;
    void ShowGameWindow(bool hide) override;
    void RequestScoreRefresh() override;
    bool OnUserGoldChanged() override;
    void QuickStart() override;
    void CancelMatchApply() override;
    bool IsMatchApplied() const override { return m_bMatchApplied; }
    void ConfirmLeave(bool ask) override;
    std::optional<std::uint32_t> GetMatchAward(int index) const override;
    void SendUserRuleIfLoggedOn() override;
    bool SendManagerCommand(std::uint8_t setting, std::uint8_t on) override;
    bool QueryUserMinMaxWinScore(std::uint32_t userId) override;
    void SetUserMinMaxWinScore(std::uint32_t userId, std::int64_t minimum, std::int64_t maximum) override;
    void SendContestSitDown() override;
    void SendChatText(const char* text) override;
    void SendChatMessage(std::uint32_t targetUserId, const char* text, int kind) override;
    void RequestSeatWithPassword(int table, int chair, bool lookOn, const char* password) override;
    void AskTablePassword(int table, int chair, bool lookOn) override;
    void ShowQuickStartButton(bool shown, int left, int top, int right, int bottom) override;
    void HitTable(int table, int chair, int button) override;
    void OnCommand(unsigned id) override;
    void OnCommandAt(unsigned id, int left, int top, int right, int bottom) override;
    void SetMenuUser(std::uint32_t userId) override;
    std::vector<UserMenuItem> UserMenu(std::uint32_t userId) const override
    {
        return m_Users.contains(userId) ? m_UserMenu : std::vector<UserMenuItem>{};
    }

private:
    void Record(std::string request);

    tagGameServer m_Server;
    tagGameKind m_Kind;
    std::vector<std::string> m_requests;
};

class CRoomHostStandIn : public IRoomHost {
public:
    CRoomHostStandIn();
    ~CRoomHostStandIn() override;
    CRoomHostStandIn(const CRoomHostStandIn&) = delete;
    CRoomHostStandIn& operator=(const CRoomHostStandIn&) = delete;

    // Requests received, oldest first.
    const std::vector<std::string>& Requests() const { return m_requests; }
    // Puts a stand-in room into the first free slot; null when all are taken.
    CStandInRoom* OpenRoom(const tagGameServer& server, const tagGameKind& kind);
    void SetCurrentRoom(IGameRoom* room) { m_current = room; }
    // Whether a room's game runs, for AskAboutRunningGame.
    bool m_gameRunning = false;

    IGameRoom* FindRoom(std::uint16_t kindId, std::uint16_t serverId) override;
    IGameRoom* EnterGameRoom(const CGameListServerItem& server) override;
    void CloseAllRooms(bool ask) override;
    // Asks (and answers true) while `m_gameRunning` is set.
    bool AskAboutRunningGame(GameQuestionAfter after) override;
    bool HasNoRoom() const override;
    void ConnectRoom(IGameRoom* room) override;
    int CancelRoomEntries() override;
    IGameRoom* IsAnyRoomPlaying() override;
    IGameRoom* GetRoomAt(int slot) override;
    IGameRoom* GetCurrentRoom() override { return m_current; }
    void ForceLogOff() override;
    void ReleaseClosedRoom(std::uintptr_t token) override;
    void ResetRoomState() override;
    void OnFrameCommand1009() override;
    void OnFrameCommand1010() override;

private:
    void Record(std::string request);

    std::array<std::unique_ptr<CStandInRoom>, kRoomSlots> m_rooms;
    IGameRoom* m_current = nullptr;
    std::vector<std::string> m_requests;
};
