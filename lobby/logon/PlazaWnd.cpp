/*
 * Drives one log-on attempt of the lobby window, from the connect command to the signed-in state.
 * The attempt moves through m_stage: Starting when StartLogon posts the connect command, LookingUp
 * while a named server is resolved, Connecting while the socket connects (TryNext tries other
 * ports, then other servers), Awaiting once the log-on manager's request is sent, Listing from the
 * first log-on reply while the game list arrives, and LoggedOn at the finish, when the connection
 * may stay open only for the custom face. Every socket callback and timer checks the stage first
 * and drops what belongs to an ended attempt; EndAttempt returns to Idle and stops both timers,
 * the progress and the guard. Candidate servers come from the pushed list when it has entries,
 * else from the frame's table.
 */
#include "lobby/logon/PlazaWnd.h"

#include "foundation/ClientConfig.h"
#include "foundation/FrameSettings.h"
#include "foundation/GameOption.h"
#include "foundation/PacketFields.h"
#include "foundation/StatusProgress.h"
#include "foundation/StringHelpers.h"
#include "foundation/WireRecord.h"
#include "lobby/faces/CustomFaceCache.h"
#include "lobby/IRoomHost.h"
#include "lobby/LobbyMessages.h"
#include "lobby/logon/MachineId.h"
#include "lobby/MainFrameLink.h"
#include "lobby/ServerAddresses.h"
#include "lobby/logon/RegisterForm.h"
#include "lobby/SelfUserRecord.h"
#include "lobby/logon/UsersFile.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/UIGroupInterface.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr std::uint16_t kMainSystem = 3;
constexpr std::uint16_t kMainLogon = 71;
constexpr std::uint16_t kMainServerList = 72;
// Sub 100 means "out of date" under main 3 and "log-on success" under main 71; OnSocketRead
// dispatches by main first, so the two never meet.
constexpr std::uint16_t kSubOutOfDate = 100;
constexpr std::uint16_t kSubLogonSuccess = 100;
constexpr std::uint16_t kSubLogonError = 101;
constexpr std::uint16_t kSubLogonFinish = 102;
constexpr std::uint16_t kSubCustomFace = 103;
constexpr std::uint16_t kSubRegisterResult = 104;
constexpr std::uint16_t kSubFindPasswordResult = 105;
constexpr std::uint16_t kSubAskCustomFace = 4;

// The fixed part of the success reply; packet fields follow from byte 80.
constexpr std::size_t kLogonSuccessSize = 80;
// An error reply of any other length, longer or shorter, is dropped.
constexpr std::size_t kLogonErrorSize = 140;
// A register reply at least this long carries a message shown to the user; a shorter one only
// gives its code.
constexpr std::size_t kRegisterMessageSize = 168;
constexpr std::size_t kFindPasswordResultSize = 132;
// The window's own timers: how long the log-on server may stay silent while a reply is
// awaited (the request, then each reply up to the end of the game list), and the deadline
// of the stage (the look-up, the whole list, the face).
constexpr UINT_PTR kReplyTimer = 1;
constexpr UINT_PTR kStageTimer = 2;
constexpr std::uint32_t kNoAddress = 0xFFFFFFFFu;
// The frame's log-on addresses are at most this many.
constexpr std::uint32_t kFrameCandidates = 120;

// The window most recently constructed; only its own destructor clears it, so GetInstance returns
// null once it is gone.
CPlazaWnd* g_plaza = nullptr;

Skarn::CUIGroupInterface& Ui()
{
    return Skarn::CUIGroupInterface::Instance();
}

void Log(const std::string& text)
{
    Skarn::Logger::Instance().LogMsg(text);
}

// The log-on's progress: the user may cancel it (command 32776). It has no time of its
// own: it stays until its attempt ends, whose every stage has a deadline.
void Progress(const char* text)
{
    AfxGetStatusProgress().StartCancellableProgress(text, 0);
}

void StopProgress()
{
    AfxGetStatusProgress().StopStatusProgress(0);
}

std::string Dotted(std::uint32_t address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF,
                  (address >> 24) & 0xFF);
    return text;
}

// A text field of the log-on reply into a record text when it fits (size <= width), always
// NUL-ended inside the array; trimmed texts lose their trailing white space.
template <std::size_t N>
void TakeText(char (&target)[N], const void* data, std::uint16_t size, bool trim)
{
    // A field wider than the target is dropped whole rather than cut, and the target keeps what it
    // held.
    if (size > N)
        return;
    CopyWireText(target, N, data, size);
    if (trim) {
        // Walks back from the first NUL inside N, so "bob \r\n" becomes "bob".
        for (std::size_t length = strnlen(target, N); length > 0; --length) {
            const char c = target[length - 1];
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                break;
            target[length - 1] = '\0';
        }
    }
}

}  // namespace

CPlazaWnd::CPlazaWnd() : CPlazaWnd(Parts{}) {}

// A null socket in the parts means the window makes its own later, in EnsureSocket; a supplied one
// is used as it is.
CPlazaWnd::CPlazaWnd(Parts parts) : m_parts(std::move(parts))
{
    m_socket = m_parts.socket;
    g_plaza = this;
}

CPlazaWnd::~CPlazaWnd()
{
    if (g_plaza == this)
        g_plaza = nullptr;
    CLogonManager& manager = CLogonManager::GetInstance();
    if (manager.GetLogonWindow() == this)
        manager.SetLogonWindow(nullptr);
    // Only a socket the window made through its helper is closed and released here; a supplied one
    // is left to whoever gave it.
    if (m_socket != nullptr && m_parts.socket == nullptr) {
        m_socket->CloseSocket(false);
        m_socketHelper.CloseInstance();
    }
    m_socket = nullptr;
    DestroyWindow();
}

CPlazaWnd* CPlazaWnd::GetInstance()
{
    return g_plaza;
}

IMainFrameLink* CPlazaWnd::Frame() const
{
    // The injected frame wins; without one the global link is used, which may also be null, so
    // every user checks for null.
    return m_parts.frame != nullptr ? m_parts.frame : GetMainFrameLink();
}

