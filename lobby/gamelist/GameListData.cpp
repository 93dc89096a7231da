/*
 * Holds the lobby's game list as a tree: one root, then game types, then games (kinds) and match
 * kinds under types, then stations under games, and servers (rooms) under games or stations.
 * Records arrive in batches through the Insert methods. Each looks up or caches its parent, skips
 * ids it already has, creates the node in an arena, adds it to its list and index, and tells the
 * sink. Games, stations and servers are found through open-addressed hash indexes keyed by ids,
 * while types and match kinds are found by a linear scan. Nodes are never freed one at a time.
 * DestroyNodes ends their lives and Clear then releases the arena, so pointers handed out stay
 * valid until then.
 */
#include "lobby/gamelist/GameListData.h"

#include "foundation/PathParts.h"
#include "foundation/StringHelpers.h"
#include "platform/skarn/Logger.h"

#include <bit>
#include <cstring>

namespace {

std::uint32_t PairKey(std::uint16_t high, std::uint16_t low)
{
    // The high id goes into the upper 16 bits. For example, kind 3 and station 7 give 0x00030007,
    // so a pair of ids never collides with another pair.
    return static_cast<std::uint32_t>(high) << 16 | low;
}

// A process name that may become a program or a folder; other names are logged.
bool IsUsableProcessName(const char* processName, const char* what, std::uint16_t id)
{
    // Items whose process name fails this check are still inserted, but marked as not installed.
    if (IsPlainFileName(processName))
        return true;
    Skarn::Logger::Instance().LogFormat("Game list: %s %u names no plain program file; it counts as not installed",
                                        what, static_cast<unsigned>(id));
    return false;
}

}  // namespace

// --- nodes

CGameListNode::CGameListNode(CGameListNode* parent, GameListNodeKind kind) : m_pParent(parent), m_Kind(kind)
{
    // A node joins its parent's children when it is built, so children keep their insertion order.
    // A null parent leaves the node detached.
    if (parent != nullptr)
        parent->m_Children.push_back(this);
}

CGameListNode* CGameListNode::GetChild(int index) const
{
    // Out-of-range indexes, negative ones included, give null instead of failing.
    return index >= 0 && static_cast<std::size_t>(index) < m_Children.size() ? m_Children[static_cast<std::size_t>(index)]
                                                                             : nullptr;
}

CGameListTypeItem* CGameListNode::FindTypeChild(std::uint16_t typeId) const
{
    for (CGameListNode* child : m_Children) {
        // The kind tag is checked before the static_cast, so the downcast only happens on nodes
        // built as that type.
        if (child->m_Kind == ItemGenre_Type) {
            auto* type = static_cast<CGameListTypeItem*>(child);
            if (type->GetTypeInfo().wTypeID == typeId)
                return type;
        }
    }
    return nullptr;
}

CGameListKindItem* CGameListNode::FindKindChild(std::uint16_t kindId) const
{
    for (CGameListNode* child : m_Children) {
        if (child->m_Kind == ItemGenre_Kind) {
            auto* kind = static_cast<CGameListKindItem*>(child);
            if (kind->GetKindInfo().wKindID == kindId)
                return kind;
        }
    }
    return nullptr;
}

CGameListMatchKindItem* CGameListNode::FindMatchKindChild(std::uint16_t matchKindId) const
{
    for (CGameListNode* child : m_Children) {
        if (child->m_Kind == ItemGenre_MatchKind) {
            auto* match = static_cast<CGameListMatchKindItem*>(child);
            if (match->GetMatchKindInfo().wMatchKindID == matchKindId)
                return match;
        }
    }
    return nullptr;
}

