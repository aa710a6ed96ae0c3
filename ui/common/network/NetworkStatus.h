#pragma once

#include "network/NetworkPathMonitor.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace lumo {

// Whether the device has a usable network path now. Starts monitoring when
// made; `isConnected` is false until the monitor's first report and is then
// set on the GUI thread at every report (notified when it changes).
class NetworkStatus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
public:
    using MonitorFactory = std::function<std::unique_ptr<NetworkPathMonitor>()>;

    explicit NetworkStatus(QObject* parent = nullptr);
    // With monitors from `factory` (tests give monitors they drive).
    explicit NetworkStatus(MonitorFactory factory, QObject* parent = nullptr);
    ~NetworkStatus() override;

    bool isConnected() const { return m_isConnected; }
    NetworkPathMonitor* monitor() const { return m_monitor.get(); }

    // Makes a new monitor (the one before is released) and starts it; its
    // reports reach this object through the GUI thread's event loop.
    Q_INVOKABLE void startMonitoring();

signals:
    void isConnectedChanged(bool isConnected);

private:
    void applyPath(bool satisfied);

    MonitorFactory m_factory;
    std::unique_ptr<NetworkPathMonitor> m_monitor;
    bool m_isConnected = false;
};

}  // namespace lumo