unsigned CPlazaWnd::Random()
{
    // The injected random source wins; otherwise std::rand is used.
    return m_parts.random ? m_parts.random() : static_cast<unsigned>(std::rand());
}

std::uint16_t CPlazaWnd::PortBase() const
{
    IMainFrameLink* frame = Frame();
    const int port = frame != nullptr ? frame->GetConfigInt("LOGON", "ServerPort", kDefaultPortBase) : kDefaultPortBase;
    // The base must leave room for base + 2 within 65535; zero, a negative value or anything above
    // 65533 falls back to the default.
    return static_cast<std::uint16_t>(port > 0 && port <= 65533 ? port : kDefaultPortBase);
}

int CPlazaWnd::PortCount() const
{
    IMainFrameLink* frame = Frame();
    const int count = frame != nullptr ? frame->GetConfigInt("LOGON", "ServerPortCount", 3) : 3;
    // At most three ports per server, one bit each in m_dwPortMask: a configured 0 reads as 1 and
    // a 7 as 3.
    return std::clamp(count, 1, 3);
}

std::uint32_t& CPlazaWnd::Tries()
{
    IMainFrameLink* frame = Frame();
    // A reference, so ConnectLogonServer and TryNext count tries in the frame's table when there
    // is a frame, else in the window's own counter.
    return frame != nullptr ? frame->GetLogonServerTable().tries : m_dwTries;
}

std::uint32_t CPlazaWnd::CandidateCount()
{
    // A pushed list with entries replaces the frame's table entirely.
    const std::uint32_t pushed = GetPushedServerList().Count();
    if (pushed > 0)
        return pushed;
    IMainFrameLink* frame = Frame();
    // The frame's count is capped at 120 so no index goes past its address array.
    return frame != nullptr ? std::min(frame->GetLogonServerTable().count, kFrameCandidates) : 0;
}

std::uint32_t CPlazaWnd::CandidateAddress(std::uint32_t index)
{
    if (GetPushedServerList().Count() > 0)
        return GetPushedServerList().At(index);
    IMainFrameLink* frame = Frame();
    if (frame == nullptr || index >= frame->GetLogonServerTable().count || index >= kFrameCandidates)
        return kNoAddress;
    return frame->GetLogonServerTable().addresses[index];
}

// ---------------------------------------------------------------------------------------
// The window

bool CPlazaWnd::CreateLogonWindow(HWND)
{
    // Create runs only when no window exists yet; the parent handle is not used.
    return IsWindow() || Create();
}

LRESULT CPlazaWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return OnCreate();
    case WM_COMMAND:
        // Only the low word of wParam is the command id; the notification code in the high word is
        // ignored.
        OnCommand(static_cast<UINT>(wParam & 0xFFFF));
        return 0;
    case WM_TIMER:
        if (wParam == kReplyTimer) {
            OnReplyDeadline();
            return 0;
        }
        if (wParam == kStageTimer) {
            OnStageDeadline();
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    case kMsgHostLookedUp:
        // The resolver thread posts its answer to the window, so OnHostLookedUp runs on the
        // window's thread; wParam goes back to the resolver unread here.
        if (m_resolver)
            m_resolver->OnResolved(wParam);
        return 0;
    default:
        return CWindow::WindowProc(message, wParam, lParam);
    }
}

int CPlazaWnd::OnCreate()
{
    m_GameList.Create(GetSafeHwnd());
    // Showing the log-on page also registers this window with the log-on manager, through
    // kCommandLogonPage.
    ShowLogonPage(false);
    m_bCreated = true;
    return 0;
}

void CPlazaWnd::OnCommand(UINT id)
{
    CLogonManager& manager = CLogonManager::GetInstance();
    switch (id) {
    case kCommandLogonPage:
        // The identity-card text is wiped each time a page shows, so the text of an earlier
        // attempt is never sent with a new one.
        std::memset(m_szIdCardText, 0, sizeof m_szIdCardText);
        manager.SetLogonWindow(this);
        if (manager.GetShowRegisterPage())
            Ui().FireUiEvent("SHOW_REGISTER", true);
        else
            Ui().FireUiEvent("SHOW_LOGIN_IN", true);
        break;
    case kCommandRegisterPage:
        std::memset(m_szIdCardText, 0, sizeof m_szIdCardText);
        break;
    case kCommandConnect:
        // Posted by StartLogon: an attempt cancelled before it came connects nowhere.
        if (m_stage == Stage::Starting)
            ConnectLogonServer();
        else
            Log("log-on: the connect command of an attempt that has ended dropped");
        break;
    case kCommandCancel:
        CancelLogonConnect();
        break;
    case kCommandPageToggle:
        m_bPageFlag = false;
        // Each toggle command flips the flag, and m_bPageFlag is reset every time.
        m_bToggle = !m_bToggle;
        break;
    default:
        break;
    }
}

void CPlazaWnd::ShowLogonPage(bool registerPage)
{
    OnCommand(registerPage ? kCommandRegisterPage : kCommandLogonPage);
}

void CPlazaWnd::SetIdCardText(const char* text)
{
    // Null is passed with length 0 rather than handed to strlen; the text is kept only until a
    // page shows again or the log-on finishes.
    CopyWireText(m_szIdCardText, text, text != nullptr ? std::strlen(text) : 0);
}

bool CPlazaWnd::StartLogon()
{
    Progress("正在连接服务器，请耐心等候1分钟...");
    // Starting is what kCommandConnect checks for; EndAttempt sets Idle, which is how a cancel in
    // between stops the connect.
    m_stage = Stage::Starting;
    // Connecting waits for the message loop, so whoever asked finishes first.
    if (!IsWindow() || !PostMessage(WM_COMMAND, kCommandConnect, 0))
        ConnectLogonServer();
    // Always true: a failure to connect is reported later through the page and error box, not to
    // the caller.
    return true;
}

bool CPlazaWnd::IsLogonPending()
{
    return m_stage == Stage::Starting || m_stage == Stage::LookingUp || m_stage == Stage::Connecting ||
           m_stage == Stage::Awaiting;
}

