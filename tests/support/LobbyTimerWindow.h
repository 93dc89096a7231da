// The main frame's window as far as the lobby connection needs it: every WM_TIMER of the
// connection's timers reaches CLobbyServerConnection::OnTimer. Header only; the tests that
// use it link the shell (or compile the connection's source).
#pragma once

#include "platform/win32/Window.h"
#include "shell/LobbyServerConnection.h"

namespace testsupport {

class LobbyTimerWindow final : public win32::CWindow {
public:
    CLobbyServerConnection* connection = nullptr;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TIMER && connection != nullptr && connection->OnTimer(wParam))
            return 0;
        return CWindow::WindowProc(message, wParam, lParam);
    }
};

}  // namespace testsupport
