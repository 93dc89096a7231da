// The 3D engine's root (its plug-ins and render system, and the GL driver the render
// system loads: most of the engine's start), made on a worker from the program's first
// moments while the toolkit and the frame window start. The engine's set-up takes it.
// What the engine logs meanwhile is kept in memory until then and goes to "ogre.log" from
// there: a start that ends before (another instance runs) leaves that file alone.
// The worker opens a display connection of its own while Qt opens Qt's: Xlib serves
// threads by itself since libX11 1.8 (Debian 12 ships 1.8.4).
#pragma once

#include <future>
#include <memory>
#include <string>

namespace Ogre {
class LogListener;
class LogManager;
class Root;
}  // namespace Ogre

class CEngineRootMaker {
public:
    CEngineRootMaker();
    // Waits for the worker; deletes whatever was not taken.
    ~CEngineRootMaker();
    CEngineRootMaker(const CEngineRootMaker&) = delete;
    CEngineRootMaker& operator=(const CEngineRootMaker&) = delete;

    // Starts making the root of the program folder `folder` (ending in "/"). Once only.
    void Start(const std::string& folder);
    bool Started() const { return m_made.valid() || m_taken; }

    struct Made {
        Ogre::LogManager* logManager = nullptr;
        Ogre::Root* root = nullptr;
        std::unique_ptr<Ogre::LogListener> logFile;  // to outlive the log manager
    };
    // Waits for the root and hands it over, with its log going to the file from now on.
    // Throws what making it threw (nothing is handed over then). Once only.
    Made Take();

private:
    class LogFile;
    std::string m_folder;
    std::future<void> m_made;
    bool m_taken = false;
    Ogre::LogManager* m_logManager = nullptr;
    Ogre::Root* m_root = nullptr;
    std::unique_ptr<LogFile> m_logFile;
};
