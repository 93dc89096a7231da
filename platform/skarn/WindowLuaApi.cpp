/*
 * Gives Lua scripts access to the GUI's windows: global functions create, find and load windows,
 * and each window appears as a userdata box whose metatable's __index holds the window methods. A
 * weak-valued registry table maps each window pointer to its box, so the same window always yields
 * the same object. ForgetObject, the window system's forget hook, nulls a box's pointer when its
 * window goes. Script subscriptions, timers and a CEGUI scripting module for layout-named
 * functions all run on g_L. StartWindowScriptApi needs the script manager's state, and
 * StopWindowScriptApi releases everything the API holds in it.
 */
#include "platform/skarn/WindowLuaApi.h"

#include "platform/luaplus/LuaPlus.h"
#include "platform/skarn/GuiCore.h"
#include "platform/skarn/GuiResources.h"
#include "platform/skarn/GuiText.h"
#include "platform/skarn/LaterScripts.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/ScriptManager.h"
#include "platform/skarn/SkarnAnimation.h"
#include "platform/skarn/SkarnCore.h"

#include <CEGUI/EventArgs.h>
#include <CEGUI/GUIContext.h>
#include <CEGUI/ImageManager.h>
#include <CEGUI/InputEvent.h>
#include <CEGUI/ScriptModule.h>
#include <CEGUI/System.h>
#include <CEGUI/Window.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace Skarn {

