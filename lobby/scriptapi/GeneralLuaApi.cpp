/*
 * Implements the lobby's general script functions and publishes them as a table of name and
 * function rows that the lobby registers with the script state. Most functions read the main frame
 * link, the signed-in user's record or the lobby service, then push their results onto the Lua
 * stack and return how many they pushed. A function pushes nothing when the frame, table row or
 * setting it needs is absent. The marquee queue and the machine-identifier source are static state
 * shared across calls. RemoveReservedEmoticons and SetScriptMachineId are also reachable from
 * outside the script table.
 */
#include "lobby/scriptapi/GeneralLuaApi.h"

#include "foundation/ClientConfig.h"
#include "foundation/DataTables.h"
#include "foundation/FrameSettings.h"
#include "foundation/GameOption.h"
#include "foundation/Notice.h"
#include "foundation/SignedUrl.h"
#include "foundation/StringHelpers.h"
#include "lobby/IRoomHost.h"
#include "lobby/service/LobbyService.h"
#include "lobby/service/LobbyServiceInternal.h"
#include "lobby/MainFrameLink.h"
#include "lobby/SelfUserRecord.h"
#include "lobby/logon/UsersFile.h"
#include "platform/kavrel/CommonDialogs.h"
#include "platform/kavrel/DialogsAside.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/SkarnAnimation.h"
#include "platform/skarn/UIGroupInterface.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Process.h"
#include "platform/win32/Profile.h"
#include "platform/win32/Window.h"
#include "platform/win32/widgets/Clipboard.h"
#include "platform/win32/widgets/FrameWidget.h"

#include <cinttypes>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <string_view>

using LuaPlus::LuaStack;
using LuaPlus::LuaState;

