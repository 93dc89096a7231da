/*
 * Builds and drives the 3D engine that draws the lobby into a Qt frame widget's surface. Setup
 * starts things in a fixed order (engine root and log, resource locations, render system with an
 * embedded window, scene, camera, viewport, resource groups, GUI core, frame listener, exposure
 * watching, script functions), marking each stage in StartSteps and returning false with m_failure
 * set when the root or render system fails. Each RenderOneFrame advances the frame listener, draws
 * only when something asks for it, and then runs one piece of put-off start work. m_advancing and
 * m_drawing block re-entry, and m_drawn decides when first-frame work begins.
 */
#include "shell/RenderEngine.h"

#include "platform/skarn/LaterScripts.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/ScriptManager.h"
#include "platform/skarn/StartSteps.h"
#include "platform/win32/Tick.h"
#include "platform/win32/Window.h"
#include "platform/win32/widgets/FrameWidget.h"
#include "shell/EngineResourceOpener.h"
#include "shell/EngineRootMaker.h"
#include "shell/GuiFrameListener.h"
#include "shell/LobbyScriptApi.h"
#include "shell/VideoOptions.h"

#include <OGRE/OgreCamera.h>
#include <OGRE/OgreConfigOptionMap.h>
#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreRenderSystem.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneNode.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/OgreViewport.h>

#include <QThread>

#include <chrono>
#include <cstdlib>
#include <unistd.h>

namespace {

// This holds the window procedure that m_subclass replaced, and LobbyWndProc hands every message
// to OgreWndProc with it. It is set only in Setup.
Skarn::WNDPROC g_previousProc = nullptr;

// A diagnostic switch of the environment: set, and neither empty nor "0".
bool EnvironmentFlag(const char* name)
{
    const char* value = std::getenv(name);
    // Only the first character is checked: "1" or "yes" turn the switch on, while "", "0" or "0x"
    // leave it off.
    return value != nullptr && *value != '\0' && *value != '0';
}

std::string CurrentFolder()
{
    char buffer[4096];
    // If getcwd fails, including for a path longer than the 4096-byte buffer, the folder is ".".
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

}  // namespace

LRESULT LobbyWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Skarn::OgreWndProc(g_previousProc, hWnd, message, wParam, lParam);
}

CRenderEngine::CRenderEngine()
{
    // Both diagnostic switches are read once, when the engine is constructed.
    m_logFrames = EnvironmentFlag("TARNWICK_FRAME_LOG");
    m_drawEveryFrame = EnvironmentFlag("TARNWICK_DRAW_EVERY_FRAME");
}

CRenderEngine::~CRenderEngine()
{
    // The exposure callback captures this, so it is removed before anything else goes. The log
    // manager is deleted last, after the root that writes to it. m_logManager is null when another
    // log manager already existed, and deleting it then does nothing.
    if (m_renderWindow)
        win32::WatchWindowExposure(0, {});
    ShutdownGui();
    delete m_frameListener;
    m_frameListener = nullptr;
    RemoveEngineResourceOpener();
    delete m_root;
    m_root = nullptr;
    delete m_logManager;
    m_logManager = nullptr;
}

std::string CRenderEngine::ProgramFolder() const
{
    // An unset m_folder means the working directory. Either way a slash is appended, so "Game"
    // becomes "Game/".
    return (m_folder.empty() ? CurrentFolder() : m_folder) + "/";
}

void CRenderEngine::MakeRoot()
{
    // A root maker that has already started hands over its log manager, root and log file, and
    // nothing new is made.
    if (m_rootMaker != nullptr && m_rootMaker->Started()) {
        CEngineRootMaker::Made made = m_rootMaker->Take();
        m_logManager = made.logManager;
        m_root = made.root;
        m_logFile = std::move(made.logFile);
        return;
    }
    const std::string folder = ProgramFolder();
    // The engine's log goes to "ogre.log" only, not to the terminal.
    if (!Ogre::LogManager::getSingletonPtr()) {
        m_logManager = new Ogre::LogManager;
        m_logManager->createLog(folder + "ogre.log", true, false, false);
    }
    m_root = new Ogre::Root(folder + "Plugins.cfg", folder + "Res/PlazRes.cfg", folder + "ogre.log");
}

