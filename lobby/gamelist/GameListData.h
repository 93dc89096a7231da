// The game list: the lobby's picture of what the log-on server offers, built from the
// records of main command 72 (foundation/GameListRecords.h).
//
// Tree: the root item -> game types -> games (game kinds) and match kinds of a type ->
// stations of a game -> rooms (servers); a room whose station id is 0 hangs directly under
// its game. One CGameListData owns every node; nodes are never removed while the program
// runs, so node pointers stay valid and rooms and scripts may keep them. Arrays keep
// arrival order; index getters give null past the end (walk from 0 until null).
//
// Insert rules (one call per received message):
// - types: a type id already under the root is left as it was;
// - games and match kinds: the parent type is found by type id, the record is skipped when
//   it is absent, and an id already under that type is left as it was;
// - stations: the game is found by kind id (skipped when absent); a (kind id, station id)
//   already below the game is left as it was;
// - rooms: the game is found by kind id and the parent is the game (station id 0) or the
//   station (kind id, station id) below it; the record is skipped when either is absent. A
//   room already known by (kind id, server id) gets the new record in place (no new node,
//   no insert notice); its record is also refreshed when its station id is unchanged even
//   if the parent is now missing.
// A game or match kind counts as installed only when its process name is one plain file
// name; any other name is refused (and logged) so that no server text becomes a program.
//
// Single-threaded: the GUI thread reads and writes the list.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "foundation/GameListRecords.h"

enum GameListNodeKind : std::uint32_t {
    ItemGenre_Type = 0,
    ItemGenre_Kind = 1,
    ItemGenre_MatchKind = 2,
    ItemGenre_Station = 3,
    ItemGenre_Server = 4,
    ItemGenre_Root = 5,
};

// The root item's record, made by the lobby itself.
struct tagGameRoot {
    std::uint32_t dwCounters[2] = {};  // [0]: the total online count
    char szCaption[64] = {};
};

class CGameListTypeItem;
class CGameListKindItem;
class CGameListMatchKindItem;
class CGameListStationItem;
class CGameListServerItem;
class CGameListRootItem;

class CGameListNode {
public:
    virtual ~CGameListNode() = default;
    CGameListNode(const CGameListNode&) = delete;
    CGameListNode& operator=(const CGameListNode&) = delete;

    // The list view's handle of the node (0: not shown; nothing here assigns one).
    std::uint32_t GetViewHandle() const { return m_dwViewHandle; }
    void SetViewHandle(std::uint32_t handle) { m_dwViewHandle = handle; }
    CGameListNode* GetParent() const { return m_pParent; }
    GameListNodeKind GetNodeKind() const { return m_Kind; }
    int GetChildCount() const { return static_cast<int>(m_Children.size()); }
    CGameListNode* GetChild(int index) const;  // null past the end

    // Searches of the children, in order, first match wins. The station and server forms
    // search each child the same way in turn (depth first) when `deep` is set and no
    // direct child matches.
    CGameListTypeItem* FindTypeChild(std::uint16_t typeId) const;
    CGameListKindItem* FindKindChild(std::uint16_t kindId) const;
    CGameListMatchKindItem* FindMatchKindChild(std::uint16_t matchKindId) const;
    CGameListStationItem* FindStationChild(std::uint16_t kindId, std::uint16_t stationId, bool deep) const;
    CGameListServerItem* FindServerChild(std::uint16_t kindId, std::uint16_t serverId,
                                         std::uint16_t stationId, bool deep) const;

protected:
    // Appends the new node to the parent's children when a parent is given.
    CGameListNode(CGameListNode* parent, GameListNodeKind kind);

private:
    std::uint32_t m_dwViewHandle = 0;
    CGameListNode* m_pParent;
    std::vector<CGameListNode*> m_Children;
    GameListNodeKind m_Kind;
};

class CGameListTypeItem : public CGameListNode {
public:
    CGameListTypeItem(CGameListNode* parent, const tagGameType& record)
        : CGameListNode(parent, ItemGenre_Type), m_Info(record)
    {
    }
    const tagGameType& GetTypeInfo() const { return m_Info; }

private:
    tagGameType m_Info;
};

class CGameListKindItem : public CGameListNode {
public:
    CGameListKindItem(CGameListNode* parent, const tagGameKind& record)
        : CGameListNode(parent, ItemGenre_Kind), m_Info(record)
    {
    }
    const tagGameKind& GetKindInfo() const { return m_Info; }
    void SetOnLineCount(std::uint32_t count) { m_Info.dwOnLineCount = count; }
    bool IsInstalled() const { return m_cbInstalled != 0; }
    void SetInstalled(bool installed) { m_cbInstalled = installed ? 1 : 0; }
    // The type the game belongs to (its parent).
    CGameListTypeItem* GetTypeItem() const;

private:
    std::uint8_t m_cbInstalled = 0;
    tagGameKind m_Info;
};

