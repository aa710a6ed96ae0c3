#pragma once

#include "library/ThumbnailProvider.h"

namespace lumo {

// Thumbnails decoded from the library's files on the caller's thread, and
// only there (no work goes to the shared thread pool): a photo's primary
// picture (reduced as it comes from the decoder, never copied or scaled at
// full size), a movie's first frame (its first view). Answers once, never
// degraded.
class AssetThumbnailProvider final : public ThumbnailProvider {
public:
    void requestImage(const PhotoAssetRecord& asset, QSize targetSize, Handler handler) override;
    static QImage makeImage(const PhotoAssetRecord& asset, QSize targetSize);
};

}  // namespace lumo
