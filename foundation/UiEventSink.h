// A seam for UI events: code that fires many events (the game rooms) fires them through an
// IUiEventSink, so tests can record them without a script state and the program sends
// them to the script handlers (platform/skarn/UIGroupInterface.h).
//
//   events.Fire("USER_STATUS_CHANGE", {table, chair, status, mode});
//
// Values keep their C++ kind as the scripts see it: int, unsigned int, unsigned long,
// long, float, bool and GBK texts (read during the call only). An event without values is
// fired with an empty list.
#pragma once

#include <initializer_list>

#include "platform/skarn/UIGroupInterface.h"

using UiEventValue = Skarn::UiEventValue;

class IUiEventSink {
public:
    virtual void Fire(const char* name, std::initializer_list<UiEventValue> values) = 0;

protected:
    ~IUiEventSink() = default;
};

// The sink that runs the script handlers of the program's GUI.
IUiEventSink& ScriptUiEvents();
