// The JavaScript functions that the platform's pages call inside the lobby's browser
// (log-on, registration, binding, score and payment pages).
//
// Each binding reads the page's arguments, converts texts from UTF-16 to GBK (cut on a
// character boundary where a field is short), stores what the main frame needs and posts
// a message to the main frame's window; the frame does the work later on the GUI thread:
//
// | page calls                 | stores                                  | posts (wParam, lParam)       |
// |----------------------------|-----------------------------------------|------------------------------|
// | js_UserLogonSucess(a, p)   | the web account and password (host)     | WM_USER+18 (0, 0)            |
// | js_QQLogon(a, p)           | the same                                | WM_USER+18 (0, 0)            |
// | js_EnterRoom(kind, server) | -                                       | WM_USER+16 (kind, server)    |
// | jsSendScoreRecord(...)     | the configuration's score form          | WM_USER+17 (first, second)   |
// | js_RegisterAccount(...)    | the configuration's web registration    | WM_USER+20 (0, 0)            |
// | js_ShowBindWindow(n)       | -                                       | WM_USER+21 (n, 0)            |
// | js_BackToLogon()           | -                                       | WM_USER+22 (0, 0)            |
// | js_CloseIPPromt()          | -                                       | WM_USER+23 (0, 0)            |
// | js_OnUserScoreChange(a, b) | -                                       | WM_USER+24 (a, b)            |
// | js_ShowWindow(name)        | the pending window name (host)          | WM_USER+25 (0, 0)            |
// | js_UpdateUserBindInfo(a,b) | -                                       | WM_USER+26 (a, b)            |
// | js_MessgeBox(text)         | the pending message text (host)         | WM_USER+27 (0, 0)            |
//
// js_WebBrowse(url) and OpenPayWeb(n, pattern) and js_WebBrowse2(n, pattern) open a page
// in the user's browser (http and https only), together at most one address a second and
// never the address they opened last again within ten seconds (the rest is dropped and
// logged); js_CopyString(text) puts the text on the
// clipboard; msgBox(a, b) does nothing; the property testCount reads and writes one
// process-wide number. Numbers travel as on 32-bit Windows: wParam takes the number's 32
// bits unsigned, lParam signed.
//
// No password or token is ever written to the log, and neither is an address the pages
// open (it may carry the user's token).
#pragma once

#include "platform/win32/WinTypes.h"

namespace win32 {
class IClock;
}

#include <cstdint>
#include <string>

// The signed-in user as the pages' addresses need it.
struct CWebUser {
    std::uint32_t userId = 0;
    std::string account;    // the account the user logged on with (GBK)
    std::string passToken;  // the log-on reply's pass token (GBK)
};

// What the bindings reach outside the web view. GUI thread.
class IWebBindingHost {
public:
    virtual ~IWebBindingHost() = default;
    // The main frame's window; null while there is none (nothing is posted then).
    virtual HWND GetMainWindow() = 0;
    // The texts the frame reads when WM_USER+25 and WM_USER+27 arrive (GBK, at most 259
    // bytes, cut on a character boundary).
    virtual void SetPendingWindowName(const char* name) = 0;
    virtual void SetPendingMessageText(const char* text) = 0;
    // The log-on manager's web account and password token (GBK), used by the log-on that
    // WM_USER+18 starts.
    virtual void SetWebLogon(const std::string& account, const std::string& token) = 0;
    virtual CWebUser GetSignedInUser() = 0;
    virtual void CopyToClipboard(const char* text) = 0;
    // Opens a checked http or https address in the user's browser.
    virtual bool OpenInBrowser(const char* url) = 0;
    // Seconds since 1970.
    virtual std::int64_t CurrentTime() = 0;
};

// The host the bindings use from now on (null: none; the bindings then only log). The
// pace of the browser openings starts afresh.
void SetWebBindingHost(IWebBindingHost* host);
// The clock that paces the browser openings (null: the system's).
void SetWebBindingClock(const win32::IClock* clock);

// Binds every function, the getter and the setter above (once, at start-up).
void BindJsFunctions();

// The process-wide number behind the page property testCount.
int GetWebTestCount();

// The message numbers the bindings post.
namespace webmsg {
constexpr UINT kEnterRoom = WM_USER + 16;
constexpr UINT kScoreRecord = WM_USER + 17;
constexpr UINT kWebLogon = WM_USER + 18;
constexpr UINT kRegister = WM_USER + 20;
constexpr UINT kShowBindWindow = WM_USER + 21;
constexpr UINT kBackToLogon = WM_USER + 22;
constexpr UINT kCloseIpPrompt = WM_USER + 23;
constexpr UINT kScoreChange = WM_USER + 24;
constexpr UINT kShowWindow = WM_USER + 25;
constexpr UINT kUpdateBindInfo = WM_USER + 26;
constexpr UINT kMessageBox = WM_USER + 27;
}  // namespace webmsg
