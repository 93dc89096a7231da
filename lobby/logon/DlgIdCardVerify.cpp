/*
 * Builds the verification dialog from a template with a read-only edit, ten digit buttons, delete,
 * OK and Cancel, and wires each digit button to its index. Initialization clears the text, deals
 * the digits 0 to 9 onto the buttons and masks the edit. Clicks append the digit dealt to that
 * button or remove the last one. OK passes the number to the log-on window and starts the log-on;
 * Cancel also closes the main frame.
 */
#include "lobby/logon/DlgIdCardVerify.h"

#include "lobby/MainFrameLink.h"
#include "lobby/logon/PlazaWnd.h"

#include <cstdlib>

namespace {

using Kavrel::ControlKind;

Kavrel::DlgTemplate IdCardTemplate()
{
    Kavrel::DlgTemplate t{186, 150, "身份验证", Kavrel::kDlgCaption, {}};
    t.items.push_back({1180, ControlKind::Static, 10, 8, 166, 20, "为了您的帐号安全，请输入注册时填写的身份证号码："});
    t.items.push_back({CDlgIdCardVerify::kEdit, ControlKind::Edit, 10, 32, 166, 14, ""});
    // The pad: three rows of three, then the last digit beside the delete key.
    for (int i = 0; i < 10; ++i) {
        const int row = i < 9 ? i / 3 : 3;
        const int column = i < 9 ? i % 3 : 0;
        t.items.push_back({CDlgIdCardVerify::kFirstDigit + i, ControlKind::Button, 28 + column * 44, 54 + row * 18, 40, 15, ""});
    }
    t.items.push_back({CDlgIdCardVerify::kDelete, ControlKind::Button, 72, 108, 84, 15, "删除"});
    t.items.push_back({IDOK, ControlKind::DefButton, 50, 130, 40, 15, "确定"});
    t.items.push_back({IDCANCEL, ControlKind::Button, 96, 130, 40, 15, "取消"});
    return t;
}

}  // namespace

CDlgIdCardVerify::CDlgIdCardVerify(CPlazaWnd* plaza, std::function<unsigned()> random)
    : CSkinDialogEx(IdCardTemplate()), m_pPlaza(plaza), m_random(std::move(random))
{
    for (int i = 0; i < 10; ++i)
        OnCommand(kFirstDigit + i, [this, i] { OnDigit(i); });
    OnCommand(kDelete, [this] { OnDelete(); });
}

bool CDlgIdCardVerify::OnInitDialog()
{
    CSkinDialogEx::OnInitDialog();
    m_strText.clear();
    m_editNumber = dynamic_cast<Kavrel::CSkinEdit*>(GetDlgItem(kEdit));
    if (m_editNumber != nullptr) {
        m_editNumber->LimitText(static_cast<int>(kMaxDigits));
        m_editNumber->SetReadOnly(true);
    }
    DealDigits();
    ShowMasked();
    if (m_editNumber != nullptr)
        m_editNumber->setFocus();
    return true;
}

void CDlgIdCardVerify::DealDigits()
{
    int left[10];
    for (int i = 0; i < 10; ++i)
        left[i] = i;
    for (int i = 0; i < 10; ++i) {
        const unsigned draw = m_random ? m_random() : static_cast<unsigned>(std::rand());
        // Each draw picks among the 10 - i digits not yet dealt: for i = 0, a draw of 13 picks
        // index 3, which is digit 3, and digit 9 moves into slot 3.
        const int pick = static_cast<int>(draw % static_cast<unsigned>(10 - i));
        m_digits[i] = left[pick];
        left[pick] = left[9 - i];  // the last digit not dealt takes its place
        SetDlgItemText(kFirstDigit + i, std::to_string(m_digits[i]).c_str());
    }
}

void CDlgIdCardVerify::OnDigit(int index)
{
    // Clicks beyond kMaxDigits digits are ignored.
    if (m_strText.size() >= kMaxDigits)
        return;
    m_strText += static_cast<char>('0' + m_digits[index]);
    ShowMasked();
}

void CDlgIdCardVerify::OnDelete()
{
    if (!m_strText.empty())
        m_strText.pop_back();
    ShowMasked();
}

void CDlgIdCardVerify::ShowMasked()
{
    SetDlgItemText(kEdit, std::string(m_strText.size(), '*').c_str());
}

void CDlgIdCardVerify::OnOK()
{
    // The number is copied out and the text cleared before it is handed on, so the dialog keeps no
    // digits after OK; with no log-on window the number is dropped.
    const std::string number = m_strText;
    m_strText.clear();
    ShowMasked();
    if (m_pPlaza != nullptr) {
        m_pPlaza->SetIdCardText(number.c_str());
        m_pPlaza->StartLogon();
    }
    EndDialog(IDOK);
}

void CDlgIdCardVerify::OnCancel()
{
    m_strText.clear();
    CSkinDialogEx::OnCancel();
    // Without the verification the lobby cannot be used: it closes.
    if (IMainFrameLink* frame = GetMainFrameLink())
        frame->CloseFrame();
}
