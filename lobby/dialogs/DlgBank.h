// The bank dialog: deposit, withdraw, a gift to another user by numeric game id, and the
// bank password. Main command 23 of the lobby server; the new figures (23/6) go into the
// signed-in user's record and to the user panel. A password change waits for its answer in
// the lobby's list of account changes (lobby/AccountChanges.h): the lobby service reads the
// answer, keeps the new digest and has the dialog tell it, or tells it itself once the
// dialog closed.
#pragma once

#include <cstdint>
#include <string>

#include "lobby/AccountChanges.h"
#include "lobby/dialogs/ImageTabCtrl.h"
#include "lobby/dialogs/LobbyDialog.h"

class CDlgBank : public CLobbyDialog, private IAccountChangeAsker {
public:
    enum : int {
        kTab = 1133,
        kClose = 1134,
        kChangePassword = 1150,
        kDeposit = 1137,
        kWithdraw = 1138,
        kWithdrawPassword = 1139,
        kOldPassword = 1140,
        kNewPassword = 1141,
        kConfirmPassword = 1142,
        kPeerGameID = 1143,
        kPeerNickName = 1144,
        kGiftAmount = 1145,
        kGiftPassword = 1146,
        kLabelOffset = 200,  // the label of edit N is N + 200
    };
    static constexpr std::uint16_t kMainCommand = 23;
    static constexpr std::uint16_t kSubDeposit = 1;
    static constexpr std::uint16_t kSubWithdraw = 2;
    static constexpr std::uint16_t kSubGift = 3;
    static constexpr std::uint16_t kSubPassword = 4;
    static constexpr std::uint16_t kSubFigures = 6;
    static constexpr std::int64_t kLeastAmount = 1000;
    static constexpr int kPageDeposit = 0, kPageWithdraw = 1, kPageGift = 2, kPagePassword = 3, kPageLast = 4;

    explicit CDlgBank(win32::IClock& clock = win32::SystemClock(), QWidget* parent = nullptr);
    ~CDlgBank() override;

    // Listens to the connection, empties the edits and shows the deposit page.
    void Attach(ILobbyConnection* connection);
    bool OnSocketRead(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) override;

    int GetPage() const { return m_cbPage; }
    void ShowPage(int page);
    CFixedImageTabCtrl* TabCtrl() const { return m_tab; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Kavrel::CDataExchange* pDX) override;
    void OnOK() override;
    // Closing: the password changes still waiting are answered without the dialog.
    void OnCancel() override;
    void OnPaint(QPainter& painter) override;

private:
    void Deposit();
    void Withdraw();
    void Gift();
    void ChangePassword();
    // Tells the check's message, empties the edit and puts the cursor into it.
    void Refuse(const char* text, int edit);
    void OnAccountChangeAnswer(AccountChange kind, bool accepted) override;
    // An operation's result (23/10, at least 12 bytes): a refused bank password empties its
    // edit and puts the cursor into it.
    void OnOperationResult(const std::uint8_t* data, std::uint16_t size);

    std::uint8_t m_cbPage = kPageDeposit;
    CFixedImageTabCtrl* m_tab = nullptr;
};
