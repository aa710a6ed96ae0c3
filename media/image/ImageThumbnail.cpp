#include "image/ImageThumbnail.h"

#include "image/ImageFileType.h"
#include "image/ImageSource.h"
#include "files/FileHelpers.h"

#include <QFile>
#include <QImageReader>
#include <QTransform>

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

std::optional<QImage> fromHeif(const ImageSource& source, int maxPixelSize) {
    // Refused above the source's limits before anything is decoded.
    auto thumbnail = source.uprightThumbnailAtIndex(0, maxPixelSize);
    if (!thumbnail.ok())
        return std::nullopt;
    const PixelBufferRef& pixels = thumbnail.value();
    // BGRA bytes are Qt's 32-bit ARGB on a little-endian machine.
    return QImage(pixels->data(0), pixels->width(), pixels->height(), int(pixels->bytesPerRow(0)),
                  QImage::Format_ARGB32)
        .copy();
}

// Qt decodes (JPEG at a reduced scale where it can); the orientation comes
// from our own reading of the file's Exif, as everywhere else.
std::optional<QImage> fromQtReader(const QString& path, const char* format, int orientation, int maxPixelSize) {
    const std::unique_ptr<QFile> file = openRegularFile(path);
    if (!file)
        return std::nullopt;
    QImageReader reader(file.get(), format);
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
    // The source refuses what is no HEIC, JPEG or PNG, and pictures above its limits.
    auto source = ImageSource::open(path.toStdString());
    if (!source.ok() || source.value()->count() < 1)
        return std::nullopt;
    const ImageFileType type = source.value()->type();
    if (type == ImageFileType::Heic)
        return fromHeif(*source.value(), maxPixelSize);
    auto properties = source.value()->propertiesAtIndex(0);
    const int orientation = properties.ok() ? properties.value().effectiveOrientation() : 1;
    source.value().reset();  // JPEG and PNG sources hold the whole file
    if (type == ImageFileType::Jpeg)
        return fromQtReader(path, "jpeg", orientation, maxPixelSize);
    if (type == ImageFileType::Png)
        return fromQtReader(path, "png", orientation, maxPixelSize);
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