void CPlazaWnd::CloseLogonConnection()
{
    // Ending first sets the stage to Idle, so the close that follows is ignored by OnSocketClose
    // instead of failing the attempt twice.
    EndAttempt();
    CloseSocket();
}

void CPlazaWnd::EndAttempt()
{
    if (m_stage == Stage::Listing) {
        // The log-on reply came but the log-on never completed: nobody is signed in.
        GetSelfUserRecord().Clear();
        GetGlobalOption().SetSignedInUser("", 0);
    }
    m_stage = Stage::Idle;
    // Both timers and the progress stop on every end, whatever the stage, so no deadline fires for
    // an attempt that is over.
    WaitForReply(false);
    StageDeadline(0);
    StopProgress();
    if (m_bGuarded)
        Guard(false);
}

void CPlazaWnd::CancelLogonConnect()
{
    // A Cancel that reaches the window after the log-on completed has nothing to end.
    if (m_stage == Stage::LoggedOn) {
        Log("log-on: cancel after the log-on completed ignored");
        return;
    }
    Log("log-on: cancelled by the user");
    // Cancelling in any stage but LoggedOn ends the attempt, closes the socket and goes back to
    // the log-on page, in that order.
    EndAttempt();
    CloseSocket();
    ShowLogonPage(false);
}

void CPlazaWnd::WaitForReply(bool start)
{
    // Without a window there are no timers, so the attempt then has no reply deadline.
    if (!IsWindow())
        return;
    if (start)
        SetTimer(kReplyTimer, kReplyDeadlineMs);
    else
        KillTimer(kReplyTimer);
}

void CPlazaWnd::OnReplyDeadline()
{
    // A timer left over from an ended attempt is killed and does nothing else.
    if (m_stage != Stage::Awaiting && m_stage != Stage::Listing) {
        KillTimer(kReplyTimer);
        return;
    }
    Log("log-on server: no reply within " + std::to_string(kReplyDeadlineMs / 1000) + " s, the attempt is given up");
    FailAttempt("服务器没有响应，请稍后再试或选择其他服务器登录！");
}

void CPlazaWnd::StageDeadline(UINT ms)
{
    if (!IsWindow())
        return;
    if (ms > 0)
        SetTimer(kStageTimer, ms);
    else
        KillTimer(kStageTimer);
}

void CPlazaWnd::OnStageDeadline()
{
    // Killed first: the stage timer fires once per StageDeadline call and only a new call arms it
    // again.
    KillTimer(kStageTimer);
    switch (m_stage) {
    case Stage::LookingUp: {
        Log("log-on server " + m_lookupName + ": no address within " + std::to_string(kLookUpDeadlineMs / 1000) +
            " s, the attempt is given up");
        char text[400];
        std::snprintf(text, sizeof text, "查找服务器[%s]的地址超时，请检查网络连接或选择其他服务器登录！",
                      m_lookupName.c_str());
        FailAttempt(text);
        break;
    }
    case Stage::Listing:
        Log("log-on server: the game list not whole within " + std::to_string(kListDeadlineMs / 1000) +
            " s, the attempt is given up");
        FailAttempt("读取游戏列表超时，请稍后再试或选择其他服务器登录！");
        break;
    case Stage::LoggedOn:
        Log("log-on server: no custom face within " + std::to_string(kReplyDeadlineMs / 1000) +
            " s, the connection is closed");
        // Already signed in, so only the face request is given up; the user stays logged on.
        CloseSocket();
        break;
    default:
        break;  // a deadline of a stage that has ended
    }
}

void CPlazaWnd::FailAttempt(const char* text)
{
    // The stage goes to Idle before the socket closes, so the close does not report a second
    // failure; the page shows before the error box.
    EndAttempt();
    CloseSocket();
    ShowLogonPage(false);
    ShowErrorString(text, "提示信息", 0, true, 10);
}

void CPlazaWnd::Guard(bool start)
{
    // The frame is told as well, so its connect timeout can reach OnLogonConnectTimeout while the
    // flag is set.
    m_bGuarded = start;
    if (IMainFrameLink* frame = Frame())
        frame->SetLogonGuard(start);
}

// ---------------------------------------------------------------------------------------
// Connecting

bool CPlazaWnd::EnsureSocket()
{
    // Made once and kept for every later attempt; each attempt only closes and reconnects it.
    if (m_socket != nullptr)
        return true;
    if (!m_socketHelper.CreateInstance()) {
        Log(std::string("log-on socket: ") + m_socketHelper.GetErrorText());
        return false;
    }
    IClientSocket* socket = m_socketHelper.GetInterface();
    // Without the sink no connect or read would reach the window, so the socket is released again.
    if (!socket->SetSocketSink(static_cast<IClientSocketSink*>(this))) {
        Log("log-on socket: 网络组件回调接口设置失败");
        m_socketHelper.CloseInstance();
        return false;
    }
    socket->SetLogFile("LogonNet.log");
    m_socket = socket;
    return true;
}

void CPlazaWnd::CloseSocket()
{
    if (m_socket != nullptr)
        m_socket->CloseSocket(false);
}

void CPlazaWnd::ShowAttemptText(int index, std::uint32_t address)
{
    char text[160];
    // An index of -1 means the server was named or pushed, not picked from the table; table
    // servers are numbered from 1 in the text.
    if (index >= 0)
        std::snprintf(text, sizeof text, "正在尝试连接服务器%d[%s]，请稍候...", index + 1, Dotted(address).c_str());
    else
        std::snprintf(text, sizeof text, "正在尝试连接指定的服务器[%s]，请稍候...", Dotted(address).c_str());
    Log(text);
    if (m_socket != nullptr)
        m_socket->SetStatusText(text);
    Progress(text);
}

