#include "platform/wke/engine/WebEngine.h"

#include "platform/skarn/Logger.h"
#include "platform/wke/WebBrowser.h"
#include "platform/wke/Wke.h"
#include "platform/wke/engine/PageBridge.h"
#include "platform/win32/widgets/Dialogs.h"
#include "platform/win32/widgets/FrameWidget.h"

#include <QApplication>
#include <QChildEvent>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQuickWindow>
#include <QWebChannel>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineQuotaRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <array>
#include <vector>

namespace wke::engine {

namespace {

// A page gives at most this many arguments to a call, each text at most this long, and a
// call at most kMaxCallText characters as JSON; more is dropped (the bindings read a few
// short texts). The bindings' script sends at most kCallsPerTick calls, and at most
// kTextPerTick characters of them, every kTickMs: what a page asks beyond that waits in the
// page. A call's message reaches the GUI thread whole, which parses it there.
constexpr int kMaxArguments = 32;
constexpr int kMaxTextUnits = 16384;
constexpr int kMaxCallText = 131072;
constexpr int kCallsPerTick = 100;
constexpr int kTextPerTick = 262144;
constexpr int kTickMs = 10;

const char kScriptName[] = "tarnwick-bindings";
const char kPageScriptName[] = "tarnwick-page-functions";

// The bindings live in a world of their own (the application world): the channel to the
// program is there, out of the page's reach. In the page's world a small script defines
// the bound functions and properties as globals; a call becomes a JSON text handed over as
// the detail of a "tarnwick-call" event. The script in the bindings' world checks each such
// text (its length, form, names and values) before it sends it on, and hands the getters'
// values back as the detail of "tarnwick-values" events. Only texts cross between the
// worlds, so the page holds nothing of the channel. Each document of the main frame names
// itself to the program (a random id, with its origin) when its channel comes up; its calls
// carry that name, and it takes only the values sent for it.

// The page's world. %1: the names and limits as JSON.
const char kPageShim[] = R"JS(
(function () {
  'use strict';
  if (window.__tarnwickFunctions) return;
  Object.defineProperty(window, '__tarnwickFunctions', {value: true});
  var config = %1;
  var doc = document, dispatch = EventTarget.prototype.dispatchEvent, listen = EventTarget.prototype.addEventListener;
  var Custom = CustomEvent, stringify = JSON.stringify, parse = JSON.parse;
  var values = {};
  function encode(v) {
    switch (typeof v) {
    case 'number': return isFinite(v) ? v : String(v);
    case 'string': return v.length > config.maxText ? v.substring(0, config.maxText) : v;
    case 'boolean': return v;
    case 'undefined': return null;
    default:
      if (v === null) return null;
      try { v = String(v); } catch (e) { return null; }
      return v.length > config.maxText ? v.substring(0, config.maxText) : v;
    }
  }
  function send(m) {
    var text;
    try { text = stringify(m); } catch (e) { return; }
    if (text.length <= config.maxCall) dispatch.call(doc, new Custom('tarnwick-call', {detail: text}));
  }
  config.functions.forEach(function (name) {
    window[name] = function () {
      var args = [];
      for (var i = 0; i < arguments.length && i < config.maxArgs; ++i) args.push(encode(arguments[i]));
      send(['c', name, args]);
    };
  });
  config.getters.concat(config.setters).forEach(function (name) {
    if (Object.getOwnPropertyDescriptor(window, name)) return;
    Object.defineProperty(window, name, {
      get: function () { return values[name]; },
      set: function (v) {
        if (config.setters.indexOf(name) < 0) return;
        values[name] = v;
        send(['s', name, encode(v)]);
      }
    });
  });
  listen.call(doc, 'tarnwick-values', function (e) {
    if (typeof e.detail !== 'string' || e.detail.length > config.maxCall) return;
    var v;
    try { v = parse(e.detail); } catch (x) { return; }
    config.getters.forEach(function (name) { if (v && v.hasOwnProperty(name)) values[name] = v[name]; });
  });
  dispatch.call(doc, new Custom('tarnwick-hello'));
})();
)JS";

// The bindings' world. %1 is qwebchannel.js, %2 the names and limits as JSON.
const char kShim[] = R"JS(
(function () {
  'use strict';
  if (window.__tarnwickBindings) return;
  window.__tarnwickBindings = true;
%1
  var config = %2;
  var queue = [], head = 0, bridge = null, timer = 0, last = -Infinity, values = null;
  // This document's name with the program: the program sends the values for one document,
  // and the channel may hand them to the next one of the main frame.
  var documentId = Array.prototype.map.call(crypto.getRandomValues(new Uint32Array(4)), function (n) {
    return n.toString(16);
  }).join('-');
  function fits(v) {
    switch (typeof v) {
    case 'number': case 'boolean': return true;
    case 'string': return v.length <= config.maxText;
    default: return v === null;
    }
  }
  function checked(text) {
    if (typeof text !== 'string' || text.length > config.maxCall) return null;
    var m;
    try { m = JSON.parse(text); } catch (e) { return null; }
    if (!Array.isArray(m) || m.length !== 3) return null;
    if (m[0] === 'c') {
      if (config.functions.indexOf(m[1]) < 0 || !Array.isArray(m[2]) || m[2].length > config.maxArgs ||
          !m[2].every(fits))
        return null;
    } else if (m[0] !== 's' || config.setters.indexOf(m[1]) < 0 || !fits(m[2])) {
      return null;
    }
    return {message: m, size: text.length};
  }
  function flush() {
    timer = 0;
    last = performance.now();
    var calls = 0, size = 0;
    while (head < queue.length && calls < config.callsPerTick &&
           (calls === 0 || size + queue[head].size <= config.textPerTick)) {
      var m = queue[head].message;
      size += queue[head].size;
      queue[head++] = null;
      ++calls;
      if (m[0] === 'c') bridge.call(documentId, m[1], m[2]); else bridge.set(documentId, m[1], m[2]);
    }
    if (head > 1024 && head * 2 > queue.length) { queue = queue.slice(head); head = 0; }
    schedule();
  }
  function schedule() {
    if (!bridge || timer || head >= queue.length) return;
    timer = setTimeout(flush, Math.max(0, last + config.tickMs - performance.now()));
  }
  document.addEventListener('tarnwick-call', function (e) {
    var call = checked(e.detail);
    if (!call) return;
    queue.push(call);
    schedule();
  }, true);
  function hand() {
    if (values !== null)
      document.dispatchEvent(new CustomEvent('tarnwick-values', {detail: JSON.stringify(values)}));
  }
  function merge(v) {
    values = values || {};
    for (var k in v) values[k] = v[k];
    hand();
  }
  document.addEventListener('tarnwick-hello', hand, true);
  var tries = 0;
  function start() {
    if (!(window.qt && qt.webChannelTransport)) {
      if (++tries < 1000) setTimeout(start, 5);
      return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      var b = channel.objects.tarnwick;
      b.valuesChanged.connect(function (id, v) { if (id === documentId) merge(v); });
      b.hello(documentId, location.origin);
      bridge = b;
      schedule();
    });
  }
  start();
})();
)JS";

