// A lobby in a box for tests: a started script system, the user's folders (documents,
// configuration with its key store) in a temporary folder, a program folder with its
// "GameClient.INI", the client configuration loaded from it, and a fresh log-on manager
// and signed-in user record. Events named with Record() are kept as "NAME|arg1|arg2|...".
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ClientConfig.h"
#include "lobby/gamelist/GameListData.h"
#include "lobby/logon/LogonManager.h"
#include "lobby/logon/SavedAccounts.h"
#include "lobby/SelfUserRecord.h"
#include "platform/brannic/XOREncrypt.h"
#include "platform/win32/AppProfile.h"
#include "tests/lobby/EventFixture.h"
#include "tests/support/TempFolder.h"

class ScopedEnvironment {
public:
    void Set(const char* name, const std::string& value)
    {
        const char* old = std::getenv(name);
        m_saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

class LobbyFixture : public EventFixture {
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        environment.Set("XDG_CONFIG_HOME", home / "config");
        environment.Set("XDG_DOCUMENTS_DIR", home / "documents");
        win32::SetRegistryKey("MiravelGame", "Tarnwick");
        WriteIni("[GameFrame]\r\nRegPath=vmplay\r\n");
        CClientConfig::GetInstance() = CClientConfig();
        CClientConfig::GetInstance().Load(program.Path());
        CLogonManager::GetInstance().Reset();
        CLogonManager::GetInstance().SetLogonWindow(nullptr);
        GetSelfUserRecord().Clear();
        SetRememberMode(REMEMBER_UNSET);
        CXOREncrypt::SetKey(nullptr, 0);
        GetGameListData().Clear();  // the program's list: no entries of an earlier test
    }
    void TearDown() override
    {
        GetGameListData().Clear();
        EventFixture::TearDown();
    }

    void WriteIni(const std::string& text) { program.Write("GameClient.INI", text); }
    // Reloads the configuration after WriteIni.
    void ReloadConfig() { CClientConfig::GetInstance().Load(program.Path()); }

    testsupport::TempFolder home;
    testsupport::TempFolder program;
    ScopedEnvironment environment;
};
