// The room host and its open game rooms, as the lobby sees them.
//
// The room host keeps up to three open rooms (slots 0, 1, 2), decides whether a room may be
// entered, and creates, connects and closes room windows. It is a member of the main frame;
// its constructor publishes it with SetRoomHost and its destructor withdraws it, and lobby
// code reaches it through GetRoomHost() (null while there is none).
//
// Where this lives: the interfaces are here, in lobby/, because lobby code calls them and
// lobby/ never includes room/ or shell/. room/ includes this header and implements IRoomHost
// and IGameRoom (room/host/RoomHost.h names the implementation the main frame makes); the shell
// owns the host through IRoomHost. Nothing here knows a room window's own classes.
//
// Everything runs on the GUI thread. An IGameRoom pointer is valid until the room is closed:
// look a room up again (FindRoom) rather than keeping it across messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/GameListRecords.h"

class CGameListServerItem;

// Bits of IGameRoom::GetRoomTypeFlags.
enum : std::uint16_t {
    ROOM_TYPE_CURRENCY = 0x0002,  // the room plays for the platform currency ("in play")
    ROOM_TYPE_MATCH = 0x0004,
    ROOM_TYPE_CONTEST = 0x0020,
    ROOM_TYPE_HIDE_USER_INFO = 0x1000,
};

// The room state in which a room is usable (logged on).
inline constexpr int ROOM_STATE_LOGGED_ON = 5;

// A user of a room as the lobby reads the room's user record.
struct RoomUserView {
    std::int64_t lGold = 0;          // the first amount, at the record's start
    std::int64_t lSecondAmount = 0;
    std::int64_t lThirdAmount = 0;
    std::uint32_t dwUserID = 0;
    std::uint32_t dwGameID = 0;      // the number shown to players
    std::uint32_t dwUserRight = 0;   // bits 0x01 play, 0x08 lobby chat, 0x10 game chat, 0x20
    std::string strNickName;
    std::string strSecondName;
    std::uint32_t dwGameCounters[4] = {};
    std::uint16_t wTableID = 0xFFFF;  // 0xFFFF: not seated
    std::uint16_t wChairID = 0xFFFF;
    std::uint16_t wFaceID = 0;
    std::uint8_t cbMemberOrder = 0;
    std::uint8_t cbGmLevel = 0;
    std::uint8_t cbUserStatus = 0;   // 1 free, 2 seated, 3 ready, 4 looking on, 5 playing
};

// An item of a room user's menu (the room's commands 1324 to 1380 on that user).
struct UserMenuItem {
    unsigned id = 0;
    std::string text;  // GBK
    bool enabled = true;
    bool separatorBefore = false;
    bool isDefault = false;

    bool operator==(const UserMenuItem&) const = default;
};

// One open room window.
class IGameRoom {
public:
    // --- what the room is
    // The room's server record and its game's record; null while the room has none.
    virtual const tagGameServer* GetServerRecord() const = 0;
    virtual const tagGameKind* GetKindRecord() const = 0;
    // Room-type flags (ROOM_TYPE_...), the second flag word (0x0004 match open, 0x0010
    // match closed) and the management word (bits 0x01, 0x04, 0x10, 0x20, 0x40, 0x80).
    virtual std::uint16_t GetRoomTypeFlags() const = 0;
    virtual std::uint16_t GetSecondFlags() const = 0;
    virtual std::uint32_t GetManageWord() const = 0;
    // 0 made, 1 connecting, 2 log-on sent, 3 accepted, 4 data complete, 5 logged on, 6 down.
    virtual int GetRoomState() const = 0;
    // The signed-in user is playing in this room.
    virtual bool IsPlaying() const = 0;

