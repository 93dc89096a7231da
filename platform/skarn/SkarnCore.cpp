/*
 * Builds and tears down the one GUI core: a SystemCore that creates CEGUI's system on the
 * program's renderer, resource provider, image codec and XML parser, and draws it as a listener
 * after each update of the render window. Initialize makes the core, loads the look (fonts before
 * the scheme, then the animation list and the glyphs to warm), attaches the window system, starts
 * the script state and syncs the display size; UnInitialize undoes these steps. The file-scope
 * g_core is the state every free function checks, giving null, zero or nothing while no core
 * exists. TimerSys::Update drives each frame: time pulses, tooltips, script timers, animations and
 * a few background glyph rasterisations.
 */
#include "platform/skarn/SkarnCore.h"

#include "platform/skarn/FormKeys.h"
#include "platform/skarn/GuiCore.h"
#include "platform/skarn/GuiFont.h"
#include "platform/skarn/GuiRenderer.h"
#include "platform/skarn/GuiResources.h"
#include "platform/skarn/GuiText.h"
#include "platform/skarn/Logger.h"
#include "platform/skarn/PictureCodec.h"
#include "platform/skarn/SkarnAnimation.h"
#include "platform/skarn/ScriptManager.h"
#include "platform/skarn/StartSteps.h"
#include "platform/win32/widgets/Clipboard.h"

#include <CEGUI/Exceptions.h>
#include <CEGUI/Font.h>
#include <CEGUI/FontManager.h>
#include <CEGUI/GUIContext.h>
#include <CEGUI/SchemeManager.h>
#include <CEGUI/System.h>
#include <CEGUI/WindowFactoryManager.h>
#include <CEGUI/WindowManager.h>

#include <OGRE/OgreRenderTargetListener.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreRoot.h>

#include <QThread>

#include <clocale>
#include <cstdlib>
#include <malloc.h>
#include <deque>
#include <fstream>
#include <regex>
#include <set>

