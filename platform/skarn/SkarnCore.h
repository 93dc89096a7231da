// The program-facing core of the GUI library Skarn, on CEGUI: start and stop, the
// frame-window message hook, input, timers, the renderer, fonts and the helpers the lobby
// calls. Windows are in SkarnWindow.h, images and imagesets in SkarnImage.h.
//
// Text crosses this interface as GBK; CEGUI's Unicode stays inside the library. Every call
// into CEGUI made from the frame's loop (input, timers, drawing) catches what CEGUI or a
// handler throws, logs it and goes on. Everything here runs on the GUI thread.
//
// The core also runs without a 3D engine (no render window): windows, layouts, input and
// timers behave the same, nothing is drawn and textures hold no pixels.
#pragma once

#include "platform/skarn/SkarnImage.h"
#include "platform/skarn/SkarnTypes.h"
#include "platform/skarn/SkarnWindow.h"
#include "platform/win32/WinTypes.h"

#include <OGRE/OgreTexture.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ogre {
class RenderWindow;
class SceneManager;
}  // namespace Ogre

namespace Skarn {

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// The character messages the hook reads: one byte (WM_CHAR), or a GBK double-byte
// character in the low word, lead byte high (WM_IME_CHAR).
constexpr UINT kMsgChar = 0x0102;
constexpr UINT kMsgImeChar = 0x0286;

class CGuiRenderer;

// The GUI core handle given out by Initialize.
class ISystemCore {
public:
    virtual ~ISystemCore() = default;
    virtual HWND GetWindowHandle() const = 0;
    virtual Ogre::RenderWindow* GetRenderWindow() const = 0;
    virtual Ogre::SceneManager* GetSceneManager() const = 0;
    // Draws the GUI now (the core draws it by itself after the 3D scene of each frame).
    // Windows destroyed since the last frame are freed afterwards, unless a GUI handler or a
    // nested loop runs (someone up the stack may still be using them).
    virtual void DrawFrame() = 0;
    virtual CGuiRenderer& GetRenderer() = 0;
};

// Starts the library on a window and (optionally) a render window and scene manager:
// the GUI system with our renderer, the look of the "UIResource" group (its scheme
// "Tarnwick.scheme" and fonts) and the script system. One core at a time: a second call
// without UnInitialize gives null.
ISystemCore* Initialize(HWND hWnd, Ogre::RenderWindow* renderWindow, Ogre::SceneManager* sceneManager,
                        const char* name);
// Tears down in order: script bindings, GUI system, renderer, script state (when the
// core started it).
void UnInitialize(ISystemCore* core);
ISystemCore* GetSystemCore();

// The resource file: "[Group]" sections with "FileSystem=folder" or "Zip=file" lines,
// folders relative to the file's own folder.
void setResourceFile(const char* path);
const std::string& getResourceFile();
struct ResourceLocation {
    std::string group;
    std::string kind;      // "FileSystem" or "Zip"
    std::string location;  // absolute, or relative to the current folder
};
// The locations of the resource file; false when it cannot be read (bad lines are
// logged and skipped).
bool ReadResourceLocations(std::vector<ResourceLocation>& out);
// Loads the locations of the resource file into the 3D engine's resource groups.
bool LoadResourceLocations();

// Makes the image "Skarn:mask", a selection frame of that size (a thin light border
// with a dark outline over a clear inside), for the window that marks a selection.
void enableMaskImage(int width, int height);

// Whether the GUI is inside its input or its timers now (a handler of theirs runs): a loop
// nested in such a handler (a modal dialog) must not feed the GUI more input or time.
bool IsDispatching();
// Whether the GUI would look different from the frame drawn last: a window changed, or a
// program-drawn window is shown (those are drawn every frame).
bool NeedsRedraw();

// The frame window's messages pass here first; the result is the previous procedure's.
LRESULT OgreWndProc(WNDPROC previous, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// True when the text matches the regular expression (ECMAScript syntax, searched, so
// anchors decide about whole-text matches). A malformed pattern matches nothing.
bool StringMatch(const char* text, const char* pattern);

// Puts GBK text on the clipboard; false when that fails.
bool CopyStringToClipBoard(const char* text);

// Rasterises the glyphs of a GBK text in a font of the look (the default font when null)
// now, so that showing it later costs nothing (a glyph costs some tens of microseconds).
void WarmGlyphs(const std::string& text, const char* font = nullptr);
// Glyphs of the look's common words still waiting to be rasterised in the background (a
// few per frame).
std::size_t PendingWarmGlyphs();

// --- input ----------------------------------------------------------------------------

class InputSys {
public:
    static InputSys& Instance();

    // Mouse buttons: 0 left, 1 middle, 2 right. Key codes are the keyboard's scan codes.
    void InjectMouseMove(float x, float y, float dx, float dy);
    void InjectMouseWheel(float notches, int reserved);
    void InjectMouseDown(int button, int reserved);
    void InjectMouseUp(int button, int reserved);
    // The pointer left the render window: whatever it was over (hover looks, a tooltip) lets
    // it go.
    void InjectMouseLeave();
    // Another window of the program (a pop-up menu, a modal dialog or box, a window that has
    // the keyboard) is over the GUI's window (true), or none is left (false): no tooltip
    // shows meanwhile, and one that ended comes back only when the pointer moves again over
    // its window.
    void InjectOtherWindows(bool open);
    void InjectKeyDown(int keyCode, int reserved);
    void InjectKeyUp(int keyCode, int reserved);
    // A character: one byte, or a GBK double-byte character (lead byte high).
    void InjectChar(unsigned gbkChar);

    // The mouse position as a fraction of the render window.
    Point GetMouseAbsPos() const { return m_mouse; }
    bool IsKeyDown(int keyCode) const;

    // The text the input method is composing (GBK; empty when none), shown by the GUI
    // next to the caret of the edit box that has the input focus.
    void SetCompositionText(const std::string& text);
    const std::string& GetCompositionText() const { return m_composition; }
    // The caret of the focused edit box in pixels of the render window; false when no
    // edit box has the focus.
    bool GetCaretRect(Rect& pixels) const;

    // Null restores the window system as receiver.
    void SetSink(IInputSink* sink) { m_sink = sink; }
    void Reset();

private:
    IInputSink* Sink();
    Point m_mouse;
    IInputSink* m_sink = nullptr;
    std::vector<bool> m_keys = std::vector<bool>(256, false);
    std::string m_composition;
};

// --- timers ---------------------------------------------------------------------------

class TimerSys {
public:
    // The time since the last frame, once per frame: ticks the GUI (tooltips, caret,
    // fades), rasterises a few waiting glyphs and redraws program-drawn windows.
    void Update(float seconds);
    double GetTime() const { return m_time; }
    std::uint64_t GetFrameCount() const { return m_frames; }
    void Reset();

private:
    double m_time = 0;
    std::uint64_t m_frames = 0;
};
TimerSys* getTimerSys();

// --- rendering ------------------------------------------------------------------------

// The GUI's renderer as the program sees it.
class Render {
public:
    // A new blank (transparent) texture; `flags` is 0. Null without a GUI core.
    Texture* createTexture(int width, int height, int flags);
    void destroyTexture(Texture* texture);
    // Within ICustomDraw::Draw: draws an engine texture over an area (fractions of the
    // render window) of the window being drawn, with texture coordinates `uv` and a
    // colour (ARGB) it is modulated by.
    void DrawTexture(const Ogre::TexturePtr& texture, const Rect& area, const Rect& uv, std::uint32_t colour);
};

class RenderSys {
public:
    static RenderSys& Instance();
    // Pixel size of the GUI's display (the render window; 1 by 1 without a GUI core), the
    // factors that turn relative units into pixels.
    float GetPixelWidth() const;
    float GetPixelHeight() const;
    Render* GetRender() { return &m_render; }
    // A core without render window takes its display size from here (tests).
    void SetHeadlessDisplaySize(int width, int height);

private:
    Render m_render;
};

}  // namespace Skarn