void CPlazaWnd::ConnectLogonServer()
{
    // The look-up's answer serves this pass only.
    const std::optional<std::uint32_t> lookedUp = std::exchange(m_lookedUp, std::nullopt);
    if (!EnsureSocket()) {
        EndAttempt();
        ShowErrorString("网络组件创建失败，请重新下载游戏大厅！", "提示信息", 0, true, 3);
        // Posted, so the log-on page is shown from the message loop after this call has returned.
        PostMessage(WM_COMMAND, kCommandLogonPage, 0);
        return;
    }
    // Each pass starts a fresh count: the first server counts as try 1.
    Tries() = 1;
    std::fill(std::begin(m_bServerTried), std::end(m_bServerTried), false);
    // No port of the first server has been tried yet.
    m_dwPortMask = 0;
    m_dwServerAddr = kNoAddress;

    const std::uint32_t count = CandidateCount();
    const bool pushed = GetPushedServerList().Count() > 0;
    int chosen = -1;
    CLogonManager& manager = CLogonManager::GetInstance();
    if (pushed) {
        // With a pushed list the pick is always random and a named server is ignored; chosen stays
        // -1, so the attempt text carries no number.
        const std::uint32_t index = Random() % count;
        m_dwServerAddr = CandidateAddress(index);
        m_bServerTried[index] = true;
    } else {
        CFrameSettings& settings = GetFrameSettings();
        // The default server is asked of the scripts only when there is no named server, no table
        // and no remembered success; setting the setting to 1 keeps it from being asked twice.
        if (manager.GetLogonServerText().empty() && count == 0 && settings.m_nSuccessLogonServer == 0) {
            // The scripts answer by naming a server (SetLogonServer).
            settings.m_nSuccessLogonServer = 1;
            Ui().FireUiEvent("DEFAULT_LOGIN_SERVER", 1);
        }
        const std::string wanted = manager.GetLogonServerText();
        if (!wanted.empty()) {
            // Text that does not parse as a dotted address yields kNoAddress and is then treated
            // as a host name.
            m_dwServerAddr = ParseDottedAddress(wanted.c_str());
            // A host name is looked up first; its answer comes back here.
            if (m_dwServerAddr == kNoAddress && !WantedHostAddress(wanted, lookedUp, m_dwServerAddr))
                return;
            // Every table entry equal to the named address is marked tried, so TryNext does not
            // come back to it.
            for (std::uint32_t i = 0; i < count; ++i) {
                if (CandidateAddress(i) == m_dwServerAddr)
                    m_bServerTried[i] = true;
            }
        }
        // A named host that resolved to nothing falls through to a random table entry.
        if (m_dwServerAddr == kNoAddress && count > 0) {
            const std::uint32_t index = Random() % count;
            m_dwServerAddr = CandidateAddress(index);
            m_bServerTried[index] = true;
            chosen = static_cast<int>(index);
        }
    }
    // No address, or the address 0.0.0.0 that no server has.
    if (m_dwServerAddr == kNoAddress || m_dwServerAddr == 0) {
        // Both failures leave kNoAddress, which TryNext reads as no server whose other ports could
        // be tried.
        m_dwServerAddr = kNoAddress;
        EndAttempt();
        ShowErrorString("服务器域名无法解析", true, 10);
        ShowLogonPage(false);
        return;
    }
    ShowAttemptText(chosen, m_dwServerAddr);
    // The connection of a previous attempt is closed before the new Connect.
    CloseSocket();
    // Only a Connect refused at once ends the attempt here; a later failure comes through
    // OnSocketConnect.
    if (!ConnectTo(m_dwServerAddr)) {
        EndAttempt();
        ShowErrorString("服务器连接错误，可能是你的系统还没有成功连接上网络！", "提示信息", 0, true, 3);
        ShowLogonPage(false);
    }
}

bool CPlazaWnd::ConnectTo(std::uint32_t address)
{
    const int ports = PortCount();
    // For a base of 8300 and three ports, n in 0..2 picks port 8300 to 8302, and bit n of the mask
    // records that port as tried.
    const unsigned n = Random() % static_cast<unsigned>(ports);
    m_dwPortMask = 1u << n;
    // The frame's connect guard runs only when there is another candidate to move to.
    if (CandidateCount() > 1)
        Guard(true);
    // Set before Connect, so a connect callback that arrives at once already finds the Connecting
    // stage.
    m_stage = Stage::Connecting;
    return m_socket->Connect(address, static_cast<std::uint16_t>(PortBase() + n), 0);
}

bool CPlazaWnd::WantedHostAddress(const std::string& name, const std::optional<std::uint32_t>& lookedUp,
                                  std::uint32_t& address)
{
    // Second pass: the answer is used even when it is kNoAddress, which ConnectLogonServer then
    // replaces with a random table entry.
    if (lookedUp) {
        address = *lookedUp;
        if (address == kNoAddress)
            Log("log-on server " + name + ": no address, another server is tried");
        return true;
    }
    if (!IsWindow()) {
        Log("log-on server " + name + ": cannot be looked up without the log-on window");
        address = kNoAddress;
        return true;
    }
    if (m_lookUp && m_lookupName != name) {
        // Its thread goes on by itself; its answer will be thrown away.
        Log("log-on server " + m_lookupName + ": its look-up is left behind for " + name);
        m_lookUp.reset();
    }
    // The same name is still being looked up: this attempt waits for that answer instead of
    // starting a second look-up.
    if (m_lookUp) {
        Log("log-on server " + name + ": the look-up of an earlier attempt still runs, this attempt waits for it");
    } else {
        if (!m_resolver)
            m_resolver = std::make_unique<CThreadHostNameResolver>(GetSafeHwnd(), kMsgHostLookedUp, m_parts.lookUp);
        m_lookupName = name;
        // Only the first address of the answer is used; an empty answer becomes kNoAddress.
        m_lookUp = m_resolver->Resolve({name}, [this](std::vector<std::uint32_t> answer) {
            OnHostLookedUp(answer.empty() ? kNoAddress : answer.front());
        });
    }
    m_stage = Stage::LookingUp;
    StageDeadline(kLookUpDeadlineMs);
    char text[400];
    std::snprintf(text, sizeof text, "正在查找服务器[%s]的地址，请稍候...", name.c_str());
    Progress(text);
    // False tells ConnectLogonServer to stop; it runs again from OnHostLookedUp when the answer
    // comes.
    return false;
}

