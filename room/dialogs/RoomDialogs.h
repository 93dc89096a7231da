// The dialogs and menus a room opens (room/dialogs), and what they ask of their room.
//
// The room's session calls IRoomDialogs; the dialogs reach the room back only through
// IRoomDialogHost, which the session implements, so the arrows run session -> dialogs.
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "lobby/IRoomHost.h"

class CGameOption;
class QWidget;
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
    // Shows the seat the seat search found: the room's screen turns to its table and marks
    // it until the user sits or searches again; (0xFFFF, 0xFFFF): the search found none.
    virtual void ShowSeat(std::uint16_t table, std::uint16_t chair) = 0;
    virtual void RequestSitDown(std::uint16_t table, std::uint16_t chair) = 0;
    // The room's user menu for a user at a screen position (IRoomDialogs::kAtCursor: where
    // the cursor is); its items as data, none for a user the room does not hold; the
    // chosen item run on that user, only while the user is still in the room and the item
    // still offered and enabled.
    virtual void OpenUserMenu(std::uint32_t userId, int x, int y) = 0;
    virtual std::vector<UserMenuItem> UserMenu(std::uint32_t userId) const = 0;
    virtual void RunUserMenuCommand(std::uint32_t userId, unsigned id) = 0;
    // Puts text on the clipboard.
    virtual bool CopyText(const char* text) = 0;
    // A command of the room's window (quick start, find seat, ...), as a menu or a button
    // of the room's screen sends it.
    virtual void RunCommand(unsigned id) = 0;

protected:
    ~IRoomDialogHost() = default;
};

class IRoomDialogs {
public:
    // A menu position that means "where the cursor is".
    static constexpr int kAtCursor = std::numeric_limits<int>::min();

    virtual ~IRoomDialogs() = default;

    // Command 1034: the room options with the user's seat rules; `onOk` runs after OK.
    virtual void ShowOptions(CGameOption* rules, std::function<void()> onOk) = 0;
    // 1111: the speaker menu, dropped below the speaker button at that rectangle of the
    // frame's client area (left, top, right, bottom); all kAtCursor: at the cursor.
    virtual void ShowSpeakerMenu(int left, int top, int right, int bottom) = 0;
    virtual void ShowFindSeat() = 0;                                 // 1120
    // 1324: the private chat with a user; a notice when no more chats can be opened.
    virtual void OpenPrivateChat(std::uint32_t userId) = 0;
    virtual void ShowUserRight(std::uint32_t userId) = 0;            // 1374
    virtual void ShowSystemMessage() = 0;                            // 1375
    virtual void ShowSendWarning(std::uint32_t userId) = 0;          // 1377
    // The user menu of a user, at a screen position (kAtCursor: the cursor's): the room's
    // UserMenu(userId) shown as a pop-up that does not wait; the chosen item goes back to
    // the room's RunUserMenuCommand from the program's loop. A menu still open is replaced;
    // CloseAll closes it and drops a choice not yet run.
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
    // runs later with the password, or not at all on cancel; `reason`, when not empty, says
    // why it is asked again, above the box), the administrator command panel (only for a
    // signed-in user with administrator powers).
    virtual void ShowFindUser() = 0;
    virtual void AskTablePassword(std::function<void(const char* password)> onOk, const std::string& reason) = 0;
    virtual void ShowCommandPanel() = 0;
    // Quick start's button on the room's screen: a drop-down button (CMenuButton) laid over
    // the screen at the rectangle (pixels of the frame's client area), or hidden. A click on
    // its body is quick start (1130); its strip drops "加入游戏" (1119) and "查找座位" (1120).
    virtual void ShowQuickStart(int left, int top, int right, int bottom) = 0;
    virtual void HideQuickStart() = 0;
};

// The program's dialogs of one room, on the skinned dialogs (room/dialogs). `host` is the
// room; it outlives the dialogs. Quick start's button lies over `screen` (by default the
// frame window's client area; none: it is a window of its own).
std::unique_ptr<IRoomDialogs> CreateRoomDialogs(IRoomDialogHost& host);
std::unique_ptr<IRoomDialogs> CreateRoomDialogs(IRoomDialogHost& host, QWidget* screen);
