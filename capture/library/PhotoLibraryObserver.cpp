/*
 * Relays library changes as a signal by way of the application object's event queue. The library's
 * callback runs first and copies the identifiers, then a queued call emits the signal if the
 * observer still exists.
 */
#include "library/PhotoLibraryObserver.h"

#include "photos/PhotoLibrary.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace lumo {
namespace {

QStringList toList(const std::vector<std::string>& identifiers) {
    QStringList list;
    for (const auto& identifier : identifiers)
        list << QString::fromStdString(identifier);
    return list;
}

}  // namespace

PhotoLibraryObserver::PhotoLibraryObserver(std::shared_ptr<PhotoLibrary> library, QObject* parent)
    : QObject(parent), m_library(std::move(library)) {
    if (!m_library)
        return;
    QPointer<PhotoLibraryObserver> self(this);
    m_token = m_library->addChangeObserver([self](const PhotoLibraryChange& change) {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;
        // The lists are converted here, before queuing, so the later call owns its data and needs
        // nothing from the change. A QPointer stands in for this because the observer may be
        // destroyed while the call waits.
        QMetaObject::invokeMethod(
            application,
            [self, inserted = toList(change.inserted), deleted = toList(change.deleted),
             changed = toList(change.changed)] {
                if (self)
                    emit self->libraryChanged(inserted, deleted, changed);
            },
            Qt::QueuedConnection);
    });
}

PhotoLibraryObserver::~PhotoLibraryObserver() {
    if (m_library)
        m_library->removeChangeObserver(m_token);
}

}  // namespace lumo
