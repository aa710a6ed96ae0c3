#include "image/ImageThumbnail.h"

#include "image/ImageFileType.h"
#include "image/ImageSource.h"

#include <QFile>
#include <QImageReader>
#include <QTransform>

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace lumo {

namespace {

bool sizeAllowed(qint64 width, qint64 height) {
    return width > 0 && height > 0 && width <= ImageThumbnail::kMaxSourceSide &&
           height <= ImageThumbnail::kMaxSourceSide && width * height <= ImageThumbnail::kMaxSourcePixels;
}

// `size` scaled to fit a square of `maxPixelSize`, keeping its shape; never larger.
QSize fitted(QSize size, int maxPixelSize) {
    const int longer = std::max(size.width(), size.height());
    if (longer <= maxPixelSize)
        return size;
    const double scale = double(maxPixelSize) / double(longer);
    return QSize(std::max(1, int(size.width() * scale + 0.5)), std::max(1, int(size.height() * scale + 0.5)));
}

std::optional<QImage> fromHeif(const QString& path, int maxPixelSize) {
    auto source = ImageSource::open(path.toStdString());
    if (!source.ok() || source.value()->count() < 1)
        return std::nullopt;
    // imageAtIndex refuses pictures above the source's limits before decoding.
    auto decoded = source.value()->imageAtIndex(0);
    if (!decoded.ok() || decoded.value().isNull())
        return std::nullopt;
    const PixelBufferRef& pixels = decoded.value().pixelBuffer();
    // BGRA bytes are Qt's 32-bit ARGB on a little-endian machine; the view
    // is only read while `pixels` lives.
    const QImage stored(pixels->data(0), pixels->width(), pixels->height(), int(pixels->bytesPerRow(0)),
                        QImage::Format_ARGB32);
    const QSize target = fitted(stored.size(), maxPixelSize);
    if (target == stored.size())
        return ImageThumbnail::oriented(stored.copy(), decoded.value().orientation());
    // Area averaging straight from the decoded picture: as smooth as Qt's
    // scaler for a large reduction, at a fraction of its time.
    QImage small(target, QImage::Format_ARGB32);
    const cv::Mat from(pixels->height(), pixels->width(), CV_8UC4, pixels->data(0), pixels->bytesPerRow(0));
    cv::Mat to(small.height(), small.width(), CV_8UC4, small.bits(), size_t(small.bytesPerLine()));
    cv::resize(from, to, to.size(), 0, 0, cv::INTER_AREA);
    return ImageThumbnail::oriented(small, decoded.value().orientation());
}

// Qt decodes (JPEG at a reduced scale where it can); the orientation comes
// from our own reading of the file's Exif, as everywhere else.
std::optional<QImage> fromQtReader(const QString& path, const char* format, int maxPixelSize) {
    auto source = ImageSource::open(path.toStdString());
    if (!source.ok() || source.value()->count() < 1)
        return std::nullopt;
    auto properties = source.value()->propertiesAtIndex(0);
    const int orientation = properties.ok() ? properties.value().effectiveOrientation() : 1;
    source.value().reset();
    QImageReader reader(path, format);
    reader.setAutoTransform(false);
    const QSize stored = reader.size();
    if (!stored.isValid() || !sizeAllowed(stored.width(), stored.height()))
        return std::nullopt;
    const QSize target = fitted(stored, maxPixelSize);
    if (target != stored)
        reader.setScaledSize(target);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return ImageThumbnail::oriented(image, orientation);
}

}  // namespace

std::optional<QImage> ImageThumbnail::make(const QString& path, int maxPixelSize) {
    if (maxPixelSize <= 0)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(12);
    file.close();
    const auto* bytes = reinterpret_cast<const uint8_t*>(head.constData());
    switch (sniffImageFileType(std::span<const uint8_t>(bytes, size_t(head.size())))) {
    case ImageFileType::Heic: return fromHeif(path, maxPixelSize);
    case ImageFileType::Jpeg: return fromQtReader(path, "jpeg", maxPixelSize);
    case ImageFileType::Png: return fromQtReader(path, "png", maxPixelSize);
    case ImageFileType::Unset: break;
    }
    return std::nullopt;
}

QImage ImageThumbnail::oriented(const QImage& image, int orientation) {
    auto rotated = [](const QImage& picture, int degrees) {
        return picture.transformed(QTransform().rotate(degrees));
    };
    switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return rotated(image, 180);
    case 4: return image.mirrored(false, true);
    case 5: return rotated(image, 90).mirrored(true, false);
    case 6: return rotated(image, 90);
    case 7: return rotated(image, 90).mirrored(false, true);
    case 8: return rotated(image, 270);
    default: return image;
    }
}

}  // namespace lumo
