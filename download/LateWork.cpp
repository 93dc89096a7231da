#include "download/LateWork.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/skarn/Logger.h"

namespace {

// How long the process's end waits for work that was still busy when let go.
constexpr int kExitWaitMs = 2000;

struct CLateWork {
    std::shared_ptr<void> work;
    std::function<bool()> running;
};

class CLateWorks {
public:
    static CLateWorks& Instance()
    {
        static CLateWorks* late = [] {
            // The log outlives the wait at the end: late work may still write to it.
            Skarn::Logger::Instance();
            auto* made = new CLateWorks;
            std::atexit([] { Instance().WaitAtExit(); });
            return made;
        }();
        return *late;
    }
    void Adopt(CLateWork work)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_works.push_back(std::move(work));
    }
    bool Sweep()
    {
        std::vector<CLateWork> ended;  // freed after the lock
        std::lock_guard<std::mutex> guard(m_lock);
        auto keep = std::partition(m_works.begin(), m_works.end(), [](const CLateWork& w) { return w.running(); });
        std::move(keep, m_works.end(), std::back_inserter(ended));
        m_works.erase(keep, m_works.end());
        return m_works.empty();
    }

private:
    void WaitAtExit()
    {
        for (int waited = 0; !Sweep() && waited < kExitWaitMs; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    std::mutex m_lock;
    std::vector<CLateWork> m_works;
};

}  // namespace

void AdoptLateWork(std::shared_ptr<void> work, std::function<bool()> running)
{
    CLateWorks::Instance().Adopt({std::move(work), std::move(running)});
}

bool SweepLateWork() { return CLateWorks::Instance().Sweep(); }
