// A page served from 127.0.0.1 calls an empty JavaScript function 10,000 times, then the
// lobby's binding js_ShowBindWindow 10,000 times (each posts a message to the main frame).
// Prints both loops as the page timed them, when the last call reached the frame, and the
// time from starting the view to the page's first binding call reaching the program.
#include "platform/wke/Wke.h"
#include "platform/wke/WebBrowser.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Window.h"
#include "platform/win32/widgets/FrameWidget.h"
#include "shell/CustomWebBrowser.h"
#include "shell/WebBindings.h"
#include "tests/shell/FakeWebHost.h"
#include "tests/shell/web/NullFrameSink.h"
#include "tests/shell/web/PageServer.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kCalls = 10000;

class CountingFrame : public win32::CWindow {
public:
    QElapsedTimer* clock = nullptr;
    int calls = 0;
    qint64 firstMs = -1;
    qint64 lastMs = -1;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == webmsg::kShowBindWindow) {
            if (++calls == 1)
                firstMs = clock->nsecsElapsed() / 1000000;
            lastMs = clock->nsecsElapsed() / 1000000;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
};

double g_emptyMs = -1;
double g_bindingMs = -1;

jsValue Report(jsExecState es)
{
    g_emptyMs = std::atof(win32::Utf16ToGbk(jsToStringW(es, jsArg(es, 0))).c_str());
    g_bindingMs = std::atof(win32::Utf16ToGbk(jsToStringW(es, jsArg(es, 1))).c_str());
    return jsUndefined();
}

const char kPage[] = R"html(<!doctype html><meta charset="utf-8"><script>
function empty(i) {}
js_ShowBindWindow(-1);
var n = %d, t0 = performance.now();
for (var i = 0; i < n; ++i) empty(i);
var t1 = performance.now();
for (var i = 0; i < n; ++i) js_ShowBindWindow(i);
var t2 = performance.now();
bench_Report(String(t1 - t0), String(t2 - t1));
</script>)html";

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    wke::PrepareWebEngine();
    QApplication app(argc, argv);
    win32::CMessageQueue queue;
    // The engine's module in the build's program folder, beside this program's folder.
    std::string self = QCoreApplication::applicationDirPath().toStdString();
    wke::InstallWebEngineModule((self + "/../bin/WkeEngine.dll").c_str());

    CountingFrame frame;
    QElapsedTimer clock;
    frame.clock = &clock;
    frame.Create();
    // The view lies over a real frame window, as in the lobby.
    NullFrameSink sink;
    win32::FrameWidget widget(&sink, "tarnwick-bench-frame");
    widget.resize(800, 600);
    widget.show();
    win32::AttachFrameWidget(frame.GetSafeHwnd(), &widget);
    FakeWebHost host;
    host.frame = frame.GetSafeHwnd();
    SetWebBindingHost(&host);
    BindJsFunctions();
    jsBindFunction("bench_Report", Report, 2);

    testsupport::TempFolder pages;
    char page[1024];
    std::snprintf(page, sizeof page, kPage, kCalls);
    pages.Write("bench.html", page);
    PageServer server(pages.Path());
    wke::SetBindingOrigins({server.Origin()});  // the page stands for the platform's own

    clock.start();
    if (!ShowWebPage(frame.GetSafeHwnd(), {0, 0, 400, 300}, server.Url("bench.html").c_str())) {
        std::fprintf(stderr, "the page could not be shown\n");
        return 1;
    }
    bool done = testsupport::RunNestedLoopUntil([&] { return frame.calls >= kCalls + 1 && g_bindingMs >= 0; }, 60000);
    CloseWebPage();
    win32::DetachFrameWidget(frame.GetSafeHwnd());
    SetWebBindingHost(nullptr);
    if (!done) {
        std::fprintf(stderr, "the page's calls did not all arrive (%d of %d)\n", frame.calls, kCalls + 1);
        return 1;
    }
    std::printf("%d calls in one page: empty JavaScript function %.2f ms (%.3f us each); "
                "binding js_ShowBindWindow %.2f ms in the page (%.3f us each)\n",
                kCalls, g_emptyMs, g_emptyMs * 1000 / kCalls, g_bindingMs, g_bindingMs * 1000 / kCalls);
    std::printf("the program received the %d binding calls within %lld ms of the first (%.1f us each)\n", kCalls,
                static_cast<long long>(frame.lastMs - frame.firstMs),
                static_cast<double>(frame.lastMs - frame.firstMs) * 1000 / kCalls);
    std::printf("from starting the view to the page's first binding call: %lld ms\n",
                static_cast<long long>(frame.firstMs));
    return 0;
}
