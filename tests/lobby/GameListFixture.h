// A game list as the log-on server sends it, a script state whose handlers record the game
// list's events, the script functions registered over that list, a room host stand-in and
// a key store of the test's own.
//
// The list:
//   types  1 "休闲" (display 3, shown open), 2 "棋牌" (display 4), 101 "最近" (display 5)
//   games  3 "服务" of type 1 (kind id below 5: never listed), 10 "斗地主" of type 1,
//          20 "象棋" and 9 "围棋" of type 2; match kind 50 "比赛" of type 1
//   station 10/1
//   rooms  10/1 T1 training, 10/2 N1 ordinary under station 1 (300 users), 10/3 M1 match,
//          10/4 T2 training, 10/5 N2 ordinary, 10/6 M2 match, 20/1 X1 ordinary, 20/2 XM
//          match, 9/1 GM match
#pragma once

#include "lobby/gamelist/GameListData.h"
#include "lobby/scriptapi/GameListLuaApi.h"
#include "foundation/FrameSettings.h"
#include "lobby/gamelist/PlazaGameList.h"
#include "platform/win32/Registry.h"
#include "tests/support/RoomHostStandIn.h"
#include "tests/lobby/EventFixture.h"
#include "tests/lobby/GameListWire.h"

#include <cstdlib>
#include <memory>
#include <optional>

class GameListFixture : public EventFixture {
protected:
    static inline const std::vector<std::string> kListEvents = {
        "ADD_GAME_TYPE", "ADD_GAME_KIND", "GAME_KIND_FINISH", "EXPAND_GAME_TYPE", "UPDATE_MATTCH_ROOM_USER_CNT",
        "ADD_SERVER_ITEM", "ADD_MATCH_SERVER_ITEM", "ADD_RECENT_SERVER_ITEM", "BEGIN_EDUCATE_SERVER_ITEM",
        "BEGIN_NORMAL_SERVER_ITEM", "BEGIN_MATCH_SERVER_ITEM", "SHOW_ERROR_STR"};

    void SetUp() override
    {
        EventFixture::SetUp();
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            m_oldConfig = old;
        ::setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
        GetFrameSettings() = CFrameSettings{};
        list.Initialize(&plaza.GetTree());
        SetScriptGameList(&list);
        RegisterGameListRoomsMatchesLuaApi(state);
        Record(kListEvents);
    }
    void TearDown() override
    {
        SetScriptGameList(nullptr);
        GetFrameSettings() = CFrameSettings{};
        if (m_oldConfig)
            ::setenv("XDG_CONFIG_HOME", m_oldConfig->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        EventFixture::TearDown();
    }

    bool Send(std::uint16_t sub, const gamelisttest::Bytes& body)
    {
        return plaza.OnServerListMessage(CMD_Command{MDM_GP_SERVER_LIST, sub}, body.empty() ? nullptr : body.data(),
                                         static_cast<std::uint16_t>(body.size()));
    }

    // Sends the list above, without the message that completes it.
    void SendList()
    {
        using namespace gamelisttest;
        Send(SUB_GP_LIST_TYPE, Body({Type(1, "休闲", 3, 1), Type(2, "棋牌", 4), Type(101, "最近", 5)}));
        Send(SUB_GP_LIST_KIND, Body({Kind(1, 3, "服务", 99), Kind(1, 10, "斗地主", 40), Kind(2, 20, "象棋", 7),
                                     Kind(2, 9, "围棋")}));
        Send(SUB_GP_LIST_MATCH_KIND, Body({MatchKind(1, 50, "比赛", "Match.exe")}));
        Send(SUB_GP_LIST_STATION, Body({Station(10, 1)}));
        Send(SUB_GP_LIST_SERVER,
             Join({Body({Room(10, 1, "T1", 5, SERVER_FLAG_TRAINING), Room(10, 2, "N1", 300, 0, 1)}),
                   Body({MatchRoom(10, 3, "M1", "abcdefghijklmnopqrstuvw")}),
                   Body({Room(10, 4, "T2", 0, SERVER_FLAG_TRAINING), Room(10, 5, "N2", 299)}),
                   Body({MatchRoom(10, 6, "M2", "周末赛", 12)}), Body({Room(20, 1, "X1", 1)}),
                   Body({MatchRoom(20, 2, "XM", "x"), MatchRoom(9, 1, "GM", "g")})}));
    }

    // A recently played room record in the key store.
    static void WritePlayedRecord(int index, std::optional<std::uint32_t> kind, std::optional<std::uint32_t> server)
    {
        win32::HKEY key = nullptr;
        const std::string path = "Software\\MiravelGame\\MiravelClient\\PlayedRecord\\Record[" + std::to_string(index) + "]";
        ASSERT_EQ(win32::RegCreateKeyA(win32::HKEY_CURRENT_USER, path.c_str(), &key), win32::ERROR_SUCCESS);
        auto put = [&](const char* name, std::uint32_t value) {
            win32::RegSetValueExA(key, name, 0, win32::REG_DWORD, reinterpret_cast<const std::uint8_t*>(&value), 4);
        };
        if (kind)
            put("GameKindID", *kind);
        if (server)
            put("ServerID", *server);
        put("HeightTime", 1234);
        win32::RegCloseKey(key);
    }

    CGameListData list;
    CPlazaGameList plaza{list};
    CRoomHostStandIn host;
    std::optional<std::string> m_oldConfig;
};
