// The connection of a room to its room server: which address and port to try, the retries
// over ports and addresses with a 3000 ms guard per attempt, and the room log-on request
// once connected.
//
// Addresses, in this order of preference: the pushed list ("AddRoomServerIP", up to 200
// entries; when it holds any it is used for every room), the room record's host names
// (a comma-separated list, at most 4 names), the room record's own address. The port is
// the record's base port plus a random offset below the port count.
//
// Host names are looked up off the GUI thread before the first try: names already in the
// resolved-host table are taken from it, the others are resolved and the good answers
// added to it. A host whose attempt fails is dropped from the table, so the next entry
// of the room looks it up again. The look-up has 20 s (timer 285): then the tries begin
// without its answer, as when it found nothing, and a later answer is dropped.
//
// The retries as a table (state: what is tried now; event: the attempt failed or timed
// out):
//
//   1. same address, another port   the record's own address and a host name's address:
//                                   a random port offset not yet tried on this address (a
//                                   pushed entry is tried on one port)
//   2. next address                 a random untried entry of the pushed list, else, without
//                                   a pushed list, the next host name, with a fresh random
//                                   port
//   3. last chance                  after the last address: the record's own address once,
//                                   unless it was tried already (not as the stand-in of
//                                   a host name that did not resolve)
//   4. give up                      the owner is told (stop the progress, show the text,
//                                   leave the room)
//
// A time-out marks every port of the address tried. The socket has a connect time-out of
// its own, as long as the guard's: while the guard watches an attempt, a time-out reported
// by the socket counts as the guard's, whichever of the two comes first. A Connect that
// cannot even start counts as a failed attempt and goes the same way. The guard runs only
// while an attempt is under way: it is killed when the attempt ends, however it ends.
//
// The pushed list may grow while a connection is under way (the scripts add to it at any
// time): its "tried" marks follow its size, and every entry is tried once before the last
// chance, whenever it was added. An address whose port walk is under way when the list
// fills finishes its walk first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/zeltor/ClientSocket.h"
#include "foundation/GameListRecords.h"
#include "foundation/HostNameResolver.h"

class CHostResolver;
class CPushedServerList;

// The room window's timer that guards one attempt.
inline constexpr unsigned kConnectGuardTimer = 283;
// ... and the one that ends the wait for the host names' look-up.
inline constexpr unsigned kLookUpDeadlineTimer = 285;

class IRoomConnectionOwner {
public:
    // The socket is connected.
    virtual void OnRoomConnected() = 0;
    // Every address and port failed; `text` says why the last one did.
    virtual void OnRoomConnectionGivenUp(const char* text) = 0;

protected:
    ~IRoomConnectionOwner() = default;
};

struct RoomConnectionParts {
    IClientSocket* socket = nullptr;
    std::function<void(unsigned id, unsigned elapseMs)> setTimer;
    std::function<void(unsigned id)> killTimer;
    std::function<int()> random;            // 0 .. 32767
    CHostResolver* hosts = nullptr;         // the resolved-host table; may be null
    IHostNameResolver* resolver = nullptr;  // null: host names are not looked up
    const CPushedServerList* pushed = nullptr;
    std::function<int()> portCount;         // how many ports follow the base port
};

class CRoomConnection {
public:
    static constexpr std::size_t kMaxHostNames = 4;
    static constexpr unsigned kGuardMs = 3000;
    static constexpr unsigned kLookUpDeadlineMs = 20000;

    CRoomConnection(RoomConnectionParts parts, IRoomConnectionOwner& owner);

    // The first try (or, with host names to look up, the look-up that precedes it).
    void Start(const tagGameServer& server);
    // The socket's connect result.
    void OnConnectResult(int error, const char* text);
    // Timer 283: the attempt took too long.
    void OnGuardTimer();
    // Timer 285: the look-up took too long; the tries begin without its answer.
    void OnLookUpDeadline();
    // Forgets a look-up still running and the attempt under way (the entry ends).
    void Cancel();
    // A look-up or an attempt is under way.
    bool IsUnderWay() const { return m_lookUp != nullptr || m_trying; }

    // What is tried now.
    std::uint32_t CurrentAddress() const { return m_address; }
    std::uint16_t CurrentPort() const { return m_port; }
    const std::vector<std::string>& HostNames() const { return m_hostNames; }

private:
    void Begin();
    void TryConnect(std::uint32_t address, unsigned offset, const char* logFormat, bool guard);
    unsigned PortCount() const;
    unsigned RandomBelow(unsigned count) const;
    std::uint32_t HostAddress(std::size_t index) const;
    std::uint32_t PushedAt(std::uint32_t index) const;
    std::uint32_t PushedCount() const;
    bool PushedTried(std::uint32_t index) const;
    void MarkPushedTried(std::uint32_t index);
    // An attempt that times out: every port of its address counts as tried.
    void MarkEveryPortTried();

    RoomConnectionParts m_parts;
    IRoomConnectionOwner& m_owner;
    tagGameServer m_server;
    std::vector<std::string> m_hostNames;
    std::vector<std::uint32_t> m_hostAddresses;
    std::size_t m_hostIndex = 0;  // the host name tried last
    bool m_onHostName = false;    // ... and the attempt under way is its
    bool m_recordTried = false;   // the record's own address has had its attempt
    std::uint32_t m_triedPorts = 0;
    std::vector<bool> m_triedPushed;
    std::uint32_t m_address = 0;
    std::uint16_t m_port = 0;
    bool m_trying = false;   // an attempt is under way
    bool m_guarded = false;  // ... and timer 283 watches it
    IHostNameResolver::Ticket m_lookUp;
};

// The room log-on request (11/2): a 60-byte record and the machine identifier field.
//   +0 u32 version word  +4 u32 0x1000  +8 u32 user id  +12 u32 view value
//   +16 char[42] the log-on reply's text (at most 41 bytes and a zero)  +58 2 zero
//   field {u16 33, u16 1000, 33 bytes: the machine identifier, 32 characters and a zero}
std::vector<std::uint8_t> BuildRoomLogon(std::uint32_t versionWord, std::uint32_t userId, std::uint32_t viewValue,
                                         const char* logonText, const char* machineId);
