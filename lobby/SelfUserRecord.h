// The signed-in user's record: identities, score figures, level, flags and the profile
// texts the log-on server sends. There is exactly one, for the whole process: the log-on
// reply fills it, the lobby service, the bank and the rooms read it and update single
// fields, log-out clears it. docs/lobby/records.md maps every field to the messages and
// script functions that fill or read it.
//
// Where it lives: the shell's global application object hands it out
// (CAppGlobals::GetSelfUserRecord), but the record itself is the lobby's data, so lobby and
// room code reach the same object through GetSelfUserRecord() below without including
// shell/. GUI thread only.
//
// Texts are NUL-ended GBK within their arrays. A user id of 0 means nobody is logged on.
#pragma once

#include <cstdint>

struct SelfUserRecord {
    // Score figures, in the order the record keeps them (the log-on reply sends the
    // second figure first).
    std::int64_t lGold = 0;      // first figure: the account gold
    std::int64_t lIngot = 0;     // second figure: the ingots
    std::int64_t lBankGold = 0;  // third figure: the bank gold
    std::int64_t lFourth = 0;    // fourth value, carried from the log-on reply

    std::uint32_t dwUserID = 0;   // account id; key of the saved account and LastUserID
    std::uint32_t dwGameID = 0;   // the public numeric id shown to players
    std::uint32_t dwFaceKey = 0;  // with the user id, the key of the custom face
    // Not filled by the log-on reply. The account attribute (returned by the script's
    // account-attribute query) is the word a room's log-on sets from the user's master
    // right; the next word is set from the user's own right.
    std::uint32_t dwMasterRight = 0;
    std::uint32_t dwUserRight = 0;

    std::int64_t tMemberExpiry = 0;  // seconds since 1970; shown when cbMemberOrder != 0
    std::uint32_t dwExperience = 0;
    std::uint16_t wFaceID = 0;  // kCustomFace: the user's own picture
    std::uint16_t wStatus = 0;  // the kStatus... bits
    std::uint8_t cbMemberOrder = 0;
    std::uint16_t wLevel = 0;  // the level table is looked up with wLevel + 1
    std::uint16_t wSignInDays = 0;
    std::uint16_t wReplyWord = 0;  // carried from the log-on reply

    // Texts sent by the log-on reply as packet fields (the field type in brackets).
    char szAccounts[32] = {};      // [3] the account as the server knows it
    char szNickName[32] = {};      // [13]
    char szPassToken[42] = {};     // [4] the server's pass token
    char szBankPassword[42] = {};  // [25] the bank-password digest
    char szText301[32] = {};       // [301]
    char szText9[32] = {};         // [9]
    char szText15[32] = {};        // [15] trimmed
    char szText16[32] = {};        // [16] trimmed
    char szText17[32] = {};        // [17] trimmed
    char szText18[128] = {};       // [18] trimmed
    char szText20[32] = {};        // [20] trimmed
    char szText19[32] = {};        // [19] trimmed
    char szText21[32] = {};        // [21] trimmed
    char szText22[32] = {};        // [22] trimmed
    char szIdentity[32] = {};      // [23] the identity-card text
    char szAgent[32] = {};         // [24] the agent text

    // Kept by the client, never sent by the log-on reply.
    char szPassword[42] = {};         // the log-on password digest (as sent at log-on)
    char szUnderWrite[32] = {};       // the signature, once the user saved one (25/28)
    char szProtectQuestion[32] = {};  // the password-protection texts, after a change
    char szProtectAnswer[32] = {};

    static constexpr std::uint16_t kCustomFace = 0xFFFF;
    static constexpr std::uint16_t kStatusHideInfo = 0x0001;  // pushed negated by the basic-info query
    static constexpr std::uint16_t kStatusGuest = 0x0002;     // guest account: no bank
    // Machine-binding rights: 0x4 bound to this machine; 0x8, 0x40 and 0x100 further
    // binding states, reported with "BINDMAC_STATE_CHANGE" and "SHOW_IPPROMPT".
    static constexpr std::uint16_t kStatusMachineBound = 0x0004;
    static constexpr std::uint16_t kStatusBind8 = 0x0008;
    static constexpr std::uint16_t kStatusMaster = 0x0010;  // game master; kept only with MasterApp
    static constexpr std::uint16_t kStatusBind40 = 0x0040;
    static constexpr std::uint16_t kStatusBind100 = 0x0100;

    // Zeroes every field (log-out, the lobby-upgrade path).
    void Clear() { *this = SelfUserRecord{}; }
    bool IsLoggedOn() const { return dwUserID != 0; }
    bool IsGuest() const { return (wStatus & kStatusGuest) != 0; }
};

// The one record of the process.
SelfUserRecord& GetSelfUserRecord();
