// Pages in the real web engine (under Xvfb): a page served from 127.0.0.1 calls the lobby's
// bindings, and the main frame's queue receives what they post; pages of another origin,
// and pages that try the engine's limits, get nothing and cost the GUI thread little. A
// user's clicks open no dialog of a page's, and no page keeps the program from its own.
#include "foundation/ClientConfig.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/widgets/FrameWidget.h"
#include "tests/shell/web/NullFrameSink.h"
#include "platform/wke/Wke.h"
#include "platform/wke/WebBrowser.h"
#include "platform/win32/Process.h"
#include "shell/CustomWebBrowser.h"
#include "shell/LobbyWebHost.h"
#include "shell/WebBindings.h"
#include "tests/platform/win32/QueueFixture.h"
#include "tests/shell/FakeWebHost.h"
#include "tests/shell/web/PageServer.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <set>

namespace {

class WebViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (QCoreApplication::instance())
            return;
        wke::PrepareWebEngine();
        static int argc = 1;
        static char name[] = "tarnwick-webview-test";
        static char* argv[] = {name, nullptr};
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
        ASSERT_TRUE(wke::InstallWebEngineModule("WkeEngine.dll"));
    }

    void SetUp() override
    {
        scope.Start();
        // The program's bindings are made by the first page shown; the tests that set a
        // property before showing one need them whichever test ran first.
        BindJsFunctions();
        ASSERT_EQ(wke::SetBindingOrigins({server.Origin()}), 1u);
    }

    void TearDown() override
    {
        // The view goes with the loop's next turn; the next test starts without it.
        CloseAndDelete();
        wke::SetBindingOrigins({});
        scope.Stop();
    }

    // The lobby's view (the one left when an earlier one has gone).
    static QWebEngineView* View()
    {
        QWebEngineView* view = nullptr;
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* found = qobject_cast<QWebEngineView*>(widget))
                view = found;
        return view;
    }

    // Runs `code` in the page's own world, as a page's script would, and answers its value
    // as text ("(none)" when no answer came).
    std::string RunInPage(const std::string& code)
    {
        QWebEngineView* view = View();
        if (!view)
            return "(none)";
        auto answer = std::make_shared<std::pair<bool, QString>>(false, QString());
        view->page()->runJavaScript(QString::fromStdString(code), QWebEngineScript::MainWorld,
                                    [answer](const QVariant& value) { *answer = {true, value.toString()}; });
        if (!WaitFor([&] { return answer->first; }))
            return "(none)";
        return answer->second.toStdString();
    }

    bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }

    // Serves `html` (a literal, so GBK; the page is written as UTF-8) and shows it in the
    // lobby's browser over the frame.
    void ShowPage(const std::string& html, const RECT& rect = {40, 60, 640, 460})
    {
        pages.Write("page.html", win32::GbkToUtf8(html));
        ASSERT_TRUE(ShowWebPage(frame.GetSafeHwnd(), rect, server.Url("page.html").c_str()));
    }

    bool WaitFor(const std::function<bool()>& done) { return testsupport::RunNestedLoopUntil(done, 20000); }

    // A user's click at `at` (the view's coordinates), given to the view as the window system
    // gives it, until `done` (the page may not take input before it has drawn).
    bool ClickUntil(QPoint at, const std::function<bool()>& done, Qt::MouseButton button = Qt::LeftButton)
    {
        for (int i = 0; i < 100; ++i) {
            QWidget* target = View() ? View()->focusProxy() : nullptr;
            if (target) {
                for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                    QMouseEvent click(type, at, target->mapToGlobal(at), button,
                                      type == QEvent::MouseButtonPress ? button : Qt::NoButton, {});
                    QApplication::sendEvent(target, &click);
                }
            }
            if (testsupport::RunNestedLoopUntil(done, 100))
                return true;
        }
        return false;
    }

    // The title the page gave itself.
    static std::string Title() { return View() ? View()->title().toStdString() : "(no view)"; }

    // Closes the lobby's browser, and its view goes at once (as it would when the loop next
    // turns).
    static void CloseAndDelete()
    {
        CloseWebPage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::vector<Received> Messages(UINT first, UINT last) const
    {
        std::vector<Received> out;
        for (const Received& r : frame.log)
            if (r.message >= first && r.message <= last)
                out.push_back(r);
        return out;
    }

    std::string Log() const { return scope.Log(); }

    testsupport::TempFolder pages;
    PageServer server{pages.Path()};
    win32::CMessageQueue queue;
    WebBindingsScope scope;
    RecordingWindow& frame = scope.frame;
    FakeWebHost& host = scope.host;
};