struct EngineState {
    QVariantMap values;                 // the getters' last values
    std::vector<CPageBridge*> bridges;  // live bridges, told when a value changes
    QWebEngineProfile* profile = nullptr;
};

EngineState& State()
{
    static EngineState state;
    return state;
}

QString SchemeOf(const QUrl& url)
{
    return url.scheme().isEmpty() ? QStringLiteral("(no scheme)") : url.scheme().left(16);
}

bool IsWebUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

JsArgument ToArgument(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return JsArgument::Null();
    case QMetaType::Bool:
        return JsArgument::Boolean(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return JsArgument::Number(value.toDouble());
    default:
        break;
    }
    QString text = value.toString().left(kMaxTextUnits);
    return JsArgument::String(std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), text.size()));
}

QVariant ToVariant(const JsArgument& value)
{
    switch (value.kind) {
    case JsArgument::Kind::Undefined:
        return {};
    case JsArgument::Kind::Null:
        return QVariant::fromValue(nullptr);
    case JsArgument::Kind::Boolean:
        return value.number != 0;
    case JsArgument::Kind::Number:
        return value.number;
    case JsArgument::Kind::String:
        return QString::fromUtf16(value.text.data(), static_cast<qsizetype>(value.text.size()));
    }
    return {};
}

// Asks every getter again after a page's call (or when a page's document names itself), and
// tells the pages that may hear it what changed; `echo` (may be null) hears the values even
// when nothing changed.
void RefreshValues(CPageBridge* echo = nullptr)
{
    EngineState& state = State();
    bool changed = false;
    for (const std::string& name : BoundNames(BindingKind::Getter)) {
        JsArgument result;
        Invoke(BindingKind::Getter, name, {}, &result);
        QVariant value = ToVariant(result);
        QString key = QString::fromStdString(name);
        if (!state.values.contains(key) || state.values.value(key) != value) {
            state.values.insert(key, value);
            changed = true;
        }
    }
    for (CPageBridge* bridge : state.bridges)
        if (changed || bridge == echo)
            bridge->SendValues(state.values);
}

