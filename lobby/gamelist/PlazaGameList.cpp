/*
 * Reads the game-list replies of one main command into fixed-size records and inserts them into
 * the shared game list, which passes them on to the tree this object owns; when the list is
 * complete it reports the whole list to the scripts. Create must run before the replies arrive,
 * since it points the tree at this object and attaches the tree to the list; the destructor
 * detaches it again. Activating a node of the tree comes back through RunPlazaAction, which may
 * warn, start a stand-alone game program or have the room host enter a room.
 */
#include "lobby/gamelist/PlazaGameList.h"

#include "foundation/FrameSettings.h"
#include "foundation/PathParts.h"
#include "foundation/WireRecord.h"
#include "lobby/gamelist/GameListData.h"
#include "lobby/gamelist/GameListEvents.h"
#include "lobby/IRoomHost.h"
#include "lobby/LobbyMessages.h"
#include "lobby/gamelist/PlayedRecords.h"
#include "lobby/SelfUserRecord.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/UIGroupInterface.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Folders.h"
#include "platform/win32/Process.h"

#include <cstdio>
#include <vector>

namespace {

// Games of this type skip the installation check in RunPlazaAction; of them only kind 2 does
// anything, a warning for each open currency room.
constexpr std::uint16_t kUserServiceTypeID = 100;
constexpr std::uint16_t kUserServiceRoomKindID = 2;

Skarn::Logger& Log()
{
    return Skarn::Logger::Instance();
}

// The records of a body that must be a whole number of them; false (nothing read) when it
// is not.
template <typename Record>
bool ReadWholeRecords(const void* data, std::uint16_t size, std::vector<Record>& records, const char* what)
{
    // For example, with 38-byte type records a body of 76 bytes gives two records, while 77 bytes
    // leaves a remainder and nothing is inserted.
    if (size % Record::kWireSize != 0) {
        Log().LogFormat("Game list: %s of %u bytes is no whole number of %zu-byte records; dropped", what,
                        static_cast<unsigned>(size), Record::kWireSize);
        return false;
    }
    records.resize(size / Record::kWireSize);
    CRecordReader in(data, size);
    for (Record& record : records)
        ReadRecord(in, record);
    // A reader failure also returns false, so the caller's && stops before anything reaches the
    // list.
    return in.Ok();
}

void ShowNotInstalled(const char* name)
{
    char text[128];
    std::snprintf(text, sizeof text, "【%s】还没有安装，现在是否下载？", name);
    ShowErrorString(text, "游戏大厅", 0, false, 0);
}

}  // namespace

CPlazaGameList::CPlazaGameList() : CPlazaGameList(GetGameListData()) {}

CPlazaGameList::CPlazaGameList(CGameListData& list) : m_List(list) {}

CPlazaGameList::~CPlazaGameList()
{
    // The tree is a member and is destroyed with this object, while the list is only referenced;
    // detaching keeps the list from reaching a destroyed tree.
    m_List.DetachSink(&m_Tree);
}

void CPlazaGameList::Create(HWND plazaWindow)
{
    m_hPlazaWindow = plazaWindow;
    LoadPlayedRecords(GetFrameSettings().m_nMaxHistoryItem);
    // The tree gets its action handler before the list is attached to it and can start filling it.
    m_Tree.Initialize(this);
    m_List.Initialize(&m_Tree);
}

bool CPlazaGameList::OnServerListMessage(CMD_Command command, const void* data, std::uint16_t size)
{
    // Other main commands return false untouched, so the caller can hand them elsewhere.
    if (command.wMainCmdID != MDM_GP_SERVER_LIST)
        return false;
    switch (command.wSubCmdID) {
    case SUB_GP_LIST_TYPE:
        return OnListTypes(data, size);
    case SUB_GP_LIST_KIND:
        return OnListKinds(data, size);
    case SUB_GP_LIST_STATION:
        return OnListStations(data, size);
    case SUB_GP_LIST_SERVER:
        return OnListServers(data, size);
    case SUB_GP_LIST_FINISH:
        return OnListComplete();
    case SUB_GP_LIST_EXPAND:
        return OnListExpand(data, size);
    case SUB_GP_LIST_MATCH_KIND:
        return OnListMatchKinds(data, size);
    default:
        Log().LogFormat("Game list: sub command %u is not known; dropped", static_cast<unsigned>(command.wSubCmdID));
        return false;
    }
}