    // --- the room's users
    virtual std::optional<RoomUserView> FindUserData(std::uint32_t userId) const = 0;
    // The same user's record where the room keeps it, without a copy: for readers that go
    // through many users at once (the user list). Valid until the room's users next
    // change, so it is read at once and never kept; null when the user is not in the room.
    virtual const RoomUserView* PeekUserData(std::uint32_t userId) const = 0;
    // The user seated at (table, chair) when the room is logged on and both are below
    // 65535.
    virtual std::optional<RoomUserView> GetTableUser(int table, int chair) const = 0;
    // The signed-in user's own entry in the room.
    virtual std::optional<RoomUserView> GetSelfUser() const = 0;
    // Sets a user's first, second and third amounts and tells the user list of the change.
    virtual void SetUserAmounts(std::uint32_t userId, std::int64_t gold, std::int64_t second,
                                std::int64_t third) = 0;
    // Tells the user list that a user changed.
    virtual void NotifyUserChanged(std::uint32_t userId) = 0;

    // --- requests and actions
    // Sends a message on the room's connection; false when it cannot be sent.
    virtual bool SendRoomData(std::uint16_t main, std::uint16_t sub, const void* data,
                              std::uint16_t size) = 0;
    // Hands a system text (at most 1024 characters) of a type to the room's game program.
    virtual void SendSystemMessageToGame(const char* text, std::uint16_t type) = 0;
    // Hides (true) or shows the game program's window.
    virtual void ShowGameWindow(bool hide) = 0;
    virtual void RequestScoreRefresh() = 0;
    virtual bool OnUserGoldChanged() = 0;
    // Asks the room server for any free seat.
    virtual void QuickStart() = 0;
    virtual void CancelMatchApply() = 0;
    virtual bool IsMatchApplied() const = 0;
    // Leaves the room through the room host, asking first when `ask` is set.
    virtual void ConfirmLeave(bool ask) = 0;
    // The award value of match-award entry `index`; nothing for an index of 32 or more.
    virtual std::optional<std::uint32_t> GetMatchAward(int index) const = 0;
    virtual void SendUserRuleIfLoggedOn() = 0;
    // The room's setting (15/7), only from a user with a master right: true when it was
    // sent (whatever the socket said), false when refused.
    virtual bool SendManagerCommand(std::uint8_t setting, std::uint8_t on) = 0;
    // Asks for a user's win-score limits (12/206); the send result.
    virtual bool QueryUserMinMaxWinScore(std::uint32_t userId) = 0;
    virtual void SetUserMinMaxWinScore(std::uint32_t userId, std::int64_t minimum,
                                       std::int64_t maximum) = 0;
    virtual void SendContestSitDown() = 0;
    // Public room chat (a game master's commands run from it).
    virtual void SendChatText(const char* text) = 0;
    virtual void SendChatMessage(std::uint32_t targetUserId, const char* text, int kind) = 0;
    // Sits down (or looks on) at a table, with the table's password.
    virtual void RequestSeatWithPassword(int table, int chair, bool lookOn, const char* password) = 0;
    // Asks the user for a locked table's password in the room's own dialog; on OK the seat
    // (or the look-on) is asked for with it as RequestSeatWithPassword does.
    virtual void AskTablePassword(int table, int chair, bool lookOn) = 0;
    // Quick start's drop-down button of the room, laid over the room's screen at a
    // rectangle of the frame's client area (left, top, right, bottom), or hidden.
    virtual void ShowQuickStartButton(bool shown, int left, int top, int right, int bottom) = 0;
    // The table view's hit on (table, chair) with a button number.
    virtual void HitTable(int table, int chair, int button) = 0;
    // A command of the room's window: 1034 the options, 1119 quick start, 1120 find seat,
    // 1324 to 1380 the user menu's commands on the menu user; other numbers do nothing.
    virtual void OnCommand(unsigned id) = 0;
    // The same from a control of the room's screen at a rectangle of the frame's client area
    // (left, top, right, bottom): a pop-up menu the command opens (1111, the speakers) drops
    // below the control; without it, the menu opens at the pointer.
    virtual void OnCommandAt(unsigned id, int left, int top, int right, int bottom) = 0;
    // The user the next user-menu command acts on.
    virtual void SetMenuUser(std::uint32_t userId) = 0;
    // The menu of a user of the room, by the signed-in user's rights and what the room
    // shows; empty when the user is not in the room.
    virtual std::vector<UserMenuItem> UserMenu(std::uint32_t userId) const = 0;

protected:
    ~IGameRoom() = default;
};

