// What lobby code asks of the main frame (lobby/MainFrameLink.h), and the user's figures.
#include "shell/MainFrame.h"
#include "shell/MainFrameInternal.h"

#include "foundation/DataTables.h"
#include "foundation/FileHelpers.h"
#include "foundation/FrameSettings.h"
#include "foundation/GameOption.h"
#include "foundation/NumberText.h"
#include "foundation/PathParts.h"
#include "lobby/IRoomHost.h"
#include "lobby/LobbyMessages.h"
#include "lobby/LobbyServiceLink.h"
#include "lobby/LogonWindowLink.h"
#include "lobby/service/MembershipCard.h"
#include "lobby/SelfUserRecord.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/UIGroupInterface.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Profile.h"
#include "shell/LobbyWebHost.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Copies `text` into a fixed field, never past it and never half a double-byte character.
template <std::size_t N>
void CopyField(char (&field)[N], std::string_view text)
{
    // GbkCutLength gives the byte count to copy, at most N - 1 so the terminator always fits. For
    // a 4-byte field and a 6-byte text at most 3 bytes are copied, or fewer when the third byte
    // would split a double-byte character.
    const std::size_t length = win32::GbkCutLength(text, N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

}  // namespace

using frame_detail::Fire;
using frame_detail::Log;

// The list is read from the program folder's Skin/skindefine.xml on the first call only. The flag
// is set before the load, so a load that fails is not tried again, and later calls return whatever
// the list then holds.
CSkinList& CMainFrame::GetSkinList()
{
    if (!m_skinListRead) {
        m_skinListRead = true;
        m_skins.LoadSkinList(m_folder + "/Skin/skindefine.xml");
    }
    return m_skins;
}

void CMainFrame::GetConfigString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                 std::uint32_t size)
{
    // A null buffer or a zero size leaves the buffer untouched. A size of 1 yields an empty
    // string, since one byte is always kept for the terminator.
    if (buffer == nullptr || size == 0)
        return;
    const std::string value = m_ini.GetString(section, key, defaultValue);
    // This is the same cut as in CopyField: at most size - 1 bytes, never ending inside a
    // double-byte character.
    const std::size_t length = win32::GbkCutLength(value, size - 1);
    std::memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
}

int CMainFrame::GetConfigInt(const char* section, const char* key, int defaultValue)
{
    return m_ini.GetInt(section, key, defaultValue);
}

void CMainFrame::SetLogonGuard(bool start)
{
    // true re-arms kLogonGuardTimer for kLogonGuardMs and false kills it; there is no other state
    // behind the guard here.
    if (start)
        SetTimer(kLogonGuardTimer, kLogonGuardMs);
    else
        KillTimer(kLogonGuardTimer);
}

void CMainFrame::ConnectPropertyServer()
{
    // Called when a log-on completes: the lobby log-on is this user's.
    if (m_connection)
        m_connection->ConnectForLogon();
}

void CMainFrame::SetLobbyLogonRetry(bool start)
{
    // Each of these lobby-connection calls does nothing while m_connection is empty.
    if (m_connection)
        m_connection->SetLogonRetry(start);
}

void CMainFrame::StopLobbyReconnect()
{
    if (m_connection)
        m_connection->StopReconnect();
}

void CMainFrame::TakeLobbyOffLine(LobbyOffLine why)
{
    if (m_connection)
        m_connection->TakeOffLine(why);
}

void CMainFrame::SetPropertyServerAddress(const char* hostList)
{
    if (m_connection)
        m_connection->SetPropertyServerAddress(hostList);
}

void CMainFrame::StartAutoConnect()
{
    // Each log-on walks the list from its first room.
    m_autoConnectIndex = 0;
    // The timer drives the walk, and m_autoConnectIndex is the room it has reached;
    // StopAutoConnect rewinds the index too.
    SetTimer(kAutoConnectTimer, kAutoConnectMs);
}

void CMainFrame::StopAutoConnect()
{
    KillTimer(kAutoConnectTimer);
    m_autoConnectIndex = 0;
}

