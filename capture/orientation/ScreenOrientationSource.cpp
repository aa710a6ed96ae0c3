/*
 * Turns the primary screen's orientationChanged signal into calls of the observer, with one stored
 * connection as its only state.
 */
#include "orientation/ScreenOrientationSource.h"

#include "system/DeviceRotationViewModifier.h"

#include <QGuiApplication>
#include <QScreen>

namespace lumo {

ScreenOrientationSource::~ScreenOrientationSource() {
    removeObserver();
}

DeviceOrientation ScreenOrientationSource::orientation() const {
    return DeviceRotationViewModifier::currentOrientation();
}

void ScreenOrientationSource::setObserver(Observer observer) {
    // Dropped before the checks below, so the old observer is gone even when no new connection can
    // be made.
    removeObserver();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    m_connection = QObject::connect(screen, &QScreen::orientationChanged, screen,
                                    [observer = std::move(observer)](Qt::ScreenOrientation) { observer(); });
}

void ScreenOrientationSource::removeObserver() {
    // Disconnecting an empty connection does nothing, so this may run with no observer set.
    QObject::disconnect(m_connection);
    m_connection = {};
}

}  // namespace lumo
