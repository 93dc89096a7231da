#include "platform/skarn/SkarnCore.h"

#include "platform/skarn/Logger.h"
#include "platform/skarn/ScriptManager.h"

#include <OGRE/OgreFrameListener.h>
#include <OGRE/OgreManualObject.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgrePass.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreTechnique.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/OgreTextureUnitState.h>

#include <fstream>
#include <regex>

namespace Skarn {

namespace {

std::string g_resourceFile;
int g_maskWidth = 0;
int g_maskHeight = 0;

std::string Trim(const std::string& text)
{
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool SameQuads(const std::vector<QuadRenderer::Quad>& a, const std::vector<QuadRenderer::Quad>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto& p = a[i];
        const auto& q = b[i];
        if (p.texture != q.texture || p.colour != q.colour || p.blend != q.blend || p.area.left != q.area.left ||
            p.area.top != q.area.top || p.area.right != q.area.right || p.area.bottom != q.area.bottom ||
            p.uv.left != q.uv.left || p.uv.top != q.uv.top || p.uv.right != q.uv.right ||
            p.uv.bottom != q.uv.bottom)
            return false;
    }
    return true;
}

// The core: owns the geometry that carries the GUI's quads into the scene and draws the
// GUI before each frame.
class SystemCore : public ISystemCore, public Ogre::FrameListener {
public:
    SystemCore(HWND hWnd, Ogre::RenderWindow* window, Ogre::SceneManager* scene)
        : m_hWnd(hWnd), m_window(window), m_scene(scene)
    {
        RenderSys::Instance().SetRenderWindow(window);
        if (m_scene && Ogre::Root::getSingletonPtr()) {
            m_geometry = m_scene->createManualObject("Skarn/GuiQuads");
            m_geometry->setUseIdentityProjection(true);
            m_geometry->setUseIdentityView(true);
            m_geometry->setDynamic(true);
            m_geometry->setRenderQueueGroup(Ogre::RENDER_QUEUE_OVERLAY);
            m_geometry->setBoundingBox(Ogre::AxisAlignedBox::BOX_INFINITE);
            m_scene->getRootSceneNode()->attachObject(m_geometry);
            Ogre::Root::getSingleton().addFrameListener(this);
        }
    }

    ~SystemCore() override
    {
        if (m_geometry) {
            Ogre::Root::getSingleton().removeFrameListener(this);
            m_scene->destroyManualObject(m_geometry);
        }
        getWindowSys()->Reset();
        DestroyAllImages();
        InputSys::Instance().Reset();
        getTimerSys()->Reset();
        RenderSys::Instance().GetRender()->Clear();
        RenderSys::Instance().SetRenderWindow(nullptr);
    }

    HWND GetWindowHandle() const override { return m_hWnd; }
    Ogre::RenderWindow* GetRenderWindow() const override { return m_window; }
    Ogre::SceneManager* GetSceneManager() const override { return m_scene; }

    void DrawFrame() override
    {
        QuadRenderer& render = *RenderSys::Instance().GetRender();
        render.Clear();
        getWindowSys()->Draw(render);
        if (!m_geometry || SameQuads(render.Quads(), m_drawn))
            return;
        m_drawn = render.Quads();
        Rebuild();
    }

