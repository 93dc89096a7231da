// The configuration files a user or an updater can touch, each read the way the program
// reads it: "GameClient.INI" (the client configuration and the frame settings), a plain
// configuration ("AutoPatch.ini" and its kind) and a scrambled one. The first byte picks
// the reader; every value is then read as the program's callers read them.
#include <string>

#include "foundation/ClientConfig.h"
#include "foundation/ConfigFile.h"
#include "foundation/FrameSettings.h"
#include "foundation/IniDictionary.h"
#include "foundation/Notice.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

void ReadAll(CConfigFile& config)
{
    char buffer[16];
    for (int s = 0; s < config.GetSectionCount(); ++s) {
        config.SelectSection(s);
        config.GetSectionName();
        for (int i = -1; i <= config.GetLineCount(); ++i) {
            const char* key = config.GetLineKey(i);
            config.GetLineValue(i);
            if (key == nullptr)
                continue;
            config.HasValue(key);
            config.GetString(key);
            config.GetInt(key);
            config.GetFloat(key);
            config.GetString(key, "default", buffer, sizeof buffer);
        }
    }
    for (const char* name : {"main", "Loader", "Http", "Ftp"}) {
        config.SelectSection(name);
        config.GetString("URLRoot");
        config.GetInt("FtpDownload");
    }
}

}  // namespace

TARNWICK_FUZZ_TARGET(config_files)
{
    static const std::string folder = fuzz::ScratchFolder();
    static const bool quiet = (SetNoticeHandler([](const std::string&, const std::string&) {}), true);
    (void)quiet;

    fuzz::InputReader input(data, size);
    const std::uint8_t reader = input.U8() % 3;
    const std::string path = folder + (reader == 0 ? "/GameClient.INI" : "/Settings.ini");
    fuzz::WriteFile(path, input.Rest());
    if (reader == 0) {
        CClientConfig config;
        config.Load(folder);
        CIniDictionary ini;
        if (ini.Load(path)) {
            CFrameSettings settings;
            settings.Read(ini);
            ini.GetDouble("GameFrame", "Scale", 1.0);
            ini.GetBool("GameFrame", "Sound", true);
        }
        return;
    }
    CConfigFile config;
    if (reader == 1 ? config.Load(path) : config.LoadScrambled(path))
        ReadAll(config);
}
