#pragma once

#include "movie/Asset.h"
#include "library/UnreadableItem.h"
#include "photos/PhotoAssetRecord.h"
#include "video/VideoInfoModel.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumo {

// Describes picked videos: files, or photo-library assets by local
// identifier. Whatever an analysis step cannot read keeps its starting value
// and is written to the console; a readable item is never refused. Runs in
// the caller's thread (never the main thread: it waits for downloads) and
// hands its models over to the application's main thread.
class VideoInfoExtractor {
public:
    VideoInfoExtractor() = delete;

    // Position in the fetch result (from 0), the fetch's count, the item's
    // download fraction, and whether the item's download failed (final
    // report of that item only).
    using ProgressCallback = std::function<void(int position, int count, double progress, bool failed)>;

    struct Extraction {
        std::vector<std::shared_ptr<VideoInfoModel>> models;  // in processing order
        QStringList failedLocalIdentifiers;                   // library items that could not be loaded or read
        QList<QUrl> unreadableFileURLs;                       // files that hold no movie this can read
        QList<UnreadableItem> unreadableItems;                // both of the above, by name and why
    };

    // A non-empty URL list wins; otherwise the identifiers are fetched newest
    // first and loaded one at a time. Identifiers the library does not hold
    // are skipped. An item that cannot be opened as a movie with a video
    // track gives no model (nothing about it is known) and is listed as
    // unreadable or failed instead.
    static Extraction extractVideoInfos(const std::optional<QList<QUrl>>& fileURLs,
                                        const std::optional<QStringList>& localIdentifiers,
                                        const ProgressCallback& progress = {});

    // The class of a nominal frame rate truncated to whole frames: 24, 30,
    // else 60 (23.976 and 29.97 included); a rate that is not finite or too
    // large to count is in the last class too.
    static VideoFPSType fpsTypeForRate(float framesPerSecond);

    // One model from an opened movie, filled as far as the analysis gets.
    // `readable`, when given, says whether the movie opened and has a video
    // track; when it did not, the model's details are only starting values.
    static std::shared_ptr<VideoInfoModel> makeVideoInfo(const AssetRef& avAsset, const std::optional<QUrl>& fileURL,
                                                         const std::optional<PhotoAssetRecord>& phAsset,
                                                         bool* readable = nullptr);
};

}  // namespace lumo