class CGameListMatchKindItem : public CGameListNode {
public:
    CGameListMatchKindItem(CGameListNode* parent, const tagGameMatchKind& record)
        : CGameListNode(parent, ItemGenre_MatchKind), m_Info(record)
    {
    }
    const tagGameMatchKind& GetMatchKindInfo() const { return m_Info; }
    bool IsInstalled() const { return m_cbInstalled != 0; }
    void SetInstalled(bool installed) { m_cbInstalled = installed ? 1 : 0; }

private:
    std::uint8_t m_cbInstalled = 0;
    tagGameMatchKind m_Info;
};

class CGameListStationItem : public CGameListNode {
public:
    CGameListStationItem(CGameListKindItem* kind, const tagGameStation& record)
        : CGameListNode(kind, ItemGenre_Station), m_pKindItem(kind), m_Info(record)
    {
    }
    const tagGameStation& GetStationInfo() const { return m_Info; }
    CGameListKindItem* GetKindItem() const { return m_pKindItem; }

private:
    CGameListKindItem* m_pKindItem;
    tagGameStation m_Info;
};

class CGameListServerItem : public CGameListNode {
public:
    CGameListServerItem(CGameListNode* parent, CGameListKindItem* kind, const tagGameServer& record)
        : CGameListNode(parent, ItemGenre_Server), m_pKindItem(kind), m_Info(record)
    {
    }
    const tagGameServer& GetServerInfo() const { return m_Info; }
    void SetServerInfo(const tagGameServer& record) { m_Info = record; }
    void SetOnLineCount(std::uint32_t count) { m_Info.dwOnLineCount = count; }
    CGameListKindItem* GetKindItem() const { return m_pKindItem; }
    // The room's station id, or its game's type id when the station id is 0.
    std::uint16_t GetStationOrType() const;

private:
    CGameListKindItem* m_pKindItem;
    tagGameServer m_Info;
};

class CGameListRootItem : public CGameListNode {
public:
    explicit CGameListRootItem(const tagGameRoot& record) : CGameListNode(nullptr, ItemGenre_Root), m_Info(record) {}
    const tagGameRoot& GetRootInfo() const { return m_Info; }
    tagGameRoot& GetRootInfo() { return m_Info; }

private:
    tagGameRoot m_Info;
};

// The list view's side of the model. The model calls OnItemInsert for every node it
// creates (not for root items) and OnItemUpdate whenever a node's figures change.
class IGameListSink {
public:
    virtual bool IsItemShown(const CGameListNode* node) = 0;
    virtual void OnItemUpdate(CGameListNode* node) = 0;
    virtual void OnItemInsert(CGameListNode* node) = 0;

protected:
    ~IGameListSink() = default;
};

class CGameListData {
public:
    static constexpr const char* kRootCaption = "Miravel游戏";

    CGameListData();
    virtual ~CGameListData();
    CGameListData(const CGameListData&) = delete;
    CGameListData& operator=(const CGameListData&) = delete;

    // Stores the sink (may be null) and inserts the root item unless there is one already;
    // true. Runs when the log-on window is made.
    bool Initialize(IGameListSink* sink);
    // Forgets the sink when it is this one (its owner is going).
    void DetachSink(const IGameListSink* sink);
    // Forgets every node and the online total, as a list just made; the sink stays (it
    // must hold none of the nodes any more).
    void Clear();

    int GetTypeCount() const { return static_cast<int>(m_Types.size()); }
    int GetKindCount() const { return static_cast<int>(m_Kinds.size()); }
    int GetMatchKindCount() const { return static_cast<int>(m_MatchKinds.size()); }
    int GetStationCount() const { return static_cast<int>(m_Stations.size()); }
    int GetServerCount() const { return static_cast<int>(m_Servers.size()); }
    int GetRootCount() const { return static_cast<int>(m_Roots.size()); }
    CGameListTypeItem* GetTypeItem(int index) const { return At(m_Types, index); }
    CGameListKindItem* GetKindItem(int index) const { return At(m_Kinds, index); }
    CGameListMatchKindItem* GetMatchKindItem(int index) const { return At(m_MatchKinds, index); }
    CGameListStationItem* GetStationItem(int index) const { return At(m_Stations, index); }
    CGameListServerItem* GetServerItem(int index) const { return At(m_Servers, index); }
    CGameListRootItem* GetRootItem(int index) const { return At(m_Roots, index); }

