// The machine-verification dialog: the user enters the identity-card number on a pad of
// the digits 0 to 9 dealt to the buttons in random order (so the positions of the clicks
// tell nothing), the edit showing one "*" per digit. OK hands the number to the log-on
// window and logs on again with it; Cancel closes the lobby.
#pragma once

#include <functional>
#include <string>

#include "platform/kavrel/SkinDialog.h"

class CPlazaWnd;

class CDlgIdCardVerify : public Kavrel::CSkinDialogEx {
public:
    static constexpr int kEdit = 1173;
    static constexpr int kFirstDigit = 1161;  // 1161 to 1170
    static constexpr int kDelete = 1171;
    // The most digits taken: the text with its zero fills the log-on request's 22 bytes.
    static constexpr std::size_t kMaxDigits = 21;

    // `random` deals the digits (rand by default).
    explicit CDlgIdCardVerify(CPlazaWnd* plaza, std::function<unsigned()> random = {});

    // The digit shown on button `index` (0 to 9).
    int DigitOnButton(int index) const { return m_digits[index]; }
    const std::string& EnteredText() const { return m_strText; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void DealDigits();
    void OnDigit(int index);
    void OnDelete();
    void ShowMasked();

    CPlazaWnd* m_pPlaza;
    std::function<unsigned()> m_random;
    int m_digits[10] = {};
    std::string m_strText;
    Kavrel::CSkinEdit* m_editNumber = nullptr;
};
