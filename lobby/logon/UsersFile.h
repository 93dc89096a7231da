// "Users.dat": the 1200-byte file in the user's documents folder that keeps the machine
// identifier, the last guest account and the remembered account and password. Its image
// lives in the client configuration (CClientConfig::UsersImage); little-endian layout:
//
//   0  u32       signature 0x00415050 ("PPA" and a zero)
//   4  4 bytes   "LRER" once the machine identifier is stored
//   8  u32       count of non-guest account saves
//   12 u32       time (seconds since 1970) of the last registration form submitted
//   16 char[32]  last guest account
//   48 64 bytes  zero
//   112 32 bytes the machine identifier (no NUL when 32 characters long)
//   144 char[32] remembered account (zero when not remembered)
//   176 char[1024] remembered password, enciphered (zero when not remembered)
//
// Location: <documents>/<user folder name>/Users/Users.dat, the user folder name being
// [PLAZA] UserPrivate (CClientConfig::GetUserFolderName), reduced to one plain name.
//
// The file is replaced whole (a temporary file renamed over it, mode 0600), so a crash
// never leaves a half-written file, and never written through a link. The stored
// identifier is kept whenever its mark is there, also in a file with a damaged signature,
// which is then rewritten sound; the identifier is computed even when the file cannot be
// read. A file that cannot be read (no permission, a read error, a folder in its place) is
// kept as it is and never written over while it cannot be read; one that is no sound file
// (of another size, a link, a FIFO or device) is moved aside ("Users.dat.damaged", one
// copy kept) for a new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CClientConfig;

namespace UsersFile {

inline constexpr std::size_t kSignatureOffset = 0;
inline constexpr std::size_t kMarkOffset = 4;
inline constexpr std::size_t kSaveCountOffset = 8;
inline constexpr std::size_t kRegisterTimeOffset = 12;
inline constexpr std::size_t kGuestAccountOffset = 16;
inline constexpr std::size_t kMachineIdOffset = 112;
inline constexpr std::size_t kAccountOffset = 144;
inline constexpr std::size_t kPasswordOffset = 176;
inline constexpr std::size_t kAccountSize = 32;
inline constexpr std::size_t kPasswordSize = 1024;
inline constexpr std::size_t kMachineIdSize = 32;

// The file's native path for the configuration's user folder name.
std::string PathOf(const CClientConfig& config);

// Reads the file into the image (a file of another size than 1200 bytes counts as empty
// and is moved aside; no more than that is read), stores the machine identifier in it when
// it has none and writes the file back when it had none or its signature was damaged
// (through the writer thread, as Save does). `machineId` gives the identifier when one
// must be made. Failing reads, and a file that is no plain file (a folder, a symbolic
// link, a FIFO or device), are shown with the notice
// "读取系统配置文件错误，请重新安装游戏大厅解决此问题！" and leave the image with a fresh
// identifier; a file that could not be read marks the image unreadable
// (CClientConfig::UsersFileUnreadable): Save and the Forget calls then change the image
// only, and log that the file is kept. What writes that died left beside the file
// (win32::RemoveStrayTemporaries) is removed first.
void Load(CClientConfig& config, const std::string& machineId);

// After a log-on: a guest's account goes to the guest place, anyone else's save count
// goes up; the account and the enciphered password are remembered or cleared; the image
// is handed to the writer thread (win32::WriteFileAtomicallyInBackground), which logs a
// failure. Load waits for it.
void Save(CClientConfig& config, bool guest, const char* account, const char* cipher, bool remember);

// Forgets the remembered account and its enciphered password (the rest of the image
// stays) and replaces the file as Save does; what writes that died left beside the file
// goes too.
void ForgetRemembered(CClientConfig& config);

// The remembered account's password was changed: its new cipher replaces the one kept, and
// the file is replaced as Save does. Nothing changes when no password is remembered.
void ReplaceRememberedCipher(CClientConfig& config, const char* cipher);

// Forgets the remembered password's cipher (one of a password key that is gone) and keeps
// the account, so that "记住密码" stays; replaces the file as Save does, when it held one.
void ForgetRememberedCipher(CClientConfig& config);

// The machine identifier of the image: 32 characters at most and a zero (33 bytes).
void GetMachineID(const CClientConfig& config, char out[33]);

// Fields of the image.
std::string GuestAccount(const CClientConfig& config);
std::string RememberedAccount(const CClientConfig& config);
// Whether "记住密码" was ticked at the last log-on: the file keeps an account only then.
bool RemembersPassword(const CClientConfig& config);
std::string RememberedCipher(const CClientConfig& config);
std::uint32_t ReadWord(const CClientConfig& config, std::size_t offset);
void WriteWord(CClientConfig& config, std::size_t offset, std::uint32_t value);

}  // namespace UsersFile
