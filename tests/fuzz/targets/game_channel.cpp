// A game program's messages to its room, as the room's channel hands them to the bridge:
// packets written on a real connection to the room's channel window, read by the channel
// on the event loop, checked and given to the bridge's reader. The input plays the game
// program: it announces itself (or not, or from another window), sends the room's records
// back and forth, asks to sit, chat, report amounts and close, in any order and of any
// size. Between its messages the room does what rooms do: it relays room-server messages
// and keeps them until the handshake, sends system texts, probes the game, shows it, seats
// and unseats the user, stops the game (a new program then connects), and closes and opens
// again. What the bridge sends the game is read back and must be whole packets.
//
// The room is a stand-in that reads every byte and text the bridge hands it and keeps
// nothing; no game process is started (its start and end belong to the bridge's tests), so
// the connection is the target's own, made as the program the room started.
//
// Input: the room (u16 room type flags, u16 second flags, the own user's status byte (0:
// the room does not know its user yet), table and chair (u16 each), then up to four other
// users: a count byte, each a status byte, a table and a match group (u16 each)), then a
// sequence of steps, each a byte. Below 0xA0 it is a game message: main id byte % 6, the
// sending window (byte / 6 % 3: the game's own, a child of it, a stranger), the sub id
// (u16) and the data (a piece). 0xA0 to 0xAF: a packet of raw bytes (a piece), addressed
// to the room's window when the byte is odd. From 0xB0 on, an action of the room.
#include <cstdlib>
#include <cstring>
#include <linux/sockios.h>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>

#include "foundation/WireRecord.h"
#include "lobby/SelfUserRecord.h"
#include "lobby/gamelist/GameListData.h"
#include "platform/ostrel/ChannelClient.h"
#include "platform/ostrel/CopyData.h"
#include "platform/ostrel/OstrelPacket.h"
#include "platform/ostrel/SharedBlock.h"
#include "room/bridge/GameBridgeImpl.h"
#include "room/users/UserManager.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "platform/brannic/LittleEndian.h"

namespace {

constexpr std::uint16_t kKind = 10;
constexpr std::uint32_t kSelfId = 1001;
constexpr std::uint32_t kStranger = 0x4242;

using fuzz::Touch;

tagGameKind Kind(std::uint16_t id, std::uint16_t type, const char* name, const char* process)
{
    tagGameKind kind;
    kind.wKindID = id;
    kind.wTypeID = type;
    CopyWireText(kind.szKindName, name, std::strlen(name));
    CopyWireText(kind.szProcessName, process, std::strlen(process));
    return kind;
}

// The program's game list holds this game and one of type 1 the game does not hear of.
void StartWorld()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "fuzz_game_channel";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    tagGameType types[2];
    types[0].wTypeID = 1;
    types[1].wTypeID = 2;
    GetGameListData().InsertTypes(types, 2);
    const tagGameKind kinds[] = {Kind(kKind, 2, "LandVD", "LandVD.exe"), Kind(20, 1, "ChessVD", "ChessVD.exe")};
    GetGameListData().InsertKinds(kinds, 2);
}

struct Room final : IGameBridgeRoom {
    Room()
    {
        server.wKindID = kKind;
        server.wServerID = 7;
        server.wServerPort = 9000;
        CopyWireText(server.szServerName, "Room", 4);
        kind = Kind(kKind, 2, "LandVD", "LandVD.exe");
    }
    const tagGameServer& ServerRecord() const override { return server; }
    const tagGameKind* KindRecord() const override { return &kind; }
    std::uint16_t RoomTypeFlags() const override { return flags; }
    std::uint16_t SecondFlags() const override { return secondFlags; }
    bool IsHideUserInfo() const override { return (flags & 0x0100) != 0; }
    std::uint32_t RoomInfoValue(int index) const override { return static_cast<std::uint32_t>(index) * 100; }
    std::uint16_t ChairsPerTable() const override { return 3; }
    const std::string& ProgramFolder() const override { return fuzz::ScratchFolder(); }
    IUserManager& Users() override { return users; }
    IUserItem* OwnUser() const override { return own; }
    void GetQueuedSeat(std::uint16_t& table, std::uint16_t& chair) const override
    {
        table = queuedTable;
        chair = queuedChair;
    }
    void SetQueuedSeat(std::uint16_t table, std::uint16_t chair) override
    {
        queuedTable = table;
        queuedChair = chair;
    }
    void SetTimer(unsigned id, unsigned) override { timers[id] = true; }
    void KillTimer(unsigned id) override { timers.erase(id); }
    std::uint64_t NowMs() const override { return 100000; }
    // Processes that fuzz at once have room tokens (and blocks) of their own.
    std::time_t Now() const override { return 1700000000 + ::getpid(); }
    void MinimizeFrame() override {}
    void UpdateUserInfo() override {}
    void UserChanged(IUserItem& item) override { Touch(item.GetUserData(), sizeof(UserRecord)); }
    bool SendRequest(std::uint16_t, std::uint16_t, const void* data, std::uint16_t size) override
    {
        Touch(data, size);
        return true;
    }
    void RequestSitDown(std::uint16_t, std::uint16_t) override {}
    void QuickStart() override {}
    void RequestRevive() override {}
    void RequestJoinGame() override {}
    void CancelMatchApply() override {}
    void SendRoomChat(const char* text) override { Touch(text); }
    void SendLobbyChat(const char* text) override { Touch(text); }
    void TellUser(const char* text) override { Touch(text); }
    void OnGameStarting() override {}
    void OnGameStopping() override {}

