/*
 * Keeps the lobby server connection. ConnectPropertyServer picks a first address, trying the
 * pushed table first, then a configured host name the resolver already knows, then the resolved
 * table. It also picks a random port, and timer 438 guards each attempt. OnSocketConnect either
 * logs on and starts the keep-alive, or walks the round's untried ports and addresses; after the
 * last failure it tells the user once and arms timer 430. OnSocketRead routes each reply by main
 * command to the service or the log-on window, then to sinks registered for that command.
 * m_signedOff gates every road that connects: ConnectForLogon clears it, while Reset and
 * TakeOffLine set it.
 */
#include "shell/LobbyServerConnection.h"

#include "foundation/HostResolver.h"
#include "lobby/LobbyServiceLink.h"
#include "lobby/LogonWindowLink.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/MessageQueue.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The "no address" sentinel: answers from the pushed table, the resolver and our own table are
// each compared against it before use.
constexpr std::uint32_t kNoAddress = CServerAddressTable::kNoAddress;
// The pushed table holds up to 200 addresses, ours 120: one tried flag for each.
constexpr std::size_t kTriedFlags = 256;

// "BANK_STATE" 4: off line for the rest of the sign-in, with the reason as its value.
constexpr int kStateOffLine = 4;

// What a request is told while the connection is off line.
const char* OffLineText(LobbyOffLine why)
{
    // Any reason other than the two named cases falls through to the generic off-line text after
    // the switch.
    switch (why) {
    case LobbyOffLine::LoggedOnElsewhere:
        return "您的帐号已在其他地方登录，本次登录不再连接大厅服务器。";
    case LobbyOffLine::VersionRefused:
        return "游戏大厅版本过旧，本次登录不再连接大厅服务器，请安装新版本的游戏大厅后重新登录！";
    }
    return "大厅服务器已离线，请重新登录。";
}

const char* OffLineName(LobbyOffLine why)
{
    // Log wording only: every reason except LoggedOnElsewhere is logged as a refused version.
    return why == LobbyOffLine::LoggedOnElsewhere ? "the account logged on elsewhere" : "this version is refused";
}

}  // namespace

CLobbyServerConnection::CLobbyServerConnection(Parts parts)
    : m_parts(std::move(parts)), m_portBase(m_parts.portBase)
{
    // Resized to kTriedFlags (256), replacing the initialiser's kCapacity size, so any index below
    // PushedCount (itself capped at 256) fits.
    m_tried.assign(kTriedFlags, 0);
    // Out-of-range counts are pulled in, e.g. 0 becomes 1 and 5 becomes 3, so Random() % portCount
    // never divides by zero and the port mask needs only three bits.
    m_parts.portCount = std::clamp(m_parts.portCount, 1, 3);
    // Silence is counted from construction until the first reply arrives.
    m_lastReceive = Now();
}

CLobbyServerConnection::~CLobbyServerConnection() { Shutdown(); }

unsigned CLobbyServerConnection::Random()
{
    // Every choice of address and port goes through here: the injected generator when one is set,
    // otherwise rand().
    return m_parts.random ? m_parts.random() : static_cast<unsigned>(std::rand());
}

std::uint64_t CLobbyServerConnection::Now() const
{
    // Uses the injected clock when set, else a system clock made for this call; only the
    // keep-alive's silence reads it.
    return (m_parts.clock != nullptr ? *m_parts.clock : win32::SystemClock()).NowMs();
}

void CLobbyServerConnection::StartTimer(UINT_PTR id, UINT ms)
{
    // Without a timer window no guard, keep-alive, retry or reconnect ever fires.
    if (m_parts.timerWindow != nullptr)
        ::SetTimer(m_parts.timerWindow, id, ms);
}

void CLobbyServerConnection::StopTimer(UINT_PTR id)
{
    if (m_parts.timerWindow != nullptr)
        ::KillTimer(m_parts.timerWindow, id);
}

std::uint32_t CLobbyServerConnection::PushedCount() const
{
    // Capped so that a pushed index always fits m_tried: 300 pushed entries count as 256. Without
    // a log-on window the count is 0.
    return m_parts.logon != nullptr ? std::min<std::uint32_t>(m_parts.logon->GetPushedAddressCount(), kTriedFlags) : 0;
}

std::uint32_t CLobbyServerConnection::PushedAddress(std::uint32_t index) const
{
    return m_parts.logon != nullptr ? m_parts.logon->GetPushedAddress(index) : kNoAddress;
}

