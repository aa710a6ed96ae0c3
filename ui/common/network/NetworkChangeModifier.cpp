/*
 * Passes on the state of a NetworkStatus it owns as change reports: the status signals, the value
 * is compared with the last one reported, then the action runs and networkStatusChanged() follows.
 */
#include "network/NetworkChangeModifier.h"

namespace lumo {

NetworkChangeModifier::NetworkChangeModifier(QObject* parent)
    : NetworkChangeModifier(NetworkStatus::MonitorFactory(), Action(), parent) {}

NetworkChangeModifier::NetworkChangeModifier(NetworkStatus::MonitorFactory factory, Action action, QObject* parent)
    : QObject(parent), m_networkStatus(new NetworkStatus(std::move(factory), this)), m_action(std::move(action)),
      m_lastValue(m_networkStatus->isConnected()) {
    connect(m_networkStatus, &NetworkStatus::isConnectedChanged, this, &NetworkChangeModifier::statusUpdated);
}

void NetworkChangeModifier::statusUpdated() {
    const bool value = m_networkStatus->isConnected();
    if (value == m_lastValue)
        return;
    // Stored before the action and the signal, so that isConnected() already gives the new value
    // inside both.
    m_lastValue = value;
    if (m_action)
        m_action(value);
    emit networkStatusChanged(value);
}

}  // namespace lumo
