// The object a page's script talks to through QWebChannel: the page's calls of bound
// functions and writes of bound properties arrive here, and the values of the bound
// getters go out from here. Only while the page's current address has one of the
// platform's origins (wke::IsBindingOrigin, checked at every call) is anything answered.
// Internal to the engine.
#pragma once

#include <QObject>
#include <QUrl>
#include <QVariant>

class QWebEnginePage;

namespace wke::engine {

class CPageBridge : public QObject {
    Q_OBJECT
    // The values of the bound getters, read by the page when its channel comes up.
    Q_PROPERTY(QVariantMap values READ Values NOTIFY valuesChanged)

public:
    explicit CPageBridge(QWebEnginePage* page);
    ~CPageBridge() override;

    // From now on nothing is answered (the view is going).
    void Close();
    // True while the page may be answered.
    bool MayAnswer() const;

    // A page called the bound function `name`.
    Q_INVOKABLE void call(const QString& name, const QVariantList& arguments);
    // A page wrote the bound property `name`.
    Q_INVOKABLE void set(const QString& name, const QVariant& value);

    // The getters' values; none for a page that may not be answered.
    QVariantMap Values() const;

signals:
    void valuesChanged(const QVariantMap& values);

private:
    // True when the page may be answered; else logs, once a document, and false.
    bool Answers(const QString& name);

    QWebEnginePage* m_page;
    bool m_closed = false;
    QUrl m_refusedUrl;
};

}  // namespace wke::engine