void CMainFrame::SaveSuccessLogonServer()
{
    const CFrameSettings& settings = GetFrameSettings();
    // The ini path is held as UTF-8 and converted to GBK for the ANSI profile call. Both figures
    // go to the GameFrame section as decimal text.
    const std::string path = win32::Utf8ToGbk(m_iniPath);
    win32::WritePrivateProfileStringA("GameFrame", "SuccessLogonServer", std::to_string(settings.m_nSuccessLogonServer).c_str(),
                                      path.c_str());
    win32::WritePrivateProfileStringA("GameFrame", "SuccessLogonServerType",
                                      std::to_string(settings.m_nSuccessLogonServerType).c_str(), path.c_str());
}

bool CMainFrame::RestartResolver()
{
    // A name still being looked up (it may hang) keeps its look-up; the others start again.
    m_resolver.ResetCursor();
    // The result is whatever the resolver's Start reports.
    return m_resolver.Start();
}

void CMainFrame::UpdateUserInfo()
{
    const SelfUserRecord& self = GetSelfUserRecord();
    float progress = 0.0f;
    int next = 100000000;
    // When the level table has no row for level + 1, the figures keep their starting values:
    // progress 0 and next 100000000. Otherwise the row's second cell is the target. For example,
    // 450 experience against 1000 gives progress 0.45, and a zero cell gives 0 instead of a
    // division by zero.
    if (const DBCCell* level = GetLevelExpTable().FindByKey(self.wLevel + 1)) {
        next = level[1].nValue;
        progress = next != 0 ? static_cast<float>(self.dwExperience) / static_cast<float>(next) : 0.0f;
    }
    char amounts[3][64];
    const std::int64_t figures[3] = {self.lGold, self.lIngot, self.lBankGold};
    const int dividend = GetFrameSettings().m_nFloatDividend;
    // With a dividend above 1, all three figures get two decimals: 123456 with dividend 100 gives
    // "1234.56". Otherwise the ingot figure (index 1) is plain digits, and gold and bank gold go
    // through FormatCommaNumber.
    for (int i = 0; i < 3; ++i) {
        if (dividend > 1)
            std::snprintf(amounts[i], sizeof amounts[i], "%.2f", static_cast<double>(figures[i]) / dividend);
        else if (i == 1)
            std::snprintf(amounts[i], sizeof amounts[i], "%" PRId64, figures[i]);
        else
            FormatCommaNumber(figures[i], amounts[i], sizeof amounts[i]);
    }
    Skarn::CUIGroupInterface::Instance().FireUiEvent("UPDATE_USER_INFO", self.szNickName, amounts[0], amounts[1], amounts[2],
                                                     static_cast<int>(self.wLevel), progress,
                                                     static_cast<unsigned long>(self.dwExperience), next,
                                                     static_cast<unsigned long>(self.dwGameID));
    // The interface event above fires in every case. The rooms are touched only when a room host
    // exists and a user is signed in.
    if (!m_roomHost || self.dwUserID == 0)
        return;
    // Every slot whose room holds this user gets the self record's gold, ingot and bank gold.
    for (int slot = 0; slot < IRoomHost::kRoomSlots; ++slot) {
        IGameRoom* room = m_roomHost->GetRoomAt(slot);
        if (room != nullptr && room->FindUserData(self.dwUserID))
            room->SetUserAmounts(self.dwUserID, self.lGold, self.lIngot, self.lBankGold);
    }
}

void CMainFrame::UpdateUserGold(const std::uint32_t* id)
{
    // The self user is refreshed first. For a given id, each room is then given that user's own
    // gold as the room holds it, together with the self record's ingot and bank gold.
    UpdateUserInfo();
    if (id == nullptr || !m_roomHost)
        return;
    const SelfUserRecord& self = GetSelfUserRecord();
    for (int slot = 0; slot < IRoomHost::kRoomSlots; ++slot) {
        IGameRoom* room = m_roomHost->GetRoomAt(slot);
        if (room == nullptr)
            continue;
        const auto user = room->FindUserData(*id);
        if (!user)
            break;
        room->SetUserAmounts(*id, user->lGold, self.lIngot, self.lBankGold);
    }
}

