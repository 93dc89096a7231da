// The program-facing core of the GUI library: start and stop, the frame-window message
// hook, input, timers, rendering of textured quads, images and the window system's root.
//
// Positions and sizes of GUI windows are relative units: fractions of the parent window,
// and for "absolute" values fractions of the render window. The render system converts
// them to pixels. Everything here runs on the GUI thread.
//
// The core works without a 3D engine as well (no render window): input, timers and the
// window tree behave the same, only nothing is drawn and no image can be decoded.
#pragma once

#include "platform/win32/WinTypes.h"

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

struct Point {
    float x = 0;
    float y = 0;
};

struct Rect {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};

class Image;
class Window;

// The GUI core handle given out by Initialize.
class ISystemCore {
public:
    virtual ~ISystemCore() = default;
    virtual HWND GetWindowHandle() const = 0;
    virtual Ogre::RenderWindow* GetRenderWindow() const = 0;
    virtual Ogre::SceneManager* GetSceneManager() const = 0;
    // Draws the GUI into the next frame (the core calls it itself before each frame
    // when it runs on a 3D engine).
    virtual void DrawFrame() = 0;
};

// Starts the library on a window and (optionally) a render window and scene manager.
// One core at a time: a second call without UnInitialize gives null.
ISystemCore* Initialize(HWND hWnd, Ogre::RenderWindow* renderWindow, Ogre::SceneManager* sceneManager,
                        const char* name);
void UnInitialize(ISystemCore* core);
ISystemCore* GetSystemCore();

// The resource file: "[Group]" sections with "FileSystem=folder" or "Zip=file" lines,
// folders relative to the file's own folder. Read by Initialize's caller's engine set-up.
void setResourceFile(const char* path);
const std::string& getResourceFile();
// Loads the locations of the resource file into the 3D engine's resource groups.
// False when the file cannot be read; bad lines are logged and skipped.
bool LoadResourceLocations();

void enableMaskImage(int width, int height);

