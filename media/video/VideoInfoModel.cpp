/*
 * Keeps a video's description as observable properties and turns it into texts for display. The
 * typed setters store their value and emit its signal even when nothing changed; setting the file
 * URL also renews the file name and the size text. The summaries are joined afresh from the
 * current fields on each call, and the setters that take text parse it and hand the result to the
 * typed ones. outputSize() combines an input's picture size with an output's layout and
 * resolution, and thumbnails can be made in the background on a pool kept here.
 */
#include "video/VideoInfoModel.h"

#include "files/FileHelpers.h"
#include "files/PathHelpers.h"
#include "movie/MovieThumbnailGenerator.h"
#include "text/ConsoleLine.h"
#include "video/VideoInfoTexts.h"

#include <QStringList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace lumo {

namespace {

const QString kSeparator = QStringLiteral(" • ");

// The shared pool thumbnails are made on; ours, so that it outlives any one application object.
QThreadPool& thumbnailPool() {
    // Created on the first call; its destructor waits for jobs that are still running.
    static QThreadPool pool;
    return pool;
}

// Shared by fpsText() and the summaries, so that a frame rate reads the same in all of them.
QString fpsPart(float fps) {
    return fpsValueText(fps) + QStringLiteral(" FPS");
}

}  // namespace

// Fills the fields directly, without the setters and their signals. A URL given here therefore
// does not yield a file name, and the size text is the caller's own until a setter replaces it.
VideoInfoModel::VideoInfoModel(QUuid uuid, MediaSource mediaSource, std::optional<QUrl> fileURL,
                               Video3DFormat format, ProjectionType projectionType, double ratio,
                               ResolutionType resolutionType, QSizeF resolutionDetail, VideoFPSType fpsType,
                               float fpsDetail, float bitrate, VideoBitrateType bitrateType, VideoCodec codec,
                               double durationInSeconds, QString fileSizeDisplayString, VideoFileType videoFileType,
                               bool isHDR, std::optional<QString> group, std::optional<QUrl> thumbnailURL,
                               bool swapLeftRightEyes, QObject* parent)
    : TranscodingInfoProtocol(parent),
      m_uuid(uuid),
      m_mediaSource(mediaSource),
      m_fileURL(std::move(fileURL)),
      m_format(format),
      m_projectionType(projectionType),
      m_ratio(ratio),
      m_resolutionType(resolutionType),
      m_resolutionDetail(resolutionDetail),
      m_fpsType(fpsType),
      m_fpsDetail(fpsDetail),
      m_bitrate(bitrate),
      m_bitrateType(bitrateType),
      m_codec(codec),
      m_durationInSeconds(durationInSeconds),
      m_fileSizeDisplayString(std::move(fileSizeDisplayString)),
      m_videoFileType(videoFileType),
      m_isHDR(isHDR),
      m_group(std::move(group)),
      m_thumbnailURL(std::move(thumbnailURL)),
      m_swapLeftRightEyes(swapLeftRightEyes) {}

void VideoInfoModel::setPhAsset(std::optional<PhotoAssetRecord> asset) {
    m_phAsset = std::move(asset);
    emit phAssetChanged();
}

void VideoInfoModel::setAvAsset(AssetRef asset) {
    m_avAsset = std::move(asset);
    emit avAssetChanged();
}

void VideoInfoModel::setMediaSource(MediaSource source) {
    m_mediaSource = source;
    emit mediaSourceChanged();
}

void VideoInfoModel::setFileURL(std::optional<QUrl> url) {
    m_fileURL = std::move(url);
    // A slot called directly by this signal still sees the previous file name and size text; their
    // own signals follow below.
    emit fileURLChanged();
    if (m_fileURL) {
        setFileName(m_fileURL->fileName());
        setFileSizeDisplayString(fileSizeText(*m_fileURL));
    } else {
        // Without a URL both are cleared, even a name that was given through setFileName().
        setFileName(std::nullopt);
        setFileSizeDisplayString(QString());
    }
}

void VideoInfoModel::setFileURLValue(const QUrl& url) {
    // For callers that have no optional to pass: an empty URL means none, and so clears the file
    // name and the size text as well.
    setFileURL(url.isEmpty() ? std::nullopt : std::optional<QUrl>(url));
}

void VideoInfoModel::setFileName(std::optional<QString> name) {
    m_fileName = std::move(name);
    emit fileNameChanged();
    // The title falls back to the file name, so it is announced too, even while an explicit title
    // hides the name.
    emit displayTitleChanged();
}

QString VideoInfoModel::displayTitle() const {
    // An explicit title wins over the file name. The test is for presence, not for text, so an
    // empty string passed to setDisplayTitle() counts as a title and is returned.
    if (m_displayTitle)
        return *m_displayTitle;
    if (m_fileName)
        return deletingPathExtension(*m_fileName);
    return QStringLiteral("Unknown");
}

void VideoInfoModel::setDisplayTitle(const QString& title) {
    m_displayTitle = title;
    emit displayTitleChanged();
}

void VideoInfoModel::setFormat(Video3DFormat format) {
    m_format = format;
    emit formatChanged();
}