namespace Skarn {

namespace {

// Set by setResourceFile and read by ReadResourceLocations and the log lines of
// LoadResourceLocations.
std::string g_resourceFile;
// Display size used while there is no render window, and the renderer's starting size;
// SetHeadlessDisplaySize changes it.
int g_headlessWidth = 1024;
int g_headlessHeight = 740;

constexpr const char* kScheme = "Tarnwick.scheme";
constexpr const char* kDefaultFont = "Tarnwick-Text";
constexpr const char* kTooltipType = "Tarnwick/Tooltip";
// Texts whose glyphs are rasterised in the background after start-up (UTF-8).
constexpr const char* kWarmTextFile = "warm-glyphs.txt";
constexpr const char* kAnimationList = "animations.txt";
// Glyphs of that file rasterised each frame.
constexpr std::size_t kWarmGlyphsPerFrame = 8;

// Strips spaces, tabs, CR and LF at both ends; an empty or all-blank text gives empty, e.g. "
// [Gui] \r" gives "[Gui]".
std::string Trim(const std::string& text)
{
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Glyphs of the default font waiting to be rasterised.
class GlyphWarmer {
public:
    // Each code point is queued at most once over the warmer's life: those below 0x20 are skipped
    // and m_seen drops repeats, so "aba" queues 'a' and 'b', and a later "ab" queues nothing.
    void Queue(const CEGUI::String& text)
    {
        for (std::size_t i = 0; i < text.length(); ++i) {
            const CEGUI::utf32 codePoint = text[i];
            if (codePoint < 0x20 || !m_seen.insert(codePoint).second)
                continue;
            m_glyphs.push_back(codePoint);
        }
    }
    // Rasterises the glyph of one code point in a font (the default font when null).
    static void Warm(CEGUI::utf32 codePoint, const CEGUI::Font* font = nullptr)
    {
        // With no font given, the default context's font is used; when that is null too, nothing
        // is rasterised. getGlyphData is called only for its side effect of making the glyph.
        if (font == nullptr)
            font = CEGUI::System::getSingleton().getDefaultGUIContext().getDefaultFont();
        if (font != nullptr)
            font->getGlyphData(codePoint);
    }
    // Takes at most `glyphs` code points from the front, in queue order, each inside Guarded so a
    // failing glyph is logged and the rest still run; at 8 a frame, a queue of 20 empties over
    // three frames (8, 8, 4).
    void Step(std::size_t glyphs)
    {
        for (; glyphs > 0 && !m_glyphs.empty(); --glyphs) {
            const CEGUI::utf32 codePoint = m_glyphs.front();
            m_glyphs.pop_front();
            Guarded("glyph warming", [codePoint] { Warm(codePoint); });
        }
    }
    std::size_t Pending() const { return m_glyphs.size(); }

private:
    // Code points still waiting, first queued first warmed.
    std::deque<CEGUI::utf32> m_glyphs;
    // Every code point ever queued, warmed or not, so none is queued twice.
    std::set<CEGUI::utf32> m_seen;
};

// The core: CEGUI's system on our renderer, drawn after the 3D scene of every frame of
// the render window.
class SystemCore final : public ISystemCore, public Ogre::RenderTargetListener {
public:
    // Order matters: the numeric locale is set before CEGUI reads anything, the log level before
    // the logger is made, and all four providers exist before System::create takes them. Locations
    // come from the resource file only when the 3D engine has no resource group manager; otherwise
    // the provider gets an empty list.
    SystemCore(HWND hWnd, Ogre::RenderWindow* window, Ogre::SceneManager* scene)
        : m_hWnd(hWnd), m_window(window), m_scene(scene)
    {
        // CEGUI reads and writes numbers (files, properties) with the C conventions.
        std::setlocale(LC_NUMERIC, "C");
        std::vector<ResourceLocation> locations;
        if (Ogre::ResourceGroupManager::getSingletonPtr() == nullptr)
            ReadResourceLocations(locations);
        // CEGUI's exceptions go to our log, not to the terminal.
        CEGUI::Exception::setStdErrEnabled(false);
        // A non-empty TARNWICK_GUI_LOG overrides the log level through atoi, so a non-numeric
        // value gives level 0.
        if (const char* level = std::getenv("TARNWICK_GUI_LOG"); level != nullptr && *level != '\0')
            Logger::Instance().SetLogLevel(std::atoi(level));
        m_logger = new CGuiLogger;
        const int level = Logger::Instance().GetLogLevel();
        // Level 0 or below maps to Warnings, 1 to Standard, 2 and above to Informative.
        m_logger->setLoggingLevel(level <= 0 ? CEGUI::Warnings : level == 1 ? CEGUI::Standard : CEGUI::Informative);
        // The headless size is only the starting display size; CheckDisplaySize replaces it with
        // the render window's once one exists.
        m_renderer = std::make_unique<CGuiRenderer>(
            window, CEGUI::Sizef(static_cast<float>(g_headlessWidth), static_cast<float>(g_headlessHeight)));
        m_resources = std::make_unique<CGuiResourceProvider>(locations);
        m_codec = std::make_unique<CGuiImageCodec>();
        m_xmlParser = std::make_unique<CGuiXmlParser>();
        CEGUI::System::create(*m_renderer, m_resources.get(), m_xmlParser.get(), m_codec.get(), nullptr, "", "");
        // Only with a render window does the core draw after each update and install picture
        // codecs; the destructor checks the same condition before undoing them.
        if (m_renderer->GetRenderWindow() != nullptr) {
            m_renderer->GetRenderWindow()->addListener(this);
            InstallPictureCodecs();
            // The GL driver takes and gives back large blocks for every draw; glibc would
            // return them to the system each time and the next draw would fault them in
            // again (a third of a software-rendered frame). Keep them.
            mallopt(M_MMAP_THRESHOLD, 32 << 20);
            mallopt(M_TRIM_THRESHOLD, 128 << 20);
        }
    }

    // The listener and codecs go first so no frame draws into a half-destroyed system; CEGUI's
    // system is destroyed before the objects it was created with, and the logger last, since
    // CEGUI's logger singleton is in use until the system is gone.
    ~SystemCore() override
    {
        if (m_renderer->GetRenderWindow() != nullptr) {
            m_renderer->GetRenderWindow()->removeListener(this);
            RemovePictureCodecs();
        }
        Guarded("GUI shut-down", [] { CEGUI::System::destroy(); });
        m_codec.reset();
        m_xmlParser.reset();
        m_resources.reset();
        m_renderer.reset();
        delete m_logger;
    }

    // The look: its scheme (widgets, imagesets, fonts), the default font and tooltip; and
    // the double click, counted as the frame counts it.
    void LoadLook()
    {
        CEGUI::GUIContext& input = CEGUI::System::getSingleton().getDefaultGUIContext();
        // The timeout goes from milliseconds to seconds; the tolerance is a square of 2 *
        // kDoubleClickPixels + 1 a side, e.g. 2 pixels gives 5 by 5.
        input.setMouseButtonMultiClickTimeout(static_cast<float>(kDoubleClickMs) / 1000.0f);
        input.setMouseButtonMultiClickTolerance(
            CEGUI::Sizef(2.0f * kDoubleClickPixels + 1.0f, 2.0f * kDoubleClickPixels + 1.0f));
        // Without the scheme nothing else of the look loads (fonts, default font, tooltip,
        // animations, warm glyphs); the double-click settings above still hold.
        if (!m_resources->Exists(kScheme, kResourceGroup)) {
            Logger::Instance().LogFormat("*** GUI look %s not found *****", kScheme);
            return;
        }
        // The fonts first, our own kind (see GuiFont.h): the scheme names them, and finds them made.
        CreateFontsOf(kResourceGroup);
        // A failing scheme is logged and loading goes on; the default font and tooltip type are
        // then set only if the scheme defined them.
        Guarded("loading the GUI look", [] { CEGUI::SchemeManager::getSingleton().createFromFile(kScheme); });
        CEGUI::GUIContext& context = CEGUI::System::getSingleton().getDefaultGUIContext();
        if (CEGUI::FontManager::getSingleton().isDefined(kDefaultFont))
            context.setDefaultFont(kDefaultFont);
        if (CEGUI::WindowFactoryManager::getSingleton().isFactoryPresent(kTooltipType))
            context.setDefaultTooltipType(kTooltipType);
        // The animation list and the warm text are optional files of the same resource group.
        if (m_resources->Exists(kAnimationList, kResourceGroup))
            AnimationManager::Instance().LoadList(kAnimationList);
        if (m_resources->Exists(kWarmTextFile, kResourceGroup)) {
            // The UTF-8 text is only queued here; TimerSys::Update rasterises it a few glyphs a
            // frame.
            Guarded("reading the glyphs to warm",
                    [this] { m_warmer.Queue(FromUtf8(m_resources->ReadAll(kWarmTextFile, kResourceGroup))); });
        }
    }

    HWND GetWindowHandle() const override { return m_hWnd; }
    Ogre::RenderWindow* GetRenderWindow() const override { return m_window; }
    Ogre::SceneManager* GetSceneManager() const override { return m_scene; }
    CGuiRenderer& GetRenderer() override { return *m_renderer; }
    CGuiResourceProvider& GetResources() { return *m_resources; }
    GlyphWarmer& Warmer() { return m_warmer; }

    // The display size is synced first so the frame is laid out for the window's current size; a
    // throw while drawing is logged and that frame is skipped. The dead pool is cleaned only when
    // no input or timer dispatch runs and the thread runs no Qt event loop (loop level 0).
    void DrawFrame() override
    {
        CheckDisplaySize();
        Guarded("drawing the GUI", [] {
            CEGUI::System& system = CEGUI::System::getSingleton();
            system.getRenderer()->beginRendering();
            system.getDefaultGUIContext().draw();
            system.getRenderer()->endRendering();
        });
        // A window destroyed by a handler that is still running (a modal dialog opened from
        // it draws the frames meanwhile) stays until the handler is over.
        if (!IsDispatching() && QThread::currentThread()->loopLevel() == 0)
            Guarded("freeing destroyed windows", [] { CEGUI::WindowManager::getSingleton().cleanDeadPool(); });
    }

    // The display's size, followed from the render window (or the headless size).
    void CheckDisplaySize()
    {
        // The render window's size wins over the headless one; zero or negative sizes and an
        // unchanged size are ignored, so CEGUI and then the window system are told only on a real
        // change, e.g. 1024x740 to 1280x800.
        int width = g_headlessWidth, height = g_headlessHeight;
        if (Ogre::RenderWindow* window = m_renderer->GetRenderWindow()) {
            width = static_cast<int>(window->getWidth());
            height = static_cast<int>(window->getHeight());
        }
        const CEGUI::Sizef size(static_cast<float>(width), static_cast<float>(height));
        if (width <= 0 || height <= 0 || size == m_renderer->getDisplaySize())
            return;
        Guarded("display size", [&size] { CEGUI::System::getSingleton().notifyDisplaySizeChanged(size); });
        getWindowSys()->NotifyDisplaySize(width, height);
    }

    // Ogre calls this after each update of the render window the constructor registered with, so
    // the GUI is drawn over the finished 3D scene.
    void postRenderTargetUpdate(const Ogre::RenderTargetEvent&) override { DrawFrame(); }

private:
    HWND m_hWnd;
    Ogre::RenderWindow* m_window;
    Ogre::SceneManager* m_scene;
    // Deleted in the destructor after System::destroy.
    CGuiLogger* m_logger = nullptr;  // CEGUI's logger singleton lives until the system is gone
    std::unique_ptr<CGuiRenderer> m_renderer;
    std::unique_ptr<CGuiResourceProvider> m_resources;
    std::unique_ptr<CGuiImageCodec> m_codec;
    std::unique_ptr<CGuiXmlParser> m_xmlParser;
    GlyphWarmer m_warmer;
};

// The one core: null before Initialize and after UnInitialize.
SystemCore* g_core = nullptr;
// Whether the core started the script state (and so stops it).
bool g_ownsScriptState = false;

}  // namespace

CGuiRenderer* Renderer()
{
    // The accessors give null while no core exists.
    return g_core ? &g_core->GetRenderer() : nullptr;
}

CGuiResourceProvider* Resources()
{
    return g_core ? &g_core->GetResources() : nullptr;
}

CEGUI::GUIContext* Context()
{
    return g_core ? &CEGUI::System::getSingleton().getDefaultGUIContext() : nullptr;
}

// Rethrows to learn the exception's kind: CEGUI messages are converted to UTF-8, standard ones use
// what(), and anything else is logged as unknown, each prefixed "GUI: " and the action's name.
void LogException(const char* what, const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CEGUI::Exception& e) {
        Logger::Instance().LogUtf8(std::string("GUI: ") + what + ": " + ToUtf8(e.getMessage()));
    } catch (const std::exception& e) {
        Logger::Instance().LogFormat("GUI: %s: %s", what, e.what());
    } catch (...) {
        Logger::Instance().LogFormat("GUI: %s: unknown exception", what);
    }
}

// Turns any exception of the body into a log line and false; most callers here ignore the result,
// so the frame goes on.
bool Guarded(const char* what, const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (...) {
        LogException(what, std::current_exception());
        return false;
    }
}

// Only a failing core constructor aborts, giving null and leaving g_core null; a look that fails
// to load still leaves a working core.
ISystemCore* Initialize(HWND hWnd, Ogre::RenderWindow* renderWindow, Ogre::SceneManager* sceneManager,
                        const char* name)
{
    if (g_core)
        return nullptr;
    StartSteps& steps = StartSteps::Instance();
    try {
        g_core = new SystemCore(hWnd, renderWindow, sceneManager);
    } catch (...) {
        LogException("starting the GUI system", std::current_exception());
        return nullptr;
    }
    steps.Mark("GUI system");
    g_core->LoadLook();
    steps.Mark("GUI look and fonts");
    getWindowSys()->Attach();
    // Recorded before Start, so a script state the program started earlier survives UnInitialize.
    g_ownsScriptState = !CScriptManager::Instance().IsStarted();
    CScriptManager::Instance().Start();
    StartWindowScriptApi();
    // If the render window's size differs from the headless starting size, CEGUI and the now
    // attached window system learn it before the listener hears of the start.
    g_core->CheckDisplaySize();
    steps.Mark("script state and window functions");
    Logger::Instance().LogFormat("*** Skarn initialized %s*****", name ? name : "");
    if (ISystemListener* listener = getWindowSys()->GetSystemListener())
        listener->OnSystemStarted();
    return g_core;
}

void UnInitialize(ISystemCore* core)
{
    // Null or any handle other than the current core is ignored.
    if (!core || core != g_core)
        return;
    if (ISystemListener* listener = getWindowSys()->GetSystemListener())
        listener->OnSystemShutdown();
    // Script bindings first: nothing of the script state may run while windows go away.
    StopWindowScriptApi();
    // Animations are cleared before the window system resets, and imagesets reset while the core
    // and its renderer still exist.
    AnimationManager::Instance().Reset();
    getWindowSys()->Reset();
    getWindowSys()->Detach();
    ImagesetManager::Instance().Reset();
    delete g_core;
    g_core = nullptr;
    // The script state is stopped only when Initialize started it; input and timers reset last, so
    // the next core starts at time 0 and frame 0.
    if (g_ownsScriptState)
        CScriptManager::Instance().Stop();
    InputSys::Instance().Reset();
    getTimerSys()->Reset();
}

ISystemCore* GetSystemCore()
{
    return g_core;
}

namespace {
// Depth of nested DispatchScopes; the scope in TimerSys::Update keeps IsDispatching true through
// the whole tick, including any loop a handler nests.
int g_dispatchDepth = 0;
}  // namespace

DispatchScope::DispatchScope() { ++g_dispatchDepth; }

DispatchScope::~DispatchScope() { --g_dispatchDepth; }

bool IsDispatching() { return g_dispatchDepth > 0; }

bool NeedsRedraw()
{
    CEGUI::GUIContext* context = Context();
    // False without a core; otherwise CEGUI's dirty flag of the default context.
    return context != nullptr && context->isDirty();
}

void InvalidateAll()
{
    if (CEGUI::GUIContext* context = Context()) {
        // Invalidates the root and all its children and marks the context dirty, so NeedsRedraw
        // turns true and the next draw rebuilds every window's geometry.
        if (CEGUI::Window* root = context->getRootWindow())
            root->invalidate(true);
        context->markAsDirty();
    }
}

void setResourceFile(const char* path)
{
    g_resourceFile = path ? path : "";
}

const std::string& getResourceFile()
{
    return g_resourceFile;
}

// Appends without clearing `out`. With resource file "data/res.cfg", a section "[UI]" and the line
// "FileSystem = gui" give {UI, FileSystem, data/gui}; a location starting with '/' is kept as it
// is. Lines before any section go to Ogre's default group; blank, '#' and ';' lines are skipped.
bool ReadResourceLocations(std::vector<ResourceLocation>& out)
{
    std::ifstream in(g_resourceFile);
    if (!in)
        return false;
    // A path without a slash makes relative locations "./where".
    std::string folder = ".";
    if (std::size_t slash = g_resourceFile.rfind('/'); slash != std::string::npos)
        folder = g_resourceFile.substr(0, slash);
    std::string group = Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            group = Trim(line.substr(1, line.size() - 2));
            continue;
        }
        std::size_t equals = line.find('=');
        std::string kind = equals == std::string::npos ? "" : Trim(line.substr(0, equals));
        std::string where = equals == std::string::npos ? "" : Trim(line.substr(equals + 1));
        // A line without '=', of another kind, with an empty value or under an empty "[]" section
        // is logged with its 1-based line number and skipped.
        if ((kind != "FileSystem" && kind != "Zip") || where.empty() || group.empty()) {
            Logger::Instance().LogFormat("%s:%d: not a resource location", g_resourceFile.c_str(), number);
            continue;
        }
        out.push_back({group, kind, where.front() == '/' ? where : folder + "/" + where});
    }
    return true;
}

