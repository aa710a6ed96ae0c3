/*
 * Connects the orientation manager to the toolkit's listeners: a provider callback answers
 * queries, and a notification is posted on changes. The constructor installs the provider and
 * makes both connections before it starts the manager, so a change signalled by the start itself
 * already reaches the listeners.
 */
#include "orientation/DeviceRotationFeed.h"

#include "orientation/DeviceOrientationManager.h"
#include "system/DeviceRotationViewModifier.h"
#include "system/NotificationCenter.h"
#include "system/NotificationName.h"

#include <QGuiApplication>
#include <QScreen>

namespace lumo {
namespace {

DeviceOrientation screenOrientation() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            return DeviceRotationViewModifier::orientationOf(screen->orientation());
    }
    return DeviceOrientation::unknown;
}

}  // namespace

DeviceRotationFeed::DeviceRotationFeed(DeviceOrientationManager& manager, QObject* parent)
    : QObject(parent), m_manager(&manager) {
    // The provider is installed through a static call and captures no `this`; once the manager is
    // destroyed the pointer reads null and the screen answers instead.
    QPointer<DeviceOrientationManager> watched(&manager);
    DeviceRotationViewModifier::setOrientationProvider([watched] {
        // A manager that follows but still holds `unknown` has no pose to give yet, so the
        // screen's orientation stands in for it.
        if (watched && (watched->isMonitoring() || watched->isObservingNotifications()) &&
            watched->currentOrientation() != DeviceOrientation::unknown)
            return watched->currentOrientation();
        return screenOrientation();
    });
    connect(&manager, &DeviceOrientationManager::currentOrientationChanged, this, [this](DeviceOrientation) {
        if (follows())
            NotificationCenter::defaultCenter().post(QLatin1String(NotificationName::deviceOrientationDidChange));
    });
    // Started again after the stop has run to its end.
    connect(
        &manager, &DeviceOrientationManager::isMonitoringChanged, this,
        [this](bool monitoring) {
            // This runs a turn later than the signal, so the state is tested afresh: the manager
            // may be gone or started again by then.
            if (!monitoring && m_manager && !m_manager->isMonitoring())
                m_manager->startMonitoring();
        },
        Qt::QueuedConnection);
    manager.startMonitoring();
}

DeviceRotationFeed::~DeviceRotationFeed() {
    DeviceRotationViewModifier::setOrientationProvider({});
}

bool DeviceRotationFeed::follows() const {
    return m_manager && (m_manager->isMonitoring() || m_manager->isObservingNotifications());
}

}  // namespace lumo
