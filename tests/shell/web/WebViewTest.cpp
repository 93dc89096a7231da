// Pages in the real web engine (under Xvfb): a page served from 127.0.0.1 calls the lobby's
// bindings, and the main frame's queue receives what they post.
#include "foundation/ClientConfig.h"
#include "platform/skarn/Logger.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/widgets/FrameWidget.h"
#include "platform/wke/Wke.h"
#include "platform/wke/WebBrowser.h"
#include "shell/CustomWebBrowser.h"
#include "shell/WebBindings.h"
#include "tests/platform/win32/QueueFixture.h"
#include "tests/shell/FakeWebHost.h"
#include "tests/shell/web/PageServer.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

class NullFrameSink : public win32::IFrameWidgetSink {
public:
    void OnFrameClose() override {}
    void OnRenderSurfaceResized(int, int) override {}
    void OnFrameKey(int, std::uint32_t, bool, bool) override {}
    void OnFrameText(const std::u16string&) override {}
    void OnFrameMinimized(bool) override {}
};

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

    void SetUp() override { scope.Start(); }

    void TearDown() override
    {
        CloseWebPage();
        scope.Stop();
    }

    // Serves `html` (a literal, so GBK; the page is written as UTF-8) and shows it in the
    // lobby's browser over the frame.
    void ShowPage(const std::string& html, const RECT& rect = {40, 60, 640, 460})
    {
        pages.Write("page.html", win32::GbkToUtf8(html));
        ASSERT_TRUE(ShowWebPage(frame.GetSafeHwnd(), rect, server.Url("page.html").c_str()));
    }

    bool WaitFor(const std::function<bool()>& done) { return testsupport::RunNestedLoopUntil(done, 20000); }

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
    QWebEngineView* view = nullptr;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* found = qobject_cast<QWebEngineView*>(widget))
            view = found;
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

}  // namespace
