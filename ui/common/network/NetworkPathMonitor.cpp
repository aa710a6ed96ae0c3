/*
 * Reports whether a usable network path exists, from one of two sources chosen in start(): Qt's
 * network information backend, which signals its changes, or a timer that looks at the interfaces
 * again. Either way the answer leaves through pathUpdated. The last answer is not kept here, so
 * equal values can follow each other and a receiver has to compare.
 */
#include "network/NetworkPathMonitor.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QNetworkInterface>

namespace lumo {
namespace {

// Loads the default backend once per process; later calls reuse it.
QNetworkInformation* networkInformation() {
    // The result is kept for the life of the process, so the first call must come after the
    // application object exists: without one, false is stored and monitors poll from then on.
    static const bool loaded = QCoreApplication::instance() && QNetworkInformation::loadDefaultBackend();
    return loaded ? QNetworkInformation::instance() : nullptr;
}

// Unknown counts as no path, the same as Disconnected.
bool isUsable(QNetworkInformation::Reachability reachability) {
    switch (reachability) {
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online: return true;
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Unknown: break;
    }
    return false;
}

}  // namespace

NetworkPathMonitor::NetworkPathMonitor(QObject* parent) : QObject(parent) {
    m_pollTimer.setInterval(kInterfacePollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &NetworkPathMonitor::report);
}

NetworkPathMonitor::~NetworkPathMonitor() = default;

bool NetworkPathMonitor::interfacesHaveUsablePath() {
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        if (flags.testFlag(QNetworkInterface::IsLoopBack) || !flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::IsRunning))
            continue;
        if (!interface.addressEntries().isEmpty())
            return true;
    }
    return false;
}

bool NetworkPathMonitor::currentPathSatisfied() const {
    if (m_usesNetworkInformation) {
        // A null instance falls through to the interfaces, so there is an answer even when the
        // backend is gone.
        if (QNetworkInformation* information = QNetworkInformation::instance())
            return isUsable(information->reachability());
    }
    return interfacesHaveUsablePath();
}

void NetworkPathMonitor::start() {
    // A second start would connect the signal again and report every change twice.
    if (m_started)
        return;
    m_started = true;
    if (QNetworkInformation* information = networkInformation()) {
        m_usesNetworkInformation = true;
        connect(information, &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability reachability) { emit pathUpdated(isUsable(reachability)); });
    } else {
        // The first timeout comes only after a full interval; the queued report below covers the
        // time until then.
        m_pollTimer.start();
    }
    // The first report follows the start, as the system's monitors do.
    QMetaObject::invokeMethod(this, &NetworkPathMonitor::report, Qt::QueuedConnection);
}

void NetworkPathMonitor::report() {
    emit pathUpdated(currentPathSatisfied());
}

}  // namespace lumo
