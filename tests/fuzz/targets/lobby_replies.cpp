// The lobby server's replies to the lobby service (main 22 items, 23 bank, 24 sign-in, 25
// user service, 27 lobby log-on, 30 chat and boards, 31 lucky wheel), handed over by main
// command as the lobby connection hands them, in a sequence, to a fresh service of a
// signed-in user with the shipped item tables. Now and then the user's own actions that
// walk what the replies left (the trade market's refresh, a new lobby log-on, the records'
// pages) come between them, and time passes.
//
// Input: messages, each a byte that picks the main command (or, from 0xF0 on, an action),
// the sub command (u16) and the data as a piece (u16 length, bytes).
#include <vector>

#include "foundation/WireRecord.h"
#include "lobby/LobbyConnection.h"
#include "lobby/SelfUserRecord.h"
#include "lobby/service/LobbyService.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/LobbyWorld.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeMainFrameLink.h"
#include "tests/support/RoomHostStandIn.h"

namespace {

// Takes every request the service sends.
class AcceptingConnection final : public ILobbyConnection {
public:
    bool EnsureLobbyConnected() override { return true; }
    void AddSocketSink(IClientSocketSink*, std::uint16_t) override {}
    void RemoveSocketSink(IClientSocketSink*) override {}
    bool SendLobbyData(std::uint16_t, std::uint16_t, const void*, std::uint16_t) override { return true; }
};

bool Hand(CLobbyService& service, std::uint16_t main, std::uint16_t sub, void* data, std::uint16_t size)
{
    const CMD_Command command{main, sub};
    switch (main) {
    case 22: return service.OnItemMessage(command, data, size, nullptr);
    case 23: return service.OnBankMessage(command, data, size, nullptr);
    case 24: return service.OnSignInMessage(command, data, size, nullptr);
    case 25: return service.OnUserServiceMessage(command, data, size, nullptr);
    case 27: return service.OnLogonNoticeMessage(command, data, size, nullptr);
    case 30: return service.OnSystemChatMessage(command, data, size, nullptr);
    default: return service.OnLuckyWheelMessage(command, data, size, nullptr);
    }
}

void Act(CLobbyService& service, std::uint8_t action)
{
    switch (action % 6) {
    case 0: service.RefreshTradeItemTimes(); break;
    case 1: service.SendUserLogon(); break;
    case 2: service.RefreshTradeItems(0, 100); break;
    case 3: service.RequestRecord(action % 3 + 1, action % 5 + 1); break;
    case 4: service.ShowNextDropItem(); break;
    default: service.ShowMyZhuanPanRecord(); break;
    }
}

}  // namespace

TARNWICK_FUZZ_TARGET(lobby_replies)
{
    fuzz::StartLobbyWorld();
    fuzz::ResetLobbyWorld();
    fuzz::UseShippedTables();
    testsupport::FakeClock clock{5000000};
    SelfUserRecord user;
    user.dwUserID = 10001;
    user.dwGameID = 800001;
    CopyWireText(user.szNickName, "演示一号", 32);
    user.lGold = 100000;
    user.lBankGold = 20000;
    AcceptingConnection connection;
    FakeMainFrameLink frame;
    CRoomHostStandIn rooms;
    CLobbyService::Environment environment;
    environment.user = &user;
    environment.connection = &connection;
    environment.roomHost = &rooms;
    environment.frame = &frame;
    environment.clock = &clock;
    environment.machineId = [] { return std::string("0a1b2c3d4e5f"); };
    CLobbyService service(environment);
    service.SendUserLogon();

    static constexpr std::uint16_t kMains[] = {22, 23, 24, 25, 27, 30, 31};
    fuzz::InputReader input(data, size);
    while (!input.Empty()) {
        const std::uint8_t pick = input.U8();
        if (pick >= 0xF0) {
            Act(service, pick);
            clock.Advance(1500);
            continue;
        }
        const std::uint16_t sub = input.U16();
        const auto piece = input.Piece();
        std::vector<std::uint8_t> message(piece.begin(), piece.end());
        message.push_back(0);
        Hand(service, kMains[pick % 7], sub, message.data(), static_cast<std::uint16_t>(piece.size()));
    }
    service.ResetServiceState();
}