void VideoInfoModel::setProjectionType(ProjectionType type) {
    m_projectionType = type;
    emit projectionTypeChanged();
}

void VideoInfoModel::setRatio(double ratio) {
    m_ratio = ratio;
    emit ratioChanged();
}

// The type and the detail are stored apart, and neither setter adjusts the other. The same holds
// for the frame rate and the bitrate, so a caller that means to change both has to set both.
void VideoInfoModel::setResolutionType(ResolutionType type) {
    m_resolutionType = type;
    emit resolutionTypeChanged();
}

void VideoInfoModel::setResolutionDetail(QSizeF size) {
    m_resolutionDetail = size;
    emit resolutionDetailChanged();
}

void VideoInfoModel::setFpsType(VideoFPSType type) {
    m_fpsType = type;
    emit fpsTypeChanged();
}

void VideoInfoModel::setFpsDetail(float fps) {
    m_fpsDetail = fps;
    emit fpsDetailChanged();
}

QString VideoInfoModel::fpsText() const {
    return fpsPart(m_fpsDetail);
}

void VideoInfoModel::setBitrate(float bitsPerSecond) {
    m_bitrate = bitsPerSecond;
    emit bitrateChanged();
}

void VideoInfoModel::setBitrateType(VideoBitrateType type) {
    m_bitrateType = type;
    emit bitrateTypeChanged();
}

void VideoInfoModel::setCodec(VideoCodec codec) {
    m_codec = codec;
    emit codecChanged();
}

void VideoInfoModel::setDurationInSeconds(double seconds) {
    m_durationInSeconds = seconds;
    emit durationInSecondsChanged();
}

long long VideoInfoModel::durationInMilliseconds() const {
    // A duration that truncatedInteger() gives no value for counts as 0.
    return truncatedInteger(m_durationInSeconds * 1000.0).value_or(0);
}

// setFileURL() overwrites this text, so one given by hand has to be set after the URL.
void VideoInfoModel::setFileSizeDisplayString(const QString& text) {
    m_fileSizeDisplayString = text;
    emit fileSizeDisplayStringChanged();
}

void VideoInfoModel::setVideoFileType(VideoFileType type) {
    m_videoFileType = type;
    emit videoFileTypeChanged();
}

void VideoInfoModel::setIsHDR(bool hdr) {
    m_isHDR = hdr;
    emit isHDRChanged();
}

QString VideoInfoModel::hdrText() const {
    return m_isHDR ? QStringLiteral("HDR") : QStringLiteral("SDR");
}

void VideoInfoModel::setGroup(std::optional<QString> group) {
    m_group = std::move(group);
    emit groupChanged();
}

void VideoInfoModel::setThumbnailURL(std::optional<QUrl> url) {
    m_thumbnailURL = std::move(url);
    emit thumbnailURLChanged();
}

void VideoInfoModel::setSwapLeftRightEyes(bool swap) {
    m_swapLeftRightEyes = swap;
    emit swapLeftRightEyesChanged();
}

QFuture<std::optional<QImage>> VideoInfoModel::thumbnailImage() const {
    // The job gets its own copy of the reference and does not use this object, so the model may
    // receive another asset or be destroyed while the job runs.
    const AssetRef asset = m_avAsset;  // read once, here
    return QtConcurrent::run(&thumbnailPool(), [asset]() -> std::optional<QImage> {
        if (!asset)
            return std::nullopt;
        // This is the static overload, which needs no model.
        return thumbnailImage(asset, QSize(240, 240));
    });
}

std::optional<QImage> VideoInfoModel::thumbnailImage(const AssetRef& asset, QSize size) {
    // Runs on the calling thread and blocks it until the frame is made; the overload without
    // parameters moves that work to the pool.
    if (!asset)
        return std::nullopt;
    auto made = MovieThumbnailGenerator::firstFrame(asset->path(), size.width(), size.height());
    if (!made.ok()) {
        consoleLine(QStringLiteral("Error generating thumbnail: ") + QString::fromStdString(made.error().description));
        return std::nullopt;
    }
    const MovieThumbnail& thumbnail = made.value();
    // BGRA bytes are Qt's 32-bit ARGB on a little-endian machine.
    QImage image(thumbnail.bgra.data(), thumbnail.width, thumbnail.height, thumbnail.width * 4,
                 QImage::Format_ARGB32);
    // The image above only points into the bytes held by `made`, which end with this function, so
    // the caller gets a deep copy.
    return image.copy();
}

QString VideoInfoModel::fileDisplayName() const {
    // Keeps the extension and ignores an explicit title, unlike displayTitle().
    return m_fileName.value_or(QStringLiteral("Unknown"));
}

QString VideoInfoModel::sizeSummary() const {
    // Empty parts are joined as well, so without a size text two separators follow each other.
    return QStringList{resolutionText(m_resolutionDetail.width(), m_resolutionDetail.height()),
                       m_fileSizeDisplayString, videoCodec::displayName(m_codec), hdrText()}
        .join(kSeparator);
}

QString VideoInfoModel::sizeSummaryCompact() const {
    return sizeSummary();
}