// Needs Ogre's resource group manager to exist; a location Ogre rejects is logged and the others
// are still added. False only when the file cannot be read.
bool LoadResourceLocations()
{
    std::vector<ResourceLocation> locations;
    if (!ReadResourceLocations(locations))
        return false;
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    for (const ResourceLocation& location : locations) {
        try {
            groups.addResourceLocation(location.location, location.kind, location.group);
        } catch (const Ogre::Exception& e) {
            Logger::Instance().LogFormat("%s: %s: %s", g_resourceFile.c_str(), location.location.c_str(),
                                         e.getDescription().c_str());
        }
    }
    return true;
}

void enableMaskImage(int width, int height)
{
    // Each side must be 1 to 1024 pixels and a core must exist; otherwise nothing is made.
    if (!g_core || width <= 0 || height <= 0 || width > 1024 || height > 1024)
        return;
    // A clear inside framed by a light line with a dark line outside it.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Distance to the nearest border: 0 is dark, 1 and 2 are light, the rest stays
            // transparent zero. For a width of 6, columns 0 and 5 are dark and 1 to 4 light, so
            // nothing is clear inside.
            const int edge = std::min(std::min(x, y), std::min(width - 1 - x, height - 1 - y));
            std::uint8_t* pixel = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                         static_cast<std::size_t>(x)) * 4];
            if (edge == 0) {
                pixel[0] = pixel[1] = pixel[2] = 0x20;
                pixel[3] = 0xC0;
            } else if (edge <= 2) {
                pixel[0] = pixel[1] = pixel[2] = 0xF4;
                pixel[3] = 0xFF;
            }
        }
    }
    Texture* texture = RenderSys::Instance().GetRender()->createTexture(width, height, 0);
    if (texture == nullptr)
        return;
    texture->WriteRgba(rgba.data(), width, height, 0, 0);
    // Destroying the old imageset first lets a repeat call replace the mask with one of the new
    // size.
    ImagesetManager::Instance().DestroyImageset("Skarn");
    if (Imageset* set = ImagesetManager::Instance().CreateImageset("Skarn", texture, width, height))
        set->DefineImage("mask", 0, 0, width, height);
}

