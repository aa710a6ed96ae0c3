/*
 * Builds video models from movie files or photo-library items and sorts out those without a
 * readable video track. extractVideoInfos picks the source, and for both makeVideoInfo starts from
 * a model of default values, overwrites them with what the first video track says, and reports
 * through a flag whether there was such a track. Only models with the flag set are kept; the
 * others become UnreadableItem entries. A model is filled on the calling thread and handed to the
 * main thread as the last step, so setters must run before that.
 */
#include "library/VideoInfoExtractor.h"

#include "files/FileHelpers.h"
#include "library/LibraryItemLoader.h"
#include "text/ConsoleLine.h"
#include "video/VideoInfoTexts.h"

#include <QStringList>

#include <cmath>

namespace lumo {

namespace {

// These values stay wherever the analysis stops before setting them. The custom deleter is needed
// because the last reference may be dropped on another thread than the one the model has moved to.
std::shared_ptr<VideoInfoModel> makeStartingModel() {
    return std::shared_ptr<VideoInfoModel>(
        new VideoInfoModel(QUuid::createUuid(), MediaSource::photoLibrary, std::nullopt, Video3DFormat::mvhevc,
                           ProjectionType::flat, 16.0 / 9.0, ResolutionType::res_1080p, QSizeF(0, 0),
                           VideoFPSType::fps_30, 0.0f, 19000000.0f, VideoBitrateType::best, VideoCodec::h265, 0.0,
                           QString(), VideoFileType::MOV, false, std::nullopt, std::nullopt, false),
        LibraryItemLoader::releaseModel);
}

// The error's text in debug form: quoted, with quotes and backslashes escaped.
QString debugText(const std::string& text) {
    QString quoted = QString::fromStdString(text);
    // Backslashes go first: done second, that step would double the ones just put before the
    // quotes. The text say "hi" becomes "say \"hi\"".
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void logAnalysisFailure(const std::string& description) {
    consoleLine(QStringLiteral("⚠️解析视频信息失败：") + debugText(description));
}

// Packs the code big-endian, first character highest: hev1 gives 0x68657631. Short codes are
// padded with spaces and characters past the fourth ignored; the uint8_t cast keeps a negative
// char from filling the upper bits.
uint32_t fourCCValue(const std::string& code) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = (value << 8) | uint8_t(i < code.size() ? code[i] : ' ');
    return value;
}

// Both displayed sides must match exactly; any other size, such as a 3840 x 1080 side-by-side
// frame, counts as res_4K.
ResolutionType resolutionTypeOf(double width, double height) {
    if (width == 1280 && height == 720)
        return ResolutionType::res_720p;
    if (width == 1920 && height == 1080)
        return ResolutionType::res_1080p;
    return ResolutionType::res_4K;
}

// Why a movie file that gave no readable model is unreadable, in words for
// the window.
QString unreadableMovieReason(const std::string& path) {
    // extractVideoInfos passes an empty path for a URL that is not a local file.
    if (path.empty())
        return QStringLiteral("it is not a file on this computer");
    return unopenableReason(QString::fromStdString(path))
        .value_or(QStringLiteral("it is not a movie with a video track this application can read"));
}

}  // namespace

VideoFPSType VideoInfoExtractor::fpsTypeForRate(float framesPerSecond) {
    const std::optional<long long> whole = truncatedInteger(double(framesPerSecond));
    if (whole == 24)
        return VideoFPSType::fps_24;
    if (whole == 30)
        return VideoFPSType::fps_30;
    return VideoFPSType::fps_60;
}

std::shared_ptr<VideoInfoModel> VideoInfoExtractor::makeVideoInfo(const AssetRef& avAsset,
                                                                  const std::optional<QUrl>& fileURL,
                                                                  const std::optional<PhotoAssetRecord>& phAsset,
                                                                  bool* readable) {
    std::shared_ptr<VideoInfoModel> model = makeStartingModel();
    bool hasVideo = false;
    model->setAvAsset(avAsset);
    model->setFileURL(fileURL);
    model->setPhAsset(phAsset);

    // A lambda, so that each early return still reaches the steps after it: the readable flag, the
    // library item's title and size, and the hand-over.
    auto analyse = [&]() {
        if (!avAsset) {
            logAnalysisFailure("No movie to read");
            return;
        }
        if (const Status loaded = avAsset->load(); !loaded.ok()) {
            logAnalysisFailure(loaded.error().description);
            return;
        }
        const std::vector<AssetTrack> tracks = avAsset->tracksWithMediaType(MediaType::Video);
        if (tracks.empty())
            return;
        // Set before the details are read, so a movie whose duration turns out unreadable still
        // counts as readable and keeps a duration of 0.
        hasVideo = true;
        const AssetTrack& track = tracks.front();
        const float nominalFrameRate = track.nominalFrameRate;
        model->setIsHDR(track.hasMediaCharacteristic(MediaCharacteristic::ContainsHDRVideo));
        model->setBitrate(float(track.estimatedDataRate));

        // The picture as displayed: the natural size through the track's transform.
        const AffineTransform& t = track.preferredTransform;
        // A quarter turn (a 0, b 1, c -1, d 0) of 1920 x 1080 gives |-1080| by |1920|, so 1080 x
        // 1920; fabs drops the sign that a rotation or mirroring brings in. The translation is
        // left out, as it moves the picture without resizing it.
        const double width = std::fabs(t.a * track.naturalSize.width + t.c * track.naturalSize.height);
        const double height = std::fabs(t.b * track.naturalSize.width + t.d * track.naturalSize.height);
        const double ratio = width / height;
        model->setRatio(ratio);
        // The track's own stereo mark wins; only without it is the format derived from the
        // displayed ratio.
        if (track.hasMediaCharacteristic(MediaCharacteristic::ContainsStereoMultiviewVideo))
            model->setFormat(Video3DFormat::mvhevc);
        else
            model->setFormat(video3DFormat::packedFormat(ratio));
        model->setResolutionType(resolutionTypeOf(width, height));
        model->setResolutionDetail(QSizeF(width, height));
        model->setFpsDetail(nominalFrameRate);
        model->setFpsType(fpsTypeForRate(nominalFrameRate));

        const std::vector<std::string> subtypes{track.codecType};
        const bool hvc1 = track.codecType == "hvc1";
        model->setCodec(hvc1 ? VideoCodec::h265 : VideoCodec::h264);
        if (!hvc1 && track.codecType != "avc1") {
            QStringList codes;
            QStringList descriptions;
            for (const std::string& subtype : subtypes) {
                codes << QString::number(fourCCValue(subtype));
                descriptions << QStringLiteral("<FormatDescription mediaType:'vide' mediaSubType:'%1' %2 x %3>")
                                    .arg(QString::fromStdString(subtype))
                                    .arg(qlonglong(track.naturalSize.width))
                                    .arg(qlonglong(track.naturalSize.height));
            }
            consoleLine(QStringLiteral("未知编码格式:[") + codes.join(QStringLiteral(", ")) + QStringLiteral("] [") +
                        descriptions.join(QStringLiteral(", ")) + QLatin1Char(']'));
        }

        const MediaTime duration = avAsset->duration();
        if (!duration.isNumeric()) {
            logAnalysisFailure("The duration of " + avAsset->path() + " cannot be read");
            return;
        }
        model->setDurationInSeconds(duration.seconds());
    };
    analyse();
    if (readable)
        *readable = hasVideo;

    if (phAsset) {
        if (const QString title = LibraryItemLoader::titleOf(*phAsset); !title.isEmpty())
            model->setFileName(title);
        if (phAsset->byteSize >= 0)
            model->setFileSizeDisplayString(fileSizeText(phAsset->byteSize));
    }
    LibraryItemLoader::handOver(*model);
    return model;
}

VideoInfoExtractor::Extraction VideoInfoExtractor::extractVideoInfos(const std::optional<QList<QUrl>>& fileURLs,
                                                                     const std::optional<QStringList>& localIdentifiers,
                                                                     const ProgressCallback& progress) {
    Extraction extraction;
    if (fileURLs && !fileURLs->isEmpty()) {
        for (const QUrl& url : *fileURLs) {
            // Only local files are read; any other address names no file.
            const std::string path = url.isLocalFile() ? url.toLocalFile().toStdString() : std::string();
            bool readable = false;
            auto model = makeVideoInfo(Asset::assetWithPath(path), url, std::nullopt, &readable);
            if (readable) {
                extraction.models.push_back(std::move(model));
            } else {
                extraction.unreadableFileURLs << url;
                extraction.unreadableItems << UnreadableItem{url.fileName().isEmpty() ? url.toString() : url.fileName(),
                                                             unreadableMovieReason(path), QString()};
            }
        }
        return extraction;
    }
    if (!localIdentifiers || localIdentifiers->isEmpty())
        return extraction;

    QList<UnreadableItem> unreadable;
    const QList<UnreadableItem> failed = LibraryItemLoader::loadItems(
        *localIdentifiers, true, progress, QStringLiteral("iCloud视频文件下载进度"),
        [](const std::string& description) { return QStringLiteral("⚠️解析视频信息失败：") + debugText(description); },
        [&](const PhotoAssetRecord& asset, const ResourceProgressUpdate& update) {
            // Progress reports and failed final ones carry no movie; false leaves it to loadItems
            // to list an item that never brings one.
            if (!update.avAsset)
                return false;
            bool readable = false;
            auto model = makeVideoInfo(update.avAsset, std::nullopt, asset, &readable);
            if (readable)
                extraction.models.push_back(std::move(model));
            else
                unreadable << UnreadableItem{LibraryItemLoader::titleOf(asset), unreadableMovieReason(asset.path),
                                             QString::fromStdString(asset.localIdentifier)};
            // True even for an unreadable movie: it was delivered and is already in unreadable,
            // and false would make loadItems list it a second time.
            return true;
        });
    // Undelivered items come before unreadable ones. If A fails to load, B has no video track and
    // C is read, models holds C, and both lists name A, then B.
    extraction.unreadableItems = failed + unreadable;
    for (const UnreadableItem& item : extraction.unreadableItems)
        extraction.failedLocalIdentifiers << item.localIdentifier;
    return extraction;
}

}  // namespace lumo