void CPlazaWnd::OnHostLookedUp(std::uint32_t address)
{
    // The handle is dropped first, so a later pass can start a new look-up even when this answer
    // is thrown away.
    m_lookUp.reset();
    if (m_stage != Stage::LookingUp) {
        Log("log-on server " + m_lookupName + ": its address came after the attempt that asked ended, dropped");
        return;
    }
    StageDeadline(0);
    // Handed over through m_lookedUp, which the next pass takes out and clears.
    m_lookedUp = address;
    ConnectLogonServer();
}

bool CPlazaWnd::OnSocketConnect(int error, const char* errorText, IClientSocket* socket)
{
    // Callbacks of any socket but the current one are ignored.
    if (socket != m_socket)
        return true;
    if (m_stage != Stage::Connecting) {
        // Nobody waits for this connection: it is not used.
        Log("log-on socket: a connection of an attempt that has ended dropped");
        // Only a connection that succeeded has something open to close.
        if (error == 0)
            CloseSocket();
        return true;
    }
    if (error != 0) {
        TryNext(errorText != nullptr ? errorText : "");
        return true;
    }
    Guard(false);
    CLogonManager& manager = CLogonManager::GetInstance();
    // Read before the request is built, so the progress text below matches what was sent.
    const bool recovery = manager.IsFindPassword();
    const bool registration = manager.IsRegister();
    m_stage = Stage::Awaiting;
    manager.BuildLogonRequest(m_socket);
    // The server's answer is awaited for a bounded time: a server that accepted the
    // connection and never answers does not hold the user here.
    WaitForReply(true);
    // A recovery keeps the connect progress text.
    if (!recovery)
        Progress(registration ? "正在注册帐号..." : "正在验证用户登录信息...");
    return true;
}

void CPlazaWnd::TryNext(const char* errorText)
{
    // Each round either moves to a new port or server or ends; a Connect refused at once
    // counts as a failed attempt of that server.
    for (;;) {
        IMainFrameLink* frame = Frame();
        const bool pushed = GetPushedServerList().Count() > 0;
        // First the other ports of the same server (not with a pushed list).
        std::vector<unsigned> ports;
        // The ports of the current server whose bit is not yet set in the mask.
        for (int n = 0; n < PortCount(); ++n) {
            if ((m_dwPortMask & (1u << n)) == 0)
                ports.push_back(static_cast<unsigned>(n));
        }
        // Ports are retried only for a real address and never with a pushed list; with a pushed
        // list each failure moves to another server.
        if (!ports.empty() && !pushed && m_dwServerAddr != kNoAddress) {
            const unsigned n = ports[Random() % ports.size()];
            m_dwPortMask |= 1u << n;
            if (frame != nullptr && frame->GetLogonServerTable().count > 1)
                Guard(true);
            // A Connect refused at once loops on to the next port or server instead of waiting.
            if (m_socket->Connect(m_dwServerAddr, static_cast<std::uint16_t>(PortBase() + n), 0))
                return;
            continue;
        }
        // Then another server.
        const std::uint32_t count = CandidateCount();
        std::uint32_t& tries = Tries();
        std::vector<std::uint32_t> untried;
        // Also bounded by kMaxCandidates, the size of m_bServerTried.
        for (std::uint32_t i = 0; i < count && i < static_cast<std::uint32_t>(kMaxCandidates); ++i) {
            if (!m_bServerTried[i])
                untried.push_back(i);
        }
        // Stops when every candidate has been tried or tries reach the count: with 3 candidates,
        // servers are tried as tries 1, 2 and 3, then the attempt ends with the last error text.
        if (count < 1 || tries >= count || untried.empty()) {
            EndAttempt();
            ShowErrorString(errorText, true, 5);
            ShowLogonPage(false);
            return;
        }
        ++tries;
        const std::uint32_t index = untried[Random() % untried.size()];
        m_bServerTried[index] = true;
        m_dwServerAddr = CandidateAddress(index);
        ShowAttemptText(static_cast<int>(index), m_dwServerAddr);
        if (m_dwServerAddr != kNoAddress && m_dwServerAddr != 0 && ConnectTo(m_dwServerAddr))
            return;
        // Every port bit set: the next round skips the ports and moves to another server.
        m_dwPortMask = 0xFFFF;  // that server is done with
    }
}

void CPlazaWnd::OnLogonConnectTimeout()
{
    // A guard that outlived its attempt has nothing to time out.
    if (m_stage != Stage::Connecting)
        return;
    // All ports marked, so a timeout goes straight to another server rather than another port of
    // the same one.
    m_dwPortMask = 0xFFFF;
    CloseSocket();
    // The current socket is passed, so the socket check in OnSocketConnect lets the timeout
    // through.
    OnSocketConnect(SOCKET_ERROR_TIMEOUT, "连接超时", m_socket);
}

bool CPlazaWnd::OnSocketClose(IClientSocket* socket, bool)
{
    if (socket != m_socket)
        return true;
    // Signed in, the connection was there only for the face: nothing waits for it now.
    if (m_stage == Stage::LoggedOn)
        StageDeadline(0);
    // Only a connection whose reply is awaited fails its attempt by closing.
    if (m_stage != Stage::Awaiting && m_stage != Stage::Listing)
        return true;
    EndAttempt();
    // A close by the server gets the "busy" text; any other reason returns to the page without an
    // error box.
    if (m_socket->GetCloseReason() == SOCKET_CLOSED_BY_SERVER)
        ShowErrorString("服务器繁忙，请选择其他服务器登录！", "提示信息", 0, true, 3);
    ShowLogonPage(false);
    return true;
}

void* CPlazaWnd::QueryInterface(const GUID* iid, std::uint32_t version)
{
    // Lets the socket obtain the sink interface of this window.
    return QuerySocketSink(this, iid, version);
}

// ---------------------------------------------------------------------------------------
// Replies