namespace {

// The buffer holds the terminating zero, so a value read through it keeps at most 259 characters.
constexpr std::size_t kConfigTextSize = 260;    // GetConfigFileString: at most 259 characters
constexpr std::size_t kSignedUrlLimit = 1023;
constexpr std::size_t kPayUrlLimit = 255;
constexpr std::size_t kMarqueeBacklog = 100;
constexpr int kReservedEmoticonPage = 100;

// Holds the replacement set by SetScriptMachineId; it is empty until then, and MachineId tests it
// on each call.
std::function<std::string()>& MachineIdSource()
{
    static std::function<std::string()> source;
    return source;
}

// Gives the identifier used to sign the phone-verification address.
std::string MachineId()
{
    // A replacement's text is cut to 32 characters so it matches the stored identifier's length.
    if (MachineIdSource())
        return MachineIdSource()().substr(0, 32);
    // The 33rd byte is the terminator, so the zero-filled buffer always ends the text even if
    // nothing is written.
    char machineId[33] = {};
    UsersFile::GetMachineID(CClientConfig::GetInstance(), machineId);
    return machineId;
}

// The texts waiting for the scrolling marquee; the front one is being shown.
std::deque<std::string>& Marquee()
{
    static std::deque<std::string> queue;
    return queue;
}

// A value of "GameClient.INI" as the main frame read it; nothing without a main frame.
std::optional<std::string> FrameConfig(const char* section, const char* key, std::size_t size = kSignedUrlLimit + 1)
{
    // Reads through the frame rather than the file directly, so the value is the one the frame
    // already holds.
    IMainFrameLink* frame = GetMainFrameLink();
    if (frame == nullptr)
        return std::nullopt;
    // The buffer starts as `size` zero bytes, with an empty default, and is then cut at the first
    // zero. With the default size of 1024, the value keeps at most 1023 characters.
    std::string value(size, '\0');
    frame->GetConfigString(section, key, "", value.data(), static_cast<std::uint32_t>(size));
    value.resize(std::char_traits<char>::length(value.c_str()));
    return value;
}

// The address for the log: every secret it carries written as "***".
std::string Masked(std::string url, std::initializer_list<std::string_view> secrets)
{
    // Each occurrence of each non-empty secret becomes "***". An empty secret is skipped, since it
    // would match at every position.
    for (std::string_view secret : secrets) {
        if (secret.empty())
            continue;
        // The next search starts just past the inserted "***", so the mask itself is never
        // searched again.
        for (std::size_t at = url.find(secret); at != std::string::npos; at = url.find(secret, at + 3))
            url.replace(at, secret.size(), "***");
    }
    return url;
}

// Logs only the caller's name, not the address, because the address may carry signed values.
void OpenPage(const char* what, const std::string& url)
{
    if (!win32::OpenUrl(url.c_str()))
        Skarn::Logger::Instance().LogFormat("%s: not opened (only http and https addresses open)", what);
}

// Copies the string argument into the fixed array using the array's full size, so text that is too
// long is cut to fit.
template <std::size_t N>
void CopyArg(char (&field)[N], const LuaStack& args, int index)
{
    SafeStrCopy(field, args[index].GetString(), N);
}

// --- the frame window

int Alert(LuaState* state)
{
    if (GetMainFrameLink() != nullptr)
        ShowNotice(LuaStack(state)[1].GetString(), "Notice");
    return 0;
}

int CloseTarnwick(LuaState* /*state*/)
{
    if (IMainFrameLink* frame = GetMainFrameLink())
        frame->CloseFrame();
    return 0;
}

// Pushes nothing when there is no frame, so the script receives nil rather than false.
int IsFrameMaxSized(LuaState* state)
{
    IMainFrameLink* frame = GetMainFrameLink();
    if (frame == nullptr)
        return 0;
    state->PushBoolean(frame->IsMaxSized());
    return 1;
}

// A box of the frame waits for the user (true) or none does any longer (false): the
// program's dialogs step aside meanwhile, and the frame comes to the front with the
// keyboard.
int StepDialogsAside(LuaState* state)
{
    const bool aside = LuaStack(state)[1].GetBoolean();
    Kavrel::SetDialogsAside(aside);
    IMainFrameLink* frame = GetMainFrameLink();
    // Only stepping aside raises the frame; clearing the flag leaves the window order as it is.
    if (aside && frame != nullptr)
        if (win32::FrameWidget* widget = win32::FrameWidgetFromHandle(frame->GetMainWindow()))
            widget->BringToFront();
    return 0;
}

int MinMaxRoom(LuaState* state)
{
    IMainFrameLink* frame = GetMainFrameLink();
    if (frame == nullptr)
        return 0;
    // The maximised state is read before any change, and both branches base their choice on it.
    const bool maxSized = frame->IsMaxSized();
    // A true argument toggles between maximised and restored. A false argument minimises the
    // frame, or brings a minimised frame back.
    if (LuaStack(state)[1].GetBoolean()) {
        maxSized ? frame->RestoreFrame() : frame->MaximizeFrame();
    } else if (!::IsIconic(frame->GetMainWindow())) {
        frame->MinimizeFrame();
    } else {
        // Back to the size it had before it was minimised.
        maxSized ? frame->MaximizeFrame() : frame->RestoreFrame();
    }
    return 0;
}

int StartGame(LuaState* /*state*/)
{
    return 0;
}

// --- tables

int GetSystemErrorString(LuaState* state)
{
    // Column 1 holds the message, so a table with fewer than two columns is treated as having no
    // row.
    const CDBCFile& table = GetSystemErrorMessageTable();
    const DBCCell* row = table.GetColumnCount() >= 2 ? table.FindByKey(LuaStack(state)[1].GetInteger()) : nullptr;
    if (row == nullptr)
        return 0;
    state->PushString(row[1].pString);
    return 1;
}

int GetGameHelpShortDes(LuaState* state)
{
    const CDBCFile& table = GetGameKindHelpTable();
    // Pushes columns 1 and 2 of the game kind's row, so the table needs at least three columns.
    const DBCCell* row = table.GetColumnCount() >= 3 ? table.FindByKey(LuaStack(state)[1].GetInteger()) : nullptr;
    if (row == nullptr)
        return 0;
    state->PushString(row[1].pString);
    state->PushString(row[2].pString);
    return 2;
}

int GetGoldTitle(LuaState* state)
{
    // Reads the amount as 64 bits so that large gold sums are compared without being cut.
    const std::int64_t amount = ArgInt64(LuaStack(state), 1);
    const CGoldTitleTable& table = GetGoldTitleTable();
    const std::int32_t count = table.GetRecordCount();
    if (count == 0)
        return 0;
    const DBCCell* title = table.GetRecord(0);
    // Scans from the last row down and takes the first row whose threshold in column 0 is at most
    // the amount. For example, with thresholds 0, 1000 and 5000, an amount of 2500 gets the 1000
    // row. When no row qualifies, row 0's title is used.
    for (std::int32_t row = count - 1; row >= 0; --row) {
        const DBCCell* record = table.GetRecord(row);
        if (record != nullptr && record[0].nValue <= amount) {
            title = record;
            break;
        }
    }
    state->PushString(title[1].pString);
    return 1;
}

// --- web pages

int OpenWeb(LuaState* state)
{
    // The argument is a key in the [PLAZA] section of the client INI file, not an address. An
    // empty value opens nothing.
    char url[kSignedUrlLimit + 1] = {};
    win32::GetPrivateProfileStringA("PLAZA", LuaStack(state)[1].GetString(), "", url, sizeof url,
                                    ClientIniPath().c_str());
    if (url[0] != '\0')
        OpenPage("OpenWeb", url);
    return 0;
}

int WebBrowse(LuaState* state)
{
    OpenPage("WebBrowse", LuaStack(state)[1].GetString());
    return 0;
}

int OpenPayWeb(LuaState* /*state*/)
{
    // The CHARGE pattern is filled with the user ID and account name and must format within 255
    // characters.
    const std::optional<std::string> pattern = FrameConfig("PLAZA", "CHARGE");
    if (!pattern)
        return 0;
    const SelfUserRecord& self = GetSelfUserRecord();
    std::string url;
    if (!FormatUrlPattern(*pattern, {CUrlValue::UInt32(self.dwUserID), CUrlValue::Text(self.szAccounts)}, kPayUrlLimit,
                          url)) {
        Skarn::Logger::Instance().LogMsg("OpenPayWeb: the address format of [PLAZA] CHARGE is refused");
        return 0;
    }
    OpenPage("OpenPayWeb", url);
    return 0;
}

// Pushes the TUI pattern filled with the game ID. It pushes nothing when the frame, the pattern or
// the formatting fails.
int GetTuiWeb(LuaState* state)
{
    const std::optional<std::string> pattern = FrameConfig("PLAZA", "TUI");
    std::string url;
    if (!pattern ||
        !FormatUrlPattern(*pattern, {CUrlValue::UInt32(GetSelfUserRecord().dwGameID)}, kSignedUrlLimit, url))
        return 0;
    state->PushString(url.c_str());
    return 1;
}

// --- signed service addresses

int UserService(LuaState* state)
{
    // The service number selects the key UserService<n> in [PLAZA]; for example, 3 reads
    // "UserService3".
    const int service = LuaStack(state)[1].GetInteger();
    const std::optional<std::string> pattern = FrameConfig("PLAZA", ("UserService" + std::to_string(service)).c_str());
    if (!pattern)
        return 0;
    const SelfUserRecord& self = GetSelfUserRecord();
    const std::int64_t now = ScriptWallTime();
    const std::string_view token = self.szPassToken;
    // The signature covers the user ID, pass token, service number and current time, and the same
    // four values fill the pattern ahead of it.
    const std::string signature = SignWebQuery(self.dwUserID, token, service, now);
    std::string url;
    if (!FormatUrlPattern(*pattern,
                          {CUrlValue::UInt32(self.dwUserID), CUrlValue::Text(token), CUrlValue::Int32(service),
                           CUrlValue::Int64(now), CUrlValue::Text(signature)},
                          kSignedUrlLimit, url)) {
        Skarn::Logger::Instance().LogFormat("UserService(%d): the address format is refused", service);
        return 0;
    }
    // The logged copy has the token and signature masked; the script still receives the full
    // address.
    Skarn::Logger::Instance().LogFormat("UserService(%d): %s", service, Masked(url, {token, signature}).c_str());
    state->PushString(url.c_str());
    return 1;
}

int GetPhoneVerifyURL(LuaState* state)
{
    LuaStack args(state);
    const int number = args[1].GetInteger();
    const std::optional<std::string> pattern = FrameConfig("PLAZA", "PhoneVerify");
    if (!pattern)
        return 0;
    const std::int64_t now = ScriptWallTime();
    // The password is sent only as its MD5 digest, and that digest is also masked in the log.
    const std::string passwordDigest = Md5Text(args[2].GetString());
    const std::string machineId = MachineId();
    std::string signedText;
    // Builds the signed text from the number, digest, machine ID, time and sign key. Only its MD5
    // digest goes into the address.
    FormatUrlPattern("%d%s%s%lld%s",
                     {CUrlValue::Int32(number), CUrlValue::Text(passwordDigest), CUrlValue::Text(machineId),
                      CUrlValue::Int64(now), CUrlValue::Text(kWebSignKey)},
                     kSignedUrlLimit, signedText);
    const std::string signature = Md5Text(signedText);
    std::string url;
    if (!FormatUrlPattern(*pattern,
                          {CUrlValue::Int32(number), CUrlValue::Text(passwordDigest), CUrlValue::Text(machineId),
                           CUrlValue::Int64(now), CUrlValue::Text(signature)},
                          kSignedUrlLimit, url)) {
        Skarn::Logger::Instance().LogMsg("GetPhoneVerifyURL: the address format is refused");
        return 0;
    }
    Skarn::Logger::Instance().LogFormat("GetPhoneVerifyURL: %s", Masked(url, {passwordDigest, signature}).c_str());
    state->PushString(url.c_str());
    return 1;
}

// --- chat, boards and the marquee

int SendChatMsg(LuaState* state)
{
    // Reserved emoticon codes are removed before the line is sent.
    ScriptLobbyService().SendChatMessage(RemoveReservedEmoticons(LuaStack(state)[1].GetString()).c_str());
    return 0;
}

// A lobby-service request that needs the main frame.
template <bool (CLobbyService::*Request)()>
int FrameRequest(LuaState* /*state*/)
{
    // Without a main frame the request is not made, and the function returns nothing either way.
    if (GetMainFrameLink() != nullptr)
        (ScriptLobbyService().*Request)();
    return 0;
}

int ResizeAdBrower(LuaState* /*state*/)
{
    return 0;
}

// Only the first queued text triggers the show event. Later texts wait until the script asks for
// the next one.
int PushScrollMarquee(LuaState* state)
{
    std::deque<std::string>& queue = Marquee();
    queue.emplace_back(LuaStack(state)[1].GetString());
    if (queue.size() == 1)
        Skarn::CUIGroupInterface::Instance().FireUiEvent("SHOW_SCROLL_MARQUEE", queue.front().c_str());
    return 0;
}

// Drops the text just shown, trims the backlog to the newest 100, and pushes the new front. For
// example, 150 queued texts become 149, then 100. An empty queue pushes nothing.
int GetNextScrollMarquee(LuaState* state)
{
    std::deque<std::string>& queue = Marquee();
    if (!queue.empty())
        queue.pop_front();
    while (queue.size() > kMarqueeBacklog)
        queue.pop_front();
    if (queue.empty())
        return 0;
    state->PushString(queue.front().c_str());
    return 1;
}

// --- seat rules

CGameOption* SeatRules()
{
    // All seat-rule functions read and write this one option object.
    return FindGameOption(100, "Varrow");
}

int GetUserRuleParam(LuaState* state)
{
    const CGameOption* rules = SeatRules();
    if (rules == nullptr)
        return 0;
    // Pushes eight values. The sixth is the global auto-hide server list flag, which is not part
    // of the rules.
    state->PushBoolean(rules->m_bLimitScore);
    state->PushInteger(rules->m_lMaxScore);
    state->PushInteger(rules->m_lLessScore);
    state->PushBoolean(rules->m_bLimitFlee);
    state->PushInteger(rules->m_wFleeRate);
    state->PushBoolean(GetGlobalOption().m_bAutoHideServerList);
    state->PushBoolean(rules->m_bPassword);
    state->PushString(rules->m_szPassword);
    return 8;
}

int SaveUserRuleParam(LuaState* state)
{
    LuaStack args(state);
    CGameOption* rules = SeatRules();
    if (rules == nullptr)
        return 0;
    rules->m_bLimitScore = args[1].GetBoolean();
    rules->m_lMaxScore = args[2].GetInteger();
    rules->m_lLessScore = args[3].GetInteger();
    rules->m_bLimitFlee = args[4].GetBoolean();
    // Only the low 16 bits of the flee rate are kept.
    rules->m_wFleeRate = static_cast<std::uint16_t>(args[5].GetInteger());
    GetGlobalOption().m_bAutoHideServerList = args[6].GetBoolean();
    rules->m_bPassword = args[7].GetBoolean();
    CopyArg(rules->m_szPassword, args, 8);
    // The changed rules are written straight to their file in the user folder.
    rules->Save(GetGlobalOption().GetUserFolder() + rules->m_strFileName);
    return 0;
}

int SendUserRule(LuaState* state)
{
    LuaStack args(state);
    IRoomHost* host = GetRoomHost();
    // Arguments 1 and 2 are the room's kind ID and server ID, each cut to 16 bits. An unknown room
    // is ignored.
    IGameRoom* room = host != nullptr ? host->FindRoom(static_cast<std::uint16_t>(args[1].GetInteger()),
                                                       static_cast<std::uint16_t>(args[2].GetInteger()))
                                      : nullptr;
    if (room != nullptr)
        room->SendUserRuleIfLoggedOn();
    return 0;
}

// --- the signed-in user

int GetMyBasicInfo(LuaState* state)
{
    const SelfUserRecord& self = GetSelfUserRecord();
    state->PushNumber(self.dwGameID);
    for (const char* text : {self.szAccounts, self.szNickName, self.szText17, self.szText16})
        state->PushString(text);
    // The fifth value is 1 when the hide-info bit is clear, meaning the information is shown.
    state->PushInteger((self.wStatus & SelfUserRecord::kStatusHideInfo) == 0 ? 1 : 0);
    for (const char* text : {self.szText21, self.szText22, self.szText20, self.szText18, self.szText15, self.szText19,
                             self.szIdentity, self.szText9})
        state->PushString(text);
    return 14;
}

int GetMyAgent(LuaState* state)
{
    state->PushString(GetSelfUserRecord().szAgent);
    return 1;
}

int GetMyAccountAttri(LuaState* state)
{
    const SelfUserRecord& self = GetSelfUserRecord();
    state->PushBoolean((self.wStatus & SelfUserRecord::kStatusGuest) != 0);
    state->PushBoolean((self.wStatus & SelfUserRecord::kStatusMaster) != 0);
    state->PushNumber(self.dwMasterRight);
    state->PushNumber(self.dwUserID);
    return 4;
}

int GetMyTotalScore(LuaState* state)
{
    const SelfUserRecord& self = GetSelfUserRecord();
    // Two 64-bit figures: their sum needs 65 bits at most.
    const __int128 total = static_cast<__int128>(self.lGold) + self.lBankGold;
    const int dividend = GetFrameSettings().m_nFloatDividend;
    char text[64];
    // With a divider of 2 or more, the total is shown with two decimals; for example, 1300 with a
    // divider of 100 gives "13.00". Otherwise a sum that fits in 64 bits prints as an exact
    // integer, and anything larger prints through a double.
    if (dividend >= 2) {
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(total) / dividend);
    } else if (total >= INT64_MIN && total <= INT64_MAX) {
        std::snprintf(text, sizeof text, "%" PRId64, static_cast<std::int64_t>(total));
    } else {
        std::snprintf(text, sizeof text, "%.0f", static_cast<double>(total));
    }
    state->PushString(text);
    return 1;
}

