// A lobby service of its own on a fake clock, a recording lobby connection, a recording main
// frame (FakeMainFrameLink), the room host's stand-in and a signed-in user of its own, with the shipped demo
// tables and a live script state whose events are recorded (EventFixture).
#pragma once

#include "foundation/DBCFile.h"
#include "foundation/DataTables.h"
#include "foundation/FrameSettings.h"
#include "foundation/WireRecord.h"
#include "lobby/AccountChanges.h"
#include "lobby/gamelist/GameListData.h"
#include "lobby/LobbyConnection.h"
#include "lobby/service/LobbyService.h"
#include "lobby/SelfUserRecord.h"
#include "platform/win32/CodePage.h"
#include "tests/support/RoomHostStandIn.h"
#include "tests/lobby/EventFixture.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeMainFrameLink.h"

#include <cstring>
#include <string>
#include <vector>

// A message as it was sent.
struct SentMessage {
    std::uint16_t main = 0;
    std::uint16_t sub = 0;
    std::vector<std::uint8_t> data;
};

class RecordingLobbyConnection final : public ILobbyConnection {
public:
    std::vector<SentMessage> sent;
    bool answer = true;

    bool EnsureLobbyConnected() override { return answer; }
    void AddSocketSink(IClientSocketSink*, std::uint16_t) override {}
    void RemoveSocketSink(IClientSocketSink*) override {}
    bool SendLobbyData(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        sent.push_back({main, sub, bytes != nullptr ? std::vector<std::uint8_t>(bytes, bytes + size)
                                                    : std::vector<std::uint8_t>()});
        return answer;
    }
};

// The shipped demo tables, once per test program.
inline void UseShippedTables()
{
    static const std::string data = win32::Utf8ToGbk(TARNWICK_DATA_DIR);  // a path of the program's text
    static CFolderResourceOpener resources(data + "/Res/UI");
    SetDataResourceOpener(&resources);
    SetDataTableFolder(data);
    GetSysMessageTexts().Load(1);
}

class LobbyServiceFixture : public EventFixture {
public:
    static constexpr std::uint32_t kUserId = 10001;
    static constexpr std::uint32_t kGameId = 800001;

    void SetUp() override
    {
        EventFixture::SetUp();
        UseShippedTables();
        GetFrameSettings() = CFrameSettings{};
        user.dwUserID = kUserId;
        user.dwGameID = kGameId;
        CopyWireText(user.szNickName, "演示一号", 32);
        CopyWireText(user.szPassword, "e10adc3949ba59abbe56e057f20f883e", 42);  // 123456
        CopyWireText(user.szBankPassword, "c33367701511b4f6020ec61ded352059", 42);  // 654321
        user.lGold = 100000;
        user.lBankGold = 20000;
        user.lIngot = 50;
        environment.user = &user;
        environment.connection = &connection;
        environment.roomHost = &rooms;
        environment.frame = &frame;
        environment.clock = &clock;
        environment.machineId = [] { return std::string("0a1b2c3d4e5f"); };
        environment.accountChanges = &accountChanges;
        environment.rememberPassword = [this](std::uint32_t userId, const std::string& password) {
            remembered.push_back(std::to_string(userId) + "|" + password);
        };
        service = std::make_unique<CLobbyService>(environment);
        GetGameListData().Clear();  // the program's list: no rooms of an earlier test
    }
    void TearDown() override
    {
        service.reset();
        GetGameListData().Clear();
        EventFixture::TearDown();
    }

    // Hands a reply to the service's handler of its main command.
    bool Reply(std::uint16_t main, std::uint16_t sub, const std::vector<std::uint8_t>& data = {})
    {
        std::vector<std::uint8_t> copy = data;
        const CMD_Command command{main, sub};
        void* bytes = copy.empty() ? nullptr : copy.data();
        const auto size = static_cast<std::uint16_t>(copy.size());
        switch (main) {
        case 22: return service->OnItemMessage(command, bytes, size, nullptr);
        case 23: return service->OnBankMessage(command, bytes, size, nullptr);
        case 24: return service->OnSignInMessage(command, bytes, size, nullptr);
        case 25: return service->OnUserServiceMessage(command, bytes, size, nullptr);
        case 27: return service->OnLogonNoticeMessage(command, bytes, size, nullptr);
        case 30: return service->OnSystemChatMessage(command, bytes, size, nullptr);
        case 31: return service->OnLuckyWheelMessage(command, bytes, size, nullptr);
        default: return false;
        }
    }
    bool Reply(std::uint16_t main, std::uint16_t sub, const CRecordWriter& record)
    {
        return Reply(main, sub, record.Data());
    }

    // Puts a game type, a game of it and a room of the game into the program's game list.
    static void AddGameListRoom(std::uint16_t typeId, std::uint16_t kindId, std::uint16_t serverId,
                                const char* roomName, std::uint16_t stationId = 0)
    {
        tagGameType type;
        type.wTypeID = typeId;
        tagGameKind kind;
        kind.wTypeID = typeId;
        kind.wKindID = kindId;
        tagGameServer server;
        server.wKindID = kindId;
        server.wServerID = serverId;
        CopyWireText(server.szServerName, roomName, std::strlen(roomName));
        CGameListData& list = GetGameListData();
        list.InsertTypes(&type, 1);
        list.InsertKinds(&kind, 1);
        if (stationId != 0) {
            tagGameStation station;
            station.wKindID = kindId;
            station.wStationID = stationId;
            list.InsertStations(&station, 1);
            server.wStationID = stationId;
        }
        list.InsertServers(&server, 1);
    }

    // "main/sub size" of each message sent, and forgets them.
    std::vector<std::string> Sent()
    {
        std::vector<std::string> lines;
        for (const SentMessage& message : connection.sent)
            lines.push_back(std::to_string(message.main) + "/" + std::to_string(message.sub) + " " +
                            std::to_string(message.data.size()));
        connection.sent.clear();
        return lines;
    }

    testsupport::FakeClock clock{5000000};
    SelfUserRecord user;
    RecordingLobbyConnection connection;
    FakeMainFrameLink frame;
    CRoomHostStandIn rooms;
    CAccountChanges accountChanges;
    // The changed log-on passwords the service kept for "记住密码" ("user id|password").
    std::vector<std::string> remembered;
    CLobbyService::Environment environment;
    std::unique_ptr<CLobbyService> service;
};
