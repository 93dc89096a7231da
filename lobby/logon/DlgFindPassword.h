// The find-password dialog: account, security question and answer. OK draws a new
// password and sends the recovery (lobby/logon/FindPassword.h); the log-on window shows the new
// password when the server accepts it. Cancel forgets the recovery.
#pragma once

#include <functional>

#include "platform/kavrel/SkinDialog.h"

class CDlgFindPassword : public Kavrel::CSkinDialogEx {
public:
    static constexpr int kAccount = 1186;
    static constexpr int kQuestion = 1174;
    static constexpr int kAnswer = 1175;

    // `random` draws the new password's characters (rand by default).
    explicit CDlgFindPassword(std::function<int()> random = {});

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void EmptyEdits();

    std::function<int()> m_random;
};

// The lobby's find-password dialog, made on first use and shown modeless.
void ShowFindPasswordDialog();