// What the yes of the question about a running game does: it leaves the room, closes the
// lobby, or logs the user off. The scripts get it as the question's fourth value.
enum class GameQuestionAfter { LeaveRoom, CloseLobby, LogOff };
// "leave", "close", "logoff".
const char* GameQuestionAfterName(GameQuestionAfter after);
// The value of a name, nothing for an unknown one.
std::optional<GameQuestionAfter> GameQuestionAfterOf(const char* name);

class IRoomHost {
public:
    static constexpr int kRoomSlots = 3;

    virtual ~IRoomHost() = default;

    // The open room whose server record has this kind id and server id, else null.
    virtual IGameRoom* FindRoom(std::uint16_t kindId, std::uint16_t serverId) = 0;
    // Enters the room of a game-list server item (or brings the open one forward). The host
    // tells the user itself when it refuses; the result is the room or null.
    virtual IGameRoom* EnterGameRoom(const CGameListServerItem& server) = 0;
    // Closes every open room. With `ask`, when a room's game runs the user is asked about it
    // first (AskAboutRunningGame, leaving that room on yes) and no room is closed.
    virtual void CloseAllRooms(bool ask) = 0;
    // Every way of leaving a game that runs asks the same question first: when the game of
    // an open room runs, the room fires "MESSAGE_BOX" "FORCE_QUIT_ROOM" with the question
    // and GameQuestionAfterName(after), whose yes the scripts carry out; nothing is ended
    // before the answer. True when it asked; false when no game runs (the caller goes on).
    virtual bool AskAboutRunningGame(GameQuestionAfter after) = 0;
    virtual bool HasNoRoom() const = 0;
    // Has the room connect to its room server again.
    virtual void ConnectRoom(IGameRoom* room) = 0;
    // 取消 of a room entry's progress: every room whose entry (a first entry or a reconnect)
    // is under way is left at once without a question, its connection closed; the scripts
    // get "CLOSE_ROOM" for each. The number of entries ended.
    virtual int CancelRoomEntries() = 0;
    // The first room (slot order) that plays for the currency and is logged on, else null.
    virtual IGameRoom* IsAnyRoomPlaying() = 0;
    // The room in a slot (0 to kRoomSlots - 1), null when the slot is free.
    virtual IGameRoom* GetRoomAt(int slot) = 0;
    // The room to which a game master's lobby chat commands go, or null.
    virtual IGameRoom* GetCurrentRoom() = 0;
    // A server logged the user off: closes all rooms without asking, clears the signed-in
    // user and has the main frame end the sign-in (IMainFrameLink::EndSignIn).
    virtual void ForceLogOff() = 0;
    // Frees a room closed earlier, named by the token its close posted (WM_USER+10); an
    // unknown token does nothing.
    virtual void ReleaseClosedRoom(std::uintptr_t token) = 0;
    // Hooks of the main frame's commands 1032, 1009 and 1010.
    virtual void ResetRoomState() = 0;
    virtual void OnFrameCommand1009() = 0;
    virtual void OnFrameCommand1010() = 0;
};

// A room as the scripts name it.
struct RoomKey {
    std::uint16_t wKindID = 0;
    std::uint16_t wServerID = 0;
};

// The room whose UI event is being handled: most of a room's events carry no room, and the
// scripts keep up to three rooms apart by it. Nothing outside a room's event.
std::optional<RoomKey> GetFiringRoom();

// Names the firing room while it lives (a room's event sink makes one around each event).
class CFiringRoomScope {
public:
    explicit CFiringRoomScope(RoomKey room);
    ~CFiringRoomScope();
    CFiringRoomScope(const CFiringRoomScope&) = delete;
    CFiringRoomScope& operator=(const CFiringRoomScope&) = delete;

private:
    std::optional<RoomKey> m_previous;
};

// The program's room host, or null.
IRoomHost* GetRoomHost();
// Called by the room host's constructor (with itself) and destructor (with null).
void SetRoomHost(IRoomHost* host);

// The most rooms the user may have open: 5 until the first log-on, then the log-on reply's
// value kept between 1 and 3.
int GetRoomLimit();
void SetRoomLimit(int limit);