    bool frameStarted(const Ogre::FrameEvent&) override
    {
        DrawFrame();
        return true;
    }

private:
    std::string MaterialFor(const std::string& texture, bool blend)
    {
        std::string name = std::string(blend ? "Skarn/Blend/" : "Skarn/Opaque/") + texture;
        auto& materials = Ogre::MaterialManager::getSingleton();
        if (materials.resourceExists(name, Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME))
            return name;
        Ogre::MaterialPtr material =
            materials.create(name, Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME);
        Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
        pass->setLightingEnabled(false);
        pass->setDepthCheckEnabled(false);
        pass->setDepthWriteEnabled(false);
        pass->setCullingMode(Ogre::CULL_NONE);
        pass->setSceneBlending(blend ? Ogre::SBT_TRANSPARENT_ALPHA : Ogre::SBT_REPLACE);
        pass->setVertexColourTracking(Ogre::TVC_DIFFUSE);
        if (!texture.empty()) {
            // Pictures live in the GUI's resource group, the materials in the engine's
            // internal one: hand the unit the texture itself rather than a name that it
            // would look up in the material's group.
            Ogre::TexturePtr picture = Ogre::TextureManager::getSingleton().getByName(
                texture, Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
            Ogre::TextureUnitState* unit = pass->createTextureUnitState();
            if (picture)
                unit->setTexture(picture);
            unit->setTextureAddressingMode(Ogre::TextureUnitState::TAM_CLAMP);
            unit->setTextureFiltering(Ogre::TFO_BILINEAR);
        }
        return name;
    }

    void Rebuild()
    {
        m_geometry->clear();
        for (const auto& quad : m_drawn) {
            m_geometry->begin(MaterialFor(quad.texture, quad.blend), Ogre::RenderOperation::OT_TRIANGLE_LIST,
                              Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME);
            float l = quad.area.left * 2 - 1, r = quad.area.right * 2 - 1;
            float t = 1 - quad.area.top * 2, b = 1 - quad.area.bottom * 2;
            Ogre::ColourValue colour;
            colour.setAsARGB(quad.colour);
            const float corners[4][4] = {
                {l, t, quad.uv.left, quad.uv.top},
                {l, b, quad.uv.left, quad.uv.bottom},
                {r, b, quad.uv.right, quad.uv.bottom},
                {r, t, quad.uv.right, quad.uv.top},
            };
            for (const auto& c : corners) {
                m_geometry->position(c[0], c[1], 0);
                m_geometry->textureCoord(c[2], c[3]);
                m_geometry->colour(colour);
            }
            m_geometry->quad(0, 1, 2, 3);
            m_geometry->end();
        }
    }

    HWND m_hWnd;
    Ogre::RenderWindow* m_window;
    Ogre::SceneManager* m_scene;
    Ogre::ManualObject* m_geometry = nullptr;
    std::vector<QuadRenderer::Quad> m_drawn;
};

SystemCore* g_core = nullptr;

}  // namespace

ISystemCore* Initialize(HWND hWnd, Ogre::RenderWindow* renderWindow, Ogre::SceneManager* sceneManager,
                        const char* name)
{
    if (g_core)
        return nullptr;
    g_core = new SystemCore(hWnd, renderWindow, sceneManager);
    CScriptManager::Instance().Start();
    Logger::Instance().LogFormat("*** Skarn initialized %s*****", name ? name : "");
    return g_core;
}

void UnInitialize(ISystemCore* core)
{
    if (!core || core != g_core)
        return;
    CScriptManager::Instance().Stop();
    delete g_core;
    g_core = nullptr;
}

ISystemCore* GetSystemCore()
{
    return g_core;
}

void setResourceFile(const char* path)
{
    g_resourceFile = path ? path : "";
}

const std::string& getResourceFile()
{
    return g_resourceFile;
}

bool LoadResourceLocations()
{
    std::ifstream in(g_resourceFile);
    if (!in)
        return false;
    std::string folder = ".";
    if (std::size_t slash = g_resourceFile.rfind('/'); slash != std::string::npos)
        folder = g_resourceFile.substr(0, slash);
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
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
        if ((kind != "FileSystem" && kind != "Zip") || where.empty() || group.empty()) {
            Logger::Instance().LogFormat("%s:%d: not a resource location", g_resourceFile.c_str(), number);
            continue;
        }
        std::string location = where.front() == '/' ? where : folder + "/" + where;
        try {
            groups.addResourceLocation(location, kind, group);
        } catch (const Ogre::Exception& e) {
            Logger::Instance().LogFormat("%s:%d: %s", g_resourceFile.c_str(), number, e.getDescription().c_str());
        }
    }
    return true;
}

void enableMaskImage(int width, int height)
{
    g_maskWidth = width;
    g_maskHeight = height;
}

LRESULT OgreWndProc(WNDPROC previous, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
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
        return std::regex_search(text, std::regex(pattern, std::regex::ECMAScript));
    } catch (const std::regex_error&) {
        return false;
    }
}

}  // namespace Skarn