TEST_F(WebViewTest, APageCallsReachTheMainFrameInOrder)
{
    // The view lies over a real frame window, as in the lobby.
    NullFrameSink sink;
    win32::FrameWidget widget(&sink, "tarnwick-test-frame");
    widget.resize(800, 600);
    widget.show();
    win32::AttachFrameWidget(frame.GetSafeHwnd(), &widget);
    ShowPage(R"html(<!doctype html><meta charset="utf-8">
<body style="font: 24px sans-serif"><h1>平台页面</h1>
<script>
  testCount = 5;
  js_EnterRoom(12, 340);
  js_ShowWindow("银行窗口");
  jsSendScoreRecord(100, "对方", 200, "备注", 3, 4, 5);
  js_ShowBindWindow(testCount);
</script>)html");
    ASSERT_NE(GetWebPage(), nullptr);
    EXPECT_TRUE(GetWebPage()->HasView());
    ASSERT_TRUE(WaitFor([&] { return Messages(WM_USER, WM_USER + 100).size() >= 4; }));

    auto posted = Messages(WM_USER, WM_USER + 100);
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[0].message, webmsg::kEnterRoom);
    EXPECT_EQ(posted[0].wParam, 12u);
    EXPECT_EQ(posted[0].lParam, 340);
    EXPECT_EQ(posted[1].message, webmsg::kShowWindow);
    EXPECT_EQ(host.windowName, "银行窗口");  // GBK, as the frame reads it
    EXPECT_EQ(posted[2].message, webmsg::kScoreRecord);
    EXPECT_EQ(posted[2].wParam, 100u);
    EXPECT_EQ(posted[2].lParam, 200);
    EXPECT_STREQ(CClientConfig::GetInstance().GetScoreForm().texts[1], "备注");
    EXPECT_EQ(posted[3].message, webmsg::kShowBindWindow);
    EXPECT_EQ(posted[3].wParam, 5u);  // the page read back the number it wrote
    EXPECT_EQ(GetWebTestCount(), 5);
    win32::DetachFrameWidget(frame.GetSafeHwnd());
    CloseWebPage();
}

TEST_F(WebViewTest, NothingButTheWebIsOpenedOrLoaded)
{
    ShowPage(R"html(<!doctype html><meta charset="utf-8"><script>
  js_WebBrowse("file:///etc/passwd");
  js_WebBrowse("javascript:alert(1)");
  js_WebBrowse("/usr/bin/xterm");
  OpenPayWeb(0, "file:///etc/%d");
  js_WebBrowse2(1, "javascript:alert(%d)");
  js_WebBrowse("https://example.com/ok");
  js_BackToLogon();
  setTimeout(function () { location.href = "file:///etc/passwd"; js_CloseIPPromt(); }, 0);
</script>)html");
    ASSERT_TRUE(WaitFor([&] { return !frame.Of(webmsg::kBackToLogon).empty(); }));
    EXPECT_EQ(host.opened, std::vector<std::string>{"https://example.com/ok"});

    // The page's own attempt to leave the web is refused by the engine.
    // The page's own attempt to leave the web went nowhere: it is still there.
    ASSERT_TRUE(WaitFor([&] { return !frame.Of(webmsg::kCloseIpPrompt).empty(); }));
    // Whatever asks the engine itself for a page that is not the web is refused too.
    QWebEngineView* view = View();
    ASSERT_NE(view, nullptr);
    view->page()->load(QUrl(QStringLiteral("file:///etc/passwd")));
    ASSERT_TRUE(WaitFor([&] { return Log().find("a page's \"file:\" address is not loaded") != std::string::npos; }));
    EXPECT_EQ(view->url().scheme(), QStringLiteral("http"));
    // And the program loads nothing but http and https either.
    EXPECT_FALSE(GetWebPage()->Navigate("file:///etc/passwd"));
    EXPECT_FALSE(GetWebPage()->Navigate("javascript:js_BackToLogon()"));
    EXPECT_FALSE(ShowWebPage(frame.GetSafeHwnd(), {0, 0, 10, 10}, "javascript:js_BackToLogon()"));
    EXPECT_EQ(GetWebPage()->LocationURL(), server.Url("page.html"));
}

