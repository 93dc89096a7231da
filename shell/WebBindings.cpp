/*
 * Implements the JavaScript functions that pages call. Each reads its arguments with TextArg or
 * IntArg. It then stores what the main frame needs through the host or into the client
 * configuration, and posts a webmsg number with Post. Browser openings go through OpenPage, which
 * checks the scheme and then the shared BrowseGate. The host, the optional clock, the gate and the
 * test count are process-wide. BindJsFunctions must run before a page can call any binding. While
 * no host is set, nothing is posted or opened.
 */
#include "shell/WebBindings.h"

#include "foundation/ClientConfig.h"
#include "foundation/CodePageText.h"
#include "foundation/SignedUrl.h"
#include "foundation/StringHelpers.h"
#include "platform/skarn/Logger.h"
#include "platform/wke/Wke.h"
#include "platform/win32/Clock.h"
#include "platform/win32/MessageQueue.h"
#include "platform/win32/Process.h"

#include <atomic>

namespace {

// Null until SetWebBindingHost. Every use checks it first.
IWebBindingHost* g_host = nullptr;
const win32::IClock* g_clock = nullptr;
std::atomic<int> g_testCount{0};

// The size includes the terminating byte, so at most 259 bytes of text pass.
constexpr std::size_t kPendingTextSize = 260;   // the frame's window name and message text
constexpr std::size_t kPayUrlLimit = 511;       // OpenPayWeb's address
constexpr std::size_t kSignedUrlLimit = 1023;   // js_WebBrowse2's address
constexpr std::size_t kRegisterFlagOffset = 10; // in the configuration's users image

void Log(const std::string& text)
{
    Skarn::Logger::Instance().LogMsg(text);
}

// Argument `index` as GBK text (empty when the page did not give it).
std::string TextArg(jsExecState es, int index)
{
    return WideToMultiByte(jsToStringW(es, jsArg(es, index)));
}

std::int32_t IntArg(jsExecState es, int index)
{
    return jsToInt(es, jsArg(es, index));
}

// As the numbers of a Windows message: wParam unsigned 32 bits, lParam signed.
void Post(UINT message, std::int32_t w = 0, std::int32_t l = 0)
{
    // With no host or no main window, the message is dropped without a trace.
    HWND frame = g_host ? g_host->GetMainWindow() : nullptr;
    if (frame)
        ::PostMessage(frame, message, static_cast<WPARAM>(static_cast<std::uint32_t>(w)), static_cast<LPARAM>(l));
}

// The text cut to a field of `size` bytes, on a character boundary.
std::string Fit(const std::string& text, std::size_t size)
{
    // SafeStrCopy fills a zeroed field of `size` bytes. The length is then taken up to the first
    // zero, so the result holds only the copied bytes: a 300-byte text in a 260-byte field keeps
    // at most 259.
    std::string field(size, '\0');
    SafeStrCopy(field.data(), text.c_str(), size);
    field.resize(std::char_traits<char>::length(field.c_str()));
    return field;
}

// What the pages open in the user's browser: at most one address in kBrowseGapMs, and the
// address opened last not again within kRepeatMs. The rest is dropped, with one log line
// for each run of drops.
constexpr std::uint64_t kBrowseGapMs = 1000;
constexpr std::uint64_t kRepeatMs = 10000;

struct BrowseGate {
    bool opened = false;
    std::uint64_t lastMs = 0;
    std::string lastUrl;
    bool dropLogged = false;