std::uint32_t CLobbyServerConnection::RoundCount() const
{
    const std::uint32_t pushed = PushedCount();
    // Pushed addresses replace ours for the whole round: with 5 pushed and 8 of ours, the round
    // has 5.
    return pushed > 0 ? pushed : m_addresses.count;
}

bool CLobbyServerConnection::IsConnected() const
{
    return m_parts.socket != nullptr && m_parts.socket->GetSocketStatus() == SOCKET_STATUS_CONNECTED;
}

bool CLobbyServerConnection::ConnectTo(std::uint32_t address, int portIndex)
{
    m_currentAddress = address;
    // The port is the base plus the index: base 9920 with index 2 gives 9922. The address is
    // recorded so that a failed port can retry the same address.
    const int port = m_portBase + portIndex;
    Skarn::Logger::Instance().LogFormat("正在尝试连接Property Server IP [%s], port[%d]，请稍候...", DottedAddress(address).c_str(),
                                        port);
    return m_parts.socket->Connect(address, static_cast<std::uint16_t>(port), 0);
}

void CLobbyServerConnection::ConnectPropertyServer()
{
    IClientSocket* socket = m_parts.socket;
    if (socket == nullptr)
        return;
    // Signed off, with or without an off-line reason: the reason is logged and nothing is
    // attempted.
    if (m_signedOff) {
        if (m_offLine)
            Skarn::Logger::Instance().LogFormat("Property Server: off line until the next log-on (%s): not connected",
                                                OffLineName(*m_offLine));
        else
            Skarn::Logger::Instance().LogMsg("Property Server: nobody is signed in: not connected");
        return;
    }
    const int status = socket->GetSocketStatus();
    // An attempt in progress or an open connection is left alone, so a timer or a request arriving
    // meanwhile never starts a second attempt.
    if (status == SOCKET_STATUS_CONNECTING || status == SOCKET_STATUS_CONNECTED)
        return;
    const std::uint32_t pushed = PushedCount();
    // There is nothing to try at all: no table entries, no host names and no pushed addresses.
    if (m_addresses.count == 0 && m_hostNames.empty() && pushed == 0)
        return;
    // The socket must report to this object. If that cannot be set, a box tells the user and no
    // attempt starts.
    if (!socket->SetSocketSink(static_cast<IUnknownEx*>(QueryInterface(&IID_IUnknownEx, VER_IUnknownEx)))) {
        TellOutage("网络组件回调接口设置失败", Notice::Box);
        return;
    }

    // A new round: the tried flags and the try count start from zero.
    std::fill(m_tried.begin(), m_tried.end(), 0);
    m_addresses.tries = 0;
    int chosen = -1;
    std::uint32_t address = kNoAddress;
    // A pushed address wins: a random index is taken and marked tried, so the fall-over skips it.
    if (pushed > 0) {
        chosen = static_cast<int>(Random() % pushed);
        address = PushedAddress(static_cast<std::uint32_t>(chosen));
        m_tried[static_cast<std::size_t>(chosen)] = 1;
    } else if (!m_hostNames.empty() && m_parts.resolver != nullptr) {
        // Picks the second configured name only when there are at least two and preferSecondHost
        // answers non-zero. A name not yet resolved gives kNoAddress and marks nothing tried.
        const bool second = m_hostNames.size() > 1 && m_parts.preferSecondHost && m_parts.preferSecondHost() != 0;
        address = m_parts.resolver->FindHost(m_hostNames[second ? 1 : 0].c_str());
    }
    // Falls back to our table: with 4 entries and Random() giving 10, index 2 is tried.
    if (address == kNoAddress && m_addresses.count > 0) {
        chosen = static_cast<int>(Random() % m_addresses.count);
        address = m_addresses.addresses[chosen];
        m_tried[static_cast<std::size_t>(chosen)] = 1;
    }
    if (address == kNoAddress) {
        // Host names that have not resolved yet: the resolver's report connects.
        Skarn::Logger::Instance().LogMsg("Property Server: no address resolved yet");
        return;
    }

    // Tells the scripts an attempt began; the value is -1 when the address came from a host name.
    m_parts.host->OnLobbyState(1, chosen);
    // Picks one random port out of portCount and records it in the mask: port index 1 gives the
    // mask 0b10.
    const int port = static_cast<int>(Random() % static_cast<unsigned>(m_parts.portCount));
    m_portMask = 1u << port;
    // Counts attempts against the round's size, which RoundCount gives in the fall-over.
    ++m_addresses.tries;
    // Every attempt is guarded, the last one too: a server that never answers is given up
    // after 3000 ms, not after the system's own connect time-out.
    StartTimer(kConnectGuardTimer, kConnectGuardMs);
    if (!ConnectTo(address, port)) {
        // An attempt that never started must not leave its guard running, or the guard would time
        // out and start another attempt.
        StopTimer(kConnectGuardTimer);
        TellOutage("服务器连接错误，可能是你的系统还没有成功连接上网络！", Notice::Box);
    }
}