CGameListStationItem* CGameListNode::FindStationChild(std::uint16_t kindId, std::uint16_t stationId, bool deep) const
{
    for (CGameListNode* child : m_Children) {
        if (child->m_Kind == ItemGenre_Station) {
            auto* station = static_cast<CGameListStationItem*>(child);
            const tagGameStation& info = station->GetStationInfo();
            if (info.wKindID == kindId && info.wStationID == stationId)
                return station;
        }
    }
    // Direct children are searched first, and only then each subtree depth-first in child order.
    if (deep) {
        for (CGameListNode* child : m_Children) {
            if (CGameListStationItem* found = child->FindStationChild(kindId, stationId, true))
                return found;
        }
    }
    return nullptr;
}

CGameListServerItem* CGameListNode::FindServerChild(std::uint16_t kindId, std::uint16_t serverId,
                                                    std::uint16_t stationId, bool deep) const
{
    for (CGameListNode* child : m_Children) {
        if (child->m_Kind == ItemGenre_Server) {
            auto* server = static_cast<CGameListServerItem*>(child);
            const tagGameServer& info = server->GetServerInfo();
            if (info.wKindID == kindId && info.wServerID == serverId && info.wStationID == stationId)
                return server;
        }
    }
    if (deep) {
        for (CGameListNode* child : m_Children) {
            if (CGameListServerItem* found = child->FindServerChild(kindId, serverId, stationId, true))
                return found;
        }
    }
    return nullptr;
}

CGameListTypeItem* CGameListKindItem::GetTypeItem() const
{
    CGameListNode* parent = GetParent();
    return parent != nullptr && parent->GetNodeKind() == ItemGenre_Type ? static_cast<CGameListTypeItem*>(parent)
                                                                        : nullptr;
}

std::uint16_t CGameListServerItem::GetStationOrType() const
{
    if (m_Info.wStationID != 0)
        return m_Info.wStationID;
    // Used when a server hangs directly under a game: its type id stands in for the station id.
    // The result is 0 when there is neither.
    const CGameListTypeItem* type = m_pKindItem != nullptr ? m_pKindItem->GetTypeItem() : nullptr;
    return type != nullptr ? type->GetTypeInfo().wTypeID : 0;
}

// --- the index

template <typename T>
std::size_t CGameListData::CIndex<T>::Slot(std::uint32_t key) const
{
    // Fibonacci hashing: the top bits of the product spread neighbouring ids.
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> m_shift);
}

template <typename T>
T* CGameListData::CIndex<T>::Find(std::uint32_t key) const
{
    // An index that is empty or was just reset has no table, so computing the mask would
    // underflow.
    if (m_count == 0)
        return nullptr;
    const std::size_t mask = m_entries.size() - 1;
    // The probe ends at the matching key or at an empty slot. The table is never more than half
    // full, so an empty slot always exists.
    for (std::size_t i = Slot(key);; i = (i + 1) & mask) {
        const Entry& entry = m_entries[i];
        if (entry.node == nullptr || entry.key == key)
            return entry.node;
    }
}

template <typename T>
void CGameListData::CIndex<T>::Add(std::uint32_t key, T* node)
{
    // The table is grown before the count would pass half its size, which keeps probes short and
    // always leaves an empty slot.
    if ((m_count + 1) * 2 > m_entries.size())  // at most half full
        Grow();
    const std::size_t mask = m_entries.size() - 1;
    for (std::size_t i = Slot(key);; i = (i + 1) & mask) {
        Entry& entry = m_entries[i];
        if (entry.node == nullptr) {
            entry = Entry{key, node};
            ++m_count;
            return;
        }
        // A key that is already present keeps its first node, and the new one is ignored.
        if (entry.key == key)
            return;
    }
}

template <typename T>
void CGameListData::CIndex<T>::Reserve(std::size_t count)
{
    // Growing ahead for a whole batch saves rehashing in the middle of InsertServers.
    while (count * 2 > m_entries.size())
        Grow();
}

