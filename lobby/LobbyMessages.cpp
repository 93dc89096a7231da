/*
 * Turns lobby notices into script GUI events through the UI group's FireUiEvent, replacing a null
 * text with an empty one so the scripts always receive a string.
 */
#include "lobby/LobbyMessages.h"

#include "foundation/FrameSettings.h"
#include "platform/skarn/UIGroupInterface.h"

#include <algorithm>

bool ShowErrorString(const char* text, bool autoClose, int seconds)
{
    // A close time of 0 leaves the text open; for example autoClose with seconds 5 gives 10, and
    // with 30 gives 30.
    const int closeAfter = autoClose ? std::max(seconds, 10) : 0;
    Skarn::CUIGroupInterface::Instance().FireUiEvent("SHOW_ERROR_STR", closeAfter, text != nullptr ? text : "");
    return true;
}

bool ShowErrorString(const char* text, const char*, unsigned, bool autoClose, int seconds)
{
    return ShowErrorString(text, autoClose, seconds);
}

void ShowPasswordRefusal(const char* text)
{
    Skarn::CUIGroupInterface::Instance().FireUiEvent("SHOW_ERROR_STR", 10, text != nullptr ? text : "", "password");
}

void ShowGuestHasNoBank()
{
    ShowErrorString(kGuestHasNoBankText, true, 5);
}

void ShowLobbyOutOfDate()
{
    ShowErrorString("游戏大厅版本过旧，请安装新版本的游戏大厅后再登录！", false, 0);
}

void ShowRechargeString(const char* text, std::int64_t amount)
{
    // For example, ratio 100 turns amount 12345 into 123, since integer division drops the
    // remainder.
    const int ratio = GetFrameSettings().FloatDividend();
    if (ratio > 1)
        amount /= ratio;
    Skarn::CUIGroupInterface::Instance().FireUiEvent("SHOW_RECHANGE_STR", text != nullptr ? text : "", amount);
}
