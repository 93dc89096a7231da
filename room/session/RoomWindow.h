// The room's window: a hidden window of the program's message layer that carries the
// room's timers, commands and posted messages to its session, and owns what belongs to
// one room in the program (the session, its bridge, dialogs and host-name look-ups).
//
// The host holds each room through IRoomHolder, so tests hold sessions with fakes instead.
#pragma once

#include <functional>
#include <memory>

#include "platform/win32/Window.h"
#include "foundation/HostNameResolver.h"
#include "room/session/RoomImages.h"
#include "room/session/RoomGameLink.h"
#include "room/session/RoomSession.h"

class IRoomHolder {
public:
    virtual ~IRoomHolder() = default;
    virtual CRoomSession& Session() = 0;
};

// Makes a room of the program: the window, then the session on `env` with the window's
// timers and resolver and its own bridge and dialogs. Null when the window cannot be made.
std::unique_ptr<IRoomHolder> CreateRoomWindow(const tagGameServer& server, const tagGameKind* kind,
                                              RoomEnvironment env);

// The room's UI events: the program's sink, with the room named while each runs
// (GetFiringRoom), so the scripts tell the open rooms' events apart.
class CRoomEventSink final : public IUiEventSink {
public:
    CRoomEventSink(IUiEventSink* events, RoomKey room) : m_pEvents(events), m_Room(room) {}
    void Fire(const char* name, std::initializer_list<UiEventValue> values) override;

private:
    IUiEventSink* m_pEvents;
    RoomKey m_Room;
};

// The room's chat lines: the program's sink, with the room named while each is posted.
class CRoomChatSink final : public IRoomChatSink {
public:
    CRoomChatSink(IRoomChatSink* chat, RoomKey room) : m_pChat(chat), m_Room(room) {}
    void PostSystemLine(const char* text, int kind) override;
    void PostUserLine(const char* sender, const char* text, int kind, std::uint32_t gameId) override;

private:
    IRoomChatSink* m_pChat;
    RoomKey m_Room;
};

class CGameRoomWnd final : public win32::CWindow, public IRoomHolder, private IRoomTimers {
public:
    // Messages of the room window.
    static constexpr UINT kMsgHostResolved = WM_USER + 31;

    CGameRoomWnd() = default;
    ~CGameRoomWnd() override;

    // Creates the window, then the session.
    bool Open(const tagGameServer& server, const tagGameKind* kind, RoomEnvironment env);

    CRoomSession& Session() override { return *m_session; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The Return key while the room is logged on runs command 1052 (which does nothing) and
    // goes no further; everything else goes to the window procedure.
    bool PreTranslateMessage(const MSG& msg) override;

private:
    void SetTimer(unsigned id, unsigned elapseMs) override;
    void KillTimer(unsigned id) override;

    std::unique_ptr<CRoomEventSink> m_events;
    std::unique_ptr<CRoomChatSink> m_chat;
    std::unique_ptr<CThreadHostNameResolver> m_resolver;
    std::unique_ptr<CRoomGameLink> m_gameLink;
    std::unique_ptr<IGameBridge> m_bridge;
    std::unique_ptr<IRoomDialogs> m_dialogs;
    CRoomImages m_images;
    std::unique_ptr<CRoomSession> m_session;
};