bool CPlazaGameList::OnListTypes(const void* data, std::uint16_t size)
{
    std::vector<tagGameType> records;
    return ReadWholeRecords(data, size, records, "a types message") &&
           m_List.InsertTypes(records.data(), static_cast<int>(records.size()));
}

bool CPlazaGameList::OnListKinds(const void* data, std::uint16_t size)
{
    std::vector<tagGameKind> records;
    return ReadWholeRecords(data, size, records, "a games message") &&
           m_List.InsertKinds(records.data(), static_cast<int>(records.size()));
}

bool CPlazaGameList::OnListStations(const void* data, std::uint16_t size)
{
    std::vector<tagGameStation> records;
    return ReadWholeRecords(data, size, records, "a stations message") &&
           m_List.InsertStations(records.data(), static_cast<int>(records.size()));
}

bool CPlazaGameList::OnListMatchKinds(const void* data, std::uint16_t size)
{
    std::vector<tagGameMatchKind> records;
    return ReadWholeRecords(data, size, records, "a match kinds message") &&
           m_List.InsertMatchKinds(records.data(), static_cast<int>(records.size()));
}

bool CPlazaGameList::OnListServers(const void* data, std::uint16_t size)
{
    CRecordReader in(data, size);
    tagGameServer record;
    // Rooms are read one at a time because a record's length, 108 or 188 bytes, is only known from
    // its own flags. Each good record is inserted before the next is read, so a cut-short tail
    // keeps the rooms before it and the message still counts as taken.
    while (in.Remaining() != 0) {
        // The flags that tell a record's length lie inside its first 108 bytes: they are
        // only read once those are all there.
        if (in.Remaining() < tagGameServer::kShortWireSize) {
            Log().LogFormat("Game list: a room record is cut short after %zu bytes; the rest is dropped", in.Offset());
            break;
        }
        ReadRecord(in, record);
        if (!in.Ok()) {
            Log().LogFormat("Game list: a match room record is cut short at byte %u; the rest is dropped",
                            static_cast<unsigned>(size));
            break;
        }
        m_List.InsertServers(&record, 1);
    }
    return true;
}

bool CPlazaGameList::OnListExpand(const void* data, std::uint16_t size)
{
    if (size == 0 || data == nullptr)
        return false;
    // Any non-zero first byte expands all nodes; later bytes are ignored.
    m_Tree.SetExpandAll(*static_cast<const std::uint8_t*>(data) != 0);
    return true;
}

bool CPlazaGameList::OnListComplete()
{
    Skarn::CUIGroupInterface& ui = Skarn::CUIGroupInterface::Instance();
    // Each of these loops runs until the list returns no item for the next index.
    for (int i = 0; const CGameListTypeItem* type = m_List.GetTypeItem(i); ++i) {
        int games = 0;
        for (int c = 0; const CGameListNode* child = type->GetChild(c); ++c) {
            // Only games from kFirstListedKindID up are counted, the same ones listed below.
            if (child->GetNodeKind() == ItemGenre_Kind &&
                static_cast<const CGameListKindItem*>(child)->GetKindInfo().wKindID >= kFirstListedKindID)
                ++games;
        }
        const tagGameType& info = type->GetTypeInfo();
        ui.FireUiEvent("ADD_GAME_TYPE", info.szTypeName, info.wTypeID, info.wDisplayNumber, games);
    }

    std::uint32_t total = 0;
    for (int i = 0; const CGameListKindItem* kind = m_List.GetKindItem(i); ++i) {
        if (kind->GetKindInfo().wKindID < kFirstListedKindID)
            continue;
        // The 32-bit total is the sum of the listed games' online counts; it is written both as
        // the root's name and as the online total.
        total += kind->GetKindInfo().dwOnLineCount;
        FireAddGameKind(*kind, false);
    }
    m_List.SetRootName(total);
    m_List.SetOnlineTotal(total);

    for (int i = 0; const CGameListServerItem* server = m_List.GetServerItem(i); ++i)
        FireRoomUserCount(*server);

    // With OvikLobby non-zero the recent rooms are not listed here.
    if (GetFrameSettings().m_nOvikLobby == 0)
        AddRecentServer();

    ui.onGameEvent("GAME_KIND_FINISH");
    // Types are opened only after GAME_KIND_FINISH has been fired.
    for (int i = 0; const CGameListTypeItem* type = m_List.GetTypeItem(i); ++i) {
        const tagGameType& info = type->GetTypeInfo();
        if (info.wExpand != 0)
            ui.FireUiEvent("EXPAND_GAME_TYPE", info.wTypeID, info.wDisplayNumber);
    }
    return true;
}

