// The script functions of the room's user list, the GUI's pictures and imagesets, the
// global light colours and the skins. The master registration (lobby/scriptapi/LobbyLuaApi.h)
// publishes them after the general functions.
//
// The user list is the GUI list "UserList.ListBox1" (the window of that name, or the child
// "ListBox1" of the window "UserList"); each item's data is a room user handle
// (lobby/RoomUserHandles.h). In every column the signed-in user comes first; items whose
// user has left go last.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "lobby/IRoomHost.h"
#include "lobby/scriptapi/LuaApiSupport.h"

// The sixteen rows, in their order.
std::span<const LuaFunctionRow> UserListLuaFunctions();

// The order of the user list: whether the user `a` comes before the user `b` when the
// list is sorted by `column` (0 to 6). `selfUserId` is the signed-in user's id.
bool UserComesBefore(const RoomUserView& a, const RoomUserView& b, int column, bool reversed, std::uint32_t selfUserId);
bool IsUserListColumn(int column);

// The user-list sort direction that "SortUserList" keeps and "GetUserInsertPos" reads when
// it is not given one.
bool GetUserListReversed();
