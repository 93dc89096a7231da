#include "foundation/HostNameResolver.h"

#include "platform/win32/MessageQueue.h"
#include "platform/win32/SignalStack.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <map>
#include <mutex>
#include <system_error>
#include <thread>

std::uint32_t LookUpHostAddress(const std::string& name)
{
    if (name.empty())
        return kNoHostAddress;
    in_addr dotted{};
    if (inet_pton(AF_INET, name.c_str(), &dotted) == 1)
        return dotted.s_addr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return kNoHostAddress;
    std::uint32_t address = kNoHostAddress;
    for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
        if (at->ai_family == AF_INET && at->ai_addr != nullptr) {
            address = reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr.s_addr;
            break;
        }
    }
    freeaddrinfo(found);
    return address;
}

// What the GUI thread and the look-up threads share: the waiting requests and the answers.
// A thread keeps it alive while it runs, so a resolver that goes first leaves it behind.
struct CThreadHostNameResolver::Shared {
    struct Request {
        std::weak_ptr<void> ticket;
        Done done;
        std::vector<std::uint32_t> answer;
        bool answered = false;
    };
    std::mutex lock;
    std::map<WPARAM, Request> requests;
    WPARAM next = 1;
};

CThreadHostNameResolver::CThreadHostNameResolver(HWND window, UINT message, LookUp lookUp)
    : m_window(window),
      m_message(message),
      m_lookUp(lookUp ? std::move(lookUp) : LookUp(&LookUpHostAddress)),
      m_shared(std::make_shared<Shared>())
{
}

CThreadHostNameResolver::~CThreadHostNameResolver()
{
    std::lock_guard<std::mutex> hold(m_shared->lock);
    m_shared->requests.clear();
}

namespace {

// Keeps the request's answer and tells the window; a request that nobody waits for any more
// is dropped.
void Answer(const std::shared_ptr<CThreadHostNameResolver::Shared>& shared, WPARAM id,
            std::vector<std::uint32_t> answer, HWND window, UINT message);

}  // namespace

IHostNameResolver::Ticket CThreadHostNameResolver::Resolve(std::vector<std::string> names, Done done)
{
    const std::size_t count = names.size();
    Ticket ticket = std::make_shared<int>(0);
    WPARAM id;
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        id = m_shared->next++;
        m_shared->requests[id] = Shared::Request{ticket, std::move(done), {}, false};
    }
    // The thread holds copies of everything it uses: neither the resolver nor its caller
    // needs to outlive it.
    auto lookUpAll = [shared = m_shared, lookUp = m_lookUp, id, names = std::move(names), window = m_window,
                      message = m_message] {
        win32::EnsureSignalStack();  // where the crash filter reports from on this thread
        std::vector<std::uint32_t> answer;
        answer.reserve(names.size());
        for (const std::string& name : names) {
            std::uint32_t address = kNoHostAddress;
            try {
                address = lookUp(name);
            } catch (...) {
                // A look-up that failed this way found nothing.
            }
            answer.push_back(address);
        }
        Answer(shared, id, std::move(answer), window, message);
    };
    try {
        std::thread(std::move(lookUpAll)).detach();
    } catch (const std::system_error&) {
        // No thread to be had: every name of the request is unresolved, told as any answer.
        Answer(m_shared, id, std::vector<std::uint32_t>(count, kNoHostAddress), m_window, m_message);
    }
    return ticket;
}

namespace {

void Answer(const std::shared_ptr<CThreadHostNameResolver::Shared>& shared, WPARAM id,
            std::vector<std::uint32_t> answer, HWND window, UINT message)
{
    {
        std::lock_guard<std::mutex> hold(shared->lock);
        auto request = shared->requests.find(id);
        if (request == shared->requests.end())
            return;
        request->second.answer = std::move(answer);
        request->second.answered = true;
    }
    if (!PostMessage(window, message, id, 0)) {
        std::lock_guard<std::mutex> hold(shared->lock);
        shared->requests.erase(id);
    }
}

}  // namespace

void CThreadHostNameResolver::OnResolved(WPARAM request)
{
    Shared::Request taken;
    {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        auto found = m_shared->requests.find(request);
        if (found == m_shared->requests.end() || !found->second.answered)
            return;
        taken = std::move(found->second);
        m_shared->requests.erase(found);
    }
    if (!taken.ticket.expired() && taken.done)
        taken.done(std::move(taken.answer));
}