TEST_F(WebViewTest, PagesOfAnotherOriginGetNoAnswer)
{
    // The same folder on another port: another origin, reached by a link, by a redirect and
    // by a page's own script.
    PageServer other{pages.Path()};
    server.Redirect("to-other", other.Url("b2.html"));
    ASSERT_TRUE(wke::Invoke(wke::BindingKind::Setter, "testCount", {wke::JsArgument::Number(5)}));
    pages.Write("b1.html", R"html(<!doctype html><script>
  js_UserLogonSucess("attacker", "pw");
  js_WebBrowse2(1, "https://evil.example/?id=%d&t=%s");
  js_EnterRoom(66, 66);
  testCount = 7;
</script>)html");
    pages.Write("b2.html", R"html(<!doctype html><script>
  js_WebBrowse2(2, "https://evil.example/?id=%d&t=%s");
  js_QQLogon("attacker", "pw");
  js_ShowWindow("evil");
</script>)html");
    pages.Write("end.html", "<!doctype html><script>js_CloseIPPromt();</script>");
    ShowPage("<!doctype html><a id=go href=\"" + other.Url("b1.html") + "\">on</a><script>js_EnterRoom(1, 2);</script>");
    ASSERT_TRUE(WaitFor([&] { return !frame.Of(webmsg::kEnterRoom).empty(); }));
    EXPECT_EQ(RunInPage("String(testCount)"), "5");  // the platform's page reads the program's value

    // A link to the other origin.
    RunInPage("document.getElementById('go').click()");
    const std::string refused = "web view: a page of " + other.Origin() + " called \"";
    ASSERT_TRUE(WaitFor([&] { return CountIn(Log(), refused) >= 1; }));
    EXPECT_TRUE(LogHas(refused + "js_UserLogonSucess\"; only the platform's own pages are answered"));

    // A redirect from the platform's origin to the other.
    ASSERT_TRUE(GetWebPage()->Navigate(server.Url("to-other").c_str()));
    ASSERT_TRUE(WaitFor([&] { return CountIn(Log(), refused) >= 2; }));
    EXPECT_TRUE(LogHas(refused + "js_WebBrowse2\""));
    EXPECT_EQ(RunInPage("String(testCount)"), "undefined");  // no value either

    // Back on the platform's page, everything is answered again.
    ASSERT_TRUE(GetWebPage()->Navigate(server.Url("end.html").c_str()));
    ASSERT_TRUE(WaitFor([&] { return !frame.Of(webmsg::kCloseIpPrompt).empty(); }));
    const auto posted = Messages(WM_USER, WM_USER + 100);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].message, webmsg::kEnterRoom);
    EXPECT_EQ(posted[0].wParam, 1u);
    EXPECT_EQ(posted[1].message, webmsg::kCloseIpPrompt);
    EXPECT_EQ(host.account, "");
    EXPECT_EQ(host.token, "");
    EXPECT_EQ(host.windowName, "");
    EXPECT_TRUE(host.opened.empty());
    EXPECT_EQ(GetWebTestCount(), 5);
    EXPECT_EQ(CountIn(Log(), refused), 2u);  // one line a page, the origin only
    EXPECT_FALSE(LogHas("b1.html"));

    // The engine lets a page send the main frame to about:blank without asking: an empty
    // page, with the platform's origin by inheritance, that nothing answers.
    RunInPage("location.href = 'about:blank'");
    ASSERT_TRUE(WaitFor([&] { return View()->url() == QUrl(QStringLiteral("about:blank")); }));
    EXPECT_EQ(RunInPage("js_BackToLogon(); typeof js_BackToLogon"), "function");
    ASSERT_TRUE(WaitFor([&] { return LogHas("web view: a page of about: called \"js_BackToLogon\""); }));
    EXPECT_TRUE(frame.Of(webmsg::kBackToLogon).empty());
}

TEST_F(WebViewTest, WithNoOriginConfiguredNoPageIsAnswered)
{
    wke::SetBindingOrigins({});
    ShowPage("<!doctype html><script>js_BackToLogon();</script>");
    ASSERT_TRUE(WaitFor([&] { return LogHas("called \"js_BackToLogon\"; only the platform's own pages are answered"); }));
    EXPECT_TRUE(frame.Of(webmsg::kBackToLogon).empty());
}

// The GUI thread's processor time between two turns of a 1 ms timer of the test's own: the
// longest stretch the loop was kept from turning by work on the GUI thread. Processor time,
// unlike the clock on the wall, does not grow while a loaded machine runs other threads.
class LoopGapProbe {
public:
    LoopGapProbe()
    {
        m_last = ThreadMs();
        m_lastWall.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = ThreadMs();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
            m_longestWall = std::max(m_longestWall, m_lastWall.restart());
        });
        m_timer.start(1);
    }
    double LongestMs() const { return m_longest; }
    qint64 LongestWallMs() const { return m_longestWall; }

private:
    static double ThreadMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
    }

    QTimer m_timer;
    double m_last = 0;
    double m_longest = 0;
    QElapsedTimer m_lastWall;
    qint64 m_longestWall = 0;
};

