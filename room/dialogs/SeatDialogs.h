// The table password dialog and the find-seat dialog of a room.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "room/dialogs/RoomDialog.h"

class IRoomDialogHost;

// Asks for the password of a locked table: at most 12 characters are kept.
class CDlgTablePassword : public CRoomDialog {
public:
    enum : int { kPassword = 1107, kPrompt = 1203 };
    static constexpr std::size_t kPasswordMax = 12;

    explicit CDlgTablePassword(QWidget* parent = nullptr);
    // Why the password is asked again ("桌子密码错误，请重新输入！"), shown in place of the
    // prompt, above the box where the next one is typed; empty: the prompt.
    void SetReason(const std::string& gbkReason);
    // Runs after OK with the password kept.
    std::function<void(const char* password)> onOk;
    char m_szPassword[kPasswordMax + 1] = {};

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override { DestroyWindow(); }

private:
    void ShowPrompt();
    std::string m_strReason;
};

// Finds a free chair by the ticked conditions, going on from the last table found, and
// sits the user down there.
class CDlgFindSeat : public CRoomDialog {
public:
    enum : int {
        kSitDown = 1103,
        kOneEmpty = 1112,
        kTwoEmpty = 1099,
        kNotFull = 1101,
        kEmptyTable = 1100,
        kConditions = 1204,
    };

    explicit CDlgFindSeat(IRoomDialogHost& room, QWidget* parent = nullptr);

    void Search();
    void SitDown();
    std::uint16_t ResultTable() const { return m_wResultTable; }
    std::uint16_t ResultChair() const { return m_wResultChair; }

protected:
    bool OnInitDialog() override;
    void OnOK() override { Search(); }
    void OnCancel() override;

private:
    IRoomDialogHost& m_room;
    bool m_bFound = false;
    std::uint16_t m_wResultTable = 0xFFFF;
    std::uint16_t m_wResultChair = 0xFFFF;
};
