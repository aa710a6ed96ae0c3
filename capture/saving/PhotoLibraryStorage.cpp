/*
 * Puts captures into the photo library and keeps those that fail in a pending folder for another
 * try. A save opens the library, waits for add access, then creates the asset; a failure at any of
 * these steps goes through keepCapture(), and the returned error names the kept path if there is
 * one. retryPendingCaptures() later lists that folder and hands the files to addFile(). The
 * library override, the pending folder and the record of which library has its authorization share
 * one mutex, which is not held while the library opens, answers or creates assets.
 */
#include "saving/PhotoLibraryStorage.h"

#include "files/StandardPaths.h"
#include "image/ImageFileType.h"
#include "saving/CaptureFileNotices.h"
#include "saving/CaptureRecovery.h"
#include "library/PermissionKitAuthorization.h"
#include "saving/TemporaryOutputNames.h"
#include "location/LocationManager.h"
#include "saving/PhotoLibraryAuthorizationError.h"
#include "photos/FileMover.h"
#include "photos/PhotoLibrary.h"
#include "recording/RecordingSpool.h"
#include "settings/SettingsViewModel.h"
#include "system/MainThread.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <span>

namespace lumo {
namespace {

struct StorageState {
    std::mutex mutex;
    std::shared_ptr<PhotoLibrary> library;  // set by setLibrary
    // Weak, so this record does not keep a library alive; once that library is gone lock() gives
    // null, and the next one is authorized afresh.
    std::weak_ptr<PhotoLibrary> authorised;  // the shared library given the permission kit
    QString pendingFolder;
};

StorageState& state() {
    static StorageState storage;
    return storage;
}

// Waits for the library's answer. On the GUI thread the event loop keeps
// running, since the permission kit answers there.
PhotoAuthorizationStatus awaitAuthorization(PhotoLibrary& library) {
    struct Answer {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<PhotoAuthorizationStatus> status;
    };
    // Shared with the callback, so the mutex and condition stay alive if the waiter returns while
    // the callback is still notifying.
    auto answer = std::make_shared<Answer>();
    library.requestAuthorization(PhotoAccessLevel::addOnly, [answer](PhotoAuthorizationStatus status) {
        std::lock_guard lock(answer->mutex);
        answer->status = status;
        answer->ready.notify_all();
    });
    // Locked only after the request is made: a callback that runs at once, inside
    // requestAuthorization(), takes the same mutex and would deadlock otherwise.
    std::unique_lock lock(answer->mutex);
    if (QCoreApplication::instance() && MainThread::isCurrent()) {
        while (!answer->status) {
            // The answer may be delivered by processEvents() on this very thread, and its callback
            // locks the mutex, so it must be free here. Each round handles events for about 10 ms
            // at most, then looks at the status again. Other slots and timers can run meanwhile,
            // so GUI-thread callers must expect re-entry.
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            lock.lock();
        }
    } else {
        answer->ready.wait(lock, [&] { return answer->status.has_value(); });
    }
    return *answer->status;
}

// Moves a capture that did not go in into the pending folder; its path there.
QString keepPending(const QString& path) {
    // An empty result means the file was not kept; the original path is returned instead, so the
    // error note still names a place to look.
    const QString kept = CaptureRecovery::keepPending(path, QFileInfo(path).fileName());
    if (kept.isEmpty()) {
        qWarning().noquote() << "Cannot keep" << path << "in" << PhotoLibraryStorage::pendingFolder()
                             << "; it stays where it is";
        return path;
    }
    return kept;
}

// Writes the bytes of a capture that did not go in into the pending folder,
// under a capture's name with the extension its content announces; the
// path there, or empty when the folder refuses them.
QString keepPendingData(const QByteArray& data, AssetResourceType resourceType) {
    const QString folder = PhotoLibraryStorage::pendingFolder();
    QString path;
    if (resourceType == AssetResourceType::video) {
        path = TemporaryOutputNames::temporaryVideoFileURL(QStringLiteral("com.apple.quicktime-movie"), folder);
    } else {
        // At most the first 12 bytes decide the type; shorter data gives a shorter head, not a
        // read past the end. Bytes of no known type are named as HEIC.
        const auto head = std::span(reinterpret_cast<const uint8_t*>(data.constData()),
                                    size_t(std::min<qsizetype>(data.size(), 12)));
        const ImageFileType type = sniffImageFileType(head);
        path = TemporaryOutputNames::temporaryPhotoFileURL(
            type == ImageFileType::Unset ? QStringLiteral("public.heic")
                                         : QString::fromStdString(imageFileTypeIdentifier(type)),
            folder);
    }
    if (path.isEmpty()) {
        qWarning().noquote() << "Cannot keep the capture's bytes in" << folder;
        return {};
    }
    // Whole or not at all: a retry must never meet half a photo.
    QSaveFile file(path);
    // The name helper has already created an empty file at this path to claim the name. commit()
    // replaces it with the full bytes; after a failed open, a short write or a failed commit the
    // empty claim is removed, so that no retry picks it up.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        qWarning().noquote() << "Cannot keep the capture's bytes in" << path << ":" << file.errorString();
        QFile::remove(path);
        return {};
    }
    return path;
}

// Keeps what a failed save was given: a file to be moved goes to the
// pending folder, and so do bytes; a file to be copied stays the caller's.
QString keepCapture(const std::optional<QString>& fileURL, const std::optional<QByteArray>& data,
                    AssetResourceType resourceType, bool shouldMoveFile) {
    // The file wins when both are given, as it does in the creation request. A file that is to be
    // copied, or that no longer exists, gives an empty path, and the error then carries no note.
    if (fileURL)
        return shouldMoveFile && QFileInfo::exists(*fileURL) ? keepPending(*fileURL) : QString();
    if (data && !data->isEmpty())
        return keepPendingData(*data, resourceType);
    return {};
}

// With kept "/p/a.HEIC", the description "disk full" becomes "disk full (the capture is kept at
// /p/a.HEIC)"; an empty path leaves the error as it was.
Error withPendingNote(Error error, const QString& kept) {
    if (!kept.isEmpty())
        error.description += " (the capture is kept at " + kept.toStdString() + ")";
    return error;
}

}  // namespace

