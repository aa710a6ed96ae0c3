#include "volume/VolumeKeyFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

namespace lumo {

VolumeKeyFilter::VolumeKeyFilter(Handler handler, QObject* parent) : QObject(parent), m_handler(std::move(handler)) {}

VolumeKeyFilter::~VolumeKeyFilter() {
    uninstall();
}

void VolumeKeyFilter::install() {
    if (m_installed)
        return;
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
        m_installed = true;
    }
}

void VolumeKeyFilter::uninstall() {
    if (!m_installed)
        return;
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
    m_installed = false;
}

bool VolumeKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_VolumeUp && key != Qt::Key_VolumeDown)
        return QObject::eventFilter(watched, event);
    // A key event is handed on from the window to the item with focus, and
    // the filter sees every hand-over: only the window's copy of a press
    // counts. Releases are swallowed too, so that no one else takes the key.
    if (event->type() == QEvent::KeyPress && qobject_cast<QWindow*>(watched) && m_handler)
        m_handler(key == Qt::Key_VolumeUp ? 1 : -1);
    return true;
}

}  // namespace lumo
