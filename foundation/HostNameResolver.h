// Host-name look-ups off the GUI thread, for whoever connects to a server named by host name
// (the rooms, the log-on window): a worker thread turns names into IPv4 addresses and the
// answer comes back on the GUI thread as a message to a window, which hands it to the
// waiting caller. A caller that stops waiting drops its ticket and the late answer is thrown
// away. A look-up thread is never killed and nobody waits for it: it shares only what it
// needs with the resolver, so a look-up that hangs outlives its caller and its resolver
// safely and ends by itself when its look-up returns.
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
    // How one name becomes an address, on the look-up thread (LookUpHostAddress unless
    // another is given). It may block as long as it likes.
    using LookUp = std::function<std::uint32_t(const std::string&)>;

    CThreadHostNameResolver(HWND window, UINT message, LookUp lookUp = {});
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
    LookUp m_lookUp;
    std::shared_ptr<Shared> m_shared;
};
