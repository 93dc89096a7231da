/*
 * These are the test doubles behind the dialog tests. RecordingConnection keeps one entry per sink
 * with its main command. While up it records what is sent; while down it counts attempts. It hands
 * each server reply first to the lobby service, by main command, then to each matching sink.
 * DialogEnvironment makes the widget application once, builds the message queue on the fake clock,
 * signs in the demo user, clears pending account changes and records message boxes. Its destructor
 * undoes this and lets Qt finish deferred deletes before the queue goes.
 */
#include "tests/lobby/dialogs/DialogFixture.h"

#include "lobby/AccountChanges.h"
#include "lobby/SelfUserRecord.h"
#include "tests/support/widgets/WidgetTestApp.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dialogtest {

// Counts an attempt only while down; never connects by itself.
bool RecordingConnection::EnsureLobbyConnected()
{
    if (!connected)
        ++attempts;
    return connected;
}

void RecordingConnection::AddSocketSink(IClientSocketSink* sink, std::uint16_t mainCommand)
{
    // Adding a registered sink again only changes its main command, so there is never a duplicate
    // entry, and it hears no second connect.
    for (Sink& entry : sinks)
        if (entry.sink == sink) {
            entry.main = mainCommand;
            return;
        }
    sinks.push_back({sink, mainCommand});
    // A new sink added while up hears a connect with error 0 at once, as it would from a live
    // connection.
    if (connected)
        sink->OnSocketConnect(0, "", nullptr);
}

void RecordingConnection::RemoveSocketSink(IClientSocketSink* sink)
{
    // Drops every entry for the sink; nothing happens if it was never added.
    sinks.erase(std::remove_if(sinks.begin(), sinks.end(), [sink](const Sink& entry) { return entry.sink == sink; }),
                sinks.end());
}

