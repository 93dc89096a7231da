// A room server's administrator requests (main 15): a warning to a user, a system message,
// a user's address, putting a user off line, freezing an account, and the room's settings.
// Each needs its bit of the sender's master right word; without it the sender hears
// "你没有执行此命令的权限！" and nothing else happens.
#include "servers/RoomServer.h"

#include "foundation/WireRecord.h"
#include "servers/RequestLayout.h"

#include <algorithm>
#include <cstdio>

namespace SimServer {

namespace {

// Both OnSendWarning and OnSendMessage treat a declared text length of zero or above this as a
// violation, before the sender's right is even checked.
constexpr std::size_t kAdminTextCapacity = 512;  // the text with its zero

// Master right bits.
constexpr std::uint32_t kRightFreeze = 0x40;
// Each administrator request tests one of these bits with AdminAllows. A user's masterRight word
// can hold several bits, and any nonzero word also exempts the user from the room settings in
// SettingForbids.
constexpr std::uint32_t kRightLookIp = 0x100;
constexpr std::uint32_t kRightWarning = 0x200;
constexpr std::uint32_t kRightMessage = 0x400;
constexpr std::uint32_t kRightSettings = 0x2000;
constexpr std::uint32_t kRightKick = 0x100000;

// System message flags (16/100, 20/300).
constexpr std::uint16_t kChatLine = 0x0001;
// These flags are ORed together: PutOff uses chat line, box and room close, and LogOff uses
// connection close, log-off and box.
constexpr std::uint16_t kShowBox = 0x0002;
constexpr std::uint16_t kCloseRoom = 0x1000;
constexpr std::uint16_t kCloseConnection = 0x4000;
constexpr std::uint16_t kLogOff = 0x8000;

const char* const kNoRight = "你没有执行此命令的权限！";

// The setting codes of 15/7 and what they govern.
const char* SettingName(std::uint8_t code)
{
    // Maps codes 1 to 5 to the names used in the broadcast line. kSettingService and unknown codes
    // give null, which OnRoomSetting handles on its own branches.
    switch (code) {
    case CRoomServer::kSettingPublicChat: return "大厅公聊";
    case CRoomServer::kSettingGameChat: return "游戏聊天";
    case CRoomServer::kSettingPrivateChat: return "大厅私聊";
    case CRoomServer::kSettingEnterGame: return "进入游戏";
    case CRoomServer::kSettingEnterRoom: return "进入房间";
    default: return nullptr;
    }
}

}  // namespace

// Any one matching bit is enough. On refusal the right is logged in hex (kRightKick logs
// 0x100000), and only the sender gets the chat line, so callers simply return on false.
bool CRoomServer::AdminAllows(CExchange& exchange, const RoomUser& self, std::uint32_t right)
{
    if ((self.masterRight & right) != 0)
        return true;
    exchange.server.Log("  administrator request from user " + std::to_string(self.userId) + " without right 0x" +
                        [right] {
                            char hex[16];
                            std::snprintf(hex, sizeof hex, "%X", right);
                            return std::string(hex);
                        }());
    exchange.Reply(kMainSystem, 100, SystemMessage(kChatLine, kNoRight));
    return false;
}

// The order of the tests matters. Administrators pass first. Then a stopped service forbids every
// code except game chat, even codes whose own flag allows them.
bool CRoomServer::SettingForbids(std::uint8_t code, const RoomUser& user) const
{
    if (user.masterRight != 0)
        return false;  // administrators are never held back
    if (m_serviceStopped && code != kSettingGameChat)
        return true;
    // m_forbidden has kSettingService (6) entries indexed by code, so codes 6 and above are never
    // looked up here. Index 0 is never set by OnRoomSetting.
    return code < kSettingService && m_forbidden[code];
}

// The target of 15/3, 15/4 and 15/5: {u32 user id}. Null (logged) when it is not here.
RoomUser* CRoomServer::AdminTarget(CExchange& exchange, const char* what)
{
    // The body must be exactly four bytes, because End rejects trailing bytes. A failed check with
    // an empty problem text is reported as cut off.
    LayoutCheck check(exchange.request);
    const std::uint32_t userId = check.U32();
    check.End(what);
    if (!check.Ok()) {
        exchange.Violation(check.Problem().empty() ? std::string(what) + " is cut off" : check.Problem());
        return nullptr;
    }
    RoomUser* target = FindUser(userId);
    // An absent user is only logged, and the caller gets null and sends nothing. Callers look the
    // target up before AdminAllows, so a sender without the right who names an absent user gets no
    // refusal line.
    if (target == nullptr)
        exchange.server.Log(std::string("  ") + what + " for user " + std::to_string(userId) + ", who is not here");
    return target;
}

// A simulated user (connection 0), or any user when no core is attached, is removed at once. A
// connected user only gets the closing message and a close after sending; it is not removed here.
void CRoomServer::PutOff(RoomUser& target, const std::string& text)
{
    if (target.connection == 0 || m_core == nullptr) {
        RemoveUser(target.userId);
        return;
    }
    const int connection = target.connection;
    m_core->SendTo(connection, kMainSystem, 100, SystemMessage(kChatLine | kShowBox | kCloseRoom, text));
    m_core->CloseWhenSent(connection);
}

// Unlike PutOff, this only replies on the exchange and touches no room state, which lets it be
// const. An empty text falls back to the default sign-off line.
void CRoomServer::LogOff(CExchange& exchange, const std::string& text) const
{
    exchange.Reply(kMainSystem, 100,
                   SystemMessage(kCloseConnection | kLogOff | kShowBox, text.empty() ? "你已被系统管理员请下线，请重新登录！" : text));
}

// Layout is {u32 user id, u16 length, text of length bytes, 2 zero bytes}, so the size must equal
// length + 8. For example, a 20-byte text makes a 28-byte request.
void CRoomServer::OnSendWarning(CExchange& exchange, RoomUser& self)
{
    const Request& request = exchange.request;
    LayoutCheck check(request);
    const std::uint32_t userId = check.U32();
    const std::uint16_t length = check.U16();
    if (length == 0 || length > kAdminTextCapacity || request.size != std::size_t{length} + 8)
        return exchange.Violation("the warning's length " + std::to_string(length) + " does not fit the size " +
                                  std::to_string(request.size));
    const std::string text = check.Text(length, "the warning", false);
    check.Zeros(2, "the padding after the warning");
    if (!check.Ok())
        return exchange.Violation(check.Problem().empty() ? "the warning is cut off" : check.Problem());
    // Layout is checked before the right, so a malformed request is a violation even from a user
    // without the right.
    if (!AdminAllows(exchange, self, kRightWarning))
        return;
    const RoomUser* target = FindUser(userId);
    if (target == nullptr) {
        exchange.server.Log("  warning to user " + std::to_string(userId) + ", who is not here");
        return;
    }
    exchange.server.Log("  warning to user " + std::to_string(userId));
    // A simulated target receives nothing, yet the sender is still told that the warning was sent.
    if (target->connection != 0 && m_core != nullptr)
        m_core->SendTo(target->connection, kMainSystem, 100, SystemMessage(kChatLine | kShowBox, text));
    exchange.Reply(kMainSystem, 100, SystemMessage(kChatLine, "警告已经发送给 [ " + target->nickname + " ]"));
}

// Layout is {u16 length, u8 to-games flag, u8 to-room flag, text}, so the size must equal length +
// 4. Each flag must be 0 or 1, and at least one must be set.
void CRoomServer::OnSendMessage(CExchange& exchange, RoomUser& self)
{
    const Request& request = exchange.request;
    LayoutCheck check(request);
    const std::uint16_t length = check.U16();
    const std::uint8_t toGames = check.U8();
    const std::uint8_t toRoom = check.U8();
    if (length == 0 || length > kAdminTextCapacity || request.size != std::size_t{length} + 4)
        return exchange.Violation("the message's length " + std::to_string(length) + " does not fit the size " +
                                  std::to_string(request.size));
    if (toGames > 1 || toRoom > 1 || (toGames == 0 && toRoom == 0))
        return exchange.Violation("the message's kinds are " + std::to_string(toGames) + " and " +
                                  std::to_string(toRoom));
    const std::string text = check.Text(length, "the message", false);
    if (!check.Ok())
        return exchange.Violation(check.Problem().empty() ? "the message is cut off" : check.Problem());
    if (!AdminAllows(exchange, self, kRightMessage))
        return;
    exchange.server.Log(std::string("  system message to the") + (toRoom ? " room" : "") + (toGames ? " games" : ""));
    if (toRoom)
        Broadcast(&exchange, kMainSystem, 100, SystemMessage(kChatLine, text));
    if (toGames) {
        // The games hear it through the room: 20/300 to every seated user.
        const std::vector<std::uint8_t> body = SystemMessage(kChatLine, text);
        for (const RoomUser& user : m_users) {
            // Simulated users and users at no table are skipped, so the sender gets a 20/300 copy
            // only if it is at a table itself.
            if (user.connection != 0 && user.table != kNoTable && m_core != nullptr)
                m_core->SendTo(user.connection, kMainRelay, 300, body);
        }
    }
}

void CRoomServer::OnLookUserIp(CExchange& exchange, RoomUser& self)
{
    RoomUser* target = AdminTarget(exchange, "the address request");
    if (target == nullptr || !AdminAllows(exchange, self, kRightLookIp))
        return;
    // The address is in network order, so on a little-endian host its first octet is the low byte;
    // that is why the output starts with a & 0xFF.
    const std::uint32_t a = target->address;  // network order
    char text[128];
    // Zero marks a simulated user, whose address is shown as unknown.
    if (a == 0)
        std::snprintf(text, sizeof text, "[ %s ] 的 IP 地址：未知", target->nickname.c_str());
    else
        std::snprintf(text, sizeof text, "[ %s ] 的 IP 地址：%u.%u.%u.%u", target->nickname.c_str(), a & 0xFF,
                      (a >> 8) & 0xFF, (a >> 16) & 0xFF, a >> 24);
    exchange.Reply(kMainSystem, 100, SystemMessage(kChatLine, text));
}

void CRoomServer::OnKickUser(CExchange& exchange, RoomUser& self)
{
    RoomUser* target = AdminTarget(exchange, "the kick request");
    // A sender naming itself is dropped silently, just like a missing target or a missing right.
    if (target == nullptr || !AdminAllows(exchange, self, kRightKick) || target->userId == self.userId)
        return;
    // The nickname is copied first because PutOff may call RemoveUser, which can take the user out
    // of m_users before the reply is built.
    const std::string nickname = target->nickname;
    exchange.server.Log("  user " + std::to_string(target->userId) + " put off line");
    PutOff(*target, "你已被系统管理员请出游戏房间！");
    exchange.Reply(kMainSystem, 100, SystemMessage(kChatLine, "[ " + nickname + " ] 已被请出游戏房间"));
}

void CRoomServer::OnFreezeAccount(CExchange& exchange, RoomUser& self)
{
    RoomUser* target = AdminTarget(exchange, "the freeze request");
    if (target == nullptr || !AdminAllows(exchange, self, kRightFreeze) || target->userId == self.userId)
        return;
    const std::string nickname = target->nickname;
    // The id is appended even if it is already present. The freeze holds only in this room's
    // m_frozen.
    m_frozen.push_back(target->userId);
    exchange.server.Log("  account of user " + std::to_string(target->userId) + " frozen in this room");
    PutOff(*target, "你的帐号已被系统管理员冻结！");
    exchange.Reply(kMainSystem, 100, SystemMessage(kChatLine, "[ " + nickname + " ] 的帐号已经冻结"));
}

// The body is exactly {u8 code, u8 state}, and any state other than 0 or 1 is a violation.
void CRoomServer::OnRoomSetting(CExchange& exchange, RoomUser& self)
{
    LayoutCheck check(exchange.request);
    const std::uint8_t code = check.U8();
    const std::uint8_t state = check.U8();
    check.End("the room setting");
    if (!check.Ok())
        return exchange.Violation(check.Problem().empty() ? "the room setting is cut off" : check.Problem());
    if (state > 1)
        return exchange.Violation("the room setting's state is " + std::to_string(state));
    if (!AdminAllows(exchange, self, kRightSettings))
        return;
    std::string line;
    // For code 6, state 1 stops the service. For codes 1 to 5, state 0 forbids, so m_forbidden
    // stores the inverse of the state.
    if (code == kSettingService) {
        m_serviceStopped = state == 1;
        line = m_serviceStopped ? "游戏房间暂时停止服务" : "游戏房间恢复正常服务";
    } else if (const char* name = SettingName(code)) {
        m_forbidden[code] = state == 0;
        line = std::string(state == 0 ? "系统管理员禁止了“" : "系统管理员允许了“") + name + "”";
    } else {
        // An unknown code (0, or above 6) is only logged after the right check: nothing changes
        // and nobody is told.
        exchange.server.Log("  room setting " + std::to_string(code) + ": no such setting");
        return;
    }
    exchange.server.Log("  room setting " + std::to_string(code) + " = " + std::to_string(state));
    // Every user of the room hears the change, and the sender hears it as the reply to its
    // request.
    Broadcast(&exchange, kMainSystem, 100, SystemMessage(kChatLine, line));
}

}  // namespace SimServer