    tagGameServer server;
    tagGameKind kind;
    std::uint16_t flags = 0;
    std::uint16_t secondFlags = 0;
    CUserItemManager users;
    IUserItem* own = nullptr;
    std::uint16_t queuedTable = kNoTable, queuedChair = kNoChair;
    std::map<unsigned, bool> timers;
};

// The game's windows: its own window's child is the next id; no window has a process.
struct Windows final : IGameWindows {
    pid_t ProcessOf(std::uint32_t) override { return 0; }
    bool Show(std::uint32_t, bool) override { return true; }
    bool Activate(std::uint32_t) override { return true; }
    bool IsChild(std::uint32_t window, std::uint32_t parent) override { return window == parent + 1; }
};

UserStatusRecord Seat(std::uint8_t status, std::uint16_t table, std::uint16_t chair)
{
    UserStatusRecord seat;
    seat.cbUserStatus = static_cast<std::uint8_t>(1 + status % 5);
    seat.wTableID = table;
    seat.wChairID = chair;
    return seat;
}

IUserItem* AddUser(Room& room, std::uint32_t userId, const UserStatusRecord& seat, std::uint16_t group)
{
    UserRecord record;
    record.dwUserID = userId;
    record.dwGameID = userId + 500;
    const std::string name = "user" + std::to_string(userId);
    CopyWireText(record.szNickName, name.c_str(), name.size());
    record.wTableID = seat.wTableID;
    record.wChairID = seat.wChairID;
    record.cbUserStatus = seat.cbUserStatus;
    record.wMatchGroup = group;
    return room.users.ActiveUserItem(record);
}

// The game program's side: its connection to the room's channel and the block it writes.
class Game {
public:
    Game(CGameBridge& bridge) : m_bridge(bridge) {}

    // The program the room started connects to its channel.
    void Connect()
    {
        ostrel::CIPCRecvCopyData* receiver = ostrel::CIPCRecvCopyData::FromWindow(m_bridge.RoomWindow());
        if (receiver == nullptr)
            return;
        receiver->SetPeerProcess(::getpid());
        m_block.Close();
        m_block.Open(m_bridge.RoomToken());
        m_channel.Connect(m_bridge.RoomToken(), m_bridge.RoomWindow());
        Pump();
    }
    void Disconnect()
    {
        m_channel.Close();
        Pump();
    }

    void Send(std::uint32_t source, std::uint16_t main, std::uint16_t sub, std::span<const std::uint8_t> data)
    {
        std::vector<std::uint8_t> packet =
            ostrel::EncodePacket(source, m_bridge.RoomWindow(), main, sub, data.data(), data.size());
        if (!packet.empty())
            SendRaw(packet);
    }
    void SendRaw(std::span<const std::uint8_t> packet)
    {
        if (m_channel.IsConnected())
            ::send(m_channel.Descriptor(), packet.data(), packet.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        Pump();
    }
    void WriteWindow(std::uint32_t window) { m_block.Store32(GameShareBlock::kGameWindow, window); }
    std::uint32_t Window() const { return m_window; }

    // Lets the room read what the game wrote, then reads what the room sent: every packet
    // must be whole and addressed to a window the game sent from.
    void Pump()
    {
        for (int pass = 0; pass < 200; ++pass) {
            QCoreApplication::processEvents();
            int unread = 0;
            if (!m_channel.IsConnected() || ::ioctl(m_channel.Descriptor(), SIOCOUTQ, &unread) != 0 || unread == 0)
                break;
        }
        while (m_channel.IsConnected()) {
            const auto read = m_channel.Receive(0);
            if (read == ostrel::CChannelClient::ReadResult::Closed)
                m_channel.Close();
            if (read != ostrel::CChannelClient::ReadResult::Packet)
                break;
            const auto packet = ostrel::DecodePacket(m_channel.Packet(), m_channel.PacketSize());
            if (!packet || packet->source != m_bridge.RoomWindow())
                std::abort();  // the room's own packets are whole and its own
            Touch(packet->data, packet->size);
        }
    }

private:
    CGameBridge& m_bridge;
    ostrel::CChannelClient m_channel;
    ostrel::CSharedBlock m_block;
    std::uint32_t m_window = 0x00500000;
};

}  // namespace