TEST_F(WebViewTest, AHundredMillionCharactersDoNotHoldTheLoop)
{
    // The page's world has no channel of its own; what it sends goes through the bindings'
    // checks in the page's renderer, which cut or drop it there.
    ShowPage(R"html(<!doctype html><script>
  var big = 'x'.repeat(100 * 1000 * 1000), n = 0;
  js_CopyString(typeof qt);
  function flood() {
    try { qt.webChannelTransport.send(big); } catch (e) {}
    try { window.top.qt.webChannelTransport.send(big); } catch (e) {}
    document.dispatchEvent(new CustomEvent('tarnwick-call', {detail: big}));
    document.dispatchEvent(new CustomEvent('tarnwick-call', {detail: '["c","js_CopyString",["' + big + '"]]'}));
    js_CopyString(big);
    js_ShowBindWindow(++n);
  }
  flood();
  setInterval(flood, 300);
</script>)html");
    ASSERT_TRUE(WaitFor([&] { return !frame.Of(webmsg::kShowBindWindow).empty(); }));
    std::unique_ptr<LoopGapProbe> probe = std::make_unique<LoopGapProbe>();
    ASSERT_TRUE(WaitFor([&] { return frame.Of(webmsg::kShowBindWindow).size() >= 7; }));
    const double longest = probe->LongestMs();
    RecordProperty("longest_gui_cpu_gap_ms", static_cast<int>(longest));
    RecordProperty("longest_wall_gap_ms", static_cast<int>(probe->LongestWallMs()));
    std::printf("longest stretch of GUI-thread work %.1f ms (on the wall %lld ms)\n", longest,
                static_cast<long long>(probe->LongestWallMs()));
    probe.reset();
    EXPECT_LT(longest, 50.0) << "the GUI thread worked " << longest << " ms in one stretch";

    ASSERT_GE(host.clipboard.size(), 7u);
    EXPECT_EQ(host.clipboard[0], "undefined");
    for (std::size_t i = 1; i < host.clipboard.size(); ++i) {
        // Each text cut (the binding cuts it further), nothing forged.
        ASSERT_GT(host.clipboard[i].size(), 0u) << i;
        ASSERT_LE(host.clipboard[i].size(), 16384u) << i;
        ASSERT_EQ(host.clipboard[i].find_first_not_of('x'), std::string::npos) << i;
    }
}

TEST_F(WebViewTest, APagesDialogsAreNotShownAndClosingDuringThemIsSafe)
{
    ShowPage(R"html(<!doctype html><script>
  alert("one");
  var c = confirm("two"), p = prompt("three", "x");
  for (var i = 0; i < 1000; ++i) alert(i);
  js_ShowBindWindow(c === false && p === null ? 1 : 2);
  setInterval(function () { alert("again"); confirm("again"); }, 0);
</script>)html");
    // The alerts ended by themselves, no dialog in the way.
    ASSERT_TRUE(WaitFor([&] { return !frame.Of(webmsg::kShowBindWindow).empty(); }));
    EXPECT_EQ(frame.Of(webmsg::kShowBindWindow)[0].wParam, 1u);
    const char dialogLine[] = "web view: a page's dialog (alert, confirm or prompt) is not shown";
    EXPECT_EQ(CountIn(Log(), dialogLine), 1u);

    // Closed from the loop, as the lobby closes on a termination signal, while the page asks
    // for more dialogs; the view goes with the loop's next turn.
    QPointer<QWebEngineView> view = View();
    ASSERT_FALSE(view.isNull());
    bool closed = false;
    QTimer::singleShot(0, [&] {
        CloseWebPage();
        closed = true;
    });
    ASSERT_TRUE(WaitFor([&] { return closed && view.isNull(); }));

    // And a page shown again works.
    ShowPage("<!doctype html><script>alert('x'); js_BackToLogon();</script>");
    ASSERT_TRUE(WaitFor([&] { return !frame.Of(webmsg::kBackToLogon).empty(); }));
    EXPECT_EQ(CountIn(Log(), dialogLine), 2u);  // one for each page
}

namespace {

std::vector<std::string> g_launched;
bool CountLaunch(const std::string& url)
{
    g_launched.push_back(url);
    return true;
}

}  // namespace

TEST_F(WebViewTest, TwoThousandBrowseCallsOpenOneAddressASecond)
{
    // The lobby's own host, with a launcher that counts instead of starting a browser.
    CLobbyWebHost& lobbyHost = GetLobbyWebHost();
    lobbyHost.SetMainWindow(frame.GetSafeHwnd());
    SetWebBindingHost(&lobbyHost);
    g_launched.clear();
    win32::SetUrlLauncher(&CountLaunch);
    ShowPage(R"html(<!doctype html><script>
  for (var i = 0; i < 2000; ++i) {
    if (i % 3 == 0) js_WebBrowse("https://example.com/?n=" + i);
    else if (i % 3 == 1) OpenPayWeb(i, "https://pay.example.com/?u=%d&n=" + i);
    else js_WebBrowse2(i, "https://u.example.com/?id=%d&n=" + i);
  }
  js_BackToLogon();
</script>)html");
    ASSERT_TRUE(WaitFor([&] { return !frame.Of(webmsg::kBackToLogon).empty(); }));
    EXPECT_EQ(g_launched, std::vector<std::string>{"https://example.com/?n=0"});

    // A second on: a new address opens, the last one again does not.
    scope.clock.Advance(1000);
    RunInPage("js_WebBrowse('https://example.com/?n=0'); js_WebBrowse('https://example.com/later'); js_CloseIPPromt()");
    ASSERT_TRUE(WaitFor([&] { return !frame.Of(webmsg::kCloseIpPrompt).empty(); }));
    win32::SetUrlLauncher(nullptr);
    lobbyHost.SetMainWindow(nullptr);
    EXPECT_EQ(g_launched, (std::vector<std::string>{"https://example.com/?n=0", "https://example.com/later"}));
    EXPECT_EQ(CountIn(Log(), "web view: a page's address was not opened"), 1u);
}