int GetCurrentExp(LuaState* state)
{
    const SelfUserRecord& self = GetSelfUserRecord();
    // The second value is the experience stored in column 1 of the next level's row. It is 0 when
    // the table has no row for that level.
    const DBCCell* level = GetLevelExpTable().FindByKey(self.wLevel + 1);
    state->PushNumber(self.dwExperience);
    state->PushInteger(level != nullptr ? level[1].nValue : 0);
    return 2;
}

int GetMemberOverDate(LuaState* state)
{
    const SelfUserRecord& self = GetSelfUserRecord();
    // A member order of 0 gives nothing, so the script receives no expiry date.
    if (self.cbMemberOrder == 0)
        return 0;
    state->PushString(FormatLocalTime(self.tMemberExpiry, "%Y-%m-%d").c_str());
    return 1;
}

int IsRightBankPassword(LuaState* state)
{
    const std::string digest = Md5Text(LuaStack(state)[1].GetString());
    // The digest is compared without regard to case, so stored hex digits in either case match.
    state->PushBoolean(GbkCompareNoCase(digest.c_str(), GetSelfUserRecord().szBankPassword) == 0);
    return 1;
}

int SaveMyBasicInfo(LuaState* state)
{
    LuaStack args(state);
    const SelfUserRecord& self = GetSelfUserRecord();
    ProfileRecord profile;
    CopyArg(profile.szNickName, args, 1);
    CopyArg(profile.szText16, args, 2);
    CopyArg(profile.szText17, args, 3);
    // A stored text 17 overrides the third argument, so once it is set it cannot be changed here.
    if (self.szText17[0] != '\0')
        SafeStrCopy(profile.szText17, self.szText17, sizeof profile.szText17);
    // Any positive fourth argument becomes 1; zero or a negative value becomes 0.
    profile.cbFlag = args[4].GetInteger() > 0 ? 1 : 0;
    CopyArg(profile.szText21, args, 5);
    CopyArg(profile.szText22, args, 6);
    CopyArg(profile.szText20, args, 7);
    CopyArg(profile.szText15, args, 8);
    CopyArg(profile.szText19, args, 9);
    CopyArg(profile.szText18, args, 10);
    // Texts 9 and 301 have no argument: they keep what they are, rather than going out
    // empty and clearing them.
    SafeStrCopy(profile.szText9, self.szText9, sizeof profile.szText9);
    SafeStrCopy(profile.szText301, self.szText301, sizeof profile.szText301);
    ScriptLobbyService().SaveMyBasicInfo(profile);
    return 0;
}

