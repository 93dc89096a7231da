// The lobby's stand-in for message boxes: texts that the script GUI shows and closes.
#pragma once

#include <cstdint>

// Fires "SHOW_ERROR_STR" with the close time in seconds (the larger of `seconds` and 10
// when `autoClose` is set, else 0: the user closes it) and the text (GBK). Always true.
bool ShowErrorString(const char* text, bool autoClose, int seconds);
// The message-box form; caption and style are not shown.
bool ShowErrorString(const char* text, const char* caption, unsigned style, bool autoClose, int seconds);

// Tells the user that a password they typed was refused, as ShowErrorString(text, true, 10)
// does, with the cause "password" ("SHOW_ERROR_STR"): the form that sent the password
// empties its box and gives it the keyboard for the password typed again.
void ShowPasswordRefusal(const char* text);

// What a guest is told of the bank: its account has none.
inline constexpr const char* kGuestHasNoBankText = "该账号属于游客账号，银行功能不能使用!";
// Tells a guest so (closing by itself): at the end of its log-on, and for every bank
// request it makes, which the lobby does not send.
void ShowGuestHasNoBank();

// Tells the user that a server refuses this version of the lobby. The lobby cannot put a
// new version of itself in place here: the text stays until the user closes it and asks
// the user to install the new version.
void ShowLobbyOutOfDate();

// Fires "SHOW_RECHANGE_STR" with the text and the amount, divided by the currency ratio
// ([GameFrame] FloatDividend, foundation/FrameSettings.h) when that is above 1.
void ShowRechargeString(const char* text, std::int64_t amount);
