/*
 * Puts a photo library in a temporary folder and installs it as the process-wide one for a test's
 * lifetime. Construction and reopening both go through openLibrary, which clears the old
 * references before it opens and installs the new library. The destructor resets those globals, so
 * later tests do not inherit them.
 */
#include "transcoding/support/BatchLibrary.h"

#include "batch/TranscodingListViewModel.h"
#include "saving/PhotoLibraryStorage.h"
#include "photos/FixedPhotoLibraryAuthorization.h"
#include "photos/PhotoLibrary.h"

#include <QDir>

namespace lumo::test {

BatchLibrary::BatchLibrary() {
    openLibrary(PhotoAuthorizationStatus::authorized);
    PhotoLibraryStorage::setPendingFolder(QString::fromStdString(m_folder.file("pending")));
    // QDir::mkpath also creates missing parents and succeeds if the folder is already there.
    QDir().mkpath(temporaryDirectory());
}

BatchLibrary::~BatchLibrary() {
    PhotoLibraryStorage::setLibrary(nullptr);
    PhotoLibraryStorage::setPendingFolder({});
    PhotoLibrary::setShared(nullptr);
}

void BatchLibrary::openLibrary(PhotoAuthorizationStatus status, bool readOnly) {
    PhotoLibrary::Options options;
    options.folder = m_folder.file("library");
    options.readOnly = readOnly;
    options.authorization = std::make_shared<FixedPhotoLibraryAuthorization>(status);
    // The old object goes first, so that the new one holds the lock alone
    // and tidies and syncs its folder as a new run would.
    PhotoLibraryStorage::setLibrary(nullptr);
    PhotoLibrary::setShared(nullptr);
    // This is the fixture's own reference. A copy of library() kept by a test would still hold the
    // old object alive through the reopening.
    m_library.reset();
    m_library = PhotoLibrary::open(options).value();
    PhotoLibraryStorage::setLibrary(m_library);
    PhotoLibrary::setShared(m_library);
}

QString BatchLibrary::temporaryDirectory() const { return QString::fromStdString(m_folder.file("tmp")); }

QStringList BatchLibrary::statuses(const TranscodingListViewModel& list) {
    QStringList names;
    for (TranscodingTaskModel* task : list.transcodingTaskModels())
        names.append(transcodingStatus::name(task->status()));
    return names;
}

}  // namespace lumo::test
