// Password recovery: the user gives the account, the security question and its answer;
// the client draws a new password, sends its digest with them (main 71 sub 5) and shows
// the new password when the server accepts it. The dialog (lobby/logon/DlgFindPassword.h) is
// the face of this; the checks and the request are here.
#pragma once

#include <functional>
#include <string>

enum class FindPasswordField { None, Account, Question, Answer };

struct FindPasswordResult {
    FindPasswordField field = FindPasswordField::None;  // the edit to correct
    const char* message = nullptr;                      // its text; null on success
};

// The 30 characters a new password is drawn from: "a" to "t", then "0" to "9".
inline constexpr char kNewPasswordAlphabet[] = "abcdefghijklmnopqrst0123456789";

// Checks the three texts (an account of at least 5 characters, a question and an answer);
// on success draws the new password (`random` gives the numbers, rand by default), builds
// the 158-byte record and starts the recovery through the log-on manager.
FindPasswordResult SubmitFindPassword(const std::string& account, const std::string& question,
                                      const std::string& answer, const std::function<int()>& random = {});
