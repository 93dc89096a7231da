// A web bindings' host that records what the bindings hand it, and the scope of a test of
// the bindings.
#pragma once

#include "platform/skarn/Logger.h"
#include "platform/win32/CodePage.h"
#include "platform/wke/Wke.h"
#include "shell/WebBindings.h"
#include "tests/platform/win32/QueueFixture.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempFolder.h"

#include <string>
#include <vector>

class FakeWebHost : public IWebBindingHost {
public:
    HWND frame = nullptr;
    std::string windowName, messageText, account, token;
    std::vector<std::string> clipboard, opened;
    CWebUser user{1234, "player", "tok42"};
    std::int64_t now = 1700000000;

    HWND GetMainWindow() override { return frame; }
    void SetPendingWindowName(const char* name) override { windowName = name; }
    void SetPendingMessageText(const char* text) override { messageText = text; }
    void SetWebLogon(const std::string& a, const std::string& t) override { account = a, token = t; }
    CWebUser GetSignedInUser() override { return user; }
    void CopyToClipboard(const char* text) override { clipboard.push_back(text); }
    bool OpenInBrowser(const char* url) override
    {
        opened.push_back(url);
        return true;
    }
    std::int64_t CurrentTime() override { return now; }
};

// How often `what` is in `text` (a log's lines, say).
inline std::size_t CountIn(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The bindings bound afresh with a recording host whose main window records what they post,
// a clock that moves when the test moves it, and the log in a temporary folder. Needs the
// GUI thread's message queue.
class WebBindingsScope {
public:
    testsupport::TempFolder folder;
    RecordingWindow frame;
    FakeWebHost host;
    testsupport::FakeClock clock;

    void Start()
    {
        ASSERT_TRUE(Skarn::Logger::Instance().StartLog(folder / "Tarnwick.log", false));
        ASSERT_TRUE(frame.Create());
        host.frame = frame.GetSafeHwnd();
        SetWebBindingHost(&host);
        SetWebBindingClock(&clock);
        wke::ClearBindings();
        BindJsFunctions();
    }
    void Stop()
    {
        SetWebBindingHost(nullptr);
        SetWebBindingClock(nullptr);
        Skarn::Logger::Instance().StopLog();
    }
    // The log so far (GBK).
    std::string Log() const
    {
        Skarn::Logger::Instance().StopLog();
        std::string text = win32::Utf8ToGbk(folder.Read("Tarnwick.log"));
        EXPECT_TRUE(Skarn::Logger::Instance().StartLog(folder / "Tarnwick.log", true));
        return text;
    }
};
