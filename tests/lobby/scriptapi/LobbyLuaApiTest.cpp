// The master registration: every name of the lobby's script API, in order, and what a
// script gets for arguments of the wrong kinds.
#include "foundation/FrameSettings.h"
#include "foundation/LuaBinder.h"
#include "tests/lobby/scriptapi/ScriptApiFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every name the registration defines, in the order it defines them.
const std::vector<std::string> kLobbyScriptApi = {
    // general functions
    "Alert", "CloseTarnwick", "IsFrameMaxSized", "MinMaxRoom", "StartGame", "GetSystemErrorString",
    "GetGameHelpShortDes", "OpenWeb", "WebBrowse", "SendChatMsg", "RequestGoldBoard", "RequestYuanBaoBoard",
    "RequestLevelBoard", "RequestBagItems", "RequestTradeItems", "RequestHightQualityItems", "ResizeAdBrower",
    "PushScrollMarquee", "GetNextScrollMarquee", "GetUserRuleParam", "SaveUserRuleParam", "SendUserRule",
    "GetMyBasicInfo", "GetMyAgent", "GetMyAccountAttri", "GetMyTotalScore", "GetCurrentExp", "GetMemberOverDate",
    "IsRightBankPassword", "SaveMyBasicInfo", "SaveUnderWrite", "SaveAgent", "SaveUserFaceID", "BindUserAccount",
    "GetChatUserName", "GetOpenFile", "GetGoldTitle", "GetMaxEmotionPage", "UpdateAllEmotion", "GetConfigFileString",
    "GetConfigFileInt", "UserService", "GetPhoneVerifyURL", "OpenPayWeb", "GetTuiWeb", "CopyGameID", "GetClipboard",
    "bitTest", "StepDialogsAside",
    // user list, pictures, colours and skins
    "SortUserList", "GetUserInsertPos", "GetUserListInfo", "SetLogoFile", "ReplaceImagefile", "DefineImage",
    "GetTableImageName", "setGlobalColor", "saveGlobalColor", "getColorSetting", "RestoreColorSetting",
    "ChoooseColor", "SelectSkin", "SaveSkin", "RestoreSkin", "GetSkinInfo",
    // the published object
    "UIShowCustomFace",
    // log-on and accounts
    "Login", "AddRoomServerIP", "IsInvalidString", "GetLogonServerName", "RegisterAccount", "SetLogonServer",
    "RegisterGuestAccount", "SetRemeberPass", "GetRemeberPass", "ChangeLogonPassword", "ChangePasswordProtectInfo",
    "IsValidIDCard", "SendGetGold", "LogonGetGold", "RequestLogonAward", "ChangeAccount", "UpdateUserPassWord",
    "CloseAllRoom", "DelHistoryAccount", "SetUserCardId", "SavePassAndID", "SetLogonMode", "ShowFindPassword",
    "ListHistoryAccounts", "CancelLogonConnect",
    // lucky wheel
    "StartRotatePlate", "StopRotatePlate", "ShowMyZhuanPanRecord",
    // items, shop and trade
    "GetItemInfoByID", "GetItemInfoByIndex", "GetTradeItemInfo", "BuyShopItem", "BuyTradeItem", "CancleTradeItem",
    "SellItem", "UseBagItem", "RefreshTradeItems", "GetMaxShopItem", "GetMyPropertyCount", "RefreshTradeSearchResult",
    "TradeSearch", "ShowMyDropItem", "GetMaxTradeItem", "ShowNextDropItem",
    // system tasks and game help
    "UpdateSystemTask", "GetSystemTaskInfo", "UpdateGameHelp", "GetHelpInfo",
    // game list, rooms and matches
    "UpdateAllGames", "UpdateAllMatchGames", "UpdateAllServerItem", "UpdateAllMatchServer", "UpdateRecentGameServer",
    "ConnectGameServer", "EnterLockedRoom", "ReConnectGameServer", "GetResourceDirectory", "GetGameConfigInfo",
    "DownLoadGame", "CancleGameDownLoad", "GetOnlineCount", "GetMatchRoomInfo", "GetMatchRoomAward", "GetMatchApply",
    "MatchApply", "QuickStartGame", "ButtonHitTable", "SetTablePassword", "CloseRoom", "SendContestSitDownPacket",
    "ManagerServer", "GetRoomManageSetting", "GetRoomUserInfo", "GetUserWinLost", "LuaFindUser", "GetUserRight",
    "GetUserMinMaxWinScore", "SetUserMinMaxWinScore", "SendRoomGMCommand", "SendRoomChatPacket", "SendGMCommand",
    "CombineKindIDServerID", "SplitKindIDServerID", "GetNextKindID", "GetNextTypeID",
    "GetEventRoom", "GetRoomUserState", "SendRoomCommand", "GetRoomUserMenu", "AskTablePassword", "PlaceRoomQuickStart",
    "AskAboutRunningGame", "CancelRoomConnect",
    // bank
    "StoreGold", "WithDrawGold", "UseGameCard", "ChangeBankPass", "ExchangeYuanBao", "BankTixian", "SendGold",
    "GetSendRecord", "UpdateSendGoldNickName", "MakeUpperNumber", "MakeCommaNumber", "FreshGold",
    "GetTotalTixianNumber", "RequestRecord", "RefeshBankRecord", "GetBankRecordTimeString",
};

