// The room servers of the simulated platform: one CRoomServer for each room of the game
// list, listening on the room's base port and the ports after it (as many as the log-on
// reply's port count, so that whichever offset a client picks reaches the room).
//
// A room keeps its tables (CGameListCatalog's layout of the room's game), its users in the
// order they came, and the simulated users it starts with, some seated, a full table
// playing and one table locked (password kSimulatedTablePassword), so that a room looks
// alive. Users come from the accounts; a client logs on with the pass token its log-on
// gave it.
//
// The room log-on (11/2) is answered in this order: 11/100, the room information (13/100,
// which sets up the tables), the user's own record (12/100) and rights (12/99), the other
// users (12/100 each), the table flags (14/100) and texts (14/102, locked tables only),
// "room data complete" (13/104), the room's news (RoomServerSocial.cpp) and the log-on
// success (11/102). The users already there
// then get the newcomer's 12/100. A refusal is 11/101 with its text (or, forced by the
// fault script, 11/103 naming a room the account is locked in) and the connection closes.
//
// Seats: sitting down (12/1), looking on (12/2), standing up (12/3), leaving a game (12/4)
// and joining wherever there is room (12/5) are told to every user of the room as the
// user's new status (12/101) and the status of each table that changed (14/101). Refusals
// go to the asker as 12/105 with a reason: 1 playing, 4 no such seat or the seat is taken,
// 5 the table's password is missing or wrong, 6 the rules of a player at the table (12/202)
// refuse the user. The first player at an empty table locks it with the password of its
// rules; the table opens again when its last player leaves. A locked table's text (14/101,
// 14/102) is its password: the client checks what the user types against it.
//
// What users do besides sitting (RoomServerSocial.cpp): a chat line (12/200) goes to
// every user of the room; a whisper (12/201) to its receiver and back to its sender; an
// invitation (12/301) from a seated user to the invited user as 12/300; a face request
// (12/7) is answered with 12/104, the user's custom face (a small picture, compressed
// with zlib when that makes it smaller) or an empty one. A game master (an account with
// "gm_level") has its GM commands (12/203) answered with main 16: "gmmsg" goes to every
// user as a system message, the figure commands get their figures, any other command a
// system line. Before its log-on success a user hears every game's online count (18/100,
// the figures the lobby tells) and, in a match room, the match information with its awards
// (17/100).
//
// A match room runs one match at a time on the schedule of SetMatchSchedule: the first
// application (17/102) starts the countdown (17/114 to everyone); when it ends the match
// starts (17/114 with 0, and 17/111 to the applicants), and when the match time is over
// every applicant gets its ranking (17/106 to everyone, by score), the match ends (17/113)
// and the room waits for applications again. Applications and their withdrawal (17/110)
// are answered with 17/107 and the apply count (17/101) to everyone.
//
// Game messages (mains 19 and 21, any sub) of a user at a table go unchanged to the other
// users of that table (players and onlookers) who are connected: the games of a table play
// through the room. A user at no table has nobody to play with: the message is dropped.
//
// Handlers are listed in one table per main command (see the constructor); a request that
// no handler takes is logged and dropped by the core, and a request that breaks its
// layout is a violation and gets no answer. Requests other than the log-on and the
// keep-alive need a logged-on connection.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/GameListRecords.h"
#include "servers/Accounts.h"
#include "servers/GameList.h"
#include "servers/Server.h"

namespace SimServer {

// A user's table rules, as its 12/202 set them.
struct TableRule {
    std::int32_t maxScore = 0;
    std::int32_t lessScore = 0;
    std::uint16_t winRate = 0;   // hundredths of a percent
    std::uint16_t fleeRate = 0;  // hundredths of a percent
    std::string password;        // GBK, cut to what a sit request can carry
    bool passwordOn = false;
    bool limitWin = false;
    bool limitFlee = false;
    bool limitScore = false;
    bool refuseSameAddress = false;
};

struct RoomUser {
    std::uint32_t userId = 0;
    std::uint32_t gameId = 0;
    std::string nickname;  // GBK
    std::int64_t gold = 0;
    std::int64_t secondAmount = 0;  // ingots
    std::int64_t thirdAmount = 0;   // bank gold
    std::int64_t score = 0;
    std::uint32_t wins = 0, losses = 0, draws = 0, flees = 0;
    std::uint32_t experience = 0;
    std::uint32_t faceVersion = 0;
    std::uint16_t faceId = 0;
    std::uint16_t level = 0;
    std::uint8_t memberOrder = 0;
    std::uint16_t table = 0xFFFF;
    std::uint16_t chair = 0xFFFF;
    std::uint8_t status = 1;
    int connection = 0;            // 0: a simulated user
    std::uint32_t address = 0;     // the client's address, network order (0: simulated)
    std::optional<TableRule> rule;
    std::uint8_t gmLevel = 0;
    std::uint32_t masterRight = 0;
    std::uint16_t matchGroup = 0xFFFF;  // the match the user applied for
};

// A system message (16/100, and 20/300 for the games): {u16 flags, u16 L, text of L bytes
// with its zero}.
std::vector<std::uint8_t> SystemMessage(std::uint16_t flags, const std::string& text);

class CRoomServer : public CServerSide {
public:
    static constexpr std::uint16_t kMainKeepAlive = 10;
    static constexpr std::uint16_t kMainLogon = 11;
    static constexpr std::uint16_t kMainUser = 12;
    static constexpr std::uint16_t kMainRoomInfo = 13;
    static constexpr std::uint16_t kMainTable = 14;
    static constexpr std::uint16_t kMainManager = 15;
    static constexpr std::uint16_t kMainSystem = 16;
    static constexpr std::uint16_t kMainMatch = 17;
    static constexpr std::uint16_t kMainOnline = 18;
    static constexpr std::uint16_t kMainRelay = 20;
    // Game messages between the games of a table.
    static constexpr std::uint16_t kMainGame = 19;
    static constexpr std::uint16_t kMainGameFrame = 21;

