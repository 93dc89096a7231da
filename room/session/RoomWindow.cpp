/*
 * Builds and runs one room's window. CreateRoomWindow makes the window and opens it. Open creates
 * the host-name resolver, the game link and bridge, and two sinks that name the room around each
 * event and chat line, then hands all of these, with the window's own timers, to a new session,
 * and last creates the dialogs on that session. The window procedure then carries timer ticks,
 * command ids and resolved host names to the session and resolver, and the destructor takes these
 * pieces down in a set order.
 */
#include "room/session/RoomWindow.h"

#include "platform/win32/MessageQueue.h"
#include "room/bridge/GameBridgeImpl.h"

namespace {
// The command the Return key runs in a logged-on room: one of the room's commands that do
// nothing.
constexpr unsigned kCommandReturnKey = 1052;
}  // namespace

std::unique_ptr<IRoomHolder> CreateRoomWindow(const tagGameServer& server, const tagGameKind* kind,
                                              RoomEnvironment env)
{
    // When Open fails, the unique_ptr destroys the half-built window, whose destructor copes with
    // the absent session, and the caller gets null.
    auto window = std::make_unique<CGameRoomWnd>();
    if (!window->Open(server, kind, std::move(env)))
        return nullptr;
    return window;
}

void CRoomEventSink::Fire(const char* name, std::initializer_list<UiEventValue> values)
{
    if (m_pEvents == nullptr)
        return;
    // The scope keeps this room named as the firing room only while the forwarded call runs. With
    // no program sink, the event is dropped.
    const CFiringRoomScope firing(m_Room);
    m_pEvents->Fire(name, values);
}

void CRoomChatSink::PostSystemLine(const char* text, int kind)
{
    if (m_pChat == nullptr)
        return;
    const CFiringRoomScope firing(m_Room);
    m_pChat->PostSystemLine(text, kind);
}

void CRoomChatSink::PostUserLine(const char* sender, const char* text, int kind, std::uint32_t gameId)
{
    if (m_pChat == nullptr)
        return;
    const CFiringRoomScope firing(m_Room);
    m_pChat->PostUserLine(sender, text, kind, gameId);
}

CGameRoomWnd::~CGameRoomWnd()
{
    // The dialogs, which reach the session, go before it; then the session: it stops its
    // timers and its game through this window; the bridge, which reaches the session, next.
    if (m_session)
        m_session->AttachDialogs(nullptr);
    m_dialogs.reset();
    m_session.reset();
    m_bridge.reset();
    DestroyWindow();
}

bool CGameRoomWnd::Open(const tagGameServer& server, const tagGameKind* kind, RoomEnvironment env)
{
    if (!Create())
        return false;
    m_resolver = std::make_unique<CThreadHostNameResolver>(GetSafeHwnd(), kMsgHostResolved);
    m_gameLink = std::make_unique<CRoomGameLink>();
    m_bridge = std::make_unique<CGameBridge>(*m_gameLink, CreateProgramGameWindows());
    // Each wrapper is built from the program's sink before env's pointer is replaced by it, so it
    // forwards to the program's sink and not to itself.
    m_events = std::make_unique<CRoomEventSink>(env.events, RoomKey{server.wKindID, server.wServerID});
    env.events = m_events.get();
    m_chat = std::make_unique<CRoomChatSink>(env.chat, RoomKey{server.wKindID, server.wServerID});
    env.chat = m_chat.get();
    env.timers = this;
    env.resolver = m_resolver.get();
    env.bridge = m_bridge.get();
    env.images = &m_images;
    // The session is created only after env holds every room-owned piece, and the dialogs only
    // after the session they are built on.
    m_session = std::make_unique<CRoomSession>(server, kind, std::move(env));
    m_gameLink->Attach(*m_session);
    m_dialogs = CreateRoomDialogs(*m_session);
    m_session->AttachDialogs(m_dialogs.get());
    return true;
}

LRESULT CGameRoomWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        if (m_session)
            m_session->OnTimer(static_cast<unsigned>(wParam));
        return 0;
    case WM_COMMAND:
        if (m_session)
            m_session->OnCommand(static_cast<unsigned>(wParam & 0xFFFF));
        return 0;
    case kMsgHostResolved:
        if (m_resolver)
            m_resolver->OnResolved(wParam);
        return 0;
    // This message is answered with 0 and never reaches the default procedure.
    case WM_USER + 100:
        return 0;
    default:
        return CWindow::WindowProc(message, wParam, lParam);
    }
}

bool CGameRoomWnd::PreTranslateMessage(const MSG& msg)
{
    // Any other key, or Return while the room is not in ROOM_STATE_USABLE, returns false and is
    // handled as usual.
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_RETURN || !m_session ||
        m_session->GetRoomState() != ROOM_STATE_USABLE)
        return false;
    m_session->OnCommand(kCommandReturnKey);
    return true;
}

// The session's timers are the window's timers, so their ticks come back through WM_TIMER to
// OnTimer.
void CGameRoomWnd::SetTimer(unsigned id, unsigned elapseMs)
{
    CWindow::SetTimer(id, elapseMs);
}

void CGameRoomWnd::KillTimer(unsigned id)
{
    CWindow::KillTimer(id);
}
