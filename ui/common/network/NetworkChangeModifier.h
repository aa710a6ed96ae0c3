#pragma once

#include "network/NetworkStatus.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace lumo {

// Gives a view its own NetworkStatus (made with the modifier, kept for its
// life) and reports every change of the connected state: the action and
// networkStatusChanged() get the new value. The initial false of a fresh
// status is no change.
//
// QML: `NetworkChangeModifier { onNetworkStatusChanged: (connected) => ... }`.
class NetworkChangeModifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY networkStatusChanged)
public:
    using Action = std::function<void(bool isConnected)>;

    explicit NetworkChangeModifier(QObject* parent = nullptr);
    explicit NetworkChangeModifier(NetworkStatus::MonitorFactory factory, Action action = {}, QObject* parent = nullptr);

    void setAction(Action action) { m_action = std::move(action); }
    NetworkStatus* networkStatus() const { return m_networkStatus; }
    bool isConnected() const { return m_lastValue; }

signals:
    void networkStatusChanged(bool isConnected);

private:
    void statusUpdated();

    NetworkStatus* m_networkStatus;
    Action m_action;
    bool m_lastValue = false;
};

}  // namespace lumo