int SaveUnderWrite(LuaState* state)
{
    ScriptLobbyService().SaveUnderWrite(LuaStack(state)[1].GetString());
    return 0;
}

int SaveAgent(LuaState* state)
{
    ScriptLobbyService().SaveAgent(LuaStack(state)[1].GetString());
    return 0;
}

int SaveUserFaceID(LuaState* state)
{
    ScriptLobbyService().SaveUserFaceID(static_cast<std::uint16_t>(LuaStack(state)[1].GetInteger()));
    return 0;
}

int BindUserAccount(LuaState* state)
{
    LuaStack args(state);
    ScriptLobbyService().BindUserAccount(static_cast<std::uint32_t>(args[1].GetInteger()), args[2].GetBoolean());
    return 0;
}

int GetChatUserName(LuaState* state)
{
    state->PushString(
        ScriptLobbyService().GetChatUserName(static_cast<std::uint32_t>(LuaStack(state)[1].GetInteger())).c_str());
    return 1;
}

// --- files, emoticons and the configuration

int GetOpenFile(LuaState* state)
{
    IMainFrameLink* frame = GetMainFrameLink();
    // The file dialog is owned by the frame window when there is one. A cancelled dialog pushes
    // nothing.
    const std::optional<std::string> path = Kavrel::GetOpenFileName(frame != nullptr ? frame->GetMainWindow() : nullptr);
    if (!path)
        return 0;
    state->PushString(path->c_str());
    return 1;
}