    bool Admit(const std::string& url, std::uint64_t now)
    {
        // Unsigned subtraction: if `now` is below lastMs, the difference wraps to a large number
        // and the address passes.
        const std::uint64_t since = now - lastMs;
        // Example: A is opened at 5000 ms; B at 5600 is dropped (600 < 1000); A at 7000 is dropped
        // as a repeat (2000 < 10000); B at 7000 passes.
        if (opened && (since < kBrowseGapMs || (url == lastUrl && since < kRepeatMs))) {
            // A run of drops logs only once; the flag clears on the next admitted address.
            if (!dropLogged)
                Log("web view: a page's address was not opened (at most one a second, no repeats)");
            dropLogged = true;
            return false;
        }
        opened = true;
        lastMs = now;
        lastUrl = url;
        dropLogged = false;
        return true;
    }
};

BrowseGate g_browse;

void OpenPage(const char* binding, const std::string& url)
{
    // The scheme is checked before the gate, so a refused address does not use up the second's
    // slot.
    if (!win32::IsOpenableUrl(url)) {
        Log(std::string(binding) + ": only http and https addresses are opened");
        return;
    }
    // With no clock set, the system clock is used at each opening.
    const win32::IClock& clock = g_clock ? *g_clock : win32::SystemClock();
    if (g_host && g_browse.Admit(url, clock.NowMs()))
        g_host->OpenInBrowser(url.c_str());
}

// The two log-on bindings: account and password from the page. Only the account is logged.
void WebLogon(jsExecState es, const char* name)
{
    std::string account = TextArg(es, 0);
    std::string password = TextArg(es, 1);
    // Both texts are required. The password is passed to the host but never logged.
    if (account.empty() || password.empty()) {
        Log(std::string("cal ") + name + " Invalid Account or pass ");
        return;
    }
    Log(std::string("cal ") + name + ", Acc=" + account);
    if (g_host)
        g_host->SetWebLogon(account, password);
    Post(webmsg::kWebLogon);
}

jsValue JsMsgBox(jsExecState es)
{
    TextArg(es, 0);
    TextArg(es, 1);
    return jsUndefined();
}

jsValue JsUserLogonSucess(jsExecState es)
{
    WebLogon(es, "js_UserLogonSucess");
    return jsUndefined();
}

jsValue JsQQLogon(jsExecState es)
{
    WebLogon(es, "js_QQLogon");
    return jsUndefined();
}

jsValue JsWebBrowse(jsExecState es)
{
    OpenPage("js_WebBrowse", TextArg(es, 0));
    return jsUndefined();
}

jsValue JsShowBindWindow(jsExecState es)
{
    Post(webmsg::kShowBindWindow, IntArg(es, 0));
    return jsUndefined();
}

jsValue JsShowWindow(jsExecState es)
{
    // The name is cut to 259 bytes. The host keeps it until the frame handles kShowWindow.
    std::string name = Fit(TextArg(es, 0), kPendingTextSize);
    if (g_host)
        g_host->SetPendingWindowName(name.c_str());
    Post(webmsg::kShowWindow);
    return jsUndefined();
}

jsValue JsMessgeBox(jsExecState es)
{
    Log("cal js_MessgeBox");
    std::string text = Fit(TextArg(es, 0), kPendingTextSize);
    if (g_host)
        g_host->SetPendingMessageText(text.c_str());
    Post(webmsg::kMessageBox);
    return jsUndefined();
}

jsValue JsEnterRoom(jsExecState es)
{
    std::int32_t kindId = IntArg(es, 0);
    std::int32_t serverId = IntArg(es, 1);
    // A zero kind or server posts nothing.
    if (kindId != 0 && serverId != 0)
        Post(webmsg::kEnterRoom, kindId, serverId);
    return jsUndefined();
}

jsValue JsRegisterAccount(jsExecState es)
{
    // Ten arguments are read: nine texts, then the flag at index 9. The first, third and sixth
    // texts are required; without them nothing is stored or posted.
    std::string texts[9];
    for (int i = 0; i < 9; ++i)
        texts[i] = TextArg(es, i);
    std::int32_t flag = IntArg(es, 9);
    if (texts[0].empty() || texts[2].empty() || texts[5].empty())
        return jsUndefined();
    CClientConfig& config = CClientConfig::GetInstance();
    // The form's fields in order: texts 1, 2, 6, 3, 4, 5, 8, 7, 9 of the page.
    static constexpr int order[9] = {0, 1, 5, 2, 3, 4, 7, 6, 8};
    for (int field = 0; field < 9; ++field)
        SafeStrCopy(config.WebRegisterForm()[field], texts[order[field]].c_str(), CClientConfig::kFormTextSize);
    // Only the flag's low 8 bits are kept, so 257 is stored as 1.
    config.UsersImage()[kRegisterFlagOffset] = static_cast<std::uint8_t>(flag);
    Post(webmsg::kRegister);
    return jsUndefined();
}

jsValue JsSendScoreRecord(jsExecState es)
{
    std::int32_t first = IntArg(es, 0);
    std::string text1 = TextArg(es, 1);
    std::int32_t second = IntArg(es, 2);
    std::string text2 = TextArg(es, 3);
    std::int32_t third = IntArg(es, 4);
    std::int32_t fourth = IntArg(es, 5);
    std::int32_t fifth = IntArg(es, 6);
    // Only the second text is required. The numbers are stored as their 32 bits unsigned, so -1
    // becomes 4294967295.
    if (text2.empty()) {
        Log("cal jsSendScoreRecord with invalid param");
        return jsUndefined();
    }
    Log("cal jsSendScoreRecord ");
    CClientConfig::ScoreForm& form = CClientConfig::GetInstance().GetScoreForm();
    const std::int32_t values[5] = {first, second, third, fourth, fifth};
    for (int i = 0; i < 5; ++i)
        form.values[i] = static_cast<std::uint32_t>(values[i]);
    SafeStrCopy(form.texts[0], text1.c_str(), CClientConfig::kFormTextSize);
    SafeStrCopy(form.texts[1], text2.c_str(), CClientConfig::kFormTextSize);
    // Only the first and second numbers travel with the message; the rest are passed only through
    // the form.
    Post(webmsg::kScoreRecord, first, second);
    return jsUndefined();
}

jsValue JsUpdateUserBindInfo(jsExecState es)
{
    Log("cal js_UpdateUserBindInfo");
    Post(webmsg::kUpdateBindInfo, IntArg(es, 0), IntArg(es, 1));
    return jsUndefined();
}

jsValue JsBackToLogon(jsExecState)
{
    Post(webmsg::kBackToLogon);
    return jsUndefined();
}

jsValue JsCloseIPPromt(jsExecState)
{
    Post(webmsg::kCloseIpPrompt);
    return jsUndefined();
}

jsValue JsOnUserScoreChange(jsExecState es)
{
    Log("cal js_OnUserScoreChange");
    Post(webmsg::kScoreChange, IntArg(es, 0), IntArg(es, 1));
    return jsUndefined();
}

jsValue JsCopyString(jsExecState es)
{
    Log("cal js_CopyString");
    std::string text = TextArg(es, 0);
    // The copied text is not logged.
    if (g_host)
        g_host->CopyToClipboard(text.c_str());
    return jsUndefined();
}

// A page of the user's own: the pattern gets the user id, the pass token, the page's
// number, the time and the signature of those.
jsValue JsWebBrowse2(jsExecState es)
{
    std::int32_t value = IntArg(es, 0);
    std::string pattern = TextArg(es, 1);
    // The arguments are read before the host check.
    if (!g_host)
        return jsUndefined();
    CWebUser user = g_host->GetSignedInUser();
    std::int64_t now = g_host->CurrentTime();
    // The token is cut to the form's text size once, so the signature and the address carry the
    // same token.
    std::string token = Fit(user.passToken, CClientConfig::kFormTextSize);
    std::string digest = SignWebQuery(user.userId, token, value, now);
    std::string url;
    // The five values fill the pattern in this order, within kSignedUrlLimit. On refusal nothing
    // opens, and the address is not logged.
    if (!FormatUrlPattern(pattern,
                          {CUrlValue::UInt32(user.userId), CUrlValue::Text(token), CUrlValue::Int32(value),
                           CUrlValue::Int64(now), CUrlValue::Text(digest)},
                          kSignedUrlLimit, url)) {
        Log("js_WebBrowse2: the page's address pattern was refused");
        return jsUndefined();
    }
    OpenPage("js_WebBrowse2", url);
    return jsUndefined();
}

// The payment page: the pattern (second argument) gets the user id and the account.
jsValue OpenPayWeb(jsExecState es)
{
    // Only the second argument is read; the pattern takes the user id and the account.
    std::string pattern = TextArg(es, 1);
    if (!g_host)
        return jsUndefined();
    CWebUser user = g_host->GetSignedInUser();
    std::string url;
    if (!FormatUrlPattern(pattern, {CUrlValue::UInt32(user.userId), CUrlValue::Text(user.account)}, kPayUrlLimit,
                          url)) {
        Log("OpenPayWeb: the page's address pattern was refused");
        return jsUndefined();
    }
    OpenPage("OpenPayWeb", url);
    return jsUndefined();
}

jsValue GetTestCount(jsExecState)
{
    return jsInt(g_testCount.load());
}

jsValue SetTestCount(jsExecState es)
{
    // The page's number is stored as it comes; GetTestCount and GetWebTestCount read it back.
    g_testCount = IntArg(es, 0);
    return jsUndefined();
}

}  // namespace

