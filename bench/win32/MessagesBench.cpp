// Posting and dispatching window messages: on the GUI thread alone, and from a worker
// thread while the GUI thread waits and drains as the program's loop does.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <thread>

#include "platform/win32/MessageQueue.h"
#include "platform/win32/Window.h"

namespace {

constexpr int kMessages = 1000000;

// Sums the wParam of each WM_USER message; the benchmarks post 1 each time, so after a drain count
// equals the number of messages dispatched.
class CountingWindow : public win32::CWindow {
public:
    long count = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override
    {
        if (message == WM_USER)
            count += static_cast<long>(wParam);
        return 0;
    }
};

void Drain()
{
    MSG msg;
    while (PeekMessage(&msg, PM_REMOVE))
        DispatchMessage(&msg);
}

void BM_PostAndDispatchOnGuiThread(benchmark::State& state)
{
    win32::CMessageQueue queue;
    CountingWindow window;
    window.Create();
    const HWND h = window.GetSafeHwnd();
    for (auto _ : state) {
        window.count = 0;
        for (int i = 0; i < kMessages; ++i)
            PostMessage(h, WM_USER, 1, i);
        // All one million are posted before the first dispatch, so the queue holds them at once;
        // the count check then shows whether any went missing.
        Drain();
        if (window.count != kMessages)
            state.SkipWithError("messages lost");
    }
    // Items are messages, so the reported rate is messages per second, not iterations.
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_PostAndDispatchOnGuiThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PostFromWorkerThread(benchmark::State& state)
{
    win32::CMessageQueue queue;
    CountingWindow window;
    window.Create();
    const HWND h = window.GetSafeHwnd();
    for (auto _ : state) {
        window.count = 0;
        std::thread worker([h] {
            for (int i = 0; i < kMessages; ++i)
                PostMessage(h, WM_USER, 1, i);
        });
        // Wait(10) then Drain, repeated until the count reaches kMessages; draining starts while
        // the worker may still be posting, and the worker is joined only after every message has
        // been dispatched.
        while (window.count < kMessages) {
            queue.Wait(10);
            Drain();
        }
        worker.join();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_PostFromWorkerThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
