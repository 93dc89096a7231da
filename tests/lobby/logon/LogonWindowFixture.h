// The program's log-on window on a fake clock, for sequences of attempts from their start to
// their end: the test main frame with one log-on server, a socket that records what it is
// asked, and the log-on server's replies handed to the window as the socket hands them.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/FrameSettings.h"
#include "lobby/logon/PlazaWnd.h"
#include "lobby/ServerAddresses.h"
#include "platform/win32/MessageQueue.h"
#include "tests/lobby/LobbyFixture.h"
#include "tests/lobby/PlazaFakes.h"
#include "tests/lobby/logon/LogonReplyBytes.h"
#include "tests/support/FakeClock.h"
#include "tests/support/widgets/WidgetTestApp.h"

class LogonWindowFixture : public LobbyFixture {
protected:
    void SetUp() override
    {
        widgettest::EnsureWidgetApplication();
        LobbyFixture::SetUp();
        queue = std::make_unique<win32::CMessageQueue>(clock);
        GetPushedServerList().Clear();
        GetFrameSettings() = CFrameSettings{};
        GetFrameSettings().m_nSuccessLogonServer = 1;
        frame.AddServers(1);
        CPlazaWnd::Parts parts;
        parts.frame = &frame;
        parts.socket = &socket;
        parts.random = [] { return 0u; };
        parts.lookUp = LookUp();
        plaza = std::make_unique<CPlazaWnd>(std::move(parts));
        ASSERT_TRUE(plaza->CreateLogonWindow(nullptr));
    }
    void TearDown() override
    {
        plaza.reset();
        queue.reset();
        GetPushedServerList().Clear();
        GetFrameSettings() = CFrameSettings{};
        LobbyFixture::TearDown();
    }
    // How the window looks a server's name up (empty: the system's look-up).
    virtual CThreadHostNameResolver::LookUp LookUp() { return {}; }

    void Connected() { plaza->OnSocketConnect(0, "", &socket); }
    bool Reply(std::uint16_t main, std::uint16_t sub, const logonbytes::Bytes& body)
    {
        return plaza->OnSocketRead(CMD_Command{main, sub}, const_cast<std::uint8_t*>(body.data()),
                                   static_cast<std::uint16_t>(body.size()), &socket);
    }

    testsupport::FakeClock clock;
    std::unique_ptr<win32::CMessageQueue> queue;
    FakeMainFrame frame;
    FakeSocket socket;
    std::unique_ptr<CPlazaWnd> plaza;
};
