// Game-list records for tests, and their message bodies as the log-on server sends them.
#pragma once

#include "foundation/GameListRecords.h"
#include "foundation/WireRecord.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace gamelisttest {

using Bytes = std::vector<std::uint8_t>;

// snprintf cuts the name to the field and always zero-ends it. The fixture's Type(1, "休闲", 3, 1)
// gives display 3 and expand 1.
inline tagGameType Type(std::uint16_t id, const char* name, std::uint16_t display = 0, std::uint16_t expand = 0)
{
    tagGameType t;
    t.wTypeID = id;
    t.wDisplayNumber = display;
    t.wExpand = expand;
    std::snprintf(t.szTypeName, sizeof t.szTypeName, "%s", name);
    return t;
}

inline tagGameKind Kind(std::uint16_t type, std::uint16_t id, const char* name, std::uint32_t online = 0,
                        const char* process = "Game.exe")
{
    tagGameKind k;
    k.wTypeID = type;
    k.wKindID = id;
    // Sort and display numbers come from the id, so kind 10 gets sort 110 and display 210 without
    // the caller passing them. The 16-bit cast wraps for ids near the top of the range.
    k.wSortID = static_cast<std::uint16_t>(id + 100);
    k.wDisplayNumber = static_cast<std::uint16_t>(id + 200);
    k.dwOnLineCount = online;
    std::snprintf(k.szKindName, sizeof k.szKindName, "%s", name);
    std::snprintf(k.szProcessName, sizeof k.szProcessName, "%s", process);
    return k;
}

// Only the type, id, name and process are set; all other fields keep their default values.
inline tagGameMatchKind MatchKind(std::uint16_t type, std::uint16_t id, const char* name, const char* process)
{
    tagGameMatchKind m;
    m.wTypeID = type;
    m.wMatchKindID = id;
    std::snprintf(m.szName, sizeof m.szName, "%s", name);
    std::snprintf(m.szProcessName, sizeof m.szProcessName, "%s", process);
    return m;
}

inline tagGameStation Station(std::uint16_t kind, std::uint16_t id, const char* name = "station")
{
    tagGameStation s;
    s.wKindID = kind;
    s.wStationID = id;
    std::snprintf(s.szStationName, sizeof s.szStationName, "%s", name);
    return s;
}

// The figures derive from the id, so room 5 gets 1005, 2005 and 3005. A station of 0 leaves the
// room under no station.
inline tagGameServer Room(std::uint16_t kind, std::uint16_t id, const char* name, std::uint32_t online = 0,
                          std::uint16_t flags = 0, std::uint16_t station = 0)
{
    tagGameServer s;
    s.wKindID = kind;
    s.wServerID = id;
    s.wStationID = station;
    s.wServerFlags = flags;
    s.dwOnLineCount = online;
    s.dwFigures[0] = 1000u + id;
    s.dwFigures[1] = 2000u + id;
    s.dwFigures[2] = 3000u + id;
    std::snprintf(s.szServerName, sizeof s.szServerName, "%s", name);
    return s;
}

inline tagGameServer MatchRoom(std::uint16_t kind, std::uint16_t id, const char* name, const char* matchText,
                               std::uint32_t online = 0)
{
    // SERVER_FLAG_MATCH is the only flag a match room gets.
    tagGameServer s = Room(kind, id, name, online, SERVER_FLAG_MATCH);
    // Room 3 gets match numbers 13 and 23, plus a fixed 20:05 to 21:30 schedule and the
    // description "desc3".
    s.Match.wFirstMatchNumber = static_cast<std::uint16_t>(id + 10);
    s.Match.wSecondMatchNumber = static_cast<std::uint16_t>(id + 20);
    s.Match.wStartHour = 20;
    s.Match.wStartMinute = 5;
    s.Match.wEndHour = 21;
    s.Match.wEndMinute = 30;
    s.Match.wDayCode = 8;
    s.Match.wEntryMatchNumber = 0x4141;
    std::snprintf(s.Match.szMatchText, sizeof s.Match.szMatchText, "%s", matchText);
    std::snprintf(s.Match.szDescription, sizeof s.Match.szDescription, "desc%u", id);
    return s;
}

// The body of one message holding these records, written one after the other.
template <typename Record>
Bytes Body(std::initializer_list<Record> records)
{
    // WriteRecord appends each record after the previous one, in list order, with no count or
    // separator of its own.
    CRecordWriter out;
    for (const Record& record : records)
        WriteRecord(out, record);
    return out.Data();
}

// Concatenates several bodies, so the fixture can send differently built groups of rooms in one
// SUB_GP_LIST_SERVER message.
inline Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace gamelisttest