bool CPlazaWnd::OnSocketRead(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket)
{
    if (socket != m_socket)
        return false;
    // A reply nobody waits for is consumed (true) rather than refused.
    if (!ExpectsReply(command.wMainCmdID, command.wSubCmdID)) {
        Log("log-on server: " + std::to_string(command.wMainCmdID) + "/" + std::to_string(command.wSubCmdID) +
            " of no running attempt dropped");
        return true;
    }
    // Each reply gives the server the full time again for the next one (silence does not
    // last; the whole list has its own deadline).
    if (m_stage != Stage::LoggedOn)
        WaitForReply(true);
    // LoggedOn has no reply timer: only the stage timer bounds the face.
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    switch (command.wMainCmdID) {
    case kMainSystem:
        return OnSystemMessage(command.wSubCmdID, bytes, size);
    case kMainLogon:
        return OnLogonMessage(command.wSubCmdID, bytes, size);
    case kMainServerList:
        return OnGameListMessage(command, data, size, socket);
    default:
        // False for a main command this window does not know.
        Log("log-on server: main " + std::to_string(command.wMainCmdID) + " ignored");
        return false;
    }
}

bool CPlazaWnd::ExpectsReply(std::uint16_t main, std::uint16_t sub) const
{
    switch (m_stage) {
    case Stage::Awaiting:
    case Stage::Listing:
        return true;
    case Stage::LoggedOn:
        // The connection stays open only for the face asked after the list.
        return main == kMainLogon && sub == kSubCustomFace;
    default:
        return false;  // no request is out
    }
}

bool CPlazaWnd::OnGameListMessage(CMD_Command command, void* data, std::uint16_t size, IClientSocket*)
{
    return m_GameList.OnServerListMessage(command, data, size);
}

bool CPlazaWnd::OnSystemMessage(std::uint16_t sub, const std::uint8_t* data, std::uint16_t size)
{
    if (sub != kSubOutOfDate)
        return true;
    // Shorter than two bytes is refused; only a second byte of 0 ends the attempt, any other value
    // is ignored.
    if (size < 2)
        return false;
    if (data[1] != 0)
        return true;
    // The lobby is out of date. It cannot update itself here: the user is told to.
    EndAttempt();
    CloseSocket();
    // The record is emptied so no half-filled user stays behind after the out-of-date notice.
    GetSelfUserRecord().Clear();
    Log("log-on server: this version of the lobby is out of date");
    ShowLobbyOutOfDate();
    ShowLogonPage(false);
    return true;
}

bool CPlazaWnd::OnLogonMessage(std::uint16_t sub, const std::uint8_t* data, std::uint16_t size)
{
    switch (sub) {
    case kSubLogonSuccess:
        return OnLogonSuccess(data, size);
    case kSubLogonError:
        return OnLogonError(data, size);
    case kSubLogonFinish:
        return OnLogonFinish();
    case kSubCustomFace:
        return OnCustomFace(data, size);
    case kSubRegisterResult:
        return OnRegisterResult(data, size);
    case kSubFindPasswordResult:
        return OnFindPasswordResult(data, size);
    default:
        Log("log-on server: 71/" + std::to_string(sub) + " ignored");
        return true;
    }
}

bool CPlazaWnd::OnLogonSuccess(const std::uint8_t* data, std::uint16_t size)
{
    // Shorter replies are dropped; longer ones carry packet fields after byte 80.
    if (size < kLogonSuccessSize) {
        Log("log-on server: 71/100 of " + std::to_string(size) + " bytes dropped");
        return true;
    }
    // Nothing of an earlier account survives into this one: the record starts empty.
    SelfUserRecord& self = GetSelfUserRecord();
    self.Clear();
    // Layout in bytes: five 64-bit values at 0..39; user id 40, game id 44, face key 48, 4
    // skipped, experience 56; face id 60, status 62, member order 64, one skipped, level 66, room
    // limit 68, sign-in days 70, reply word 72, then 6 skipped up to 80.
    CRecordReader r(data, size);
    self.lIngot = r.I64();
    self.lGold = r.I64();
    self.lBankGold = r.I64();
    self.lFourth = r.I64();
    self.tMemberExpiry = r.I64();
    self.dwUserID = r.U32();
    self.dwGameID = r.U32();
    self.dwFaceKey = r.U32();
    r.Skip(4);
    self.dwExperience = r.U32();
    self.wFaceID = r.U16();
    self.wStatus = r.U16();
    self.cbMemberOrder = r.U8();
    r.Skip(1);
    self.wLevel = r.U16();
    const int roomLimit = r.U16();
    self.wSignInDays = r.U16();
    self.wReplyWord = r.U16();
    r.Skip(6);

    // The list's whole time starts with the first log-on reply.
    if (m_stage != Stage::Listing)
        StageDeadline(kListDeadlineMs);
    // Only the first success reply arms the list deadline; a repeated one keeps the running
    // deadline.
    m_stage = Stage::Listing;
    // The room limit is kept within 1..3: 0 reads as 1 and 9 as 3.
    SetRoomLimit(std::clamp(roomLimit, 1, 3));
    if (GetFrameSettings().m_nMasterApp == 0)
        self.wStatus &= static_cast<std::uint16_t>(~SelfUserRecord::kStatusMaster);
    Ui().FireUiEvent("BINDMAC_STATE_CHANGE", (self.wStatus & SelfUserRecord::kStatusMachineBound) != 0,
                     (self.wStatus & SelfUserRecord::kStatusBind8) != 0,
                     (self.wStatus & SelfUserRecord::kStatusBind100) != 0, true);

    IMainFrameLink* frame = Frame();
    // Safe to subtract: size is at least 80 here.
    CPacketReader fields(data + kLogonSuccessSize, static_cast<std::uint16_t>(size - kLogonSuccessSize));
    FieldHead head;
    for (;;) {
        const void* field = fields.GetNextField(head);
        // A field type of 0 ends the list.
        if (head.wDataType == 0)
            break;
        const std::uint16_t n = head.wDataSize;
        switch (head.wDataType) {
        // Types without a case are skipped; a text too long for its target is dropped by TakeText.
        case 3: TakeText(self.szAccounts, field, n, false); break;
        case 4: TakeText(self.szPassToken, field, n, false); break;
        case 9: TakeText(self.szText9, field, n, false); break;
        case 13: TakeText(self.szNickName, field, n, false); break;
        case 15: TakeText(self.szText15, field, n, true); break;
        case 16: TakeText(self.szText16, field, n, true); break;
        case 17: TakeText(self.szText17, field, n, true); break;
        case 18: TakeText(self.szText18, field, n, true); break;
        case 19: TakeText(self.szText19, field, n, true); break;
        case 20: TakeText(self.szText20, field, n, true); break;
        case 21: TakeText(self.szText21, field, n, true); break;
        case 22: TakeText(self.szText22, field, n, true); break;
        case 23: TakeText(self.szIdentity, field, n, false); break;
        case 24: TakeText(self.szAgent, field, n, false); break;
        case 25: TakeText(self.szBankPassword, field, n, false); break;
        case 301: TakeText(self.szText301, field, n, false); break;
        case 28:
            if (n <= 8192 && frame != nullptr) {
                const char* text = static_cast<const char*>(field);
                // The host list is cut at the first NUL inside the field and passed on only when
                // it is at most 8192 bytes.
                const std::string hosts(text != nullptr ? text : "", text != nullptr ? strnlen(text, n) : 0);
                frame->SetPropertyServerAddress(hosts.c_str());
            }
            break;
        case 1001:
            if (n > 0) {
                const char* text = static_cast<const char*>(field);
                // strnlen keeps the read inside the field even when it holds no NUL.
                SetPlatformServerAddress(std::string(text, strnlen(text, n)).c_str());
            }
            break;
        default:
            break;
        }
    }
    CLogonManager& manager = CLogonManager::GetInstance();
    // The password kept for the user is the digest that was sent, never the typed password.
    CopyWireText(self.szPassword, manager.GetSentDigest(), 42);
    // The user's own folder from now on: private-chat logs and game options are this
    // account's, never the previous one's.
    GetGlobalOption().SetSignedInUser(self.szAccounts[0] != '\0' ? self.szAccounts : manager.GetAccount(), self.dwUserID);

    Progress("正在读取服务器列表信息...");
    // The server is offered to the scripts only while no successful server is remembered.
    if (GetFrameSettings().m_nSuccessLogonServer == 0)
        Ui().FireUiEvent("SELECT_LOGIN_SERVER", Dotted(m_dwServerAddr).c_str());
    // The account is saved at the first success reply, before the list is whole.
    manager.SaveAccount();
    if (frame != nullptr)
        frame->SaveSuccessLogonServer();
    return true;
}

