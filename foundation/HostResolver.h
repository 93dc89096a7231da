// Host-name resolver: the table of the server names of the configuration and their IPv4
// addresses, which the names' look-ups fill off the GUI thread, so the GUI thread never
// blocks in one. Each result is posted to the notify window as WM_USER+19 (wParam = the
// entry's index, lParam = the address, 0xFFFFFFFF when it failed). The table also keeps
// addresses that connections proved good.
//
// The look-ups are those of HostNameResolver.h: one thread per name, never waited for and
// never killed. Names are looked up side by side, so a name whose look-up hangs holds up no
// other; a name queued twice (letter case aside) is looked up once. Stopping (and the
// resolver's end) leaves the running look-ups behind at once: their threads end by
// themselves when their look-ups return, and their answers are dropped.
//
// The table holds at most kMaxHosts entries; names beyond that, null names and names of
// kMaxNameLength bytes or more are refused and logged. The table lives on the GUI thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/HostNameResolver.h"
#include "platform/win32/WinTypes.h"

class CHostResolver {
public:
    static constexpr int kMaxHosts = 36;
    static constexpr std::size_t kMaxNameLength = 260;
    static constexpr std::uint32_t kNoAddress = kNoHostAddress;
    static constexpr std::uint32_t kStateResolved = 4;  // added as a proven address
    static constexpr UINT kResultMessage = WM_USER + 19;

    // `lookUp`: how a name becomes an address on its look-up thread (LookUpHostAddress
    // unless another is given).
    explicit CHostResolver(CThreadHostNameResolver::LookUp lookUp = {});
    ~CHostResolver();
    CHostResolver(const CHostResolver&) = delete;
    CHostResolver& operator=(const CHostResolver&) = delete;

    // Where results are posted (the main frame's window).
    void SetNotifyWindow(HWND hWnd);

    // Queues a name with its state (the caller's kind); returns its index, -1 when refused.
    int AddHost(const char* name, std::uint32_t state);
    // As AddHost, unless an entry of that name (case-insensitive) is in the table: its
    // index then, nothing added; when that entry's look-up failed it is queued again for
    // the next Start.
    int AddHostOnce(const char* name, std::uint32_t state);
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
    // Has every queued name resolved again by the next Start (proven entries, and names
    // being looked up, are kept as they are).
    void ResetCursor();

    // Resolves every queued name that is neither handled nor being looked up: a name that an
    // earlier entry resolved, and a dotted address, at once; others on look-up threads.
    // Every result is posted. False when a look-up could not be started (no message queue
    // on this thread); its names count as unresolved.
    bool Start();
    // True while a look-up started by Start has not answered.
    bool IsResolving() const { return !m_lookUps.empty(); }
    // Leaves the running look-ups behind (their answers are dropped; their names are queued
    // again, for a later Start) and answers their names. Waits for nothing.
    std::vector<std::string> Stop();

private:
    struct Entry {
        std::string name;
        std::uint32_t address = kNoAddress;
        std::uint32_t state = 0;
        bool handled = false;      // resolved, or added as proven
        std::uint64_t lookUp = 0;  // the look-up it waits for, 0 when none
    };
    class AnswerWindow;

    // Appends the entry under the name; its index, or -1 (and a log line) when refused.
    int Add(const char* name, Entry entry);
    // The entry is handled with `address`; its result is posted.
    void Handled(std::size_t index, std::uint32_t address);
    // A look-up answered: every entry that waits for it is handled.
    void OnLookedUp(std::uint64_t lookUp, std::uint32_t address);

    std::vector<Entry> m_entries;
    HWND m_notify = nullptr;
    CThreadHostNameResolver::LookUp m_lookUpFunction;
    // Made by the first look-up: the window that hands the answers back, and the threads.
    std::unique_ptr<AnswerWindow> m_window;
    std::unique_ptr<CThreadHostNameResolver> m_threads;
    std::map<std::uint64_t, IHostNameResolver::Ticket> m_lookUps;  // running, by number
    std::uint64_t m_nextLookUp = 1;
};

// An IPv4 address in network order as "a.b.c.d" (the first octet is the lowest byte).
std::string DottedAddress(std::uint32_t address);

// The host names of a server list as "GameClient.INI" and the log-on server give them:
// split at commas ("a,b,c"), where a remainder that begins with a comma is one name as it
// stands. Blanks around a name are dropped and empty names skipped; at most `maxNames`.
std::vector<std::string> SplitHostList(std::string_view text, std::size_t maxNames);
