// The GUI library's internals shared by its source files (not for the program).
#pragma once

#include <CEGUI/Event.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace CEGUI {
class GUIContext;
class Window;
}  // namespace CEGUI

namespace Skarn {

class CGuiRenderer;
class CGuiResourceProvider;

// The look's names.
inline constexpr const char* kLook = "Tarnwick";
inline constexpr const char* kSheetType = "Tarnwick/Sheet";
inline constexpr const char* kResourceGroup = "UIResource";

// Null while the GUI core is down.
CGuiRenderer* Renderer();
CGuiResourceProvider* Resources();
CEGUI::GUIContext* Context();

// Runs `body`; anything it throws (CEGUI, the standard library, a handler) is logged with
// `what` and swallowed. Answers whether the body ran through.
bool Guarded(const char* what, const std::function<void()>& body);
void LogException(const char* what, const std::exception_ptr& error);

// Invalidates every window (an image's texture or area changed).
void InvalidateAll();

// Marks the GUI as inside its input or timers while it lives (see IsDispatching).
class DispatchScope {
public:
    DispatchScope();
    ~DispatchScope();
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
};

// The CEGUI connection of a subscription (an empty one for an unknown id).
CEGUI::Event::Connection SubscriptionConnection(int id);

// The script API's hooks, run at start and before the GUI system goes down.
void StartWindowScriptApi();
void StopWindowScriptApi();
// Runs a script file of the "UIResource" group; false when there is none or it failed
// (logged).
bool RunInterfaceScript(const std::string& file);
// Runs the interface's root script, "<root name>.lua" of the "UIResource" group, when
// there is one; false when there is none or it failed (logged).
bool RunRootScript(const std::string& rootName);
// Runs the scripts' timers that are due at `now` (seconds on the GUI's clock).
void RunScriptTimers(double now);

}  // namespace Skarn