    // The insert rules of the header comment. InsertTypes is false for a count of 0 (and
    // changes nothing); the others are always true.
    bool InsertTypes(const tagGameType* records, int count);
    bool InsertKinds(const tagGameKind* records, int count);
    bool InsertMatchKinds(const tagGameMatchKind* records, int count);
    bool InsertStations(const tagGameStation* records, int count);
    bool InsertServers(const tagGameServer* records, int count);
    // Appends one root item per record (no sink call).
    bool InsertRootItems(const tagGameRoot* records, int count);

    // Lookups by id; null when absent. FindKind finds games only, not match kinds.
    CGameListTypeItem* FindType(std::uint16_t typeId) const;
    CGameListKindItem* FindKind(std::uint16_t kindId) const;
    CGameListMatchKindItem* FindMatchKind(std::uint16_t matchKindId) const;
    CGameListStationItem* FindStation(std::uint16_t kindId, std::uint16_t stationId) const;
    CGameListServerItem* FindServer(std::uint16_t kindId, std::uint16_t serverId) const;
    CGameListServerItem* FindServerOfKind(std::uint16_t kindId, std::uint16_t serverId) const
    {
        return FindServer(kindId, serverId);
    }
    // Room number `index` of the whole room array when it belongs to that game, else null.
    CGameListServerItem* GetKindServerAt(std::uint16_t kindId, int index) const;

    // Hands the game's node to the sink's OnItemUpdate; false when the game is absent.
    bool RefreshKind(std::uint16_t kindId);
    // Hands every room of the game to the sink's OnItemUpdate, in list order, so that the
    // game's online figure is summed again (a game was just installed); false when the game
    // has no room.
    bool OnKindRefreshed(std::uint16_t kindId);
    // Stores the total in the first root item, rewrites its caption (the total is not
    // shown) and tells the sink; false when there is no root item.
    bool SetRootName(std::uint32_t totalOnline);
    // Stores the count and tells the sink; false when the game is absent.
    bool SetKindOnline(std::uint16_t kindId, std::uint32_t count);
    // Stores the room's count and tells the sink (which sums the game's rooms); false for null.
    bool SetServerOnline(CGameListServerItem* server, std::uint32_t count);
    bool IsItemShown(const CGameListNode* node) const;

    // The total online count of the platform, as the last list or lobby report gave it.
    std::uint32_t GetOnlineTotal() const { return m_dwOnlineTotal; }
    void SetOnlineTotal(std::uint32_t total) { m_dwOnlineTotal = total; }

private:
    // An index from a 32-bit key to the first node stored under it (open addressing).
    template <typename T>
    class CIndex {
    public:
        T* Find(std::uint32_t key) const;
        void Add(std::uint32_t key, T* node);  // keeps an earlier node of the same key
        void Reserve(std::size_t count);        // room for `count` keys without growing

    private:
        struct Entry {
            std::uint32_t key = 0;
            T* node = nullptr;  // null: a free slot
        };
        std::size_t Slot(std::uint32_t key) const;
        void Grow();

        std::vector<Entry> m_entries;  // a power of two of them
        int m_shift = 64;              // 64 - log2 of the entries
        std::size_t m_count = 0;
    };

    template <typename T>
    static T* At(const std::vector<T*>& nodes, int index)
    {
        return index >= 0 && static_cast<std::size_t>(index) < nodes.size() ? nodes[static_cast<std::size_t>(index)] : nullptr;
    }
    template <typename T, typename... Args>
    T* Make(Args&&... args);
    void Inserted(CGameListNode* node);
    void Updated(CGameListNode* node);
    void DestroyNodes();

    std::vector<CGameListTypeItem*> m_Types;
    std::vector<CGameListKindItem*> m_Kinds;
    std::vector<CGameListMatchKindItem*> m_MatchKinds;
    std::vector<CGameListStationItem*> m_Stations;
    std::vector<CGameListServerItem*> m_Servers;
    std::vector<CGameListRootItem*> m_Roots;
    IGameListSink* m_pSink = nullptr;
    std::uint32_t m_dwOnlineTotal = 0;

    CIndex<CGameListKindItem> m_KindIndex;        // kind id
    CIndex<CGameListStationItem> m_StationIndex;  // kind id << 16 | station id
    CIndex<CGameListServerItem> m_ServerIndex;    // kind id << 16 | server id
    // The nodes' memory, taken in growing blocks and given back with the list; the nodes
    // themselves are destroyed through the arrays above.
    std::pmr::monotonic_buffer_resource m_NodeMemory;
};

// The program's game list.
CGameListData& GetGameListData();
