/*
 * Builds a user's context menu as a list of items in three blocks: actions on the user, then lines
 * of information about them, then the signed-in user's master commands. Whether the user is the
 * signed-in one is judged by user ID, and hideUserInfo drops most actions on others. Items are
 * enabled or greyed by the signed-in user's restriction and power bits. The private-chat item,
 * offered only for another user whose info is shown, is marked as the default.
 */
#include "room/session/UserMenu.h"

#include <cstdio>

namespace {

// User-right bits are restrictions: a set bit forbids.
constexpr std::uint32_t kNoPrivateChat = 0x4;
constexpr std::uint32_t kNoPublicChat = 0x8;

// Master-right bits are powers.
constexpr std::uint32_t kMayWarn = 0x200;
constexpr std::uint32_t kMayViewAddress = 0x100;
constexpr std::uint32_t kMayKick = 0x100000;
constexpr std::uint32_t kMayFreeze = 0x40;
constexpr std::uint32_t kMaySendSystemMessage = 0x400;
constexpr std::uint32_t kMayConfigureRoom = 0x2000;

// Indexed by cbMemberOrder, which is checked to be at most 5 before use.
const char* const kMemberNames[] = {"普通用户", "蓝钻会员", "黄钻会员", "白钻会员", "红钻会员", "紫钻会员"};

template <typename... Args>
std::string Format(const char* format, Args... args)
{
    // snprintf cuts a longer text to 255 bytes plus its terminator, so a long nickname shortens
    // the item rather than overrunning the buffer.
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace

std::vector<UserMenuItem> BuildUserMenu(const UserMenuInput& input)
{
    std::vector<UserMenuItem> menu;
    if (input.user == nullptr)
        return menu;
    const UserRecord& user = *input.user;
    const bool self = input.own != nullptr && input.own->dwUserID == user.dwUserID;
    const bool other = !self;
    const bool shown = !input.hideUserInfo;
    // Without an own record both masks are 0, so no chat item is greyed and no master item is
    // added.
    const std::uint32_t masterRight = input.own != nullptr ? input.own->dwMasterRight : 0;
    const std::uint32_t userRight = input.own != nullptr ? input.own->dwUserRight : 0;
    // Without master rights the signed-in user's restrictions grey the chat items.
    const bool restricted = masterRight == 0;
    // Each item starts as not default; the private-chat item is marked afterwards through
    // menu.back().
    auto add = [&menu](unsigned id, std::string text, bool enabled = true, bool separator = false) {
        menu.push_back({id, std::move(text), enabled, separator, false});
    };

    if (other && shown) {
        add(MENU_PRIVATE_CHAT, "发短私聊信息...", !(restricted && (userRight & kNoPrivateChat) != 0));
        menu.back().isDefault = true;
    }
    add(MENU_COPY_NAME, "拷贝昵称");
    if (other && shown && input.chatPartnerId != user.dwUserID)
        add(MENU_CHAT_WITH, Format("与 [ %s ] 交谈", user.szNickName), !(restricted && (userRight & kNoPublicChat) != 0));
    // Stopping the current chat is offered whenever there is a partner, even on the user's own
    // menu.
    if (input.chatPartnerId != 0)
        add(MENU_STOP_CHAT, Format("取消与 [ %s ] 交谈", input.chatPartnerName.c_str()),
            !(restricted && (userRight & kNoPublicChat) != 0));
    // The seat item is always listed for oneself, but for others only when their info is shown. It
    // is greyed while the user sits at no table.
    const bool seated = user.wTableID != kNoTable;
    if (self)
        add(MENU_SHOW_SEAT, "查看我的位置", seated, true);
    else if (shown)
        add(MENU_SHOW_SEAT, "查看玩家的位置", seated, true);
    // No invitation to a user already at the own table, nor to a table without a free chair.
    if (other && shown && input.own != nullptr && input.own->cbUserStatus != US_PLAYING &&
        input.own->wTableID != kNoTable && input.ownTableHasFreeChair && user.cbUserStatus < US_PLAYING &&
        user.wTableID != input.own->wTableID)
        add(MENU_INVITE, Format("邀请 [ %s ] 一起游戏", user.szNickName));
    if (shown)
        add(MENU_FIND_USER, "寻找玩家...");
    // Greyed: the lobby keeps no friend or black list for them to add to.
    if (other && shown) {
        add(MENU_ADD_FRIEND, "加为好友", false);
        add(MENU_ADD_DETEST, "加到黑名单", false);
    }

    // The bound keeps the index inside kMemberNames' six entries. A larger order, or a hidden
    // user, shows the nickname alone.
    if (shown && user.cbMemberOrder <= 5)
        add(MENU_NICKNAME, Format("用户昵称：%s [ %s ]", user.szNickName, kMemberNames[user.cbMemberOrder]), true, true);
    else
        add(MENU_NICKNAME, Format("用户昵称：%s", user.szNickName), true, true);
    add(MENU_GAME_ID, Format("游戏 ID：%ld", static_cast<long>(user.dwGameID)));
    if (user.szText9[0] != '\0')
        add(MENU_SIGNATURE, Format("个性签名：%s", user.szText9));
    add(MENU_HONOUR, Format("荣誉值：%ld", static_cast<long>(user.dwExperience)), true, true);
    // Worked: table ID 0 is shown as table 1.
    if (seated && shown)
        add(MENU_TABLE, Format("桌号：%d", static_cast<int>(user.wTableID) + 1));  // as the screen numbers tables
    const std::uint64_t games = user.GamesPlayed();
    double fleeRate = 0.0;
    // Flee rate is a percentage of all games, 0 without flees or games, and a value under 0.01 is
    // shown as 0. For example, 3 flees in 400 games give 0.75.
    if (user.Flees() > 0 && games > 0) {
        fleeRate = static_cast<double>(user.Flees()) * 100.0 / static_cast<double>(games);
        if (fleeRate < 0.01)
            fleeRate = 0.0;
    }
    // With a divisor above 1 the score is shown as a fraction: 12345 with divisor 100 gives
    // 123.45.
    if (input.scoreDivisor <= 1)
        add(MENU_SCORE, Format("积分：%lld  总局数：%llu  逃跑率：%5.2f%%", static_cast<long long>(user.lScore),
                               static_cast<unsigned long long>(games), fleeRate));
    else
        add(MENU_SCORE, Format("积分：%.2f  总局数：%llu  逃跑率：%5.2f%%",
                               static_cast<double>(user.lScore) / input.scoreDivisor,
                               static_cast<unsigned long long>(games), fleeRate));
    if (user.szText301[0] != '\0')
        add(MENU_GROUP, Format("社团：%s", user.szText301));

    // The master block appears only when some power bit is set. Items on another user are omitted
    // for oneself, each item is greyed without its bit, and the user-right item is always enabled.
    if (masterRight != 0) {
        if (other) {
            add(MENU_WARNING, "发送警告信息...", (masterRight & kMayWarn) != 0, true);
            add(MENU_VIEW_ADDRESS, "查看用户 IP...", (masterRight & kMayViewAddress) != 0);
            add(MENU_KICK, "踢用户下线...", (masterRight & kMayKick) != 0);
            add(MENU_FREEZE, "禁用用户帐号...", (masterRight & kMayFreeze) != 0);
            add(MENU_USER_RIGHT, "用户权限设置...");
        }
        add(MENU_SYSTEM_MESSAGE, "发布系统消息...", (masterRight & kMaySendSystemMessage) != 0, true);
        add(MENU_ROOM_CONFIG, "游戏房间配置...", (masterRight & kMayConfigureRoom) != 0);
    }
    return menu;
}
