/*
 * Builds the game list the log-on server sends, from a tab-separated file whose first cell names
 * the record: type, kind, match, station, room, rooms, layout or expand. LoadText parses into a
 * fresh catalog and moves it over this one only when every line is right, so a failed load keeps
 * the old list. Rooms get a loopback address and derived figures from RoomOf until PlaceRoom sets
 * their address and port. Messages turns the lists into wire bodies, which Send replies with under
 * the server-list main command.
 */
#include "servers/GameList.h"

#include "foundation/WireRecord.h"
#include "platform/win32/CodePage.h"
#include "servers/DataFile.h"
#include "servers/LogonServer.h"
#include "servers/Server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <cstdio>
#include <sstream>

namespace SimServer {

namespace {

template <typename T>
bool Number(const std::string& text, T& value)
{
    const char* end = text.data() + text.size();
    // from_chars into the field's own type checks its range, so "70000" into a 16-bit field fails.
    // The number must also be the whole text.
    auto [at, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && at == end;
}

// "a.b.c.d" with the first part in the top byte, as the game records carry versions.
bool Version(const std::string& text, std::uint32_t& word)
{
    std::uint32_t result = 0;
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t dot = text.find('.', start);
        if ((i < 3) == (dot == std::string::npos))
            return false;
        std::uint8_t part = 0;
        if (!Number(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start), part))
            return false;
        result = result << 8 | part;
        start = dot + 1;
    }
    word = result;
    return true;
}

// "hh:mm"
bool Time(const std::string& text, std::uint16_t& hour, std::uint16_t& minute)
{
    const std::size_t colon = text.find(':');
    // "09:30" gives 9 and 30; hours above 23 or minutes above 59 fail.
    return colon != std::string::npos && Number(text.substr(0, colon), hour) &&
           Number(text.substr(colon + 1), minute) && hour < 24 && minute < 60;
}

// A text cell as GBK into a record's text array; false when it does not fit whole.
template <std::size_t N>
bool Text(const std::string& utf8, char (&out)[N])
{
    const std::string gbk = win32::Utf8ToGbk(utf8);
    // The array needs room for the NUL, so an N-byte field takes at most N-1 GBK bytes. A longer
    // text fails the line rather than being cut.
    if (gbk.size() >= N)
        return false;
    std::snprintf(out, N, "%s", gbk.c_str());
    return true;
}

bool Flags(const std::string& text, std::uint16_t& flags)
{
    // One letter per room flag; an M room also needs the longer room line.
    if (text == "-")
        flags = 0;
    else if (text == "T")
        flags = SERVER_FLAG_TRAINING;
    else if (text == "M")
        flags = SERVER_FLAG_MATCH;
    else
        return false;
    return true;
}

tagGameServer RoomOf(std::uint16_t kind, std::uint16_t id, std::uint16_t station, std::uint16_t flags)
{
    tagGameServer room;
    room.wKindID = kind;
    room.wServerID = id;
    room.wStationID = station;
    room.wServerFlags = flags;
    room.wServerPort = CGameListCatalog::kRoomPort;
    // Every room starts on the loopback address, stored in network byte order by inet_pton, with
    // the fixed room port. PlaceRoom can move it later.
    in_addr address{};
    inet_pton(AF_INET, "127.0.0.1", &address);
    room.dwServerAddr = address.s_addr;
    // Room figures: the base score, the lowest gold to enter and the table fee.
    room.dwFigures[0] = 100u * (id % 5 + 1);
    // For room 7 the figures are 100 × 3 = 300, 1000 × 1 = 1000 and 10 × 3 = 30.
    room.dwFigures[1] = 1000u * (id % 3);
    room.dwFigures[2] = 10u * (id % 4);
    return room;
}

}  // namespace

bool CGameListCatalog::LoadFile(const std::string& path, std::string& error)
{
    std::string text;
    return ReadDataFile(path, text, error) && LoadText(text, error);
}

