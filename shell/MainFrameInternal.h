// What the main frame's files share: UI events and log lines of the frame.
#pragma once

#include "platform/skarn/Logger.h"
#include "platform/skarn/UIGroupInterface.h"

namespace frame_detail {

// Fires a UI event with its values (none: the plain event).
template <typename... Args>
void Fire(const char* name, const Args&... args)
{
    auto& ui = Skarn::CUIGroupInterface::Instance();
    if constexpr (sizeof...(Args) == 0)
        ui.onGameEvent(name);
    else
        ui.FireUiEvent(name, args...);
}

inline void Log(const char* text) { Skarn::Logger::Instance().LogMsg(text); }

}  // namespace frame_detail
