#include "room/connection/RoomConnection.h"

#include "foundation/HostResolver.h"
#include "foundation/WireRecord.h"
#include "lobby/ServerAddresses.h"
#include "platform/skarn/Logger.h"

#include <algorithm>

namespace {

void LogTry(const char* format, std::uint32_t address, unsigned port)
{
    Skarn::Logger::Instance().LogFormat(format, DottedAddress(address).c_str(), static_cast<int>(port));
}

}  // namespace

CRoomConnection::CRoomConnection(RoomConnectionParts parts, IRoomConnectionOwner& owner)
    : m_parts(std::move(parts)), m_owner(owner)
{
}

unsigned CRoomConnection::PortCount() const
{
    const int count = m_parts.portCount ? m_parts.portCount() : 1;
    return static_cast<unsigned>(std::clamp(count, 1, 31));
}

unsigned CRoomConnection::RandomBelow(unsigned count) const
{
    if (count == 0)
        return 0;
    const int value = m_parts.random ? m_parts.random() : 0;
    return static_cast<unsigned>(value < 0 ? -value : value) % count;
}

std::uint32_t CRoomConnection::PushedCount() const
{
    return m_parts.pushed != nullptr ? m_parts.pushed->Count() : 0;
}

std::uint32_t CRoomConnection::PushedAt(std::uint32_t index) const
{
    return m_parts.pushed != nullptr ? m_parts.pushed->At(index) : kNoHostAddress;
}

bool CRoomConnection::PushedTried(std::uint32_t index) const
{
    return index < m_triedPushed.size() && m_triedPushed[index];
}

void CRoomConnection::MarkPushedTried(std::uint32_t index)
{
    if (index >= m_triedPushed.size())
        m_triedPushed.resize(index + 1, false);
    m_triedPushed[index] = true;
}

void CRoomConnection::MarkEveryPortTried()
{
    m_triedPorts = 0xFFFFFFFFu;
}

std::uint32_t CRoomConnection::HostAddress(std::size_t index) const
{
    return index < m_hostAddresses.size() ? m_hostAddresses[index] : kNoHostAddress;
}

void CRoomConnection::Start(const tagGameServer& server)
{
    Cancel();
    m_server = server;
    m_hostIndex = 0;
    m_onHostName = false;
    m_recordTried = false;
    m_triedPorts = 0;
    m_triedPushed.clear();
    // The field is cut to 31 characters before it is split.
    m_hostNames = SplitHostList(std::string_view(server.szHostName).substr(0, 31), kMaxHostNames);
    m_hostAddresses.assign(m_hostNames.size(), kNoHostAddress);
    if (PushedCount() > 0 || m_hostNames.empty()) {
        Begin();
        return;
    }
    // Names in the resolved-host table need no look-up.
    std::vector<std::string> unknown;
    for (std::size_t i = 0; i < m_hostNames.size(); ++i) {
        if (m_parts.hosts != nullptr)
            m_hostAddresses[i] = m_parts.hosts->FindHost(m_hostNames[i].c_str());
        if (m_hostAddresses[i] == kNoHostAddress)
            unknown.push_back(m_hostNames[i]);
    }
    if (unknown.empty() || m_parts.resolver == nullptr) {
        Begin();
        return;
    }
    m_parts.setTimer(kLookUpDeadlineTimer, kLookUpDeadlineMs);
    m_lookUp = m_parts.resolver->Resolve(unknown, [this, unknown](std::vector<std::uint32_t> answer) {
        m_lookUp.reset();
        m_parts.killTimer(kLookUpDeadlineTimer);
        for (std::size_t i = 0; i < unknown.size() && i < answer.size(); ++i) {
            if (answer[i] == kNoHostAddress)
                continue;
            for (std::size_t n = 0; n < m_hostNames.size(); ++n) {
                if (m_hostNames[n] == unknown[i] && m_hostAddresses[n] == kNoHostAddress) {
                    m_hostAddresses[n] = answer[i];
                    if (m_parts.hosts != nullptr)
                        m_parts.hosts->AddResolvedHost(unknown[i].c_str(), answer[i]);
                }
            }
        }
        Begin();
    });
}

void CRoomConnection::Cancel()
{
    if (m_lookUp != nullptr)
        m_parts.killTimer(kLookUpDeadlineTimer);
    m_lookUp.reset();
    if (m_guarded)
        m_parts.killTimer(kConnectGuardTimer);
    m_trying = m_guarded = false;
}

void CRoomConnection::Begin()
{
    std::uint32_t address = m_server.dwServerAddr;
    const std::uint32_t pushed = PushedCount();
    if (pushed > 0) {
        const std::uint32_t index = RandomBelow(pushed);
        MarkPushedTried(index);
        address = PushedAt(index);
    } else if (!m_hostNames.empty()) {
        m_onHostName = true;
        if (HostAddress(0) != kNoHostAddress)
            address = HostAddress(0);
    }
    const unsigned offset = RandomBelow(PortCount());
    m_triedPorts = 1u << offset;
    if (pushed > 0)
        MarkEveryPortTried();  // a pushed entry is tried on one port
    TryConnect(address, offset, "Connect Game Server, first try ip=%s,port=%d", pushed > 0 || !m_hostNames.empty());
}

