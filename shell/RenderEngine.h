// The 3D engine and GUI set-up of the lobby: engine root with the plug-ins and resource
// file beside the program, the OpenGL render system with a render window inside the
// frame's render surface, scene manager, camera, viewport, resources, the GUI core, the
// frame-window hook, the frame listener, the script API and the root UI. It also renders
// the frames the message loop asks for. Each step is virtual, in the order Setup runs them.
//
// A frame has two halves: the frame's time goes on (the mouse's events, the GUI's timers,
// caret, tooltips and animations: the GUI's handlers run here), then the picture is drawn,
// but only when something on it changed: a GUI window, a resize, a part of the window
// uncovered (the X server's expose), or anything a caller marks with Invalidate. An
// unchanged screen costs no drawing at all.
#pragma once

#include "platform/skarn/SkarnCore.h"
#include "platform/win32/WinTypes.h"
#include "shell/GuiInputRouter.h"
#include "shell/RenderApp.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class CEngineRootMaker;
namespace Ogre {
class Camera;
class LogListener;
class LogManager;
class RenderWindow;
class Root;
class SceneManager;
}  // namespace Ogre

class GuiFrameListener;
namespace LuaPlus {
class LuaState;
}

// The render-system name the set-up asks for.
inline constexpr const char* kRenderSystemName = "OpenGL Rendering Subsystem";

class CRenderEngine : public IFrameRenderer {
public:
    CRenderEngine();
    // GUI core shut down, frame listener deleted, engine root deleted, in this order.
    ~CRenderEngine() override;
    CRenderEngine(const CRenderEngine&) = delete;
    CRenderEngine& operator=(const CRenderEngine&) = delete;

    // The folder holding "Plugins.cfg" and "Res/PlazRes.cfg" and receiving "ogre.log";
    // the current folder when not set.
    void SetProgramFolder(const std::string& folder) { m_folder = folder; }
    // Setup takes the root from `maker` when that was started (shell/EngineRootMaker.h),
    // and makes one itself otherwise.
    void UseRootMaker(CEngineRootMaker* maker) { m_rootMaker = maker; }

    // Whether a render surface is on screen for the window (without a display there is
    // none, and the engine must not even be started: its GL plug-in needs the display).
    virtual bool HasRenderSurface(HWND renderWnd) const;
    // False when the 3D engine did not start (no render system, no display, no GL).
    virtual bool Setup(HWND renderWnd, HWND inputWnd);
    virtual void SetupResources();
    virtual bool ConfigureRenderSystem();
    virtual void InitGui();
    virtual void ShutdownGui();
    virtual void CreateFrameListener();
    virtual void CreateViewports();
    virtual void CreateCamera();
    virtual void ChooseSceneManager();
    virtual void LoadResources();

    // The loop's frame: the mouse's events and the GUI's time, then the picture when it
    // changed. Asked from inside a nested loop or a GUI handler, the picture only.
    void RenderOneFrame() override;
    // A frame while a nested loop runs (a modal dialog): no input is taken; the GUI's time
    // goes on unless the loop was opened by one of the GUI's handlers; the picture is drawn
    // when it changed.
    void RenderNestedFrame() override;
    bool IsMinimised(HWND hWnd) override;
    // Something besides the GUI changed what the frame shows (its size, an uncovered part,
    // the 3D scene): the next frame is drawn.
    void Invalidate() { m_invalid = true; }
    // Draws every frame, changed or not (a yardstick for the cost of an unchanged screen).
    void SetDrawEveryFrame(bool every) { m_drawEveryFrame = every; }

    // Work that the first screen does not need: it runs once the first frame is drawn, a
    // piece per frame of the loop, in the order given, timed as a step of the start put off
    // (`step` names it). The work checks itself that what it calls is still there.
    void AfterFirstFrame(const char* step, std::function<void()> work);
    // Runs the next piece now (the loop's frames call it once the first frame is drawn);
    // false when none waits.
    bool RunDeferred();
    bool FirstFrameDrawn() const { return m_drawn > 0; }

