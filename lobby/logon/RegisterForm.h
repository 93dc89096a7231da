// The registration form and guest accounts: both prepare the 264-byte registration body
// that the log-on manager sends (main 71 sub 3), kept in the client configuration
// (CClientConfig::RegisterForm) until the registration starts. Layout, little-endian:
//
//   0 u32 version word (filled when sent) | 4 u32 promoter id (filled when sent)
//   | 8 six bytes | 14 u8 flags (a guest sets bits 0 and 1) | 15 char[32] account
//   | 47 char[32] nickname | 79 char[42] password (its digest when sent)
//   | 121 char[22] identity-card number | 143 char[32] form text | 175 char[32] QQ number
//   | 207 42 zero bytes | 249 char[12] form text | 261 three zero bytes
#pragma once

#include <ctime>
#include <functional>
#include <string>

struct RegisterFormInput {
    std::string account;
    std::string nickname;
    std::string qq;
    std::string password;
    std::string idNumber;
    std::string text6;  // the form text at 143 (at most 31 bytes)
    std::string text7;  // not sent
    std::string text8;  // not sent
    std::string text9;  // the form text at 249 (at most 11 bytes)
    bool flag = false;
};

// Checks the form and, when every check holds, starts the registration. A failing check
// shows its text (ShowErrorString) and nothing is sent. `now` (seconds since 1970; 0:
// now) dates the submission in "Users.dat".
bool CheckRegisterForm(const RegisterFormInput& form, std::time_t now = 0);

// A guest account: with a guest account saved in "Users.dat" (and `force` clear) it logs on
// with it; otherwise it registers a new one, "GU" and six random digits, nicknamed "游客"
// and the same digits. `digit` draws one digit (0 to 9).
void CreateGuestAccount(bool force, const std::function<int()>& digit = {});
