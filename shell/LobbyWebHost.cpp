/*
 * Implements the lobby's web-binding host by forwarding each call: web log-on to the log-on
 * manager, the signed-in user to the self-user record, the clipboard to the app globals, links to
 * the Win32 URL opener, and the time to the C clock.
 */
#include "shell/LobbyWebHost.h"

#include "lobby/logon/LogonManager.h"
#include "lobby/SelfUserRecord.h"
#include "platform/win32/Process.h"
#include "shell/AppGlobals.h"

#include <cstring>
#include <ctime>

void CLobbyWebHost::SetWebLogon(const std::string& account, const std::string& token)
{
    CLogonManager::GetInstance().SetWebLogon(account, token);
}

void CLobbyWebHost::ClearWebAccount()
{
    CLogonManager::GetInstance().ClearWebAccount();
}

CWebUser CLobbyWebHost::GetSignedInUser()
{
    const SelfUserRecord& record = GetSelfUserRecord();
    CWebUser user;
    user.userId = record.dwUserID;
    // strnlen caps each copy at the array's size, so a field that fills its array with no
    // terminating zero still gives a bounded string.
    user.account.assign(record.szAccounts, strnlen(record.szAccounts, sizeof record.szAccounts));
    user.passToken.assign(record.szPassToken, strnlen(record.szPassToken, sizeof record.szPassToken));
    return user;
}

void CLobbyWebHost::CopyToClipboard(const char* text)
{
    AfxGetGlobals().CopyTextToClipboard(text);
}

bool CLobbyWebHost::OpenInBrowser(const char* url)
{
    return win32::OpenUrl(url);
}

std::int64_t CLobbyWebHost::CurrentTime()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

CLobbyWebHost& GetLobbyWebHost()
{
    static CLobbyWebHost host;
    return host;
}
