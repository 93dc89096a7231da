// What the user says in a room: a chat line (12/200) or, from a game master, a GM command
// (12/203) looked up in the program's GM command list.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The room chat request 12/200: {u32 0, u32 sender, u32 target (0: the whole room), u16 L
// counting the NUL, the text (at most 511 bytes, cut on a character boundary), 2 zero
// bytes}; L + 16 bytes.
std::vector<std::uint8_t> BuildRoomChatRequest(std::uint32_t sender, std::uint32_t target, const char* text);

// What a typed line becomes.
struct RoomChatRoute {
    enum class Kind {
        Chat,     // 12/200 with `request`
        Command,  // 12/203 with `request`
        Refused,  // nothing is sent; `line` is shown in the room chat
    };
    Kind kind = Kind::Chat;
    std::vector<std::uint8_t> request;
    std::string line;
};

// A line from `sender` to `target`. A game master's line that begins with "@" is a GM
// command: the command that the text after the "@" names, parsed; an unknown command or
// wrong arguments are refused with the line to show. Every other line is chat.
RoomChatRoute RouteRoomChat(const char* text, std::uint32_t sender, std::uint32_t target, bool gameMaster);

