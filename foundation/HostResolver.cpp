#include "foundation/HostResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/skarn/Logger.h"
#include "platform/win32/MessageQueue.h"

namespace {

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

struct Entry {
    std::string name;
    std::uint32_t address = CHostResolver::kNoAddress;
    std::uint32_t state = 0;
    bool handled = false;     // resolved by the thread, or added as proven
    bool inProgress = false;  // the thread is looking it up now
    std::uint64_t serial = 0;  // stays with the entry when others move
};

}  // namespace

struct CHostResolver::Table {
    mutable std::mutex lock;
    std::vector<Entry> entries;
    std::uint64_t nextSerial = 1;
    HWND notify = nullptr;

    std::uint32_t FindLocked(const char* name) const
    {
        if (name == nullptr || *name == '\0')
            return kNoAddress;
        for (const Entry& e : entries)
            if (e.handled && SameName(e.name, name))
                return e.address;
        return kNoAddress;
    }

    // Refusal reason, or null when the name may be added.
    const char* CheckAddLocked(const char* name) const
    {
        if (name == nullptr)
            return "no name";
        if (std::strlen(name) >= kMaxNameLength)
            return "name too long";
        if (entries.size() >= static_cast<std::size_t>(kMaxHosts))
            return "table full";
        return nullptr;
    }

    // Appends the entry under the name; its index, or -1 (and a log line) when refused.
    int Add(const char* name, Entry e)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (const char* reason = CheckAddLocked(name)) {
            Skarn::Logger::Instance().LogFormat("HostResolver: %s refused (%s)", name != nullptr ? name : "", reason);
            return -1;
        }
        e.name = name;
        e.serial = nextSerial++;
        entries.push_back(std::move(e));
        return static_cast<int>(entries.size()) - 1;
    }
};

CHostResolver::CHostResolver() : m_table(std::make_shared<Table>()) {}

CHostResolver::~CHostResolver() { StopThread(INFINITE); }

void CHostResolver::SetNotifyWindow(HWND hWnd)
{
    std::lock_guard<std::mutex> guard(m_table->lock);
    m_table->notify = hWnd;
}

int CHostResolver::AddHost(const char* name, std::uint32_t state)
{
    Entry e;
    e.state = state;
    return m_table->Add(name, std::move(e));
}

int CHostResolver::AddResolvedHost(const char* name, std::uint32_t address)
{
    Entry e;
    e.state = kStateResolved;
    e.address = address;
    e.handled = true;
    return m_table->Add(name, std::move(e));
}

void CHostResolver::RemoveResolvedHost(const char* name)
{
    if (name == nullptr)
        return;
    std::lock_guard<std::mutex> guard(m_table->lock);
    auto& entries = m_table->entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].state == kStateResolved && SameName(entries[i].name, name)) {
            if (i + 1 != entries.size())
                entries[i] = std::move(entries.back());
            entries.pop_back();
            return;
        }
    }
}

std::uint32_t CHostResolver::FindHost(const char* name) const
{
    std::lock_guard<std::mutex> guard(m_table->lock);
    return m_table->FindLocked(name);
}

std::string CHostResolver::GetHostName(int index) const
{
    std::lock_guard<std::mutex> guard(m_table->lock);
    if (index < 0 || static_cast<std::size_t>(index) >= m_table->entries.size())
        return {};
    return m_table->entries[static_cast<std::size_t>(index)].name;
}

std::uint32_t CHostResolver::GetHostAddress(int index) const
{
    std::lock_guard<std::mutex> guard(m_table->lock);
    if (index < 0 || static_cast<std::size_t>(index) >= m_table->entries.size())
        return kNoAddress;
    return m_table->entries[static_cast<std::size_t>(index)].address;
}

std::uint32_t CHostResolver::GetHostState(int index) const
{
    std::lock_guard<std::mutex> guard(m_table->lock);
    if (index < 0 || static_cast<std::size_t>(index) >= m_table->entries.size())
        return 0;
    return m_table->entries[static_cast<std::size_t>(index)].state;
}

int CHostResolver::GetHostCount() const
{
    std::lock_guard<std::mutex> guard(m_table->lock);
    return static_cast<int>(m_table->entries.size());
}

void CHostResolver::ResetCursor()
{
    std::lock_guard<std::mutex> guard(m_table->lock);
    for (Entry& e : m_table->entries)
        if (e.state != kStateResolved && !e.inProgress)
            e.handled = false;
}

bool CHostResolver::OnThreadStart() { return true; }

bool CHostResolver::OnThreadStop() { return true; }

std::uint32_t CHostResolver::Resolve(const std::string& name) const
{
    std::uint32_t address = FindHost(name.c_str());  // an earlier entry of the same name
    if (address == kNoAddress)
        address = inet_addr(name.c_str());  // a dotted address needs no look-up
    if (address == kNoAddress) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        addrinfo* result = nullptr;
        const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &result);
        if (rc == 0 && result != nullptr && result->ai_addr != nullptr && result->ai_family == AF_INET) {
            sockaddr_in sin{};
            std::memcpy(&sin, result->ai_addr, sizeof sin);
            address = sin.sin_addr.s_addr;
        } else {
            Skarn::Logger::Instance().LogFormat("URL:(%s) failed with error %d: %s", name.c_str(), rc,
                                                rc != 0 ? gai_strerror(rc) : "no IPv4 address");
        }
        if (result != nullptr)
            freeaddrinfo(result);
    }
    return address;
}

bool CHostResolver::Run()
{
    const std::shared_ptr<Table> table = m_table;
    std::string name;
    std::uint64_t serial = 0;
    {
        std::lock_guard<std::mutex> guard(table->lock);
        for (Entry& e : table->entries) {
            if (!e.handled && !e.inProgress) {
                e.inProgress = true;
                name = e.name;
                serial = e.serial;
                break;
            }
        }
    }
    if (serial == 0)
        return false;

    std::uint32_t address = kNoAddress;
    try {
        address = Resolve(name);
    } catch (...) {
        // The entry is handled as unresolved; the run ends quietly.
        address = kNoAddress;
    }

    int index = -1;
    HWND notify = nullptr;
    bool more = false;
    {
        std::lock_guard<std::mutex> guard(table->lock);
        for (std::size_t i = 0; i < table->entries.size(); ++i) {
            Entry& e = table->entries[i];
            if (e.serial == serial) {
                e.address = address;
                e.handled = true;
                e.inProgress = false;
                index = static_cast<int>(i);
            } else if (!e.handled && !e.inProgress) {
                more = true;
            }
        }
        notify = table->notify;
    }
    // An entry removed meanwhile has nobody waiting for it.
    if (index >= 0 && notify != nullptr)
        PostMessage(notify, kResultMessage, static_cast<WPARAM>(index), static_cast<LPARAM>(address));
    return more;
}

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
