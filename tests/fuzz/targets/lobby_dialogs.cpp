// The lobby server's replies to the lobby's account dialogs: the bank (main 23), the
// verification code (24), the user centre and the bean exchange (25), each opened by the
// first reply of its main command (or its first drawing) and attached to one lobby
// connection that hands every reply to the sinks of its main command, as the program's
// connection does. The replies come in a sequence (the verification pictures in
// chunks, the settlement records, the results), with the connection going down and up,
// time passing and the dialogs drawn between them. Their messages to the user go to the
// scripts' error box and to message boxes that answer at once.
//
// Input: steps, each a byte. Below 0xF0 it is a reply: main 23 + byte % 3, the sub command
// (u16) and the data as a piece (u16 length, bytes). From 0xF0 on it is an action.
#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/WireRecord.h"
#include "lobby/LobbyConnection.h"
#include "lobby/SelfUserRecord.h"
#include "lobby/dialogs/DlgBank.h"
#include "lobby/dialogs/DlgBeanExchange.h"
#include "lobby/dialogs/DlgUserCenter.h"
#include "lobby/dialogs/DlgVerifyCode.h"
#include "platform/win32/MessageQueue.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/LobbyWorld.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeMainFrameLink.h"

namespace {

// The lobby connection as the dialogs see it: replies go to every sink of their main
// command in the order the sinks were added, with the zero byte the client socket puts
// after every message.
class Connection final : public ILobbyConnection {
public:
    bool EnsureLobbyConnected() override { return connected; }
    void AddSocketSink(IClientSocketSink* sink, std::uint16_t main) override
    {
        for (Sink& entry : sinks) {
            if (entry.sink == sink) {
                entry.main = main;
                return;
            }
        }
        sinks.push_back({sink, main});
        if (connected)
            sink->OnSocketConnect(0, "", nullptr);
    }
    void RemoveSocketSink(IClientSocketSink* sink) override
    {
        std::erase_if(sinks, [sink](const Sink& entry) { return entry.sink == sink; });
    }
    bool SendLobbyData(std::uint16_t, std::uint16_t, const void*, std::uint16_t) override { return connected; }

    void Deliver(std::uint16_t main, std::uint16_t sub, std::span<const std::uint8_t> data)
    {
        if (!connected)
            return;
        for (const Sink entry : std::vector<Sink>(sinks)) {
            if (entry.main != main || !Holds(entry.sink))
                continue;
            std::vector<std::uint8_t> message(data.begin(), data.end());
            message.push_back(0);
            entry.sink->OnSocketRead(CMD_Command{main, sub}, message.data(), static_cast<std::uint16_t>(data.size()),
                                     nullptr);
        }
    }
    void Up(bool up, const char* failure)
    {
        connected = up;
        for (const Sink entry : std::vector<Sink>(sinks)) {
            if (!Holds(entry.sink))
                continue;
            if (up)
                entry.sink->OnSocketConnect(0, "", nullptr);
            else if (failure != nullptr)
                entry.sink->OnSocketConnect(10061, failure, nullptr);
            else
                entry.sink->OnSocketClose(nullptr, true);
        }
    }

private:
    struct Sink {
        IClientSocketSink* sink;
        std::uint16_t main;
    };
    bool Holds(IClientSocketSink* sink) const
    {
        return std::any_of(sinks.begin(), sinks.end(), [sink](const Sink& entry) { return entry.sink == sink; });
    }
    bool connected = true;
    std::vector<Sink> sinks;
};

void SignIn()
{
    fuzz::ResetLobbyWorld();
    SelfUserRecord& self = GetSelfUserRecord();
    self.dwUserID = 1001;
    self.dwGameID = 200001;
    self.lGold = 50000;
    self.lBankGold = 20000;
    CopyWireText(self.szNickName, "演示一号", sizeof "演示一号");
    CopyWireText(self.szAccounts, "demo1", sizeof "demo1");
}

void Pump()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace

TARNWICK_FUZZ_TARGET(lobby_dialogs)
{
    fuzz::StartWidgetApplication();
    SignIn();
    testsupport::FakeClock clock{5000000};
    FakeMainFrameLink frame;
    Connection connection;
    {
        win32::CMessageQueue queue(clock);
        // A dialog is made (and attached) when the first reply of its main command or its
        // first drawing comes, as the user opens it: making all four for every input held
        // the target to three inputs a second.
        std::optional<CDlgBank> bank;
        std::optional<CDlgVerifyCode> verify;
        std::optional<CDlgUserCenter> centre;
        std::optional<CDlgBeanExchange> exchange;
        auto open = [&](auto& dialog) -> QWidget& {
            if (!dialog) {
                dialog.emplace(clock);
                if (!dialog->Create())
                    std::abort();
                dialog->Attach(&connection);
            }
            return *dialog;
        };
        auto openFor = [&](std::uint16_t main) {
            if (main == 23)
                open(bank);
            else if (main == 24)
                open(verify);
            else {
                open(centre);
                open(exchange);
            }
        };

        // Drawing a dialog takes tens of milliseconds in the fuzzers' build; an input of
        // nothing but drawings would run into the time limit.
        constexpr int kMostDrawings = 8;
        int drawings = 0;
        fuzz::InputReader input(data, size);
        while (!input.Empty()) {
            const std::uint8_t pick = input.U8();
            if (pick < 0xF0) {
                const auto main = static_cast<std::uint16_t>(23 + pick % 3);
                const std::uint16_t sub = input.U16();
                const auto piece = input.Piece();
                openFor(main);
                connection.Deliver(main, sub, piece);
                continue;
            }
            switch (pick & 7) {
            case 0:
                connection.Up(false, nullptr);
                break;
            case 1:
                connection.Up(false, "connection refused");
                break;
            case 2:
                connection.Up(true, nullptr);
                break;
            case 3:
                clock.Advance(input.U16() * 10u);
                break;
            default:  // drawn as the screen would show it (a few times: drawing is slow)
                if (drawings++ < kMostDrawings) {
                    switch (pick % 4) {
                    case 0: open(bank).grab(); break;
                    case 1: open(verify).grab(); break;
                    case 2: open(centre).grab(); break;
                    default: open(exchange).grab(); break;
                    }
                }
                break;
            }
        }
        QWidget* const made[] = {bank ? &*bank : nullptr, verify ? &*verify : nullptr,
                                 centre ? &*centre : nullptr, exchange ? &*exchange : nullptr};
        for (QWidget* dialog : made)
            if (dialog != nullptr)
                dialog->close();
        Pump();
    }
    GetSelfUserRecord().Clear();
}
