/*
 * Turns game list nodes into script UI events through the UI group interface's single instance,
 * one event per call, with arguments in the order the header lists. Room events take the online
 * count and the station-or-type value from the room record. Ordinary rooms send their three
 * figures either as numbers or as two-decimal texts, depending on the dividend the caller passes.
 * Match rooms also send the schedule text that MatchScheduleText builds from the room's match
 * block.
 */
#include "lobby/gamelist/GameListEvents.h"

#include "lobby/gamelist/GameListData.h"
#include "platform/skarn/UIGroupInterface.h"

#include <cstdio>

namespace {

// Indexed by the match block's day code; codes past the tenth entry get no name.
const char* const kDayNames[] = {"每天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期天", "周末", "今天"};

Skarn::CUIGroupInterface& Ui()
{
    return Skarn::CUIGroupInterface::Instance();
}

// A room without a game gives an empty name, so the event never receives a null text.
const char* KindName(const CGameListServerItem& server)
{
    const CGameListKindItem* kind = server.GetKindItem();
    return kind != nullptr ? kind->GetKindInfo().szKindName : "";
}

}  // namespace

std::string MatchScheduleText(const tagMatchBlock& match)
{
    // std::size gives 10 here, so a day code of 12 prints " 20:05—21:30" with a leading space and
    // no day name.
    const char* day = match.wDayCode < std::size(kDayNames) ? kDayNames[match.wDayCode] : "";
    char text[64];
    // snprintf cuts longer output to fit the 64-byte buffer and always ends it.
    std::snprintf(text, sizeof text, "%s %02d:%02d—%02d:%02d", day, match.wStartHour, match.wStartMinute,
                  match.wEndHour, match.wEndMinute);
    return text;
}

void FireAddGameKind(const CGameListKindItem& kind, bool matchFlag)
{
    const tagGameKind& info = kind.GetKindInfo();
    Ui().FireUiEvent("ADD_GAME_KIND", info.szKindName, info.wKindID, info.wDisplayNumber, info.dwOnLineCount,
                     matchFlag, info.wTypeID);
}

void FireRoomUserCount(const CGameListServerItem& server)
{
    const tagGameServer& info = server.GetServerInfo();
    // The last argument is the busy flag: 299 users give false and 300 give true.
    Ui().FireUiEvent("UPDATE_MATTCH_ROOM_USER_CNT", info.wKindID, info.wServerID, info.dwOnLineCount,
                     server.GetStationOrType(), info.dwOnLineCount >= kBusyRoomUsers);
}

void FireAddServerItem(int index, std::uint16_t kindArgument, const CGameListServerItem& server, int floatDividend)
{
    const tagGameServer& info = server.GetServerInfo();
    // Dividends of 0 and 1, and negative ones, send the raw figures, so the division below never
    // divides by zero.
    if (floatDividend < 2) {
        Ui().FireUiEvent("ADD_SERVER_ITEM", index, kindArgument, info.szServerName, info.wServerID,
                         info.dwFigures[0], info.dwFigures[1], info.dwFigures[2], info.dwOnLineCount,
                         server.GetStationOrType());
        return;
    }
    char figures[3][32];
    // A figure of 1250 with a dividend of 100 becomes "12.50".
    for (int i = 0; i < 3; ++i)
        std::snprintf(figures[i], sizeof figures[i], "%.2f", static_cast<double>(info.dwFigures[i]) / floatDividend);
    Ui().FireUiEvent("ADD_SERVER_ITEM", index, kindArgument, info.szServerName, info.wServerID,
                     static_cast<const char*>(figures[0]), static_cast<const char*>(figures[1]),
                     static_cast<const char*>(figures[2]), info.dwOnLineCount, server.GetStationOrType());
}

void FireAddMatchServerItem(int index, std::uint16_t kindArgument, const CGameListServerItem& server)
{
    const tagGameServer& info = server.GetServerInfo();
    // The schedule is held in a local string so its c_str() stays valid for the whole event call.
    const std::string schedule = MatchScheduleText(info.Match);
    Ui().FireUiEvent("ADD_MATCH_SERVER_ITEM", index, kindArgument, info.szServerName, info.wServerID,
                     info.Match.szMatchText, info.Match.wFirstMatchNumber, schedule.c_str(), info.dwOnLineCount,
                     server.GetStationOrType());
}

void FireAddRecentServerItem(int index, const CGameListServerItem& server)
{
    const tagGameServer& info = server.GetServerInfo();
    // Recent items always send raw figures, whatever the dividend, and send false where other room
    // events send station-or-type.
    Ui().FireUiEvent("ADD_RECENT_SERVER_ITEM", index, info.wKindID, KindName(server), info.wServerID,
                     info.dwFigures[0], info.dwFigures[1], info.dwFigures[2], info.dwOnLineCount, false);
}
