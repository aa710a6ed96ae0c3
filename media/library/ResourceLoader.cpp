#include "library/ResourceLoader.h"

#include "dispatch/SerialQueue.h"
#include "files/FileHelpers.h"
#include "photos/PhotoLibrary.h"
#include "text/ConsoleLine.h"
#include "media/RegularFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <sys/stat.h>

namespace lumo {

namespace {

std::atomic<size_t> s_chunkSize{1024 * 1024};

SerialQueue& requestQueue() {
    static SerialQueue queue("ResourceLoader");
    return queue;
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

std::string posixText(int error) {
    return std::strerror(error);
}

// Copies the asset's bytes in chunks next to it, then puts the copy in
// place; a failure removes the partial copy and leaves the asset as it was
// (a kill leaves it until the library is opened next). An error says only
// what went wrong; the caller names the asset.
Status download(const PhotoAssetRecord& record, ResourceProgressStream& stream) {
    namespace fs = std::filesystem;
    struct stat status {};
    Result<RegularFile> opened = RegularFile::open(record.path, &status);
    if (!opened.ok())
        return Error{opened.error().kind, {}, 0, opened.error().description};
    const auto total = uint64_t(status.st_size);
    FilePtr source(opened.value().releaseAsStream());
    if (!source)
        return Error{ErrorKind::Io, "posix", errno, posixText(errno)};
    const std::string partial = PhotoLibrary::downloadPath(record.path);
    FilePtr destination(std::fopen(partial.c_str(), "wb"));
    if (!destination)
        return Error{ErrorKind::Io, "posix", errno, posixText(errno)};
    auto fail = [&](Error error) -> Status {
        destination.reset();
        std::error_code ignored;
        fs::remove(partial, ignored);
        return error;
    };
    std::vector<uint8_t> chunk(std::max<size_t>(1, s_chunkSize.load()));
    uintmax_t copied = 0;
    for (;;) {
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), source.get());
        if (got > 0 && std::fwrite(chunk.data(), 1, got, destination.get()) != got)
            return fail(Error{errno == ENOSPC ? ErrorKind::NoSpace : ErrorKind::Io, "posix", errno,
                              posixText(errno)});
        copied += got;
        if (got < chunk.size()) {
            if (std::ferror(source.get()))
                return fail(Error::make(ErrorKind::Io, "read error"));
            break;
        }
        if (total > 0 && copied < total)
            stream.yield(ResourceProgressUpdate{double(copied) / double(total), std::nullopt, nullptr, false, false});
    }
    if (copied != total)
        return fail(Error::make(ErrorKind::Io, "the file changed"));
    if (std::fflush(destination.get()) != 0)
        return fail(Error{errno == ENOSPC ? ErrorKind::NoSpace : ErrorKind::Io, "posix", errno,
                          posixText(errno)});
    destination.reset();
    std::error_code renameError;
    fs::rename(partial, record.path, renameError);
    if (renameError)
        return fail(Error::make(ErrorKind::Io, renameError.message()));
    return {};
}

// Why an asset's file is not there to read, in words for the window: the
// library's folder away (not there, or holding none of its files: a disk
// not connected), the disk mounted over it not mounted now, a disk mounted
// over it hiding what was saved before, the file's own folder gone, or the
// file alone.
QString missingFileReason(const PhotoLibrary* library, const std::string& path) {
    namespace fs = std::filesystem;
    if (const std::optional<QString> other = unopenableReason(QString::fromStdString(path));
        other && fs::exists(fs::symlink_status(path)))
        return *other;  // something else than a file, or a file that cannot be opened
    if (library) {
        const std::string& root = library->mediaFolder();
        const bool inside = !root.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            (root.back() == '/' || path[root.size()] == '/');
        std::error_code error;
        if (inside && !fs::is_directory(root, error))
            return QStringLiteral("the photo library's folder %1 is not there").arg(QString::fromStdString(root));
        if (inside && library->mediaFolderState() == PhotoLibrary::MediaFolderState::withoutItsFiles)
            return QStringLiteral("the photo library's folder %1 holds none of its files (a disk not connected?)")
                .arg(QString::fromStdString(root));
        if (inside && library->mediaFolderState() == PhotoLibrary::MediaFolderState::diskOverAway)
            return QStringLiteral("the disk mounted over the photo library's folder %1 is not mounted now")
                .arg(QString::fromStdString(root));
        if (const std::string hiddenOn = library->mediaFolderHiddenOn(); inside && !hiddenOn.empty())
            return QStringLiteral("a disk is mounted over the photo library's folder %1: what was saved there before "
                                  "lies hidden under it (on the filesystem at %2)")
                .arg(QString::fromStdString(root), QString::fromStdString(hiddenOn));
    }
    const fs::path folder = fs::path(path).parent_path();
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return QStringLiteral("its folder %1 is not there").arg(QString::fromStdString(folder.string()));
    return QStringLiteral("its file is gone from %1").arg(QString::fromStdString(folder.string()));
}

void runRequest(const std::shared_ptr<PhotoLibrary>& library, PhotoAssetRecord asset, bool isVideo,
                ResourceProgressStream& stream) {
    // `reason` goes to the console (image requests only; video requests say
    // it through the flag), `why` to the window.
    auto failed = [&](const std::string& reason, const QString& why) {
        if (!isVideo && !reason.empty())
            consoleLine(QStringLiteral("Error: ") + QString::fromStdString(reason));
        stream.yield(ResourceProgressUpdate{1.0, std::nullopt, nullptr, true, true, why});
    };
    // A download works on the row as the library holds it now: the asset may
    // have been downloaded or deleted since it was fetched.
    if (library && asset.notLocal) {
        PhotoFetchOptions options;
        options.localIdentifiers = std::vector<std::string>{asset.localIdentifier};
        auto rows = library->fetchAssets(options);
        if (!rows.ok())
            return failed(rows.error().description, QStringLiteral("the photo library cannot be read: ") +
                                                        QString::fromStdString(rows.error().description));
        if (rows.value().empty())
            return failed("The asset " + asset.localIdentifier + " is no longer in the library",
                          QStringLiteral("it is no longer in the photo library"));
        asset = rows.value().front();
    }
    const PhotoMediaType wanted = isVideo ? PhotoMediaType::video : PhotoMediaType::image;
    if (asset.mediaType != wanted)
        return failed({}, isVideo ? QStringLiteral("it is not a movie") : QStringLiteral("it is not a photo"));
    if (asset.notLocal) {
        if (const Status downloaded = download(asset, stream); !downloaded.ok()) {
            std::error_code ignored;
            return failed("Cannot download " + asset.localIdentifier + ": " + downloaded.error().description,
                          std::filesystem::is_regular_file(asset.path, ignored)
                              ? QStringLiteral("its download failed: ") +
                                    QString::fromStdString(downloaded.error().description)
                              : missingFileReason(library.get(), asset.path));
        }
        if (library)
            (void)library->setNotLocal(asset.localIdentifier, false);
    }
    std::error_code missing;
    if (!std::filesystem::is_regular_file(asset.path, missing))
        return failed("The file of " + asset.localIdentifier + " is missing",
                      missingFileReason(library.get(), asset.path));
    ResourceProgressUpdate final{1.0, std::nullopt, nullptr, true, false};
    if (isVideo)
        final.avAsset = Asset::assetWithPath(asset.path);
    else
        final.imageURL = QUrl::fromLocalFile(QString::fromStdString(asset.path));
    stream.yield(std::move(final));
}

}  // namespace

ResourceProgressStreamRef ResourceLoader::load(const PhotoAssetRecord& asset, bool isVideo) {
    auto library = PhotoLibrary::shared();
    return load(library.ok() ? library.value() : nullptr, asset, isVideo);
}

ResourceProgressStreamRef ResourceLoader::load(std::shared_ptr<PhotoLibrary> library, const PhotoAssetRecord& asset,
                                               bool isVideo) {
    auto stream = std::make_shared<ResourceProgressStream>();
    // An asset on this device is there at once: its final update is ready
    // before the stream is handed out.
    if (!asset.notLocal) {
        runRequest(library, asset, isVideo, *stream);
        return stream;
    }
    // The request keeps the stream alive; the reader may let go of it at any time.
    requestQueue().async([library = std::move(library), asset, isVideo, stream] {
        runRequest(library, asset, isVideo, *stream);
    });
    return stream;
}

void ResourceLoader::setDownloadChunkSize(size_t bytes) {
    s_chunkSize = std::max<size_t>(1, bytes);
}

size_t ResourceLoader::downloadChunkSize() {
    return s_chunkSize.load();
}

void ResourceLoader::waitUntilIdle() {
    requestQueue().sync([] {});
}

}  // namespace lumo