void CMainFrame::OnItemUsed(const ItemUsedRecord& record)
{
    // ReadMembershipCard yields nothing for other items, so only cards change the self record. The
    // card is applied at the current time in seconds, and the interface gets the member order that
    // results.
    if (const auto card = ReadMembershipCard(GetItemInfo(record.dwItemID))) {
        // Each use takes one card; the record's count is what is left in the bag.
        SelfUserRecord& self = GetSelfUserRecord();
        ApplyMembershipCard(self, *card, 1, static_cast<std::int64_t>(std::time(nullptr)));
        Skarn::CUIGroupInterface::Instance().FireUiEvent("UPDATE_MEMBER_ORDER", static_cast<int>(self.cbMemberOrder));
    }
    if (!m_roomHost)
        return;
    // The rooms of the record's server that show item use (room-type bit 0x0001) show the
    // user anew.
    constexpr std::uint16_t kItemRoom = 0x0001;
    for (int slot = 0; slot < IRoomHost::kRoomSlots; ++slot) {
        IGameRoom* room = m_roomHost->GetRoomAt(slot);
        const tagGameServer* server = room != nullptr ? room->GetServerRecord() : nullptr;
        // A room is skipped when the slot is empty, it has no server record, it lacks bit 0x0001
        // in its type flags, or its server is not the record's.
        if (server == nullptr || (room->GetRoomTypeFlags() & kItemRoom) == 0 || server->wServerID != record.dwServerID)
            continue;
        if (!room->FindUserData(record.dwUserID))
            break;
        // The room first shows the user anew, then updates its gold display.
        room->NotifyUserChanged(record.dwUserID);
        room->OnUserGoldChanged();
    }
}

void CMainFrame::ResetAfterLogout()
{
    SelfUserRecord& self = GetSelfUserRecord();
    // The record is cleared and set to level 1 before UpdateUserInfo below. The interface
    // therefore shows the emptied figures, with the table's level-2 row as the next target.
    self.Clear();
    self.wLevel = 1;
    // Nobody's folder until the next log-on: the user's game options are saved to the user's
    // own file, and the next account reads only its own.
    GetGlobalOption().SetSignedInUser("", 0);
    // The room walk was the logged-off user's.
    StopAutoConnect();
    UpdateUserInfo();
    if (m_service != nullptr)
        m_service->ResetServiceState();
    if (m_connection)
        m_connection->Reset();
    m_logon->CloseLogonConnection();
    m_logon->ClearAccountText();
    // The account a web page handed over is forgotten too.
    GetLobbyWebHost().ClearWebAccount();
}

void CMainFrame::EndSignIn()
{
    Log("Sign-in ended: back to the log-on card");
    // The rooms are closed before the reset, and BACK_TO_RELOGON fires only after all state is
    // cleared. The log-on card therefore appears with nothing of the previous user left.
    if (m_roomHost)
        m_roomHost->CloseAllRooms(false);
    ResetAfterLogout();
    Fire("BACK_TO_RELOGON");
}

void CMainFrame::NotifyAllRooms()
{
    if (!m_roomHost)
        return;
    // Each occupied slot is asked to refresh its scores, and empty slots are passed over.
    for (int slot = 0; slot < IRoomHost::kRoomSlots; ++slot)
        if (IGameRoom* room = m_roomHost->GetRoomAt(slot))
            room->RequestScoreRefresh();
}

bool CMainFrame::IsInGameRoom()
{
    if (!m_roomHost)
        return false;
    // The result is true as soon as any open room has ROOM_TYPE_CURRENCY in its type flags, and
    // false with no room host.
    for (int slot = 0; slot < IRoomHost::kRoomSlots; ++slot) {
        IGameRoom* room = m_roomHost->GetRoomAt(slot);
        if (room != nullptr && (room->GetRoomTypeFlags() & ROOM_TYPE_CURRENCY) != 0)
            return true;
    }
    return false;
}

bool CMainFrame::CanBuyItems()
{
    // Buying is allowed outside such rooms. Inside one, the error box is shown and false is
    // returned.
    if (!IsInGameRoom())
        return true;
    ShowErrorString("请先退出游戏房间，再购买道具！", "提示信息", 0, true, 10);
    return false;
}

