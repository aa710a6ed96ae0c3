/*
 * Keeps the state of one photo in a conversion and derives its summary texts, thumbnail and
 * expected output size. Each typed setter stores its value and emits its signal; the one for the
 * file URL also refreshes the name and size text, so a name of the caller's own must be set after
 * it. Texts written by QML are looked up first and then reach the same setters.
 */
#include "image/ImageInfoModel.h"

#include "files/FileHelpers.h"
#include "image/ImageThumbnail.h"
#include "video/VideoInfoTexts.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace lumo {

namespace {

const QString kSeparator = QStringLiteral(" • ");

// The pool thumbnails are made on; ours, so that it outlives any one application object.
QThreadPool& thumbnailPool() {
    // Built on the first call; at exit its destructor waits for the thumbnails still being made.
    static QThreadPool pool;
    return pool;
}

}  // namespace

ImageInfoModel::ImageInfoModel(Image3DFormat image3DFormat, ImageCompressFormat imageCompressFormat,
                               QObject* parent)
    : TranscodingInfoProtocol(parent), m_image3DFormat(image3DFormat), m_imageCompressFormat(imageCompressFormat) {}

// Stores before emitting, so that a slot called directly reads the new value. Nothing is compared:
// setting an equal value emits again, here and in the setters below.
void ImageInfoModel::setLocalIdentifier(std::optional<QString> identifier) {
    m_localIdentifier = std::move(identifier);
    emit localIdentifierChanged();
}

void ImageInfoModel::setPhAsset(std::optional<PhotoAssetRecord> asset) {
    m_phAsset = std::move(asset);
    emit phAssetChanged();
}

void ImageInfoModel::setFileURL(std::optional<QUrl> url) {
    m_fileURL = std::move(url);
    emit fileURLChanged();
    // Runs after fileURLChanged, so a slot called directly by that signal still reads the previous
    // name and size text. The resolution and the layout are not touched here.
    if (m_fileURL) {
        setFileName(m_fileURL->fileName());
        setFileSizeDisplayString(fileSizeText(*m_fileURL));
    } else {
        setFileName(std::nullopt);
        setFileSizeDisplayString(std::nullopt);
    }
}

void ImageInfoModel::setFileURLValue(const QUrl& url) {
    // An empty URL from QML stands for no file, which clears the name and size text too.
    setFileURL(url.isEmpty() ? std::nullopt : std::optional<QUrl>(url));
}

void ImageInfoModel::setFileName(std::optional<QString> name) {
    m_fileName = std::move(name);
    emit fileNameChanged();
}

void ImageInfoModel::setResolutionDetail(std::optional<QSizeF> size) {
    m_resolutionDetail = size;
    emit resolutionDetailChanged();
}

std::optional<float> ImageInfoModel::aspectRatio() const {
    // The negated comparisons refuse a NaN side as well as zero and negative ones; 4032 x 3024
    // passes and gives about 1.333.
    if (!m_resolutionDetail || !(m_resolutionDetail->width() > 0) || !(m_resolutionDetail->height() > 0))
        return std::nullopt;
    return float(m_resolutionDetail->width() / m_resolutionDetail->height());
}

void ImageInfoModel::setImage3DFormat(Image3DFormat format) {
    m_image3DFormat = format;
    emit image3DFormatChanged();
}

void ImageInfoModel::setImageCompressFormat(ImageCompressFormat format) {
    m_imageCompressFormat = format;
    emit imageCompressFormatChanged();
}

void ImageInfoModel::setFileSizeDisplayString(std::optional<QString> text) {
    m_fileSizeDisplayString = std::move(text);
    emit fileSizeDisplayStringChanged();
}

void ImageInfoModel::setSwapLeftRightEyes(bool swap) {
    m_swapLeftRightEyes = swap;
    emit swapLeftRightEyesChanged();
}

void ImageInfoModel::setDeleteOriginalFile(bool remove) {
    m_deleteOriginalFile = remove;
    emit deleteOriginalFileChanged();
}

