#include "library/AssetThumbnailProvider.h"

#include "image/ImageSource.h"
#include "movie/AssetReader.h"

#include <cstring>
#include <mutex>

namespace lumo {
namespace {

QImage fromBgra(const PixelBuffer& buffer) {
    if (buffer.format() != PixelFormat::BGRA32)
        return {};
    QImage image(buffer.width(), buffer.height(), QImage::Format_ARGB32);
    for (int y = 0; y < buffer.height(); ++y)
        std::memcpy(image.scanLine(y), buffer.row(0, y), size_t(buffer.width()) * 4);
    return image;
}

QImage firstFrame(const std::string& path) {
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
    reader.value()->cancelReading();
    if (!sample || !sample->sampleBuffer || !sample->sampleBuffer->imageBuffer())
        return {};
    return fromBgra(*sample->sampleBuffer->imageBuffer());
}

QImage primaryPicture(const std::string& path) {
    auto source = ImageSource::open(path);
    if (!source.ok() || source.value()->count() == 0)
        return {};
    int primary = source.value()->containerProperties().primaryImage.value_or(0);
    if (primary < 0 || primary >= source.value()->count())
        primary = 0;
    auto image = source.value()->imageAtIndex(primary);
    if (!image.ok() || image.value().isNull())
        return {};
    return fromBgra(*image.value().pixelBuffer());
}

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ThumbnailProvider>& sharedProvider() {
    static std::shared_ptr<ThumbnailProvider> provider = std::make_shared<AssetThumbnailProvider>();
    return provider;
}

}  // namespace

std::shared_ptr<ThumbnailProvider> ThumbnailProvider::shared() {
    std::lock_guard lock(sharedMutex());
    return sharedProvider();
}

void ThumbnailProvider::setShared(std::shared_ptr<ThumbnailProvider> provider) {
    std::lock_guard lock(sharedMutex());
    sharedProvider() = provider ? std::move(provider) : std::make_shared<AssetThumbnailProvider>();
}

QImage AssetThumbnailProvider::makeImage(const PhotoAssetRecord& asset, QSize targetSize) {
    if (asset.notLocal)
        return {};
    QImage image = asset.mediaType == PhotoMediaType::video ? firstFrame(asset.path) : primaryPicture(asset.path);
    if (image.isNull())
        return {};
    return image.scaled(targetSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void AssetThumbnailProvider::requestImage(const PhotoAssetRecord& asset, QSize targetSize, Handler handler) {
    const QImage image = makeImage(asset, targetSize);
    if (handler)
        handler(image, false);
}

}  // namespace lumo