bool CMainFrame::DownLoadClient(const char* name, const char* file, std::uint16_t kindId, std::uint8_t flag,
                                std::uint32_t extra)
{
    // A null name counts as empty, so the saved file name becomes ".EXE".
    const std::string display = name != nullptr ? name : "";
    tagDownLoadTask task;
    task.cbShowUI = flag;
    CopyField(task.szName, display);
    // Names come from the servers: only one plain file name is ever written or fetched.
    const std::string target = display + ".EXE";
    // The caller's file is fetched when given. Without one, kind 0 fetches the
    // Download/TarnwickName setting (default "Tarnwick.exe"), and any other kind fetches the saved
    // name itself.
    std::string fetched = file != nullptr ? file : (kindId == 0 ? m_ini.GetString("Download", "TarnwickName", "Tarnwick.exe")
                                                                : target);
    // Both names must pass IsPlainFileName before anything is queued. A refused pair is logged and
    // false is returned.
    if (!IsPlainFileName(target) || !IsPlainFileName(fetched)) {
        Skarn::Logger::Instance().LogFormat("DownLoadClient: refused the name [%s] [%s]", target.c_str(), fetched.c_str());
        return false;
    }
    CopyField(task.szFileName, target);
    const std::string folder = m_folder + "/DownLoad";
    CopyField(task.szFolder, folder);
    // A folder that cannot be made is only logged, and the task is still started.
    if (!MakeDirectoryPath(folder + "/"))
        Skarn::Logger::Instance().LogFormat("CMainFrame::DownLoadClient: the folder %s cannot be made", folder.c_str());
    char url[260];
    // snprintf cuts the URL at 259 characters, and CopyField cuts it again to the size of szUrl.
    std::snprintf(url, sizeof url, "http://%s/down/%s", m_downloadServer.c_str(), fetched.c_str());
    CopyField(task.szUrl, url);
    // true means StartMission did not return -1.
    return m_downloads.StartMission(1, &task, kindId, extra) != -1;
}

bool CMainFrame::DownLoadLogonAd(const char* name, std::uint8_t flag, std::uint32_t kind)
{
    const std::string picture = name != nullptr ? name : "";
    // A refused picture name is logged and nothing is queued.
    if (!IsPlainFileName(picture)) {
        Skarn::Logger::Instance().LogFormat("DownLoadLogonAd: refused the name [%s]", picture.c_str());
        return true;
    }
    tagDownLoadTask task;
    task.cbShowUI = flag;
    CopyField(task.szName, picture);
    CopyField(task.szFileName, picture);
    CopyField(task.szFolder, m_folder + "/Res/Login/ADLogo");
    char url[260];
    std::snprintf(url, sizeof url, "http://%s/down/Res/Login/ADLogo/%s", m_downloadServer.c_str(), picture.c_str());
    CopyField(task.szUrl, url);
    // The picture is saved under its own name in Res/Login/ADLogo. StartMission's result is not
    // looked at.
    m_downloads.StartMission(kind, &task, 1, 0);
    return true;
}

void CMainFrame::CancelDownload(std::uint16_t kindId) { m_downloads.StopMission(kindId); }

bool CMainFrame::PlayMusic(int soundId, int mode)
{
    // Negative ids are turned away before the output is opened.
    if (soundId < 0)
        return false;
    // A script that asks before the first frame is drawn has the output opened now.
    StartMusic();
    const int sound = GetFrameSettings().m_nSound;
    // Only a mode of exactly 1 consults the sound setting: id 1 needs bit 1 of m_nSound, and any
    // other id needs bit 2. With m_nSound 1, id 2 and mode 1, 1 & 2 is 0, so false comes back and
    // nothing plays. Mode 17 skips this check.
    if (mode == 1 && (sound & (soundId == 1 ? 1 : 2)) == 0)
        return false;
    // Bits are tried in the order 1, 2, 4. Mode 17 sends 1, mode 1 sends 0, and mode 6 sends 2
    // because bit 2 wins over bit 4. A mode with none of these bits sends nothing but still
    // returns true.
    if ((mode & 1) != 0)
        m_music->Command(soundId, (mode & 16) != 0 ? 1 : 0);
    else if ((mode & 2) != 0)
        m_music->Command(soundId, 2);
    else if ((mode & 4) != 0)
        m_music->Command(soundId, 3);
    return true;
}

void CMainFrame::OnLobbyState(int state, int value)
{
    // The pair reaches the interface unchanged as BANK_STATE.
    Skarn::CUIGroupInterface::Instance().FireUiEvent("BANK_STATE", state, value);
}

void CMainFrame::ShowErrorText(const char* text)
{
    // The lobby connection's own trouble: the interface takes the notice down once the
    // connection is back.
    Skarn::CUIGroupInterface::Instance().FireUiEvent("SHOW_ERROR_STR", 10, text != nullptr ? text : "", "lobby-down");
}

// The text goes to ShowMessage as it is.
void CMainFrame::ShowMessageText(const char* text) { ShowMessage(text); }
