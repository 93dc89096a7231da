/*
 * Holds the process-wide parts of the browser control and the window object itself. A factory kept
 * under a mutex is set directly or by InstallWebEngineModule. That factory loads the engine module
 * on the first view it makes, after building the shared OpenGL context the engine needs. The
 * binding origins sit beside it: SetBindingOrigins turns each accepted entry into a string with
 * OriginOf, and IsBindingOrigin compares a page address's origin with those strings exactly.
 * CWebBrowser copies the factory at Create, passes bounds and visibility on to its view, and drops
 * the view on WM_DESTROY.
 */
#include "platform/wke/WebBrowser.h"

#include "platform/skarn/Logger.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Module.h"
#include "platform/win32/Process.h"
#include "platform/win32/widgets/Dialogs.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

// Qt's own, exported though not in its public headers: sets the context that every other
// OpenGL context shares with.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace wke {

namespace {

// Guards only reads and writes of the factory; callers copy it out under the lock and call the
// copy outside it.
std::mutex g_factoryLock;
// A function-local static, so the factory exists on first use whatever order static objects start
// in.
WebViewFactory& Factory()
{
    static WebViewFactory factory;
    return factory;
}

// The scheme of an address for a log line: the address itself may carry a token.
std::string SchemeOf(std::string_view url)
{
    std::size_t colon = url.find(':');
    // Only the text before the first colon, and only when it is at most 16 characters:
    // "javascript:alert(1)" gives "javascript", while an address whose first colon comes later
    // gives "(no scheme)".
    if (colon == std::string_view::npos || colon > 16)
        return "(no scheme)";
    return std::string(url.substr(0, colon));
}

}  // namespace

void SetWebViewFactory(WebViewFactory factory)
{
    std::lock_guard guard(g_factoryLock);
    Factory() = std::move(factory);
}

bool HasWebViewFactory()
{
    std::lock_guard guard(g_factoryLock);
    return static_cast<bool>(Factory());
}

namespace {

// The engine shares its OpenGL resources through the application's shared context, which Qt
// makes as the application starts when asked to (Qt::AA_ShareOpenGLContexts): an OpenGL
// context that costs a good part of a start that shows no page. It is made here instead,
// just before the engine is loaded, as the application would have made it, and it goes
// with the application (the first of its closing routines that run after the engine's).
void DropSharedContext()
{
    QOpenGLContext* context = QOpenGLContext::globalShareContext();
    // The global pointer is cleared before the context is deleted, so Qt never hands out a context
    // that is being destroyed.
    qt_gl_set_global_share_context(nullptr);
    delete context;
}

void MakeSharedContext()
{
    // A context Qt already made, or one made by an earlier call, is kept.
    if (QOpenGLContext::globalShareContext() != nullptr)
        return;
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    // A failure is only logged; the context is set as the shared one all the same.
    if (!context->create())
        Skarn::Logger::Instance().LogMsg("web view: no OpenGL context to share; pages draw without one");
    qt_gl_set_global_share_context(context);
    qAddPostRoutine(DropSharedContext);
}

}  // namespace

void PrepareWebEngine()
{
    // Only the effective root user is concerned, and a value the environment already has, even an
    // empty one, is left as it is.
    if (geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) {
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        std::fputs("Tarnwick: running as root, so the web view runs without its sandbox\n", stderr);
    }
}

bool InstallWebEngineModule(const char* name)
{
    // Without a GUI application no factory is installed, so every later browser window shows
    // nothing.
    if (!win32::HasGuiApplication() || name == nullptr)
        return false;
    using CreateView = IWebView* (*)(HWND);
    // The module name is copied into the lambda, so the caller's string need not outlive this
    // call.
    SetWebViewFactory([module = std::string(name)](HWND parent) -> std::unique_ptr<IWebView> {
        // Loaded once, when the first view is made; it stays for the rest of the run.
        static const CreateView create = [&module]() -> CreateView {
            // The static belongs to the lambda's type and is shared by every factory this function
            // installs: the first module to load, or to fail, is kept even if a later call names
            // another. A failure is remembered, so it is logged once.
            MakeSharedContext();
            win32::HMODULE handle = win32::LoadLibraryA(module.c_str());
            void* entry = handle != nullptr ? win32::GetProcAddress(handle, "WkeCreateView") : nullptr;
            if (entry == nullptr) {
                Skarn::Logger::Instance().LogUtf8("web view: the web engine " + module +
                                                  " is not there: " + win32::GetModuleErrorText());
                return nullptr;
            }
            return reinterpret_cast<CreateView>(entry);
        }();
        // A failed load leaves create null for the rest of the run, so each later view is null and
        // its window shows nothing.
        return std::unique_ptr<IWebView>(create != nullptr ? create(parent) : nullptr);
    });
    return true;
}