    // The render surface changed size (device pixels).
    void OnSurfaceResized(int width, int height);
    // A key of the frame window as an OIS key code.
    void OnFrameKey(int oisKey, bool down);
    // While the left button is held from a press on the render window: the window manager
    // moves the frame's X window `topLevel` with the pointer from then on, until the button
    // goes up (GuiFrameListener::MoveByWindowManager). False when no window manager moves
    // windows on request: the frame moves itself then.
    virtual bool MoveByWindowManager(std::uint64_t topLevel);

    Skarn::ISystemCore* GetGuiCore() const { return m_guiCore; }
    GuiFrameListener* GetFrameListener() const { return m_frameListener; }
    Ogre::Root* GetRoot() const { return m_root; }
    Ogre::RenderWindow* GetRenderWindow() const { return m_renderWindow; }
    // The frames asked for (RenderOneFrame), and of them and the nested ones those drawn.
    std::uint64_t FramesRendered() const { return m_frames; }
    std::uint64_t FramesDrawn() const { return m_drawn; }
    // The last set-up failure, for the log.
    const std::string& FailureText() const { return m_failure; }

    // Seams of the frame listener (HitCaption and the cursor test of the frame).
    void SetInputHost(CGuiInputRouter::Host host) { m_inputHost = std::move(host); }
    const CGuiInputRouter::Host& InputHost() const { return m_inputHost; }
    // Replaces the render window's procedure (the frame-window hook); gives the old one.
    using SubclassFn = std::function<Skarn::WNDPROC(HWND, Skarn::WNDPROC)>;
    void SetSubclasser(SubclassFn subclass) { m_subclass = std::move(subclass); }
    // The script API registration, given the GUI's script state (RegisterLobbyScriptApi
    // unless replaced).
    using ScriptApiFn = std::function<void(LuaPlus::LuaState*)>;
    void SetScriptApiRegistration(ScriptApiFn registration) { m_registerScriptApi = std::move(registration); }

private:
    HWND m_renderWnd = nullptr;
    Skarn::ISystemCore* m_guiCore = nullptr;
    HWND m_inputWnd = nullptr;
    Ogre::Root* m_root = nullptr;
    Ogre::Camera* m_camera = nullptr;
    Ogre::SceneManager* m_sceneManager = nullptr;
    GuiFrameListener* m_frameListener = nullptr;
    Ogre::RenderWindow* m_renderWindow = nullptr;
    std::string m_folder;

    // Goes on with the GUI's time (and the mouse's events); nothing when the GUI is inside
    // a handler of its own already.
    void Advance(bool takeInput);
    // Draws the frame when it changed.
    void Draw();
    // The engine's log and root, made here or taken from the root maker.
    void MakeRoot();
    std::string ProgramFolder() const;

    Ogre::LogManager* m_logManager = nullptr;
    std::unique_ptr<Ogre::LogListener> m_logFile;  // the taken root's log file
    CEngineRootMaker* m_rootMaker = nullptr;
    std::uint64_t m_frames = 0;
    std::uint64_t m_drawn = 0;
    std::uint64_t m_framesAtLastLog = 0;
    std::uint64_t m_drawnAtLastLog = 0;
    std::uint64_t m_lastAdvanceUs = 0;  // steady clock; 0 before the first frame
    bool m_invalid = true;
    bool m_drawEveryFrame = false;
    bool m_advancing = false;
    bool m_drawing = false;
    std::uint32_t m_lastFrameLog = 0;
    bool m_logFrames = false;
    std::string m_failure;
    CGuiInputRouter::Host m_inputHost;
    SubclassFn m_subclass;
    ScriptApiFn m_registerScriptApi;
    struct Deferred {
        std::string step;
        std::function<void()> work;
    };
    std::deque<Deferred> m_deferred;
};

// The procedure the set-up puts in front of the frame window's: every message goes to
// the GUI library first, with the previous procedure.
LRESULT LobbyWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
