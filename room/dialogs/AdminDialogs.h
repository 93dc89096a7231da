// The administrator dialogs of a room: a warning to a user (15/1), a user's rights, a system
// message (15/2), and the command panel (15/7). Each is modeless, made on first use and
// destroyed by Cancel; OK leaves it open. Each OK finds its target user again first.
#pragma once

#include <cstdint>

#include "room/dialogs/RoomDialog.h"

class IRoomDialogHost;
class IUserItem;

// Master-right bits.
enum : std::uint32_t {
    kMasterNoPlay = 0x1,
    kMasterNoLookOn = 0x2,
    kMasterNoLobbyWhisper = 0x4,
    kMasterNoLobbyChat = 0x8,
    kMasterNoGameChat = 0x10,
    kMasterWarning = 0x200,
    kMasterSystemMessage = 0x400,
    kMasterBindGame = 0x800,
    kMasterBindAccount = 0x1000,
};

// What the warning and rights dialogs share: the target user, kept by user id and game id.
class CTargetUserDialog : public CRoomDialog {
public:
    enum : int { kNickName = 1003, kGameId = 1027, kNickLabel = 1207, kGameIdLabel = 1208 };

    // Keeps the user and shows the nickname and game id.
    virtual bool SetTargetUser(const IUserItem& user);
    std::uint32_t TargetUserId() const { return m_dwTargetUserID; }

protected:
    CTargetUserDialog(Kavrel::DlgTemplate dialogTemplate, const char* traceName, IRoomDialogHost& room, QWidget* parent);
    // The target as it is in the room now: the kept user when it still shows the kept game
    // id, else the user of that game id; null when the user has left.
    IUserItem* FindTarget();
    bool OnInitDialog() override;
    void OnCancel() override { DestroyWindow(); }

    IRoomDialogHost& m_room;
    std::uint32_t m_dwTargetUserID = 0;
    std::uint32_t m_dwTargetGameID = 0;
};

class CDlgSendWarning : public CTargetUserDialog {
public:
    enum : int { kText = 1076, kPreview = 1075 };
    explicit CDlgSendWarning(IRoomDialogHost& room, QWidget* parent = nullptr);
    void OnPreview();

protected:
    void OnOK() override;
};

class CDlgUserRight : public CTargetUserDialog {
public:
    enum : int {
        kNoPlay = 1083,
        kNoLookOn = 1084,
        kNoLobbyWhisper = 1081,
        kNoLobbyChat = 1077,
        kNoGameChat = 1079,
        kBindGame = 1205,
        kBindAccount = 1206,
    };
    explicit CDlgUserRight(IRoomDialogHost& room, QWidget* parent = nullptr);
    // The administrator's powers: which boxes and whether OK may be used.
    bool SetMasterRight(std::uint32_t masterRight);
    bool SetTargetUser(const IUserItem& user) override;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void ApplyMasterRight();
    void ApplyUserRight();
    std::uint32_t m_dwMasterRight = 0;
    std::uint32_t m_dwUserRight = 0;
};

class CDlgSystemMessage : public CRoomDialog {
public:
    enum : int { kText = 1082, kPreview = 1075, kRoomMessage = 1080, kGameMessage = 1078 };
    static constexpr int kTextLimit = 100;
    explicit CDlgSystemMessage(IRoomDialogHost& room, QWidget* parent = nullptr);
    void OnPreview();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override { DestroyWindow(); }

private:
    IRoomDialogHost& m_room;
};

// Twelve buttons, each sending one setting of the room server (15/7).
class CAdminCommandPanel : public CRoomDialog {
public:
    explicit CAdminCommandPanel(IRoomDialogHost& room, QWidget* parent = nullptr);
    // A panel button's command: its request, or nothing for another id. Always handled.
    bool OnPanelCommand(int id);

protected:
    void OnCancel() override { DestroyWindow(); }

private:
    IRoomDialogHost& m_room;
};