bool CLobbyServerConnection::OnSocketConnect(int error, const char* errorText, IClientSocket* socket)
{
    // The text is passed on to TellOutage and to the sinks, so null becomes empty.
    if (errorText == nullptr)
        errorText = "";
    if (m_parts.service != nullptr)
        m_parts.service->SetWheelIdle();
    // Success clears m_outageTold so that the next outage is told again. It then logs on, restarts
    // the silence clock, starts the keep-alive and ends any pending reconnect.
    if (error == 0) {
        m_outageTold = false;
        StopTimer(kConnectGuardTimer);
        if (m_parts.service != nullptr)
            m_parts.service->SendUserLogon();
        m_lastReceive = Now();
        StartTimer(kKeepAliveTimer, kKeepAliveMs);
        StopTimer(kReconnectTimer);
        m_parts.host->OnLobbyState(3, 0);
    } else {
        const std::uint32_t pushed = PushedCount();
        // First the other ports of the same address (not with pushed addresses).
        std::vector<int> ports;
        // Collects the ports not yet tried on this address: with 3 ports and the mask 0b001, the
        // list is {1, 2}. After a guard time-out the mask is 0xFFFF and the list is empty.
        for (int n = 0; n < m_parts.portCount; ++n)
            if ((m_portMask & (1u << n)) == 0)
                ports.push_back(n);
        if (!ports.empty() && pushed == 0) {
            const int n = ports[Random() % ports.size()];
            m_portMask |= 1u << n;
            StartTimer(kConnectGuardTimer, kConnectGuardMs);
            if (!ConnectTo(m_currentAddress, n))
                TellOutage("服务器连接错误，可能是你的系统还没有成功连接上网络！", Notice::Line);
            // A retry returns without telling the sinks; they hear only success or the round's
            // final failure.
            return true;
        }
        // Then the addresses not tried in this round.
        const std::uint32_t count = RoundCount();
        // The round ends once tries reaches the address count. With 3 addresses, the third failure
        // goes on to the final-failure branch below.
        if (count > 0 && m_addresses.tries < count) {
            std::vector<std::uint32_t> untried;
            for (std::uint32_t i = 0; i < count; ++i)
                if (m_tried[i] == 0)
                    untried.push_back(i);
            // When no flag is clear but tries is still below the count, index 0 is taken again.
            if (untried.empty())
                untried.push_back(0);
            // A new address starts with no ports tried; the single port picked below is then
            // recorded.
            m_portMask = 0;
            const std::size_t k = Random() % untried.size();
            const std::uint32_t index = untried[k];
            m_tried[index] = 1;
            m_parts.host->OnLobbyState(1, static_cast<int>(k));
            // Takes the address from the same table that RoundCount measured, so the index is in
            // range for it.
            const std::uint32_t address = pushed > 0 ? PushedAddress(index) : m_addresses.addresses[index];
            ++m_addresses.tries;
            const int n = static_cast<int>(Random() % static_cast<unsigned>(m_parts.portCount));
            m_portMask = 1u << n;
            StartTimer(kConnectGuardTimer, kConnectGuardMs);
            if (!ConnectTo(address, n))
                TellOutage("服务器连接错误，可能是你的系统还没有成功连接上网络！", Notice::Line);
            return true;
        }
        // Every address failed: say why, and start the whole round again in 3000 ms.
        StopTimer(kConnectGuardTimer);
        TellOutage(errorText, Notice::Line);
        StopTimer(kReconnectTimer);
        if (!m_reconnectStopped)
            StartTimer(kReconnectTimer, kReconnectMs);
    }
    // A sink removed by an earlier sink during this loop is no longer registered and is skipped.
    for (const SinkEntry& entry : Sinks())
        if (IsRegistered(entry.sink))
            entry.sink->OnSocketConnect(error, errorText, socket);
    return true;
}