LRESULT OgreWndProc(WNDPROC previous, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Characters go to InputSys only while a core exists: WM_CHAR keeps its low byte, WM_IME_CHAR
    // its low word (a GBK double-byte character). Every message is still passed on; with no
    // previous procedure the result is 0.
    if (g_core) {
        if (message == kMsgChar)
            InputSys::Instance().InjectChar(static_cast<unsigned>(wParam & 0xFF));
        else if (message == kMsgImeChar)
            InputSys::Instance().InjectChar(static_cast<unsigned>(wParam & 0xFFFF));
    }
    return previous ? previous(hWnd, message, wParam, lParam) : 0;
}

bool StringMatch(const char* text, const char* pattern)
{
    if (!text || !pattern)
        return false;
    try {
        // The pattern is compiled anew on each call.
        return std::regex_search(text, std::regex(pattern, std::regex::ECMAScript));
    } catch (const std::regex_error&) {
        return false;
    }
}

bool CopyStringToClipBoard(const char* text)
{
    return text != nullptr && win32::SetClipboardText(text);
}

// Unlike the background warmer, this rasterises at once and does not skip repeats; an unknown font
// name is logged and nothing is warmed. Characters below 0x20 are skipped.
void WarmGlyphs(const std::string& text, const char* font)
{
    if (!g_core)
        return;
    const CEGUI::Font* chosen = nullptr;
    if (font != nullptr) {
        CEGUI::FontManager& fonts = CEGUI::FontManager::getSingleton();
        if (!fonts.isDefined(font)) {
            Logger::Instance().LogFormat("GUI: no font %s to warm", font);
            return;
        }
        chosen = &fonts.get(font);
    }
    const CEGUI::String unicode = ToGui(text);
    for (std::size_t i = 0; i < unicode.length(); ++i)
        if (unicode[i] >= 0x20)
            Guarded("glyph warming", [cp = unicode[i], chosen] { GlyphWarmer::Warm(cp, chosen); });
}

