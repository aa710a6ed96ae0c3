/*
 * Funnels two triggers, a named notification and the primary screen's orientation change, into
 * deviceRotated(). That handler takes no orientation from either trigger: it asks
 * currentOrientation() afresh, which prefers the provider over the screen, then calls the action
 * and emits rotated(). The provider slot is shared by all instances and guarded by a mutex.
 */
#include "system/DeviceRotationViewModifier.h"

#include "system/NotificationCenter.h"
#include "system/NotificationName.h"

#include <QGuiApplication>
#include <QScreen>

#include <mutex>

namespace lumo {
namespace {

struct ProviderSlot {
    std::mutex mutex;
    DeviceRotationViewModifier::OrientationProvider provider;
};

ProviderSlot& providerSlot() {
    static ProviderSlot slot;
    return slot;
}

}  // namespace

DeviceRotationViewModifier::DeviceRotationViewModifier(QObject* parent) : DeviceRotationViewModifier(Action(), parent) {}

DeviceRotationViewModifier::DeviceRotationViewModifier(Action action, QObject* parent)
    : QObject(parent), m_action(std::move(action)) {
    // With `this` as context the observation ends when the modifier is destroyed, so the lambda
    // never runs on a dead object.
    NotificationCenter::defaultCenter().addObserver(QLatin1String(NotificationName::deviceOrientationDidChange), this,
                                                    [this](const QVariant&) { deviceRotated(); });
    // A bare QCoreApplication has no screens; the notification is then the only trigger.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            connect(screen, &QScreen::orientationChanged, this, &DeviceRotationViewModifier::deviceRotated);
    }
}

DeviceOrientation DeviceRotationViewModifier::orientationOf(Qt::ScreenOrientation orientation) {
    switch (orientation) {
    case Qt::PortraitOrientation: return DeviceOrientation::portrait;
    case Qt::InvertedPortraitOrientation: return DeviceOrientation::portraitUpsideDown;
    case Qt::LandscapeOrientation: return DeviceOrientation::landscapeLeft;
    case Qt::InvertedLandscapeOrientation: return DeviceOrientation::landscapeRight;
    // PrimaryOrientation names no concrete direction, so it ends as unknown.
    case Qt::PrimaryOrientation: break;
    }
    return DeviceOrientation::unknown;
}

DeviceOrientation DeviceRotationViewModifier::currentOrientation() {
    OrientationProvider provider;
    {
        // The provider is copied out and called after the lock is released: the mutex is not
        // recursive, so a provider that called setOrientationProvider() would otherwise deadlock.
        ProviderSlot& slot = providerSlot();
        std::lock_guard lock(slot.mutex);
        provider = slot.provider;
    }
    if (provider)
        return provider();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            return orientationOf(screen->orientation());
    }
    return DeviceOrientation::unknown;
}

void DeviceRotationViewModifier::setOrientationProvider(OrientationProvider provider) {
    ProviderSlot& slot = providerSlot();
    std::lock_guard lock(slot.mutex);
    slot.provider = std::move(provider);
}

void DeviceRotationViewModifier::deviceRotated() {
    const DeviceOrientation orientation = currentOrientation();
    if (m_action)
        m_action(orientation);
    emit rotated(static_cast<int>(orientation));
}

}  // namespace lumo
