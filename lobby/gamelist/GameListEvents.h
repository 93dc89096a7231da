// The UI events through which the scripts learn the game list, one per entry (arg1 first):
//
//   "ADD_GAME_TYPE"                type name, type id, display number, games of the type
//   "ADD_GAME_KIND"                game name, kind id, display number, online count,
//                                  match flag, type id
//   "EXPAND_GAME_TYPE"             type id, display number
//   "UPDATE_MATTCH_ROOM_USER_CNT"  kind id, server id, online count, station-or-type, busy
//   "ADD_SERVER_ITEM"              n, kind id asked for, room name, server id, the three
//                                  figures, online count, station-or-type
//   "ADD_MATCH_SERVER_ITEM"        index, kind id, room name, server id, match text, first
//                                  match number, schedule text, online count,
//                                  station-or-type
//   "ADD_RECENT_SERVER_ITEM"       index, kind id, game name, server id, the three figures
//                                  (always numbers), online count, false
//
// Station-or-type is the room's station id, or its game's type id for station 0. Busy is
// true from 300 users on. The three figures are numbers while [GameFrame] FloatDividend is
// below 2, else texts "%.2f" of figure / FloatDividend. The schedule text is
// "<day> hh:mm—hh:mm" with the match block's day name, start and end.
//
// Games with kind ids below 5 are never listed by the list functions.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/GameListRecords.h"

class CGameListData;
class CGameListKindItem;
class CGameListServerItem;

inline constexpr std::uint16_t kFirstListedKindID = 5;
inline constexpr std::uint32_t kBusyRoomUsers = 300;

// "每天 20:05—21:30"; an unknown day code gives no day name.
std::string MatchScheduleText(const tagMatchBlock& match);

void FireAddGameKind(const CGameListKindItem& kind, bool matchFlag);
void FireRoomUserCount(const CGameListServerItem& server);
void FireAddServerItem(int index, std::uint16_t kindArgument, const CGameListServerItem& server, int floatDividend);
void FireAddMatchServerItem(int index, std::uint16_t kindArgument, const CGameListServerItem& server);
void FireAddRecentServerItem(int index, const CGameListServerItem& server);