bool CPlazaWnd::OnLogonError(const std::uint8_t* data, std::uint16_t size)
{
    if (size != kLogonErrorSize) {
        Log("log-on server: 71/101 of " + std::to_string(size) + " bytes dropped");
        return true;
    }
    CRecordReader r(data, size);
    const std::uint32_t code = r.U32();
    const std::uint32_t value = r.U32();
    const std::uint16_t flags = r.U16();
    const std::uint16_t word = r.U16();
    char text[129];
    // 128 characters and a NUL.
    r.Text(text, 128);

    EndAttempt();
    CloseSocket();
    Log("logon error ,code=" + std::to_string(code));
    CLogonManager& manager = CLogonManager::GetInstance();
    // A guest's code 2 makes a new guest account instead of showing an error.
    if (manager.IsGuestLogon() && code == 2) {
        // The saved guest account is gone: make a new one.
        CreateGuestAccount(true);
    } else if (code == 6) {
        // Code 6 shows its own prompt with the reply's value, word and flag bits 0x8 and 0x100
        // instead of an error box.
        ShowLogonPage(false);
        if (flags & 0x8)
            CutToTwelve(text);
        Ui().FireUiEvent("SHOW_IPPROMPT", value, (flags & 0x8) != 0, static_cast<std::uint32_t>(word), text,
                         (flags & 0x100) != 0);
        return true;
    }
    ShowLogonPage(false);
    // Code 0 ends the attempt without any message.
    if (code != 0)
        ShowErrorString(text, true, 30);
    return true;
}

bool CPlazaWnd::OnLogonFinish()
{
    if (m_stage != Stage::Listing) {
        // The end of a list that no valid log-on reply began: nobody is logged on.
        Log("log-on server: 71/102 without a valid 71/100, the attempt fails");
        FailAttempt("登录失败，服务器返回的用户信息不完整，请重新登录！");
        return true;
    }
    // LoggedOn from here on: ExpectsReply lets only the custom face through and OnSocketClose no
    // longer fails anything.
    m_stage = Stage::LoggedOn;
    WaitForReply(false);
    StageDeadline(0);
    StopProgress();
    // The identity-card text is not kept past a completed log-on.
    std::memset(m_szIdCardText, 0, sizeof m_szIdCardText);
    IMainFrameLink* frame = Frame();
    if (frame != nullptr)
        frame->UpdateUserInfo();
    const SelfUserRecord& self = GetSelfUserRecord();
    Ui().FireUiEvent("UPDATE_MEMBER_ORDER", static_cast<int>(self.cbMemberOrder));
    // A built-in face needs nothing more, so the connection closes at once.
    if (self.wFaceID != SelfUserRecord::kCustomFace) {
        Ui().FireUiEvent("USER_FACE_ID_CHANGE", static_cast<int>(self.wFaceID));
        CloseSocket();
    } else {
        Ui().FireUiEvent("USER_FACE_ID_CHANGE", -1);
        ICustomFaceStore* store = GetCustomFaceStore();
        // A cached picture for this user and face key spares the request.
        auto cached = store != nullptr ? store->FindFace(self.dwUserID, self.dwFaceKey) : std::nullopt;
        if (cached) {
            LoadMyFaceImage(cached->data(), cached->size());
            CloseSocket();
        } else {
            CRecordWriter ask;
            // Asks by user id and face key over the same connection; the stage timer bounds the
            // answer.
            ask.U32(self.dwUserID).U32(self.dwFaceKey);
            m_socket->SendData(kMainLogon, kSubAskCustomFace, ask.Data().data(), static_cast<std::uint16_t>(ask.Size()));
            StageDeadline(kReplyDeadlineMs);
        }
    }
    Ui().FireUiEvent("USER_SIGNIN_DAYS", static_cast<int>(self.wSignInDays));
    if (frame != nullptr) {
        frame->ConnectPropertyServer();
        // With AutoConnect the frame walks into the rooms of the list that is now in.
        if (GetFrameSettings().m_nAutoConnect != 0)
            frame->StartAutoConnect();
    }
    // A guest is told that it has no bank.
    if (self.IsGuest())
        ShowGuestHasNoBank();
    return true;
}

