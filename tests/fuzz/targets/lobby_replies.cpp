// The lobby server's replies (main 22 items, 23 bank, 24 sign-in, 25 user service, 27 lobby
// log-on, 30 chat and boards, 31 lucky wheel) as the lobby connection receives them: its
// OnSocketRead hands each to the lobby service's handler of its main command, then to the
// sinks registered for that main command, the account dialogs the user opened meanwhile
// (bank 23, verification 24, user centre and exchange 25). The service is a fresh one of a
// signed-in user with the shipped item tables. Between the replies come the user's own
// actions that walk what the replies left (the trade market's refresh, a new lobby log-on,
// the records' pages), the connection's turns (closed by the server, refused, connected
// again) and time.
//
// Input: steps, each a byte. Below 0xF0 it is a reply: the main command (byte % 7), the
// sub command (u16) and the data as a piece (u16 length, bytes). From 0xF0 on it is an
// action (byte & 15).
#include <QCoreApplication>

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <vector>

#include "foundation/WireRecord.h"
#include "lobby/SelfUserRecord.h"
#include "lobby/dialogs/DlgBank.h"
#include "lobby/dialogs/DlgBeanExchange.h"
#include "lobby/dialogs/DlgUserCenter.h"
#include "lobby/dialogs/DlgVerifyCode.h"
#include "lobby/service/LobbyService.h"
#include "platform/win32/MessageQueue.h"
#include "shell/LobbyServerConnection.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/LobbyWorld.h"
#include "tests/support/FakeClientSocket.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeMainFrameLink.h"
#include "tests/support/RoomHostStandIn.h"

namespace {

// The main frame's part: the scripts' state and the user's texts, read and dropped.
class Host final : public ILobbyConnectionHost {
public:
    void OnLobbyState(int, int) override {}
    void ShowErrorText(const char* text) override { fuzz::Touch(text); }
    void ShowMessageText(const char* text) override { fuzz::Touch(text); }
};

// The user's actions 0 to 5 (pick & 15).
void Act(CLobbyService& service, std::uint8_t pick)
{
    const int action = pick & 15;
    switch (action) {
    case 0: service.RefreshTradeItemTimes(); break;
    case 1: service.SendUserLogon(); break;
    case 2: service.RefreshTradeItems(0, 100); break;
    case 3: service.RequestRecord(pick % 3 + 1, pick % 5 + 1); break;
    case 4: service.ShowNextDropItem(); break;
    default: service.ShowMyZhuanPanRecord(); break;
    }
}

}  // namespace

TARNWICK_FUZZ_TARGET(lobby_replies)
{
    fuzz::StartWidgetApplication();
    fuzz::ResetLobbyWorld();
    fuzz::UseShippedTables();
    testsupport::FakeClock clock{5000000};
    SelfUserRecord& user = GetSelfUserRecord();
    user.dwUserID = 10001;
    user.dwGameID = 800001;
    CopyWireText(user.szNickName, "演示一号", 32);
    CopyWireText(user.szAccounts, "demo1", 32);
    user.lGold = 100000;
    user.lBankGold = 20000;
    FakeMainFrameLink frame;
    CRoomHostStandIn rooms;
    Host host;
    testsupport::FakeClientSocket socket;
    {
        // As the main frame puts them together: the service reaches the connection that the
        // frame publishes, and the connection hands the service its replies.
        CLobbyService::Environment environment;
        environment.user = &user;
        environment.roomHost = &rooms;
        environment.frame = &frame;
        environment.clock = &clock;
        environment.machineId = [] { return std::string("0a1b2c3d4e5f"); };
        CLobbyService service(environment);
        CLobbyServerConnection::Parts parts;
        parts.socket = &socket;
        parts.service = &service;
        parts.host = &host;
        parts.clock = &clock;
        parts.random = [] { return 0u; };
        CLobbyServerConnection connection(parts);
        SetLobbyConnection(&connection, nullptr);
        {
            win32::CMessageQueue queue(clock);
            // A dialog is made and attached when the user opens it, and stays open.
            std::optional<CDlgBank> bank;
            std::optional<CDlgVerifyCode> verify;
            std::optional<CDlgUserCenter> centre;
            std::optional<CDlgBeanExchange> exchange;
            auto open = [&](auto& dialog) {
                if (dialog)
                    return;
                dialog.emplace(clock);
                if (!dialog->Create())
                    std::abort();
                dialog->Attach(&connection);
            };
            socket.status = SOCKET_STATUS_CONNECTED;
            connection.OnSocketConnect(0, "", &socket);

            static constexpr std::uint16_t kMains[] = {22, 23, 24, 25, 27, 30, 31};
            fuzz::InputReader input(data, size);
            while (!input.Empty()) {
                const std::uint8_t pick = input.U8();
                if (pick < 0xF0) {
                    const std::uint16_t sub = input.U16();
                    const auto piece = input.Piece();
                    // Only a connection that is up receives; the socket hands over a copy of
                    // each message with a zero after it.
                    if (socket.status != SOCKET_STATUS_CONNECTED)
                        continue;
                    std::vector<std::uint8_t> message(piece.begin(), piece.end());
                    message.push_back(0);
                    connection.OnSocketRead(CMD_Command{kMains[pick % 7], sub}, message.data(),
                                            static_cast<std::uint16_t>(piece.size()), &socket);
                    continue;
                }
                const std::uint8_t action = pick & 15;
                switch (action) {
                case 6:  // the server closes the connection
                    if (socket.status == SOCKET_STATUS_CONNECTED) {
                        socket.status = SOCKET_STATUS_IDLE;
                        connection.OnSocketClose(&socket, true);
                    }
                    break;
                case 7:  // an attempt is refused
                    if (socket.status != SOCKET_STATUS_CONNECTED)
                        connection.OnSocketConnect(10061, "connection refused", &socket);
                    break;
                case 8:  // connected again
                    if (socket.status != SOCKET_STATUS_CONNECTED) {
                        socket.status = SOCKET_STATUS_CONNECTED;
                        connection.OnSocketConnect(0, "", &socket);
                    }
                    break;
                case 9: open(bank); break;
                case 10: open(verify); break;
                case 11: open(centre); break;
                case 12: open(exchange); break;
                case 13: queue.PumpPending(); break;  // due timers and posted messages
                default:
                    if (action < 6)
                        Act(service, pick);
                    break;
                }
                clock.Advance(1500);
            }
            for (QWidget* dialog : std::initializer_list<QWidget*>{bank ? &*bank : nullptr, verify ? &*verify : nullptr,
                                                                    centre ? &*centre : nullptr,
                                                                    exchange ? &*exchange : nullptr})
                if (dialog != nullptr)
                    dialog->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        service.ResetServiceState();
        SetLobbyConnection(nullptr, nullptr);
    }
    GetSelfUserRecord().Clear();
}