template <typename T>
void CGameListData::CIndex<T>::Grow()
{
    // The new, larger table is swapped in, and `old` takes the old entries for rehashing. The
    // first table has 64 slots, and after that the size doubles.
    std::vector<Entry> old(m_entries.empty() ? 64 : m_entries.size() * 2);
    old.swap(m_entries);
    // The shift keeps the top log2(size) bits of the 64-bit product. For example, 64 slots give a
    // shift of 58 and 6 index bits.
    m_shift = 64 - std::countr_zero(m_entries.size());
    // The count is rebuilt by the Add calls below. These cannot grow again, because the doubled
    // table holds at most a quarter as many entries as slots.
    m_count = 0;
    for (const Entry& entry : old) {
        if (entry.node != nullptr)
            Add(entry.key, entry.node);
    }
}

// --- the model

CGameListData::CGameListData() = default;

CGameListData::~CGameListData() { DestroyNodes(); }

void CGameListData::DestroyNodes()
{
    // Nodes live in arena memory, so only their destructors run here. The memory itself goes back
    // in Clear.
    auto destroy = [](auto& nodes) {
        for (CGameListNode* node : nodes)
            node->~CGameListNode();
        nodes.clear();
    };
    destroy(m_Servers);
    destroy(m_Stations);
    destroy(m_MatchKinds);
    destroy(m_Kinds);
    destroy(m_Types);
    destroy(m_Roots);
}

void CGameListData::Clear()
{
    DestroyNodes();
    // Assigning empty indexes resets their count to 0, so a lookup between Clear and the next
    // insert finds nothing.
    m_KindIndex = {};
    m_StationIndex = {};
    m_ServerIndex = {};
    // The arena is released only after every node's destructor has run.
    m_NodeMemory.release();
    m_dwOnlineTotal = 0;
}

template <typename T, typename... Args>
T* CGameListData::Make(Args&&... args)
{
    void* memory = m_NodeMemory.allocate(sizeof(T), alignof(T));
    // The node is built in the arena with placement new, and no node is ever deleted on its own.
    return new (memory) T(std::forward<Args>(args)...);
}

void CGameListData::Inserted(CGameListNode* node)
{
    if (m_pSink != nullptr)
        m_pSink->OnItemInsert(node);
}

void CGameListData::Updated(CGameListNode* node)
{
    if (m_pSink != nullptr)
        m_pSink->OnItemUpdate(node);
}

bool CGameListData::Initialize(IGameListSink* sink)
{
    m_pSink = sink;
    // A second call only replaces the sink. The one root item is made once, and the sink is not
    // told about it.
    if (!m_Roots.empty())
        return true;  // exactly one root item
    tagGameRoot root;
    SafeStrCopy(root.szCaption, kRootCaption, sizeof root.szCaption);
    return InsertRootItems(&root, 1);
}

void CGameListData::DetachSink(const IGameListSink* sink)
{
    if (m_pSink == sink)
        m_pSink = nullptr;
}

bool CGameListData::InsertRootItems(const tagGameRoot* records, int count)
{
    for (int i = 0; i < count; ++i)
        m_Roots.push_back(Make<CGameListRootItem>(records[i]));
    return true;
}

bool CGameListData::InsertTypes(const tagGameType* records, int count)
{
    // Only this insert treats an empty batch as a failure. The others return true for any count.
    if (count <= 0)
        return false;
    CGameListRootItem* root = GetRootItem(0);
    for (int i = 0; i < count; ++i) {
        const tagGameType& record = records[i];
        // A type id that is already known is skipped, and the first record for it stays.
        if (FindType(record.wTypeID) != nullptr)
            continue;
        CGameListTypeItem* type = Make<CGameListTypeItem>(root, record);
        m_Types.push_back(type);
        Inserted(type);
    }
    return true;
}