using LobbyLuaApiTest = ScriptApiFixture;

// The defined names must equal the list exactly, order included, so any added, removed or moved
// registration needs the list changed to match.
TEST_F(LobbyLuaApiTest, EveryNameIsDefinedOnceInTheOrderOfItsFamilies)
{
    EXPECT_EQ(LuaBinding::DefinedNames(state), kLobbyScriptApi);
    // The names are built into a Lua table constructor, where a trailing comma is valid. No name
    // holds a quote, so single quotes suffice.
    std::string list = "__names = {";
    for (const std::string& name : kLobbyScriptApi)
        list += "'" + name + "',";
    Run(list + "}");
    // UIShowCustomFace must be userdata and every other name a function. Names of the wrong kind
    // are joined with spaces into __wrong, so a failure message lists them.
    Run("__wrong = {}\n"
        "for _, name in ipairs(__names) do\n"
        "  local kind = name == 'UIShowCustomFace' and 'userdata' or 'function'\n"
        "  if type(_G[name]) ~= kind then table.insert(__wrong, name) end\n"
        "end\n"
        "__wrong = table.concat(__wrong, ' ')");
    EXPECT_EQ(Global("__wrong"), "");
    // Each of the six methods must be reachable through the object itself.
    for (const char* method :
         {"BindToWindow", "SetMaskWindow", "LoadUserFaceFromFile", "SaveSelectedPhoto", "PreviewSelectedPhoto",
          "PrintWindow"})
        EXPECT_TRUE(Holds(std::string("type(UIShowCustomFace.") + method + ") == 'function'")) << method;
}

TEST_F(LobbyLuaApiTest, RegisteringAgainKeepsTheFirstDefinitionsAndSaysSo)
{
    // The function is kept so a second registration can be checked against it.
    Run("__before = StoreGold");
    RegisterLobbyLuaApi(state);
    EXPECT_TRUE(Holds("StoreGold == __before"));
    // Registering again adds no duplicate names, and the log reports the first clash.
    EXPECT_EQ(LuaBinding::DefinedNames(state), kLobbyScriptApi);
    EXPECT_NE(LogText().find("\"StoreGold\" is defined twice"), std::string::npos);
}

