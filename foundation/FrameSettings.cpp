/*
 * Loads the process-wide lobby settings from an INI dictionary and derives the few values the GUI
 * needs from them. Read fills every field from fixed sections and keys, using the struct's own
 * defaults as fallbacks. DiffuseArgb and SplitGlobalReplace compute only from the stored fields.
 * GetFrameSettings hands out the one shared instance, which is created on its first call.
 */
#include "foundation/FrameSettings.h"

#include "foundation/IniDictionary.h"

#include <algorithm>

namespace {

// Texts are read as iniparser gives them, up to 1023 bytes.
std::string Text(const CIniDictionary& ini, const char* section, const char* key, const char* fallback)
{
    std::string value = ini.GetString(section, key, fallback);
    // Longer values are cut to their first 1023 bytes.
    if (value.size() > 1023)
        value.resize(1023);
    return value;
}

}  // namespace

void CFrameSettings::Read(const CIniDictionary& ini)
{
    *this = CFrameSettings{};
    m_strUserPrivate = Text(ini, "PLAZA", "UserPrivate", "vmplay");
    const char* frame = "GameFrame";
    m_nUserFaceWidth = ini.GetInt(frame, "UserFaceWidth", 100);
    m_nUserFaceHeight = ini.GetInt(frame, "UserFaceHeight", 100);
    m_nMainButton = ini.GetInt(frame, "MainButton", 65535);
    m_nEnableMaxWindow = ini.GetInt(frame, "EnableMaxWindow", 1);
    m_bNoTableLobby = ini.GetInt(frame, "NoTableLobby", 0) > 0;
    m_nFloatDividend = ini.GetInt(frame, "FloatDividend", 1);
    m_nChatNeedProp = ini.GetInt(frame, "ChatNeedProp", 1);
    m_nDefaultFrameWidth = ini.GetInt(frame, "DefaultFrameWidth", kDefaultFrameWidth);
    m_nUserFaceType = ini.GetInt(frame, "UserFaceType", 0);
    m_nGameHistory = ini.GetInt(frame, "GameHistory", 0);
    m_nShowInOutMessage = ini.GetInt(frame, "ShowInOutMessage", 0);
    m_nEnableTableAnimate = ini.GetInt(frame, "EnableTableAnimate", 0);
    m_nGmShowNormal = ini.GetInt(frame, "GmShowNormal", 0);
    m_nSendRevenue = ini.GetInt(frame, "SendRevenue", 0);
    m_nHideMatchUser = ini.GetInt(frame, "HideMatchUser", 0);
    m_nMasterApp = ini.GetInt(frame, "MasterApp", 0);
    m_nAutoConnect = ini.GetInt(frame, "AutoConnect", 0);
    m_nSkinID = ini.GetInt(frame, "SkinID", 0);
    m_nMaxHistoryItem = ini.GetInt(frame, "MaxHistoryItem", 3);
    m_nShowRealUser = ini.GetInt(frame, "ShowRealUser", 0);
    m_nOvikLobby = ini.GetInt(frame, "OvikLobby", 0);
    m_nInitMaxWindow = ini.GetInt(frame, "InitMaxWindow", 1);
    m_nSuccessLogonServer = ini.GetInt(frame, "SuccessLogonServer", 0);
    m_nSuccessLogonServerType = ini.GetInt(frame, "SuccessLogonServerType", 0);
    m_nDiffuseColor = ini.GetInt(frame, "DiffuseColor", -1);
    m_nAmbientColor = ini.GetInt(frame, "AmbientColor", 0);
    m_nDiffuseAlpha = ini.GetInt(frame, "DiffuseAlpha", 255);
    m_strGlobalReplace = Text(ini, "PLAZA", "GlobalReplace", "");
    m_nSound = ini.GetInt(frame, "Sound", -1);
    m_nLobbyPortBase = ini.GetInt("PROPERTY", "ServerPort", kLobbyPortBase);
    // The upper bound leaves room for the two ports that can follow the base: a base of 65533 with
    // a count of 3 uses 65533 to 65535. Any value outside 1 to 65533 falls back to 9920.
    if (m_nLobbyPortBase < 1 || m_nLobbyPortBase > 65533)
        m_nLobbyPortBase = kLobbyPortBase;
    // Counts outside 1 to 3 are pulled to the nearer end: 0 gives 1 and 5 gives 3.
    m_nLobbyPortCount = std::clamp(ini.GetInt("PROPERTY", "ServerPortCount", 3), 1, 3);
}

std::uint32_t CFrameSettings::DiffuseArgb() const
{
    // The colour keeps its low 24 bits and the alpha fills the top byte. With the defaults -1 and
    // 255 this gives 0x00FFFFFF | 0xFF000000 = 0xFFFFFFFF. Alpha bits above the eighth are shifted
    // out of the 32-bit result.
    return (static_cast<std::uint32_t>(m_nDiffuseColor) & 0x00FFFFFFu) | (static_cast<std::uint32_t>(m_nDiffuseAlpha) << 24);
}

bool CFrameSettings::SplitGlobalReplace(std::string& from, std::string& to) const
{
    const std::size_t comma = m_strGlobalReplace.find(',');
    // The split is at the first comma: "a,b,c" gives "a" and "b,c", and ",x" gives an empty search
    // text and returns true.
    if (m_strGlobalReplace.empty() || comma == std::string::npos)
        return false;
    from = m_strGlobalReplace.substr(0, comma);
    to = m_strGlobalReplace.substr(comma + 1);
    return true;
}

CFrameSettings& GetFrameSettings()
{
    static CFrameSettings settings;
    return settings;
}
