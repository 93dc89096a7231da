// The object a page's script talks to through QWebChannel: the page's calls of bound
// functions and writes of bound properties arrive here, and the values of the bound
// getters go out from here. Internal to the engine.
#pragma once

#include <QObject>
#include <QVariant>

namespace wke::engine {

class CPageBridge : public QObject {
    Q_OBJECT
    // The values of the bound getters, read by the page when its channel comes up.
    Q_PROPERTY(QVariantMap values READ Values NOTIFY valuesChanged)

public:
    explicit CPageBridge(QObject* parent);
    ~CPageBridge() override;

    // A page called the bound function `name`.
    Q_INVOKABLE void call(const QString& name, const QVariantList& arguments);
    // A page wrote the bound property `name`.
    Q_INVOKABLE void set(const QString& name, const QVariant& value);

    static QVariantMap Values();

signals:
    void valuesChanged(const QVariantMap& values);
};

}  // namespace wke::engine