bool RecordingConnection::SendLobbyData(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size)
{
    // While down, a send counts as an attempt, returns false and records nothing.
    if (!connected) {
        ++attempts;
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Null data is recorded as empty, whatever size was given.
    sent.push_back({main, sub, bytes != nullptr ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>{}});
    return true;
}

bool RecordingConnection::Deliver(std::uint16_t main, std::uint16_t sub, const std::vector<std::uint8_t>& data)
{
    bool answer = true;
    std::vector<std::uint8_t> copy = data;  // the reader may not keep it
    // An empty reply reaches the readers as null with size 0.
    void* bytes = copy.empty() ? nullptr : copy.data();
    const auto size = static_cast<std::uint16_t>(copy.size());
    const CMD_Command command{main, sub};
    // The service's handlers return nothing here. Main commands outside the listed ones go to the
    // sinks only.
    if (service != nullptr) {
        switch (main) {
        case 22: service->OnItemMessage(command, bytes, size, nullptr); break;
        case 23: service->OnBankMessage(command, bytes, size, nullptr); break;
        case 24: service->OnSignInMessage(command, bytes, size, nullptr); break;
        case 25: service->OnUserServiceMessage(command, bytes, size, nullptr); break;
        case 27: service->OnLogonNoticeMessage(command, bytes, size, nullptr); break;
        case 30: service->OnSystemChatMessage(command, bytes, size, nullptr); break;
        case 31: service->OnLuckyWheelMessage(command, bytes, size, nullptr); break;
        default: break;
        }
    }
    // The loop walks a copy, so a sink that removes itself or another while reading cannot break
    // it. Each matching sink overwrites answer, so the last one decides, and the result stays true
    // when none match.
    for (const Sink entry : std::vector<Sink>(sinks))
        if (entry.main == main)
            answer = entry.sink->OnSocketRead(command, bytes, size, nullptr);
    return answer;
}

void RecordingConnection::Connect()
{
    connected = true;
    // A copy again, since a sink may add or remove sinks while hearing the connect.
    for (const Sink entry : std::vector<Sink>(sinks))
        entry.sink->OnSocketConnect(0, "", nullptr);
}

void RecordingConnection::Fail(int error, const char* text)
{
    connected = false;
    for (const Sink entry : std::vector<Sink>(sinks))
        entry.sink->OnSocketConnect(error, text, nullptr);
}

void RecordingConnection::Close()
{
    connected = false;
    // The service hears of the loss before the sinks, so its pending state is gone before any
    // dialog reacts.
    if (service != nullptr)
        service->OnLobbyConnectionLost();
    for (const Sink entry : std::vector<Sink>(sinks))
        entry.sink->OnSocketClose(nullptr, true);
}

std::vector<RecordingConnection::Sent> RecordingConnection::TakeSent()
{
    std::vector<Sent> taken;
    // The swap hands back the requests and leaves the list empty for the next call.
    taken.swap(sent);
    return taken;
}

void EnsureDialogApplication()
{
    // The static's initializer runs once per process, so every environment shares one application
    // and one skin load.
    static const bool ready = [] {
        widgettest::EnsureWidgetApplication();
        widgettest::ApplyShippedSkin();
        return true;
    }();
    (void)ready;
}

CLobbyService::Environment ServiceEnvironment(DialogEnvironment& env)
{
    CLobbyService::Environment environment;
    environment.connection = &env.connection;
    environment.clock = &env.clock;
    // A fixed machine id, so requests built from it compare byte for byte.
    environment.machineId = [] { return std::string("0a1b2c3d4e5f"); };
    // Captures env by reference, so env must outlive the service built from this environment.
    environment.rememberPassword = [&env](std::uint32_t userId, const std::string& password) {
        env.remembered.push_back(std::to_string(userId) + "|" + password);
    };
    return environment;
}

void SignInDemoUser()
{
    SelfUserRecord& self = GetSelfUserRecord();
    // Cleared first, so nothing from an earlier test's user remains. snprintf keeps each name
    // within its field.
    self.Clear();
    self.dwUserID = kUserID;
    self.dwGameID = kGameID;
    self.lGold = 50000;
    self.lBankGold = 20000;
    self.wFaceID = 3;
    std::snprintf(self.szNickName, sizeof self.szNickName, "%s", "演示一号");
    std::snprintf(self.szAccounts, sizeof self.szAccounts, "%s", "demo1");
}

DialogEnvironment::DialogEnvironment()
{
    EnsureDialogApplication();
    m_queue = std::make_unique<win32::CMessageQueue>(clock);
    SignInDemoUser();
    GetAccountChanges().Clear();
    // Records each box's text and close time, checks its title, and answers IDOK in place of a
    // click. The previous hook is kept for the destructor.
    m_previousHook = Kavrel::SetMessageBoxHook([this](const Kavrel::tagMesssageBox& box) {
        m_boxes.emplace_back(box.szText);
        m_seconds.push_back(box.uSeconds);
        EXPECT_STREQ(box.szTitle, "提示信息");
        return IDOK;
    });
}

DialogEnvironment::~DialogEnvironment()
{
    // Puts the previous hook back before anything else, so boxes raised while closing are not
    // recorded against this environment.
    Kavrel::SetMessageBoxHook(m_previousHook);
    GetSelfUserRecord().Clear();
    GetAccountChanges().Clear();
    QApplication::closeAllWindows();
    // Windows closed above may be waiting for deferred deletion. They are freed here while the
    // message queue still exists, and only then is the queue destroyed.
    Pump();
    m_queue.reset();
}

std::vector<std::string> DialogEnvironment::TakeBoxes()
{
    std::vector<std::string> taken;
    taken.swap(m_boxes);
    return taken;
}

std::vector<unsigned> DialogEnvironment::TakeBoxSeconds()
{
    std::vector<unsigned> taken;
    taken.swap(m_seconds);
    return taken;
}

void DialogEnvironment::Pump()
{
    // Deferred deletes are posted explicitly first, since processEvents outside a running event
    // loop does not free objects scheduled with deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void DialogEnvironment::Shot(QWidget& widget, const std::string& name)
{
    const char* folder = std::getenv("LOBBY_DIALOG_SHOTS");
    // Nothing is saved unless the variable is set and non-empty.
    if (folder == nullptr || *folder == '\0')
        return;
    // Pumping first paints any pending changes into the picture.
    Pump();
    widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

std::vector<std::uint8_t> Bytes(const CRecordWriter& writer) { return writer.Data(); }

std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    char two[3];
    for (std::uint8_t byte : bytes) {
        // Each byte becomes two lower-case hex digits; two[3] holds them plus the terminator.
        std::snprintf(two, sizeof two, "%02x", byte);
        text += two;
    }
    return text;
}

}  // namespace dialogtest
