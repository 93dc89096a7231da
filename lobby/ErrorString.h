// The lobby's notices in place of message boxes: the scripted GUI shows them when it gets
// the UI events "SHOW_ERROR_STR" and "SHOW_RECHANGE_STR". Nothing is answered: a notice
// never returns the user's choice.
#pragma once

#include <cstdint>

// Fires "SHOW_ERROR_STR" with arg1 = the close time in seconds (the larger of `seconds`
// and 10 when `autoClose` is set, else 0: stays until closed) and arg2 = the text. True.
bool ShowErrorString(const char* text, bool autoClose, int seconds);
// The same; caption and style are not shown.
bool ShowErrorString(const char* text, const char* caption, unsigned style, bool autoClose, int seconds);

// Fires "SHOW_RECHANGE_STR" with the text and the amount, divided by the currency ratio
// ([GameFrame] FloatDividend) when that is above 1.
void ShowRechargeString(const char* text, std::int64_t amount);
