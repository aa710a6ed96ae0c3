#pragma once

#include <QObject>
#include <QTimer>

namespace lumo {

// Watches whether the device has a usable network path and reports it
// (pathUpdated) on the thread it lives on: once soon after start(), then on
// every change the system reports.
//
// The source is Qt's network information backend (NetworkManager on Linux):
// a path is usable when the reachability is local, site or online. Where no
// backend loads, the network interfaces are looked at every few seconds
// instead: a path is usable when an interface other than the loopback one is
// up and running with an address.
class NetworkPathMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr int kInterfacePollIntervalMs = 5000;

    explicit NetworkPathMonitor(QObject* parent = nullptr);
    ~NetworkPathMonitor() override;

    virtual void start();
    // Whether a usable path exists now, asked of the current source.
    bool currentPathSatisfied() const;
    bool usesNetworkInformation() const { return m_usesNetworkInformation; }

    static bool interfacesHaveUsablePath();

signals:
    void pathUpdated(bool satisfied);

private:
    void report();

    bool m_started = false;
    bool m_usesNetworkInformation = false;
    QTimer m_pollTimer;
};

}  // namespace lumo
