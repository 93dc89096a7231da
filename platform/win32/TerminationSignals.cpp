/*
 * Turns SIGTERM and SIGINT into callback calls on the watching thread: OnSignal writes each signal
 * number as one byte into a non-blocking pipe, and Drain reads the bytes back. The pipe and the
 * earlier handlers are globals, so only one object at a time installs anything.
 */
#include "platform/win32/TerminationSignals.h"

#include "platform/win32/DescriptorWatch.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace win32 {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};
int g_pipe[2] = {-1, -1};
struct sigaction g_previous[2];

void OnSignal(int signal)
{
    // errno is restored so that the interrupted code never sees the value left by write.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds requests enough.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

CTerminationSignals::CTerminationSignals(std::function<void(int)> onSignal) : m_onSignal(std::move(onSignal))
{
    // While the pipe is open, a later object installs nothing and stays uninstalled.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_watch = std::make_unique<CDescriptorWatch>(g_pipe[0]);
    m_watch->SetReadable([this] { Drain(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 2; ++i)
        sigaction(kSignals[i], &action, &g_previous[i]);
    m_installed = true;
}

CTerminationSignals::~CTerminationSignals()
{
    if (!m_installed)
        return;
    // The handlers go back before the pipe closes, so no late signal writes to a closed
    // descriptor.
    for (int i = 0; i < 2; ++i)
        sigaction(kSignals[i], &g_previous[i], nullptr);
    m_watch.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void CTerminationSignals::Drain()
{
    unsigned char signals[16];
    for (;;) {
        const ssize_t n = ::read(g_pipe[0], signals, sizeof signals);
        // The read end is non-blocking: an empty pipe returns -1, which ends the drain.
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            if (m_onSignal)
                m_onSignal(signals[i]);
    }
}

}  // namespace win32
