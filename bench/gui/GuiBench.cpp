// The GUI's renderer beside CEGUI's stock OGRE renderer, and the launch with the GUI beside
// the launch without it. One run, under a virtual X server when no display is set:
//
//   bench_gui [program folder]     (default: ../bin beside this program)
//
// Figures printed, each with both sides:
// - the frame time of one screen (a frame window with a 200-row list and 30 widgets),
//   static and with a text changing every frame, drawn by our renderer and by the stock
//   one (target: ours at most 1.1 times the stock one's);
// - resident memory before and after 1000 pictures loaded into a GUI texture by each
//   renderer (the stock renderer keeps a copy of every picture);
// - launch to the first drawn frame: OGRE alone, and OGRE with the GUI, its look and a
//   Chinese log-on screen whose glyphs are warmed before that frame.
// Each measurement runs in a process of its own (this program, started with a mode).
#include "bench/XDisplay.h"
#include "platform/skarn/SkarnCore.h"

#include <CEGUI/CEGUI.h>
#include <CEGUI/RendererModules/Ogre/Renderer.h>

#include <OGRE/OgreCamera.h>
#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreRenderSystem.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneNode.h>
#include <OGRE/OgreViewport.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double ResidentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// OGRE with a render window of its own, as the lobby sets it up (1024 by 740, one camera,
// cleared every frame).
struct Engine {
    Ogre::Root* root = nullptr;
    Ogre::RenderWindow* window = nullptr;
    Ogre::SceneManager* scene = nullptr;