int GetMaxEmotionPage(LuaState* state)
{
    // Pages from kReservedEmoticonPage up are excluded, the same limit RemoveReservedEmoticons
    // applies.
    state->PushInteger(Skarn::AnimationManager::Instance().GetMaxPage(kReservedEmoticonPage));
    return 1;
}

int UpdateAllEmotion(LuaState* state)
{
    int index = 0;
    // Fires one event per animation on the page, carrying its ID and its position counted from 0.
    for (int id : Skarn::AnimationManager::Instance().GetIdsOnPage(LuaStack(state)[1].GetInteger()))
        Skarn::CUIGroupInterface::Instance().FireUiEvent("ADD_ANIMATE_ID", id, index++);
    return 0;
}

int GetConfigFileString(LuaState* state)
{
    LuaStack args(state);
    // Uses the smaller buffer, so values longer than 259 characters come back cut.
    const std::optional<std::string> value = FrameConfig(args[1].GetString(), args[2].GetString(), kConfigTextSize);
    if (!value)
        return 0;
    state->PushString(value->c_str());
    return 1;
}

int GetConfigFileInt(LuaState* state)
{
    LuaStack args(state);
    IMainFrameLink* frame = GetMainFrameLink();
    if (frame == nullptr)
        return 0;
    // A missing key gives 0.
    state->PushInteger(frame->GetConfigInt(args[1].GetString(), args[2].GetString(), 0));
    return 1;
}