QFuture<std::optional<QImage>> ImageInfoModel::thumbnailImage() const {
    return thumbnailImage(QSize(240, 240));
}

QFuture<std::optional<QImage>> ImageInfoModel::thumbnailImage(QSize size) const {
    const std::optional<QUrl> url = m_fileURL;  // read once, here
    if (!url)
        return QtFuture::makeReadyFuture(std::optional<QImage>());
    const int maxPixelSize = std::max(size.width(), size.height());
    // The task holds its own copy of the URL and no pointer to the model, which may therefore
    // change or be destroyed while the picture is made. A URL that is not a local file ends as a
    // future holding no image.
    return QtConcurrent::run(&thumbnailPool(), [url = *url, maxPixelSize]() -> std::optional<QImage> {
        if (!url.isLocalFile())
            return std::nullopt;
        return ImageThumbnail::make(url.toLocalFile(), maxPixelSize);
    });
}

QString ImageInfoModel::fileDisplayName() const {
    return m_fileName.value_or(QStringLiteral("Unknown"));
}

QString ImageInfoModel::sizeSummary() const {
    const QSizeF size = m_resolutionDetail.value_or(QSizeF(0, 0));
    return resolutionText(size.width(), size.height()) + kSeparator + m_fileSizeDisplayString.value_or(QString());
}

QString ImageInfoModel::sizeSummaryCompact() const {
    return sizeSummary();
}

QString ImageInfoModel::rateSummary() const {
    return sizeSummary();  // a photo has no rate to report
}

QString ImageInfoModel::inputSummary() const {
    return image3DFormat::shortName(m_image3DFormat) + kSeparator + sizeSummary();
}

QString ImageInfoModel::outputSummary() const {
    // The separator belongs to the compression part, so leaving that part out does not put two
    // separators side by side.
    const QString compression = m_image3DFormat == Image3DFormat::SpatialPhoto
                                    ? QString()
                                    : imageCompressFormat::displayName(m_imageCompressFormat) + kSeparator;
    return image3DFormat::shortName(m_image3DFormat) + kSeparator + compression +
           (m_swapLeftRightEyes ? QStringLiteral("R/L") : QStringLiteral("L/R"));
}

QSizeF ImageInfoModel::outputSize(const ImageInfoModel& input, const ImageInfoModel& output) {
    if (!input.m_resolutionDetail)
        return QSizeF(0, 0);
    const double width = input.m_resolutionDetail->width();
    const double height = input.m_resolutionDetail->height();
    // The size of a spatial photo counts as that of one eye: 4032 x 3024 becomes 8064 x 3024 in
    // another layout.
    const bool fromPair = input.m_image3DFormat == Image3DFormat::SpatialPhoto;
    const bool toPair = output.m_image3DFormat == Image3DFormat::SpatialPhoto;
    if (fromPair)
        return toPair ? QSizeF(width, height) : QSizeF(2 * width, height);
    if (!toPair)
        return QSizeF(width, height);
    // 8064 x 3024 as fsbs and 4032 x 6048 as fou both give 4032 x 3024. The division is in
    // floating point, so a side of 4033 gives 2016.5.
    switch (input.m_image3DFormat) {
    case Image3DFormat::fsbs: return QSizeF(width / 2, height);
    case Image3DFormat::fou: return QSizeF(width, height / 2);
    default: return QSizeF(width, height);
    }
}

QString ImageInfoModel::image3DFormatText() const { return image3DFormat::rawValue(m_image3DFormat); }
void ImageInfoModel::setImage3DFormatText(const QString& text) {
    // An unknown text changes nothing and emits nothing.
    if (const auto value = image3DFormat::fromRawValue(text))
        setImage3DFormat(*value);
}
QString ImageInfoModel::imageCompressFormatText() const {
    return imageCompressFormat::rawValue(m_imageCompressFormat);
}
void ImageInfoModel::setImageCompressFormatText(const QString& text) {
    if (const auto value = imageCompressFormat::fromRawValue(text))
        setImageCompressFormat(*value);
}

}  // namespace lumo