void CRoomConnection::TryConnect(std::uint32_t address, unsigned offset, const char* logFormat, bool guard)
{
    m_address = address;
    m_port = static_cast<std::uint16_t>(m_server.wServerPort + offset);
    // An unresolved host name's try goes to the record's address in its place; that
    // stands for the host, and the record still has its last chance.
    if (address == m_server.dwServerAddr && !m_onHostName)
        m_recordTried = true;
    LogTry(logFormat, address, m_port);
    m_trying = true;
    m_guarded = guard;
    if (guard)
        m_parts.setTimer(kConnectGuardTimer, kGuardMs);
    if (!m_parts.socket->Connect(address, m_port, 0)) {
        // An attempt that cannot even start fails like one the server refused.
        OnConnectResult(-1, "无法连接到游戏服务器");
    }
}

void CRoomConnection::OnConnectResult(int error, const char* text)
{
    if (!m_trying) {
        Skarn::Logger::Instance().LogFormat("Connect Game Server: a result (%d) for no attempt dropped", error);
        return;
    }
    // The attempt is over, however it ended: its guard goes with it, so that the guard
    // never fires into a later state of the room (a give-up that only asked to leave).
    const bool guarded = m_guarded;
    if (m_guarded)
        m_parts.killTimer(kConnectGuardTimer);
    m_trying = m_guarded = false;
    if (error == 0) {
        m_owner.OnRoomConnected();
        return;
    }
    // The socket's own time-out ends the attempt as the guard would have at the same
    // moment: the guard's rule holds (the next address, not the next port).
    if (guarded && error == SOCKET_ERROR_TIMEOUT)
        MarkEveryPortTried();
    const char* why = text != nullptr ? text : "";
    Skarn::Logger::Instance().LogFormat("Connect Game Server failed (%d): %s", error, why);
    const std::uint32_t pushed = PushedCount();
    const unsigned ports = PortCount();

    // 1. Another port of the same address (the record's own or a host name's; a pushed
    // entry and the last chance have every port marked tried).
    std::vector<unsigned> untriedPorts;
    for (unsigned r = 0; r < ports; ++r) {
        if ((m_triedPorts & (1u << r)) == 0)
            untriedPorts.push_back(r);
    }
    if (!untriedPorts.empty()) {
        const unsigned offset = untriedPorts[RandomBelow(static_cast<unsigned>(untriedPorts.size()))];
        m_triedPorts |= 1u << offset;
        TryConnect(m_address, offset, "Connect Game Server, ip=%s,port=%d", !m_hostNames.empty());
        return;
    }

    // The host name tried last is looked up afresh by the room's next entry.
    if (m_onHostName) {
        m_onHostName = false;
        if (m_parts.hosts != nullptr)
            m_parts.hosts->RemoveResolvedHost(m_hostNames[m_hostIndex].c_str());
    }

    // 2. The next address: an untried entry of the pushed list (which may have grown since
    // the last try), else, without a pushed list, the next host name.
    if (pushed > 0) {
        std::vector<std::uint32_t> untried;
        for (std::uint32_t i = 0; i < pushed; ++i) {
            if (!PushedTried(i))
                untried.push_back(i);
        }
        if (!untried.empty()) {
            const std::uint32_t index = untried[RandomBelow(static_cast<unsigned>(untried.size()))];
            MarkPushedTried(index);
            const unsigned offset = RandomBelow(ports);
            MarkEveryPortTried();
            TryConnect(PushedAt(index), offset, "Connect Game Server,ip=%s,port=%d", true);
            return;
        }
    } else if (m_hostIndex + 1 < m_hostNames.size()) {
        ++m_hostIndex;
        m_onHostName = true;
        const std::uint32_t address =
            HostAddress(m_hostIndex) != kNoHostAddress ? HostAddress(m_hostIndex) : m_server.dwServerAddr;
        const unsigned offset = RandomBelow(ports);
        m_triedPorts = 1u << offset;
        TryConnect(address, offset, "Connect Game Server,ip=%s,port=%d", true);
        return;
    }

    // 3. The record's own address, once.
    if (!m_recordTried) {
        const unsigned offset = RandomBelow(ports);
        MarkEveryPortTried();
        TryConnect(m_server.dwServerAddr, offset, "Connect Game Server,ip=%s,port=%d", true);
        return;
    }

    // 4. Give up.
    m_owner.OnRoomConnectionGivenUp(why);
}

void CRoomConnection::OnGuardTimer()
{
    m_parts.killTimer(kConnectGuardTimer);
    if (!m_trying) {
        // A tick that was on its way when the attempt ended.
        m_guarded = false;
        return;
    }
    MarkEveryPortTried();
    m_parts.socket->CloseSocket(false);
    OnConnectResult(SOCKET_ERROR_TIMEOUT, "连接超时");
}

void CRoomConnection::OnLookUpDeadline()
{
    m_parts.killTimer(kLookUpDeadlineTimer);
    if (m_lookUp == nullptr)
        return;  // a tick that was on its way when the answer came
    Skarn::Logger::Instance().LogFormat("Connect Game Server: the look-up of %s gave no answer in %u s; trying without it",
                                        m_server.szHostName, kLookUpDeadlineMs / 1000);
    m_lookUp.reset();
    Begin();
}

std::vector<std::uint8_t> BuildRoomLogon(std::uint32_t versionWord, std::uint32_t userId, std::uint32_t viewValue,
                                         const char* logonText, const char* machineId)
{
    char machine[33] = {};
    CopyWireText(machine, machineId, machineId != nullptr ? 32 : 0);
    CRecordWriter out;
    out.U32(versionWord).U32(0x1000).U32(userId).U32(viewValue);
    out.Text(logonText, 42).Zeros(2);
    out.AddField(1000, machine, sizeof machine, 1024);
    return out.Data();
}
