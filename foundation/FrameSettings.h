// The lobby's settings from "GameClient.INI" that the main frame reads when it is created,
// with their defaults. They are process-wide: the frame reads them once, and lobby, room
// and shell code read them from here. Every key is in the section GameFrame unless named.
#pragma once

#include <cstdint>
#include <string>

class CIniDictionary;

struct CFrameSettings {
    static constexpr int kDefaultFrameWidth = 1024;
    static constexpr int kLobbyPortBase = 9920;

    std::string m_strUserPrivate = "vmplay";  // [PLAZA] UserPrivate: the user folder's name
    int m_nUserFaceWidth = 100;
    int m_nUserFaceHeight = 100;
    int m_nMainButton = 65535;
    int m_nEnableMaxWindow = 1;  // maximising allowed when non-zero
    bool m_bNoTableLobby = false;  // NoTableLobby above 0
    int m_nFloatDividend = 1;    // shown scores are divided by it when above 1
    int m_nChatNeedProp = 1;
    int m_nDefaultFrameWidth = kDefaultFrameWidth;
    int m_nUserFaceType = 0;
    int m_nGameHistory = 0;
    int m_nShowInOutMessage = 0;
    int m_nEnableTableAnimate = 0;
    int m_nGmShowNormal = 0;
    int m_nSendRevenue = 0;
    int m_nHideMatchUser = 0;
    int m_nMasterApp = 0;
    int m_nAutoConnect = 0;
    int m_nSkinID = 0;
    int m_nMaxHistoryItem = 3;
    int m_nShowRealUser = 0;
    int m_nOvikLobby = 0;
    int m_nInitMaxWindow = 1;
    int m_nSuccessLogonServer = 0;
    int m_nSuccessLogonServerType = 0;
    int m_nDiffuseColor = -1;
    int m_nAmbientColor = 0;
    int m_nDiffuseAlpha = 255;
    std::string m_strGlobalReplace;  // [PLAZA] GlobalReplace: "from,to"
    int m_nSound = -1;               // bit 0 background music, bit 1 other sounds

    // [PROPERTY] ServerPort and ServerPortCount: the lobby server's first port and how many
    // ports follow it (1 to 3). The platform's servers listen on 9920, 9921 and 9922; a
    // test server on one port of its own is named here.
    int m_nLobbyPortBase = kLobbyPortBase;
    int m_nLobbyPortCount = 3;

    // The divisor of money figures shown to the scripts: FloatDividend, with values below 1
    // taken as 1 (never a division by 0).
    int FloatDividend() const { return m_nFloatDividend > 1 ? m_nFloatDividend : 1; }

    // Reads every setting in the order of the table above; missing keys (or a dictionary
    // that did not load) keep their defaults.
    void Read(const CIniDictionary& ini);

    // The GUI's global colours: the diffuse colour with DiffuseAlpha in its top byte, and
    // the ambient colour.
    std::uint32_t DiffuseArgb() const;
    std::uint32_t AmbientRgb() const { return static_cast<std::uint32_t>(m_nAmbientColor); }
    // The text replaced in every GUI text and its replacement, split at the first comma;
    // false when the setting is empty or holds no comma.
    bool SplitGlobalReplace(std::string& from, std::string& to) const;
};

CFrameSettings& GetFrameSettings();