Result<std::shared_ptr<PhotoLibrary>> PhotoLibraryStorage::library() {
    auto& storage = state();
    {
        std::lock_guard lock(storage.mutex);
        if (storage.library)
            return storage.library;
    }
    // Opened without the lock: pendingFolder() and grantedAccess() take the same mutex and would
    // otherwise wait as long as the opening does.
    auto shared = PhotoLibrary::shared();
    if (!shared.ok())
        return shared;
    std::lock_guard lock(storage.mutex);
    // A library instance is given the permission kit once. The test and the record are made under
    // one lock, so two threads arriving together do not both set it.
    if (storage.authorised.lock() != shared.value()) {
        shared.value()->setAuthorization(std::make_shared<PermissionKitAuthorization>());
        storage.authorised = shared.value();
    }
    return shared;
}

void PhotoLibraryStorage::setLibrary(std::shared_ptr<PhotoLibrary> library) {
    std::lock_guard lock(state().mutex);
    state().library = std::move(library);
}

QString PhotoLibraryStorage::pendingFolder() {
    std::lock_guard lock(state().mutex);
    if (!state().pendingFolder.isEmpty())
        return state().pendingFolder;
    return libraryPath() + QStringLiteral("/PendingCaptures");
}

void PhotoLibraryStorage::setPendingFolder(const QString& folder) {
    std::lock_guard lock(state().mutex);
    state().pendingFolder = folder;
}

Result<QString> PhotoLibraryStorage::saveToPhotoLibrary(const std::optional<QString>& fileURL,
                                                        const std::optional<QByteArray>& data,
                                                        AssetResourceType resourceType, bool shouldMoveFile,
                                                        std::optional<GeoLocation> location,
                                                        std::optional<QDateTime> creationDate,
                                                        std::optional<QString> origin) {
    auto opened = library();
    if (!opened.ok()) {
        const QString kept = keepCapture(fileURL, data, resourceType, shouldMoveFile);
        qDebug() << QString::fromUtf8(resourceType == AssetResourceType::video ? "保存视频失败 " : "保存图片失败 ") +
                        QString::fromStdString(opened.error().description);
        return withPendingNote(opened.error(), kept);
    }
    PhotoLibrary& photoLibrary = *opened.value();

    const PhotoAuthorizationStatus status = awaitAuthorization(photoLibrary);
    // Every status but authorized counts as a refusal here, notDetermined included.
    if (status != PhotoAuthorizationStatus::authorized) {
        const QString kept = keepCapture(fileURL, data, resourceType, shouldMoveFile);
        return withPendingNote(photoLibraryAuthorizationError::make(), kept);
    }

    AssetCreationRequest request;
    request.resourceType = resourceType;
    request.shouldMoveFile = shouldMoveFile;
    request.location = location;
    if (origin)
        request.origin = origin->toStdString();
    if (fileURL)
        request.filePath = fileURL->toStdString();
    else if (data)
        request.data = std::vector<uint8_t>(data->begin(), data->end());
    request.creationDateMs = creationDate ? std::optional<int64_t>(creationDate->toMSecsSinceEpoch())
                                          : std::optional<int64_t>(QDateTime::currentMSecsSinceEpoch());
    auto created = photoLibrary.createAsset(request);
    if (!created.ok()) {
        qDebug() << QString::fromUtf8(resourceType == AssetResourceType::video ? "保存视频失败 " : "保存图片失败 ") +
                        QString::fromStdString(created.error().description);
        return withPendingNote(created.error(), keepCapture(fileURL, data, resourceType, shouldMoveFile));
    }
    return QString::fromStdString(created.value());
}

