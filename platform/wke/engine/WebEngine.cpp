#include "platform/wke/engine/WebEngine.h"

#include "platform/skarn/Logger.h"
#include "platform/wke/WebBrowser.h"
#include "platform/wke/Wke.h"
#include "platform/wke/engine/PageBridge.h"
#include "platform/win32/widgets/Dialogs.h"
#include "platform/win32/widgets/FrameWidget.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <vector>

namespace wke::engine {

namespace {

// A page gives at most this many arguments to a call, each text at most this long; more
// is dropped (the bindings read a few short texts).
constexpr int kMaxArguments = 32;
constexpr int kMaxTextUnits = 16384;

const char kScriptName[] = "tarnwick-bindings";

// The page side: the bound functions and properties as globals, calls queued until the
// channel is up, then sent in order. %1 is qwebchannel.js, %2 the function names, %3 the
// getter names, %4 the setter names, %5 the getters' values.
const char kShim[] = R"JS(
(function () {
  'use strict';
  if (window.__tarnwickBindings) return;
  window.__tarnwickBindings = true;
%1
  var functions = %2, getters = %3, setters = %4, values = %5;
  var pending = [], bridge = null;
  function encode(v) {
    switch (typeof v) {
    case 'number': return isFinite(v) ? v : String(v);
    case 'string': return v.length > %6 ? v.substring(0, %6) : v;
    case 'boolean': return v;
    case 'undefined': return null;
    default: return v === null ? null : String(v);
    }
  }
  function deliver(m) {
    if (m[0] === 'c') bridge.call(m[1], m[2]); else bridge.set(m[1], m[2]);
  }
  function send(m) { if (bridge) deliver(m); else pending.push(m); }
  functions.forEach(function (name) {
    window[name] = function () {
      var args = [];
      for (var i = 0; i < arguments.length && i < %7; ++i) args.push(encode(arguments[i]));
      send(['c', name, args]);
    };
  });
  getters.concat(setters).forEach(function (name) {
    if (Object.getOwnPropertyDescriptor(window, name)) return;
    Object.defineProperty(window, name, {
      get: function () { return values[name]; },
      set: function (v) {
        if (setters.indexOf(name) < 0) return;
        values[name] = v;
        send(['s', name, encode(v)]);
      }
    });
  });
  function merge(v) { for (var k in v) values[k] = v[k]; }
  var tries = 0;
  function start() {
    if (!(window.qt && qt.webChannelTransport)) {
      if (++tries < 1000) setTimeout(start, 5);
      return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      var b = channel.objects.tarnwick;
      merge(b.values);
      b.valuesChanged.connect(merge);
      bridge = b;
      pending.forEach(deliver);
      pending = [];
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

// Asks every getter again after a page's call, and tells the pages what changed.
void RefreshValues()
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
    if (changed)
        for (CPageBridge* bridge : state.bridges)
            emit bridge->valuesChanged(state.values);
}

QString ToJsonArray(const std::vector<std::string>& names)
{
    QJsonArray array;
    for (const std::string& name : names)
        array.append(QString::fromStdString(name));
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString ChannelScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString PageScript()
{
    static const QString channel = ChannelScript();
    if (State().values.isEmpty())
        RefreshValues();
    // One pass over the template, so that no "%n" inside the inserted texts is filled.
    const QString values =
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(State().values)).toJson(QJsonDocument::Compact));
    return QString::fromLatin1(kShim).arg(channel, ToJsonArray(BoundNames(BindingKind::Function)),
                                          ToJsonArray(BoundNames(BindingKind::Getter)),
                                          ToJsonArray(BoundNames(BindingKind::Setter)), values,
                                          QString::number(kMaxTextUnits), QString::number(kMaxArguments));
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

class CWebPage : public QWebEnginePage {
public:
    explicit CWebPage(QObject* parent) : QWebEnginePage(Profile(), parent) {}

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

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

class CEngineView : public IWebView {
public:
    explicit CEngineView(QWidget* parent) : m_view(new QWebEngineView(parent))
    {
        m_page = new CWebPage(m_view);
        m_view->setPage(m_page);
        m_bridge = new CPageBridge(m_page);
        m_channel = new QWebChannel(m_page);
        m_channel->registerObject(QStringLiteral("tarnwick"), m_bridge);
        m_page->setWebChannel(m_channel, QWebEngineScript::MainWorld);
        if (parent) {
            // Above the 3D engine's own window, which a painted widget would lie under.
            m_view->setAttribute(Qt::WA_NativeWindow);
        } else {
            m_view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        }
        m_view->hide();
    }

    ~CEngineView() override { delete m_view; }

    void Load(const std::string& utf8Url) override
    {
        QUrl url(QString::fromStdString(utf8Url), QUrl::StrictMode);
        if (!IsWebUrl(url)) {
            Skarn::Logger::Instance().LogFormat("web view: a \"%s:\" address is not loaded", SchemeOf(url).toUtf8().constData());
            return;
        }
        InstallScript();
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
        m_page->setBackgroundColor(QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
    }

private:
    void InstallScript()
    {
        QWebEngineScriptCollection& scripts = m_page->scripts();
        for (const QWebEngineScript& old : scripts.find(QString::fromLatin1(kScriptName)))
            scripts.remove(old);
        QWebEngineScript script;
        script.setName(QString::fromLatin1(kScriptName));
        script.setSourceCode(PageScript());
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        scripts.insert(script);
    }

    QWebEngineView* m_view;
    CWebPage* m_page;
    CPageBridge* m_bridge;
    QWebChannel* m_channel;
};

}  // namespace

CPageBridge::CPageBridge(QObject* parent) : QObject(parent)
{
    State().bridges.push_back(this);
}

CPageBridge::~CPageBridge()
{
    auto& bridges = State().bridges;
    bridges.erase(std::remove(bridges.begin(), bridges.end(), this), bridges.end());
}

void CPageBridge::call(const QString& name, const QVariantList& arguments)
{
    std::vector<JsArgument> converted;
    for (const QVariant& argument : arguments.mid(0, kMaxArguments))
        converted.push_back(ToArgument(argument));
    if (Invoke(BindingKind::Function, name.toStdString(), std::move(converted)))
        RefreshValues();
}

void CPageBridge::set(const QString& name, const QVariant& value)
{
    if (Invoke(BindingKind::Setter, name.toStdString(), {ToArgument(value)}))
        RefreshValues();
}

QVariantMap CPageBridge::Values()
{
    return State().values;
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