void CPlazaGameList::AddRecentServer()
{
    ListRecentServers(m_List);
}

void CPlazaGameList::RunPlazaAction(CGameListNode* node)
{
    if (node == nullptr)
        return;
    switch (node->GetNodeKind()) {
    case ItemGenre_Kind: {
        auto* kind = static_cast<CGameListKindItem*>(node);
        const CGameListTypeItem* type = kind->GetTypeItem();
        // A game with no type, or of another type, is never started from here: it only gets the
        // not-installed notice when it is not installed.
        if (type == nullptr || type->GetTypeInfo().wTypeID != kUserServiceTypeID) {
            if (!kind->IsInstalled())
                ShowNotInstalled(kind->GetKindInfo().szKindName);
            return;
        }
        if (kind->GetKindInfo().wKindID != kUserServiceRoomKindID)
            return;
        IRoomHost* host = GetRoomHost();
        // Every slot is checked, so two open currency rooms give the notice twice; a missing host
        // skips the loop.
        for (int slot = 0; host != nullptr && slot < IRoomHost::kRoomSlots; ++slot) {
            const IGameRoom* room = host->GetRoomAt(slot);
            if (room != nullptr && (room->GetRoomTypeFlags() & ROOM_TYPE_CURRENCY) != 0)
                ShowErrorString("请在当前操作前，先退出游戏房间！", true, 10);
        }
        return;
    }
    case ItemGenre_MatchKind: {
        auto* match = static_cast<CGameListMatchKindItem*>(node);
        const tagGameMatchKind& info = match->GetMatchKindInfo();
        // The short circuit means an uninstalled match kind is never started; a start that fails
        // gives the same notice.
        if (!match->IsInstalled() || !StartStandAloneGame(info.szProcessName, info.wMatchKindID, m_hPlazaWindow))
            ShowNotInstalled(info.szName);
        return;
    }
    case ItemGenre_Server:
        // Without a room host the activation is ignored.
        if (IRoomHost* host = GetRoomHost())
            host->EnterGameRoom(*static_cast<CGameListServerItem*>(node));
        return;
    case ItemGenre_Type:
    case ItemGenre_Station:
    case ItemGenre_Root:
        return;
    }
}

bool StartStandAloneGame(const char* processName, std::uint16_t kindId, HWND plazaWindow)
{
    // A null name, or one that IsPlainFileName refuses, ends here before any argument is built.
    if (processName == nullptr || !IsPlainFileName(processName)) {
        Log().LogFormat("Plaza: the program of match kind %u is no plain file name; not started",
                        static_cast<unsigned>(kindId));
        return false;
    }
    const SelfUserRecord& user = GetSelfUserRecord();
    char token[160];
    // snprintf cuts each argument to its buffer size less the terminating zero, so long account or
    // token fields are truncated rather than written past the buffer.
    std::snprintf(token, sizeof token, "/UserToken:%ld#%s#%s", static_cast<long>(user.dwUserID), user.szAccounts,
                  user.szPassToken);
    char kind[32];
    std::snprintf(kind, sizeof kind, "/KindID:%ld", static_cast<long>(kindId));
    char window[48];
    // The window handle is passed as its integer value, for example /WndPlaza:1234.
    std::snprintf(window, sizeof window, "/WndPlaza:%ld", static_cast<long>(reinterpret_cast<std::intptr_t>(plazaWindow)));

    // The folder path is converted from UTF-8 to GBK before the file name is appended with a
    // slash.
    const std::string program = win32::Utf8ToGbk(win32::ProgramFolderPath()) + "/" + processName;
    win32::CChildProcess child;
    if (!child.Start(program.c_str(), {token, kind, window})) {
        Log().LogFormat("Plaza: the program of match kind %u did not start", static_cast<unsigned>(kindId));
        return false;
    }
    child.Close();
    return true;
}
