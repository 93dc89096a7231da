// The object a page's script talks to through QWebChannel: the page's calls of bound
// functions and writes of bound properties arrive here, and the values of the bound
// getters go out from here. Only while the page's current address has one of the
// platform's origins (wke::IsBindingOrigin, checked at every call) is anything answered,
// and only the document of the main frame that named itself from that origin: the channel
// delivers later than the program sends, to whichever document the main frame holds then.
// Internal to the engine.
#pragma once

#include <QObject>
#include <QUrl>
#include <QVariant>

class QWebEnginePage;

namespace wke::engine {

class CPageBridge : public QObject {
    Q_OBJECT

public:
    explicit CPageBridge(QWebEnginePage* page);
    ~CPageBridge() override;

    // From now on nothing is answered (the view is going).
    void Close();
    // True while the page may be answered.
    bool MayAnswer() const;

    // A document of the main frame, of `origin`, names itself `document` as its channel comes
    // up; it is answered (and hears the getters' values) from now on when its origin is the
    // page's, and the page may be answered.
    Q_INVOKABLE void hello(const QString& document, const QString& origin);
    // The document `document` called the bound function `name`.
    Q_INVOKABLE void call(const QString& document, const QString& name, const QVariantList& arguments);
    // The document `document` wrote the bound property `name`.
    Q_INVOKABLE void set(const QString& document, const QString& name, const QVariant& value);

    // Sends the getters' values to the document answered now, if the page may hear them.
    void SendValues(const QVariantMap& values);

signals:
    // The getters' values, for the document `document` only.
    void valuesChanged(const QString& document, const QVariantMap& values);

private:
    // True when the call of `document` may be answered; else logs, once a document, and false.
    bool Answers(const QString& document, const QString& name);

    QWebEnginePage* m_page;
    bool m_closed = false;
    QString m_document;  // the document answered, named by its script
    QUrl m_refusedUrl;
};

}  // namespace wke::engine
