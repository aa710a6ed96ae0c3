#include "volume/KeyVolumeSource.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <algorithm>

namespace lumo {

KeyVolumeSource::KeyVolumeSource(float initialVolume, QObject* parent)
    : QObject(parent), m_volume(std::clamp(initialVolume, 0.0f, 1.0f)) {}

KeyVolumeSource::~KeyVolumeSource() {
    stopObserving();
}

void KeyVolumeSource::setOutputVolume(float volume) {
    changeVolume(std::clamp(volume, 0.0f, 1.0f));
}

void KeyVolumeSource::startObserving(Observer observer) {
    m_observer = std::move(observer);
    if (!m_filterInstalled) {
        if (QCoreApplication* application = QCoreApplication::instance()) {
            application->installEventFilter(this);
            m_filterInstalled = true;
        }
    }
}

void KeyVolumeSource::stopObserving() {
    m_observer = nullptr;
    if (m_filterInstalled) {
        if (QCoreApplication* application = QCoreApplication::instance())
            application->removeEventFilter(this);
        m_filterInstalled = false;
    }
}

bool KeyVolumeSource::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_VolumeUp && key != Qt::Key_VolumeDown)
        return QObject::eventFilter(watched, event);
    // A key event is handed on from the window to the item with focus, and
    // the filter sees every hand-over: only the window's copy of a press
    // counts. Releases are swallowed so that no one else takes the key.
    if (event->type() == QEvent::KeyPress && qobject_cast<QWindow*>(watched) && m_observer)
        changeVolume(std::clamp(m_volume + (key == Qt::Key_VolumeUp ? kStep : -kStep), 0.0f, 1.0f));
    return m_observer != nullptr;
}

void KeyVolumeSource::changeVolume(float volume) {
    const float old = m_volume;
    m_volume = volume;
    // Like the system's volume, an unchanged value is not reported: a press
    // at either end of the scale goes unseen.
    if (volume != old && m_observer) {
        const Observer observer = m_observer;
        observer(volume, old);
    }
}

}  // namespace lumo
