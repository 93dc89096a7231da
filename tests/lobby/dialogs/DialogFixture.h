// What the tests of the lobby's account dialogs share: a widget application on Qt's
// offscreen platform with the shipped skin, the message queue on a fake clock, a lobby
// connection that records what the dialogs send and plays the server's replies to their
// sinks, the fake main frame, the signed-in demo user, and the message boxes written down
// instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/WireRecord.h"
#include "lobby/LobbyConnection.h"
#include "lobby/LobbyServiceLink.h"
#include "lobby/service/LobbyService.h"
#include "platform/kavrel/MessageBox.h"
#include "platform/win32/MessageQueue.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeMainFrameLink.h"

class QWidget;

namespace dialogtest {

// The lobby connection as the dialogs see it, with the server's side in the test's hands.
class RecordingConnection final : public ILobbyConnection {
public:
    struct Sent {
        std::uint16_t main = 0;
        std::uint16_t sub = 0;
        std::vector<std::uint8_t> data;
    };
    struct Sink {
        IClientSocketSink* sink;
        std::uint16_t main;
    };

    bool connected = true;
    int attempts = 0;  // EnsureLobbyConnected while down
    // When set, reads every reply of its main commands before the sinks and hears of the
    // connection's end, as the program's lobby service does.
    ILobbyServiceLink* service = nullptr;
    std::vector<Sent> sent;
    std::vector<Sink> sinks;

    bool EnsureLobbyConnected() override;
    void AddSocketSink(IClientSocketSink* sink, std::uint16_t mainCommand) override;
    void RemoveSocketSink(IClientSocketSink* sink) override;
    bool SendLobbyData(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) override;

    // The server answers: the service (when there is one), then every sink of the main
    // command reads the reply; the last sink's answer (true when no sink took it).
    bool Deliver(std::uint16_t main, std::uint16_t sub, const std::vector<std::uint8_t>& data = {});
    // The connection comes up (sinks hear error 0), fails (error and text) or ends.
    void Connect();
    void Fail(int error, const char* text);
    void Close();
    // The requests sent since the last call, emptied.
    std::vector<Sent> TakeSent();
};

// Makes the widget application (offscreen) and applies the shipped skin, once.
void EnsureDialogApplication();

// The ground of one test: installs the frame, the demo user, the message-box hook and the
// message queue, and takes them away again.
class DialogEnvironment {
public:
    DialogEnvironment();
    ~DialogEnvironment();
    DialogEnvironment(const DialogEnvironment&) = delete;
    DialogEnvironment& operator=(const DialogEnvironment&) = delete;

    // The message boxes shown since the last call, emptied; and their close times.
    std::vector<std::string> TakeBoxes();
    std::vector<unsigned> TakeBoxSeconds();
    // Lets Qt handle what is pending (painting, deferred deletes).
    static void Pump();
    // Saves a picture of the widget into $LOBBY_DIALOG_SHOTS (when set) for a look.
    static void Shot(QWidget& widget, const std::string& name);

    testsupport::FakeClock clock;
    RecordingConnection connection;
    FakeMainFrameLink frame;  // the main frame while the test runs
    // The changed log-on passwords the lobby service kept for "记住密码" ("user id|password").
    std::vector<std::string> remembered;

private:
    std::unique_ptr<win32::CMessageQueue> m_queue;
    Kavrel::MessageBoxHook m_previousHook;
    std::vector<std::string> m_boxes;
    std::vector<unsigned> m_seconds;
};

// The lobby service's environment on that ground: the recording connection, the fake clock,
// a machine id of its own, and the changed passwords it keeps noted in `env.remembered`.
CLobbyService::Environment ServiceEnvironment(DialogEnvironment& env);

// The demo user the dialogs work for.
constexpr std::uint32_t kUserID = 1001;
constexpr std::uint32_t kGameID = 200001;
void SignInDemoUser();

// A record's bytes, for comparing what was sent with a layout.
std::vector<std::uint8_t> Bytes(const CRecordWriter& writer);
std::string Hex(const std::vector<std::uint8_t>& bytes);

}  // namespace dialogtest