void SetWebBindingHost(IWebBindingHost* host)
{
    g_host = host;
    // A new host starts the gate afresh, so the previous host's last address and time hold nothing
    // back.
    g_browse = BrowseGate{};
}

void SetWebBindingClock(const win32::IClock* clock)
{
    // The clock is kept by pointer and consulted at each opening.
    g_clock = clock;
}

void BindJsFunctions()
{
    jsBindFunction("msgBox", JsMsgBox, 2);
    jsBindFunction("js_UserLogonSucess", JsUserLogonSucess, 2);
    jsBindFunction("js_QQLogon", JsQQLogon, 2);
    jsBindFunction("js_WebBrowse", JsWebBrowse, 1);
    jsBindFunction("js_ShowBindWindow", JsShowBindWindow, 1);
    jsBindFunction("js_ShowWindow", JsShowWindow, 1);
    jsBindFunction("js_MessgeBox", JsMessgeBox, 1);
    jsBindFunction("js_EnterRoom", JsEnterRoom, 2);
    jsBindFunction("js_RegisterAccount", JsRegisterAccount, 7);
    jsBindFunction("jsSendScoreRecord", JsSendScoreRecord, 6);
    jsBindFunction("js_UpdateUserBindInfo", JsUpdateUserBindInfo, 2);
    jsBindFunction("js_BackToLogon", JsBackToLogon, 0);
    jsBindFunction("js_CloseIPPromt", JsCloseIPPromt, 0);
    jsBindFunction("js_OnUserScoreChange", JsOnUserScoreChange, 2);
    jsBindFunction("js_CopyString", JsCopyString, 1);
    jsBindFunction("js_WebBrowse2", JsWebBrowse2, 2);
    jsBindFunction("OpenPayWeb", OpenPayWeb, 1);
    jsBindGetter("testCount", GetTestCount);
    jsBindSetter("testCount", SetTestCount);
}

int GetWebTestCount()
{
    return g_testCount.load();
}