TARNWICK_FUZZ_TARGET(game_channel)
{
    StartWorld();
    fuzz::InputReader input(data, size);
    SelfUserRecord& self = GetSelfUserRecord();
    self.Clear();
    self.dwUserID = kSelfId;
    self.lIngot = 40;
    self.lBankGold = 300;

    Room room;
    room.flags = input.U16();
    room.secondFlags = input.U16();
    const std::uint8_t ownStatus = input.U8();
    const std::uint16_t ownTable = input.U16();
    const std::uint16_t ownChair = input.U16();
    if (ownStatus != 0)
        room.own = AddUser(room, kSelfId, Seat(ownStatus, ownTable, ownChair), 1);
    const int others = input.U8() % 5;
    for (int i = 0; i < others; ++i) {
        const std::uint8_t status = input.U8();
        const std::uint16_t table = input.U16();
        AddUser(room, 2000 + static_cast<std::uint32_t>(i), Seat(status, table, static_cast<std::uint16_t>(i)),
                input.U16());
    }

    CGameBridge::Options options;
    options.selfText = "SELF";
    options.queueBytes = 64 * 1024;
    options.stopWaitMs = 0;
    options.endWaitMs = 0;
    auto bridge = std::make_unique<CGameBridge>(room, std::make_unique<Windows>(), options);
    if (!bridge->Open())
        std::abort();  // a room's channel and block can always be made here
    auto game = std::make_unique<Game>(*bridge);
    game->Connect();

    while (!input.Empty()) {
        const std::uint8_t step = input.U8();
        if (step < 0xA0) {
            const auto main = static_cast<std::uint16_t>(step % 6);
            const std::uint32_t windows[] = {game->Window(), game->Window() + 1, kStranger};
            const std::uint32_t source = windows[step / 6 % 3];
            const std::uint16_t sub = input.U16();
            game->Send(source, main, sub, input.Piece(ostrel::kMaxData));
            continue;
        }
        if (step < 0xB0) {
            std::vector<std::uint8_t> packet;
            const auto piece = input.Piece(ostrel::kMaxPacket + 16);
            packet.assign(piece.begin(), piece.end());
            if ((step & 1) != 0 && packet.size() >= 8) {
                LittleEndian::PutU32(packet.data() + 4, bridge->RoomWindow());
            }
            game->SendRaw(packet);
            continue;
        }
        switch (step % 14) {
        case 0: {  // a room-server message for the game
            const std::uint16_t main = input.U16();
            const std::uint16_t sub = input.U16();
            const auto piece = input.Piece(9000);
            bridge->RelayToGame(main, sub, piece.data(), static_cast<std::uint16_t>(piece.size()));
            break;
        }
        case 1: {  // a channel message kept for the handshake
            const int kind = input.U8() % 4;
            const std::uint16_t main = input.U16();
            const std::uint16_t sub = input.U16();
            const auto piece = input.Piece(ostrel::kMaxData);
            bridge->QueueForGame(kind, main, sub, piece.data(), static_cast<std::uint16_t>(piece.size()));
            break;
        }
        case 2: {
            const std::uint16_t type = input.U16();
            const auto piece = input.Piece(600);
            const std::string text(piece.begin(), piece.end());
            bridge->SendSystemMessage(text.c_str(), type);
            break;
        }
        case 3: bridge->OnLivenessTimer(); break;
        case 4: bridge->DropQueue(); break;
        case 5: bridge->ShowGameWindow((input.U8() & 1) != 0); break;
        case 6: game->WriteWindow(input.U8() % 2 == 0 ? game->Window() : input.U32()); break;
        case 7: {  // the user sits, looks on, plays or stands up
            const std::uint8_t status = input.U8();
            const std::uint16_t table = input.U16();
            const std::uint16_t chair = input.U16();
            if (room.own != nullptr)
                room.users.UpdateUserItemStatus(room.own, Seat(status, table, chair));
            break;
        }
        case 8: {
            const int count = room.users.GetActiveUserCount();
            if (count > 0)
                if (IUserItem* user = room.users.EnumUserItem(input.U8() % count))
                    bridge->SendUserToGame(*user);
            break;
        }
        case 9: {  // the room sends the game a message of its own
            const std::uint16_t main = input.U16();
            const std::uint16_t sub = input.U16();
            const auto piece = input.Piece(ostrel::kMaxData);
            bridge->SendToGame(main, sub, piece.data(), static_cast<std::uint16_t>(piece.size()));
            break;
        }
        case 10:  // the game is stopped; the next program connects
            bridge->StopGameProcess();
            game->Connect();
            break;
        case 11:  // the game closes its channel and opens it again
            game->Disconnect();
            game->Connect();
            break;
        case 12:  // the room closes and opens again
            game = nullptr;
            bridge->Close();
            if (!bridge->Open())
                std::abort();
            game = std::make_unique<Game>(*bridge);
            game->Connect();
            break;
        default:
            if (room.own == nullptr)
                room.own = AddUser(room, kSelfId, Seat(input.U8(), input.U16(), input.U16()), 1);
            break;
        }
        game->Pump();
    }
    game = nullptr;
    bridge = nullptr;
    self.Clear();
}
