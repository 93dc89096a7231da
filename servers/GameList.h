// The game list of the simulated platform: the types, games, match kinds, stations and
// rooms that the log-on server sends after a log-on (main 72), read from a data file.
//
// The file (servers/data/gamelist.txt is the shipped one) is UTF-8 text, tab-separated,
// "#" lines are comments. Each line starts with the kind of entry it describes:
//
//   type     id  display  expand(0/1)  name
//   kind     type  id  order  display  version(a.b.c.d)  online  name  process
//   match    type  id  online  name  process
//   station  kind  id  name
//   room     kind  id  station  flags  online  name  [day  start(hh:mm)  end(hh:mm)  text  description]
//   rooms    kind  first-id  count  station  flags  name
//   layout   kind  tables  chairs  occupants
//   expand   0/1
//
// Flags: "-" an ordinary room, "T" a training room, "M" a match room, which takes the match
// columns (day code 0 to 9, start, end, match text, description). "rooms" makes `count`
// rooms with consecutive ids named "<name>N" (N from 1), each with an online count derived
// from its ids (0 to 419, so some rooms are busy). Every room is on 127.0.0.1; its port is
// the one its room server listens on (PlaceRoom), kRoomPort until it is placed.
//
// "layout" gives every room of a game its tables: how many (1 to kMaxTables), the chairs at
// each (1 to 120), and how many simulated users the room server seats in each of its rooms
// (0 to kMaxOccupants). Rooms of a game without a layout line get kDefaultLayout.
//
// The list goes out in the order types (100), games (101), match kinds (106), stations
// (102), rooms (103, in messages of at most kRoomMessageBytes, ordinary rooms as 108-byte
// records and match rooms as 188-byte ones, never a record split across messages), the
// expand switch (105) and the end of the list (104).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/GameListRecords.h"

namespace SimServer {

class CExchange;

// The tables of a game's rooms.
struct RoomLayout {
    std::uint16_t tables = 0;
    std::uint16_t chairs = 0;     // per table
    std::uint16_t occupants = 0;  // simulated users in each room
};

class CGameListCatalog {
public:
    static constexpr std::size_t kRoomMessageBytes = 4096;
    static constexpr std::uint16_t kRoomPort = 9400;
    static constexpr std::uint16_t kMaxTables = 1000;
    static constexpr std::uint16_t kMaxChairs = 120;
    static constexpr std::uint16_t kMaxOccupants = 10000;
    static constexpr RoomLayout kDefaultLayout{20, 4, 0};

    // Loads the file; false with `error` (naming the line) when it cannot be read or a line
    // is wrong. The catalog then keeps what it had.
    bool LoadFile(const std::string& path, std::string& error);
    bool LoadText(const std::string& utf8Text, std::string& error);

    const std::vector<tagGameType>& Types() const { return m_types; }
    const std::vector<tagGameKind>& Kinds() const { return m_kinds; }
    const std::vector<tagGameMatchKind>& MatchKinds() const { return m_matchKinds; }
    const std::vector<tagGameStation>& Stations() const { return m_stations; }
    const std::vector<tagGameServer>& Rooms() const { return m_rooms; }
    bool ExpandAll() const { return m_expandAll; }
    // The tables of the rooms of a game.
    RoomLayout LayoutOf(std::uint16_t kindId) const;
    // The game of a room, or null when the list has none of that id.
    const tagGameKind* KindOf(const tagGameServer& room) const;

    // The address and port a room's server listens on go into its record (`address` in
    // network order). Call before the list is first sent.
    void PlaceRoom(std::size_t index, std::uint32_t address, std::uint16_t port);

    // The messages of the list, in the order they are sent: (sub command, body).
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> Messages() const;
    // Sends them as replies of the exchange.
    void Send(CExchange& exchange) const;

private:
    std::vector<tagGameType> m_types;
    std::vector<tagGameKind> m_kinds;
    std::vector<tagGameMatchKind> m_matchKinds;
    std::vector<tagGameStation> m_stations;
    std::vector<tagGameServer> m_rooms;
    std::vector<std::pair<std::uint16_t, RoomLayout>> m_layouts;  // kind id, layout
    bool m_expandAll = false;
};

}  // namespace SimServer