bool CGameListData::InsertKinds(const tagGameKind* records, int count)
{
    CGameListTypeItem* type = nullptr;
    for (int i = 0; i < count; ++i) {
        const tagGameKind& record = records[i];
        // The type is looked up again only when the type id changes, so batches grouped by type do
        // one scan per group.
        if (type == nullptr || type->GetTypeInfo().wTypeID != record.wTypeID)
            type = FindType(record.wTypeID);
        if (type == nullptr || type->FindKindChild(record.wKindID) != nullptr)
            continue;
        CGameListKindItem* kind = Make<CGameListKindItem>(type, record);
        // A kind id that already exists under another type still gets a node here, but the index
        // keeps the first one.
        kind->SetInstalled(IsUsableProcessName(record.szProcessName, "game", record.wKindID));
        m_Kinds.push_back(kind);
        m_KindIndex.Add(record.wKindID, kind);
        Inserted(kind);
    }
    return true;
}

bool CGameListData::InsertMatchKinds(const tagGameMatchKind* records, int count)
{
    CGameListTypeItem* type = nullptr;
    for (int i = 0; i < count; ++i) {
        const tagGameMatchKind& record = records[i];
        if (type == nullptr || type->GetTypeInfo().wTypeID != record.wTypeID)
            type = FindType(record.wTypeID);
        if (type == nullptr || type->FindMatchKindChild(record.wMatchKindID) != nullptr)
            continue;
        CGameListMatchKindItem* match = Make<CGameListMatchKindItem>(type, record);
        match->SetInstalled(IsUsableProcessName(record.szProcessName, "match kind", record.wMatchKindID));
        m_MatchKinds.push_back(match);
        Inserted(match);
    }
    return true;
}

bool CGameListData::InsertStations(const tagGameStation* records, int count)
{
    CGameListKindItem* kind = nullptr;
    for (int i = 0; i < count; ++i) {
        const tagGameStation& record = records[i];
        // The cached game is kept across records with the same kind id, so grouped batches use one
        // index lookup per group.
        if (kind == nullptr || kind->GetKindInfo().wKindID != record.wKindID)
            kind = FindKind(record.wKindID);
        // Every station of a kind id hangs under the one game FindKind gives, so the index
        // answers the search below that game.
        if (kind == nullptr || FindStation(record.wKindID, record.wStationID) != nullptr)
            continue;
        CGameListStationItem* station = Make<CGameListStationItem>(kind, record);
        m_Stations.push_back(station);
        m_StationIndex.Add(PairKey(record.wKindID, record.wStationID), station);
        Inserted(station);
    }
    return true;
}

bool CGameListData::InsertServers(const tagGameServer* records, int count)
{
    if (count > 0)
        m_ServerIndex.Reserve(m_Servers.size() + static_cast<std::size_t>(count));
    CGameListKindItem* kind = nullptr;
    CGameListStationItem* station = nullptr;
    for (int i = 0; i < count; ++i) {
        const tagGameServer& record = records[i];
        if (kind == nullptr || kind->GetKindInfo().wKindID != record.wKindID) {
            kind = FindKind(record.wKindID);
            // When the game changes, the cached station is dropped, because station ids only mean
            // something together with their kind id.
            station = nullptr;
        }
        if (kind == nullptr)
            continue;
        // A room is known once by (kind id, server id), and every room of a kind id lies
        // below the game FindKind gives.
        CGameListServerItem* known = FindServer(record.wKindID, record.wServerID);
        // A known room with the same station id receives the record here, even when that station
        // cannot be found below.
        if (known != nullptr && known->GetServerInfo().wStationID == record.wStationID)
            known->SetServerInfo(record);

        CGameListNode* parent = kind;
        // Station id 0 means the room hangs directly under the game.
        if (record.wStationID != 0) {
            if (station == nullptr || station->GetStationInfo().wStationID != record.wStationID)
                station = FindStation(record.wKindID, record.wStationID);
            if (station == nullptr)
                continue;
            parent = station;
        }
        // A known room is updated in place and keeps its parent. It is not moved under another
        // station.
        if (known != nullptr) {
            known->SetServerInfo(record);
            continue;
        }
        // The server keeps both its tree parent and its game, so GetStationOrType can reach the
        // type even when the parent is a station.
        CGameListServerItem* server = Make<CGameListServerItem>(parent, kind, record);
        m_Servers.push_back(server);
        m_ServerIndex.Add(PairKey(record.wKindID, record.wServerID), server);
        Inserted(server);
    }
    return true;
}

