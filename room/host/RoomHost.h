// The room host: the owner of the open game rooms behind lobby/IRoomHost.h. Three slots;
// entering a room checks the user, the rooms already open, a free slot and the installed
// game, then makes, sets up and connects the room. Leaving a room closes it at once and
// frees it later: the host posts message 1034 (WM_USER + 10) with a token to the main
// frame, whose handler hands the token back (ReleaseClosedRoom), so no room is freed
// inside its own handlers. Leaving is idempotent: only a room still in a slot is closed.
//
// The host publishes itself (SetRoomHost) while it lives. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "lobby/IRoomHost.h"
#include "room/host/RoomQuestions.h"
#include "room/session/RoomWindow.h"

class CHostResolver;
class IMainFrameLink;

// Makes a room (the program's: CreateRoomWindow); null when it cannot.
using RoomFactory =
    std::function<std::unique_ptr<IRoomHolder>(const tagGameServer&, const tagGameKind*, RoomEnvironment)>;

struct RoomHostParts {
    RoomFactory createRoom;            // empty: the program's room windows
    RoomEnvironment base;              // the services every room gets (host and questions are set by the host)
    // Posts 1034 with a token to the main frame; empty: to GetMainFrameLink()'s window.
    std::function<bool(std::uintptr_t token)> postRelease;
    // The installed-game check; empty: CheckInstalledGame in the program folder.
    std::function<int(const tagGameKind&)> checkGame;  // a GameInstall value
};

// The program's host: the program's room services, rooms and questions, with the main
// frame's resolved-host table.
std::unique_ptr<IRoomHost> CreateRoomHost(CHostResolver* hosts);

class CRoomHost final : public IRoomHost, public IRoomHostLink {
public:
    explicit CRoomHost(RoomHostParts parts);
    ~CRoomHost() override;
    CRoomHost(const CRoomHost&) = delete;
    CRoomHost& operator=(const CRoomHost&) = delete;

    // IRoomHost
    IGameRoom* FindRoom(std::uint16_t kindId, std::uint16_t serverId) override;
    IGameRoom* EnterGameRoom(const CGameListServerItem& server) override;
    void CloseAllRooms(bool ask) override;
    bool AskAboutRunningGame(GameQuestionAfter after) override;
    bool HasNoRoom() const override;
    void ConnectRoom(IGameRoom* room) override;
    int CancelRoomEntries() override;
    IGameRoom* IsAnyRoomPlaying() override;
    IGameRoom* GetRoomAt(int slot) override;
    IGameRoom* GetCurrentRoom() override { return m_pCurrent; }
    void ForceLogOff() override;
    void ResetRoomState() override {}
    void OnFrameCommand1009() override {}
    void OnFrameCommand1010() override {}
    void ReleaseClosedRoom(std::uintptr_t token) override;

    // IRoomHostLink
    void ForceQuitRoom(CRoomSession& room, bool ask) override;
    CRoomSession* EnterGameRoom(std::uint16_t kindId, std::uint16_t serverId) override;
    CRoomSession* FindRoomSession(std::uint16_t kindId, std::uint16_t serverId) override;
    void SetCurrentRoom(CRoomSession* room) override { m_pCurrent = room; }
    bool IsQuickStartRoom(const CRoomSession& room) const override { return m_pQuickStart == &room; }
    void SetQuickStartRoom(CRoomSession* room) override { m_pQuickStart = room; }

    CRoomSession* SessionAt(int slot) const;
    // Closed rooms waiting for their 1034.
    std::size_t ClosingCount() const { return m_closing.size(); }

private:
    CRoomSession* Enter(const CGameListServerItem& server);
    // Asks about the room's game when it runs; true when it asked.
    bool AskAboutGame(CRoomSession& room, GameQuestionAfter after);
    int SlotOf(const CRoomSession& room) const;
    void Notice(const char* text);
    IMainFrameLink* Frame() const;

    RoomHostParts m_parts;
    std::unique_ptr<CRoomQuestions> m_ownQuestions;
    std::array<std::unique_ptr<IRoomHolder>, kRoomSlots> m_slots;
    std::map<std::uintptr_t, std::unique_ptr<IRoomHolder>> m_closing;
    std::uintptr_t m_nextToken = 1;
    CRoomSession* m_pCurrent = nullptr;
    CRoomSession* m_pQuickStart = nullptr;
};