QJsonArray ToJsonArray(const std::vector<std::string>& names)
{
    QJsonArray array;
    for (const std::string& name : names)
        array.append(QString::fromStdString(name));
    return array;
}

QString ChannelScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The names and limits both scripts read.
QString ScriptConfig()
{
    QJsonObject config;
    config.insert(QStringLiteral("functions"), ToJsonArray(BoundNames(BindingKind::Function)));
    config.insert(QStringLiteral("getters"), ToJsonArray(BoundNames(BindingKind::Getter)));
    config.insert(QStringLiteral("setters"), ToJsonArray(BoundNames(BindingKind::Setter)));
    config.insert(QStringLiteral("maxArgs"), kMaxArguments);
    config.insert(QStringLiteral("maxText"), kMaxTextUnits);
    config.insert(QStringLiteral("maxCall"), kMaxCallText);
    config.insert(QStringLiteral("callsPerTick"), kCallsPerTick);
    config.insert(QStringLiteral("textPerTick"), kTextPerTick);
    config.insert(QStringLiteral("tickMs"), kTickMs);
    return QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact));
}

QWebEngineScript MakeScript(const char* name, const QString& source, quint32 world)
{
    QWebEngineScript script;
    script.setName(QString::fromLatin1(name));
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(false);
    return script;
}

QWebEngineProfile* Profile()
{
    EngineState& state = State();
    if (!state.profile) {
        // Off the record: cookies, cache and storage stay in memory and end with the program.
        state.profile = new QWebEngineProfile(qApp);
        state.profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        QObject::connect(qApp, &QObject::destroyed, [] { State().profile = nullptr; });
    }
    return state.profile;
}

// What a page asks for that is answered without showing anything. Each is logged once a
// page.
enum class Refusal { Dialog, LeaveQuestion, Chooser, Request, Count };

const char* RefusalLine(Refusal refusal)
{
    switch (refusal) {
    case Refusal::Dialog:
        return "web view: a page's dialog (alert, confirm or prompt) is not shown";
    case Refusal::LeaveQuestion:
        return "web view: a page's question whether to leave it is not shown; the page is left";
    case Refusal::Chooser:
        return "web view: a page's chooser (of files or a colour) is not shown; nothing is chosen";
    case Refusal::Request:
    case Refusal::Count:
        break;
    }
    return "web view: a page's request (a permission, access to files, a protocol handler, storage "
           "or a client certificate) is refused";
}

