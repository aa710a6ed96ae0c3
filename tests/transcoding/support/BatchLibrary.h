#pragma once
#include "photos/PhotoLibraryAuthorization.h"
#include "support/TemporaryDirectory.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace lumo {
class PhotoLibrary;
class TranscodingListViewModel;
}

namespace lumo::test {

// What a batch list needs around it, in one temporary folder: a photo
// library (the process's shared one and the capture storage's), the
// storage's pending folder and a temporary directory for the conversions.
// Everything is let go of and removed when the object goes.
class BatchLibrary {
public:
    BatchLibrary();
    ~BatchLibrary();
    BatchLibrary(const BatchLibrary&) = delete;
    BatchLibrary& operator=(const BatchLibrary&) = delete;

    // Opens the library in the same folder again, with this access, as a
    // new run would (it tidies and syncs its media folder).
    void openLibrary(PhotoAuthorizationStatus status, bool readOnly = false);

    const TemporaryDirectory& folder() const { return m_folder; }
    const std::shared_ptr<PhotoLibrary>& library() const { return m_library; }
    QString temporaryDirectory() const;

    // Each task's status name, in list order.
    static QStringList statuses(const TranscodingListViewModel& list);

private:
    TemporaryDirectory m_folder;
    std::shared_ptr<PhotoLibrary> m_library;
};

}  // namespace lumo::test
