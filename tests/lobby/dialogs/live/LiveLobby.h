// A live lobby connection for opening the account dialogs in tests: the simulated platform
// server on free ports, the demo user logged on at its log-on server (the signed-in user's
// record filled from the reply, as the log-on window fills it), and the main frame's lobby
// connection on the real client-socket component with the program's lobby service, logged
// on at the lobby server. Dialogs opened with Open are attached to that connection; the
// test runs the program's events (sockets, messages) with PumpUntil.
//
// Needs the widget application and a message queue (DialogEnvironment gives both) and the
// client-socket module in the program folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lobby/LobbyConnection.h"
#include "lobby/service/LobbyService.h"
#include "platform/kavrel/SkinDialog.h"
#include "platform/win32/Clock.h"
#include "tests/support/LobbyTimerWindow.h"
#include "tests/support/SimulatedServer.h"

class CSocketComponentHelper;
class CRoomHostStandIn;

namespace dialogtest {

class CLiveLobby {
public:
    // Logs `account` on; the test fails (and IsLive answers false) when it cannot.
    CLiveLobby(win32::IClock& clock, const std::string& account = "demo1", const std::string& password = "123456");
    ~CLiveLobby();
    CLiveLobby(const CLiveLobby&) = delete;
    CLiveLobby& operator=(const CLiveLobby&) = delete;

    bool IsLive() const;
    ILobbyConnection& Connection();
    CLobbyService& Service() { return *m_service; }
    TestSupport::CSimulatedServer& Server() { return m_server; }
    // What the connection told the user ("SHOW_ERROR_STR" texts and message boxes).
    const std::vector<std::string>& Told() const { return m_told; }

    // Makes the dialog (on the lobby's clock), creates it, attaches it to the connection and
    // shows it.
    template <typename Dialog>
    std::unique_ptr<Dialog> Open()
    {
        auto dialog = std::make_unique<Dialog>(m_clock);
        if (!dialog->Create())
            return nullptr;
        dialog->Attach(&Connection());
        dialog->ShowWindow(Kavrel::SW_SHOW);
        return dialog;
    }

    // Runs the program's events until `done` holds; false after `ms` of real time.
    bool PumpUntil(const std::function<bool()>& done, int ms = 5000);

private:
    class Host;

    win32::IClock& m_clock;
    TestSupport::CSimulatedServer m_server;
    std::unique_ptr<CSocketComponentHelper> m_socket;
    std::unique_ptr<CRoomHostStandIn> m_rooms;
    std::unique_ptr<CLobbyService> m_service;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<testsupport::LobbyTimerWindow> m_timers;
    std::unique_ptr<CLobbyServerConnection> m_connection;
    std::vector<std::string> m_told;
};

}  // namespace dialogtest