// --- the clipboard and bits

int CopyGameID(LuaState* /*state*/)
{
    const SelfUserRecord& self = GetSelfUserRecord();
    char text[128];
    // The message holds the game ID and nickname; text past 127 bytes is cut.
    std::snprintf(text, sizeof text, "我的用户ID为%d，昵称为%s,请核对！", static_cast<int>(self.dwGameID),
                  self.szNickName);
    win32::SetClipboardText(text);
    return 0;
}

int GetClipboard(LuaState* state)
{
    const std::optional<std::string> text = win32::GetClipboardText();
    if (!text)
        return 0;
    state->PushString(text->c_str());
    return 1;
}

int bitTest(LuaState* state)
{
    LuaStack args(state);
    // True when the two integers share any set bit; for example, 6 and 3 share bit 2, giving true.
    state->PushBoolean((args[1].GetInteger() & args[2].GetInteger()) != 0);
    return 1;
}

// Each row is the name the script sees and its function. Checked rows also carry a kind string for
// their leading arguments.
constexpr LuaFunctionRow kGeneralFunctions[] = {
    {"Alert", Checked<"s", Alert>},
    {"CloseTarnwick", CloseTarnwick},
    {"IsFrameMaxSized", IsFrameMaxSized},
    {"MinMaxRoom", Checked<"b", MinMaxRoom>},
    {"StartGame", StartGame},
    {"GetSystemErrorString", Checked<"i", GetSystemErrorString>},
    {"GetGameHelpShortDes", Checked<"i", GetGameHelpShortDes>},
    {"OpenWeb", Checked<"s", OpenWeb>},
    {"WebBrowse", Checked<"s", WebBrowse>},
    {"SendChatMsg", Checked<"s", SendChatMsg>},
    {"RequestGoldBoard", FrameRequest<&CLobbyService::RequestGoldBoard>},
    {"RequestYuanBaoBoard", FrameRequest<&CLobbyService::RequestYuanBaoBoard>},
    {"RequestLevelBoard", FrameRequest<&CLobbyService::RequestLevelBoard>},
    {"RequestBagItems", FrameRequest<&CLobbyService::RequestBagItems>},
    {"RequestTradeItems", FrameRequest<&CLobbyService::RequestTradeItems>},
    {"RequestHightQualityItems", FrameRequest<&CLobbyService::RequestHightQualityItems>},
    {"ResizeAdBrower", Checked<"s", ResizeAdBrower>},
    {"PushScrollMarquee", Checked<"s", PushScrollMarquee>},
    {"GetNextScrollMarquee", GetNextScrollMarquee},
    {"GetUserRuleParam", GetUserRuleParam},
    {"SaveUserRuleParam", Checked<"b", SaveUserRuleParam>},
    {"SendUserRule", Checked<"ii", SendUserRule>},
    {"GetMyBasicInfo", GetMyBasicInfo},
    {"GetMyAgent", GetMyAgent},
    {"GetMyAccountAttri", GetMyAccountAttri},
    {"GetMyTotalScore", GetMyTotalScore},
    {"GetCurrentExp", GetCurrentExp},
    {"GetMemberOverDate", GetMemberOverDate},
    {"IsRightBankPassword", Checked<"s", IsRightBankPassword>},
    {"SaveMyBasicInfo", Checked<"s", SaveMyBasicInfo>},
    {"SaveUnderWrite", Checked<"s", SaveUnderWrite>},
    {"SaveAgent", Checked<"s", SaveAgent>},
    {"SaveUserFaceID", Checked<"i", SaveUserFaceID>},
    {"BindUserAccount", Checked<"i", BindUserAccount>},
    {"GetChatUserName", Checked<"i", GetChatUserName>},
    {"GetOpenFile", GetOpenFile},
    {"GetGoldTitle", Checked<"i", GetGoldTitle>},
    {"GetMaxEmotionPage", GetMaxEmotionPage},
    {"UpdateAllEmotion", Checked<"i", UpdateAllEmotion>},
    {"GetConfigFileString", Checked<"ss", GetConfigFileString>},
    {"GetConfigFileInt", Checked<"ss", GetConfigFileInt>},
    {"UserService", Checked<"i", UserService>},
    {"GetPhoneVerifyURL", Checked<"is", GetPhoneVerifyURL>},
    {"OpenPayWeb", Checked<"i", OpenPayWeb>},
    {"GetTuiWeb", Checked<"i", GetTuiWeb>},
    {"CopyGameID", CopyGameID},
    {"GetClipboard", GetClipboard},
    {"bitTest", Checked<"ii", bitTest>},
    {"StepDialogsAside", Checked<"b", StepDialogsAside>},
};

}  // namespace

