/*
 * Keeps a table of host names for CHostResolver, turns each name into an IPv4 address, and posts a
 * result message per entry to a notify window. When it can, Start handles a waiting entry from an
 * earlier entry of the same name or from a dotted address. It lets entries of one name share a
 * single look-up, and otherwise hands the name to a CThreadHostNameResolver, whose answers come
 * back through a hidden window created on first need. Each look-up is known by a number whose
 * ticket is held in m_lookUps. OnLookedUp answers every entry sharing that number, and Stop or the
 * destructor drops the tickets so that late answers are ignored.
 */
#include "foundation/HostResolver.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/skarn/Logger.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Window.h"

namespace {

// Folds ASCII letters to lower case and compares every other byte, GBK included, exactly. Lengths
// must match first, so "Host.COM" equals "host.com" but not "host.com.".
bool SameName(const std::string& a, const char* b)
{
    const std::size_t n = a.size();
    if (std::strlen(b) != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The message the look-up threads post to the answer window, with the request id as wParam.
constexpr UINT kLookedUpMessage = WM_USER + 1;

}  // namespace

// The resolver's own window: the look-up threads post their answers to it.
class CHostResolver::AnswerWindow final : public win32::CWindow {
public:
    // Start sets this right after the window is made; until then, a look-up message is swallowed
    // without being handed on.
    CThreadHostNameResolver* threads = nullptr;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kLookedUpMessage) {
            if (threads != nullptr)
                threads->OnResolved(wParam);
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
};

CHostResolver::CHostResolver(CThreadHostNameResolver::LookUp lookUp) : m_lookUpFunction(std::move(lookUp)) {}

CHostResolver::~CHostResolver()
{
    // The threads are let go, never waited for: what they share with the resolver outlives
    // it, and their answers find its window gone.
    m_lookUps.clear();
}

// A null window turns off the per-entry result messages that Handled posts.
void CHostResolver::SetNotifyWindow(HWND hWnd) { m_notify = hWnd; }

// Refuses a null name, a name of kMaxNameLength bytes or more, and a full table, logging the
// reason and returning -1. Otherwise it returns the new entry's index, which stays valid until
// RemoveResolvedHost moves entries.
int CHostResolver::Add(const char* name, Entry entry)
{
    const char* refusal = nullptr;
    if (name == nullptr)
        refusal = "no name";
    else if (std::strlen(name) >= kMaxNameLength)
        refusal = "name too long";
    else if (m_entries.size() >= static_cast<std::size_t>(kMaxHosts))
        refusal = "table full";
    if (refusal != nullptr) {
        Skarn::Logger::Instance().LogFormat("HostResolver: %s refused (%s)", name != nullptr ? name : "", refusal);
        return -1;
    }
    entry.name = name;
    m_entries.push_back(std::move(entry));
    return static_cast<int>(m_entries.size()) - 1;
}

int CHostResolver::AddHost(const char* name, std::uint32_t state)
{
    Entry entry;
    entry.state = state;
    return Add(name, std::move(entry));
}

int CHostResolver::AddHostOnce(const char* name, std::uint32_t state)
{
    // Names match case-insensitively, and a match returns the existing index instead of adding a
    // duplicate.
    for (std::size_t i = 0; name != nullptr && i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        if (!SameName(entry.name, name))
            continue;
        // An entry whose earlier look-up failed is made waiting again, so the next Start retries
        // it. Entries with an address, or added already resolved, are left as they are.
        if (entry.handled && entry.address == kNoAddress && entry.state != kStateResolved)
            entry.handled = false;
        return static_cast<int>(i);
    }
    return AddHost(name, state);
}

// Entries added here are handled at once and marked kStateResolved, so ResetCursor never reopens
// them and Start never looks them up.
int CHostResolver::AddResolvedHost(const char* name, std::uint32_t address)
{
    Entry entry;
    entry.state = kStateResolved;
    entry.address = address;
    entry.handled = true;
    return Add(name, std::move(entry));
}

// Removes only an entry added as resolved, and only the first match. The last entry moves into the
// hole: with entries 0 to 4 and a match at 1, the entry at 4 is now at 1.
void CHostResolver::RemoveResolvedHost(const char* name)
{
    if (name == nullptr)
        return;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].state == kStateResolved && SameName(m_entries[i].name, name)) {
            if (i + 1 != m_entries.size())
                m_entries[i] = std::move(m_entries.back());
            m_entries.pop_back();
            return;
        }
    }
}

// Only handled entries count and the first match wins; a handled entry whose look-up failed also
// gives kNoAddress.
std::uint32_t CHostResolver::FindHost(const char* name) const
{
    if (name == nullptr || *name == '\0')
        return kNoAddress;
    for (const Entry& e : m_entries)
        if (e.handled && SameName(e.name, name))
            return e.address;
    return kNoAddress;
}

// An out-of-range index gives an empty name here, and kNoAddress or state 0 from the two getters
// below.
std::string CHostResolver::GetHostName(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size())
        return {};
    return m_entries[static_cast<std::size_t>(index)].name;
}

std::uint32_t CHostResolver::GetHostAddress(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size())
        return kNoAddress;
    return m_entries[static_cast<std::size_t>(index)].address;
}