// The question the engine asks, through javaScriptConfirm, before a page whose script wants to
// keep the user is left (beforeunload), as the engine words it.
QString LeavePageQuestion()
{
    return QCoreApplication::translate("QWebEnginePage",
                                       "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

class CWebPage : public QWebEnginePage {
public:
    explicit CWebPage(QObject* parent) : QWebEnginePage(Profile(), parent)
    {
        connect(this, &QWebEnginePage::loadStarted, this, [this] { m_logged.fill(false); });
        // What the engine would leave waiting for the program's answer is refused at once.
        // (Authentication, certificate errors, new windows, full screen, downloads and
        // printing are refused by the engine itself when nobody answers.)
        connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
            setFeaturePermission(origin, feature, PermissionDeniedByUser);
            Refuse(Refusal::Request);
        });
        const auto reject = [this](auto request) {
            request.reject();
            Refuse(Refusal::Request);
        };
        connect(this, &QWebEnginePage::fileSystemAccessRequested, this, reject);
        connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this, reject);
        connect(this, &QWebEnginePage::quotaRequested, this, reject);
        connect(this, &QWebEnginePage::selectClientCertificate, this,
                [this](QWebEngineClientCertificateSelection selection) {
                    selection.selectNone();
                    Refuse(Refusal::Request);
                });
    }

    // Logs the refusal, once a page.
    void Refuse(Refusal refusal)
    {
        bool& logged = m_logged[static_cast<std::size_t>(refusal)];
        if (logged)
            return;
        logged = true;
        Skarn::Logger::Instance().LogMsg(RefusalLine(refusal));
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (IsWebUrl(url))
            return true;
        // Frames may start empty; nothing else but the web is loaded.
        if (!isMainFrame && url.scheme() == QLatin1String("about"))
            return true;
        Skarn::Logger::Instance().LogFormat("web view: a page's \"%s:\" address is not loaded",
                                            SchemeOf(url).toUtf8().constData());
        return false;
    }

    // A page's dialogs and choosers are not shown: a dialog's own loop would run the
    // program's events under it (a page closed under its dialog), and a page can ask for them
    // without end. alert returns at once, confirm and prompt answer as cancelled, a chooser
    // chooses nothing. The question whether to leave a page is answered "leave": the program
    // shows the pages it wants, whatever a page's script would rather.
    void javaScriptAlert(const QUrl&, const QString&) override { Refuse(Refusal::Dialog); }
    bool javaScriptConfirm(const QUrl&, const QString& text) override
    {
        if (text == LeavePageQuestion()) {
            Refuse(Refusal::LeaveQuestion);
            return true;  // a page that asks this itself is answered yes: it asked only itself
        }
        Refuse(Refusal::Dialog);
        return false;
    }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override
    {
        Refuse(Refusal::Dialog);
        return false;
    }
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override
    {
        Refuse(Refusal::Chooser);
        return {};
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    std::array<bool, static_cast<std::size_t>(Refusal::Count)> m_logged{};
};

// The view of a page. For a page's colour input the engine's view opens a dialog of its own
// (a QColorDialog, a window child of the view, opened window-modal without a loop of its
// own), which no call of the page reaches: every dialog window the view gets is made
// modeless and kept off the screen, none of the desktop's is used for it, and it is
// answered "cancelled" when the loop next turns. Nothing of it is seen, nothing else is
// blocked, and the page's colour stays as it was.
class CPageView : public QWebEngineView {
public:
    explicit CPageView(QWidget* parent) : QWebEngineView(parent) {}
    ~CPageView() override { AllowNativeDialogs(); }

    void SetPage(CWebPage* page)
    {
        m_page = page;
        setPage(page);
    }

protected:
    void childEvent(QChildEvent* event) override
    {
        // The child is still being made: its window flags are set, its class is not yet.
        if (event->added() && event->child()->isWidgetType()) {
            auto* child = static_cast<QWidget*>(event->child());
            const Qt::WindowType type = child->windowType();
            if (type == Qt::Dialog || type == Qt::Sheet) {
                child->installEventFilter(this);
                // A dialog of the desktop's (a colour dialog of GTK's, say) would be shown
                // by the desktop, where it cannot be kept off the screen: none is used while
                // the engine makes and opens this one.
                if (!QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs)) {
                    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
                    m_nativeDialogsOff = true;
                    QMetaObject::invokeMethod(this, [this] { AllowNativeDialogs(); }, Qt::QueuedConnection);
                }
            }
        }
        QWebEngineView::childEvent(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            // Sent just before the window would be shown, after the dialog chose not to be
            // one of the desktop's.
            AllowNativeDialogs();
            auto* dialog = static_cast<QWidget*>(watched);
            // Modeless: a window kept off the screen enters the modal windows' list without
            // its window being shown, and a colour dialog that is hidden takes its off-screen
            // mark away first, so its window would never leave that list (the lobby's frame
            // blocked, and a dangling window there once the dialog is gone).
            dialog->setWindowModality(Qt::NonModal);
            dialog->setAttribute(Qt::WA_DontShowOnScreen);
            QMetaObject::invokeMethod(
                dialog,
                [dialog] {
                    if (auto* asked = qobject_cast<QDialog*>(dialog))
                        asked->reject();
                    else
                        dialog->hide();
                },
                Qt::QueuedConnection);
            if (m_page)
                m_page->Refuse(Refusal::Chooser);
        }
        return QWebEngineView::eventFilter(watched, event);
    }

