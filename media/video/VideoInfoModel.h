#pragma once

#include "info/TranscodingInfoProtocol.h"
#include "movie/Asset.h"
#include "photos/PhotoAssetRecord.h"
#include "vocabulary/MediaSource.h"
#include "vocabulary/ProjectionType.h"
#include "vocabulary/ResolutionType.h"
#include "vocabulary/Video3DFormat.h"
#include "vocabulary/VideoBitrateType.h"
#include "vocabulary/VideoCodec.h"
#include "vocabulary/VideoFPSType.h"
#include "vocabulary/VideoFileType.h"

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace lumo {

// One video: an item picked for conversion or the planned output of one.
// Read and written on the main thread; QML sees the layouts and other
// vocabulary values as their raw texts. Two models are the same item when
// their uuids are equal, whatever else they say.
class VideoInfoModel : public TranscodingInfoProtocol {
    Q_OBJECT
    Q_PROPERTY(QString uuid READ uuidText CONSTANT)
    Q_PROPERTY(QUrl fileURL READ fileURLValue WRITE setFileURLValue NOTIFY fileURLChanged)
    Q_PROPERTY(QString fileName READ fileNameText NOTIFY fileNameChanged)
    Q_PROPERTY(QString displayTitle READ displayTitle WRITE setDisplayTitle NOTIFY displayTitleChanged)
    Q_PROPERTY(QString format READ formatText WRITE setFormatText NOTIFY formatChanged)
    Q_PROPERTY(QString projectionType READ projectionTypeText NOTIFY projectionTypeChanged)
    Q_PROPERTY(double ratio READ ratio WRITE setRatio NOTIFY ratioChanged)
    Q_PROPERTY(QString resolutionType READ resolutionTypeText WRITE setResolutionTypeText NOTIFY resolutionTypeChanged)
    Q_PROPERTY(QSizeF resolutionDetail READ resolutionDetail WRITE setResolutionDetail NOTIFY resolutionDetailChanged)
    Q_PROPERTY(QString fpsType READ fpsTypeText NOTIFY fpsTypeChanged)
    Q_PROPERTY(float fpsDetail READ fpsDetail WRITE setFpsDetail NOTIFY fpsDetailChanged)
    Q_PROPERTY(QString fpsText READ fpsText NOTIFY fpsDetailChanged)
    Q_PROPERTY(float bitrate READ bitrate WRITE setBitrate NOTIFY bitrateChanged)
    Q_PROPERTY(QString bitrateType READ bitrateTypeText WRITE setBitrateTypeText NOTIFY bitrateTypeChanged)
    Q_PROPERTY(QString codec READ codecText WRITE setCodecText NOTIFY codecChanged)
    Q_PROPERTY(double durationInSeconds READ durationInSeconds WRITE setDurationInSeconds NOTIFY durationInSecondsChanged)
    Q_PROPERTY(QString fileSizeDisplayString READ fileSizeDisplayString WRITE setFileSizeDisplayString NOTIFY fileSizeDisplayStringChanged)
    Q_PROPERTY(QString videoFileType READ videoFileTypeText WRITE setVideoFileTypeText NOTIFY videoFileTypeChanged)
    Q_PROPERTY(bool isHDR READ isHDR WRITE setIsHDR NOTIFY isHDRChanged)
    Q_PROPERTY(QString hdrText READ hdrText NOTIFY isHDRChanged)
    Q_PROPERTY(bool swapLeftRightEyes READ swapLeftRightEyes WRITE setSwapLeftRightEyes NOTIFY swapLeftRightEyesChanged)

public:
    // Every value is stored as given; the effects of setting the file URL
    // (name and size text) do not run here.
    VideoInfoModel(QUuid uuid, MediaSource mediaSource, std::optional<QUrl> fileURL, Video3DFormat format,
                   ProjectionType projectionType, double ratio, ResolutionType resolutionType,
                   QSizeF resolutionDetail, VideoFPSType fpsType, float fpsDetail, float bitrate,
                   VideoBitrateType bitrateType, VideoCodec codec, double durationInSeconds,
                   QString fileSizeDisplayString, VideoFileType videoFileType, bool isHDR,
                   std::optional<QString> group, std::optional<QUrl> thumbnailURL, bool swapLeftRightEyes,
                   QObject* parent = nullptr);

    Kind kind() const override { return Kind::Video; }
    const QUuid& uuid() const { return m_uuid; }
    const std::optional<PhotoAssetRecord>& phAsset() const { return m_phAsset; }
    void setPhAsset(std::optional<PhotoAssetRecord> asset);
    const AssetRef& avAsset() const { return m_avAsset; }
    void setAvAsset(AssetRef asset);
    MediaSource mediaSource() const { return m_mediaSource; }
    void setMediaSource(MediaSource source);
    std::optional<QUrl> fileURL() const override { return m_fileURL; }
    // Also sets the file name to the URL's last path component and the size
    // text to the file's size (none and "" for no URL), every time.
    void setFileURL(std::optional<QUrl> url);
    const std::optional<QString>& fileName() const { return m_fileName; }
    void setFileName(std::optional<QString> name);
    // The title set here, else the file name without its extension, else "Unknown".
    QString displayTitle() const;
    void setDisplayTitle(const QString& title);
    Video3DFormat format() const { return m_format; }
    void setFormat(Video3DFormat format);
    ProjectionType projectionType() const { return m_projectionType; }
    void setProjectionType(ProjectionType type);
    double ratio() const { return m_ratio; }
    void setRatio(double ratio);
    ResolutionType resolutionType() const { return m_resolutionType; }
    void setResolutionType(ResolutionType type);
    QSizeF resolutionDetail() const { return m_resolutionDetail; }
    void setResolutionDetail(QSizeF size);
    VideoFPSType fpsType() const { return m_fpsType; }
    void setFpsType(VideoFPSType type);
    float fpsDetail() const { return m_fpsDetail; }
    void setFpsDetail(float fps);
    QString fpsText() const;
    float bitrate() const { return m_bitrate; }
    void setBitrate(float bitsPerSecond);
    VideoBitrateType bitrateType() const { return m_bitrateType; }
    void setBitrateType(VideoBitrateType type);
    VideoCodec codec() const { return m_codec; }
    void setCodec(VideoCodec codec);
    double durationInSeconds() const { return m_durationInSeconds; }
    void setDurationInSeconds(double seconds);
    // Truncated toward zero; 0 for a duration that is not finite or too long to count.
    long long durationInMilliseconds() const;
    const QString& fileSizeDisplayString() const { return m_fileSizeDisplayString; }
    void setFileSizeDisplayString(const QString& text);
    VideoFileType videoFileType() const { return m_videoFileType; }
    void setVideoFileType(VideoFileType type);
    bool isHDR() const { return m_isHDR; }
    void setIsHDR(bool hdr);
    QString hdrText() const;
    const std::optional<QString>& group() const { return m_group; }
    void setGroup(std::optional<QString> group);
    const std::optional<QUrl>& thumbnailURL() const { return m_thumbnailURL; }
    void setThumbnailURL(std::optional<QUrl> url);
    bool swapLeftRightEyes() const { return m_swapLeftRightEyes; }
    void setSwapLeftRightEyes(bool swap);

    QFuture<std::optional<QImage>> thumbnailImage() const override;
    // The asset's first frame, upright, fitting `size`; no image (and one
    // console line) when it cannot be made.
    static std::optional<QImage> thumbnailImage(const AssetRef& asset, QSize size);

    QString fileDisplayName() const override;
    QString sizeSummary() const override;
    QString sizeSummaryCompact() const override;
    QString rateSummary() const override;
    QString inputSummary() const override;
    QString outputSummary() const override;

    // The frame size a conversion of `input` into `output` writes: one eye of
    // the input, its short side fitted to the output resolution, packed for
    // the output layout. (0, 0) for an input without a positive size.
    static QSizeF outputSize(const VideoInfoModel& input, const VideoInfoModel& output);

    bool operator==(const VideoInfoModel& other) const { return m_uuid == other.m_uuid; }

signals:
    void phAssetChanged();
    void avAssetChanged();
    void mediaSourceChanged();
    void fileURLChanged();
    void fileNameChanged();
    void displayTitleChanged();
    void formatChanged();
    void projectionTypeChanged();
    void ratioChanged();
    void resolutionTypeChanged();
    void resolutionDetailChanged();
    void fpsTypeChanged();
    void fpsDetailChanged();
    void bitrateChanged();
    void bitrateTypeChanged();
    void codecChanged();
    void durationInSecondsChanged();
    void fileSizeDisplayStringChanged();
    void videoFileTypeChanged();
    void isHDRChanged();
    void groupChanged();
    void thumbnailURLChanged();
    void swapLeftRightEyesChanged();

private:
    QString uuidText() const { return m_uuid.toString(QUuid::WithoutBraces); }
    QUrl fileURLValue() const { return m_fileURL.value_or(QUrl()); }
    void setFileURLValue(const QUrl& url);
    QString fileNameText() const { return m_fileName.value_or(QString()); }
    QString formatText() const;
    void setFormatText(const QString& text);
    QString projectionTypeText() const;
    QString resolutionTypeText() const;
    void setResolutionTypeText(const QString& text);
    QString fpsTypeText() const;
    QString bitrateTypeText() const;
    void setBitrateTypeText(const QString& text);
    QString codecText() const;
    void setCodecText(const QString& text);
    QString videoFileTypeText() const;
    void setVideoFileTypeText(const QString& text);

    QUuid m_uuid;
    std::optional<PhotoAssetRecord> m_phAsset;
    AssetRef m_avAsset;
    MediaSource m_mediaSource;
    std::optional<QUrl> m_fileURL;
    std::optional<QString> m_fileName;
    std::optional<QString> m_displayTitle;
    Video3DFormat m_format;
    ProjectionType m_projectionType;
    double m_ratio;
    ResolutionType m_resolutionType;
    QSizeF m_resolutionDetail;
    VideoFPSType m_fpsType;
    float m_fpsDetail;
    float m_bitrate;
    VideoBitrateType m_bitrateType;
    VideoCodec m_codec;
    double m_durationInSeconds;
    QString m_fileSizeDisplayString;
    VideoFileType m_videoFileType;
    bool m_isHDR;
    std::optional<QString> m_group;
    std::optional<QUrl> m_thumbnailURL;
    bool m_swapLeftRightEyes;
};

// Hashing by identity, like equality.
inline size_t qHash(const VideoInfoModel& model, size_t seed = 0) { return qHash(model.uuid(), seed); }

}  // namespace lumo

template <>
struct std::hash<lumo::VideoInfoModel> {
    size_t operator()(const lumo::VideoInfoModel& model) const { return qHash(model.uuid()); }
};