std::uint32_t CHostResolver::GetHostState(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size())
        return 0;
    return m_entries[static_cast<std::size_t>(index)].state;
}

int CHostResolver::GetHostCount() const { return static_cast<int>(m_entries.size()); }

// Reopens every entry that was neither added as resolved nor is waiting on a look-up, so the next
// Start resolves them again.
void CHostResolver::ResetCursor()
{
    for (Entry& e : m_entries)
        if (e.state != kStateResolved && e.lookUp == 0)
            e.handled = false;
}

// Stores the answer, detaches the entry from its look-up, and posts kResultMessage with the
// entry's index as wParam and the address as lParam.
void CHostResolver::Handled(std::size_t index, std::uint32_t address)
{
    Entry& entry = m_entries[index];
    entry.address = address;
    entry.handled = true;
    entry.lookUp = 0;
    if (m_notify != nullptr)
        PostMessage(m_notify, kResultMessage, static_cast<WPARAM>(index), static_cast<LPARAM>(address));
}

// Returns false when no answer window could be made for some entry; that entry is handled with
// kNoAddress and the remaining entries go on.
bool CHostResolver::Start()
{
    bool started = true;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        if (entry.handled || entry.lookUp != 0)
            continue;
        // An earlier entry of the same name, or a dotted address, needs no look-up.
        std::uint32_t address = FindHost(entry.name.c_str());
        if (address == kNoAddress)
            address = inet_addr(entry.name.c_str());
        if (address != kNoAddress) {
            Handled(i, address);
            continue;
        }
        // The same name being looked up already: this entry waits for that look-up.
        for (const Entry& other : m_entries) {
            if (other.lookUp != 0 && SameName(other.name, entry.name.c_str())) {
                entry.lookUp = other.lookUp;
                break;
            }
        }
        if (entry.lookUp != 0)
            continue;
        // The window and the thread resolver are made once, for the first name that needs a
        // look-up, and are kept for later Starts.
        if (!m_window) {
            auto window = std::make_unique<AnswerWindow>();
            if (!window->Create()) {
                Skarn::Logger::Instance().LogFormat("URL:(%s) not looked up: no message queue", entry.name.c_str());
                Handled(i, kNoAddress);
                started = false;
                continue;
            }
            m_threads = std::make_unique<CThreadHostNameResolver>(window->GetSafeHwnd(), kLookedUpMessage,
                                                                  m_lookUpFunction);
            window->threads = m_threads.get();
            m_window = std::move(window);
        }
        // The number marks this entry and any later entry of the same name that joins it.
        const std::uint64_t number = m_nextLookUp++;
        entry.lookUp = number;
        // The ticket stays in m_lookUps while the look-up counts. Once Stop or the destructor
        // erases it, the thread resolver skips this callback, so the answer never reaches
        // OnLookedUp.
        m_lookUps[number] = m_threads->Resolve({entry.name}, [this, number](std::vector<std::uint32_t> answer) {
            OnLookedUp(number, answer.empty() ? kNoAddress : answer.front());
        });
    }
    return started;
}

// A number no longer in m_lookUps was stopped, and its answer is dropped. Every entry sharing the
// number is handled with the same address, and a failure is logged once per look-up, not once per
// entry.
void CHostResolver::OnLookedUp(std::uint64_t lookUp, std::uint32_t address)
{
    if (m_lookUps.erase(lookUp) == 0)
        return;
    bool logged = false;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].lookUp != lookUp)
            continue;
        if (address == kNoAddress && !logged) {
            Skarn::Logger::Instance().LogFormat("URL:(%s) failed with error: no IPv4 address", m_entries[i].name.c_str());
            logged = true;
        }
        Handled(i, address);
    }
}

// Returns one name per live look-up, because entries that joined another share its number and the
// second erase finds nothing. Example: entries A and B of one name on look-up 5 and C on look-up 6
// give the names of A and C. The entries stay unhandled, so a later Start looks them up anew.
std::vector<std::string> CHostResolver::Stop()
{
    std::vector<std::string> left;  // one name per look-up
    for (Entry& entry : m_entries) {
        if (entry.lookUp != 0 && m_lookUps.erase(entry.lookUp) > 0)
            left.push_back(entry.name);
        entry.lookUp = 0;
    }
    m_lookUps.clear();
    return left;
}

// Splits at commas, trims spaces and tabs, skips blank parts and keeps at most maxNames names: "a,
// b , ,c" gives "a", "b" and "c".
std::vector<std::string> SplitHostList(std::string_view text, std::size_t maxNames)
{
    std::vector<std::string> names;
    auto add = [&](std::string_view name) {
        const std::size_t first = name.find_first_not_of(" \t");
        if (first == std::string_view::npos || names.size() >= maxNames)
            return;
        const std::size_t last = name.find_last_not_of(" \t");
        names.emplace_back(name.substr(first, last - first + 1));
    };
    for (;;) {
        const std::size_t comma = text.find(',');
        // With no comma left, the rest of the text is the last part.
        if (comma == std::string_view::npos || comma == 0) {
            add(text);
            return names;
        }
        add(text.substr(0, comma));
        text.remove_prefix(comma + 1);
    }
}

std::string DottedAddress(std::uint32_t address)
{
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF,
                  (address >> 24) & 0xFF);
    return text;
}