private:
    void AllowNativeDialogs()
    {
        if (m_nativeDialogsOff)
            QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
        m_nativeDialogsOff = false;
    }

    QPointer<CWebPage> m_page;
    bool m_nativeDialogsOff = false;
};

class CEngineView : public IWebView {
public:
    explicit CEngineView(QWidget* parent) : m_view(new CPageView(parent))
    {
        MakePage();
        if (parent) {
            // Above the 3D engine's own window, which a painted widget would lie under.
            m_view->setAttribute(Qt::WA_NativeWindow);
        } else {
            m_view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        }
        m_view->hide();
    }

    // The view goes when the program's loop next runs, never under a call that is still
    // running on it; until then its page is answered no more.
    ~CEngineView() override
    {
        if (!m_view)
            return;  // gone with its parent window
        m_bridge->Close();
        m_view->hide();
        if (QCoreApplication::instance())
            m_view->deleteLater();
    }

    void Load(const std::string& utf8Url) override
    {
        QUrl url(QString::fromStdString(utf8Url), QUrl::StrictMode);
        if (!IsWebUrl(url)) {
            Skarn::Logger::Instance().LogFormat("web view: a \"%s:\" address is not loaded", SchemeOf(url).toUtf8().constData());
            return;
        }
        // Into a page of its own: whatever the page shown now does (asks before it is left,
        // goes on navigating with the user's clicks, runs a script that never ends), it has
        // no say in the program's navigation.
        if (m_loaded)
            MakePage();
        m_loaded = true;
        // Each page is loaded once: it gets its scripts here, with the bindings made so far.
        InstallScripts();
        m_page->load(url);
    }

    void SetBounds(const RECT& rect) override
    {
        m_view->setGeometry(rect.left, rect.top, std::max<LONG>(rect.right - rect.left, 1),
                            std::max<LONG>(rect.bottom - rect.top, 1));
    }

    void SetVisible(bool visible) override
    {
        m_view->setVisible(visible);
        if (visible)
            m_view->raise();
    }

    void SetBackground(COLORREF color) override
    {
        m_background = QColor(GetRValue(color), GetGValue(color), GetBValue(color));
        m_page->setBackgroundColor(m_background);
    }

private:
    // A new page in the view, with its bridge and channel; the page before (if any) answers
    // nothing more and goes when the loop next turns, never under a call still running on it.
    void MakePage()
    {
        CWebPage* const former = m_page;
        CPageBridge* const formerBridge = m_bridge;
        m_page = new CWebPage(m_view);
        m_bridge = new CPageBridge(m_page);
        m_channel = new QWebChannel(m_page);
        m_channel->registerObject(QStringLiteral("tarnwick"), m_bridge);
        // In the bindings' world only: the page's own scripts never see the channel.
        m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
        if (m_background.isValid())
            m_page->setBackgroundColor(m_background);
        if (former != nullptr) {
            formerBridge->Close();
            former->setParent(nullptr);  // the view would delete a page of its own at once
        }
        m_view->SetPage(m_page);
        if (former != nullptr)
            former->deleteLater();
    }

