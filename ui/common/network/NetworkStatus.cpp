/*
 * Keeps the latest path report as one flag: startMonitoring() takes a monitor from the factory, or
 * a default one, and applyPath() stores its reports and signals only a change.
 */
#include "network/NetworkStatus.h"

namespace lumo {

NetworkStatus::NetworkStatus(QObject* parent) : NetworkStatus(MonitorFactory(), parent) {}

NetworkStatus::NetworkStatus(MonitorFactory factory, QObject* parent) : QObject(parent), m_factory(std::move(factory)) {
    startMonitoring();
}

NetworkStatus::~NetworkStatus() = default;

void NetworkStatus::startMonitoring() {
    m_monitor = m_factory ? m_factory() : std::make_unique<NetworkPathMonitor>();
    if (!m_monitor)
        return;
    // Connected before start(), so that a report sent from within start() is not lost.
    connect(m_monitor.get(), &NetworkPathMonitor::pathUpdated, this, &NetworkStatus::applyPath, Qt::QueuedConnection);
    m_monitor->start();
}

void NetworkStatus::applyPath(bool satisfied) {
    if (satisfied == m_isConnected)
        return;
    m_isConnected = satisfied;
    emit isConnectedChanged(m_isConnected);
}

}  // namespace lumo
