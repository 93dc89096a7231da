// The dialogs and menus a room opens (room/dialogs), and what they ask of their room.
//
// The room's session calls IRoomDialogs; the dialogs reach the room back only through
// IRoomDialogHost, which the session implements, so the arrows run session -> dialogs.
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CGameOption;
class IUserItem;
class IUserManager;
struct SeatSearch;

// What the dialogs need of their room.
class IRoomDialogHost {
public:
    // The room's users, and the signed-in user's item in this room (null before it arrived).
    virtual IUserManager& RoomUsers() = 0;
    virtual IUserItem* RoomOwnUser() = 0;
    // The room's name (its server record's), program text.
    virtual const char* RoomName() const = 0;
    // Sends a request to the room server; false when it could not go.
    virtual bool SendRoomRequest(std::uint16_t main, std::uint16_t sub, const void* data, std::uint16_t size) = 0;
    // The seat search over the room's tables, and the chairs each table has.
    virtual bool SearchSeat(SeatSearch& search) = 0;
    virtual std::uint16_t ChairsPerTable() const = 0;
    // Scrolls the table into view and flashes the chair.
    virtual void ShowSeat(std::uint16_t table, std::uint16_t chair) = 0;
    virtual void RequestSitDown(std::uint16_t table, std::uint16_t chair) = 0;
    // The room's user menu for a user at a screen position.
    virtual void OpenUserMenu(std::uint32_t userId, int x, int y) = 0;
    // Puts text on the clipboard.
    virtual bool CopyText(const char* text) = 0;

protected:
    ~IRoomDialogHost() = default;
};

class IRoomDialogs {
public:
    virtual ~IRoomDialogs() = default;

    // Command 1034: the room options with the user's seat rules; `onOk` runs after OK.
    virtual void ShowOptions(CGameOption* rules, std::function<void()> onOk) = 0;
    virtual void ShowSpeakerMenu() = 0;                              // 1111
    virtual void ShowFindSeat() = 0;                                 // 1120
    // 1324: the private chat with a user; a notice when no more chats can be opened.
    virtual void OpenPrivateChat(std::uint32_t userId) = 0;
    virtual void ShowUserRight(std::uint32_t userId) = 0;            // 1374
    virtual void ShowSystemMessage() = 0;                            // 1375
    virtual void ShowSendWarning(std::uint32_t userId) = 0;          // 1377
    // The user menu of a user, at a screen position: the room's UserMenu(userId) (its
    // items as data) shown, the chosen item handed back to the room's OnCommand.
    virtual void ShowUserMenu(std::uint32_t userId, int x, int y) = 0;
    // Whether the private chat with a user is open on screen.
    virtual bool IsPrivateChatOpen(std::uint32_t partnerId) const = 0;
    // A user's row in the find-user dialog's list, when the dialog is open.
    virtual void RefreshUserRow(std::uint32_t userId) = 0;
    // The room closes: every dialog it made goes.
    virtual void CloseAll() = 0;

    // A private message of the room (12/201) for the chat with `partnerId`: `self` when the
    // signed-in user sent it (the echo), else the partner did. The chat is opened when it
    // is not; false when no more chats can be opened (the message is dropped).
    virtual bool WriteWhisper(std::uint32_t partnerId, const char* senderName, const char* text,
                              std::uint32_t colour, bool self) = 0;
    // A user's row goes from the find-user list (the user left).
    virtual void RemoveUserRow(std::uint32_t userId) = 0;
    // Dialogs the room's screen opens: the find-user dialog, the table password (the answer
    // runs later with the password, or not at all on cancel), the administrator command
    // panel (only for a signed-in user with administrator powers).
    virtual void ShowFindUser() = 0;
    virtual void AskTablePassword(std::function<void(const char* password)> onOk) = 0;
    virtual void ShowCommandPanel() = 0;
};

// The program's dialogs of one room, on the skinned dialogs (room/dialogs). `host` is the
// room; it outlives the dialogs.
std::unique_ptr<IRoomDialogs> CreateRoomDialogs(IRoomDialogHost& host);