bool CLobbyServerConnection::OnSocketRead(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket)
{
    // Any reply counts as traffic and puts off the keep-alive.
    m_lastReceive = Now();
    ILobbyServiceLink* service = m_parts.service;
    bool handled = false;
    // Mains 22 to 31 go to the lobby service and 72 to the log-on window. Other mains reach only
    // the sinks.
    switch (command.wMainCmdID) {
    case 22:
        handled = service != nullptr && service->OnItemMessage(command, data, size, socket);
        break;
    case 23:
        handled = service != nullptr && service->OnBankMessage(command, data, size, socket);
        break;
    case 24:
        handled = service != nullptr && service->OnSignInMessage(command, data, size, socket);
        break;
    case 25:
        handled = service != nullptr && service->OnUserServiceMessage(command, data, size, socket);
        break;
    case 27:
        handled = service != nullptr && service->OnLogonNoticeMessage(command, data, size, socket);
        break;
    case 30:
        handled = service != nullptr && service->OnSystemChatMessage(command, data, size, socket);
        break;
    case 31:
        handled = service != nullptr && service->OnLuckyWheelMessage(command, data, size, socket);
        break;
    case 72:
        handled = m_parts.logon != nullptr && m_parts.logon->OnGameListMessage(command, data, size, socket);
        break;
    default:
        break;
    }
    // Then the sinks that wait for replies of this main command.
    for (const SinkEntry& entry : Sinks())
        if (entry.mainCommand == command.wMainCmdID && IsRegistered(entry.sink))
            handled = entry.sink->OnSocketRead(command, data, size, socket) || handled;
    return handled;
}

bool CLobbyServerConnection::OnSocketClose(IClientSocket* socket, bool closedByServer)
{
    // The service hears of the loss before any timer changes.
    if (m_parts.service != nullptr)
        m_parts.service->OnLobbyConnectionLost();
    StopTimer(kReconnectTimer);
    StopTimer(kLogonRetryTimer);
    StopTimer(kKeepAliveTimer);
    // Reconnects only while the frame allows it, no StopReconnect is in force and someone is
    // signed in.
    const bool again = m_reconnect && !m_reconnectStopped && !m_signedOff;
    // Off line reports state 4 with its reason instead of state 2. Otherwise it reports (2, 3)
    // when reconnecting and (2, 0) when not.
    if (m_offLine)
        m_parts.host->OnLobbyState(kStateOffLine, static_cast<int>(*m_offLine));
    else
        m_parts.host->OnLobbyState(2, again ? 3 : 0);
    if (again)
        StartTimer(kReconnectTimer, kReconnectMs);
    for (const SinkEntry& entry : Sinks())
        if (IsRegistered(entry.sink))
            entry.sink->OnSocketClose(socket, closedByServer);
    return true;
}

void* CLobbyServerConnection::QueryInterface(const GUID* iid, std::uint32_t version)
{
    return QuerySocketSink(this, iid, version);
}

bool CLobbyServerConnection::OnTimer(UINT_PTR id)
{
    switch (id) {
    case kReconnectTimer:
        ConnectPropertyServer();
        return true;
    case kLogonRetryTimer:
        if (m_parts.service != nullptr)
            m_parts.service->SendUserLogon();
        return true;
    case kKeepAliveTimer:
        // Silence counts in whole seconds, a second begun as a whole one: a reply that came
        // just after the timer started does not put the keep-alive off by a whole period.
        if ((Now() - m_lastReceive + 999) / 1000 >= kSilenceMs / 1000 && m_parts.socket != nullptr)
            m_parts.socket->SendData(10, 1);
        return true;
    case kConnectGuardTimer:
        ConnectTimedOut();
        return true;
    default:
        return false;
    }
}

void CLobbyServerConnection::ConnectTimedOut()
{
    StopTimer(kConnectGuardTimer);
    // Skips the other ports of this address: the next attempt takes another address.
    m_portMask = 0xFFFF;
    if (m_parts.socket != nullptr)
        m_parts.socket->CloseSocket(false);
    // The time-out takes the refused-connection path, which moves to the next untried address or
    // ends the round.
    OnSocketConnect(SOCKET_ERROR_TIMEOUT, "连接超时", m_parts.socket);
}