std::size_t PendingWarmGlyphs()
{
    return g_core ? g_core->Warmer().Pending() : 0;
}

void TimerSys::Update(float seconds)
{
    // Time and frame count advance even without a core; zero or negative seconds add no time but
    // still count a frame and tick CEGUI with 0.
    const DispatchScope dispatching;
    if (seconds > 0)
        m_time += seconds;
    ++m_frames;
    if (!g_core)
        return;
    const float elapsed = seconds > 0 ? seconds : 0;
    // Order each frame: CEGUI's time pulses, tooltip, pending unsubscribes, script timers at the
    // summed time, default button look, program-drawn windows, animations, glyph warming; each
    // guarded step fails on its own.
    Guarded("GUI time pulse", [elapsed] {
        CEGUI::System::getSingleton().injectTimePulse(elapsed);
        CEGUI::System::getSingleton().getDefaultGUIContext().injectTimePulse(elapsed);
    });
    Guarded("tooltip", [] { getWindowSys()->UpdateTooltip(); });
    getWindowSys()->FlushUnsubscribes();
    RunScriptTimers(m_time);
    Guarded("default button", [] {
        UpdateDefaultLook(CEGUI::System::getSingleton().getDefaultGUIContext(), !getWindowSys()->OtherWindowsOver());
    });
    getWindowSys()->InvalidateCustomDrawn();
    Guarded("animations", [elapsed] { AnimationManager::Instance().Update(elapsed); });
    // A few glyphs a frame (well under a millisecond) keep the frames on time; none on the
    // first, which makes the glyphs of the screen it shows.
    if (m_frames > 1)
        g_core->Warmer().Step(kWarmGlyphsPerFrame);
}

// Called by UnInitialize so a new core starts from zero.
void TimerSys::Reset()
{
    m_time = 0;
    m_frames = 0;
}

TimerSys* getTimerSys()
{
    // Created on first call and shared by every caller.
    static TimerSys timers;
    return &timers;
}

RenderSys& RenderSys::Instance()
{
    static RenderSys instance;
    return instance;
}

float RenderSys::GetPixelWidth() const
{
    // The renderer's display size, last set by CheckDisplaySize.
    return g_core ? g_core->GetRenderer().getDisplaySize().d_width : 1.0f;
}

float RenderSys::GetPixelHeight() const
{
    return g_core ? g_core->GetRenderer().getDisplaySize().d_height : 1.0f;
}

void RenderSys::SetHeadlessDisplaySize(int width, int height)
{
    // Non-positive sizes are ignored; a running headless core resizes at once, otherwise the size
    // waits for the next core or for the render window to go.
    if (width <= 0 || height <= 0)
        return;
    g_headlessWidth = width;
    g_headlessHeight = height;
    if (g_core && g_core->GetRenderer().IsHeadless())
        g_core->CheckDisplaySize();
}

}  // namespace Skarn