bool CGameListCatalog::LoadText(const std::string& utf8Text, std::string& error)
{
    CGameListCatalog loaded;
    std::istringstream lines(utf8Text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> c = SplitTabs(line);
        // SplitTabs always yields at least one cell, so c[0] exists even on a line without tabs.
        // An unknown record name or a wrong cell count leaves ok false and fails the load.
        const std::string& what = c[0];
        bool ok = false;
        if (what == "type" && c.size() == 5) {
            tagGameType type;
            std::uint16_t expand = 0;
            // The type's expand cell accepts only 0 or 1.
            ok = Number(c[1], type.wTypeID) && Number(c[2], type.wDisplayNumber) && Number(c[3], expand) &&
                 expand <= 1 && Text(c[4], type.szTypeName);
            type.wExpand = expand;
            loaded.m_types.push_back(type);
        } else if (what == "kind" && c.size() == 9) {
            tagGameKind kind;
            ok = Number(c[1], kind.wTypeID) && Number(c[2], kind.wKindID) && Number(c[3], kind.wSortID) &&
                 Number(c[4], kind.wDisplayNumber) && Version(c[5], kind.dwRequiredVersion) &&
                 Number(c[6], kind.dwOnLineCount) && Text(c[7], kind.szKindName) && Text(c[8], kind.szProcessName);
            loaded.m_kinds.push_back(kind);
        } else if (what == "match" && c.size() == 6) {
            tagGameMatchKind match;
            ok = Number(c[1], match.wTypeID) && Number(c[2], match.wMatchKindID) && Number(c[3], match.dwOnLineCount) &&
                 Text(c[4], match.szName) && Text(c[5], match.szProcessName);
            loaded.m_matchKinds.push_back(match);
        } else if (what == "station" && c.size() == 4) {
            tagGameStation station;
            ok = Number(c[1], station.wKindID) && Number(c[2], station.wStationID) && Text(c[3], station.szStationName);
            loaded.m_stations.push_back(station);
        } else if (what == "room" && (c.size() == 7 || c.size() == 12)) {
            std::uint16_t kind = 0, id = 0, station = 0, flags = 0;
            ok = Number(c[1], kind) && Number(c[2], id) && Number(c[3], station) && Flags(c[4], flags) &&
                 (c.size() == 12) == (flags == SERVER_FLAG_MATCH);
            tagGameServer room = RoomOf(kind, id, station, flags);
            ok = ok && Number(c[5], room.dwOnLineCount) && Text(c[6], room.szServerName);
            if (ok && room.IsMatchRoom()) {
                tagMatchBlock& match = room.Match;
                ok = Number(c[7], match.wDayCode) && match.wDayCode <= 9 &&
                     Time(c[8], match.wStartHour, match.wStartMinute) && Time(c[9], match.wEndHour, match.wEndMinute) &&
                     Text(c[10], match.szMatchText) && Text(c[11], match.szDescription);
                // Match numbers come from the room id: room 12 gets first and entry number 12 and
                // second number 12 mod 7 + 1 = 6.
                match.wFirstMatchNumber = id;
                match.wSecondMatchNumber = static_cast<std::uint16_t>(id % 7 + 1);
                match.wEntryMatchNumber = id;
                // The length is end minus start in minutes: 19:00 to 21:30 gives 1290 - 1140 =
                // 150.
                match.wMatchMinutes = static_cast<std::uint16_t>((match.wEndHour * 60 + match.wEndMinute) -
                                                                 (match.wStartHour * 60 + match.wStartMinute));
            }
            loaded.m_rooms.push_back(room);
        } else if (what == "rooms" && c.size() == 7) {
            std::uint16_t kind = 0, first = 0, count = 0, station = 0, flags = 0;
            ok = Number(c[1], kind) && Number(c[2], first) && Number(c[3], count) && Number(c[4], station) &&
                 Flags(c[5], flags) && flags != SERVER_FLAG_MATCH && first + count <= 0x10000;
            for (std::uint16_t i = 0; ok && i < count; ++i) {
                const auto id = static_cast<std::uint16_t>(first + i);
                tagGameServer room = RoomOf(kind, id, station, flags);
                // Gives a stable made-up online count: kind 3, room 10 gives (393 + 370) mod 420 =
                // 343.
                room.dwOnLineCount = (kind * 131u + id * 37u) % 420u;
                // Each name is the name cell with the 1-based index appended, and each must still
                // fit szServerName.
                ok = Text(c[6] + std::to_string(i + 1), room.szServerName);
                loaded.m_rooms.push_back(room);
            }
        } else if (what == "layout" && c.size() == 5) {
            std::uint16_t kind = 0;
            RoomLayout layout;
            // A layout needs 1 to kMaxTables tables, 1 to kMaxChairs chairs and at most
            // kMaxOccupants occupants. Only one line per kind is allowed, so a second layout for
            // the same kind fails.
            ok = Number(c[1], kind) && Number(c[2], layout.tables) && Number(c[3], layout.chairs) &&
                 Number(c[4], layout.occupants) && layout.tables >= 1 && layout.tables <= kMaxTables &&
                 layout.chairs >= 1 && layout.chairs <= kMaxChairs && layout.occupants <= kMaxOccupants &&
                 std::none_of(loaded.m_layouts.begin(), loaded.m_layouts.end(),
                              [&](const auto& entry) { return entry.first == kind; });
            loaded.m_layouts.emplace_back(kind, layout);
        } else if (what == "expand" && c.size() == 2) {
            int expand = 0;
            ok = Number(c[1], expand) && (expand == 0 || expand == 1);
            // A later expand line overwrites an earlier one.
            loaded.m_expandAll = expand == 1;
        }
        if (!ok) {
            error = "line " + std::to_string(number) + ": not a game-list entry";
            return false;
        }
    }
    *this = std::move(loaded);
    return true;
}

