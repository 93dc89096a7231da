/*
 * Sets up the process-wide lobby state that the lobby fuzz targets share, all inside the scratch
 * folder. Folder maps four fixed names to subfolders of that folder. StartLobbyWorld runs once per
 * process: it points the user and program folder variables at those subfolders, writes a minimal
 * GameClient.INI, silences reports and notices, and starts the script system. ResetLobbyWorld runs
 * before each input and reloads the client configuration from that INI, so StartLobbyWorld must
 * come first.
 */
#include "tests/fuzz/LobbyWorld.h"

#include <QApplication>

#include <cstdlib>
#include <string>

#include "foundation/ClientConfig.h"
#include "foundation/DataTables.h"
#include "foundation/FrameSettings.h"
#include "foundation/Notice.h"
#include "lobby/IRoomHost.h"
#include "lobby/SelfUserRecord.h"
#include "lobby/ServerAddresses.h"
#include "lobby/logon/LogonManager.h"
#include "lobby/logon/SavedAccounts.h"
#include "lobby/logon/UsersFile.h"
#include "platform/brannic/XOREncrypt.h"
#include "platform/kavrel/MessageBox.h"
#include "platform/kavrel/SkinAttribute.h"
#include "platform/skarn/ScriptManager.h"
#include "platform/win32/AppProfile.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Report.h"
#include "tests/fuzz/FuzzSupport.h"

namespace fuzz {

namespace {

// Builds each path on its first request and caches it in a static, so the returned reference stays
// valid for the whole process; for example "data" becomes scratch + "/data".
const std::string& Folder(const char* name)
{
    static const std::string scratch = ScratchFolder();
    static std::string folders[4];
    static const char* names[4] = {"config", "documents", "data", "program"};
    for (int i = 0; i < 4; ++i) {
        if (std::string(names[i]) == name) {
            if (folders[i].empty())
                folders[i] = scratch + "/" + name;
            return folders[i];
        }
    }
    // Any name outside the four stops the process.
    std::abort();
}

}  // namespace

void StartLobbyWorld()
{
    static const bool started = [] {
        ::setenv("XDG_CONFIG_HOME", Folder("config").c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", Folder("documents").c_str(), 1);
        ::setenv("XDG_DATA_HOME", Folder("data").c_str(), 1);
        ::setenv("TARNWICK_PROGRAM_DIR", Folder("program").c_str(), 1);
        // Only the program folder is cleared here, never in ResetLobbyWorld, because it holds the
        // INI that every reset loads again.
        ClearFolder(Folder("program"));
        const std::string ini = "[GameFrame]\r\nRegPath=vmplay\r\n";
        WriteFile(Folder("program") + "/GameClient.INI", {reinterpret_cast<const std::uint8_t*>(ini.data()), ini.size()});
        win32::SetReportSink([](const char*) {});
        SetNoticeHandler([](const std::string&, const std::string&) {});
        win32::SetRegistryKey("MiravelGame", "Tarnwick");
        if (!Skarn::CScriptManager::Instance().Start())
            std::abort();
        return true;
    }();
    (void)started;
}

void ResetLobbyWorld()
{
    for (const char* name : {"config", "documents", "data"})
        ClearFolder(Folder(name));
    // Assigning a default-constructed configuration drops whatever the previous input loaded
    // before Load reads the INI again.
    CClientConfig::GetInstance() = CClientConfig();
    CClientConfig::GetInstance().Load(Folder("program"));
    CLogonManager::GetInstance().Reset();
    CLogonManager::GetInstance().SetLogonWindow(nullptr);
    GetSelfUserRecord().Clear();
    SetRememberMode(REMEMBER_UNSET);
    CXOREncrypt::SetKey(nullptr, 0);
    GetPushedServerList().Clear();
    GetFrameSettings() = CFrameSettings{};
    SetRoomLimit(5);
    SetPlatformServerAddress("127.0.0.1");
}

void UseShippedTables()
{
    static const bool loaded = [] {
        static const std::string data = win32::Utf8ToGbk(TARNWICK_DATA_DIR);  // a path of the program's text
        // Both statics outlive this call because SetDataResourceOpener is given the opener's
        // address.
        static CFolderResourceOpener resources(data + "/Res/UI");
        SetDataResourceOpener(&resources);
        SetDataTableFolder(data);
        GetSysMessageTexts().Load(1);
        return true;
    }();
    (void)loaded;
}

void StartWidgetApplication()
{
    static const bool started = [] {
        StartLobbyWorld();
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // These are static because QApplication keeps a reference to argc and uses argv for its
        // whole life.
        static int argc = 1;
        static char name[] = "fuzz_lobby";
        static char* argv[] = {name, nullptr};
        // An application made earlier in the process, such as the regression test's, is reused.
        if (QCoreApplication::instance() == nullptr)
            new QApplication(argc, argv);
        Kavrel::CSkinRecordFile skin;
        skin.Open(std::string(TARNWICK_DATA_DIR) + "/Skin");
        Kavrel::SkinAttribute().LoadSkinAttribute(skin);
        Kavrel::SetMessageBoxHook([](const Kavrel::tagMesssageBox&) { return IDOK; });
        return true;
    }();
    (void)started;
}

}  // namespace fuzz