    static constexpr std::uint16_t kNoTable = 0xFFFF;
    // User status.
    static constexpr std::uint8_t kStatusLeft = 0;
    static constexpr std::uint8_t kStatusStanding = 1;
    static constexpr std::uint8_t kStatusSeated = 2;
    static constexpr std::uint8_t kStatusReady = 3;
    static constexpr std::uint8_t kStatusLookingOn = 4;
    static constexpr std::uint8_t kStatusPlaying = 5;
    // Table flags (14/100, 14/101).
    static constexpr std::uint8_t kTablePlaying = 0x01;
    static constexpr std::uint8_t kTableLocked = 0x02;
    // Reasons of 12/105.
    enum SitRefusal : std::uint8_t {
        kRefusedPlaying = 1,
        kRefusedSeat = 4,
        kRefusedPassword = 5,
        kRefusedRules = 6,
    };

    static constexpr const char* kSimulatedTablePassword = "8888";

    // Room settings (15/7): codes 1 to 5 forbid (state 0) or allow (1) what they name; 6
    // stops the service (1) or resumes it (0).
    enum Setting : std::uint8_t {
        kSettingPublicChat = 1,
        kSettingGameChat = 2,
        kSettingPrivateChat = 3,
        kSettingEnterGame = 4,
        kSettingEnterRoom = 5,
        kSettingService = 6,
    };

    // `firstSimulatedId`: the user id of the room's first simulated user; the others follow.
    CRoomServer(const tagGameServer& room, RoomLayout layout, CAccountStore& accounts,
                std::uint32_t firstSimulatedId);

    // The core that runs this server: news for the other users goes out through it.
    void AttachCore(CPlatformServer* core) { m_core = core; }
    // Where the platform's online count of every game comes from (18/100 tells them all, as
    // the lobby does); without it the room tells its own count for its game.
    using KindOnlineSource = std::function<std::vector<std::pair<std::uint16_t, std::uint32_t>>()>;
    void SetKindOnlineSource(KindOnlineSource source) { m_kindOnline = std::move(source); }
    // A match room's countdown after the first application and the match's length.
    void SetMatchSchedule(std::uint32_t countdownMs, std::uint32_t matchMs);
    void OnDisconnect(CConnection& connection) override;
    // A system message that closes the room's connection, logs the user off and shows
    // `text`; the connection stays for the client to end.
    void LogOff(CExchange& exchange, const std::string& text) const override;

    std::uint16_t KindId() const { return m_room.wKindID; }
    std::uint16_t ServerId() const { return m_room.wServerID; }

    // ---- for tests (any thread)
    std::vector<RoomUser> Users() const;
    struct TableState {
        std::vector<std::uint32_t> chairs;  // user id of each chair's player, 0 when empty
        bool locked = false;
        bool playing = false;
    };
    std::vector<TableState> Tables() const;

private:
    struct Table {
        std::vector<std::uint32_t> chairs;
        bool locked = false;
        bool playing = false;
        std::string password;
    };
    using Handler = void (CRoomServer::*)(CExchange& exchange, RoomUser& self);

    // The handlers of one main command, for a logged-on connection only (under the lock).
    void HandleLoggedOn(std::uint16_t main, std::initializer_list<std::pair<std::uint16_t, Handler>> handlers);
    RoomUser* FindUser(std::uint32_t userId);
    RoomUser* UserOfConnection(const CConnection& connection);
    bool IsPlayer(const RoomUser& user) const;
    std::size_t PlayerCount(const Table& table) const;
    std::uint8_t TableFlags(const Table& table) const;

    // Sending. With an exchange, the asker's copy goes out as a reply to it.
    void Broadcast(CExchange* exchange, std::uint16_t main, std::uint16_t sub, const std::vector<std::uint8_t>& body);
    void SendToOthers(const RoomUser& user, std::uint16_t main, std::uint16_t sub,
                      const std::vector<std::uint8_t>& body);
    std::vector<std::uint8_t> RoomInfoBody() const;
    std::vector<std::uint8_t> UserComeBody(const RoomUser& user) const;
    std::vector<std::uint8_t> UserRightsBody(const RoomUser& user) const;
    std::vector<std::uint8_t> TableStatusBody(std::uint16_t table) const;

