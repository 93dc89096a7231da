/*
 * Holds the process-wide application object and a path helper. The one CAppGlobals comes from
 * AfxGetGlobals. Start seeds both random generators with the same time, locates the program folder
 * (stored in GBK and native spelling and made current), and derives the skin folder from the GBK
 * one. The other methods hand off to the platform's clipboard, hot-key and machine-identifier
 * services.
 */
#include "shell/AppGlobals.h"

#include "foundation/ClientConfig.h"
#include "lobby/logon/UsersFile.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/CrtRand.h"
#include "platform/win32/Folders.h"
#include "platform/win32/widgets/Clipboard.h"
#include "platform/win32/widgets/HotKeys.h"
#include "shell/MainFrame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <unistd.h>

CAppGlobals::CAppGlobals()
{
    // Made first, so the record outlives this object (statics end in reverse order).
    ::GetSelfUserRecord();
}

CAppGlobals::~CAppGlobals() = default;

bool CAppGlobals::LocateProgramFolder()
{
    std::string folder;
    if (!m_programPath.empty()) {
        std::size_t slash = m_programPath.rfind('/');
        // "/opt/game/client" gives "/opt/game", and a bare file name gives "."; "/client" gives an
        // empty folder, so the method returns false.
        folder = slash == std::string::npos ? std::string(".") : m_programPath.substr(0, slash);
    } else {
        folder = win32::ProgramFolderPath();
    }
    if (folder.empty())
        return false;
    m_nativeWorkDirectory = folder;
    m_szWorkDirectory = win32::Utf8ToGbk(folder);
    // Both folder strings are stored before chdir, so they hold even when changing folder fails.
    return chdir(folder.c_str()) == 0;
}

bool CAppGlobals::Start()
{
    const auto seed = static_cast<unsigned>(std::time(nullptr));
    std::srand(seed);
    win32::CrtSrand(seed);  // the drawing effects' generator
    LocateProgramFolder();
    // Joined with "/" to the GBK program folder; Start does not check whether locating the folder
    // succeeded.
    m_szSkinDirectory = m_szWorkDirectory + "/Skin";
    return true;
}

void CAppGlobals::GetMachineID(char out[33]) const
{
    UsersFile::GetMachineID(CClientConfig::GetInstance(), out);
}

bool CAppGlobals::CopyTextToClipboard(const char* text)
{
    return win32::SetClipboardText(text ? text : "");
}

bool CAppGlobals::RegisterBossHotKey(HWND hWnd, int id, unsigned code)
{
    UINT modifiers = 0, key = 0;
    // Splits the packed code into modifiers and a virtual key; for example, 0x0241 gives Control
    // with key 0x41.
    HotKeyCodeToChord(code, modifiers, key);
    return RegisterHotKey(hWnd, id, modifiers, key) == TRUE;
}

CAppGlobals& AfxGetGlobals()
{
    // One object for the process, built on the first call.
    static CAppGlobals globals;
    return globals;
}

char* CutAtLastSeparator(char* path, char** name)
{
    if (!path)
        return path;
    char* last = nullptr;
    for (char* p = path; *p; ++p) {
        // p[1] must be nonzero, so a lead byte at the very end does not skip past the terminator.
        if (win32::IsGbkLeadByte(static_cast<unsigned char>(*p)) && p[1]) {
            ++p;  // a trail byte may be 0x5C and is not a separator
            continue;
        }
        if (*p == '\\' || *p == '/')
            last = p;
    }
    // "a\b\c.txt" becomes "a\b", with *name pointing at "c.txt".
    if (last) {
        *last = '\0';
        if (name)
            *name = last + 1;
    } else if (name) {
        *name = path;
    }
    return path;
}