bool CPlazaWnd::OnCustomFace(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader r(data, size);
    r.Skip(4);
    const std::uint32_t faceKey = r.U32();
    const std::uint16_t imageSize = r.U16();
    // Layout: 4 skipped bytes, face key at 4, image size at 8, length at 10, picture from 12.
    const std::uint16_t length = r.U16();
    // The picture must be all there: its size within the data that came.
    if (r.Ok() && size == 12u + length && imageSize > 0 && imageSize <= length) {
        const SelfUserRecord& self = GetSelfUserRecord();
        LoadMyFaceImage(data + 12, imageSize);
        if (ICustomFaceStore* store = GetCustomFaceStore())
            store->StoreFace(self.dwUserID, faceKey, data + 12, imageSize);
    } else {
        Log("log-on server: 71/103 of " + std::to_string(size) + " bytes dropped");
    }
    // The face ends the connection whether it was used or dropped.
    StageDeadline(0);
    CloseSocket();
    return true;
}

bool CPlazaWnd::OnRegisterResult(const std::uint8_t* data, std::uint16_t size)
{
    CRecordReader r(data, size);
    const std::uint32_t code = r.U32();
    r.Skip(4);
    char account[33];
    r.Text(account, 32);
    char message[129];
    r.Text(message, 128);
    // Replies shorter than the code, 4 skipped bytes and the 32-byte account are dropped.
    if (size < 40) {
        Log("log-on server: 71/104 of " + std::to_string(size) + " bytes dropped");
        return true;
    }
    // The progress stays while the attempt goes on (the log-on that follows), and goes with
    // it when it ends.
    CLogonManager& manager = CLogonManager::GetInstance();
    // Code 5 to a guest registration means the account exists, so the guest logs on with it
    // instead.
    if (code == 5 && manager.IsGuestRegister()) {
        // The guest account exists already: log on with it.
        manager.ClearRegister();
        // Logon starts a new attempt through the window's StartLogon; only refused input ends this
        // one here.
        if (!manager.Logon(account, CLogonManager::kGuestPassword, true)) {
            EndAttempt();
            CloseSocket();
            ShowLogonPage(false);
        }
        return true;
    }
    // Any failure brings the registration page back next time the log-on page shows.
    manager.SetShowRegisterPage(code != 0);
    if (code == 0) {
        // Registered: the log-on goes out over the same connection.
        manager.ClearRegister();
        Progress("正在验证用户登录信息...");
        // The register flag is cleared first, so the request built now is the log-on, using the
        // password still held in the body.
        manager.BuildLogonRequest(m_socket);
        return true;
    }
    EndAttempt();
    CloseSocket();
    ShowLogonPage(false);
    // Long enough for a message: it is shown; otherwise the scripts show the text of the code.
    if (size >= kRegisterMessageSize)
        ShowErrorString(message, true, 30);
    else
        Ui().FireUiEvent("SHOW_ERROR_ID_MESSAGE", static_cast<int>(code));
    return true;
}

bool CPlazaWnd::OnFindPasswordResult(const std::uint8_t* data, std::uint16_t size)
{
    if (size < kFindPasswordResultSize) {
        Log("log-on server: 71/105 of " + std::to_string(size) + " bytes dropped");
        return true;
    }
    CRecordReader r(data, size);
    const std::uint32_t code = r.U32();
    char text[129];
    r.Text(text, 128);
    EndAttempt();
    CloseSocket();
    CLogonManager& manager = CLogonManager::GetInstance();
    // Cleared, so the next connect builds a log-on rather than another recovery.
    manager.ClearFindPassword();
    ShowLogonPage(false);
    if (code != 0) {
        ShowErrorString(text, "提示信息", 0, true, 10);
        return true;
    }
    char done[256];
    // The new password shown is the one the recovery page stored, not one read from the reply.
    std::snprintf(done, sizeof done, "密码取回成功，您帐号的当前密码被重置为%s，请登入后立即修改！",
                  manager.GetNewPassword().c_str());
    ShowErrorString(done, false, 0);
    return true;
}

// ---------------------------------------------------------------------------------------
// The log-on manager's part of the frame's link

std::uint32_t CPlazaWnd::GetPushedAddressCount()
{
    return GetPushedServerList().Count();
}

std::uint32_t CPlazaWnd::GetPushedAddress(std::uint32_t index)
{
    return GetPushedServerList().At(index);
}

void CPlazaWnd::LoadSavedAccounts()
{
    // The machine identifier is worked out from the adapters on every call and handed to the users
    // file loader.
    UsersFile::Load(CClientConfig::GetInstance(), GetMachineId());
}

void CPlazaWnd::ListHistoryAccounts()
{
    CLogonManager::GetInstance().LoadHistoryAccounts();
}

void CPlazaWnd::ClearAccountText()
{
    CLogonManager::GetInstance().ClearWebAccount();
}

void CPlazaWnd::LogonWithSavedInput()
{
    // The window is registered first, so the log-on's StartLogon reaches this window.
    CLogonManager::GetInstance().SetLogonWindow(this);
    CLogonManager::GetInstance().LogonWithSavedInput();
}

void CPlazaWnd::SubmitRegistration()
{
    const auto& texts = CClientConfig::GetInstance().WebRegisterForm();
    // strnlen keeps each field within kFormTextSize even when it has no NUL.
    auto text = [&](int i) { return std::string(texts[i], strnlen(texts[i], CClientConfig::kFormTextSize)); };
    RegisterFormInput form;
    form.account = text(0);
    form.nickname = text(1);
    form.qq = text(2);
    form.password = text(3);
    form.idNumber = text(4);
    form.text6 = text(5);
    form.text7 = text(6);
    form.text8 = text(7);
    form.text9 = text(8);
    CLogonManager::GetInstance().SetLogonWindow(this);
    // The window is registered before the form is checked, so a registration it starts reaches
    // this window.
    CheckRegisterForm(form);
}