// A call with arguments of the wrong kinds gives no results, sends nothing, fires nothing
// and changes nothing; the script goes on.
TEST_F(LobbyLuaApiTest, WrongArgumentKindsGiveNothingAndChangeNothing)
{
    // The colour is set to a known value, so any change is visible at the end. StartGuiCore loads
    // two emoticons, so the emoticon calls have something they could fire.
    GetFrameSettings().m_nDiffuseColor = 0x123456;
    StartGuiCore("1 1 1.gif\n2 1 2.gif\n");
    // These events are the ones a call that wrongly accepted its arguments could fire.
    Record({"SHOW_SCROLL_MARQUEE", "ADD_ANIMATE_ID", "SHOW_ERROR_STR", "ADD_SYSTEM_TASK"});
    // The cases cover missing arguments, nil, tables, booleans and texts where numbers go, and a
    // wrong fifth argument to SellItem.
    const char* const calls[] = {
        "StoreGold({})",
        "StoreGold()",
        "WithDrawGold('100', nil)",
        "SendGold('800002', {}, '654321')",
        "SendGold(nil, '5', 'x')",
        "ExchangeYuanBao('many')",
        "BankTixian(true, '6222')",
        "MakeUpperNumber(nil)",
        "MakeCommaNumber({})",
        "GetSendRecord('x')",
        "RequestRecord(1)",
        "RefeshBankRecord('kind')",
        "BuyShopItem('sword', 1)",
        "SellItem(1, 2, 3, 4)",
        "SellItem(1, 2, 3, 4, 'five')",
        "GetItemInfoByID(false)",
        "GetTradeItemInfo()",
        "RefreshTradeItems(1)",
        "TradeSearch({})",
        "GetMaxTradeItem(1)",
        "GetMyPropertyCount('bag')",
        "GetSystemTaskInfo('task')",
        "GetHelpInfo(nil)",
        "PushScrollMarquee({})",
        "SendChatMsg(nil)",
        "UpdateAllEmotion('page')",
        "GetConfigFileString('GameFrame')",
        "GetConfigFileInt(nil, 'SkinID')",
        "UserService('one')",
        "GetPhoneVerifyURL(1, nil)",
        "IsRightBankPassword({})",
        "SaveMyBasicInfo(nil, 'a')",
        "SaveUserRuleParam(1, 2, 3)",
        "SendUserRule(10, 'room')",
        "BindUserAccount(true, true)",
        "MinMaxRoom(1)",
        "bitTest(6, 'x')",
        "GetGoldTitle('rich')",
        "SortUserList('name', true)",
        "GetUserInsertPos(1)",
        "GetUserListInfo({})",
        "SetLogoFile('logo.png', 1)",
        "DefineImage('Frame2Image:logo', 'logo.png', 'x', 0)",
        "GetTableImageName(nil)",
        "setGlobalColor(255, 7)",
        "saveGlobalColor(255, 7, 'half')",
        "ChoooseColor('red')",
        "SaveSkin('blue')",
        "GetSkinInfo(nil)",
        "OpenWeb(nil)",
        "WebBrowse({})",
    };
    // Each call is checked on its own, so the sent list and the event list must stay empty after
    // every call, not just at the end.
    for (const char* call : calls) {
        EXPECT_TRUE(Results(call).empty()) << call;
        EXPECT_TRUE(connection.sent.empty()) << call;
        EXPECT_TRUE(Events().empty()) << call;
    }
    EXPECT_EQ(GetFrameSettings().m_nDiffuseColor, 0x123456);
    // No call wrote the client settings file.
    EXPECT_FALSE(folder.Exists("GameClient.INI"));
}

// The custom face object refuses a call written with '.' and windows of the wrong kind.
TEST_F(LobbyLuaApiTest, FaceMethodsTakeOnlyTheirObjectAndWindows)
{
    // A call written with '.' passes no object, so pcall must catch an error instead of the call
    // going ahead.
    Run("__ok, __error = pcall(function() UIShowCustomFace.BindToWindow(nil) end)");
    EXPECT_TRUE(Holds("__ok == false"));
    Run("__ok, __error = pcall(function() UIShowCustomFace.SaveSelectedPhoto() end)");
    EXPECT_TRUE(Holds("__ok == false"));
    // With ':', a table, a text, a missing file and nil are passed. None of these calls may send
    // anything.
    Run("UIShowCustomFace:BindToWindow({})\n"
        "UIShowCustomFace:SetMaskWindow('Mask')\n"
        "UIShowCustomFace:LoadUserFaceFromFile('missing.png')\n"
        "UIShowCustomFace:PreviewSelectedPhoto()\n"
        "UIShowCustomFace:SaveSelectedPhoto()\n"
        "UIShowCustomFace:PrintWindow(nil)");
    EXPECT_TRUE(connection.sent.empty());
}

}  // namespace
