// "Users.dat" as a damaged disk or another program may leave it: loaded into the client
// configuration at start, then every field read as the log-on pages read them (the guest
// account, the remembered account and its deciphered password, the machine identifier),
// a guest account made from it, and a log-on saved over it and read back.
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/ClientConfig.h"
#include "lobby/logon/RegisterForm.h"
#include "lobby/logon/SavedAccounts.h"
#include "lobby/logon/UsersFile.h"
#include "platform/win32/AtomicFile.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/LobbyWorld.h"

TARNWICK_FUZZ_TARGET(users_dat)
{
    fuzz::StartLobbyWorld();
    fuzz::ResetLobbyWorld();
    CClientConfig& config = CClientConfig::GetInstance();
    const std::string path = UsersFile::PathOf(config);
    fuzz::ClearFolder(path.substr(0, path.rfind('/')));
    fuzz::WriteFile(path, {data, size});

    UsersFile::Load(config, "0a1b2c3d4e5f");
    char machineId[33];
    UsersFile::GetMachineID(config, machineId);
    if (strnlen(machineId, sizeof machineId) == sizeof machineId)
        std::abort();  // the identifier is always a text
    UsersFile::GuestAccount(config);
    const std::string account = UsersFile::RememberedAccount(config);
    const std::string cipher = UsersFile::RememberedCipher(config);
    if (EnsurePasswordKey())
        DecipherPassword(cipher.c_str(), 42);
    CreateGuestAccount(false, [] { return 7; });

    UsersFile::Save(config, false, account.empty() ? "demo1" : account.c_str(), cipher.c_str(), true);
    win32::WaitForBackgroundWrites();
    UsersFile::Load(config, "0a1b2c3d4e5f");
}