    void InstallScripts()
    {
        static const QString channel = ChannelScript();
        const QString config = ScriptConfig();
        QWebEngineScriptCollection& scripts = m_page->scripts();
        // One pass over each template, so that no "%n" inside the inserted texts is filled.
        scripts.insert(MakeScript(kScriptName, QString::fromLatin1(kShim).arg(channel, config),
                                  QWebEngineScript::ApplicationWorld));
        scripts.insert(MakeScript(kPageScriptName, QString::fromLatin1(kPageShim).arg(config),
                                  QWebEngineScript::MainWorld));
    }

    QPointer<CPageView> m_view;
    CWebPage* m_page = nullptr;
    CPageBridge* m_bridge = nullptr;
    QWebChannel* m_channel = nullptr;
    QColor m_background;  // invalid until the program sets one
    bool m_loaded = false;  // the page has been given an address
};

}  // namespace

CPageBridge::CPageBridge(QWebEnginePage* page) : QObject(page), m_page(page)
{
    State().bridges.push_back(this);
}

CPageBridge::~CPageBridge()
{
    auto& bridges = State().bridges;
    bridges.erase(std::remove(bridges.begin(), bridges.end(), this), bridges.end());
}

void CPageBridge::Close()
{
    m_closed = true;
}

bool CPageBridge::MayAnswer() const
{
    return !m_closed && IsBindingOrigin(m_page->url().toString(QUrl::FullyEncoded).toStdString());
}

void CPageBridge::hello(const QString& document, const QString& origin)
{
    // The id is the bindings' script's own (a few dozen characters); the origin is the
    // document's, as its script reads it out of the page's reach.
    if (m_closed || document.isEmpty() || document.size() > 64 || !MayAnswer() ||
        OriginOf(origin.left(2048).toStdString()) != OriginOf(m_page->url().toString(QUrl::FullyEncoded).toStdString()))
        return;
    m_document = document;
    RefreshValues(this);
}

bool CPageBridge::Answers(const QString& document, const QString& name)
{
    if (m_closed)
        return false;
    if (MayAnswer() && document == m_document) {
        m_refusedUrl.clear();
        return true;
    }
    // One line for each address, naming only its origin: the address may carry a token.
    const QUrl url = m_page->url();
    if (url != m_refusedUrl) {
        m_refusedUrl = url;
        std::string origin = OriginOf(url.toString(QUrl::FullyEncoded).toStdString());
        Skarn::Logger::Instance().LogUtf8("web view: a page of " +
                                          (origin.empty() ? SchemeOf(url).toStdString() + ":" : origin) +
                                          " called \"" + name.left(64).toStdString() +
                                          "\"; only the platform's own pages are answered");
    }
    return false;
}

void CPageBridge::call(const QString& document, const QString& name, const QVariantList& arguments)
{
    if (!Answers(document, name))
        return;
    std::vector<JsArgument> converted;
    for (const QVariant& argument : arguments.mid(0, kMaxArguments))
        converted.push_back(ToArgument(argument));
    if (Invoke(BindingKind::Function, name.toStdString(), std::move(converted)))
        RefreshValues();
}

void CPageBridge::set(const QString& document, const QString& name, const QVariant& value)
{
    if (!Answers(document, name))
        return;
    // The page hears the program's value back even when it did not change (a page that
    // wrote NaN reads the number the setter kept).
    if (Invoke(BindingKind::Setter, name.toStdString(), {ToArgument(value)}))
        RefreshValues(this);
}

void CPageBridge::SendValues(const QVariantMap& values)
{
    if (!m_document.isEmpty() && MayAnswer())
        emit valuesChanged(m_document, values);
}

}  // namespace wke::engine

extern "C" __attribute__((visibility("default"))) wke::IWebView* WkeCreateView(HWND parent)
{
    if (!win32::HasGuiApplication())
        return nullptr;
    // Before the engine makes its first view: the views draw in software, with no OpenGL
    // context of their own beside the 3D engine's.
    static const bool software = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    (void)software;
    return new wke::engine::CEngineView(win32::FrameWidgetFromHandle(parent));
}
