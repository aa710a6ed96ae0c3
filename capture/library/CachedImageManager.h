#pragma once

#include "library/ThumbnailProvider.h"
#include "photos/PhotoAssetRecord.h"

#include <QImage>
#include <QSize>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// Keeps pictures of the assets a view is about to show, so that scrolling
// back to them needs no decoding: startCaching asks the image manager for
// each asset once and keeps the final picture; requestImage answers from
// what is kept when it can. Safe to use from any thread (one lock).
class CachedImageManager {
public:
    // How a picture fills the size asked for.
    enum class ContentMode { aspectFit, aspectFill };

    // What every request asks of the image manager (made on first use).
    struct RequestOptions {
        bool allowsDegradedAnswers = false;  // only the final picture is kept
    };

    explicit CachedImageManager(std::shared_ptr<ThumbnailProvider> imageManager = ThumbnailProvider::shared(),
                                ContentMode imageContentMode = ContentMode::aspectFit);

    ContentMode imageContentMode() const { return m_imageContentMode; }
    // The assets whose pictures are kept or on their way: identifier -> true.
    std::map<std::string, bool> cachedAssetIdentifiers() const;
    std::optional<RequestOptions> requestOptions() const;

    void startCaching(const std::vector<PhotoAssetRecord>& assets, QSize targetSize);
    void stopCaching(const std::vector<PhotoAssetRecord>& assets);
    void stopCaching();

    // The kept picture when there is one of that size, else a new request;
    // the handler may run on any thread, once per answer.
    void requestImage(const PhotoAssetRecord& asset, QSize targetSize, ThumbnailProvider::Handler handler);

private:
    struct Kept {
        QSize size;
        QImage image;
    };
    // Shared with the answers on their way, which may outlive the manager.
    struct State {
        std::mutex mutex;
        std::map<std::string, bool> cachedAssetIdentifiers;
        std::map<std::string, Kept> images;
        std::optional<RequestOptions> requestOptions;
        const RequestOptions& options();  // under the mutex
    };

    std::shared_ptr<ThumbnailProvider> m_imageManager;
    const ContentMode m_imageContentMode;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace lumo