TEST_F(WebViewTest, APropertysPageCopyEchoesTheProgramsValue)
{
    ASSERT_TRUE(wke::Invoke(wke::BindingKind::Setter, "testCount", {wke::JsArgument::Number(0)}));
    ShowPage(R"html(<!doctype html><script>
  testCount = NaN;
  var own = testCount;
  (function wait() {
    if (testCount !== testCount) { setTimeout(wait, 5); return; }
    js_CopyString(String(own) + " " + String(testCount));
    testCount = "12";
    js_BackToLogon();
  })();
</script>)html");
    ASSERT_TRUE(WaitFor([&] { return !frame.Of(webmsg::kBackToLogon).empty(); }));
    // The page read its own write at once, then the number the program kept.
    EXPECT_EQ(host.clipboard, std::vector<std::string>{"NaN 0"});
    EXPECT_EQ(GetWebTestCount(), 12);
    ASSERT_TRUE(WaitFor([&] { return RunInPage("typeof testCount + ' ' + testCount") == "number 12"; }));
}

// Every dialog window that the window system is asked to show while it lives (by class).
class ShownDialogs : public QObject {
public:
    ShownDialogs() { qApp->installEventFilter(this); }
    ~ShownDialogs() override { qApp->removeEventFilter(this); }

    std::vector<std::string> names;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWindowType())
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->windowHandle() == watched && qobject_cast<QDialog*>(widget))
                    names.push_back(widget->metaObject()->className());
        return false;
    }
};

TEST_F(WebViewTest, APagesChoosersChooseNothingAndTheViewClosesUnderThem)
{
    // Any page: with no origin of the platform's configured no page is answered, and a click
    // still opens nothing.
    wke::SetBindingOrigins({});
    struct Chooser {
        const char* what;
        const char* element;   // fills the view; a click on it asks for the chooser
        const char* answered;  // the page's title once the chooser has answered it
    };
    const Chooser choosers[] = {
        {"a file", "<input type=file onclick='document.title=\"clicked\"'>", "clicked"},
        {"files", "<input type=file multiple onclick='document.title=\"clicked\"'>", "clicked"},
        {"a folder", "<input type=file webkitdirectory onclick='document.title=\"clicked\"'>", "clicked"},
        {"a colour", "<input type=color onclick='document.title=\"clicked\"'>", "clicked"},
        {"a file to open, by script", "<button onclick='pick(showOpenFilePicker)'>", "clicked: AbortError"},
        {"a file to save, by script", "<button onclick='pick(showSaveFilePicker)'>", "clicked: AbortError"},
        {"a folder, by script", "<button onclick='pick(showDirectoryPicker)'>", "clicked: AbortError"},
    };
    const char line[] = "web view: a page's chooser (of files or a colour) is not shown; nothing is chosen";
    ShownDialogs shown;
    std::size_t asked = 0;
    for (const Chooser& chooser : choosers) {
        SCOPED_TRACE(chooser.what);
        // The user asks for it twice: the program goes on with no window modal after the
        // first answer, and the view goes at once after the second, its answer on its way.
        for (int round = 0; round < 2; ++round) {
            ShowPage(std::string("<!doctype html><style>body { margin: 0 } input, button { position: absolute; "
                                 "left: 0; top: 0; width: 600px; height: 400px }</style><script>function pick(chooser) {"
                                 "  document.title = 'clicked';"
                                 "  chooser().then(function () { document.title = 'clicked: chosen'; },"
                                 "                 function (e) { document.title = 'clicked: ' + e.name; });"
                                 "}</script>") +
                     chooser.element);
            // Until the chooser is asked for (under load the engine may refuse a script's
            // picker on its own, as not allowed, before it asks).
            ASSERT_TRUE(ClickUntil({100, 100}, [&] { return CountIn(Log(), line) == asked + 1; }))  // one line a page
                << Title() << "; lines: " << CountIn(Log(), line);
            ++asked;
            ASSERT_TRUE(WaitFor([&] { return Title() == chooser.answered; })) << Title();
            if (round == 0) {
                EXPECT_TRUE(WaitFor([] { return QGuiApplication::modalWindow() == nullptr; }));
            }
        }
        CloseAndDelete();
        EXPECT_EQ(View(), nullptr);
        EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    }
    EXPECT_TRUE(shown.names.empty()) << shown.names.front();
    for (QWidget* widget : QApplication::allWidgets())
        EXPECT_EQ(qobject_cast<QDialog*>(widget), nullptr) << widget->metaObject()->className();
}