void CLobbyServerConnection::SetPropertyServerAddress(const char* hostList)
{
    // A non-null list marks a new log-on and lifts StopReconnect. Neither case clears the resolved
    // address table.
    if (hostList != nullptr)
        m_reconnectStopped = false;  // a new log-on
    m_hostNames.clear();
    // The port base returns to the configured one.
    m_portBase = m_parts.portBase;
    Skarn::Logger::Instance().LogFormat("Property Server IP[%s]", hostList != nullptr ? hostList : "");
    if (hostList == nullptr) {
        m_addressText.clear();
        return;
    }
    std::string text = hostList;
    if (text.size() >= kAddressTextSize) {
        // Only whole host names are kept: the text is cut at the last comma that fits.
        std::size_t cut = text.rfind(',', kAddressTextSize - 1);
        text.resize(cut == std::string::npos ? win32::GbkCutLength(text, kAddressTextSize - 1) : cut);
        Skarn::Logger::Instance().LogFormat("Property Server IP list of %zu bytes cut to %zu", std::strlen(hostList),
                                            text.size());
    }
    m_addressText = text;
    // At most 120 names are kept.
    m_hostNames = SplitHostList(m_addressText, kMaxHostNames);
    if (m_parts.resolver == nullptr)
        return;
    bool queued = false;
    for (const std::string& name : m_hostNames) {
        // A name the resolver already answers for is skipped.
        if (m_parts.resolver->FindHost(name.c_str()) != kNoAddress)
            continue;
        const in_addr_t dotted = inet_addr(name.c_str());
        // A dotted numeric name is registered as resolved at once. Any other name is queued once
        // with AddHostOnce, and a non-negative answer counts as queued.
        if (dotted != INADDR_NONE)
            m_parts.resolver->AddResolvedHost(name.c_str(), dotted);
        else  // a name there already, being looked up or failed, is not added again
            queued = m_parts.resolver->AddHostOnce(name.c_str(), 2) >= 0 || queued;
    }
    // Names are looked up on the resolver's threads, never here on the GUI thread, beside
    // any look-up still running.
    if (queued)
        m_parts.resolver->Start();
}

void CLobbyServerConnection::AddResolvedAddress(std::uint32_t address)
{
    // The sentinel is never stored.
    if (address == kNoAddress)
        return;
    // When the table refuses the address, it is only logged; the connection carries on with the
    // addresses it has.
    if (!m_addresses.Add(address))
        Skarn::Logger::Instance().LogFormat("Property Server address %s dropped: the table is full", DottedAddress(address).c_str());
}

void CLobbyServerConnection::TellOutage(const char* text, Notice how)
{
    // Timer 430 starts a round every 3000 ms for as long as the server stays away: the user
    // hears of the outage once, the later rounds only in the log.
    if (m_outageTold) {
        Skarn::Logger::Instance().LogFormat("Property Server: %s (told once until connected)", text);
        return;
    }
    m_outageTold = true;
    // A start-up failure is shown in a box; fall-over failures are shown on the error line.
    if (how == Notice::Box)
        m_parts.host->ShowMessageText(text);
    else
        m_parts.host->ShowErrorText(text);
}

void CLobbyServerConnection::StopReconnect()
{
    // Connecting is still possible by a request, because only timer 430 is cut off.
    m_reconnectStopped = true;
    StopTimer(kReconnectTimer);
    Skarn::Logger::Instance().LogMsg("Property Server: refused for good; no reconnecting until the next log-on");
}

void CLobbyServerConnection::TakeOffLine(LobbyOffLine why)
{
    // Both flags are set before anything closes, so that OnSocketClose sees the off-line state and
    // does not rearm 430.
    m_signedOff = true;
    m_offLine = why;
    Skarn::Logger::Instance().LogFormat("Property Server: off line until the next log-on (%s)", OffLineName(why));
    StopAllTimers();
    m_portMask = 0;
    IClientSocket* socket = m_parts.socket;
    // An open socket reports state 4 through OnSocketClose. An idle one produces no close, so the
    // state is sent directly.
    if (socket != nullptr && socket->GetSocketStatus() != SOCKET_STATUS_IDLE)
        socket->CloseSocket(true);  // OnSocketClose tells the scripts
    else
        m_parts.host->OnLobbyState(kStateOffLine, static_cast<int>(why));
}

bool CLobbyServerConnection::RefuseRequest()
{
    // Only signed-off states refuse; a merely disconnected session connects instead.
    if (!m_signedOff)
        return false;
    if (m_offLine) {
        Skarn::Logger::Instance().LogFormat("Property Server: a request refused: off line (%s)", OffLineName(*m_offLine));
        m_parts.host->ShowErrorText(OffLineText(*m_offLine));
    } else {
        Skarn::Logger::Instance().LogMsg("Property Server: a request refused: nobody is signed in");
        m_parts.host->ShowErrorText("你还没有登录，请先登录游戏大厅！");
    }
    return true;
}

