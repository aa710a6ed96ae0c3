#pragma once

#include "photos/PhotoAssetRecord.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <memory>

namespace lumo {

// Makes pictures of library assets. A request may answer more than once: a
// quick degraded picture first, then the final one; a null image when
// nothing could be made. Answers come on any thread.
class ThumbnailProvider {
public:
    using Handler = std::function<void(const QImage& image, bool degraded)>;

    virtual ~ThumbnailProvider() = default;
    // Fits the picture into `targetSize`, keeping its shape.
    virtual void requestImage(const PhotoAssetRecord& asset, QSize targetSize, Handler handler) = 0;

    // The process's provider (AssetThumbnailProvider unless replaced).
    static std::shared_ptr<ThumbnailProvider> shared();
    static void setShared(std::shared_ptr<ThumbnailProvider> provider);
};

}  // namespace lumo