    bool Start(const std::string& folder)
    {
        auto* logs = new Ogre::LogManager;
        logs->createLog("/dev/null", true, false, true);
        root = new Ogre::Root(folder + "/Plugins.cfg", "", "");
        Ogre::RenderSystem* system = root->getRenderSystemByName("OpenGL Rendering Subsystem");
        if (system == nullptr)
            return false;
        system->setConfigOption("Full Screen", "No");
        system->setConfigOption("VSync", "No");
        root->setRenderSystem(system);
        root->initialise(false);
        Ogre::NameValuePairList params;
        params["vsync"] = "false";
        window = root->createRenderWindow("Bench", 1024, 740, false, &params);
        scene = root->createSceneManager();
        Ogre::Camera* camera = scene->createCamera("PlayerCam");
        Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode();
        node->setPosition(0, 0, 500);
        node->attachObject(camera);
        camera->setNearClipDistance(5);
        Ogre::Viewport* viewport = window->addViewport(camera);
        viewport->setBackgroundColour(Ogre::ColourValue(0, 0, 0, 1));
        return true;
    }
    // The GUI's resource groups, from the program's resource file.
    void LoadResources(const std::string& folder)
    {
        Skarn::setResourceFile((folder + "/Res/PlazRes.cfg").c_str());
        Skarn::LoadResourceLocations();
        Ogre::ResourceGroupManager::getSingleton().initialiseAllResourceGroups();
    }
    double FrameMs(int frames, const std::function<void(int)>& each = nullptr)
    {
        std::vector<double> times;
        for (int i = 0; i < frames; ++i) {
            if (each)
                each(i);
            const auto start = Clock::now();
            root->renderOneFrame();
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }
};

// The screen both renderers draw, made through CEGUI itself: a frame window with a
// 200-row list and 30 widgets.
CEGUI::Window* BuildScreen()
{
    CEGUI::WindowManager& wm = CEGUI::WindowManager::getSingleton();
    CEGUI::Window* root = wm.createWindow("DefaultWindow", "Root");
    CEGUI::System::getSingleton().getDefaultGUIContext().setRootWindow(root);
    CEGUI::System::getSingleton().getDefaultGUIContext().setDefaultFont("Tarnwick-Text");
    CEGUI::Window* frame = wm.createWindow("Tarnwick/FrameWindow", "Frame");
    frame->setArea(CEGUI::URect(CEGUI::UDim(0, 20), CEGUI::UDim(0, 20), CEGUI::UDim(0, 1000), CEGUI::UDim(0, 720)));
    frame->setText(reinterpret_cast<const CEGUI::utf8*>(u8"游戏房间列表"));
    root->addChild(frame);
    auto* list = static_cast<CEGUI::MultiColumnList*>(wm.createWindow("Tarnwick/MultiColumnList", "Rooms"));
    list->setArea(CEGUI::URect(CEGUI::UDim(0, 10), CEGUI::UDim(0, 10), CEGUI::UDim(0, 600), CEGUI::UDim(1, -10)));
    frame->addChild(list);
    const char8_t* titles[] = {u8"房间名称", u8"在线人数", u8"状态"};
    for (CEGUI::uint c = 0; c < 3; ++c)
        list->addColumn(reinterpret_cast<const CEGUI::utf8*>(titles[c]), c, CEGUI::UDim(0.32f, 0));
    for (int r = 0; r < 200; ++r) {
        const CEGUI::uint row = list->addRow();
        const std::string cells[] = {std::string(reinterpret_cast<const char*>(u8"欢乐斗地主 ")) + std::to_string(r + 1),
                                     std::to_string(r * 7 % 500), reinterpret_cast<const char*>(u8"空闲")};
        for (CEGUI::uint c = 0; c < 3; ++c) {
            auto* item = new CEGUI::ListboxTextItem(reinterpret_cast<const CEGUI::utf8*>(cells[c].c_str()));
            item->setTextColours(CEGUI::Colour(0xFF22303F));
            list->setItem(item, c, row);
        }
    }
    const char* kinds[] = {"Tarnwick/Button", "Tarnwick/Label", "Tarnwick/Editbox", "Tarnwick/Checkbox",
                           "Tarnwick/RadioButton", "Tarnwick/ProgressBar"};
    for (int i = 0; i < 30; ++i) {
        CEGUI::Window* w = wm.createWindow(kinds[i % 6], "W" + CEGUI::PropertyHelper<int>::toString(i));
        const float x = 620 + static_cast<float>(i % 2) * 170, y = 10 + static_cast<float>(i / 2) * 40;
        w->setArea(CEGUI::URect(CEGUI::UDim(0, x), CEGUI::UDim(0, y), CEGUI::UDim(0, x + 160), CEGUI::UDim(0, y + 30)));
        w->setText(reinterpret_cast<const CEGUI::utf8*>(u8"控件 Widget"));
        frame->addChild(w);
    }
    return frame;
}

// Frame times and memory of one renderer, printed as "key value" lines.
int RunRenderer(const std::string& folder, bool stock)
{
    Engine engine;
    if (!engine.Start(folder))
        return 1;
    engine.LoadResources(folder);
    std::setlocale(LC_NUMERIC, "C");
    if (stock) {
        new CEGUI::DefaultLogger();
        CEGUI::Logger::getSingleton().setLogFilename("/dev/null");
        CEGUI::OgreRenderer::bootstrapSystem(*engine.window);
        CEGUI::System::getSingleton().getResourceProvider()->setDefaultResourceGroup("UIResource");
        CEGUI::SchemeManager::getSingleton().createFromFile("Tarnwick.scheme");
    } else {
        Skarn::Initialize(nullptr, engine.window, engine.scene, "");
    }
    CEGUI::Window* frame = BuildScreen();
    engine.FrameMs(30);
    const double still = engine.FrameMs(300);
    CEGUI::Window* changing = frame->getChild("W1");
    const double moving = engine.FrameMs(300, [&](int i) {
        changing->setText(CEGUI::PropertyHelper<int>::toString(i * 7919));
        if (!stock)
            Skarn::getTimerSys()->Update(0.03f);
        else
            CEGUI::System::getSingleton().injectTimePulse(0.03f);
    });

    // Pictures loaded into a texture of the renderer, a thousand times.
    CEGUI::Renderer* renderer = CEGUI::System::getSingleton().getRenderer();
    CEGUI::Texture& texture = renderer->createTexture("BenchPictures");
    std::vector<std::uint8_t> pixels(256 * 256 * 4, 0x7F);
    const double before = ResidentMb();
    for (int i = 0; i < 1000; ++i) {
        pixels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        texture.loadFromMemory(pixels.data(), CEGUI::Sizef(256, 256), CEGUI::Texture::PF_RGBA);
    }
    const double after = ResidentMb();
    std::printf("still %.3f\nmoving %.3f\nrss_before %.1f\nrss_after %.1f\n", still, moving, before, after);
    std::fflush(stdout);
    // The process ends here: what each renderer keeps is the point, not its tear-down.
    std::_Exit(0);
}

// Launch to the first frame: OGRE alone, or with the GUI and a warmed Chinese screen.
int RunLaunch(const std::string& folder, bool gui, std::int64_t launchedNs)
{
    Engine engine;
    if (!engine.Start(folder))
        return 1;
    if (gui) {
        engine.LoadResources(folder);
        Skarn::Initialize(nullptr, engine.window, engine.scene, "");
        Skarn::getWindowSys()->SetRootName("Tarnwick");
        Skarn::Window* logon = Skarn::getWindowSys()->CreateWindow("FrameWindow", "Logon");
        logon->SetPixelArea(312, 200, 400, 300);
        const std::string texts[] = {"用户登录", "账号：", "密码：", "记住密码", "自动登录", "登录", "取消",
                                     "注册新账号", "找回密码", "欢迎来到游戏大厅"};
        int i = 0;
        for (const std::string& text : texts) {
            Skarn::Window* label = logon->CreateChild(i < 5 ? "Label" : "Button", "T" + std::to_string(i));
            label->SetPixelArea(20.0f + static_cast<float>(i % 2) * 180, 20.0f + static_cast<float>(i / 2) * 40, 160, 28);
            label->SetText(text);
            Skarn::WarmGlyphs(text);
            ++i;
        }
        logon->SetText(texts[0]);
        Skarn::WarmGlyphs(texts[0], "Tarnwick-Title");
    }
    engine.root->renderOneFrame();
    std::printf("first_frame %.1f\n", static_cast<double>(NowNs() - launchedNs) / 1e6);
    std::fflush(stdout);
    std::_Exit(0);
}

// Runs this program in a mode (with extra environment entries); gives its "key value" lines.
std::map<std::string, double> Child(const char* self, const std::vector<std::string>& args,
                                    const std::vector<std::pair<std::string, std::string>>& environment = {})
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv{const_cast<char*>(self)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(self, argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::map<std::string, double> values;
    std::istringstream lines(text);
    std::string key;
    double value = 0;
    while (lines >> key >> value)
        values[key] = value;
    return values;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    std::string self;
    std::string folder;
    if (!bench::Begin(argc, argv, self, folder))
        return 1;
    if (argc > 2 && std::strcmp(argv[2], "--renderer") == 0)
        return RunRenderer(folder, argc > 3 && std::strcmp(argv[3], "stock") == 0);
    if (argc > 3 && std::strcmp(argv[2], "--launch") == 0)
        return RunLaunch(folder, std::strcmp(argv[3], "gui") == 0, std::atoll(argv[4]));
    if (folder.empty())
        folder = bench::BuildProgramFolder(self);

    // Three runs of each, taken in turns; the best of each side (the machine may be busy).
    // The GUI keeps the blocks the GL driver frees on every draw (it sets glibc's mmap and
    // trim thresholds); the stock renderer is also run with those settings for a fair
    // comparison.
    const std::vector<std::pair<std::string, std::string>> keepBlocks{{"MALLOC_MMAP_THRESHOLD_", "33554432"},
                                                                      {"MALLOC_TRIM_THRESHOLD_", "134217728"}};
    std::map<std::string, double> ours, stock, stockKept;
    for (int run = 0; run < 3; ++run) {
        for (auto* side : {&ours, &stock, &stockKept}) {
            std::map<std::string, double> values =
                Child(self.c_str(), {folder, "--renderer", side == &ours ? "ours" : "stock"},
                      side == &stockKept ? keepBlocks : std::vector<std::pair<std::string, std::string>>{});
            if (values.empty()) {
                std::fprintf(stderr, "a renderer run failed\n");
                return 1;
            }
            for (const auto& [key, value] : values)
                if (side->count(key) == 0 || (key.rfind("rss", 0) != 0 && value < (*side)[key]))
                    (*side)[key] = value;
        }
    }
    std::printf("frame time, a frame window with 200 list rows and 30 widgets (median of 300 frames, best of 3 runs,"
                " 1024x740):\n");
    for (const char* key : {"still", "moving"}) {
        std::printf("  %-18s ours %6.3f ms   stock %6.3f ms   ours/stock %.2f (target <= 1.10)\n",
                    std::strcmp(key, "still") == 0 ? "static screen:" : "a text changing:", ours[key], stock[key],
                    ours[key] / stock[key]);
        std::printf("  %-18s stock with the GUI's allocator settings %6.3f ms   ours/that %.2f\n", "", stockKept[key],
                    ours[key] / stockKept[key]);
    }
    std::printf("resident memory around 1000 pictures (256x256) loaded into a GUI texture:\n");
    std::printf("  ours  %6.1f MB -> %6.1f MB (%+.1f MB)\n", ours["rss_before"], ours["rss_after"],
                ours["rss_after"] - ours["rss_before"]);
    std::printf("  stock %6.1f MB -> %6.1f MB (%+.1f MB)\n", stock["rss_before"], stock["rss_after"],
                stock["rss_after"] - stock["rss_before"]);

    std::vector<double> bare, gui;
    for (int i = 0; i < 3; ++i) {
        bare.push_back(Child(self.c_str(), {folder, "--launch", "bare", std::to_string(NowNs())})["first_frame"]);
        gui.push_back(Child(self.c_str(), {folder, "--launch", "gui", std::to_string(NowNs())})["first_frame"]);
    }
    std::printf("launch to the first drawn frame (median of 3):\n");
    std::printf("  without the GUI:                                   %7.1f ms\n", Median(bare));
    std::printf("  with the GUI, its look and a warmed Chinese screen: %7.1f ms\n", Median(gui));
    return 0;
}
