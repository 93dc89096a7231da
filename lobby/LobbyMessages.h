// The lobby's stand-in for message boxes: texts that the script GUI shows and closes.
#pragma once

// Fires "SHOW_ERROR_STR" with the close time in seconds (the larger of `seconds` and 10
// when `autoClose` is set, else 0: the user closes it) and the text (GBK). Always true.
bool ShowErrorString(const char* text, bool autoClose, int seconds);
// The message-box form; caption and style are not shown.
bool ShowErrorString(const char* text, const char* caption, unsigned style, bool autoClose, int seconds);
