#pragma once

#include "image/ImageInfoModel.h"
#include "library/UnreadableItem.h"

#include <QList>
#include <QSizeF>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lumo {

// Describes picked photos: files, or photo-library assets by local
// identifier. A photo that cannot be read still gives a model (2D, no size);
// a library asset that cannot be delivered gives none and is named in the
// result. Runs in the caller's thread (never the main thread: it waits for
// downloads) and hands its models over to the application's main thread.
class ImageInfoExtractor {
public:
    ImageInfoExtractor() = delete;

    // Position in the fetch result (from 0), the fetch's count, the item's
    // download fraction, and whether the item's download failed (final
    // report of that item only).
    using ProgressCallback = std::function<void(int position, int count, double progress, bool failed)>;

    struct Extraction {
        std::vector<std::shared_ptr<ImageInfoModel>> models;  // in processing order
        QStringList failedLocalIdentifiers;                   // library items that could not be loaded
        QList<QUrl> unreadableFileURLs;  // files that hold no picture this can read (their models are 2D, no size)
        // Every file and library item above, and every library photo that
        // holds no picture this can read (its model kept), by name and why.
        QList<UnreadableItem> unreadableItems;
    };

    // A non-empty URL list wins (in its order, no progress; a file that is
    // no readable picture still gives its model and is named among the
    // unreadable ones); otherwise the
    // identifiers are fetched newest first and loaded one at a time.
    // Identifiers the library does not hold are skipped.
    static Extraction extractImageInfos(const std::optional<QList<QUrl>>& fileURLs,
                                        const std::optional<QStringList>& localIdentifiers,
                                        const ProgressCallback& progress = {});

    // A stereo pair (by the engine's test) is a spatial photo whatever its
    // shape; other pictures are guessed from their width over height; a
    // picture of no known size is 2D. The compression format is always JPG.
    static std::shared_ptr<ImageInfoModel> makeImageInfo(const QUrl& fileURL);

    // The first picture's stored size (orientation not applied): HEIC, JPEG
    // and PNG through the image source, every other format Qt's image
    // readers know (BMP, GIF, WebP, TIFF, ...) through them. Nothing, with
    // one console line, when the file is no readable picture.
    static std::optional<QSizeF> pixelSize(const QUrl& fileURL);
    // Why the file has no size for pixelSize, in words for the window ("it
    // is a FIFO, not a file", "permission denied", "it is not a picture this
    // application can read"); nothing when it has one.
    static std::optional<QString> unreadableReason(const QUrl& fileURL);

    // (image index, Exif dictionary) for every picture of the file that has
    // Exif, in index order; empty when the file cannot be read. A damaged
    // Exif block counts as none.
    static std::vector<std::pair<int, QVariantMap>> exifDictionaries(const QUrl& fileURL);
};

}  // namespace lumo