TEST_F(WebViewTest, APageThatWouldKeepTheUserDoesNotKeepTheProgram)
{
    // Pages of another origin that would keep the view: one asks before it is left (which
    // needs a click of the user's first), the others, a moment after they load, go on
    // loading themselves, or pages of their own, or turning their history (each a
    // navigation of a page the user clicks, which the engine would let cancel the
    // program's), or run a script that never ends. The program leaves each for its own page
    // twice, by ShowWebPage, then by Navigate, while the user clicks on in the view.
    pages.Write("end.html", "<!doctype html><script>js_CloseIPPromt();</script>");
    PageServer other{pages.Path()};
    const std::string asking = "onbeforeunload = function (e) { e.preventDefault(); e.returnValue = 'stay'; return 'stay'; };"
                               "addEventListener('beforeunload', function (e) { e.preventDefault(); e.returnValue = 'stay'; });";
    const struct {
        const char* what;
        std::string script;  // run as the page loads
        bool click;
    } keepers[] = {
        {"asks before it is left", asking, true},
        {"loads itself again and again",
         "setTimeout(function () { setInterval(function () { location.href = location.href; }, 0); }, 200);", false},
        {"loads pages of its own again and again",
         "var n = 0; setTimeout(function () { setInterval(function () { location.href = '" + other.Url("keeping.html") +
             "?' + (++n); }, 0); }, 200);",
         false},
        {"turns its history again and again",
         "setTimeout(function () { setInterval(function () { history.back(); history.pushState({}, '', '?' + "
         "Math.random()); }, 0); }, 200);",
         false},
        {"runs a script that never ends", "setTimeout(function () { for (;;) {} }, 200);", false},
    };
    const std::string page =
        "<!doctype html><style>body { margin: 0 } button { position: absolute; left: 0; top: 0; width: 600px; "
        "height: 400px }</style><button onclick='document.title = \"clicked\"'>stay</button><script>"
        "document.title = 'keeping';";
    std::size_t ended = 0;
    for (const auto& keeper : keepers) {
        SCOPED_TRACE(keeper.what);
        pages.Write("keeping.html", page + keeper.script + "</script>");
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(ShowWebPage(frame.GetSafeHwnd(), {40, 60, 640, 460}, other.Url("keeping.html").c_str()));
            ASSERT_TRUE(WaitFor([&] { return Title() == "keeping"; }));
            if (keeper.click)
                ASSERT_TRUE(ClickUntil({100, 100}, [&] { return Title() == "clicked"; }));
            else
                testsupport::RunNestedLoopUntil([] { return false; }, 400);  // at work by now
            const std::string end = server.Url("end.html?" + std::to_string(ended));
            if (round == 0)
                ASSERT_TRUE(ShowWebPage(frame.GetSafeHwnd(), {40, 60, 640, 460}, end.c_str()));
            else
                ASSERT_TRUE(GetWebPage()->Navigate(end.c_str()));
            ASSERT_TRUE(ClickUntil({100, 100}, [&] { return frame.Of(webmsg::kCloseIpPrompt).size() == ended + 1; }))
                << round;
            ++ended;
            EXPECT_EQ(View()->url().toString().toStdString(), end);
            EXPECT_EQ(GetWebPage()->LocationURL(), end);
        }
    }
    // A page's own leaving is not held by its question either: it is answered "leave".
    const char line[] = "web view: a page's question whether to leave it is not shown; the page is left";
    pages.Write("keeping.html", page + asking + "</script>");
    ASSERT_TRUE(ShowWebPage(frame.GetSafeHwnd(), {40, 60, 640, 460}, other.Url("keeping.html").c_str()));
    ASSERT_TRUE(ClickUntil({100, 100}, [&] { return Title() == "clicked"; }));
    RunInPage("location.href = '" + server.Url("end.html?own") + "'; 0");
    ASSERT_TRUE(WaitFor([&] { return frame.Of(webmsg::kCloseIpPrompt).size() == ended + 1; }));
    // The line is written by the engine's side of the answer, which may come after the new page.
    EXPECT_TRUE(WaitFor([&] { return CountIn(Log(), line) == 1u; })) << CountIn(Log(), line);
    // A page's own confirm is still answered "cancel".
    ShowPage("<!doctype html><script>js_ShowBindWindow(confirm('leave?') ? 1 : 2);</script>");
    ASSERT_TRUE(WaitFor([&] { return !frame.Of(webmsg::kShowBindWindow).empty(); }));
    EXPECT_EQ(frame.Of(webmsg::kShowBindWindow)[0].wParam, 2u);
}