std::span<const LuaFunctionRow> GeneralLuaFunctions()
{
    return kGeneralFunctions;
}

std::string RemoveReservedEmoticons(const std::string& gbkText)
{
    // Converting to UTF-16 lets '#' and digits be matched as whole characters instead of bytes
    // inside GBK double-byte pairs.
    std::u16string text = win32::GbkToUtf16(gbkText);
    const Skarn::AnimationManager& animations = Skarn::AnimationManager::Instance();
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] != u'#') {
            ++at;
            continue;
        }
        std::size_t end = at + 1;
        int number = 0;
        // Reads at most three digits; in "#1234" the number is 123 and the "4" stays as text.
        while (end < text.size() && end - at <= 3 && text[end] >= u'0' && text[end] <= u'9')
            number = number * 10 + (text[end++] - u'0');
        // A '#' with no digit after it is kept and skipped.
        if (end == at + 1) {
            ++at;
            continue;
        }
        const Skarn::AnimationInfo* animation = animations.Find(number);
        // A reserved code is erased and `at` stays put, so the following text is examined next.
        // Any other code is skipped whole; for example, "#105x" loses "#105" only if animation 105
        // is on page 100 or above.
        if (animation != nullptr && animation->page >= kReservedEmoticonPage)
            text.erase(at, end - at);
        else
            at = end;
    }
    return win32::Utf16ToGbk(text);
}

void SetScriptMachineId(std::function<std::string()> machineId)
{
    // An empty function clears the replacement, so MachineId reads the stored identifier again.
    MachineIdSource() = std::move(machineId);
}