// Looks the identifiers up first and passes on only those found: of three identifiers with two in
// the library, two go to deleteAssets(), and the missing one is not reported. The call succeeds if
// at least one was deleted. Both errors made here use code -1, so only the text tells nothing
// found from nothing deleted.
Status PhotoLibraryStorage::deleteImages(const QStringList& identifiers) {
    auto nothingFound = [] {
        return Error{ErrorKind::InvalidInput, kDeletionErrorDomain, -1, kNothingFoundText};
    };
    if (identifiers.isEmpty())
        return nothingFound();
    auto opened = library();
    if (!opened.ok())
        return opened.error();
    PhotoFetchOptions options;
    options.localIdentifiers.emplace();
    for (const QString& identifier : identifiers)
        options.localIdentifiers->push_back(identifier.toStdString());
    auto found = opened.value()->fetchAssets(options);
    if (!found.ok())
        return found.error();
    if (found.value().empty())
        return nothingFound();
    std::vector<std::string> foundIdentifiers;
    for (const auto& record : found.value())
        foundIdentifiers.push_back(record.localIdentifier);
    auto deleted = opened.value()->deleteAssets(foundIdentifiers);
    if (!deleted.ok())
        return deleted.error();
    if (deleted.value().empty())
        return Error{ErrorKind::Io, kDeletionErrorDomain, -1, kDeletionFailedText};
    return {};
}

std::optional<GeoLocation> PhotoLibraryStorage::captureLocation() {
    // Called on worker threads: a copy of the record, never the holder's own.
    if (!SettingsViewModel::shared().snapshot().locationOn)
        return std::nullopt;
    return LocationManager().currentLocation();
}

QStringList PhotoLibraryStorage::pendingCaptures() {
    QStringList paths;
    const QString path = pendingFolder();
    // Our own folder: a link would lead into someone else's files, which
    // are never moved into the library.
    if (QFileInfo(path).isSymLink()) {
        qWarning().noquote() << "The pending folder" << path << "is a link; what it leads to is left alone";
        return paths;
    }
    // A missing folder gives an empty list. Links inside are skipped as well, since they too would
    // lead to files kept elsewhere.
    for (const QFileInfo& info : QDir(path).entryInfoList(QDir::Files, QDir::Name)) {
        // A copy on its way in holds no capture of its own.
        if (!info.isSymLink() && !FileMover::isStagingName(QFile::encodeName(info.fileName()).toStdString()))
            paths.push_back(info.absoluteFilePath());
    }
    return paths;
}

PhotoAuthorizationStatus PhotoLibraryStorage::addAccess() {
    auto opened = library();
    return opened.ok() ? opened.value()->authorizationStatus(PhotoAccessLevel::addOnly)
                       : PhotoAuthorizationStatus::notDetermined;
}

PhotoAuthorizationStatus PhotoLibraryStorage::grantedAccess() {
    std::shared_ptr<PhotoLibrary> given;
    {
        std::lock_guard lock(state().mutex);
        // Copying the pointer keeps the library alive for the query below even if setLibrary()
        // replaces it meanwhile, and lets the query run without the lock.
        given = state().library;
    }
    // The shared library answers with the permission kit (library()).
    return given ? given->authorizationStatus(PhotoAccessLevel::addOnly)
                 : PermissionKitAuthorization().status(PhotoAccessLevel::addOnly);
}

int PhotoLibraryStorage::retryPendingCaptures() { return retryPendingCaptures(addAccess()); }

int PhotoLibraryStorage::retryPendingCaptures(PhotoAuthorizationStatus access) {
    if (access != PhotoAuthorizationStatus::authorized)
        return 0;
    auto opened = library();
    if (!opened.ok())
        return 0;
    int saved = 0;
    // pendingCaptures() returns a finished list, so moving files out of the folder does not
    // disturb the loop. A file that fails is logged and the rest are still tried: with three files
    // and one refused, the result is 2.
    for (const QString& path : pendingCaptures()) {
        if (path.endsWith(QLatin1String(RecordingSpool::kSuffix)))
            continue;  // kept frames become their movie first
        const Status added = addFile(*opened.value(), path);
        if (added.ok())
            ++saved;
        else
            qInfo().noquote() << "A pending capture stays pending:" << path << "-"
                              << QString::fromStdString(added.error().description);
    }
    return saved;
}

// The suffix alone chooses the type, in either letter case: clip.mov and clip.MOV are videos,
// while a.HEIC or a name with no suffix is sent as a photo.
Status PhotoLibraryStorage::addFile(PhotoLibrary& library, const QString& path) {
    const QFileInfo info(path);
    const QString suffix = info.suffix().toUpper();
    const bool movie = suffix == QLatin1String("MOV") || suffix == QLatin1String("MP4") || suffix == QLatin1String("M4V");
    AssetCreationRequest request;
    request.resourceType = movie ? AssetResourceType::video : AssetResourceType::photo;
    request.filePath = path.toStdString();
    request.shouldMoveFile = true;
    // Taken before createAsset() moves the file away, after which the path has no date to read.
    request.creationDateMs = info.lastModified().toMSecsSinceEpoch();
    auto created = library.createAsset(request);
    if (!created.ok())
        return created.error();
    CaptureFileNotices::shared().announceSaved(path);
    return {};
}

}  // namespace lumo
