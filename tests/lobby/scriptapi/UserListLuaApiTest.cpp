// The room's user list as the scripts sort and fill it, over a GUI core without 3D engine:
// the order of every column (the signed-in user first), where a new user goes, what a
// listed user shows; and the colour settings.
#include "foundation/FrameSettings.h"
#include "lobby/RoomUserHandles.h"
#include "lobby/scriptapi/UserListLuaApi.h"
#include "platform/skarn/SkarnCore.h"
#include "tests/lobby/scriptapi/ScriptApiFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The signed-in user's id comes from the service fixture, and every order must put this user
// first.
constexpr std::uint32_t kSelf = LobbyServiceFixture::kUserId;

// User builds a view whose game id, gold and face id come from the id, so one id fixes several
// columns at once.
RoomUserView User(std::uint32_t id, const char* name, std::uint8_t member, std::int64_t second, std::uint16_t table,
                  std::uint32_t won, std::uint32_t lost)
{
    RoomUserView user;
    user.dwUserID = id;
    user.dwGameID = 900000 + id;
    user.strNickName = name;
    user.strSecondName = std::string("second ") + name;
    user.cbMemberOrder = member;
    // The product is formed in 64 bits, since id 4 already gives 4000000000, which is beyond the
    // 32-bit signed range.
    user.lGold = static_cast<std::int64_t>(id) * 1000000000;
    user.lSecondAmount = second;
    user.wTableID = table;
    user.wFaceID = static_cast<std::uint16_t>(id);
    user.dwGameCounters[0] = won;
    user.dwGameCounters[1] = lost;
    return user;
}

TEST(UserListOrder, EveryColumnPutsTheSignedInUserFirst)
{
    const RoomUserView self = User(kSelf, "zz", 0, 0, 0, 0, 0);
    const RoomUserView a = User(1, "amy", 3, 500, 7, 10, 1);
    const RoomUserView b = User(2, "bob", 1, 900, 2, 20, 0);
    const struct {
        int column;
        bool reversed;
        const RoomUserView& first;
        const RoomUserView& second;
    } cases[] = {
        {0, false, a, b},  // member order, highest first
        {0, true, b, a},
        {1, false, a, b},  // name, ascending
        {1, true, b, a},
        {2, false, b, a},  // second figure, highest first
        {2, true, a, b},
        {3, false, a, b},  // table number, highest first
        {3, true, b, a},
        {4, false, b, a},
        {5, false, b, a},  // first game counter
        {6, false, a, b},  // second game counter
        {6, true, b, a},
    };
    // Each case is checked both ways round; self must come before both a and b in either
    // direction; and a user never comes before itself.
    for (const auto& c : cases) {
        EXPECT_TRUE(UserComesBefore(c.first, c.second, c.column, c.reversed, kSelf)) << c.column << c.reversed;
        EXPECT_FALSE(UserComesBefore(c.second, c.first, c.column, c.reversed, kSelf)) << c.column << c.reversed;
        for (const RoomUserView* other : {&a, &b}) {
            EXPECT_TRUE(UserComesBefore(self, *other, c.column, c.reversed, kSelf));
            EXPECT_FALSE(UserComesBefore(*other, self, c.column, c.reversed, kSelf));
        }
        EXPECT_FALSE(UserComesBefore(a, a, c.column, c.reversed, kSelf));  // a strict order
    }
}

class UserListLuaApiTest : public ScriptApiFixture {
protected:
    void SetUp() override
    {
        ScriptApiFixture::SetUp();
        StartGuiCore();
        // The list box is a child of a plain window, and the scripts find it by the name ListBox1.
        Skarn::Window* panel = Skarn::getWindowSys()->CreateWindow("DefaultWindow", "UserList");
        ASSERT_NE(panel, nullptr);
        list = panel->CreateChild("Listbox", "ListBox1");
        ASSERT_NE(list, nullptr) << LogText();

        tagGameServer server;
        // Kind 10 and server 1 must match the key that Handle uses, or no handle would resolve to
        // these users.
        server.wKindID = 10;
        server.wServerID = 1;
        room = rooms.OpenRoom(server, tagGameKind{});
        ASSERT_NE(room, nullptr);
        // The users are added out of order, and each list item's data is the user's handle.
        for (const RoomUserView& user : {User(3, "carl", 1, 300, 4, 5, 9), User(1, "amy", 3, 500, 7, 10, 1),
                                         User(kSelf, "zz", 0, 0, 0, 0, 0), User(2, "bob", 1, 900, 2, 20, 0),
                                         User(4, "dan", 2, 100, 9, 1, 3)}) {
            room->m_Users[user.dwUserID] = user;
            list->AddItem(user.strNickName, Handle(user.dwUserID));
        }
    }
    // The handle is looked up by room, kind, server and user, so a user erased from the room keeps
    // its handle.
    int Handle(std::uint32_t userId) const { return GetRoomUserHandles().HandleOf({room, 10, 1, userId}); }

    // The list's items by name, top to bottom.
    std::string Order() const
    {
        std::string names;
        for (int i = 0; i < list->GetItemCount(); ++i)
            names += (i ? " " : "") + list->GetItemText(i);
        return names;
    }

    Skarn::Window* list = nullptr;
    CStandInRoom* room = nullptr;
};

