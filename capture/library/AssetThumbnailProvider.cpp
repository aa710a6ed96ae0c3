/*
 * Produces thumbnails by decoding a photo's primary picture or a movie's first frame, then fitting
 * the result into the asked size. Decoding, scaling and the answer all happen within the request
 * call. A failure on the way yields an empty buffer or a null image, which passes through the
 * later steps to the handler. The process-wide provider kept here is guarded by one mutex and can
 * be replaced.
 */
#include "library/AssetThumbnailProvider.h"

#include "image/ImageOperations.h"
#include "image/ImageOrientation.h"
#include "image/ImageSource.h"
#include "movie/AssetReader.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace lumo {
namespace {

// Needs BGRA32; another format gives a null image. On a little-endian machine Format_ARGB32 lies
// in memory as B, G, R, A, so the bytes need no reordering.
QImage fromBgra(const PixelBuffer& buffer) {
    if (buffer.format() != PixelFormat::BGRA32)
        return {};
    QImage image(buffer.width(), buffer.height(), QImage::Format_ARGB32);
    // Copied row by row because the two images may pad their rows differently; a row 100 pixels
    // wide moves 400 bytes.
    for (int y = 0; y < buffer.height(); ++y)
        std::memcpy(image.scanLine(y), buffer.row(0, y), size_t(buffer.width()) * 4);
    return image;
}

PixelBufferRef firstFrame(const std::string& path) {
    auto asset = Asset::assetWithPath(path);
    const auto tracks = asset->tracksWithMediaType(MediaType::Video);
    if (tracks.empty())
        return {};
    auto reader = AssetReader::assetReaderWithAsset(asset);
    if (!reader.ok())
        return {};
    auto output = AssetReaderTrackOutput::videoOutput(tracks.front(), VideoOutputSettings{});
    if (!reader.value()->addOutput(output).ok() || !reader.value()->startReading())
        return {};
    auto sample = output->copyNextSampleBuffer();
    // One frame is enough, so reading stops before the rest of the movie is decoded.
    reader.value()->cancelReading();
    if (!sample || !sample->sampleBuffer || !sample->sampleBuffer->imageBuffer())
        return {};
    return sample->sampleBuffer->imageBuffer();
}

// The primary picture as stored, its longer side at most `maxPixelSize`:
// reduced straight from the decoder's output, so that a 12-megapixel photo
// gives its thumbnail without a full-size copy or a full-size scaling.
PixelBufferRef primaryPicture(const std::string& path, int maxPixelSize) {
    auto source = ImageSource::open(path);
    if (!source.ok() || source.value()->count() == 0)
        return {};
    // A file that names no primary picture, or one outside its range, falls back to picture 0.
    int primary = source.value()->containerProperties().primaryImage.value_or(0);
    if (primary < 0 || primary >= source.value()->count())
        primary = 0;
    const auto properties = source.value()->propertiesAtIndex(primary);
    auto reduced = source.value()->uprightThumbnailAtIndex(primary, maxPixelSize);
    if (!properties.ok() || !reduced.ok() || !reduced.value())
        return {};
    // Turned back from upright: the picture as its file stores it.
    return ImageOperations::applyOrientation(reduced.value(),
                                             ImageOrientation::inverse(properties.value().effectiveOrientation()));
}

// `picture` fitted into `targetSize`, its shape kept. Scaled here rather
// than by QImage, whose smooth scaling of a large picture runs on the
// shared thread pool and waits there behind whatever work fills it.
QImage fitted(const PixelBufferRef& picture, QSize targetSize) {
    if (!picture || picture->format() != PixelFormat::BGRA32 || picture->width() <= 0 || picture->height() <= 0)
        return {};
    // A 1920x1080 frame asked for at 320x320 becomes 320x180. A target with a zero side leaves an
    // empty size and gives no image.
    const QSize size = QSize(picture->width(), picture->height()).scaled(targetSize, Qt::KeepAspectRatio);
    if (size.isEmpty())
        return {};
    // A photo already reduced to its final size skips the scaling pass and is only copied.
    if (size == QSize(picture->width(), picture->height()))
        return fromBgra(*picture);
    const PixelBufferRef scaled = ImageOperations::scaleAndCrop(
        picture, double(size.width()) / picture->width(), double(size.height()) / picture->height(),
        Rect{0, 0, double(size.width()), double(size.height())});
    return scaled ? fromBgra(*scaled) : QImage();
}

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

// Callers hold sharedMutex while they use the returned reference, since setShared assigns through
// it.
std::shared_ptr<ThumbnailProvider>& sharedProvider() {
    static std::shared_ptr<ThumbnailProvider> provider = std::make_shared<AssetThumbnailProvider>();
    return provider;
}

}  // namespace

// The pointer is returned as a copy, so a provider replaced meanwhile lives on for whoever still
// holds it.
std::shared_ptr<ThumbnailProvider> ThumbnailProvider::shared() {
    std::lock_guard lock(sharedMutex());
    return sharedProvider();
}

// Null brings back a fresh default provider, so shared() has one to return.
void ThumbnailProvider::setShared(std::shared_ptr<ThumbnailProvider> provider) {
    std::lock_guard lock(sharedMutex());
    sharedProvider() = provider ? std::move(provider) : std::make_shared<AssetThumbnailProvider>();
}

QImage AssetThumbnailProvider::makeImage(const PhotoAssetRecord& asset, QSize targetSize) {
    if (asset.notLocal)
        return {};
    // The longer target side bounds the decode, and fitted does the rest: for a 300x200 target a
    // 3:4 portrait is decoded at 225x300, then scaled to 150x200.
    const PixelBufferRef picture =
        asset.mediaType == PhotoMediaType::video
            ? firstFrame(asset.path)
            : primaryPicture(asset.path, std::max(targetSize.width(), targetSize.height()));
    return fitted(picture, targetSize);
}

// The handler runs before this returns, so a caller must not hold a lock that its handler takes. A
// null image reports failure.
void AssetThumbnailProvider::requestImage(const PhotoAssetRecord& asset, QSize targetSize, Handler handler) {
    const QImage image = makeImage(asset, targetSize);
    if (handler)
        handler(image, false);
}

}  // namespace lumo
