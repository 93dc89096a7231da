// Host-name resolver: turns the server names of the configuration into IPv4 addresses on a
// service thread, so the GUI thread never blocks in a look-up. Each result is posted to the
// notify window as WM_USER+19 (wParam = the entry's index, lParam = the address, 0xFFFFFFFF
// when it failed). The table also keeps addresses that connections proved good.
//
// The table holds at most kMaxHosts entries; names beyond that, null names and names of
// kMaxNameLength bytes or more are refused and logged. Both threads reach the table under
// one lock, and every answer is a copy taken under it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/brannic/ServiceThread.h"
#include "platform/win32/WinTypes.h"

class CHostResolver : public Brannic::CServiceThread {
public:
    static constexpr int kMaxHosts = 36;
    static constexpr std::size_t kMaxNameLength = 260;
    static constexpr std::uint32_t kNoAddress = 0xFFFFFFFFu;
    static constexpr std::uint32_t kStateResolved = 4;  // added as a proven address
    static constexpr UINT kResultMessage = WM_USER + 19;

    CHostResolver();
    ~CHostResolver() override;

    // Where results are posted (the main frame's window).
    void SetNotifyWindow(HWND hWnd);

    // Queues a name with its state (the caller's kind); returns its index, -1 when refused.
    int AddHost(const char* name, std::uint32_t state);
    // Appends a name with a proven address (state 4), found by FindHost at once; -1 when
    // refused.
    int AddResolvedHost(const char* name, std::uint32_t address);
    // Removes the first proven entry of that name (case-insensitive) by moving the last
    // entry into its place; nothing when there is none.
    void RemoveResolvedHost(const char* name);
    // The address of the first handled entry of that name (case-insensitive); kNoAddress
    // when the name is empty or none matches. Queued entries not yet handled are not seen.
    std::uint32_t FindHost(const char* name) const;
    // The entry's name, or "" when the index is outside the table.
    std::string GetHostName(int index) const;
    // The entry's address, or kNoAddress when the index is outside the table.
    std::uint32_t GetHostAddress(int index) const;
    // The entry's state, or 0 when the index is outside the table.
    std::uint32_t GetHostState(int index) const;
    int GetHostCount() const;
    // Has every queued name resolved again on the next start (proven entries are kept).
    void ResetCursor();

    struct Table;

protected:
    bool OnThreadStart() override;
    bool OnThreadStop() override;
    bool Run() override;

private:
    // The address of a name: a handled entry of the same name, a dotted address, or
    // getaddrinfo's first IPv4 answer; kNoAddress (and a log line) when none.
    std::uint32_t Resolve(const std::string& name) const;

    std::shared_ptr<Table> m_table;
};

// An IPv4 address in network order as "a.b.c.d" (the first octet is the lowest byte).
std::string DottedAddress(std::uint32_t address);

// The host names of a server list as "GameClient.INI" and the log-on server give them:
// split at commas ("a,b,c"), where a remainder that begins with a comma is one name as it
// stands. Blanks around a name are dropped and empty names skipped; at most `maxNames`.
std::vector<std::string> SplitHostList(std::string_view text, std::size_t maxNames);
