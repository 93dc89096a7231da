// Shared by the lobby service's source files only: the reply tables' size rules, UI events
// and the time texts of the replies.
#pragma once

#include "lobby/service/LobbyService.h"
#include "platform/skarn/UIGroupInterface.h"

#include <cstdint>
#include <string>

// The sizes a reply of one sub command may have.
struct ReplySize {
    enum Kind : std::uint8_t { Exact, AtLeast, Multiple, Between, Any };
    Kind kind;
    std::uint16_t a;
    std::uint16_t b;

    bool Accepts(std::uint16_t size) const
    {
        switch (kind) {
        case Exact: return size == a;
        case AtLeast: return size >= a;
        case Multiple: return size % a == 0;
        case Between: return size >= a && size <= b;
        case Any: return true;
        }
        return false;
    }
};

constexpr ReplySize Exactly(std::uint16_t n) { return {ReplySize::Exact, n, 0}; }
constexpr ReplySize AtLeast(std::uint16_t n) { return {ReplySize::AtLeast, n, 0}; }
constexpr ReplySize MultipleOf(std::uint16_t n) { return {ReplySize::Multiple, n, 0}; }
constexpr ReplySize Between(std::uint16_t low, std::uint16_t high) { return {ReplySize::Between, low, high}; }
constexpr ReplySize AnySize() { return {ReplySize::Any, 0, 0}; }

// One handled sub command of a main command: its size rule and its handler.
struct CLobbyService::ReplyRule {
    std::uint16_t sub;
    ReplySize size;
    ReplyHandler handler;
};

// UI events to the scripts.
template <typename... Args>
void FireLobbyEvent(const char* name, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0)
        Skarn::CUIGroupInterface::Instance().onGameEvent(name);
    else
        Skarn::CUIGroupInterface::Instance().FireUiEvent(name, args...);
}

// A time (seconds since 1970) as local time in a strftime format; "" when it cannot be
// converted.
std::string FormatLocalTime(std::int64_t time, const char* format);
// The current time, seconds since 1970.
std::int64_t WallTimeNow();

// What a request refused by its interval tells the user.
inline constexpr const char* kTooFastText = "你操作太过频繁，请稍后再偿试！";

// Shows a lobby text that closes itself after 10 seconds.
void ShowLobbyText(const char* text);
// printf-style text of at most 511 bytes.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
