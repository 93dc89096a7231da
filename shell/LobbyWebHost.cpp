#include "shell/LobbyWebHost.h"

#include "platform/win32/Process.h"
#include "shell/AppGlobals.h"

#include <ctime>

void CLobbyWebHost::SetWebLogon(const std::string& account, const std::string& token)
{
    m_webAccount = account;
    m_webToken = token;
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
