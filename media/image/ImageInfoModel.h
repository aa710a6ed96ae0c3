#pragma once

#include "info/TranscodingInfoProtocol.h"
#include "photos/PhotoAssetRecord.h"
#include "vocabulary/Image3DFormat.h"
#include "vocabulary/ImageCompressFormat.h"

#include <QHash>
#include <QObject>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace lumo {

// One photo taking part in a conversion: an input (a picked file or a
// library asset) or the wanted output of one. Read and written on the main
// thread once the extraction has handed it over; QML sees the layout and
// the compression format as their raw texts. Two models are the same item
// when their file URLs are equal (both absent included), whatever else
// they say.
class ImageInfoModel : public TranscodingInfoProtocol {
    Q_OBJECT
    Q_PROPERTY(QString localIdentifier READ localIdentifierText NOTIFY localIdentifierChanged)
    Q_PROPERTY(QUrl fileURL READ fileURLValue WRITE setFileURLValue NOTIFY fileURLChanged)
    Q_PROPERTY(QString fileName READ fileNameText NOTIFY fileNameChanged)
    Q_PROPERTY(QSizeF resolutionDetail READ resolutionDetailValue NOTIFY resolutionDetailChanged)
    Q_PROPERTY(QString image3DFormat READ image3DFormatText WRITE setImage3DFormatText NOTIFY image3DFormatChanged)
    Q_PROPERTY(QString imageCompressFormat READ imageCompressFormatText WRITE setImageCompressFormatText
                   NOTIFY imageCompressFormatChanged)
    Q_PROPERTY(QString fileSizeDisplayString READ fileSizeDisplayStringText NOTIFY fileSizeDisplayStringChanged)
    Q_PROPERTY(bool swapLeftRightEyes READ swapLeftRightEyes WRITE setSwapLeftRightEyes NOTIFY swapLeftRightEyesChanged)
    Q_PROPERTY(bool deleteOriginalFile READ deleteOriginalFile WRITE setDeleteOriginalFile
                   NOTIFY deleteOriginalFileChanged)

public:
    // Everything else starts absent or off; the effects of setting the file
    // URL do not run here.
    ImageInfoModel(Image3DFormat image3DFormat, ImageCompressFormat imageCompressFormat, QObject* parent = nullptr);

    Kind kind() const override { return Kind::Image; }

    const std::optional<QString>& localIdentifier() const { return m_localIdentifier; }
    void setLocalIdentifier(std::optional<QString> identifier);
    const std::optional<PhotoAssetRecord>& phAsset() const { return m_phAsset; }
    void setPhAsset(std::optional<PhotoAssetRecord> asset);
    std::optional<QUrl> fileURL() const override { return m_fileURL; }
    // Then sets the file name to the URL's last path component and the size
    // text to the file's size (both absent for no URL), every time.
    void setFileURL(std::optional<QUrl> url);
    const std::optional<QString>& fileName() const { return m_fileName; }
    void setFileName(std::optional<QString> name);
    // Pixels as stored, before any orientation the file asks for.
    const std::optional<QSizeF>& resolutionDetail() const { return m_resolutionDetail; }
    void setResolutionDetail(std::optional<QSizeF> size);
    // Width over height, in single precision; absent without a size of two positive sides.
    std::optional<float> aspectRatio() const;
    Image3DFormat image3DFormat() const { return m_image3DFormat; }
    void setImage3DFormat(Image3DFormat format);
    ImageCompressFormat imageCompressFormat() const { return m_imageCompressFormat; }
    void setImageCompressFormat(ImageCompressFormat format);
    const std::optional<QString>& fileSizeDisplayString() const { return m_fileSizeDisplayString; }
    void setFileSizeDisplayString(std::optional<QString> text);
    bool swapLeftRightEyes() const { return m_swapLeftRightEyes; }
    void setSwapLeftRightEyes(bool swap);
    bool deleteOriginalFile() const { return m_deleteOriginalFile; }
    void setDeleteOriginalFile(bool remove);

    // 240 x 240.
    QFuture<std::optional<QImage>> thumbnailImage() const override;
    // The first picture of the file upright, its longer side at most the
    // larger of `size`'s sides; made on the shared thread pool from the file
    // read now. Ready at once with no image when there is no file.
    QFuture<std::optional<QImage>> thumbnailImage(QSize size) const;

    QString fileDisplayName() const override;
    // "4032 x 3024 • 2.1 MB"
    QString sizeSummary() const override;
    QString sizeSummaryCompact() const override;
    QString rateSummary() const override;
    // "3D FSBS • 4032 x 3024 • 2.1 MB"
    QString inputSummary() const override;
    // "3D FSBS • JPG • R/L"; a stereo HEIC output has no format part.
    QString outputSummary() const override;

    // The pixel size converting `input` into `output`'s layout gives: a
    // stereo HEIC going to any other layout doubles its width; a full
    // packing going to a stereo HEIC halves its doubled side; (0, 0) when
    // the input has no size. The output's own size is not read.
    static QSizeF outputSize(const ImageInfoModel& input, const ImageInfoModel& output);

    bool operator==(const ImageInfoModel& other) const { return m_fileURL == other.m_fileURL; }

signals:
    void localIdentifierChanged();
    void phAssetChanged();
    void fileURLChanged();
    void fileNameChanged();
    void resolutionDetailChanged();
    void image3DFormatChanged();
    void imageCompressFormatChanged();
    void fileSizeDisplayStringChanged();
    void swapLeftRightEyesChanged();
    void deleteOriginalFileChanged();

private:
    QString localIdentifierText() const { return m_localIdentifier.value_or(QString()); }
    QUrl fileURLValue() const { return m_fileURL.value_or(QUrl()); }
    void setFileURLValue(const QUrl& url);
    QString fileNameText() const { return m_fileName.value_or(QString()); }
    QSizeF resolutionDetailValue() const { return m_resolutionDetail.value_or(QSizeF()); }
    QString image3DFormatText() const;
    void setImage3DFormatText(const QString& text);
    QString imageCompressFormatText() const;
    void setImageCompressFormatText(const QString& text);
    QString fileSizeDisplayStringText() const { return m_fileSizeDisplayString.value_or(QString()); }

    std::optional<QString> m_localIdentifier;
    std::optional<PhotoAssetRecord> m_phAsset;
    std::optional<QUrl> m_fileURL;
    std::optional<QString> m_fileName;
    std::optional<QSizeF> m_resolutionDetail;
    Image3DFormat m_image3DFormat;
    ImageCompressFormat m_imageCompressFormat;
    std::optional<QString> m_fileSizeDisplayString;
    bool m_swapLeftRightEyes = false;
    bool m_deleteOriginalFile = false;
};

// Hashing by identity, like equality: the file URL alone.
inline size_t qHash(const ImageInfoModel& model, size_t seed = 0) {
    const std::optional<QUrl> url = model.fileURL();
    return url ? qHashMulti(seed, 1, *url) : qHashMulti(seed, 0);
}

}  // namespace lumo

template <>
struct std::hash<lumo::ImageInfoModel> {
    size_t operator()(const lumo::ImageInfoModel& model) const { return qHash(model); }
};
