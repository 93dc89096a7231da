// The yardstick for the lobby's idle cost: OGRE alone, rendering the viewport the lobby
// renders (1024 by 740, one camera, black, cleared every frame) at the same pacing (a
// frame per 30 ms of budget, else a 10 ms sleep), in a window of its own.
//   bare_ogre <program folder> [--background [picture]]
// With --background it also draws what the lobby's GUI draws when idle: a picture (a path
// in the program folder; Res/UI/background.png unless given) over the whole window, opaque,
// with bilinear filtering.
// Prints "first frame" once the first frame is rendered, then runs until killed.
#include <OGRE/OgreCamera.h>
#include <OGRE/OgreManualObject.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgrePass.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreTechnique.h>
#include <OGRE/OgreTextureUnitState.h>
#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreRenderSystem.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneNode.h>
#include <OGRE/OgreViewport.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    std::string folder = argc > 1 ? std::string(argv[1]) + "/" : std::string("./");
    auto* logs = new Ogre::LogManager;
    logs->createLog("/dev/null", true, false, true);
    Ogre::Root root(folder + "Plugins.cfg", "", "");
    Ogre::RenderSystem* system = root.getRenderSystemByName("OpenGL Rendering Subsystem");
    if (!system)
        return 1;
    system->setConfigOption("Full Screen", "No");
    system->setConfigOption("VSync", "No");
    root.setRenderSystem(system);
    root.initialise(false);
    Ogre::NameValuePairList params;
    params["vsync"] = "false";
    Ogre::RenderWindow* window = root.createRenderWindow("Bare", 1024, 740, false, &params);
    Ogre::SceneManager* scene = root.createSceneManager();
    Ogre::Camera* camera = scene->createCamera("PlayerCam");
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode();
    node->setPosition(0, 0, 500);
    node->lookAt(Ogre::Vector3(0, 0, -300), Ogre::Node::TS_WORLD);
    node->attachObject(camera);
    camera->setNearClipDistance(5);
    Ogre::Viewport* viewport = window->addViewport(camera);
    viewport->setBackgroundColour(Ogre::ColourValue(0, 0, 0, 1));
    camera->setAspectRatio(1024.0f / 740.0f);

    if (argc > 2 && std::string(argv[2]) == "--background") {
        const std::string picture = argc > 3 ? argv[3] : "Res/UI/background.png";
        const std::size_t slash = picture.rfind('/');
        const std::string pictureFolder = slash == std::string::npos ? std::string() : picture.substr(0, slash);
        const std::string pictureName = slash == std::string::npos ? picture : picture.substr(slash + 1);
        auto& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.addResourceLocation(folder + pictureFolder, "FileSystem", "UIResource");
        groups.initialiseAllResourceGroups();
        Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create("Background", "UIResource");
        Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
        pass->setLightingEnabled(false);
        pass->setDepthCheckEnabled(false);
        pass->setDepthWriteEnabled(false);
        pass->setCullingMode(Ogre::CULL_NONE);
        pass->setVertexColourTracking(Ogre::TVC_DIFFUSE);
        Ogre::TextureUnitState* unit = pass->createTextureUnitState(pictureName);
        unit->setTextureAddressingMode(Ogre::TextureUnitState::TAM_CLAMP);
        unit->setTextureFiltering(Ogre::TFO_BILINEAR);
        Ogre::ManualObject* quad = scene->createManualObject("BackgroundQuad");
        quad->setUseIdentityProjection(true);
        quad->setUseIdentityView(true);
        quad->setRenderQueueGroup(Ogre::RENDER_QUEUE_OVERLAY);
        quad->setBoundingBox(Ogre::AxisAlignedBox::BOX_INFINITE);
        quad->begin("Background", Ogre::RenderOperation::OT_TRIANGLE_LIST, "UIResource");
        const float corners[4][4] = {{-1, 1, 0, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}, {1, 1, 1, 0}};
        for (const auto& c : corners) {
            quad->position(c[0], c[1], 0);
            quad->textureCoord(c[2], c[3]);
            quad->colour(Ogre::ColourValue::White);
        }
        quad->quad(0, 1, 2, 3);
        quad->end();
        scene->getRootSceneNode()->attachObject(quad);
    }

    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    long long budget = 0;
    bool first = true;
    for (;;) {
        auto now = Clock::now();
        budget += std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
        last = now;
        if (budget > 90)
            budget = 90;
        if (budget >= 30) {
            root.renderOneFrame();
            budget -= 30;
            if (first) {
                std::printf("first frame\n");
                std::fflush(stdout);
                first = false;
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}
