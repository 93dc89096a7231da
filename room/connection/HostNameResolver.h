// Host-name look-ups for the room connections, off the GUI thread: a worker thread turns
// names into IPv4 addresses and the answer comes back on the GUI thread as a message to a
// window, which hands it to the waiting room. A room that closes first drops its ticket
// and the late answer is thrown away.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/WinTypes.h"

inline constexpr std::uint32_t kNoHostAddress = 0xFFFFFFFFu;

class IHostNameResolver {
public:
    // `done` runs later on the GUI thread with one address per name (network order,
    // kNoHostAddress for a name that does not resolve), unless the ticket was dropped.
    using Done = std::function<void(std::vector<std::uint32_t>)>;
    using Ticket = std::shared_ptr<void>;
    virtual Ticket Resolve(std::vector<std::string> names, Done done) = 0;

protected:
    ~IHostNameResolver() = default;
};

// The address of one name: a dotted address as it stands, else the first IPv4 answer of
// the system's resolver. kNoHostAddress when there is none. Blocks.
std::uint32_t LookUpHostAddress(const std::string& name);

// Looks names up on a thread of its own per request and posts `message` to `window` when
// done; the window hands the message's wParam to OnResolved.
class CThreadHostNameResolver final : public IHostNameResolver {
public:
    CThreadHostNameResolver(HWND window, UINT message);
    ~CThreadHostNameResolver();
    CThreadHostNameResolver(const CThreadHostNameResolver&) = delete;
    CThreadHostNameResolver& operator=(const CThreadHostNameResolver&) = delete;

    Ticket Resolve(std::vector<std::string> names, Done done) override;
    // On the GUI thread, for the posted message.
    void OnResolved(WPARAM request);

    struct Shared;

private:
    HWND m_window;
    UINT m_message;
    std::shared_ptr<Shared> m_shared;
};
