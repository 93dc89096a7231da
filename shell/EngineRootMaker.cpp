#include "shell/EngineRootMaker.h"

#include "platform/win32/PrivateFile.h"

#include <OGRE/OgreLog.h>
#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreRoot.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

// The engine's log file: lines kept until Open, then written there as they come (a file of
// mode 0600 never written through a link, as every log of the program's; none when it
// cannot be opened).
class CEngineRootMaker::LogFile final : public Ogre::LogListener {
public:
    ~LogFile() override
    {
        if (m_file != nullptr)
            std::fclose(m_file);
    }

    void Open(const std::string& path)
    {
        std::lock_guard lock(m_mutex);
        m_opened = true;
        m_file = win32::OpenPrivateLog(path, true);
        for (const std::string& line : m_kept)
            Write(line);
        m_kept.clear();
    }

    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool, const Ogre::String&,
                       bool&) override
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[16];
        std::strftime(stamp, sizeof stamp, "%H:%M:%S: ", &local);
        std::lock_guard lock(m_mutex);
        if (m_opened)
            Write(stamp + message + '\n');
        else
            m_kept.push_back(stamp + message + '\n');
    }

private:
    void Write(const std::string& line)
    {
        if (m_file != nullptr) {
            std::fwrite(line.data(), 1, line.size(), m_file);
            std::fflush(m_file);
        }
    }

    std::mutex m_mutex;
    std::FILE* m_file = nullptr;
    bool m_opened = false;
    std::vector<std::string> m_kept;
};

CEngineRootMaker::CEngineRootMaker() = default;

CEngineRootMaker::~CEngineRootMaker()
{
    if (m_made.valid())
        m_made.wait();
    delete m_root;
    delete m_logManager;
}

void CEngineRootMaker::Start(const std::string& folder)
{
    if (Started())
        return;
    m_folder = folder;
    m_logFile = std::make_unique<LogFile>();
    // Nothing of the engine is touched on another thread until Take has waited for it.
    m_made = std::async(std::launch::async, [this] {
        m_logManager = new Ogre::LogManager;
        // The engine's log goes to the file only (not to the terminal), once taken.
        m_logManager->createLog(m_folder + "ogre.log", true, false, true)->addListener(m_logFile.get());
        m_root = new Ogre::Root(m_folder + "Plugins.cfg", m_folder + "Res/PlazRes.cfg", m_folder + "ogre.log");
    });
}

CEngineRootMaker::Made CEngineRootMaker::Take()
{
    Made made;
    if (!m_made.valid())
        return made;
    m_made.wait();
    // The log is the program's from here, also when the engine did not start.
    m_logFile->Open(m_folder + "ogre.log");
    m_made.get();
    m_taken = true;
    made.logManager = m_logManager;
    made.root = m_root;
    made.logFile = std::move(m_logFile);
    m_logManager = nullptr;
    m_root = nullptr;
    return made;
}
