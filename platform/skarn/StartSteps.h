// What each step of the program's start costs, up to its first frame drawn, and what was
// put off until after it. Each mark ends the step that ran since the mark before it (the
// first since the process started), so the steps add up to the whole wait. Cheap enough
// to stay on: a clock read and a short record per mark. With TARNWICK_FRAME_LOG set each
// step is also a line of "Tarnwick.log" ("*** Start: <step> <ms> ms *****").
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace Skarn {

class StartSteps {
public:
    using Clock = std::chrono::steady_clock;

    struct Step {
        std::string name;
        double ms = 0;
        bool deferred = false;  // done after the first frame (on the idle loop or a worker)
    };

    static StartSteps& Instance();

    // Ends the step that ran since the previous mark.
    void Mark(const std::string& step);
    // The first frame is drawn: the start is over; later marks are not sequential.
    void FirstFrame();
    bool FirstFrameDrawn() const;
    // Work put off until after the first frame, `ms` long (from any thread).
    void Deferred(const std::string& step, double ms);

    // The steps so far, and the time from the process's start to the first frame (or to now).
    std::vector<Step> Steps() const;
    double TotalMs() const;

    // Whether the steps are logged (TARNWICK_FRAME_LOG at start).
    void SetLogged(bool logged);

    // Times one piece of work put off until after the first frame.
    class Deferral {
    public:
        explicit Deferral(std::string step) : m_step(std::move(step)), m_start(Clock::now()) {}
        ~Deferral();
        Deferral(const Deferral&) = delete;
        Deferral& operator=(const Deferral&) = delete;

    private:
        std::string m_step;
        Clock::time_point m_start;
    };

private:
    StartSteps();
    // Writes the steps not written yet, once the log is open.
    void LogPending();

    mutable std::mutex m_lock;
    Clock::time_point m_origin;  // the process's start, as far as the system tells it
    Clock::time_point m_last;
    Clock::time_point m_firstFrame{};
    std::vector<Step> m_steps;
    bool m_logged = false;
    std::size_t m_written = 0;
};

}  // namespace Skarn
