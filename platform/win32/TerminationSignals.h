// The termination signals (SIGTERM, SIGINT) as a request to close: the signal handler only
// notes the signal (a byte into a pipe, async-signal-safe), and the request is handed to a
// call-back on the GUI thread, where the program closes as if the user closed its window.
#pragma once

#include <functional>
#include <memory>

namespace win32 {

class CDescriptorWatch;

class CTerminationSignals {
public:
    // Catches SIGTERM and SIGINT from now until this object goes (their earlier handling
    // is restored then). `onSignal` runs on the GUI thread, once per signal that arrived,
    // with the signal number. One object at a time; the QCoreApplication must exist.
    explicit CTerminationSignals(std::function<void(int signal)> onSignal);
    ~CTerminationSignals();
    CTerminationSignals(const CTerminationSignals&) = delete;
    CTerminationSignals& operator=(const CTerminationSignals&) = delete;

    bool IsInstalled() const { return m_installed; }

private:
    void Drain();

    std::function<void(int)> m_onSignal;
    std::unique_ptr<CDescriptorWatch> m_watch;
    bool m_installed = false;
};

}  // namespace win32
