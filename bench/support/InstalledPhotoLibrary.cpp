/*
 * Opens a photo library with access already granted and points the process-wide capture storage at
 * it for as long as the object lives. That storage is global, so two of these alive at once would
 * replace each other's settings.
 */
#include "support/InstalledPhotoLibrary.h"

#include "photos/FixedPhotoLibraryAuthorization.h"
#include "saving/PhotoLibraryStorage.h"

#include <QString>

#include <filesystem>

namespace lumo::bench {

InstalledPhotoLibrary::InstalledPhotoLibrary(const std::string& folder) {
    const std::filesystem::path root(folder);
    PhotoLibrary::Options options;
    options.folder = (root / "library").string();
    options.authorization = std::make_shared<FixedPhotoLibraryAuthorization>(PhotoAuthorizationStatus::authorized);
    m_library = PhotoLibrary::open(options).value();
    PhotoLibraryStorage::setLibrary(m_library);
    PhotoLibraryStorage::setPendingFolder(QString::fromStdString((root / "pending").string()));
}

// Clears both settings rather than restoring earlier ones; the library reference itself is
// released afterwards, with the member.
InstalledPhotoLibrary::~InstalledPhotoLibrary() {
    PhotoLibraryStorage::setLibrary(nullptr);
    PhotoLibraryStorage::setPendingFolder({});
}

}  // namespace lumo::bench