// The frame window's messages pass here first; the result is the previous procedure's.
LRESULT OgreWndProc(WNDPROC previous, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// True when the text matches the regular expression (ECMAScript syntax, searched, so
// anchors decide about whole-text matches). A malformed pattern matches nothing.
bool StringMatch(const char* text, const char* pattern);

// --- input ----------------------------------------------------------------------------

// Receives what the input system was given (the window system by default, tests' probes).
class IInputSink {
public:
    virtual ~IInputSink() = default;
    virtual void OnMouseMove(Point position, Point delta) = 0;
    virtual void OnMouseWheel(float notches) = 0;
    virtual void OnMouseButton(int button, bool down) = 0;
    virtual void OnKey(int keyCode, bool down) = 0;
    virtual void OnChar(unsigned gbkChar) = 0;
};

class InputSys {
public:
    static InputSys& Instance();

    // Mouse buttons: 0 left, 1 middle, 2 right. Key codes are the keyboard's scan codes.
    void InjectMouseMove(float x, float y, float dx, float dy);
    void InjectMouseWheel(float notches, int reserved);
    void InjectMouseDown(int button, int reserved);
    void InjectMouseUp(int button, int reserved);
    void InjectKeyDown(int keyCode, int reserved);
    void InjectKeyUp(int keyCode, int reserved);
    // A character: one byte, or a GBK double-byte character (lead byte high).
    void InjectChar(unsigned gbkChar);

    // The mouse position as a fraction of the render window.
    Point GetMouseAbsPos() const { return m_mouse; }
    bool IsKeyDown(int keyCode) const;

    // Null restores the window system as receiver.
    void SetSink(IInputSink* sink) { m_sink = sink; }
    void Reset();

private:
    IInputSink* Sink();
    Point m_mouse;
    IInputSink* m_sink = nullptr;
    std::vector<bool> m_keys = std::vector<bool>(256, false);
};

// --- timers ---------------------------------------------------------------------------

class TimerSys {
public:
    // The time since the last frame, once per frame.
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

// Collects textured quads for one frame and hands them to the 3D engine.
class QuadRenderer {
public:
    struct Quad {
        Rect area;         // fractions of the render window
        std::string texture;  // empty: untextured
        Rect uv{0, 0, 1, 1};
        std::uint32_t colour = 0xFFFFFFFF;  // ARGB
        bool blend = true;  // false: opaque, drawn without blending
    };
    void DrawQuad(const Rect& area, const std::string& texture, const Rect& uv, std::uint32_t colour,
                  bool blend = true);
    const std::vector<Quad>& Quads() const { return m_quads; }
    void Clear() { m_quads.clear(); }

private:
    std::vector<Quad> m_quads;
};

class RenderSys {
public:
    static RenderSys& Instance();
    // Pixel size of the render window (1 by 1 without one), the factors that turn
    // relative units into pixels.
    float GetPixelWidth() const;
    float GetPixelHeight() const;
    QuadRenderer* GetRender() { return &m_render; }

    void SetRenderWindow(Ogre::RenderWindow* window) { m_window = window; }
    Ogre::RenderWindow* GetRenderWindow() const { return m_window; }

private:
    Ogre::RenderWindow* m_window = nullptr;
    QuadRenderer m_render;
};

// --- images ---------------------------------------------------------------------------

// A named GUI image backed by a texture of the 3D engine.
class Image {
public:
    explicit Image(std::string name);
    ~Image();
    const std::string& GetName() const { return m_name; }
    // The texture name, empty until something was loaded.
    const std::string& GetTextureName() const { return m_texture; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // Whether the picture has an alpha channel.
    bool HasAlpha() const { return m_hasAlpha; }

    // Decodes PNG, JPEG, BMP (and what else the engine's codecs know) from memory.
    // False without a 3D engine or for data that is not a picture.
    bool loadfromfile_inmemory(const void* data, std::size_t size);
    // Loads a picture file of a resource group.
    bool loadfromfile(const std::string& file, const std::string& group);

private:
    bool LoadDecoded(void* ogreImage);
    std::string m_name;
    std::string m_texture;
    int m_width = 0;
    int m_height = 0;
    bool m_hasAlpha = false;
};

// The image of that name ("set:name"), or null.
Image* String2Image(const char* name);
// Creates (or returns) the image of that name.
Image* CreateImage(const char* name);
void DestroyAllImages();

// --- windows --------------------------------------------------------------------------

class Window {
public:
    Window(std::string name, Window* parent);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& GetName() const { return m_name; }
    Window* GetParent() const { return m_parent; }
    // The names from the root down, joined by "/".
    std::string GetAbsoluteWindowName() const;

    // Position and size as fractions of the parent.
    void SetArea(const Rect& area) { m_area = area; }
    const Rect& GetArea() const { return m_area; }
    // The area as fractions of the render window.
    Rect GetAbsoluteRect() const;

    void SetVisible(bool visible) { m_visible = visible; }
    bool IsVisible() const { return m_visible; }
    // Image drawn over the whole window (by name), and the colour it is tinted with.
    void SetBackground(const std::string& imageName, std::uint32_t colour);

    Window* AddChild(const std::string& name);
    const std::vector<std::unique_ptr<Window>>& Children() const { return m_children; }
    // The topmost visible window at an absolute position, this one included; null outside.
    Window* GetWindowAt(Point position);

    void Draw(QuadRenderer& render) const;

private:
    std::string m_name;
    Window* m_parent;
    Rect m_area{0, 0, 1, 1};
    bool m_visible = true;
    std::string m_background;
    std::uint32_t m_colour = 0xFFFFFFFF;
    std::vector<std::unique_ptr<Window>> m_children;
};

// Window events the window system reports to its listeners: an event type and the
// window it concerns.
constexpr int kWindowEventMouseDown = 16;  // a mouse button went down over the window

class IWindowEventListener {
public:
    virtual ~IWindowEventListener() = default;
    virtual void OnWindowEvent(int type, Window* window) = 0;
};

// What the GUI system tells its one system listener; every callback may be ignored.
class ISystemListener {
public:
    virtual ~ISystemListener() = default;
    virtual void OnSystemStarted() {}
    virtual void OnActiveWindowChanged(Window* /*window*/) {}
    // The display (render window) changed to this size in pixels.
    virtual void OnDisplaySizeChanged(int /*width*/, int /*height*/) {}
    virtual void OnMouseCursorChanged() {}
    virtual void OnSystemShutdown() {}
};

class WindowSys : public IInputSink {
public:
    // The colours every window is drawn with: diffuse ARGB (alpha in the top byte) and
    // ambient RGB.
    void setGlobalColor(std::uint32_t diffuse, std::uint32_t ambient);
    std::uint32_t GetGlobalDiffuse() const { return m_diffuse; }
    std::uint32_t GetGlobalAmbient() const { return m_ambient; }
    // Every text shown by a window has `from` replaced by `to` (one pair; an empty `from`
    // removes the replacement).
    void GlobalReplace(const char* from, const char* to);
    const std::string& GetReplaceFrom() const { return m_replaceFrom; }
    const std::string& GetReplaceTo() const { return m_replaceTo; }
    // Listeners of window events; adding one twice keeps one entry.
    void AddWindowEventListener(IWindowEventListener* listener);
    void RemoveWindowEventListener(IWindowEventListener* listener);
    void FireWindowEvent(int type, Window* window);
    // The one system listener (null: none).
    void setSystemListener(ISystemListener* listener) { m_systemListener = listener; }
    ISystemListener* GetSystemListener() const { return m_systemListener; }

    // Operation 1: creates the root window with that name. Its background is the image
    // "<name>:background", loaded from "background.png" of the group "UIResource" when
    // there is one; else the root is filled with a dark colour.
    void SetRootName(const char* name);
    Window* GetRootWindow() const { return m_root.get(); }
    // Operation 14: the drawing order of the five window layers.
    void SetLayerOrder(const std::vector<int>& order) { m_layers = order; }
    const std::vector<int>& GetLayerOrder() const { return m_layers; }
    // Operation 7: the window at an absolute position (flags 0: any window).
    Window* GetWindowAt(Point position, int flags);

    Window* GetHoverWindow() const { return m_hover; }
    Window* GetPressedWindow() const { return m_pressed; }
    void ClearDragItem() { m_dragItem = nullptr; }
    void SetDragItem(Window* item) { m_dragItem = item; }
    Window* GetDragItem() const { return m_dragItem; }

    void Draw(QuadRenderer& render) const;
    void Reset();

    // Input as the window system sees it.
    void OnMouseMove(Point position, Point delta) override;
    void OnMouseWheel(float) override {}
    void OnMouseButton(int button, bool down) override;
    void OnKey(int, bool) override {}
    void OnChar(unsigned) override {}

private:
    std::unique_ptr<Window> m_root;
    std::vector<int> m_layers;
    std::uint32_t m_diffuse = 0xFFFFFFFF;
    std::uint32_t m_ambient = 0xFFFFFF;
    std::string m_replaceFrom;
    std::string m_replaceTo;
    std::vector<IWindowEventListener*> m_eventListeners;
    ISystemListener* m_systemListener = nullptr;
    Window* m_hover = nullptr;
    Window* m_pressed = nullptr;
    Window* m_dragItem = nullptr;
};
WindowSys* getWindowSys();

// Drops whatever the GUI is dragging.
void ClearDragItem();

}  // namespace Skarn
