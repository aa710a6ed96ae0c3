#pragma once

#include "media/Error.h"
#include "photos/AssetCreationRequest.h"
#include "photos/PhotoAssetRecord.h"
#include "photos/PhotoLibraryAuthorization.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace lumo {

class PhotoLibrary;

// Moving captures and conversion outputs into the photo library, and
// deleting assets from it. The calls wait for the library; run them off the
// GUI thread where a long copy would show.
//
// A capture is never lost: when the library refuses access or fails, a file
// given to be moved is moved into the pending folder of the data directory (not left in
// the temporary directory, which is emptied at exit, and not deleted), bytes
// are written there as a file, the failure is returned, and
// retryPendingCaptures() tries again later.
class PhotoLibraryStorage {
public:
    PhotoLibraryStorage() = delete;

    static constexpr const char* kDeletionErrorDomain = "PHPhotoLibrary";
    static constexpr const char* kNothingFoundText = "在相册中未找到任何图片";
    static constexpr const char* kDeletionFailedText = "删除图片失败";

    // Asks for add access, then adds one asset from the file (or, without a
    // file, from the data) with the location and creation date (the moment
    // of the save when none), and what it was made from when given
    // (AssetCreationRequest::origin). Failures: PhotoLibraryAuthorizationError
    // notAuthorized without add access, else the library's error after a
    // console line "保存视频失败 " / "保存图片失败 " and its description. On
    // success the identifier of the new asset.
    static Result<QString> saveToPhotoLibrary(const std::optional<QString>& fileURL,
                                              const std::optional<QByteArray>& data, AssetResourceType resourceType,
                                              bool shouldMoveFile, std::optional<GeoLocation> location,
                                              std::optional<QDateTime> creationDate,
                                              std::optional<QString> origin = std::nullopt);

    // Deletes the assets with these identifiers. None found (an empty list
    // included): the "PHPhotoLibrary" error −1 "在相册中未找到任何图片",
    // and nothing is touched; a library failure passes its error on.
    static Status deleteImages(const QStringList& identifiers);

    // The library the two use: the process's library, answering with the
    // permission kit's photo-library state, unless setLibrary() gave another.
    static Result<std::shared_ptr<PhotoLibrary>> library();
    static void setLibrary(std::shared_ptr<PhotoLibrary> library);

    // Where a capture is taken, when the settings record asks for location
    // tagging and location use is authorised; nothing otherwise.
    static std::optional<GeoLocation> captureLocation();

    // "<data directory>/PendingCaptures" unless set.
    static QString pendingFolder();
    static void setPendingFolder(const QString& folder);
    static QStringList pendingCaptures();
    // The library's add access as it stands; read, never requested (nothing
    // is granted by asking here). notDetermined when the library cannot open.
    static PhotoAuthorizationStatus addAccess();
    // The add access granted as the library answers it once open (the
    // permission kit's, or that of the library setLibrary() gave), read
    // without opening the library: the GUI thread never waits for its
    // media folder.
    static PhotoAuthorizationStatus grantedAccess();
    // Saves every pending capture again (moved, dated by the file) when
    // `access` (addAccess() unless given) is full add access; returns how
    // many went in. A file the library does not take (not a whole photo or
    // movie) stays pending, with a log line.
    static int retryPendingCaptures();
    static int retryPendingCaptures(PhotoAuthorizationStatus access);
    // Moves one capture file into the library, dated by the file; once it is
    // in, CaptureFileNotices says so.
    static Status addFile(PhotoLibrary& library, const QString& path);
};

}  // namespace lumo