RoomLayout CGameListCatalog::LayoutOf(std::uint16_t kindId) const
{
    // Returns the first layout for the kind; kinds without a layout line fall back to
    // kDefaultLayout.
    for (const auto& [kind, layout] : m_layouts) {
        if (kind == kindId)
            return layout;
    }
    return kDefaultLayout;
}

const tagGameKind* CGameListCatalog::KindOf(const tagGameServer& room) const
{
    // Returns the first kind with the room's kind id, or null. The pointer is into m_kinds, which
    // a later successful load replaces.
    for (const tagGameKind& kind : m_kinds) {
        if (kind.wKindID == room.wKindID)
            return &kind;
    }
    return nullptr;
}

void CGameListCatalog::PlaceRoom(std::size_t index, std::uint32_t address, std::uint16_t port)
{
    // An index past the rooms is ignored. The address is stored as given, in the place RoomOf puts
    // its network-order loopback value.
    if (index >= m_rooms.size())
        return;
    m_rooms[index].dwServerAddr = address;
    m_rooms[index].wServerPort = port;
}

std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> CGameListCatalog::Messages() const
{
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> messages;
    // Types, kinds, match kinds and stations each go out as one message, even when the list is
    // empty.
    auto whole = [&](std::uint16_t sub, const auto& records) {
        CRecordWriter out;
        for (const auto& record : records)
            WriteRecord(out, record);
        messages.emplace_back(sub, out.Data());
    };
    whole(SUB_GP_LIST_TYPE, m_types);
    whole(SUB_GP_LIST_KIND, m_kinds);
    whole(SUB_GP_LIST_MATCH_KIND, m_matchKinds);
    whole(SUB_GP_LIST_STATION, m_stations);
    CRecordWriter rooms;
    for (const tagGameServer& room : m_rooms) {
        // Room records are packed into bodies of at most kRoomMessageBytes. A room that would
        // overflow the current body first flushes it, so no record is split across messages.
        if (rooms.Size() + room.WireSize() > kRoomMessageBytes) {
            messages.emplace_back(SUB_GP_LIST_SERVER, rooms.Data());
            rooms = CRecordWriter();
        }
        WriteRecord(rooms, room);
    }
    // With no rooms, no room message is sent at all.
    if (rooms.Size() != 0)
        messages.emplace_back(SUB_GP_LIST_SERVER, rooms.Data());
    // The list ends with the one-byte expand flag and then an empty finish message, in that order.
    messages.emplace_back(SUB_GP_LIST_EXPAND, std::vector<std::uint8_t>{static_cast<std::uint8_t>(m_expandAll)});
    messages.emplace_back(SUB_GP_LIST_FINISH, std::vector<std::uint8_t>{});
    return messages;
}

void CGameListCatalog::Send(CExchange& exchange) const
{
    // Each message is sent in Messages' order under kMainServerList.
    for (const auto& [sub, body] : Messages())
        exchange.Reply(CLogonServer::kMainServerList, sub, body);
}

}  // namespace SimServer
