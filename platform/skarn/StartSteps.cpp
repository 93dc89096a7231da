/*
 * Records the program's start as a chain of named steps, held by one process-wide instance and
 * timed on the steady clock. The chain's origin is pushed back to the process's start as read from
 * /proc, so the first step also covers what ran before this instance existed. Mark appends steps
 * until FirstFrame fixes the end; after that Mark is ignored, and only Deferred, often reached
 * through a Deferral's destructor, adds steps, each flagged as deferred. All state sits behind one
 * mutex, and LogPending writes the steps not yet written once logging is on and the logger has a
 * file.
 */
#include "platform/skarn/StartSteps.h"

#include "platform/skarn/Logger.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <time.h>
#include <unistd.h>

namespace Skarn {

namespace {

// How long ago the process started, from its start time in the system's clock ticks since
// boot (a tick is 10 ms); zero when it cannot be read.
StartSteps::Clock::duration ProcessAge()
{
    // The name in field 2 is in parentheses and may itself hold spaces or ')', so the fields are
    // split only after the last ')'.
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return {};
    // After the name: the state is field 3, the start time field 22.
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // Reads fields 3 to 22 in turn, and `field` keeps the last one read, which is the start time.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    const long hz = sysconf(_SC_CLK_TCK);
    timespec boot{};
    if (field.empty() || hz <= 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
        return {};
    // Ticks divided by ticks per second give seconds since boot, the same base as CLOCK_BOOTTIME:
    // 1234 ticks at 100 per second is 12.34 s.
    const double started = std::strtod(field.c_str(), nullptr) / static_cast<double>(hz);
    const double now = static_cast<double>(boot.tv_sec) + static_cast<double>(boot.tv_nsec) / 1e9;
    // A start that is not before now would give a negative age, so the origin then stays at the
    // constructor's own time.
    if (now <= started)
        return {};
    return std::chrono::duration_cast<StartSteps::Clock::duration>(std::chrono::duration<double>(now - started));
}

double Ms(StartSteps::Clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

}  // namespace

StartSteps& StartSteps::Instance()
{
    static StartSteps instance;
    return instance;
}

StartSteps::StartSteps()
{
    const Clock::time_point now = Clock::now();
    m_origin = now - ProcessAge();
    m_last = m_origin;
    const char* flag = std::getenv("TARNWICK_FRAME_LOG");
    // Any non-empty value turns logging on, except one that starts with '0'.
    m_logged = flag != nullptr && *flag != '\0' && *flag != '0';
}

void StartSteps::Mark(const std::string& step)
{
    {
        std::lock_guard guard(m_lock);
        // Once the first frame is recorded, marks are ignored because the sequence ends there.
        if (m_firstFrame != Clock::time_point{})
            return;
        const Clock::time_point now = Clock::now();
        m_steps.push_back(Step{step, Ms(now - m_last), false});
        m_last = now;
    }
    LogPending();
}

void StartSteps::FirstFrame()
{
    // This mark's time becomes the first frame's time, so TotalMs ends exactly where the last step
    // does.
    Mark("first frame drawn");
    std::lock_guard guard(m_lock);
    if (m_firstFrame == Clock::time_point{})
        m_firstFrame = m_last;
}

bool StartSteps::FirstFrameDrawn() const
{
    std::lock_guard guard(m_lock);
    return m_firstFrame != Clock::time_point{};
}

void StartSteps::Deferred(const std::string& step, double ms)
{
    {
        std::lock_guard guard(m_lock);
        m_steps.push_back(Step{step, ms, true});
    }
    LogPending();
}

std::vector<StartSteps::Step> StartSteps::Steps() const
{
    std::lock_guard guard(m_lock);
    return m_steps;
}

double StartSteps::TotalMs() const
{
    std::lock_guard guard(m_lock);
    // Until the first frame is drawn, the total keeps growing with the clock.
    return Ms((m_firstFrame != Clock::time_point{} ? m_firstFrame : Clock::now()) - m_origin);
}

void StartSteps::SetLogged(bool logged)
{
    std::lock_guard guard(m_lock);
    m_logged = logged;
}

void StartSteps::LogPending()
{
    Logger& log = Logger::Instance();
    std::vector<Step> pending;
    {
        std::lock_guard guard(m_lock);
        // Nothing is taken while the log has no file name, so steps wait and the first call after
        // the log opens writes them all.
        if (!m_logged || m_written == m_steps.size() || log.FileName().empty())
            return;
        pending.assign(m_steps.begin() + static_cast<long>(m_written), m_steps.end());
        m_written = m_steps.size();
    }
    // Formatting and writing happen outside the lock, so a slow log never holds up marks from
    // other threads.
    for (const Step& step : pending)
        log.LogFormat("*** Start%s: %s %.1f ms *****", step.deferred ? " (after the first frame)" : "",
                      step.name.c_str(), step.ms);
}

StartSteps::Deferral::~Deferral()
{
    // Records the time since construction as a deferred step when the Deferral leaves scope.
    StartSteps::Instance().Deferred(m_step, Ms(Clock::now() - m_start));
}

}  // namespace Skarn