void CLobbyServerConnection::StopAllTimers()
{
    for (UINT_PTR id : {kReconnectTimer, kLogonRetryTimer, kKeepAliveTimer, kConnectGuardTimer})
        StopTimer(id);
}

void CLobbyServerConnection::Reset()
{
    // Signs off but keeps m_offLine, and clears the outage and stop flags so that the next log-on
    // starts fresh.
    m_signedOff = true;
    m_outageTold = false;
    m_reconnectStopped = false;
    // Nothing of the logged-off user's connection goes on by itself: no guard may time an
    // attempt out and start the next, no keep-alive runs.
    StopAllTimers();
    m_portMask = 0;
    if (m_parts.socket != nullptr)
        m_parts.socket->CloseSocket(false);
}

void CLobbyServerConnection::ConnectForLogon()
{
    // No timer of before this log-on (a guard, a keep-alive, a reconnect or a log-on retry)
    // acts on this user's connection, and what ended the last sign-in's connection does
    // not hold this one back.
    m_offLine.reset();
    m_signedOff = false;
    StopAllTimers();
    IClientSocket* socket = m_parts.socket;
    if (socket != nullptr && socket->GetSocketStatus() != SOCKET_STATUS_IDLE) {
        // A connection (or an attempt) from before this log-on logged on for nobody or for
        // someone else: this user's lobby log-on goes out on a connection of its own.
        Skarn::Logger::Instance().LogMsg("Property Server: the connection of before the log-on is renewed");
        socket->CloseSocket(false);
    }
    // Connects with the names and addresses currently known, and does nothing if there are none.
    ConnectPropertyServer();
}

void CLobbyServerConnection::Shutdown()
{
    // Clearing m_reconnect first means a close raised by CloseSocket cannot rearm timer 430. The
    // destructor runs this too.
    m_reconnect = false;
    StopAllTimers();
    if (m_parts.socket != nullptr)
        m_parts.socket->CloseSocket(false);
    m_sinks.clear();
}

void CLobbyServerConnection::SetLogonRetry(bool start)
{
    // The retry timer starts only while someone is signed in; otherwise the call stops it.
    if (start && !m_signedOff)
        StartTimer(kLogonRetryTimer, kLogonRetryMs);
    else
        StopTimer(kLogonRetryTimer);
}

bool CLobbyServerConnection::EnsureLobbyConnected()
{
    if (IsConnected())
        return true;
    if (RefuseRequest())
        return false;
    ConnectPropertyServer();
    // Answers whether the socket reports connected right after the attempt was started.
    return IsConnected();
}

bool CLobbyServerConnection::IsRegistered(IClientSocketSink* sink) const
{
    return std::any_of(m_sinks.begin(), m_sinks.end(), [sink](const SinkEntry& e) { return e.sink == sink; });
}

void CLobbyServerConnection::AddSocketSink(IClientSocketSink* sink, std::uint16_t mainCommand)
{
    if (sink == nullptr)
        return;
    auto it = std::find_if(m_sinks.begin(), m_sinks.end(), [sink](const SinkEntry& e) { return e.sink == sink; });
    // A sink added twice keeps one entry, and only its main command is updated.
    if (it != m_sinks.end()) {
        it->mainCommand = mainCommand;
        return;
    }
    m_sinks.push_back({sink, mainCommand});
    // A sink joining an open connection is told of success at once, with error 0.
    if (IsConnected())
        sink->OnSocketConnect(0, "", m_parts.socket);
}

void CLobbyServerConnection::RemoveSocketSink(IClientSocketSink* sink)
{
    // Removing a sink that is not registered changes nothing.
    m_sinks.erase(std::remove_if(m_sinks.begin(), m_sinks.end(), [sink](const SinkEntry& e) { return e.sink == sink; }),
                  m_sinks.end());
}

bool CLobbyServerConnection::SendLobbyData(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size)
{
    if (!EnsureLobbyConnected()) {
        // A refused request was already explained by RefuseRequest; otherwise the user is told
        // that a connection is under way.
        if (!m_signedOff)  // a refused request was told why
            m_parts.host->ShowErrorText("正在连接大厅服务器，请稍后...");
        return false;
    }
    // A payload goes out only when there is both data and a non-zero size; otherwise only the
    // command is sent.
    if (data != nullptr && size > 0)
        return m_parts.socket->SendData(main, sub, data, size);
    return m_parts.socket->SendData(main, sub);
}
