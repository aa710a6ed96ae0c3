#pragma once

#include "movie/Asset.h"

#include <QString>
#include <QUrl>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace lumo {

// One report of a photo-library request: the download fraction, and in the
// final report the result. A final report of a request that failed says so.
struct ResourceProgressUpdate {
    double progress = 0;            // 0 to 1; exactly 1.0 in the final update
    std::optional<QUrl> imageURL;   // the full-size image file (final update of an image request)
    AssetRef avAsset;               // the video (final update of a video request)
    bool isFinal = false;
    bool failed = false;            // final update only: nothing could be delivered
    QString failureReason;          // with `failed`: why, in words for the window
};

// The reports of one request, buffered without bound: the request yields
// from its own thread and never waits for the reader; a reader that stops
// early, or never reads, holds nothing up. Ends after the final update.
class ResourceProgressStream {
public:
    // Adds an update; the first final update ends the stream, and nothing
    // after it is kept.
    void yield(ResourceProgressUpdate update);

    // The next update, waiting for it; nothing once the stream has ended and
    // every update was read.
    std::optional<ResourceProgressUpdate> next();
    // Whether the final update has been yielded (read or not).
    bool isFinished() const;
    size_t bufferedCount() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<ResourceProgressUpdate> m_updates;
    bool m_finished = false;
};

using ResourceProgressStreamRef = std::shared_ptr<ResourceProgressStream>;

}  // namespace lumo