bool CRenderEngine::Setup(HWND renderWnd, HWND inputWnd)
{
    m_renderWnd = renderWnd;
    m_inputWnd = inputWnd;
    Skarn::StartSteps& steps = Skarn::StartSteps::Instance();

    // An engine exception from making the root or the resources, or from configuring the render
    // system, ends Setup with false and the exception's description in m_failure.
    try {
        MakeRoot();
        steps.Mark("3D engine and plug-ins");
        SetupResources();
    } catch (const Ogre::Exception& e) {
        m_failure = e.getDescription();
        return false;
    }

    bool configured = false;
    try {
        configured = ConfigureRenderSystem();
    } catch (const Ogre::Exception& e) {
        m_failure = e.getDescription();
        configured = false;
    }
    if (!configured)
        return false;
    steps.Mark("render system and window");

    ChooseSceneManager();
    CreateCamera();
    CreateViewports();
    // The default mipmap count is set before the resource groups are initialised and the GUI is
    // brought up.
    Ogre::TextureManager::getSingleton().setDefaultNumMipmaps(5);
    steps.Mark("scene");
    LoadResources();
    steps.Mark("resource groups");
    InitGui();
    // Subclassing is optional and happens only after the GUI exists. The replaced procedure is
    // kept for LobbyWndProc.
    if (m_subclass)
        g_previousProc = m_subclass(m_renderWnd, LobbyWndProc);
    CreateFrameListener();
    steps.Mark("input devices");
    // The X server tells Qt's connection, not the engine's, when a part of the engine's
    // window is uncovered: that part is drawn again.
    std::uint64_t engineWindow = 0;
    // The WINDOW attribute gives the X window id to watch. The id stays 0 if the attribute is not
    // filled.
    m_renderWindow->getCustomAttribute("WINDOW", &engineWindow);
    win32::WatchWindowExposure(engineWindow, [this] { Invalidate(); });
    // Script functions are registered only when a Lua state exists, through the injected registrar
    // if one is set, else through RegisterLobbyScriptApi.
    if (LuaPlus::LuaState* state = Skarn::getScriptSys()->GetLuaState())
        (m_registerScriptApi ? m_registerScriptApi : RegisterLobbyScriptApi)(state);
    Skarn::enableMaskImage(128, 128);
    steps.Mark("lobby script functions");
    // What the log-on screen does not show is built right after it is first drawn.
    Skarn::LaterScripts::HoldUntilFirstFrame(true);
    Skarn::getWindowSys()->SetRootName("Tarnwick");
    steps.Mark("interface scripts");
    // The map swaps entries 1 and 2 and leaves the others as they are.
    Skarn::getWindowSys()->SetMouseButtonMap({0, 2, 1, 3, 4});
    return true;
}

bool CRenderEngine::HasRenderSurface(HWND renderWnd) const
{
    return win32::FrameWidgetFromHandle(renderWnd) != nullptr;
}

void CRenderEngine::SetupResources()
{
    const std::string folder = ProgramFolder();
    Skarn::setResourceFile((folder + "Res/PlazRes.cfg").c_str());
    // An unreadable resource file is only logged, and the start goes on.
    if (!Skarn::LoadResourceLocations())
        Skarn::Logger::Instance().LogFormat("*** Resource file %s not readable *****", Skarn::getResourceFile().c_str());
}

bool CRenderEngine::ConfigureRenderSystem()
{
    Ogre::RenderSystem* system = m_root->getRenderSystemByName(kRenderSystemName);
    if (!system) {
        m_failure = std::string("no ") + kRenderSystemName;
        return false;
    }
    win32::FrameWidget* frame = win32::FrameWidgetFromHandle(m_renderWnd);
    if (!frame) {
        m_failure = "no render surface";
        return false;
    }
    // The surface's pixel size sets the requested video mode. It also sets the window size,
    // overriding what ParseVideoOptions returns, so only fullScreen comes from the parsed options.
    int width = frame->SurfacePixelWidth();
    int height = frame->SurfacePixelHeight();

    system->setConfigOption("Full Screen", "No");
    system->setConfigOption("VSync", "No");
    try {
        system->setConfigOption("Video Mode", FormatVideoMode(width, height, 32));
    } catch (const Ogre::Exception&) {
        // Modes are the screen's; the render window's size is given below anyway.
    }
    m_root->setRenderSystem(system);

    std::map<std::string, std::string> options;
    for (const auto& [name, option] : system->getConfigOptions())
        options[name] = option.currentValue;
    VideoOptions wanted;
    wanted.width = width;
    wanted.height = height;
    VideoOptions video = ParseVideoOptions(options, wanted);
    // The render window is the surface as it is, whatever mode the system reports.
    video.width = width;
    video.height = height;

    // With false, no window is made automatically. The render window is created below as a child
    // of the surface through parentWindowHandle, with vsync off.
    m_root->initialise(false, "OGRE Render Window");
    Ogre::NameValuePairList params;
    params["parentWindowHandle"] = std::to_string(frame->SurfaceWindowId());
    params["vsync"] = "false";
    m_renderWindow = m_root->createRenderWindow("MainGameWnd", static_cast<unsigned>(video.width),
                                                static_cast<unsigned>(video.height), video.fullScreen, &params);
    // Success means only that a render window came back.
    return m_renderWindow != nullptr;
}

