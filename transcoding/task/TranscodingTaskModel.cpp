/*
 * Builds a conversion task around a given input and derives from it and the settings an output
 * model of the same kind. Spatial inputs default to a packed layout, and other inputs default to
 * the spatial format. After construction the task only reports state: the plain setters write on
 * the calling thread and signal real changes, while the update methods carry the same writes to
 * the thread the object lives on and return a future.
 */
#include "task/TranscodingTaskModel.h"
#include "settings/SettingsViewModel.h"
#include <QPromise>
#include <QThread>
#include <algorithm>

namespace lumo {
namespace {

// Longest output side that may still take the codec and file type from the settings; the limit
// itself is included.
constexpr double kLargestCodecSide = 4096;

std::shared_ptr<VideoInfoModel> defaultVideoOutput(const VideoInfoModel& input, const SettingsModel& settings) {
    auto output = std::make_shared<VideoInfoModel>(
        QUuid::createUuid(), MediaSource::photoLibrary, std::nullopt, Video3DFormat::mvhevc, ProjectionType::flat,
        16.0 / 9.0, ResolutionType::res_1080p, QSizeF(0, 0), VideoFPSType::fps_30, 0.0f, 19'000'000.0f,
        VideoBitrateType::best, VideoCodec::h265, 0.0, QString(), VideoFileType::MOV, false, std::nullopt,
        std::nullopt, false);
    // Resolution and bitrate go in first because outputSize below receives this output and has to
    // see the chosen resolution.
    output->setResolutionDetail(input.resolutionDetail());
    output->setResolutionType(settings.transcodingResolution);
    output->setBitrateType(settings.bitrateType);
    if (input.format() == Video3DFormat::mvhevc) {
        // The size of a two-view output, before the packed layout is chosen.
        const QSizeF size = VideoInfoModel::outputSize(input, *output);
        // The layout changes only after the size was taken, since the check below judges the
        // two-view size and not the packed one.
        output->setFormat(settings.videoTranscoding3DFormat);
        // A longest side of 4096 keeps the user's codec and file type, while 4097 forces H.265 in
        // a MOV file whatever the settings say.
        if (std::max(size.width(), size.height()) > kLargestCodecSide) {
            output->setCodec(VideoCodec::h265);
            output->setVideoFileType(VideoFileType::MOV);
        } else {
            output->setCodec(settings.codec);
            output->setVideoFileType(settings.videoFileType);
        }
    } else {
        // Any other input becomes MV-HEVC, which is an HEVC format, so the codec and container
        // settings are not consulted here.
        output->setFormat(Video3DFormat::mvhevc);
        output->setCodec(VideoCodec::h265);
        output->setVideoFileType(VideoFileType::MOV);
    }
    return output;
}

std::shared_ptr<ImageInfoModel> defaultImageOutput(const ImageInfoModel& input, const SettingsModel& settings) {
    auto output = std::make_shared<ImageInfoModel>(Image3DFormat::fsbs, ImageCompressFormat::jpg);
    output->setFileURL(input.fileURL());
    if (input.image3DFormat() == Image3DFormat::SpatialPhoto) {
        output->setImage3DFormat(Image3DFormat::fsbs);
        output->setImageCompressFormat(settings.compressFormat);
    } else {
        output->setImage3DFormat(Image3DFormat::SpatialPhoto);
        output->setImageCompressFormat(ImageCompressFormat::heic);
    }
    // Runs after the format is chosen, so the size is computed for the final format. An input
    // without a resolution leaves the output's own as constructed.
    if (input.resolutionDetail())
        output->setResolutionDetail(ImageInfoModel::outputSize(input, *output));
    return output;
}

}  // namespace

TranscodingTaskModel::TranscodingTaskModel(std::shared_ptr<VideoInfoModel> inputModel, QObject* parent)
    : TranscodingTaskModel(std::move(inputModel), SettingsViewModel::shared().settings(), parent) {}

TranscodingTaskModel::TranscodingTaskModel(std::shared_ptr<ImageInfoModel> inputModel, QObject* parent)
    : TranscodingTaskModel(std::move(inputModel), SettingsViewModel::shared().settings(), parent) {}

TranscodingTaskModel::TranscodingTaskModel(std::shared_ptr<VideoInfoModel> inputModel, const SettingsModel& settings,
                                           QObject* parent)
    : QObject(parent), m_isVideo(true) {
    // The input is dereferenced here, so it must not be null, and the defaults must be derived
    // before the next line moves the pointer away.
    m_outputModel = defaultVideoOutput(*inputModel, settings);
    m_inputModel = std::move(inputModel);
}

TranscodingTaskModel::TranscodingTaskModel(std::shared_ptr<ImageInfoModel> inputModel, const SettingsModel& settings,
                                           QObject* parent)
    : QObject(parent), m_isVideo(false) {
    m_outputModel = defaultImageOutput(*inputModel, settings);
    m_inputModel = std::move(inputModel);
}

std::shared_ptr<VideoInfoModel> TranscodingTaskModel::videoInput() const {
    // The constructor sets m_isVideo together with both models and nothing changes it later, so
    // this flag alone tells which static cast fits the stored objects.
    return m_isVideo ? std::static_pointer_cast<VideoInfoModel>(m_inputModel) : nullptr;
}
std::shared_ptr<VideoInfoModel> TranscodingTaskModel::videoOutput() const {
    return m_isVideo ? std::static_pointer_cast<VideoInfoModel>(m_outputModel) : nullptr;
}
std::shared_ptr<ImageInfoModel> TranscodingTaskModel::imageInput() const {
    return m_isVideo ? nullptr : std::static_pointer_cast<ImageInfoModel>(m_inputModel);
}
std::shared_ptr<ImageInfoModel> TranscodingTaskModel::imageOutput() const {
    return m_isVideo ? nullptr : std::static_pointer_cast<ImageInfoModel>(m_outputModel);
}

void TranscodingTaskModel::setProgress(float progress) {
    // An exact comparison: any different value is stored and signalled, even a smaller one, so
    // progress can go back to 0.
    if (progress == m_progress)
        return;
    m_progress = progress;
    emit progressChanged();
}

void TranscodingTaskModel::setFailureReason(const QString& reason) {
    if (m_failureReason == reason)
        return;
    m_failureReason = reason;
    emit failureReasonChanged();
}

void TranscodingTaskModel::setStatus(TranscodingStatus status) {
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

// Runs the write on the task's thread and finishes the future right after it. The promise sits in
// a shared pointer because QPromise cannot be copied and has to outlive this call. If the task is
// destroyed while a queued write is pending, Qt drops the call, and the promise's destructor
// cancels the future without the write having happened.
QFuture<void> TranscodingTaskModel::onOwnThread(std::function<void()> write) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    QMetaObject::invokeMethod(
        this,
        [promise, write = std::move(write)] {
            write();
            promise->finish();
        },
        QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
    return future;
}

QFuture<void> TranscodingTaskModel::updateStatus(TranscodingStatus status) {
    return onOwnThread([this, status] { setStatus(status); });
}

QFuture<void> TranscodingTaskModel::updateProgress(float progress) {
    return onOwnThread([this, progress] { setProgress(progress); });
}

}  // namespace lumo
