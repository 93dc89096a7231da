/*
 * Holds the client settings as one shared instance. Load fills it from the INI file and derives
 * the registry paths from the key word.
 */
#include "foundation/ClientConfig.h"

#include "foundation/IniDictionary.h"
#include "platform/brannic/LittleEndian.h"

#include <cstdlib>

CClientConfig& CClientConfig::GetInstance()
{
    static CClientConfig config;
    return config;
}

CClientConfig::CClientConfig()
{
    // The signature is stored low byte first, so 0x00415050 gives the bytes 0x50, 0x50, 0x41,
    // 0x00.
    for (int i = 0; i < 4; ++i)
        m_UsersImage[i] = static_cast<std::uint8_t>(kUsersSignature >> (8 * i));
}

bool CClientConfig::Load(const std::string& programFolder)
{
    m_strIniPath = programFolder.empty() ? "GameClient.INI" : programFolder + "\\GameClient.INI";

    CIniDictionary ini;
    ini.Load(m_strIniPath);

    m_strRegKeyWord = ini.GetString("GameFrame", "RegPath", "vmplay");
    m_strUserInfoKey = "Software\\" + m_strRegKeyWord + "\\GameClient\\UserInfo";
    m_strLogonServerKey = "Software\\" + m_strRegKeyWord + "\\GameClient\\LogonServer";
    m_strClientKey = "Software\\" + m_strRegKeyWord + "\\GameClient";
    m_strUserInfoValueName = "UserInfo";

    // The seventh u16 of the registration form.
    const auto mark = static_cast<std::uint16_t>(std::rand() % 20);
    LittleEndian::PutU16(m_RegisterForm.data() + 12, mark);

    m_nIdentity = ini.GetInt("REGISTER", "Identity", 0);
    m_nIncludeQQ = ini.GetInt("REGISTER", "IncludeQQ", 0);

    m_webPageOrigins.clear();
    const std::string origins = ini.GetString("WEB", "PageOrigins", "");
    // "<=" lets the entry after the last comma be read. For example, " a.com , b.com" gives
    // "a.com" and "b.com". Empty or blank entries are skipped.
    for (std::size_t start = 0; start <= origins.size();) {
        std::size_t end = origins.find(',', start);
        if (end == std::string::npos)
            end = origins.size();
        std::size_t first = origins.find_first_not_of(" \t", start);
        // The guard keeps end - 1 from wrapping below zero when a comma comes first.
        std::size_t last = origins.find_last_not_of(" \t", end == 0 ? 0 : end - 1);
        if (first != std::string::npos && first < end && last != std::string::npos && last >= first)
            m_webPageOrigins.push_back(origins.substr(first, last - first + 1));
        start = end + 1;
    }
    return true;
}
