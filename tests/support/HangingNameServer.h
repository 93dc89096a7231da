// A name server for the tests of host-name look-ups: every look-up waits until the server is
// told to answer (a name server that does not answer hangs the look-up as long), then gets
// `address`. Shared between the test and the look-up threads; header only.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/HostNameResolver.h"

namespace testsupport {

struct HangingNameServer {
    std::mutex lock;
    std::condition_variable wake;
    bool answering = false;
    int asked = 0;
    std::uint32_t address = kNoHostAddress;

    explicit HangingNameServer(std::uint32_t answer) : address(answer) {}

    // Answers every look-up from now on, the waiting ones first.
    void Answer()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            answering = true;
        }
        wake.notify_all();
    }
    // Hangs the look-ups that come from now on.
    void Hang()
    {
        std::lock_guard<std::mutex> hold(lock);
        answering = false;
    }
    // How many look-ups it was asked for.
    int Asked()
    {
        std::lock_guard<std::mutex> hold(lock);
        return asked;
    }

    // The look-up of a resolver that asks `server` (which the look-up threads keep alive).
    static CThreadHostNameResolver::LookUp LookUpOn(const std::shared_ptr<HangingNameServer>& server)
    {
        return [server](const std::string&) {
            std::unique_lock<std::mutex> hold(server->lock);
            ++server->asked;
            server->wake.wait(hold, [&] { return server->answering; });
            return server->address;
        };
    }
};

}  // namespace testsupport
