// The global application object: process-wide state every part of the lobby reaches (the
// server address in use, the program and skin folders) and a few shared services
// (clipboard text, the boss hot key, the user's own face image). Beside it: the path
// cutter; the status-progress events live in foundation/StatusProgress.h.
#pragma once

#include "foundation/StatusProgress.h"
#include "lobby/faces/CustomFaceCache.h"
#include "lobby/SelfUserRecord.h"
#include "lobby/ServerAddresses.h"
#include "platform/win32/WinTypes.h"
#include "platform/win32/widgets/HotKeys.h"

#include <cstddef>
#include <string>

class CAppGlobals {
public:
    CAppGlobals();
    virtual ~CAppGlobals();

    // Finds the program folder (the folder of the running program file) and makes it the
    // current folder. Start runs it too; start-up runs it first of all, so that the log
    // and "GameClient.INI" are found there whatever the folder at launch.
    bool LocateProgramFolder();
    // The program file whose folder is the program folder (a native path); empty: the
    // running program's (platform/win32/Folders.h).
    void SetProgramPath(const std::string& programFile) { m_programPath = programFile; }
    // Seeds the random generator, locates the program folder, sets the skin folder.
    // Always true.
    bool Start();

    // The program folder as program text (GBK) and as the file system names it (UTF-8).
    const char* GetWorkDirectory() const { return m_szWorkDirectory.c_str(); }
    const std::string& GetNativeWorkDirectory() const { return m_nativeWorkDirectory; }
    const char* GetSkinDirectory() const { return m_szSkinDirectory.c_str(); }

    // The signed-in user's record: the lobby's one record (lobby/SelfUserRecord.h), which
    // lobby and room code reach without the shell.
    SelfUserRecord& GetSelfUserRecord() { return ::GetSelfUserRecord(); }

    // The platform's server address (lobby/ServerAddresses.h keeps it, as the log-on
    // window sets it). Keeps at most 255 bytes (never half a GBK character); returns the
    // stored text.
    const char* GetServerAddress() const { return GetPlatformServerAddress(); }
    const char* SetServerAddress(const char* address) { return SetPlatformServerAddress(address); }
    // The machine identifier of "Users.dat": 32 characters at most and a zero.
    void GetMachineID(char out[33]) const;

    // Loads the GUI image "RotatePlate:myface" from memory; false when there is none.
    bool LoadMyFaceImage(const void* data, std::size_t size) { return ::LoadMyFaceImage(data, size); }
    bool CopyTextToClipboard(const char* text);
    // `code`: low byte virtual key, high byte HOTKEYF_SHIFT 0x100, _CONTROL 0x200,
    // _ALT 0x400, _EXT 0x800 (the Windows key). True when the chord was taken.
    bool RegisterBossHotKey(HWND hWnd, int id, unsigned code);

    // A 32-bit word the constructor sets to 0x00010001, and one written by other parts.
    std::uint32_t m_dwReserved = 0x00010001;
    std::uint32_t m_dwUserWord = 0;

private:
    std::string m_szSkinDirectory;
    std::string m_szWorkDirectory;
    std::string m_nativeWorkDirectory;
    std::string m_programPath;
};

CAppGlobals& AfxGetGlobals();


// Cuts `path` at its last "\" or "/" (overwritten by a zero, leaving the folder part) and
// points `*name` at the file-name part; without a separator the text stays whole and
// `*name` points at its start. Returns `path`. Never cuts inside a GBK character.
char* CutAtLastSeparator(char* path, char** name = nullptr);