void CRenderEngine::ChooseSceneManager()
{
    m_sceneManager = m_root->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "ExampleSMInstance");
}

void CRenderEngine::CreateCamera()
{
    m_camera = m_sceneManager->createCamera("PlayerCam");
    Ogre::SceneNode* node = m_sceneManager->getRootSceneNode()->createChildSceneNode();
    // The camera sits at z 500 looking towards (0, 0, -300), so it looks straight down the
    // negative z axis. Its near clip is 5.
    node->setPosition(0, 0, 500);
    node->lookAt(Ogre::Vector3(0, 0, -300), Ogre::Node::TS_WORLD);
    node->attachObject(m_camera);
    m_camera->setNearClipDistance(5);
}

void CRenderEngine::CreateViewports()
{
    // One viewport covers the whole window at z-order 0 and is cleared to opaque black every
    // frame. The aspect ratio is set only when the viewport has a height.
    Ogre::Viewport* viewport = m_renderWindow->addViewport(m_camera, 0, 0, 0, 1, 1);
    viewport->setBackgroundColour(Ogre::ColourValue(0, 0, 0, 1));
    viewport->setClearEveryFrame(true, Ogre::FBT_COLOUR | Ogre::FBT_DEPTH);
    if (viewport->getActualHeight() > 0)
        m_camera->setAspectRatio(static_cast<Ogre::Real>(viewport->getActualWidth()) /
                                 static_cast<Ogre::Real>(viewport->getActualHeight()));
}

void CRenderEngine::LoadResources()
{
    Ogre::ResourceGroupManager::getSingleton().initialiseAllResourceGroups();
    // The data tables of the resource groups (system messages, error texts, auras, ...).
    InstallEngineResourceOpener();
}

void CRenderEngine::InitGui()
{
    m_guiCore = Skarn::Initialize(m_renderWnd, m_renderWindow, m_sceneManager, "");
}

void CRenderEngine::ShutdownGui()
{
    // The hold is released first. A second call finds m_guiCore null and only releases the hold
    // again.
    Skarn::LaterScripts::HoldUntilFirstFrame(false);
    if (m_guiCore)
        Skarn::UnInitialize(m_guiCore);
    m_guiCore = nullptr;
}

void CRenderEngine::CreateFrameListener()
{
    std::uint64_t mouseWindow = 0;
    // The listener reads the mouse from the same X window id that Setup watches for exposure.
    // Adding it to the root lets the root's frames reach it.
    m_renderWindow->getCustomAttribute("WINDOW", &mouseWindow);
    m_frameListener = new GuiFrameListener(m_renderWindow, m_camera, mouseWindow, m_inputHost);
    m_frameListener->showDebugOverlay(false);
    m_root->addFrameListener(m_frameListener);
}

