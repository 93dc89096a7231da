// The user-centre dialog: a nickname page with the avatar picture button, a machine-binding
// page with a verification image, and a password page that changes the log-on password and
// sets the password-protection question. It also holds the settlement records, as the
// exchange dialog does. Main command 25 of the lobby server; its messages go to the lobby's
// error box ("SHOW_ERROR_STR"). The password and question changes wait for their answers in
// the lobby's list of account changes (lobby/AccountChanges.h): the lobby service reads the
// answer, keeps what changed and has the dialog tell it, also while the dialog is closed,
// or tells it itself once the dialog is gone. "修改密码" (the password page's OK button) and
// "设置密保" are off while a change of their kind that the dialog asked for waits, and only
// then: a dialog opened again shows them as the list says.
#pragma once

#include <cstdint>
#include <string>

#include "lobby/AccountChanges.h"
#include "lobby/dialogs/DlgSelectFace.h"
#include "lobby/dialogs/ImageTabCtrl.h"
#include "lobby/dialogs/SettlementDialog.h"
#include "lobby/dialogs/VerifyImage.h"

class CDlgUserCenter : public CSettlementDialog, private IAccountChangeAsker {
public:
    enum : int {
        kSignature = 998,
        kCode = 1153,
        kTab = 1154,
        kClose = 1155,
        kNewImage = 1156,
        kNickName = 1157,
        kCombo = 1158,
        kPicture = 1160,
        kCurrentPassword = 1187,
        kConfirmPassword = 1188,
        kNewPassword = 1189,
        kLogonPassword = 1190,
        kAnswer = 1191,
        kQuestion = 1192,
        kSetQuestion = 1193,
        kLabelOffset = 300,  // the label of control N is N + 300
    };
    static constexpr std::uint16_t kSubRequestImage = 1;
    static constexpr std::uint16_t kSubImageChunk = 2;
    static constexpr std::uint16_t kSubImageEnd = 3;
    static constexpr std::uint16_t kSubChangePassword = 14;
    static constexpr std::uint16_t kSubPasswordResult = 15;
    static constexpr std::uint16_t kSubSetQuestion = 16;
    static constexpr std::uint16_t kSubQuestionResult = 17;
    static constexpr int kPageNickName = 0, kPageBinding = 1, kPagePassword = 2;

    explicit CDlgUserCenter(win32::IClock& clock = win32::SystemClock(), QWidget* parent = nullptr);
    ~CDlgUserCenter() override;

    // Remembers the user's face id and the connection, places the picture button, listens
    // to the connection and shows the nickname page.
    void Attach(ILobbyConnection* connection);
    bool OnSocketRead(CMD_Command command, void* data, std::uint16_t size, IClientSocket* socket) override;

    int GetPage() const { return m_cbPage; }
    void ShowPage(int page);
    CFixedImageTabCtrl* TabCtrl() const { return m_tab; }
    CDlgSelectFace& SelectFaceDialog() { return m_DlgSelectFace; }
    const Kavrel::CSkinImage& VerifyImage() const { return m_Image; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Kavrel::CDataExchange* pDX) override;
    void OnOK() override;
    void OnDisconnected() override;
    // Through the lobby's error box, closing itself.
    void ShowMessage(const std::string& gbkText, unsigned seconds) override;
    void OnPaint(QPainter& painter) override;

private:
    void OnNickName();
    void OnBinding();
    void OnChangePassword();
    void OnSetQuestion();
    void OnNewImage();
    void OnPicture();
    // Tells the check's message (5 s) and puts the cursor into the edit.
    void Refuse(const char* text, int edit);
    // The buttons that ask for a change, on unless a change of their kind that this dialog
    // asked for waits (OK only on the password page, where it is "修改密码").
    void EnableAskButtons();
    void OnAccountChangeAnswer(AccountChange kind, bool accepted) override;

    std::uint8_t m_cbPage = kPageNickName;
    CVerifyImageBuffer m_verify;
    Kavrel::CSkinImage m_Image;
    std::uint16_t m_wFaceID = 0;
    CFixedImageTabCtrl* m_tab = nullptr;
    CDlgSelectFace m_DlgSelectFace;
};