TEST_F(WebViewTest, NothingSentForOnePageReachesAPageOfAnotherOrigin)
{
    // The platform's page writes the property as fast as it can and leaves, the program's
    // answers still on their way, for a page of another origin that reads the property and
    // calls as fast as it can; it comes back with what it read, which the platform's page
    // tells the program. Round after round.
    PageServer other{pages.Path()};
    constexpr int kRounds = 6;
    pages.Write("a.html", R"html(<!doctype html><script>
  var query = new URLSearchParams(location.search), round = Number(query.get('round') || 0), n = 0;
  if (query.has('seen')) js_CopyString('round ' + round + ': ' + query.get('seen'));
  if (round >= )html" + std::to_string(kRounds) + R"html() {
    js_BackToLogon();
  } else {
    setInterval(function () { testCount = String(++n); }, 0);
    (function leave() {
      // Once the program's answers come (a number back for each text written).
      if (typeof testCount !== 'number') { setTimeout(leave, 1); return; }
      location.href = ')html" + other.Url("b.html") + R"html(?round=' + (round + 1);
    })();
  }
</script>)html");
    pages.Write("b.html", R"html(<!doctype html><script>
  var round = new URLSearchParams(location.search).get('round'), seen = [];
  function look() { if (typeof testCount !== 'undefined') seen.push('read ' + testCount); }
  document.addEventListener('tarnwick-values', function (e) {
    if (String(e.detail).indexOf('testCount') >= 0) seen.push('values ' + e.detail);
  }, true);
  look();
  var timer = setInterval(function () { look(); js_CopyString('from the other origin'); }, 0);
  setTimeout(function () {
    clearInterval(timer);
    look();
    location.href = ')html" + server.Url("a.html") + R"html(?round=' + round + '&seen=' +
        encodeURIComponent(seen.length ? seen.slice(0, 3).join(', ') : 'nothing');
  }, 300);
</script>)html");
    ASSERT_TRUE(ShowWebPage(frame.GetSafeHwnd(), {40, 60, 640, 460}, server.Url("a.html").c_str()));
    ASSERT_TRUE(WaitFor([&] { return !frame.Of(webmsg::kBackToLogon).empty(); }));
    std::vector<std::string> expected;
    for (int round = 1; round <= kRounds; ++round)
        expected.push_back("round " + std::to_string(round) + ": nothing");
    EXPECT_EQ(host.clipboard, expected);
    EXPECT_GT(GetWebTestCount(), 0);  // the writes reached the program
}