    // The simulated users the room starts with.
    void AddSimulatedUsers(std::uint16_t count, std::uint32_t firstId);

    // main 12 chat, faces, invitations, GM commands; main 17 (RoomServerSocial.cpp)
    void OnRoomChat(CExchange& exchange, RoomUser& self);
    void OnWhisper(CExchange& exchange, RoomUser& self);
    void OnFaceRequest(CExchange& exchange, RoomUser& self);
    void OnInvite(CExchange& exchange, RoomUser& self);
    void OnGmCommand(CExchange& exchange, RoomUser& self);
    void OnMatchApply(CExchange& exchange, RoomUser& self);
    void OnMatchCancel(CExchange& exchange, RoomUser& self);
    // What a user hears after the log-on: online counts, a match room's information.
    void SendRoomNews(CExchange& exchange, const RoomUser& self);
    bool IsMatchRoom() const;
    std::vector<std::uint8_t> MatchInfoBody() const;
    void SendApplyCount();
    // The match's steps, run by the core's timers (they take the lock).
    void StartMatch(std::uint32_t round);
    void EndMatch(std::uint32_t round);
    // main 15, the administrator requests (RoomServerAdmin.cpp)
    void OnSendWarning(CExchange& exchange, RoomUser& self);
    void OnSendMessage(CExchange& exchange, RoomUser& self);
    void OnLookUserIp(CExchange& exchange, RoomUser& self);
    void OnKickUser(CExchange& exchange, RoomUser& self);
    void OnFreezeAccount(CExchange& exchange, RoomUser& self);
    void OnRoomSetting(CExchange& exchange, RoomUser& self);
    // True when `self` holds the master right; else the sender is told so.
    bool AdminAllows(CExchange& exchange, const RoomUser& self, std::uint32_t right);
    RoomUser* AdminTarget(CExchange& exchange, const char* what);
    // The user's room closes with `text`; its connection ends.
    void PutOff(RoomUser& target, const std::string& text);
    // Whether the room's settings hold `user` back from what `code` names.
    bool SettingForbids(std::uint8_t code, const RoomUser& user) const;
    // main 10, 11 (RoomServer.cpp)
    void OnKeepAlive(CExchange& exchange);
    void OnRoomLogon(CExchange& exchange);
    void RefuseLogon(CExchange& exchange, const std::string& text);
    void SendLogonSequence(CExchange& exchange, const RoomUser& self);
    // main 12 (RoomServerSeats.cpp)
    void OnSitDown(CExchange& exchange, RoomUser& self);
    void OnLookOn(CExchange& exchange, RoomUser& self);
    void OnStandUp(CExchange& exchange, RoomUser& self);
    void OnLeaveGame(CExchange& exchange, RoomUser& self);
    void OnJoinGame(CExchange& exchange, RoomUser& self);
    void OnTableRule(CExchange& exchange, RoomUser& self);
    void OnScoreRefresh(CExchange& exchange, RoomUser& self);
    // mains 19 and 21 (RoomServerSeats.cpp)
    void OnGameMessage(CExchange& exchange, RoomUser& self);
    // Seats.
    void RefuseSeat(CExchange& exchange, SitRefusal reason);
    // A seat refused by the room's settings: the user hears why (16/100).
    void RefuseGame(CExchange& exchange);
    bool PasswordAdmits(std::uint16_t table, const RoomUser& user, const std::string& password) const;
    bool RulesAdmit(const Table& table, const RoomUser& user) const;
    // Moves the user to (table, chair) with the status and tells everyone; the onlookers of
    // a chair that its player leaves stand up with it.
    void MoveUser(CExchange* exchange, RoomUser& user, std::uint16_t table, std::uint16_t chair, std::uint8_t status);
    // The user leaves the room (its connection ended).
    void RemoveUser(std::uint32_t userId);

    tagGameServer m_room;
    RoomLayout m_layout;
    CAccountStore& m_accounts;
    CPlatformServer* m_core = nullptr;

    mutable std::mutex m_lock;
    KindOnlineSource m_kindOnline;
    std::vector<RoomUser> m_users;  // in the order they came
    std::vector<Table> m_tables;
    // The room's settings (15/7) and the accounts frozen here (15/5).
    bool m_forbidden[kSettingService] = {};
    bool m_serviceStopped = false;
    std::vector<std::uint32_t> m_frozen;

    // The match of a match room.
    std::uint32_t m_matchCountdownMs = 60000;
    std::uint32_t m_matchTimeMs = 120000;
    std::uint32_t m_matchRound = 1;  // the match group of the next (or running) match
    bool m_matchCounting = false;    // the countdown runs
    bool m_matchRunning = false;
    std::vector<std::uint32_t> m_applicants;
};

}  // namespace SimServer