void CRenderEngine::RenderOneFrame()
{
    if (!m_root || !m_renderWindow)
        return;
    // m_frames counts every call here, while m_drawn counts only real draws.
    ++m_frames;
    // The loop's own frame takes input; the same call from a handler that runs inside a
    // nested loop (the frame-size message) only draws.
    const bool loopFrame = QThread::currentThread()->loopLevel() == 0;
    // On the first call m_drawn is 0, so shown is false, and Draw makes m_drawn 1. A pending later
    // script may then run at once, but RunDeferred needs shown, so put-off work starts only on a
    // later frame, and only once no later script is pending.
    const bool shown = m_drawn > 0;
    if (!shown)
        Skarn::StartSteps::Instance().Mark("messages before the first frame");
    if (loopFrame)
        Advance(true);
    if (!shown)
        Skarn::StartSteps::Instance().Mark("first frame's time (input, timers)");
    // What the start put off runs a piece a frame from the frame after the first picture on
    // (so that nothing holds that picture back), never inside a handler's nested loop.
    Draw();
    // The interface's scripts that the first screen does not need run one a frame from the
    // one that drew that screen on (anything that reaches the scripts meanwhile runs the
    // rest first); then what else the start put off.
    if (loopFrame && m_drawn > 0 && !Skarn::IsDispatching() && Skarn::LaterScripts::Pending()) {
        const auto start = std::chrono::steady_clock::now();
        const std::string file = Skarn::LaterScripts::RunNext();
        Skarn::StartSteps::Instance().Deferred(
            "interface script " + file, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    } else if (loopFrame && shown && !Skarn::IsDispatching()) {
        RunDeferred();
    }
    // With TARNWICK_FRAME_LOG set, the first call only records a baseline. Afterwards a line is
    // logged each time 1000 ms have passed: frames 40 to 73 and drawn 10 to 12 over 1010 ms log 33
    // frames and 2 drawn. The unsigned difference survives a wrapped tick.
    if (m_logFrames) {
        const std::uint32_t now = GetTickCount();
        if (m_lastFrameLog == 0) {
            m_lastFrameLog = now;
            m_framesAtLastLog = m_frames;
            m_drawnAtLastLog = m_drawn;
        } else if (now - m_lastFrameLog >= 1000) {
            Skarn::Logger::Instance().LogFormat("*** Frames %llu in %u ms (%llu drawn) *****",
                                                static_cast<unsigned long long>(m_frames - m_framesAtLastLog),
                                                now - m_lastFrameLog,
                                                static_cast<unsigned long long>(m_drawn - m_drawnAtLastLog));
            m_lastFrameLog = now;
            m_framesAtLastLog = m_frames;
            m_drawnAtLastLog = m_drawn;
        }
    }
}

void CRenderEngine::AfterFirstFrame(const char* step, std::function<void()> work)
{
    // Empty work is dropped, and a null step name becomes empty. Pieces run first in, first out,
    // one per call of RunDeferred.
    if (work)
        m_deferred.push_back({step != nullptr ? step : "", std::move(work)});
}

bool CRenderEngine::RunDeferred()
{
    if (m_deferred.empty())
        return false;
    // Off the list first: the work may give more.
    Deferred piece = std::move(m_deferred.front());
    m_deferred.pop_front();
    // The Deferral times the piece under its step name for as long as the work runs. The result is
    // false only when nothing was waiting.
    const Skarn::StartSteps::Deferral timed(piece.step);
    piece.work();
    return true;
}

void CRenderEngine::RenderNestedFrame()
{
    if (!m_root || !m_renderWindow)
        return;
    // A nested frame advances without input and draws under the same rules as a loop frame.
    Advance(false);
    Draw();
}

void CRenderEngine::Advance(bool takeInput)
{
    // A nested loop opened by one of the GUI's handlers (a click that opens a dialog): the
    // GUI gets no more input or time until the handler is over.
    if (m_advancing || Skarn::IsDispatching() || !m_frameListener)
        return;
    const std::uint64_t now = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    // The first advance gets 0 seconds, and later ones get the steady-clock gap: 33000 µs becomes
    // 0.033. A skipped advance leaves m_lastAdvanceUs as it was, so the next gap includes the
    // skipped time.
    const float seconds = m_lastAdvanceUs == 0 ? 0.0f : static_cast<float>(now - m_lastAdvanceUs) / 1e6f;
    m_lastAdvanceUs = now;
    // The flag is raised around the listener's call, so a frame rendered from inside it cannot
    // advance again.
    m_advancing = true;
    m_frameListener->Advance(seconds, takeInput);
    m_advancing = false;
}

void CRenderEngine::Draw()
{
    if (m_drawing)
        return;
    // A draw happens only when TARNWICK_DRAW_EVERY_FRAME is set, the surface was invalidated,
    // nothing has been drawn yet, or the GUI reports that it needs a redraw. m_drawing stops
    // renderOneFrame from re-entering.
    if (!m_drawEveryFrame && !m_invalid && m_drawn > 0 && !Skarn::NeedsRedraw())
        return;
    m_invalid = false;
    m_drawing = true;
    m_root->renderOneFrame();
    m_drawing = false;
    // The first real draw is reported to StartSteps and logged once.
    if (++m_drawn == 1) {
        Skarn::StartSteps::Instance().FirstFrame();
        Skarn::Logger::Instance().LogMsg("*** First frame rendered *****");
    }
}

bool CRenderEngine::IsMinimised(HWND hWnd)
{
    // A null handle counts as not minimised.
    return hWnd && ::IsIconic(hWnd);
}

void CRenderEngine::OnSurfaceResized(int width, int height)
{
    // A missing window or a non-positive size is ignored. Otherwise the window is resized and
    // marked for redraw, and the camera and listener follow: 800 by 600 gives an aspect ratio of
    // 1.333.
    if (!m_renderWindow || width <= 0 || height <= 0)
        return;
    m_renderWindow->resize(static_cast<unsigned>(width), static_cast<unsigned>(height));
    Invalidate();
    if (m_camera)
        m_camera->setAspectRatio(static_cast<Ogre::Real>(width) / static_cast<Ogre::Real>(height));
    if (m_frameListener)
        m_frameListener->windowResized(m_renderWindow);
}

void CRenderEngine::OnFrameKey(int oisKey, bool down)
{
    // Without a frame listener the key is dropped.
    if (m_frameListener)
        m_frameListener->InjectFrameKey(oisKey, down);
}

bool CRenderEngine::MoveByWindowManager(std::uint64_t topLevel)
{
    // Without a frame listener the result is false.
    return m_frameListener != nullptr && m_frameListener->MoveByWindowManager(topLevel);
}