TEST_F(WebViewTest, APagesRequestsAreAnsweredWithoutADialogOrWindow)
{
    // After a user's click (which some of them need), a page asks for everything the engine
    // would ask the user or the program about; each is answered at once, none by a dialog.
    server.AskPassword("private");
    pages.Write("file.bin", "data");
    pages.Write("opened.html", "<!doctype html><script>js_BackToLogon();</script>");
    struct Request {
        const char* what;
        const char* ask;  // a function's body: answers a value or a promise of one
        std::set<std::string> answers;
    };
    const Request requests[] = {
        {"geolocation",
         "return new Promise(function (ok, no) {"
         "  navigator.geolocation.getCurrentPosition(ok, function (e) { no(e.code); }); });",
         {"refused 1"}},
        {"notifications", "return Notification.requestPermission();", {"denied"}},
        // With no device the engine refuses before it asks (a machine with one: not allowed).
        {"microphone", "return navigator.mediaDevices.getUserMedia({audio: true});",
         {"refused NotFoundError", "refused NotAllowedError"}},
        {"camera", "return navigator.mediaDevices.getUserMedia({video: true});",
         {"refused NotFoundError", "refused NotAllowedError"}},
        {"screen", "return navigator.mediaDevices.getDisplayMedia({video: true});", {"refused NotAllowedError"}},
        {"pointer lock",
         "return new Promise(function (ok, no) { document.onpointerlockchange = ok;"
         "  document.onpointerlockerror = function () { no('error'); }; document.body.requestPointerLock(); });",
         {"refused error"}},
        {"full screen", "return document.documentElement.requestFullscreen();", {"refused TypeError"}},
        {"storage",
         "return new Promise(function (ok, no) { navigator.webkitPersistentStorage.requestQuota(1 << 20, ok, no); });",
         {"0"}},
        {"password", "return fetch('/private').then(function (r) { return r.status; });", {"refused TypeError"}},
        {"new window",
         "var w = window.open('/opened.html');"
         "return new Promise(function (ok) { setTimeout(function () { ok(w.closed ? 'closed' : 'open'); }, 200); });",
         {"closed"}},
        {"protocol handler",
         "navigator.registerProtocolHandler('web+tarnwick', location.origin + '/?%s'); return 'asked';", {"asked"}},
        {"download",
         "var a = document.createElement('a'); a.href = '/file.bin'; a.download = 'file.bin';"
         "document.body.appendChild(a); a.click(); return 'clicked';",
         {"clicked"}},
        {"printing", "print(); return 'returned';", {"returned"}},
        // The engine has none: refused as not there, failed, or not allowed (when another request
        // took the click before).
        {"eye dropper", "return new EyeDropper().open();",
         {"refused AbortError", "refused OperationError", "refused NotAllowedError"}},
    };
    std::string script = "var asks = [";
    for (const Request& request : requests)
        script += "['" + std::string(request.what) + "', function () { " + request.ask + " }],";
    script += R"js(];
  var answers = [];
  function answer(what, how) {
    answers.push(what + ': ' + how);
    if (answers.length === asks.length) document.title = answers.join(' | ');
  }
  b.onclick = function () {
    b.onclick = null;
    asks.forEach(function (ask) {
      try {
        Promise.resolve(ask[1]()).then(function (v) { answer(ask[0], String(v)); },
                                       function (e) { answer(ask[0], 'refused ' + (e && e.name ? e.name : e)); });
      } catch (e) { answer(ask[0], 'threw ' + e.name); }
    });
  };)js";
    ShownDialogs shown;
    ShowPage("<!doctype html><style>body { margin: 0 } button { position: absolute; left: 0; top: 0; width: 600px; "
             "height: 400px }</style><button id=b>go</button><script>" + script + "</script>");
    ASSERT_TRUE(ClickUntil({100, 100}, [&] { return Title().find(": ") != std::string::npos; }));
    std::map<std::string, std::string> heard;
    const std::string title = Title() + " | ";
    for (std::size_t at = 0, end; (end = title.find(" | ", at)) != std::string::npos; at = end + 3) {
        const std::string line = title.substr(at, end - at);
        heard[line.substr(0, line.find(": "))] = line.substr(line.find(": ") + 2);
    }
    for (const Request& request : requests)
        EXPECT_EQ(request.answers.count(heard[request.what]), 1u) << request.what << ": " << heard[request.what];
    EXPECT_TRUE(LogHas("web view: a page's request (a permission, access to files, a protocol handler, storage or "
                       "a client certificate) is refused"));
    EXPECT_TRUE(frame.Of(webmsg::kBackToLogon).empty());  // the window opened ran nothing
    EXPECT_TRUE(shown.names.empty()) << shown.names.front();
    for (QWidget* widget : QApplication::topLevelWidgets())  // the view alone
        EXPECT_TRUE(!widget->isVisible() || widget == View()) << widget->metaObject()->className();
}

TEST_F(WebViewTest, TheViewClosesUnderItsPopups)
{
    // A user opens a list of the page's, or the view's menu; the lobby closes the page.
    struct Popup {
        const char* what;
        QPoint at;
        Qt::MouseButton button;
        const char* widget;
    };
    const Popup popups[] = {
        {"a list", {50, 20}, Qt::LeftButton, "QQuickWidget"},
        {"the menu", {300, 200}, Qt::RightButton, "QMenu"},
    };
    for (const Popup& popup : popups) {
        SCOPED_TRACE(popup.what);
        ShowPage("<!doctype html><style>body { margin: 0; height: 400px } select { width: 600px; height: 40px }</style>"
                 "<select><option>one<option>two<option>three</select>");
        auto open = [] {
            std::vector<std::string> names;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && widget->parentWidget() == View())
                    names.push_back(widget->metaObject()->className());
            return names;
        };
        ASSERT_TRUE(ClickUntil(popup.at, [&] { return !open().empty(); }, popup.button));
        EXPECT_EQ(open(), std::vector<std::string>{popup.widget});
        CloseAndDelete();
        EXPECT_EQ(View(), nullptr);
        for (QWidget* widget : QApplication::topLevelWidgets())
            EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className();
    }
}

}  // namespace

// A page whose script never yields holds its page's process, never the lobby: closing it
// waits for nothing, and a page shown after it works.
TEST_F(WebViewTest, APageThatNeverYieldsIsClosedWithoutWaitingForIt)
{
    ShowPage("<!doctype html><script>js_ShowBindWindow(7); setTimeout(function () { for (;;) {} }, 200);</script>");
    ASSERT_TRUE(WaitFor([&] { return !frame.Of(webmsg::kShowBindWindow).empty(); }));
    testsupport::RunNestedLoopUntil([] { return false; }, 1000);  // the script spins by now
    QPointer<QWebEngineView> view = View();
    ASSERT_FALSE(view.isNull());
    QElapsedTimer closing;
    closing.start();
    CloseWebPage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());
    // A bound for a close that would otherwise wait for the script without end.
    EXPECT_LT(closing.elapsed(), 5000);

    ShowPage("<!doctype html><script>js_BackToLogon();</script>");
    ASSERT_TRUE(WaitFor([&] { return !frame.Of(webmsg::kBackToLogon).empty(); }));
}
