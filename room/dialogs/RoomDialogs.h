// The dialogs and menus a room opens. The room-dialogs issue fills this in; until then
// rooms use the stand-in below, which writes each request to the GUI library's log.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class CGameOption;

class IRoomDialogs {
public:
    virtual ~IRoomDialogs() = default;

    // Command 1034: the room options with the user's seat rules; `onOk` runs after OK.
    virtual void ShowOptions(CGameOption* rules, std::function<void()> onOk) = 0;
    virtual void ShowSpeakerMenu() = 0;                              // 1111
    virtual void ShowFindSeat() = 0;                                 // 1120
    virtual void OpenPrivateChat(std::uint32_t userId) = 0;          // 1324
    virtual void ShowUserRight(std::uint32_t userId) = 0;            // 1374
    virtual void ShowSystemMessage() = 0;                            // 1375
    virtual void ShowSendWarning(std::uint32_t userId) = 0;          // 1377
    // The user menu of a seated user, at a screen position.
    virtual void ShowUserMenu(std::uint32_t userId, int x, int y) = 0;
    // A user's row in the find-user dialog's list, when the dialog is open.
    virtual void RefreshUserRow(std::uint32_t userId) = 0;
    // The room closes: every dialog it made goes.
    virtual void CloseAll() = 0;
};

std::unique_ptr<IRoomDialogs> CreateLoggingRoomDialogs(std::uint16_t kindId, std::uint16_t serverId);
