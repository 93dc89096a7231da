/*
 * Turns a room chat line into request bytes: plain text becomes a chat request, while a game
 * master's line starting with '@' is looked up in the command list and becomes that command's
 * request or a refusal carrying a line for the user.
 */
#include "room/chat/RoomChat.h"

#include "foundation/WireRecord.h"
#include "lobby/GmCommand.h"

#include <array>
#include <cstring>

namespace {

constexpr std::size_t kChatTextCapacity = 512;  // 511 bytes and the NUL

}  // namespace

std::vector<std::uint8_t> BuildRoomChatRequest(std::uint32_t sender, std::uint32_t target, const char* text)
{
    char line[kChatTextCapacity];
    CopyWireText(line, text != nullptr ? text : "", text != nullptr ? std::strlen(text) : 0);
    const auto length = static_cast<std::uint16_t>(std::strlen(line) + 1);
    CRecordWriter out;
    // The layout is u32 0, sender, target, a u16 length that counts the zero, the text, then two
    // zeros; "hi" makes 4 + 4 + 4 + 2 + 3 + 2 = 19 bytes.
    out.U32(0).U32(sender).U32(target).U16(length).Bytes(line, length).Zeros(2);
    return out.Data();
}

RoomChatRoute RouteRoomChat(const char* text, std::uint32_t sender, std::uint32_t target, bool gameMaster)
{
    RoomChatRoute route;
    if (text == nullptr)
        text = "";
    if (!gameMaster || text[0] != '@') {
        route.request = BuildRoomChatRequest(sender, target, text);
        return route;
    }
    const char* command = text + 1;
    // The kind is set before the lookup, so both early returns below carry Refused.
    route.kind = RoomChatRoute::Kind::Refused;
    const CGmCommand* gm = CGmCommandList::GetInstance().Find(command);
    if (gm == nullptr) {
        route.line = "无效的命令";
        return route;
    }
    GmCommandRequest request;
    std::uint16_t size = 0;
    if (!gm->Parse(command, request, size)) {
        route.line = std::string("命令参数错误，用法:") + gm->GetUsage();
        return route;
    }
    std::array<std::uint8_t, GmCommandRequest::kTextSize> bytes;
    const std::size_t length = request.Write(size, bytes);
    route.kind = RoomChatRoute::Kind::Command;
    // Only the length that Write reports is copied, not the whole array.
    route.request.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    return route;
}
