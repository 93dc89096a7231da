// The menu of a user of a room (the table view's right click, the find-user list), as
// data: the items with their texts and enabled states, by the rights of the signed-in
// user and what the room shows. The dialogs draw it and hand the chosen item's id back to
// the room's command handler, which acts on the user it remembered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lobby/IRoomHost.h"
#include "room/users/UserRecord.h"

struct UserMenuInput {
    const UserRecord* user = nullptr;  // the user whose menu it is
    const UserRecord* own = nullptr;   // the signed-in user's record in the room, or null
    bool ownTableHasFreeChair = false; // the signed-in user's table has a chair to invite to
    bool hideUserInfo = false;
    std::uint32_t chatPartnerId = 0;   // the room chat's partner, 0 for none
    std::string chatPartnerName;
    int scoreDivisor = 1;              // [GameFrame] FloatDividend
};

// Menu ids (the room's commands 1324-1380).
enum : unsigned {
    MENU_PRIVATE_CHAT = 1324,
    MENU_COPY_NAME = 1325,
    MENU_CHAT_WITH = 1326,
    MENU_STOP_CHAT = 1327,
    MENU_SHOW_SEAT = 1328,
    MENU_INVITE = 1329,
    MENU_FIND_USER = 1330,
    MENU_ADD_FRIEND = 1331,
    MENU_ADD_DETEST = 1332,
    MENU_NICKNAME = 1333,
    MENU_GAME_ID = 1334,
    MENU_SIGNATURE = 1335,
    MENU_HONOUR = 1336,
    MENU_TABLE = 1337,
    MENU_SCORE = 1338,
    MENU_GROUP = 1339,
    MENU_USER_RIGHT = 1374,
    MENU_SYSTEM_MESSAGE = 1375,
    MENU_ROOM_CONFIG = 1376,
    MENU_WARNING = 1377,
    MENU_VIEW_ADDRESS = 1378,
    MENU_KICK = 1379,
    MENU_FREEZE = 1380,
};

std::vector<UserMenuItem> BuildUserMenu(const UserMenuInput& input);
