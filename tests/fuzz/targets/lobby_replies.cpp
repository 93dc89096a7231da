// The lobby server's replies (main 22 items, 23 bank, 24 sign-in, 25 user service, 27 lobby
// log-on, 30 chat and boards, 31 lucky wheel) as the lobby connection receives them from its
// socket: its OnSocketRead hands each to the lobby service's handler of its main command,
// then to the sinks registered for that main command, the account dialogs the user opened
// meanwhile (bank 23, verification 24, user centre and exchange 25). The service, the
// connection, the socket and the frame's timers are put together as the main frame puts
// them together; the service is a fresh one of a signed-in user with the shipped item
// tables. Between the replies come the user's own actions that walk what the replies left
// (the trade market's refresh, a new lobby log-on, the records' pages), the account changes
// that wait for their answers (the scripts' and the dialogs'), the dialogs closed, the
// connection's turns (closed by the server, refused, connected again, a new log-on once
// the server took it off line) and time.
//
// Input: steps, each a byte. Below 0xF0 it is a reply: the main command (byte % 7), the
// sub command (u16) and the data as a piece (u16 length, bytes). A sub command from 0x8000
// on names one of the subs the lobby handles for that main command (the rest picks it), so
// that half of the replies reach a handler. From 0xF0 on a step is an action (byte & 15);
// actions 14 (an account change) and 15 (a dialog closed) read one more byte that says
// which.
//
// What the code promises: no account change waits for its answer while the connection is
// not up (it was not sent, or its connection ended).
#include <QCoreApplication>

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "foundation/WireRecord.h"
#include "lobby/AccountChanges.h"
#include "lobby/SelfUserRecord.h"
#include "lobby/dialogs/DlgBank.h"
#include "lobby/dialogs/DlgBeanExchange.h"
#include "lobby/dialogs/DlgUserCenter.h"
#include "lobby/dialogs/DlgVerifyCode.h"
#include "lobby/service/LobbyService.h"
#include "platform/brannic/MD5Encrypt.h"
#include "platform/win32/MessageQueue.h"
#include "shell/LobbyServerConnection.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/LobbyWorld.h"
#include "tests/support/FakeClientSocket.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeMainFrameLink.h"
#include "tests/support/LobbyTimerWindow.h"
#include "tests/support/RoomHostStandIn.h"

