/*
 * Lays out the find-password dialog from a template and drives it. Initialization caps and empties
 * the three edits and focuses the account. OK hands their texts to SubmitFindPassword; it then
 * either shows the returned message and focuses the failing edit, or empties the edits and closes.
 * Cancel empties the edits and clears the pending recovery in the log-on manager.
 * ShowFindPasswordDialog keeps one dialog object and recreates only its window.
 */
#include "lobby/logon/DlgFindPassword.h"

#include "lobby/logon/FindPassword.h"
#include "lobby/LobbyMessages.h"
#include "lobby/logon/LogonManager.h"
#include "lobby/logon/PlazaWnd.h"

namespace {

using Kavrel::ControlKind;

Kavrel::DlgTemplate FindPasswordTemplate()
{
    return Kavrel::DlgTemplate{
        200,
        112,
        "找回密码",
        Kavrel::kDlgCaption,
        {
            {1180, ControlKind::Static, 10, 8, 180, 20, "请输入帐号和注册时设置的密码保护问题及答案，系统将为您重置密码。"},
            {1181, ControlKind::Static, 10, 34, 46, 10, "游戏帐号："},
            {CDlgFindPassword::kAccount, ControlKind::Edit, 60, 32, 130, 13, ""},
            {1182, ControlKind::Static, 10, 52, 46, 10, "保护问题："},
            {CDlgFindPassword::kQuestion, ControlKind::Edit, 60, 50, 130, 13, ""},
            {1183, ControlKind::Static, 10, 70, 46, 10, "问题答案："},
            {CDlgFindPassword::kAnswer, ControlKind::Edit, 60, 68, 130, 13, ""},
            {IDOK, ControlKind::DefButton, 56, 92, 40, 14, "确定"},
            {IDCANCEL, ControlKind::Button, 104, 92, 40, 14, "取消"},
        },
    };
}

}  // namespace

CDlgFindPassword::CDlgFindPassword(std::function<int()> random)
    : CSkinDialogEx(FindPasswordTemplate()), m_random(std::move(random))
{
}

bool CDlgFindPassword::OnInitDialog()
{
    CSkinDialogEx::OnInitDialog();
    SetWindowText("找回密码");
    for (int id : {kAccount, kQuestion, kAnswer}) {
        // Each edit takes at most 32 characters; an item that is not a skin edit is left uncapped.
        if (auto* edit = dynamic_cast<Kavrel::CSkinEdit*>(GetDlgItem(id)))
            edit->LimitText(32);
    }
    EmptyEdits();
    if (QWidget* account = GetDlgItem(kAccount))
        account->setFocus();
    return true;
}

void CDlgFindPassword::EmptyEdits()
{
    for (int id : {kAccount, kQuestion, kAnswer})
        SetDlgItemText(id, "");
}

void CDlgFindPassword::OnOK()
{
    // The log-on window is set before submitting, since it is where the accepted new password is
    // shown.
    CLogonManager::GetInstance().SetLogonWindow(CPlazaWnd::GetInstance());
    const FindPasswordResult result = SubmitFindPassword(GetDlgItemText(kAccount), GetDlgItemText(kQuestion),
                                                         GetDlgItemText(kAnswer), m_random);
    if (result.message != nullptr) {
        ShowErrorString(result.message, "提示信息", 0, true, 3);
        // Any field other than Account or Question focuses the answer edit.
        const int id = result.field == FindPasswordField::Account    ? kAccount
                       : result.field == FindPasswordField::Question ? kQuestion
                                                                     : kAnswer;
        if (QWidget* edit = GetDlgItem(id))
            edit->setFocus();
        return;
    }
    EmptyEdits();
    EndDialog(IDOK);
}

void CDlgFindPassword::OnCancel()
{
    EmptyEdits();
    CLogonManager::GetInstance().ClearFindPassword();
    EndDialog(IDCANCEL);
}

void ShowFindPasswordDialog()
{
    // The object is made once and never deleted; after its window closes, the next call creates a
    // new window on the same object, whose random source stays the default.
    static CDlgFindPassword* dialog = nullptr;  // lives as long as the lobby
    if (dialog == nullptr)
        dialog = new CDlgFindPassword();
    if (!dialog->IsWindow())
        dialog->Create();
    dialog->ShowWindow(Kavrel::SW_SHOW);
}
