// Saved accounts: the remember mode, the password key of this installation, and the
// account history in the key store (implemented with CLogonManager's SaveAccount,
// LoadHistoryAccounts, UpdateHistoryPassword and DeleteHistoryAccounts).
//
// Key store (HKEY_CURRENT_USER), with %s the registry key word ([GameFrame] RegPath):
//   Software\%s\GameClient\UserInfo\<user id>: UserAccount, UserPassToken, UserPassword
//     (the enciphered password, empty when not remembered), GameID (DWORD, when not 0)
// Application profile, section %s: LogonMode, LastUserID.
//
// "记住密码" is stored with each saved account: its UserPassword holds the enciphered password
// exactly when the box was ticked at the account's last log-on from the card, and "Users.dat"
// keeps the account and password of the last log-on only then (UsersFile::RemembersPassword).
// Both are read at the next start. The remember mode below is the card's choice for the
// log-ons the card starts (登录 and 游客试玩); a log-on by a road that shows no box (a
// registration, the web page's log-on) stores its account as the account had it stored.
//
// Remembered passwords are enciphered with CXOREncrypt under a random key made once per
// installation and kept beside the key store ("password.key", mode 0600, made whole or not
// at all). The key file is read only as a plain file: the key's bytes, and nothing but
// white space after them (a line end an editor added). Anything else in its place is moved
// aside ("password.key.damaged", never followed; one copy kept) and a new key made; a file
// that may not be read, or a folder there, is left as it is and nothing is remembered.
#pragma once

#include <string>

enum RememberMode : int {
    REMEMBER_UNSET = 0,     // as the account had it stored (a new account: not remembered)
    REMEMBER_NOTHING = 1,   // the account's saved entry is removed at log-on
    REMEMBER_ACCOUNT = 2,   // the account is kept, the password is not
    REMEMBER_PASSWORD = 3,  // account and password are kept
};

// The card's choice (REMEMBER_UNSET until the card makes one).
int GetRememberMode();
void SetRememberMode(int mode);

// Loads the installation's password key (making it when there is none or it is damaged)
// and gives it to CXOREncrypt. False when no key can be had: nothing is then remembered.
// A key made here (`made`) forgets the remembered passwords enciphered under the one
// before, in "Users.dat" and the saved accounts, and keeps the accounts.
bool EnsurePasswordKey(bool* made = nullptr);
// The key file (a native path).
std::string PasswordKeyPath();

// The password enciphered for storing, "" when it cannot be.
std::string EncipherPassword(const char* password);
// A stored cipher deciphered into at most `size` - 1 characters, "" when it is not one.
std::string DecipherPassword(const char* cipher, std::size_t size);