namespace {

constexpr std::uint16_t kMains[] = {22, 23, 24, 25, 27, 30, 31};

// The subs that the service or a dialog handles, by main command (in kMains' order).
constexpr std::uint16_t kItemSubs[] = {601, 602, 610, 611, 617, 619, 622, 630, 634, 635,
                                       636, 637, 639, 641, 643, 645, 646, 660, 711};
constexpr std::uint16_t kBankSubs[] = {6, 10, 11, 13, 19, 20, 21, 30, 31, 32};
constexpr std::uint16_t kSignInSubs[] = {2, 4, 5, 7, 9};
constexpr std::uint16_t kUserServiceSubs[] = {2, 3, 5, 7, 9, 12, 13, 15, 17, 21, 23, 26, 28};
constexpr std::uint16_t kLogonNoticeSubs[] = {100, 101, 104, 105, 110};
constexpr std::uint16_t kChatSubs[] = {1, 2, 3, 4, 5, 6, 7, 651, 652, 654, 655, 657, 658};
constexpr std::uint16_t kWheelSubs[] = {20, 21, 22, 23};
constexpr std::span<const std::uint16_t> kHandledSubs[] = {kItemSubs, kBankSubs, kSignInSubs, kUserServiceSubs,
                                                           kLogonNoticeSubs, kChatSubs, kWheelSubs};

std::uint16_t PickSub(std::size_t main, std::uint16_t sub)
{
    if (sub < 0x8000)
        return sub;
    const std::span<const std::uint16_t> handled = kHandledSubs[main];
    return handled[(sub & 0x7FFF) % handled.size()];
}

// The main frame's part: the scripts' state and the user's texts, read and dropped.
class Host final : public ILobbyConnectionHost {
public:
    void OnLobbyState(int, int) override {}
    void ShowErrorText(const char* text) override { fuzz::Touch(text); }
    void ShowMessageText(const char* text) override { fuzz::Touch(text); }
};

// The main frame as the lobby service reaches it: what it asks of the lobby connection
// reaches the connection, and an end of the sign-in resets the service (its unanswered
// account changes with it) before the connection, as the main frame's log-out clean-up does.
class Frame final : public FakeMainFrameLink {
public:
    CLobbyService* service = nullptr;
    CLobbyServerConnection* connection = nullptr;
    void ConnectPropertyServer() override { connection->ConnectForLogon(); }
    void SetLobbyLogonRetry(bool start) override { connection->SetLogonRetry(start); }
    void StopLobbyReconnect() override { connection->StopReconnect(); }
    void TakeLobbyOffLine(LobbyOffLine why) override { connection->TakeOffLine(why); }
    void EndSignIn() override
    {
        service->ResetServiceState();
        connection->Reset();
    }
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

constexpr const char* kPasswords[] = {"123456", "654321", "bbbbbb", "cccccc"};

void SetDigest(char (&field)[42], const char* password)
{
    char digest[CMD5Encrypt::kResultSize];
    CMD5Encrypt::EncryptData(password, digest);
    CopyWireText(field, digest, sizeof digest);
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
    SetDigest(user.szPassword, "123456");
    SetDigest(user.szBankPassword, "654321");
    user.lGold = 100000;
    user.lBankGold = 20000;
    Frame frame;
    CRoomHostStandIn rooms;
    Host host;
    testsupport::FakeClientSocket socket;
    {
        win32::CMessageQueue queue(clock);
        testsupport::LobbyTimerWindow window;
        if (!window.Create())
            std::abort();
        // As the main frame puts them together: the service sends on the lobby connection
        // that the frame publishes and on the frame's socket, the connection hands the
        // service its replies, and the account dialogs share the lobby's list of changes.
        CLobbyService::Environment environment;
        environment.user = &user;
        environment.roomHost = &rooms;
        environment.frame = &frame;
        environment.clock = &clock;
        environment.machineId = [] { return std::string("0a1b2c3d4e5f"); };
        // A changed log-on password taken: the saved accounts on the disk are not fuzzed.
        environment.rememberPassword = [](std::uint32_t, const std::string&) {};
        CLobbyService service(environment);
        CLobbyServerConnection::Parts parts;
        parts.timerWindow = window.GetSafeHwnd();
        parts.socket = &socket;
        parts.service = &service;
        parts.host = &host;
        parts.clock = &clock;
        parts.random = [] { return 0u; };
        CLobbyServerConnection connection(parts);
        window.connection = &connection;
        frame.service = &service;
        frame.connection = &connection;
        connection.SetReconnectAllowed(true);
        service.SetClientSocket(&socket);
        SetLobbyConnection(&connection, nullptr);
        connection.AddResolvedAddress(0x0100007F);  // 127.0.0.1
        {
            // A dialog is made when the user first opens it and attached whenever the user
            // opens it; closing it (its close button) leaves it made, unless it is destroyed.
            std::optional<CDlgBank> bank;
            std::optional<CDlgVerifyCode> verify;
            std::optional<CDlgUserCenter> centre;
            std::optional<CDlgBeanExchange> exchange;
            auto open = [&](auto& dialog) {
                if (!dialog) {
                    dialog.emplace(clock);
                    if (!dialog->Create())
                        std::abort();
                }
                dialog->Attach(&connection);
            };
            auto close = [](auto& dialog, int closeButton, bool destroy) {
                if (!dialog)
                    return;
                dialog->SendCommand(closeButton);
                if (destroy)
                    dialog.reset();
            };
            // An account change: the scripts' four and the dialogs' three, from and to one
            // of a few passwords.
            auto change = [&](std::uint8_t which) {
                const char* from = kPasswords[which / 7 % 4];
                const char* to = kPasswords[which / 28 % 4];
                switch (which % 7) {
                case 0: service.ChangeBankPass(from, to); break;
                case 1: service.ChangeLogonPassword(from, to); break;
                case 2: service.SavePassAndID("330106199001011234", to, "张三"); break;
                case 3: service.ChangePasswordProtectInfo(from, "问题", to); break;
                case 4:
                    open(bank);
                    bank->TabCtrl()->setCurrentIndex(CDlgBank::kPagePassword);
                    bank->SetDlgItemText(CDlgBank::kOldPassword, from);
                    bank->SetDlgItemText(CDlgBank::kNewPassword, to);
                    bank->SetDlgItemText(CDlgBank::kConfirmPassword, to);
                    bank->SendCommand(IDOK);
                    break;
                case 5:
                    open(centre);
                    centre->TabCtrl()->setCurrentIndex(CDlgUserCenter::kPagePassword);
                    centre->SetDlgItemText(CDlgUserCenter::kCurrentPassword, from);
                    centre->SetDlgItemText(CDlgUserCenter::kNewPassword, to);
                    centre->SetDlgItemText(CDlgUserCenter::kConfirmPassword, to);
                    centre->SendCommand(IDOK);
                    break;
                default:
                    open(centre);
                    centre->TabCtrl()->setCurrentIndex(CDlgUserCenter::kPagePassword);
                    centre->SetDlgItemText(CDlgUserCenter::kLogonPassword, from);
                    centre->SetDlgItemText(CDlgUserCenter::kQuestion, "问题");
                    centre->SetDlgItemText(CDlgUserCenter::kAnswer, to);
                    centre->SendCommand(CDlgUserCenter::kSetQuestion);
                    break;
                }
            };
            connection.ConnectPropertyServer();
            socket.Accept();

            fuzz::InputReader input(data, size);
            while (!input.Empty()) {
                const std::uint8_t pick = input.U8();
                if (pick < 0xF0) {
                    const std::size_t main = pick % 7;
                    const std::uint16_t sub = PickSub(main, input.U16());
                    const auto piece = input.Piece();
                    // Only a connection that is up receives; the socket hands over a copy of
                    // each message with a zero after it.
                    if (socket.status == SOCKET_STATUS_CONNECTED)
                        socket.Deliver(kMains[main], sub, std::vector<std::uint8_t>(piece.begin(), piece.end()));
                } else {
                    const std::uint8_t action = pick & 15;
                    switch (action) {
                    case 6:  // the server closes the connection
                        if (socket.status == SOCKET_STATUS_CONNECTED)
                            socket.ServerCloses();
                        break;
                    case 7:  // an attempt, refused
                        connection.ConnectPropertyServer();
                        if (socket.status == SOCKET_STATUS_CONNECTING)
                            socket.Refuse(10061, "connection refused");
                        break;
                    case 8:  // an attempt, taken (off line, or the sign-in ended: the next log-on's)
                        connection.ConnectPropertyServer();
                        if (socket.status == SOCKET_STATUS_IDLE)
                            connection.ConnectForLogon();
                        if (socket.status == SOCKET_STATUS_CONNECTING)
                            socket.Accept();
                        break;
                    case 9: open(bank); break;
                    case 10: open(verify); break;
                    case 11: open(centre); break;
                    case 12: open(exchange); break;
                    case 13: queue.PumpPending(); break;  // due timers and posted messages
                    case 14: change(input.U8()); break;
                    case 15: {
                        const std::uint8_t which = input.U8();
                        if (which % 2 == 0)
                            close(bank, CDlgBank::kClose, which % 4 == 2);
                        else
                            close(centre, CDlgUserCenter::kClose, which % 4 == 3);
                        break;
                    }
                    default: Act(service, pick); break;
                    }
                }
                if (socket.status != SOCKET_STATUS_CONNECTED && GetAccountChanges().Count() != 0)
                    std::abort();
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
        connection.Shutdown();
        SetLobbyConnection(nullptr, nullptr);
        window.connection = nullptr;
        window.DestroyWindow();
    }
    GetSelfUserRecord().Clear();
}