bool IsLoadableUrl(std::string_view url)
{
    return win32::IsOpenableUrl(url);
}

namespace {

std::mutex g_originsLock;
std::vector<std::string> g_origins;

QUrl ParseWebUrl(std::string_view url)
{
    // An invalid address, another scheme, or a missing host gives an empty QUrl, which callers
    // test with isEmpty.
    QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        parsed.host().isEmpty())
        return {};
    return parsed;
}

}  // namespace

std::string OriginOf(std::string_view url)
{
    const QUrl parsed = ParseWebUrl(url);
    if (parsed.isEmpty())
        return {};
    const QString scheme = parsed.scheme().toLower();
    QString host = parsed.host(QUrl::FullyEncoded).toLower();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const int port = parsed.port(scheme == QLatin1String("https") ? 443 : 80);
    return (scheme + QLatin1String("://") + host + QLatin1Char(':') + QString::number(port)).toStdString();
}

std::size_t SetBindingOrigins(const std::vector<std::string>& origins)
{
    // Built outside the lock and swapped in whole, so IsBindingOrigin sees either the old list or
    // the new one; an empty input clears the list.
    std::vector<std::string> kept;
    for (const std::string& entry : origins) {
        const QUrl parsed = ParseWebUrl(entry);
        // An entry with user info, a query, a fragment or a path other than "/" is refused rather
        // than cut down to its origin.
        const bool bare = !parsed.isEmpty() && parsed.userInfo().isEmpty() && !parsed.hasQuery() &&
                          !parsed.hasFragment() && (parsed.path().isEmpty() || parsed.path() == QLatin1String("/"));
        if (!bare) {
            Skarn::Logger::Instance().LogUtf8("web view: \"" + entry +
                                              "\" is not an origin of the platform's pages (scheme://host[:port]); left out");
            continue;
        }
        kept.push_back(OriginOf(entry));
    }
    std::lock_guard guard(g_originsLock);
    g_origins = std::move(kept);
    return g_origins.size();
}

bool IsBindingOrigin(std::string_view url)
{
    const std::string origin = OriginOf(url);
    // A non-web address gives an empty origin and is refused before the lock is taken.
    if (origin.empty())
        return false;
    std::lock_guard guard(g_originsLock);
    return std::find(g_origins.begin(), g_origins.end(), origin) != g_origins.end();
}

}  // namespace wke

CWebBrowser::CWebBrowser() = default;

CWebBrowser::~CWebBrowser()
{
    m_view.reset();
}

bool CWebBrowser::Create(HWND parent, const RECT& rect)
{
    // Refused when this object already has a window, or when the base window cannot be made.
    if (IsWindow() || !win32::CWindow::Create())
        return false;
    m_rect = rect;
    // The factory is copied under the lock and called outside it, so the first call, which loads
    // the engine, does not hold the lock against SetWebViewFactory or HasWebViewFactory.
    wke::WebViewFactory factory;
    {
        std::lock_guard guard(wke::g_factoryLock);
        factory = wke::Factory();
    }
    if (factory)
        m_view = factory(parent);
    // Without a factory or a view the window still counts as created; HasView tells the two cases
    // apart.
    if (!m_view)
        return true;
    // The colour is applied only when a handler answers nonzero; otherwise the view keeps its own
    // background.
    COLORREF background = 0x00FFFFFF;
    if (SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&background), 0) != 0)
        m_view->SetBackground(background);
    m_view->SetBounds(rect);
    // The view stays hidden until ShowWindow, whatever m_visible held.
    m_view->SetVisible(false);
    return true;
}

bool CWebBrowser::Navigate(const char* url)
{
    if (!IsWindow())
        return false;
    if (!url || !wke::IsLoadableUrl(url)) {
        // Only the scheme is logged because the address may carry a token; a null address is
        // logged as having no scheme.
        Skarn::Logger::Instance().LogFormat("web view: a \"%s:\" address is not loaded", wke::SchemeOf(url ? url : "").c_str());
        return false;
    }
    // Kept in GBK as given and converted to UTF-8 only for the view; the address is recorded even
    // when no view exists.
    m_url = url;
    if (m_view)
        m_view->Load(win32::GbkToUtf8(url));
    return true;
}

void CWebBrowser::MoveWindow(const RECT& rect)
{
    // Stored even without a view, so WindowRect answers the last placement.
    m_rect = rect;
    if (m_view)
        m_view->SetBounds(rect);
}

void CWebBrowser::ShowWindow(bool show)
{
    m_visible = show;
    if (m_view)
        m_view->SetVisible(show);
}

LRESULT CWebBrowser::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        // The view goes with the window, before the base class handles the message; m_rect and
        // m_url stay, and a later Create makes a new view.
        m_view.reset();
        m_visible = false;
    }
    return win32::CWindow::WindowProc(message, wParam, lParam);
}