QString VideoInfoModel::rateSummary() const {
    return QStringList{fpsPart(m_fpsDetail), bitrateText(m_bitrate)}.join(kSeparator);
}

QString VideoInfoModel::inputSummary() const {
    return QStringList{video3DFormat::shortName(m_format),
                       resolutionText(m_resolutionDetail.width(), m_resolutionDetail.height()),
                       m_fileSizeDisplayString,
                       fpsPart(m_fpsDetail),
                       bitrateText(m_bitrate),
                       videoCodec::displayName(m_codec),
                       hdrText()}
        .join(kSeparator);
}

// Names the chosen options where inputSummary() gives figures: the resolution type instead of the
// pixel size, the bitrate type instead of the rate. The last part tells the eye order, "R/L" when
// the eyes are swapped.
QString VideoInfoModel::outputSummary() const {
    return QStringList{video3DFormat::shortName(m_format),
                       resolutionType::displayName(m_resolutionType),
                       videoBitrateType::displayName(m_bitrateType),
                       videoCodec::displayName(m_codec),
                       videoFileType::rawValue(m_videoFileType),
                       m_swapLeftRightEyes ? QStringLiteral("R/L") : QStringLiteral("L/R")}
        .join(kSeparator);
}

// Works on the picture of one eye: takes the input's packing out, resizes, then applies the
// output's packing. For example, an fsbs input of 3840 x 1080 is 1920 x 1080 per eye; a short side
// of 720 makes it 1280 x 720, and an fou output doubles the height to 1280 x 1440.
QSizeF VideoInfoModel::outputSize(const VideoInfoModel& input, const VideoInfoModel& output) {
    double width = input.m_resolutionDetail.width();
    double height = input.m_resolutionDetail.height();
    // The negated tests also catch NaN sides, which a plain `<= 0` would let through, and they
    // keep zero out of the divisions below. A size of 0 x 0 tells the caller that none is known.
    if (!(width > 0) || !(height > 0))
        return QSizeF(0, 0);
    switch (input.m_format) {
    case Video3DFormat::fsbs: width /= 2; break;
    case Video3DFormat::fou: height /= 2; break;
    // In the other formats the whole frame is taken as the picture.
    default: break;
    }
    // The original resolution keeps the size per eye and only changes the packing, so fsbs to fsbs
    // gives the input's size back.
    if (output.m_resolutionType != ResolutionType::res_original) {
        const double shortSide = resolutionType::shortSide(output.m_resolutionType);
        const double aspect = width / height;
        // A wide picture gets the short side as its height, a tall or square one as its width:
        // 1080 x 1920 with a short side of 720 becomes 720 x 1280. The aspect is that of one eye,
        // which is why the unpacking has to come first.
        if (aspect > 1) {
            width = aspect * shortSide;
            height = shortSide;
        } else {
            width = shortSide;
            height = shortSide / aspect;
        }
    }
    switch (output.m_format) {
    case Video3DFormat::fsbs: width *= 2; break;
    case Video3DFormat::fou: height *= 2; break;
    default: break;
    }
    // Fractions are kept: 1366 x 768 with a short side of 720 gives a width of 1280.625, so a
    // caller that needs whole pixels has to round.
    return QSizeF(width, height);
}

QString VideoInfoModel::formatText() const { return video3DFormat::rawValue(m_format); }
void VideoInfoModel::setFormatText(const QString& text) {
    // A text that names no format leaves the current one in place and emits nothing.
    if (const auto value = video3DFormat::fromRawValue(text))
        setFormat(*value);
}
QString VideoInfoModel::projectionTypeText() const { return projectionType::rawValue(m_projectionType); }
QString VideoInfoModel::resolutionTypeText() const { return resolutionType::rawValue(m_resolutionType); }
void VideoInfoModel::setResolutionTypeText(const QString& text) {
    // Goes through the typed setter, so that resolutionTypeChanged() is emitted; the pixel size in
    // the detail stays as it was.
    if (const auto value = resolutionType::fromRawValue(text))
        setResolutionType(*value);
}
QString VideoInfoModel::fpsTypeText() const { return videoFPSType::rawValue(m_fpsType); }
QString VideoInfoModel::bitrateTypeText() const { return videoBitrateType::rawValue(m_bitrateType); }
void VideoInfoModel::setBitrateTypeText(const QString& text) {
    // Changes the type only; the rate in m_bitrate is left alone.
    if (const auto value = videoBitrateType::fromRawValue(text))
        setBitrateType(*value);
}
QString VideoInfoModel::codecText() const { return videoCodec::rawValue(m_codec); }
void VideoInfoModel::setCodecText(const QString& text) {
    // A known text emits codecChanged() even when it names the codec already set.
    if (const auto value = videoCodec::fromRawValue(text))
        setCodec(*value);
}
QString VideoInfoModel::videoFileTypeText() const { return videoFileType::rawValue(m_videoFileType); }
void VideoInfoModel::setVideoFileTypeText(const QString& text) {
    // An unknown text is ignored here as well, so the file type always holds a value of the enum
    // that was set before.
    if (const auto value = videoFileType::fromRawValue(text))
        setVideoFileType(*value);
}

}  // namespace lumo
