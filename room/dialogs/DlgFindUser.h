// The find-user dialog: finds users of the room by part of a nickname or by game id and
// lists them; a right click on a row opens the room's user menu for that user.
#pragma once

#include <cstdint>

#include "room/dialogs/RoomDialog.h"
#include "room/dialogs/UserListCtrl.h"

class IRoomDialogHost;
class IUserItem;

class CDlgFindUser : public CRoomDialog {
public:
    enum : int { kNickName = 1018, kGameId = 1020, kList = 1025, kNickLabel = 1201, kGameIdLabel = 1202 };

    explicit CDlgFindUser(IRoomDialogHost& room, QWidget* parent = nullptr);

    // A user of the room changed or left: the row follows.
    void OnUserItemUpdate(const IUserItem& item);
    void OnUserItemDelete(std::uint32_t userId);

    CUserListCtrl* List() const { return Item<CUserListCtrl>(kList); }
    // The search (button 1, Enter).
    void Search();

protected:
    bool OnInitDialog() override;
    void OnOK() override { Search(); }
    void OnCancel() override { DestroyWindow(); }

private:
    void OnRightClick(const QPoint& point);

    IRoomDialogHost& m_room;
};
