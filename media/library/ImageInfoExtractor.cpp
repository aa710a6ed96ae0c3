/*
 * Builds photo models from local files or library items and explains why some cannot be read. The
 * central test is pixelSize: a file without a size counts as unreadable, yet still gets a model.
 * extractImageInfos takes either the files or the library items, sends each picture through
 * makeImageInfo and gathers the models together with the failures. The Exif dictionaries are read
 * separately, straight from the image source.
 */
#include "library/ImageInfoExtractor.h"

#include "facade/LumoSpatialEngine.h"
#include "image/ImageSource.h"
#include "library/LibraryItemLoader.h"
#include "text/ConsoleLine.h"
#include "video/VideoInfoTexts.h"
#include "files/FileHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cmath>

namespace lumo {

namespace {

// Only local files are read; any other address names no file.
std::string localPath(const QUrl& url) {
    // The empty string means no file; callers test for it before opening anything.
    return url.isLocalFile() ? url.toLocalFile().toStdString() : std::string();
}

QVariant exifValue(const ExifValue& value) {
    if (const auto* number = std::get_if<double>(&value))
        return QVariant(*number);
    // std::get throws if the value is neither a number nor a string, so a further kind of
    // ExifValue needs its own branch above.
    return QVariant(QString::fromStdString(std::get<std::string>(value)));
}

// Why a file just found to have no size has none; it may have changed since.
QString unreadableReasonOf(const QUrl& url) {
    return ImageInfoExtractor::unreadableReason(url).value_or(
        QStringLiteral("it is not a picture this application can read"));
}

}  // namespace

std::optional<QSizeF> ImageInfoExtractor::pixelSize(const QUrl& fileURL) {
    const std::string path = localPath(fileURL);
    // An empty path becomes a failed Result, so that both cases share the error branch below.
    auto source = path.empty() ? Result<std::unique_ptr<ImageSource>>(Error::make(ErrorKind::InvalidInput, "no file"))
                               : ImageSource::open(path);
    if (!source.ok()) {
        // Not HEIC, JPEG or PNG (those the image source refused stay
        // refused): any other picture Qt can read still has a size, within
        // the same limit.
        if (!path.empty()) {
            // Declared before the reader, which uses the file without owning it, so that the file
            // is destroyed after it.
            const std::unique_ptr<QFile> file = openRegularFile(QString::fromStdString(path));
            QImageReader reader(file.get());
            // The bytes decide the format, not the file's suffix, so a renamed JPEG is still
            // recognised and kept out by the check below.
            reader.setDecideFormatFromContent(true);
            const QByteArray format = reader.format().toLower();
            const bool sourceFormat = format == "jpeg" || format == "jpg" || format == "png" || format == "heic" ||
                                      format == "heif";
            const QSize size = sourceFormat ? QSize() : reader.size();
            // The sides are known to be positive before the casts, and the product is taken in 64
            // bits: 70000 x 70000 is 4.9 billion, too much for a 32-bit int.
            if (size.isValid() && !size.isEmpty() &&
                uint64_t(size.width()) * uint64_t(size.height()) <= ImageSource::kMaxPixels)
                return QSizeF(size);
        }
        consoleLine(QStringLiteral("无法创建图像源"));
        return std::nullopt;
    }
    // The first picture alone gives the size, whatever else the file holds.
    auto properties = source.value()->propertiesAtIndex(0);
    if (!properties.ok()) {
        consoleLine(QStringLiteral("无法获取图像属性"));
        return std::nullopt;
    }
    const ImageProperties& values = properties.value();
    if (!values.pixelWidth || !values.pixelHeight) {
        consoleLine(QStringLiteral("无法获取图像分辨率"));
        return std::nullopt;
    }
    return QSizeF(*values.pixelWidth, *values.pixelHeight);
}

std::optional<QString> ImageInfoExtractor::unreadableReason(const QUrl& fileURL) {
    if (!fileURL.isLocalFile())
        return QStringLiteral("it is not a file on this computer");
    const QString path = fileURL.toLocalFile();
    // Goes from the most specific reason to the most general. The size test comes before the check
    // for an empty file, so a readable picture returns early with no reason; an unreadable one
    // also leaves a line on the console.
    if (std::optional<QString> reason = unopenableReason(path))
        return reason;
    if (pixelSize(fileURL))
        return std::nullopt;
    if (QFileInfo(path).size() == 0)
        return QStringLiteral("the file is empty");
    return QStringLiteral("it is not a picture this application can read");
}

std::shared_ptr<ImageInfoModel> ImageInfoExtractor::makeImageInfo(const QUrl& fileURL) {
    const std::string path = localPath(fileURL);
    const bool isSpatial = !path.empty() && LumoSpatialEngine::shared().isSpatialImage(path);
    // The layout given here is provisional, since one of the three branches below replaces it; the
    // compression format stays jpg. The custom deleter means the last owner calls releaseModel
    // instead of a plain delete.
    std::shared_ptr<ImageInfoModel> model(new ImageInfoModel(Image3DFormat::fsbs, ImageCompressFormat::jpg),
                                          LibraryItemLoader::releaseModel);
    model->setFileURL(fileURL);
    // Has to precede the branches below, because aspectRatio reads this size.
    model->setResolutionDetail(pixelSize(fileURL));
    // The spatial test wins over the shape: such a photo of 4032 x 3024 would otherwise be given a
    // layout from its ratio of 1.333. With no usable size the layout is mono.
    if (isSpatial)
        model->setImage3DFormat(Image3DFormat::SpatialPhoto);
    else if (const std::optional<float> ratio = model->aspectRatio())
        model->setImage3DFormat(image3DFormat::from(*ratio));
    else
        model->setImage3DFormat(Image3DFormat::mono);
    LibraryItemLoader::handOver(*model);
    return model;
}

std::vector<std::pair<int, QVariantMap>> ImageInfoExtractor::exifDictionaries(const QUrl& fileURL) {
    std::vector<std::pair<int, QVariantMap>> dictionaries;
    const std::string path = localPath(fileURL);
    auto source = path.empty() ? Result<std::unique_ptr<ImageSource>>(Error::make(ErrorKind::InvalidInput, "no file"))
                               : ImageSource::open(path);
    if (!source.ok()) {
        consoleLine(QStringLiteral("Unable to create image source."));
        return dictionaries;
    }
    const int count = source.value()->count();
    for (int index = 0; index < count; ++index) {
        auto properties = source.value()->propertiesAtIndex(index);
        // A picture without Exif is skipped without ending the loop. The index is stored with each
        // dictionary for that reason: if the second of three has none, the result holds 0 and 2.
        if (!properties.ok() || !properties.value().exif)
            continue;
        QVariantMap dictionary;
        for (const auto& [key, value] : *properties.value().exif)
            dictionary.insert(QString::fromStdString(key), exifValue(value));
        dictionaries.emplace_back(index, std::move(dictionary));
    }
    return dictionaries;
}

ImageInfoExtractor::Extraction ImageInfoExtractor::extractImageInfos(const std::optional<QList<QUrl>>& fileURLs,
                                                                     const std::optional<QStringList>& localIdentifiers,
                                                                     const ProgressCallback& progress) {
    Extraction extraction;
    // Files take precedence: with at least one URL the identifiers are ignored, and an empty list
    // counts like an absent one.
    if (fileURLs && !fileURLs->isEmpty()) {
        for (const QUrl& url : *fileURLs) {
            extraction.models.push_back(makeImageInfo(url));
            // An unreadable file stays among the models, which therefore match the given URLs one
            // for one and in order. A URL without a last component, such as one ending in a slash,
            // is listed by its full text.
            if (!extraction.models.back()->resolutionDetail()) {
                extraction.unreadableFileURLs << url;
                extraction.unreadableItems << UnreadableItem{url.fileName().isEmpty() ? url.toString() : url.fileName(),
                                                             unreadableReasonOf(url), QString()};
            }
        }
        return extraction;
    }
    if (!localIdentifiers || localIdentifiers->isEmpty())
        return extraction;

    QList<UnreadableItem> unreadablePhotos;
    // The last callback writes to locals of this function by reference, so it must not be called
    // after this function returns.
    const QList<UnreadableItem> failed = LibraryItemLoader::loadItems(
        *localIdentifiers, false, progress, QStringLiteral("iCloud图片文件下载进度"),
        [](const std::string& description) { return QStringLiteral("Error: ") + QString::fromStdString(description); },
        [&](const PhotoAssetRecord& asset, const ResourceProgressUpdate& update) {
            if (!update.imageURL)
                return false;
            auto model = makeImageInfo(*update.imageURL);
            model->setLocalIdentifier(QString::fromStdString(asset.localIdentifier));
            model->setPhAsset(asset);
            // Set after makeImageInfo, which has already named the model after its file; the title
            // replaces that name and also appears in the unreadable entry below.
            if (const QString title = LibraryItemLoader::titleOf(asset); !title.isEmpty())
                model->setFileName(title);
            if (!model->resolutionDetail())
                unreadablePhotos << UnreadableItem{model->fileDisplayName(), unreadableReasonOf(*update.imageURL),
                                                   QString::fromStdString(asset.localIdentifier)};
            // Moving leaves the local pointer null, so every use of the model has to come before
            // this line.
            extraction.models.push_back(std::move(model));
            return true;
        });
    for (const UnreadableItem& item : failed)
        extraction.failedLocalIdentifiers << item.localIdentifier;
    // Items that failed to load come first, then photos that loaded but have no size. The latter
    // have a model and are not among failedLocalIdentifiers.
    extraction.unreadableItems = failed + unreadablePhotos;
    return extraction;
}

}  // namespace lumo
