#include "shell/EngineRootMaker.h"

#include <OGRE/OgreLog.h>
#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreRoot.h>

#include "platform/win32/AtomicFile.h"

#include <cerrno>
#include <ctime>
#include <mutex>
#include <string_view>
#include <unistd.h>
#include <vector>

// The engine's log file: lines kept until Open, then written there as they come. The file
// starts afresh with each run, never through a link.
class CEngineRootMaker::LogFile final : public Ogre::LogListener {
public:
    ~LogFile() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void Open(const std::string& path)
    {
        std::lock_guard lock(m_mutex);
        m_fd = win32::OpenLogForAppend(path, true);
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
        if (m_fd >= 0)
            Write(stamp + message + '\n');
        else
            m_kept.push_back(stamp + message + '\n');
    }

private:
    void Write(std::string_view line) const
    {
        while (!line.empty()) {
            const ssize_t n = ::write(m_fd, line.data(), line.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;  // a log line lost; the engine goes on
            line.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    std::mutex m_mutex;
    int m_fd = -1;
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