TEST_F(UserListLuaApiTest, SortingKeepsTheSignedInUserFirst)
{
    Run("SortUserList(1, false)");
    EXPECT_EQ(Order(), "zz amy bob carl dan");
    Run("SortUserList(1, true)");
    EXPECT_EQ(Order(), "zz dan carl bob amy");
    Run("SortUserList(2, false)");
    EXPECT_EQ(Order(), "zz bob amy carl dan");
    Run("SortUserList(0, false)");
    // Bob and carl share member order 1 and keep the order the previous sort gave them, so the
    // sort is stable.
    EXPECT_EQ(Order(), "zz amy dan bob carl");  // equal member orders keep their places
    Run("SortUserList(7, false)");               // no such column: nothing
    EXPECT_EQ(Order(), "zz amy dan bob carl");

    // A user who left goes last.
    room->m_Users.erase(1);
    Run("SortUserList(1, false)");
    EXPECT_EQ(Order(), "zz bob carl dan amy");
}

TEST_F(UserListLuaApiTest, ANewUserGoesWhereTheOrderPutsIt)
{
    // In the descending column, eve with 400 goes before the first smaller value, carl with 300,
    // at position 3.
    Run("SortUserList(2, false)");  // zz bob(900) amy(500) carl(300) dan(100)
    room->m_Users[5] = User(5, "eve", 0, 400, 1, 0, 0);
    const std::string eve = std::to_string(Handle(5));
    EXPECT_EQ(Result("GetUserInsertPos(" + eve + ", 2)"), "3");         // before carl
    // In reversed mode the search looks for the first greater value, which is bob at position 1.
    EXPECT_EQ(Result("GetUserInsertPos(" + eve + ", 2, true)"), "1");   // reversed: before the first greater
    room->m_Users[5].lSecondAmount = 50;
    // A value below every entry gets -1, which means append at the end.
    EXPECT_EQ(Result("GetUserInsertPos(" + eve + ", 2)"), "-1");        // at the end
    room->m_Users[5].lSecondAmount = 500;
    EXPECT_EQ(Result("GetUserInsertPos(" + eve + ", 2)"), "2");         // before its equal

    Run("SortUserList(1, false)");  // zz amy bob carl dan
    EXPECT_EQ(Result("GetUserInsertPos(" + eve + ", 1)"), "-1");
    room->m_Users[5].strNickName = "bob";
    // In ascending name order an equal name goes after its equal: bob is at 2, so the answer is 3.
    EXPECT_EQ(Result("GetUserInsertPos(" + eve + ", 1)"), "3");         // after its equal, ascending
    Run("SortUserList(1, true)");   // zz dan carl bob amy
    EXPECT_TRUE(Results("GetUserInsertPos(" + eve + ")").empty());     // column missing: not an integer
    // Leaving the direction out uses the one kept from the last sort, which is reversed here, so
    // the new bob goes before the listed bob at 3.
    EXPECT_EQ(Result("GetUserInsertPos(" + eve + ", 1)"), "3");         // the kept direction: before its equal
    EXPECT_EQ(Result("GetUserInsertPos(" + std::to_string(Handle(kSelf)) + ", 3)"), "0");
    EXPECT_TRUE(Results("GetUserInsertPos(999999, 1)").empty());         // no such handle
}

TEST_F(UserListLuaApiTest, WhatAListedUserShows)
{
    // The seven values are nickname, game id, gold, face id, second name, member order and a flag
    // that turns true once cbGmLevel is set.
    EXPECT_EQ(Results("GetUserListInfo(" + std::to_string(Handle(4)) + ")"),
              (std::vector<std::string>{"dan", "900004", "4000000000", "4", "second dan", "2", "false"}));
    room->m_Users[4].cbGmLevel = 1;
    EXPECT_EQ(Results("GetUserListInfo(" + std::to_string(Handle(4)) + ")")[6], "true");
    room->m_Users.erase(4);
    // An erased user and an unknown handle both return no values.
    EXPECT_TRUE(Results("GetUserListInfo(" + std::to_string(Handle(4)) + ")").empty());
    EXPECT_TRUE(Results("GetUserListInfo(0)").empty());
}

TEST_F(UserListLuaApiTest, ColoursAreAppliedAndSaved)
{
    // Diffuse is the alpha shifted into the top byte over the colour: 64 is 0x40, which gives
    // 0x40102030. set only applies the colour and writes no INI.
    Run("setGlobalColor(0x102030, 7, 64)");
    EXPECT_EQ(Skarn::getWindowSys()->GetGlobalDiffuse(), 0x40102030u);
    EXPECT_EQ(Skarn::getWindowSys()->GetGlobalAmbient(), 7u);
    EXPECT_FALSE(folder.Exists("GameClient.INI"));

    Run("saveGlobalColor(255, 7, 128)");
    EXPECT_EQ(Skarn::getWindowSys()->GetGlobalDiffuse(), 0x800000FFu);
    const std::string ini = folder.Read("GameClient.INI");
    // Saving writes diffuse as a signed 32-bit value: 0x800000FF becomes -2147483393.
    EXPECT_NE(ini.find("DiffuseColor=-2147483393"), std::string::npos) << ini;
    EXPECT_NE(ini.find("AmbientColor=7"), std::string::npos) << ini;
    EXPECT_NE(ini.find("DiffuseAlpha=128"), std::string::npos) << ini;
    // getColorSetting returns the saved parts (colour, ambient, alpha), not the combined diffuse.
    EXPECT_EQ(Results("getColorSetting()"), (std::vector<std::string>{"255", "7", "128"}));

    // RestoreColorSetting reapplies the saved values on top of the unsaved set.
    Run("setGlobalColor(0, 0, 255) RestoreColorSetting()");
    EXPECT_EQ(Skarn::getWindowSys()->GetGlobalDiffuse(), 0x800000FFu);
}

}  // namespace