namespace {

// Registry keys: the window objects' metatable and the table of live objects by window.
char g_metatableKey;
// Only the addresses of these two chars are used, as light-userdata keys in the registry; their
// values are never read.
char g_objectsKey;

using LuaPlus::LuaState;

// The script state the API is registered in (null while it is not).
lua_State* g_L = nullptr;
// Subscriptions made from scripts, ended before the script state goes.
std::set<int> g_scriptSubscriptions;

// Thrown by the argument checks, with a message that names the function and the argument at fault.
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// --- objects ---------------------------------------------------------------------------

LuaPlus::detail::PointerBox* BoxAt(lua_State* L, int index)
{
    // Only userdata that LuaPlus tags with Window's type counts; any other userdata or Lua value
    // yields null.
    LuaPlus::detail::PointerBox* box = LuaPlus::detail::ToBox(L, index);
    if (box == nullptr || box->type == nullptr || *box->type != typeid(Window))
        return nullptr;
    return box;
}

// Tells the object of a window that goes away.
void ForgetObject(Window* window)
{
    // Does nothing once the API is stopped, since the objects table then belongs to no registered
    // state.
    lua_State* L = g_L;
    if (L == nullptr)
        return;
    lua_pushlightuserdata(L, &g_objectsKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, window);
    lua_rawget(L, -2);
    // A script may still hold the box; with a null pointer, its method calls report the window as
    // destroyed.
    if (LuaPlus::detail::PointerBox* box = BoxAt(L, -1))
        box->pointer = nullptr;
    lua_pop(L, 1);
    // The entry is then removed, so a later window at the same address gets a new object.
    lua_pushlightuserdata(L, window);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// --- arguments -------------------------------------------------------------------------

Window& Self(lua_State* L, const char* method)
{
    // Index 1 is the receiver because scripts call methods as window:Method(...).
    LuaPlus::detail::PointerBox* box = BoxAt(L, 1);
    if (box == nullptr)
        throw ScriptError(std::string(method) + ": call it on a window with ':'");
    if (box->pointer == nullptr)
        throw ScriptError(std::string(method) + ": the window was destroyed");
    return *static_cast<Window*>(box->pointer);
}

std::string Text(lua_State* L, int index, const char* function)
{
    // Numbers are accepted and converted to text; anything else, nil included, is an error that
    // names the argument.
    if (lua_type(L, index) != LUA_TSTRING && lua_type(L, index) != LUA_TNUMBER)
        throw ScriptError(std::string(function) + ": argument " + std::to_string(index) + " must be a text");
    std::size_t length = 0;
    // The length is kept so texts with embedded zero bytes survive.
    const char* text = lua_tolstring(L, index, &length);
    return std::string(text, length);
}

std::string OptionalText(lua_State* L, int index)
{
    // Anything other than a text or a number, including nil or a missing argument, reads as an
    // empty text.
    if (lua_type(L, index) != LUA_TSTRING && lua_type(L, index) != LUA_TNUMBER)
        return {};
    std::size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return std::string(text, length);
}

double Number(lua_State* L, int index, double fallback = 0)
{
    // Numeric strings count as numbers; other values, NaN and infinities give the fallback.
    if (!lua_isnumber(L, index))
        return fallback;
    const double value = lua_tonumber(L, index);
    return std::isfinite(value) ? value : fallback;
}

int Integer(lua_State* L, int index, int fallback = 0)
{
    const double value = Number(L, index, fallback);
    // Values outside the int range give the fallback; others are truncated toward zero, so 3.9
    // gives 3 and -1.5 gives -1.
    if (value < -2147483648.0 || value > 2147483647.0)
        return fallback;
    return static_cast<int>(value);
}

std::int64_t Data(lua_State* L, int index)
{
    const double value = Number(L, index);
    // Item data beyond plus or minus 2^53 reads as 0; values inside that range are truncated
    // toward zero.
    if (value < -9007199254740992.0 || value > 9007199254740992.0)
        return 0;
    return static_cast<std::int64_t>(value);
}

bool Flag(lua_State* L, int index)
{
    // Follows Lua truth, where only nil and false are false, so 0 and the empty string count as
    // true.
    return lua_toboolean(L, index) != 0;
}

// An optional window argument (nil is none; anything else must be a live window).
Window* OptionalWindow(lua_State* L, int index, const char* function)
{
    if (lua_isnoneornil(L, index))
        return nullptr;
    // A destroyed window also yields null here, so it is rejected like any non-window.
    Window* window = LuaToWindow(L, index);
    if (window == nullptr)
        throw ScriptError(std::string(function) + ": argument " + std::to_string(index) + " must be a window");
    return window;
}

int PushText(lua_State* L, const std::string& text)
{
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int PushNumber(lua_State* L, double value)
{
    lua_pushnumber(L, value);
    return 1;
}

int PushBool(lua_State* L, bool value)
{
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

int PushWindowResult(lua_State* L, Window* window)
{
    LuaPushWindow(L, window);
    return 1;
}

float DisplayWidth()
{
    // Window and mouse positions arrive as fractions of the display, and callers multiply them by
    // these sizes to get pixels.
    return RenderSys::Instance().GetPixelWidth();
}

float DisplayHeight()
{
    return RenderSys::Instance().GetPixelHeight();
}

// --- handlers --------------------------------------------------------------------------

// A script function held for a window event; let go with the subscription.
struct ScriptFunction {
    // Registry reference of the subscribed function, released by the destructor.
    int ref = LUA_NOREF;
    lua_State* L = nullptr;
    ~ScriptFunction()
    {
        // Releases the reference only while the API still runs on the state that made it; after
        // StopWindowScriptApi the reference is left alone.
        if (L != nullptr && L == g_L)
            luaL_unref(L, LUA_REGISTRYINDEX, ref);
    }
};

void PushEventTable(lua_State* L, const WindowEvent& event)
{
    // Preallocates room for the eight named fields, including char.
    lua_createtable(L, 0, 8);
    lua_pushstring(L, event.name.c_str());
    lua_setfield(L, -2, "name");
    lua_pushnumber(L, event.x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, event.y);
    lua_setfield(L, -2, "y");
    lua_pushinteger(L, event.button);
    lua_setfield(L, -2, "button");
    lua_pushinteger(L, event.clicks);
    lua_setfield(L, -2, "clicks");
    lua_pushnumber(L, event.wheel);
    lua_setfield(L, -2, "wheel");
    lua_pushinteger(L, event.key);
    lua_setfield(L, -2, "key");
    // char is set only for a typed character, converted from its code point to the program's text
    // encoding.
    if (event.codePoint != 0) {
        CEGUI::String character;
        character.push_back(static_cast<CEGUI::utf32>(event.codePoint));
        const std::string gbk = FromGui(character);
        lua_pushlstring(L, gbk.data(), gbk.size());
        lua_setfield(L, -2, "char");
    }
}

// Calls the function on top of the stack with (window, event table) in protected mode;
// an error is logged. Answers the function's first result taken as a flag.
bool CallHandler(lua_State* L, const WindowEvent& event, Window* window, const std::string& what)
{
    LuaPushWindow(L, window);
    PushEventTable(L, event);
    // Passes two arguments, the window and the event table, and keeps one result.
    if (lua_pcall(L, 2, 1, 0) != 0) {
        const char* message = lua_tostring(L, -1);
        Logger::Instance().LogFormat("GUI script: %s: %s", what.c_str(), message ? message : "(no message)");
        lua_pop(L, 1);
        return false;
    }
    // A true result marks the event handled; nil, false, no result or an error count as not
    // handled.
    const bool handled = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return handled;
}

std::string Describe(const WindowEvent& event, Window* window)
{
    // An event without a window is described with '?'.
    return "event " + event.name + " of " + (window ? window->GetAbsoluteWindowName() : std::string("?"));
}

// Keeps the ids of the scripts' subscriptions, forgetting those whose windows are gone.
void RememberScriptSubscription(int id)
{
    // Id 0 is not kept, so a script cannot unsubscribe it.
    if (id == 0)
        return;
    // Once the set holds 1024 ids, those no longer subscribed are pruned before the new one goes
    // in, which bounds the set's growth.
    if (g_scriptSubscriptions.size() >= 1024) {
        for (auto it = g_scriptSubscriptions.begin(); it != g_scriptSubscriptions.end();)
            it = getWindowSys()->IsSubscribed(*it) ? std::next(it) : g_scriptSubscriptions.erase(it);
    }
    g_scriptSubscriptions.insert(id);
}

int SubscribeFunction(Window& window, const std::string& event, lua_State* L, int functionIndex)
{
    // Shared by the closure's copies, so the registry reference lives as long as the last copy.
    auto function = std::make_shared<ScriptFunction>();
    lua_pushvalue(L, functionIndex);
    function->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    function->L = L;
    const int id = window.Subscribe(event, [function](const WindowEvent& args) {
        lua_State* state = g_L;
        // A firing after the state was replaced or stopped does nothing and leaves the event
        // unhandled.
        if (state == nullptr || state != function->L)
            return false;
        Window* source = args.window;
        lua_rawgeti(state, LUA_REGISTRYINDEX, function->ref);
        // The function is pushed first, and CallHandler then adds the window and the event table
        // above it.
        return CallHandler(state, args, source, Describe(args, source));
    });
    RememberScriptSubscription(id);
    return id;
}

// A global function by name ("name" or "Table.name"), pushed; false when there is none.
bool PushGlobalFunction(lua_State* L, const std::string& name)
{
    // Starts from the globals table, and each round replaces the table on top with its field.
    // Example: "Bank.OnOpen" looks up Bank in the globals, then OnOpen in Bank.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = name.find('.', start);
        const std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // A part that is missing or not a table ends the walk with nothing left pushed.
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            return false;
        }
        lua_pushlstring(L, part.data(), part.size());
        // Uses raw access, so metatables on the globals or on tables along the path are not
        // consulted.
        lua_rawget(L, -2);
        lua_remove(L, -2);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    // Only a function counts as found; in every other case the stack is left as it was.
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// --- functions -------------------------------------------------------------------------

int GetWindow(LuaState* state)
{
    lua_State* L = state->GetCState();
    // A name with no window pushes nil.
    return PushWindowResult(L, getWindowSys()->GetWindow(Text(L, 1, "GetWindow")));
}

int CreateWindow(LuaState* state)
{
    lua_State* L = state->GetCState();
    const std::string type = Text(L, 1, "CreateWindow");
    const std::string name = Text(L, 2, "CreateWindow");
    // Argument 3 is an optional parent window.
    return PushWindowResult(L, getWindowSys()->CreateWindow(type, name, OptionalWindow(L, 3, "CreateWindow")));
}

int DestroyWindow(LuaState* state)
{
    lua_State* L = state->GetCState();
    getWindowSys()->DestroyWindow(OptionalWindow(L, 1, "DestroyWindow"));
    return 0;
}

int LoadLayout(LuaState* state)
{
    lua_State* L = state->GetCState();
    const std::string file = Text(L, 1, "LoadLayout");
    return PushWindowResult(L, getWindowSys()->LoadLayout(file, OptionalWindow(L, 2, "LoadLayout")));
}

int GetRootWindow(LuaState* state)
{
    return PushWindowResult(state->GetCState(), getWindowSys()->GetRootWindow());
}

int GetMousePosition(LuaState* state)
{
    lua_State* L = state->GetCState();
    const Point mouse = InputSys::Instance().GetMouseAbsPos();
    // Scales the mouse position to pixels, using the same display size as GetDisplaySize.
    lua_pushnumber(L, mouse.x * DisplayWidth());
    lua_pushnumber(L, mouse.y * DisplayHeight());
    return 2;
}

int GetDisplaySize(LuaState* state)
{
    lua_State* L = state->GetCState();
    lua_pushnumber(L, DisplayWidth());
    lua_pushnumber(L, DisplayHeight());
    return 2;
}

int GetImageSize(LuaState* state)
{
    lua_State* L = state->GetCState();
    const Image* image = String2Image(Text(L, 1, "GetImageSize").c_str());
    // An unknown image returns no values at all.
    if (image == nullptr)
        return 0;
    lua_pushnumber(L, image->GetWidth());
    lua_pushnumber(L, image->GetHeight());
    return 2;
}

int UnsubscribeEvent(LuaState* state)
{
    const int id = Integer(state->GetCState(), 1);
    // Only ids that scripts subscribed can be ended here; ids of the program's own subscriptions
    // are ignored.
    if (g_scriptSubscriptions.erase(id) != 0)
        getWindowSys()->Unsubscribe(id);
    return 0;
}

// Runs a UTF-8 script file of a resource group (a leading byte-order mark is skipped);
// false when it cannot be read or fails (both logged).
bool RunScriptResource(const CEGUI::String& filename, const CEGUI::String& group)
{
    CGuiResourceProvider* resources = Resources();
    std::string utf8;
    // Guarded runs the read and reports a failure as false; a missing resource provider also
    // fails.
    if (resources == nullptr || !Guarded("reading a script", [&] { utf8 = resources->ReadAll(filename, group); }))
        return false;
    if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0)
        utf8.erase(0, 3);
    // Lua treats a chunk name starting with '@' as a file name in its messages; the text goes from
    // UTF-8 through the GUI's string type to the program's encoding.
    return CScriptManager::Instance().DoScript(FromGui(FromUtf8(utf8)), ("@" + FromGui(filename)).c_str());
}

// --- scripts, the log and timers --------------------------------------------------------

int LoadScript(LuaState* state)
{
    lua_State* L = state->GetCState();
    return PushBool(L, RunInterfaceScript(Text(L, 1, "LoadScript")));
}

// LoadScriptsLater(file, ...): scripts the first screen does not need (LaterScripts.h).
int LoadScriptsLater(LuaState* state)
{
    lua_State* L = state->GetCState();
    std::vector<std::string> files;
    // Every argument must be a text; if one is not, an error is raised before anything is added.
    for (int i = 1; i <= lua_gettop(L); ++i)
        files.push_back(Text(L, i, "LoadScriptsLater"));
    return PushBool(L, LaterScripts::Add(files));
}

// The imageset files loaded since the GUI started; each is loaded once.
std::set<std::string> g_imagesets;

int LoadImageset(LuaState* state)
{
    lua_State* L = state->GetCState();
    const std::string file = Text(L, 1, "LoadImageset");
    // An imageset loaded before reports success without being reloaded.
    if (g_imagesets.count(file) != 0)
        return PushBool(L, true);
    const bool loaded = Guarded("loading an imageset", [&] {
        CEGUI::ImageManager::getSingleton().loadImageset(ToGui(file), kResourceGroup);
    });
    // A failed load is not remembered, so a later call tries again.
    if (loaded)
        g_imagesets.insert(file);
    return PushBool(L, loaded);
}

int LogMessage(LuaState* state)
{
    Logger::Instance().LogMsg(Text(state->GetCState(), 1, "LogMessage"));
    return 0;
}

// A script function run after a delay on the GUI's clock (TimerSys), once or repeatedly.
struct ScriptTimer {
    int ref = LUA_NOREF;
    // Time, in seconds on TimerSys's clock, when the timer runs next.
    double due = 0;
    // Seconds between runs of a repeating timer; 0 when the delay was zero or less.
    double interval = 0;
    bool repeat = false;
};
// Live timers by id; an id is reused only after its timer is gone.
std::map<int, ScriptTimer> g_timers;
int g_lastTimer = 0;

void DropTimer(std::map<int, ScriptTimer>::iterator it)
{
    // The reference is released only while a state is registered.
    if (g_L != nullptr)
        luaL_unref(g_L, LUA_REGISTRYINDEX, it->second.ref);
    g_timers.erase(it);
}

int SetTimer(LuaState* state)
{
    lua_State* L = state->GetCState();
    const double milliseconds = Number(L, 1);
    if (!lua_isfunction(L, 2))
        throw ScriptError("SetTimer: argument 2 must be a function");
    ScriptTimer timer;
    // Milliseconds become seconds, so 250 gives 0.25 s; a zero, negative or non-number delay makes
    // the timer due at the next check.
    timer.interval = milliseconds > 0 ? milliseconds / 1000.0 : 0;
    timer.due = getTimerSys()->GetTime() + timer.interval;
    timer.repeat = Flag(L, 3);
    lua_pushvalue(L, 2);
    timer.ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // Finds the next free id: counts up from 1, wraps from the largest int back to 1, and skips
    // ids still in use.
    do
        g_lastTimer = g_lastTimer == std::numeric_limits<int>::max() ? 1 : g_lastTimer + 1;
    while (g_timers.count(g_lastTimer) != 0);
    g_timers[g_lastTimer] = timer;
    return PushNumber(L, g_lastTimer);
}

int KillTimer(LuaState* state)
{
    // An unknown or missing id is ignored.
    const auto it = g_timers.find(Integer(state->GetCState(), 1));
    if (it != g_timers.end())
        DropTimer(it);
    return 0;
}

// --- methods ---------------------------------------------------------------------------

#define SKARN_METHOD(name) int name(LuaState* state)
// Declares L and self for a method; Self raises an error when the receiver is not a live window.
#define SELF(name)                        \
    lua_State* L = state->GetCState();    \
    Window& self = Self(L, name)

// Unlike the other methods, IsValid accepts any receiver and answers false for non-windows and
// destroyed windows instead of raising an error.
SKARN_METHOD(IsValid)
{
    lua_State* L = state->GetCState();
    LuaPlus::detail::PointerBox* box = BoxAt(L, 1);
    return PushBool(L, box != nullptr && box->pointer != nullptr);
}
SKARN_METHOD(GetName) { SELF("GetName"); return PushText(L, self.GetName()); }
SKARN_METHOD(GetType) { SELF("GetType"); return PushText(L, self.GetType()); }
SKARN_METHOD(GetAbsoluteName) { SELF("GetAbsoluteName"); return PushText(L, self.GetAbsoluteWindowName()); }
SKARN_METHOD(GetParent) { SELF("GetParent"); return PushWindowResult(L, self.GetParent()); }
SKARN_METHOD(GetChild) { SELF("GetChild"); return PushWindowResult(L, self.GetChild(Text(L, 2, "GetChild"))); }
SKARN_METHOD(FindChild) { SELF("FindChild"); return PushWindowResult(L, self.GetGrandChild(Text(L, 2, "FindChild"))); }
SKARN_METHOD(GetChildCount) { SELF("GetChildCount"); return PushNumber(L, static_cast<double>(self.GetChildCount())); }
SKARN_METHOD(GetChildAt)
{
    SELF("GetChildAt");
    const int index = Integer(L, 2, -1);
    // A negative or missing index answers nil without asking the window.
    return PushWindowResult(L, index < 0 ? nullptr : self.GetChildAt(static_cast<std::size_t>(index)));
}
SKARN_METHOD(AddChild)
{
    SELF("AddChild");
    Window* child = OptionalWindow(L, 2, "AddChild");
    // A nil child answers false, and no attach is attempted.
    return PushBool(L, child != nullptr && self.AttachChild(child));
}
SKARN_METHOD(CreateChild)
{
    SELF("CreateChild");
    const std::string type = Text(L, 2, "CreateChild");
    return PushWindowResult(L, self.CreateChild(type, Text(L, 3, "CreateChild")));
}
SKARN_METHOD(Destroy) { SELF("Destroy"); self.Destroy(); return 0; }
SKARN_METHOD(Show) { SELF("Show"); self.Show(); return 0; }
SKARN_METHOD(Hide) { SELF("Hide"); self.Hide(); return 0; }
SKARN_METHOD(SetVisible) { SELF("SetVisible"); self.SetVisible(Flag(L, 2)); return 0; }
SKARN_METHOD(IsVisible) { SELF("IsVisible"); return PushBool(L, self.IsVisible()); }
SKARN_METHOD(Enable) { SELF("Enable"); self.SetEnabled(true); return 0; }
SKARN_METHOD(Disable) { SELF("Disable"); self.SetEnabled(false); return 0; }
SKARN_METHOD(SetEnabled) { SELF("SetEnabled"); self.SetEnabled(Flag(L, 2)); return 0; }
SKARN_METHOD(IsEnabled) { SELF("IsEnabled"); return PushBool(L, self.IsEnabled()); }
SKARN_METHOD(Activate) { SELF("Activate"); self.Activate(); return 0; }
SKARN_METHOD(ActivateFirstField) { SELF("ActivateFirstField"); self.ActivateFirstField(); return 0; }
SKARN_METHOD(MoveToFront) { SELF("MoveToFront"); self.MoveToFront(); return 0; }
SKARN_METHOD(ShowInFront) { SELF("ShowInFront"); self.ShowInFront(); return 0; }
SKARN_METHOD(SetModal) { SELF("SetModal"); self.SetModal(Flag(L, 2)); return 0; }
// A missing or non-text value sets the empty text.
SKARN_METHOD(SetText) { SELF("SetText"); self.SetText(OptionalText(L, 2)); return 0; }
SKARN_METHOD(GetText) { SELF("GetText"); return PushText(L, self.GetText()); }
SKARN_METHOD(AppendText) { SELF("AppendText"); self.AppendText(OptionalText(L, 2)); return 0; }
SKARN_METHOD(SetProperty)
{
    SELF("SetProperty");
    const std::string name = Text(L, 2, "SetProperty");
    return PushBool(L, self.SetProperty(name, OptionalText(L, 3)));
}
SKARN_METHOD(GetProperty)
{
    SELF("GetProperty");
    const std::string name = Text(L, 2, "GetProperty");
    // An unknown property returns no value, which differs from an empty property, which returns
    // ''.
    if (!self.HasProperty(name))
        return 0;
    return PushText(L, self.GetProperty(name));
}
SKARN_METHOD(HasProperty) { SELF("HasProperty"); return PushBool(L, self.HasProperty(Text(L, 2, "HasProperty"))); }
SKARN_METHOD(SetImage)
{
    SELF("SetImage");
    const std::string image = OptionalText(L, 2);
    // Only windows with an Image property take an image; others answer false.
    return PushBool(L, self.HasProperty("Image") && self.SetProperty("Image", image));
}
SKARN_METHOD(SetPosition)
{
    SELF("SetPosition");
    CEGUI::Window* window = self.GetCEGUIWindow();
    const auto x = static_cast<float>(Number(L, 2)), y = static_cast<float>(Number(L, 3));
    // The numbers become pixel offsets with a zero relative part, and Guarded keeps a library
    // failure from escaping into Lua.
    Guarded("SetPosition", [&] { window->setPosition(CEGUI::UVector2(CEGUI::UDim(0, x), CEGUI::UDim(0, y))); });
    return 0;
}
SKARN_METHOD(SetSize)
{
    SELF("SetSize");
    CEGUI::Window* window = self.GetCEGUIWindow();
    const auto w = static_cast<float>(Number(L, 2)), h = static_cast<float>(Number(L, 3));
    Guarded("SetSize", [&] { window->setSize(CEGUI::USize(CEGUI::UDim(0, w), CEGUI::UDim(0, h))); });
    return 0;
}
SKARN_METHOD(GetPosition)
{
    SELF("GetPosition");
    // Reported in pixels: the window's fractions of the display times the display size.
    lua_pushnumber(L, self.GetLeft() * DisplayWidth());
    lua_pushnumber(L, self.GetTop() * DisplayHeight());
    return 2;
}
SKARN_METHOD(GetSize)
{
    SELF("GetSize");
    lua_pushnumber(L, self.GetWidth() * DisplayWidth());
    lua_pushnumber(L, self.GetHeight() * DisplayHeight());
    return 2;
}
SKARN_METHOD(GetScreenRect)
{
    SELF("GetScreenRect");
    const Rect rect = self.GetAbsoluteRect();
    lua_pushnumber(L, rect.left * DisplayWidth());
    lua_pushnumber(L, rect.top * DisplayHeight());
    lua_pushnumber(L, rect.right * DisplayWidth());
    lua_pushnumber(L, rect.bottom * DisplayHeight());
    return 4;
}
SKARN_METHOD(IsSelected) { SELF("IsSelected"); return PushBool(L, self.IsSelected()); }
SKARN_METHOD(SetSelected) { SELF("SetSelected"); self.SetSelected(Flag(L, 2)); return 0; }
SKARN_METHOD(SetProgress) { SELF("SetProgress"); self.SetProgress(static_cast<float>(Number(L, 2))); return 0; }
SKARN_METHOD(GetProgress) { SELF("GetProgress"); return PushNumber(L, self.GetProgress()); }
SKARN_METHOD(SetScrollPosition)
{
    SELF("SetScrollPosition");
    self.SetScrollPosition(static_cast<float>(Number(L, 2)));
    return 0;
}
SKARN_METHOD(GetScrollPosition) { SELF("GetScrollPosition"); return PushNumber(L, self.GetScrollPosition()); }
SKARN_METHOD(AddItem)
{
    SELF("AddItem");
    const std::string text = Text(L, 2, "AddItem");
    return PushNumber(L, self.AddItem(text, Data(L, 3)));
}
SKARN_METHOD(InsertItem)
{
    SELF("InsertItem");
    const int index = Integer(L, 2, -1);
    const std::string text = Text(L, 3, "InsertItem");
    return PushNumber(L, self.InsertItem(index, text, Data(L, 4)));
}
SKARN_METHOD(RemoveItem) { SELF("RemoveItem"); return PushBool(L, self.RemoveItem(Integer(L, 2, -1))); }
SKARN_METHOD(ClearItems) { SELF("ClearItems"); self.ClearItems(); return 0; }
SKARN_METHOD(GetItemCount) { SELF("GetItemCount"); return PushNumber(L, self.GetItemCount()); }
SKARN_METHOD(GetItemText) { SELF("GetItemText"); return PushText(L, self.GetItemText(Integer(L, 2, -1))); }
SKARN_METHOD(SetItemText)
{
    SELF("SetItemText");
    const int index = Integer(L, 2, -1);
    return PushBool(L, self.SetItemText(index, Text(L, 3, "SetItemText")));
}
SKARN_METHOD(GetItemData) { SELF("GetItemData"); return PushNumber(L, static_cast<double>(self.GetItemData(Integer(L, 2, -1)))); }
SKARN_METHOD(SetItemData) { SELF("SetItemData"); return PushBool(L, self.SetItemData(Integer(L, 2, -1), Data(L, 3))); }
SKARN_METHOD(SetItemColour)
{
    SELF("SetItemColour");
    // The colour number is truncated and its low 32 bits kept, so 0x1FF0000FF gives 0xFF0000FF and
    // -1 gives 0xFFFFFFFF.
    const auto colour = static_cast<std::uint32_t>(static_cast<std::int64_t>(Number(L, 3)) & 0xFFFFFFFF);
    return PushBool(L, self.SetItemColour(Integer(L, 2, -1), colour));
}
SKARN_METHOD(GetSelectedIndex) { SELF("GetSelectedIndex"); return PushNumber(L, self.GetSelectedIndex()); }
SKARN_METHOD(SetSelectedIndex) { SELF("SetSelectedIndex"); return PushBool(L, self.SetSelectedIndex(Integer(L, 2, -1))); }
SKARN_METHOD(IsItemSelected) { SELF("IsItemSelected"); return PushBool(L, self.IsItemSelected(Integer(L, 2, -1))); }
SKARN_METHOD(FindItem) { SELF("FindItem"); return PushNumber(L, self.FindItem(Text(L, 2, "FindItem"))); }
SKARN_METHOD(EnsureItemVisible) { SELF("EnsureItemVisible"); self.EnsureItemVisible(Integer(L, 2, -1)); return 0; }
SKARN_METHOD(AddColumn)
{
    SELF("AddColumn");
    const std::string title = Text(L, 2, "AddColumn");
    // A missing width defaults to 0.25.
    return PushNumber(L, self.AddColumn(title, static_cast<float>(Number(L, 3, 0.25))));
}
SKARN_METHOD(AddRow) { SELF("AddRow"); return PushNumber(L, self.AddRow(Data(L, 2))); }
SKARN_METHOD(RemoveRow) { SELF("RemoveRow"); return PushBool(L, self.RemoveRow(Integer(L, 2, -1))); }
SKARN_METHOD(GetRowCount) { SELF("GetRowCount"); return PushNumber(L, self.GetRowCount()); }
SKARN_METHOD(SetCell)
{
    SELF("SetCell");
    const int row = Integer(L, 2, -1), column = Integer(L, 3, -1);
    return PushBool(L, self.SetCell(row, column, Text(L, 4, "SetCell")));
}
SKARN_METHOD(GetCell) { SELF("GetCell"); return PushText(L, self.GetCell(Integer(L, 2, -1), Integer(L, 3, -1))); }
SKARN_METHOD(GetRowData) { SELF("GetRowData"); return PushNumber(L, static_cast<double>(self.GetRowData(Integer(L, 2, -1)))); }
SKARN_METHOD(SetRowData) { SELF("SetRowData"); return PushBool(L, self.SetRowData(Integer(L, 2, -1), Data(L, 3))); }
SKARN_METHOD(GetSelectedRow) { SELF("GetSelectedRow"); return PushNumber(L, self.GetSelectedRow()); }
SKARN_METHOD(GetRowAt)
{
    SELF("GetRowAt");
    return PushNumber(L, self.GetRowAt(static_cast<float>(Number(L, 2, -1)), static_cast<float>(Number(L, 3, -1))));
}
SKARN_METHOD(SetSelectedRow) { SELF("SetSelectedRow"); return PushBool(L, self.SetSelectedRow(Integer(L, 2, -1))); }
SKARN_METHOD(AddTreeItem)
{
    SELF("AddTreeItem");
    // A missing parent reads as 0.
    const int parent = Integer(L, 2);
    const std::string text = Text(L, 3, "AddTreeItem");
    return PushNumber(L, self.AddTreeItem(parent, text, Data(L, 4)));
}
SKARN_METHOD(RemoveTreeItem) { SELF("RemoveTreeItem"); return PushBool(L, self.RemoveTreeItem(Integer(L, 2))); }
SKARN_METHOD(GetTreeItemText) { SELF("GetTreeItemText"); return PushText(L, self.GetTreeItemText(Integer(L, 2))); }
SKARN_METHOD(SetTreeItemText)
{
    SELF("SetTreeItemText");
    const int item = Integer(L, 2);
    return PushBool(L, self.SetTreeItemText(item, Text(L, 3, "SetTreeItemText")));
}
SKARN_METHOD(GetTreeItemData)
{
    SELF("GetTreeItemData");
    return PushNumber(L, static_cast<double>(self.GetTreeItemData(Integer(L, 2))));
}
SKARN_METHOD(GetSelectedTreeItem) { SELF("GetSelectedTreeItem"); return PushNumber(L, self.GetSelectedTreeItem()); }
SKARN_METHOD(SetSelectedTreeItem) { SELF("SetSelectedTreeItem"); return PushBool(L, self.SetSelectedTreeItem(Integer(L, 2))); }
SKARN_METHOD(GetTreeItemRect)
{
    SELF("GetTreeItemRect");
    Rect rect;
    // When there is no rect for that item, no values are returned.
    if (!self.GetTreeItemRect(Integer(L, 2), rect))
        return 0;
    lua_pushnumber(L, rect.left * DisplayWidth());
    lua_pushnumber(L, rect.top * DisplayHeight());
    lua_pushnumber(L, rect.right * DisplayWidth());
    lua_pushnumber(L, rect.bottom * DisplayHeight());
    return 4;
}
SKARN_METHOD(ExpandTreeItem) { SELF("ExpandTreeItem"); return PushBool(L, self.ExpandTreeItem(Integer(L, 2), Flag(L, 3))); }
SKARN_METHOD(AddTab) { SELF("AddTab"); return PushBool(L, self.AddTab(OptionalWindow(L, 2, "AddTab"))); }
SKARN_METHOD(RemoveTab) { SELF("RemoveTab"); return PushBool(L, self.RemoveTab(OptionalWindow(L, 2, "RemoveTab"))); }
SKARN_METHOD(GetTabCount) { SELF("GetTabCount"); return PushNumber(L, self.GetTabCount()); }
SKARN_METHOD(GetSelectedTab) { SELF("GetSelectedTab"); return PushNumber(L, self.GetSelectedTab()); }
SKARN_METHOD(SetSelectedTab) { SELF("SetSelectedTab"); return PushBool(L, self.SetSelectedTab(Integer(L, 2, -1))); }
SKARN_METHOD(OpenPopup)
{
    SELF("OpenPopup");
    self.OpenPopup(static_cast<float>(Number(L, 2, -1)), static_cast<float>(Number(L, 3, -1)));
    return 0;
}
SKARN_METHOD(ClosePopup) { SELF("ClosePopup"); self.ClosePopup(); return 0; }
SKARN_METHOD(PlayAnimation)
{
    SELF("PlayAnimation");
    return PushBool(L, AnimationManager::Instance().Play(&self, Integer(L, 2)));
}
SKARN_METHOD(StopAnimation) { SELF("StopAnimation"); AnimationManager::Instance().Stop(&self); return 0; }
SKARN_METHOD(Subscribe)
{
    SELF("Subscribe");
    const std::string event = Text(L, 2, "Subscribe");
    // The function is checked before any subscription is made, so a bad call leaves nothing
    // behind.
    if (!lua_isfunction(L, 3))
        throw ScriptError("Subscribe: argument 3 must be a function");
    // Answers the subscription id, which Unsubscribe and UnsubscribeEvent accept.
    return PushNumber(L, SubscribeFunction(self, event, L, 3));
}
SKARN_METHOD(Unsubscribe)
{
    SELF("Unsubscribe");
    (void)self;
    const int id = Integer(L, 2);
    if (g_scriptSubscriptions.erase(id) != 0)
        getWindowSys()->Unsubscribe(id);
    return 0;
}

int ToString(lua_State* L)
{
    LuaPlus::detail::PointerBox* box = BoxAt(L, 1);
    // Serves as __tostring, so it must not raise an error: non-windows and destroyed windows print
    // as destroyed.
    if (box == nullptr || box->pointer == nullptr) {
        lua_pushliteral(L, "Window (destroyed)");
        return 1;
    }
    const std::string name = "Window " + static_cast<Window*>(box->pointer)->GetAbsoluteWindowName();
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

struct Entry {
    const char* name;
    LuaPlus::LuaStateCFunction function;
};

// Registered as globals by StartWindowScriptApi.
const Entry kFunctions[] = {
    {"GetWindow", &GetWindow},
    {"CreateWindow", &CreateWindow},
    {"DestroyWindow", &DestroyWindow},
    {"LoadLayout", &LoadLayout},
    {"GetRootWindow", &GetRootWindow},
    {"GetMousePosition", &GetMousePosition},
    {"GetDisplaySize", &GetDisplaySize},
    {"GetImageSize", &GetImageSize},
    {"UnsubscribeEvent", &UnsubscribeEvent},
    {"LoadScript", &LoadScript},
    {"LoadScriptsLater", &LoadScriptsLater},
    {"LoadImageset", &LoadImageset},
    {"LogMessage", &LogMessage},
    {"SetTimer", &SetTimer},
    {"KillTimer", &KillTimer},
};

// Placed in the objects' metatable under __index, so each is reached as window:Name(...).
const Entry kMethods[] = {
    {"IsValid", &IsValid},
    {"GetName", &GetName},
    {"GetType", &GetType},
    {"GetAbsoluteName", &GetAbsoluteName},
    {"GetParent", &GetParent},
    {"GetChild", &GetChild},
    {"FindChild", &FindChild},
    {"GetChildCount", &GetChildCount},
    {"GetChildAt", &GetChildAt},
    {"AddChild", &AddChild},
    {"CreateChild", &CreateChild},
    {"Destroy", &Destroy},
    {"Show", &Show},
    {"Hide", &Hide},
    {"SetVisible", &SetVisible},
    {"IsVisible", &IsVisible},
    {"Enable", &Enable},
    {"Disable", &Disable},
    {"SetEnabled", &SetEnabled},
    {"IsEnabled", &IsEnabled},
    {"Activate", &Activate},
    {"ActivateFirstField", &ActivateFirstField},
    {"MoveToFront", &MoveToFront},
    {"ShowInFront", &ShowInFront},
    {"SetModal", &SetModal},
    {"SetText", &SetText},
    {"GetText", &GetText},
    {"AppendText", &AppendText},
    {"SetProperty", &SetProperty},
    {"GetProperty", &GetProperty},
    {"HasProperty", &HasProperty},
    {"SetImage", &SetImage},
    {"SetPosition", &SetPosition},
    {"SetSize", &SetSize},
    {"GetPosition", &GetPosition},
    {"GetSize", &GetSize},
    {"GetScreenRect", &GetScreenRect},
    {"IsSelected", &IsSelected},
    {"SetSelected", &SetSelected},
    {"SetProgress", &SetProgress},
    {"GetProgress", &GetProgress},
    {"SetScrollPosition", &SetScrollPosition},
    {"GetScrollPosition", &GetScrollPosition},
    {"AddItem", &AddItem},
    {"InsertItem", &InsertItem},
    {"RemoveItem", &RemoveItem},
    {"ClearItems", &ClearItems},
    {"GetItemCount", &GetItemCount},
    {"GetItemText", &GetItemText},
    {"SetItemText", &SetItemText},
    {"GetItemData", &GetItemData},
    {"SetItemData", &SetItemData},
    {"SetItemColour", &SetItemColour},
    {"GetSelectedIndex", &GetSelectedIndex},
    {"SetSelectedIndex", &SetSelectedIndex},
    {"IsItemSelected", &IsItemSelected},
    {"FindItem", &FindItem},
    {"EnsureItemVisible", &EnsureItemVisible},
    {"AddColumn", &AddColumn},
    {"AddRow", &AddRow},
    {"RemoveRow", &RemoveRow},
    {"GetRowCount", &GetRowCount},
    {"SetCell", &SetCell},
    {"GetCell", &GetCell},
    {"GetRowData", &GetRowData},
    {"SetRowData", &SetRowData},
    {"GetSelectedRow", &GetSelectedRow},
    {"SetSelectedRow", &SetSelectedRow},
    {"GetRowAt", &GetRowAt},
    {"AddTreeItem", &AddTreeItem},
    {"RemoveTreeItem", &RemoveTreeItem},
    {"GetTreeItemText", &GetTreeItemText},
    {"SetTreeItemText", &SetTreeItemText},
    {"GetTreeItemData", &GetTreeItemData},
    {"GetSelectedTreeItem", &GetSelectedTreeItem},
    {"SetSelectedTreeItem", &SetSelectedTreeItem},
    {"ExpandTreeItem", &ExpandTreeItem},
    {"GetTreeItemRect", &GetTreeItemRect},
    {"AddTab", &AddTab},
    {"RemoveTab", &RemoveTab},
    {"GetTabCount", &GetTabCount},
    {"GetSelectedTab", &GetSelectedTab},
    {"SetSelectedTab", &SetSelectedTab},
    {"OpenPopup", &OpenPopup},
    {"ClosePopup", &ClosePopup},
    {"PlayAnimation", &PlayAnimation},
    {"StopAnimation", &StopAnimation},
    {"Subscribe", &Subscribe},
    {"Unsubscribe", &Unsubscribe},
};

// Layout files name script functions for their events ("<Event name=... function=.../>"):
// the function of that global name runs with (window, event table), as a subscribed one.
class LayoutScriptModule final : public CEGUI::ScriptModule {
public:
    void executeScriptFile(const CEGUI::String& filename, const CEGUI::String& resourceGroup) override
    {
        // A layout's script file runs like any interface script; its failure is logged there and
        // not reported back.
        CGuiResourceProviderRun(filename, resourceGroup);
    }
    int executeScriptGlobal(const CEGUI::String& functionName) override
    {
        lua_State* L = g_L;
        // The name may be dotted, and a missing function answers 0.
        if (L == nullptr || !PushGlobalFunction(L, FromGui(functionName)))
            return 0;
        if (lua_pcall(L, 0, 1, 0) != 0) {
            Logger::Instance().LogFormat("GUI script: %s: %s", FromGui(functionName).c_str(), lua_tostring(L, -1));
            lua_pop(L, 1);
            return 0;
        }
        // The first result is taken as a number and truncated; a non-number result gives 0.
        const int result = static_cast<int>(lua_tonumber(L, -1));
        lua_pop(L, 1);
        return result;
    }
    bool executeScriptedEventHandler(const CEGUI::String& handlerName, const CEGUI::EventArgs& args) override
    {
        lua_State* L = g_L;
        const std::string name = FromGui(handlerName);
        if (L == nullptr || !PushGlobalFunction(L, name))
            return false;
        WindowEvent event;
        event.name = name;
        // Only window events carry a window; for other events event.window stays null, which the
        // handler sees as nil.
        if (const auto* windowArgs = dynamic_cast<const CEGUI::WindowEventArgs*>(&args))
            event.window = getWindowSys()->Wrap(windowArgs->window);
        return CallHandler(L, event, event.window, "handler " + name);
    }
    void executeString(const CEGUI::String& text) override
    {
        // Runs the text as a chunk named "GUI string".
        CScriptManager::Instance().DoScript(FromGui(text), "GUI string");
    }
    CEGUI::Event::Connection subscribeEvent(CEGUI::EventSet* target, const CEGUI::String& name,
                                            const CEGUI::String& subscriber) override
    {
        // A subscription without a group goes to group 0.
        return subscribeEvent(target, name, 0, subscriber);
    }
    CEGUI::Event::Connection subscribeEvent(CEGUI::EventSet* target, const CEGUI::String& name, CEGUI::Event::Group,
                                            const CEGUI::String& subscriber) override
    {
        auto* window = dynamic_cast<CEGUI::Window*>(target);
        // Only windows can take script subscriptions; any other event set raises the library's
        // exception.
        if (window == nullptr)
            CEGUI_THROW(CEGUI::InvalidRequestException("script events are for windows only"));
        const std::string function = FromGui(subscriber);
        // The function is looked up by name at each firing, so redefining the global changes the
        // handler without resubscribing.
        const int id = getWindowSys()->Wrap(window)->Subscribe(FromGui(name), [function](const WindowEvent& args) {
            lua_State* L = g_L;
            if (L == nullptr)
                return false;
            if (!PushGlobalFunction(L, function)) {
                // A missing function is logged at each firing and leaves the event unhandled.
                Logger::Instance().LogFormat("GUI script: %s: no function %s", Describe(args, args.window).c_str(),
                                             function.c_str());
                return false;
            }
            return CallHandler(L, args, args.window, Describe(args, args.window));
        });
        RememberScriptSubscription(id);
        // The connection wraps the id, which is tracked like a Subscribe made from a script.
        return SubscriptionConnection(id);
    }

private:
    static void CGuiResourceProviderRun(const CEGUI::String& filename, const CEGUI::String& group)
    {
        RunScriptResource(filename, group);
    }
};

// Created and installed by StartWindowScriptApi, and deleted by StopWindowScriptApi.
LayoutScriptModule* g_module = nullptr;

}  // namespace

bool RunInterfaceScript(const std::string& file)
{
    CGuiResourceProvider* resources = Resources();
    // A missing script is logged here; RunRootScript below stays silent instead.
    if (resources == nullptr || !resources->Exists(file, kResourceGroup)) {
        Logger::Instance().LogFormat("GUI script: no script %s", file.c_str());
        return false;
    }
    return RunScriptResource(ToGui(file), kResourceGroup);
}

bool RunRootScript(const std::string& rootName)
{
    const std::string file = rootName + ".lua";
    CGuiResourceProvider* resources = Resources();
    // Runs "<rootName>.lua" only when the file exists and the API is up; otherwise it answers
    // false.
    if (g_L == nullptr || resources == nullptr || !resources->Exists(file, kResourceGroup))
        return false;
    return RunScriptResource(ToGui(file), kResourceGroup);
}

void RunScriptTimers(double now)
{
    lua_State* L = g_L;
    if (L == nullptr || g_timers.empty())
        return;
    // Ids are collected first because a timer's function may add or kill timers, which would
    // disturb iteration over the map; timers added now wait for the next call.
    std::vector<int> due;
    for (const auto& [id, timer] : g_timers)
        if (timer.due <= now)
            due.push_back(id);
    for (int id : due) {
        // A timer run before may have killed this one.
        auto it = g_timers.find(id);
        if (it == g_timers.end())
            continue;
        const int ref = it->second.ref;
        if (it->second.repeat) {
            // The next due time is one interval on but never before now: due 1.0, interval 0.5 and
            // now 2.3 give 2.3, so missed runs are not made up at later calls.
            it->second.due = std::max(it->second.due + it->second.interval, now);
            if (it->second.interval <= 0)
                it->second.due = now + 1e-9;
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        } else {
            // The function is pushed before its reference is released, so the stack keeps it alive
            // for the call, and a one-shot timer is gone even if its function fails.
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            g_timers.erase(it);
            luaL_unref(L, LUA_REGISTRYINDEX, ref);
        }
        // An error is logged with the timer's id, and the remaining due timers still run.
        if (lua_pcall(L, 0, 0, 0) != 0) {
            const char* message = lua_tostring(L, -1);
            Logger::Instance().LogFormat("GUI script: timer %d: %s", id, message ? message : "(no message)");
            lua_pop(L, 1);
        }
    }
}

Window* LuaToWindow(lua_State* L, int index)
{
    LuaPlus::detail::PointerBox* box = BoxAt(L, index);
    // Also null for the box of a destroyed window.
    return box ? static_cast<Window*>(box->pointer) : nullptr;
}

void LuaPushWindow(lua_State* L, Window* window)
{
    if (window == nullptr || L == nullptr) {
        lua_pushnil(L);
        return;
    }
    lua_pushlightuserdata(L, &g_objectsKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        // The API is not registered in this state: a plain box still names the window.
        lua_pop(L, 1);
        auto* box = static_cast<LuaPlus::detail::PointerBox*>(lua_newuserdata(L, sizeof(LuaPlus::detail::PointerBox)));
        *box = {LuaPlus::detail::PointerBox::kMarker, window, &typeid(Window)};
        return;
    }
    lua_pushlightuserdata(L, window);
    lua_rawget(L, -2);
    // An existing object for this window is returned, so Lua sees one object per live window and
    // == compares windows.
    if (!lua_isnil(L, -1)) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    // A new box gets the pointer, the type tag and the shared metatable, is recorded in the
    // objects table, and then the table is removed from under it.
    auto* box = static_cast<LuaPlus::detail::PointerBox*>(lua_newuserdata(L, sizeof(LuaPlus::detail::PointerBox)));
    *box = {LuaPlus::detail::PointerBox::kMarker, window, &typeid(Window)};
    lua_pushlightuserdata(L, &g_metatableKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, window);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

void StartWindowScriptApi()
{
    LuaState* state = CScriptManager::Instance().GetLuaState();
    if (state == nullptr)
        return;
    lua_State* L = state->GetCState();
    // Set first, because the helpers, handlers and timers all read the state from g_L.
    g_L = L;
    // Imagesets are counted as loaded only within one API start.
    g_imagesets.clear();
    LuaPlus::LuaObject globals = state->GetGlobals();
    for (const Entry& entry : kFunctions)
        globals.Register(entry.name, entry.function);

    // The objects' metatable: methods through "__index".
    lua_newtable(L);
    LuaPlus::LuaObject metatable(state, -1);
    LuaPlus::LuaObject methods = metatable.CreateTable("__index", 0, static_cast<int>(std::size(kMethods)));
    for (const Entry& entry : kMethods)
        methods.Register(entry.name, entry.function);
    lua_pushcfunction(L, &ToString);
    lua_setfield(L, -2, "__tostring");
    lua_pushlightuserdata(L, &g_metatableKey);
    lua_insert(L, -2);
    // Stores the metatable under g_metatableKey, where LuaPushWindow reads it.
    lua_rawset(L, LUA_REGISTRYINDEX);

    // The live objects, by window; weak, so an object nobody holds is collected.
    lua_pushlightuserdata(L, &g_objectsKey);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    // Once a box is collected its entry goes too, and the next push of that window makes a new
    // box.
    lua_rawset(L, LUA_REGISTRYINDEX);

    // From here on, every window that goes away nulls its Lua object through ForgetObject.
    getWindowSys()->SetForgetHook(&ForgetObject);
    if (CEGUI::System* system = CEGUI::System::getSingletonPtr()) {
        g_module = new LayoutScriptModule;
        system->setScriptingModule(g_module);
    }
}

void StopWindowScriptApi()
{
    // The module is unhooked first, so layout events stop reaching scripts before anything else is
    // torn down.
    if (CEGUI::System* system = CEGUI::System::getSingletonPtr(); system != nullptr && g_module != nullptr)
        system->setScriptingModule(nullptr);
    delete g_module;
    g_module = nullptr;
    // Every handler of the scripts ends while the state still exists.
    const std::set<int> subscriptions = std::move(g_scriptSubscriptions);
    // A moved-from set is left in an unspecified state, and clear makes it certainly empty.
    g_scriptSubscriptions.clear();
    for (int id : subscriptions)
        getWindowSys()->Unsubscribe(id);
    // Flushed before g_L is cleared, because a ScriptFunction releases its reference only while
    // g_L still names its state.
    getWindowSys()->FlushUnsubscribes();
    // Windows that go away after this no longer touch the objects table.
    getWindowSys()->SetForgetHook(nullptr);
    // Timers are dropped while g_L still names the state, so their references are released.
    while (!g_timers.empty())
        DropTimer(g_timers.begin());
    lua_State* L = g_L;
    if (L != nullptr) {
        // The objects that remain turn into destroyed ones.
        lua_pushlightuserdata(L, &g_objectsKey);
        lua_rawget(L, LUA_REGISTRYINDEX);
        if (lua_istable(L, -1)) {
            lua_pushnil(L);
            // lua_next leaves the key at -2 and the value at -1; popping only the value keeps the
            // key for the next step.
            while (lua_next(L, -2) != 0) {
                if (LuaPlus::detail::PointerBox* box = BoxAt(L, -1))
                    box->pointer = nullptr;
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
        lua_pushlightuserdata(L, &g_objectsKey);
        // With the objects table gone, LuaPushWindow falls back to plain boxes.
        lua_pushnil(L);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    // Cleared last, because ScriptFunction and DropTimer check it before releasing references.
    g_L = nullptr;
}

}  // namespace Skarn