CGameListTypeItem* CGameListData::FindType(std::uint16_t typeId) const
{
    for (CGameListTypeItem* type : m_Types) {
        if (type->GetTypeInfo().wTypeID == typeId)
            return type;
    }
    return nullptr;
}

CGameListKindItem* CGameListData::FindKind(std::uint16_t kindId) const
{
    // Kind ids are 16-bit, so the key is the id alone, and it cannot collide with another kind id.
    return m_KindIndex.Find(kindId);
}

CGameListMatchKindItem* CGameListData::FindMatchKind(std::uint16_t matchKindId) const
{
    for (CGameListMatchKindItem* match : m_MatchKinds) {
        if (match->GetMatchKindInfo().wMatchKindID == matchKindId)
            return match;
    }
    return nullptr;
}

CGameListStationItem* CGameListData::FindStation(std::uint16_t kindId, std::uint16_t stationId) const
{
    return m_StationIndex.Find(PairKey(kindId, stationId));
}

CGameListServerItem* CGameListData::FindServer(std::uint16_t kindId, std::uint16_t serverId) const
{
    return m_ServerIndex.Find(PairKey(kindId, serverId));
}

CGameListServerItem* CGameListData::GetKindServerAt(std::uint16_t kindId, int index) const
{
    // The index counts across every server in insertion order, not across the servers of one kind.
    // An index that falls on another kind's server gives null.
    CGameListServerItem* server = GetServerItem(index);
    return server != nullptr && server->GetServerInfo().wKindID == kindId ? server : nullptr;
}

bool CGameListData::RefreshKind(std::uint16_t kindId)
{
    CGameListKindItem* kind = FindKind(kindId);
    if (kind == nullptr)
        return false;
    Updated(kind);
    return true;
}

bool CGameListData::OnKindRefreshed(std::uint16_t kindId)
{
    bool any = false;
    // Each server of the kind is reported to the sink one by one through a linear scan over all
    // servers.
    for (CGameListServerItem* server : m_Servers) {
        if (server->GetServerInfo().wKindID == kindId) {
            Updated(server);
            any = true;
        }
    }
    return any;
}

bool CGameListData::SetRootName(std::uint32_t totalOnline)
{
    CGameListRootItem* root = GetRootItem(0);
    if (root == nullptr)
        return false;
    tagGameRoot& info = root->GetRootInfo();
    // Counter 0 of the root holds the total online count, and the caption is written again with
    // it.
    info.dwCounters[0] = totalOnline;
    SafeStrCopy(info.szCaption, kRootCaption, sizeof info.szCaption);
    Updated(root);
    return true;
}

bool CGameListData::SetKindOnline(std::uint16_t kindId, std::uint32_t count)
{
    CGameListKindItem* kind = FindKind(kindId);
    if (kind == nullptr)
        return false;
    kind->SetOnLineCount(count);
    Updated(kind);
    return true;
}

bool CGameListData::SetServerOnline(CGameListServerItem* server, std::uint32_t count)
{
    if (server == nullptr)
        return false;
    server->SetOnLineCount(count);
    Updated(server);
    return true;
}

bool CGameListData::IsItemShown(const CGameListNode* node) const
{
    // With no sink, no item counts as shown.
    return m_pSink != nullptr && m_pSink->IsItemShown(node);
}

CGameListData& GetGameListData()
{
    // Made on first use. Its destructor runs the node destructors at program exit.
    static CGameListData list;
    return list;
}
