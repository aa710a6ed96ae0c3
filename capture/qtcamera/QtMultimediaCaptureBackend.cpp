/*
 * Runs one or two Qt cameras and an optional microphone on a camera thread and passes what they
 * deliver to a delegate. start() stores the graph, delegate and queue, then lets the Worker build
 * the Qt objects. Video goes through onFrame(), which turns and, for a synchronized graph, pairs
 * the frames; sound goes through onAudio(); both post to the delivery queue. The mutex guards the
 * delegate, queue, angles and kept frames. Photos are encoded on their own queue from each
 * camera's latest frame. start(), stop() and the destructor block on the camera thread, so calling
 * them from it would deadlock.
 */
#include "qtcamera/QtMultimediaCaptureBackend.h"

#include "media/Log.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QCamera>
#include <QCameraDevice>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumo {

namespace {

constexpr int32_t kNanoseconds = 1000000000;
constexpr int kAudioRate = 44100;

// Both cameras and the microphone are stamped from this one steady clock, so their times can be
// compared and a change of the system time does not upset the pairing.
MediaTime now() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    return MediaTime::make(ns, kNanoseconds);
}

// On a little-endian machine RGB32 lies in memory as B, G, R and a filler byte, so rows can be
// copied without swapping channels. A width or height of 0 keeps the source size; otherwise the
// picture is stretched to exactly the size asked for.
PixelBufferRef toPixelBuffer(const QImage& source, int width, int height) {
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    if (width > 0 && height > 0 && (image.width() != width || image.height() != height))
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    PixelBufferRef buffer = PixelBuffer::create(PixelFormat::BGRA32, image.width(), image.height());
    // Copied row by row because image and buffer may pad their rows differently; a row 1920 pixels
    // wide takes 7680 bytes.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(buffer->row(0, y), image.constScanLine(y), size_t(image.width()) * 4);
    return buffer;
}

}  // namespace

// The Qt objects of a running graph; made, used and destroyed on the camera thread.
class QtMultimediaCaptureBackend::Worker : public QObject {
public:
    explicit Worker(QtMultimediaCaptureBackend* backend) : m_backend(backend) {}

    void start(int cameraCount, int width, int height, bool audio) {
        // A start without a stop in between replaces the earlier graph instead of adding cameras
        // to it.
        stop();
        const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
        // The device list is read afresh and may be shorter than when the backend counted its
        // cameras, hence the second bound.
        for (int i = 0; i < cameraCount && i < devices.size(); ++i) {
            auto camera = std::make_unique<QCamera>(devices[i]);
            auto session = std::make_unique<QMediaCaptureSession>();
            auto sink = std::make_unique<QVideoSink>();
            session->setCamera(camera.get());
            session->setVideoSink(sink.get());
            // The direct connection runs this on whichever thread the sink emits from, so the
            // arrival time includes no wait in an event queue.
            QObject::connect(sink.get(), &QVideoSink::videoFrameChanged, this,
                             [this, i, width, height](const QVideoFrame& frame) {
                                 // Taken before the conversion and scaling, whose duration would
                                 // otherwise shift the time by which frames are paired.
                                 const MediaTime arrived = now();
                                 const QImage image = frame.toImage();
                                 if (image.isNull())
                                     return;
                                 SampleTiming timing;
                                 timing.presentationTimeStamp = arrived;
                                 m_backend->onFrame(
                                     i, SampleBuffer::makeWithImage(toPixelBuffer(image, width, height), timing));
                             },
                             Qt::DirectConnection);
            camera->start();
            m_cameras.push_back({std::move(camera), std::move(session), std::move(sink)});
        }
        // Without a default microphone the graph runs with video alone.
        if (audio && !QMediaDevices::defaultAudioInput().isNull()) {
            QAudioFormat format;
            format.setSampleRate(kAudioRate);
            format.setChannelCount(2);
            format.setSampleFormat(QAudioFormat::Int16);
            m_audio = std::make_unique<QAudioSource>(QMediaDevices::defaultAudioInput(), format);
            // The source owns the device it returns, so resetting m_audio also ends the connection
            // below. The result is null if the source could not start.
            QIODevice* input = m_audio->start();
            if (input) {
                QObject::connect(input, &QIODevice::readyRead, this, [this, input] {
                    const QByteArray bytes = input->readAll();
                    if (bytes.isEmpty())
                        return;
                    auto data = std::make_shared<AudioData>();
                    data->sampleFormat = AudioData::SampleFormat::Int16;
                    data->channelCount = 2;
                    data->sampleRate = kAudioRate;
                    // One audio frame is two channels of 16 bits, 4 bytes: 4096 bytes make 1024
                    // frames.
                    data->frameCount = bytes.size() / 4;
                    data->bytes.assign(bytes.begin(), bytes.begin() + data->frameCount * 4);
                    SampleTiming timing;
                    timing.duration = MediaTime::make(data->frameCount, kAudioRate);
                    // A chunk is read after its last sample was recorded, so its start lies one
                    // chunk length back: 1024 frames at 44100 Hz put it about 23.2 ms before now.
                    timing.presentationTimeStamp =
                        MediaTime::fromSeconds(now().seconds() - double(data->frameCount) / kAudioRate, kAudioRate);
                    m_backend->onAudio(SampleBuffer::makeWithAudio(std::move(data), timing));
                });
            }
        }
    }
    // Harmless when nothing runs: m_audio is then null and the camera list empty.
    void stop() {
        if (m_audio)
            m_audio->stop();
        m_audio.reset();
        for (auto& camera : m_cameras)
            camera.camera->stop();
        m_cameras.clear();
    }

private:
    // Members are destroyed in reverse order, so the session goes before the camera it points to;
    // the session owns neither camera nor sink.
    struct Camera {
        std::unique_ptr<QCamera> camera;
        std::unique_ptr<QMediaCaptureSession> session;
        std::unique_ptr<QVideoSink> sink;
    };
    // Not owned. It stays valid because the backend's destructor waits until the worker is
    // deleted.
    QtMultimediaCaptureBackend* m_backend;
    std::vector<Camera> m_cameras;
    std::unique_ptr<QAudioSource> m_audio;
};

QtMultimediaCaptureBackend::QtMultimediaCaptureBackend()
    : m_cameraCount(availableCameraCount()),
      m_thread(std::make_unique<QThread>()),
      m_photoQueue(std::make_unique<SerialQueue>("camera photo queue")) {
    m_thread->setObjectName(QStringLiteral("camera thread"));
    // The backend may be let go of on any thread (a closed session's cameras
    // are released on a thread of their own): the thread object belongs to
    // none, so that deleting it there is safe. Nothing is ever posted to it.
    m_thread->moveToThread(nullptr);
    m_thread->start();
    // Created without a parent, since Qt refuses to move an object that has one to another thread.
    m_worker = new Worker(this);
    m_worker->moveToThread(m_thread.get());
}

// The order matters: the worker has to be deleted on the thread it lives on, while that thread's
// event loop still runs. Only then may the loop quit and the thread be joined.
QtMultimediaCaptureBackend::~QtMultimediaCaptureBackend() {
    stop();
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

int QtMultimediaCaptureBackend::availableCameraCount() {
    return int(QMediaDevices::videoInputs().size());
}

// An index outside the current list, including the -1 of cameraIndex(), gives an empty list.
std::vector<CaptureFormat> QtMultimediaCaptureBackend::formatsOfCamera(int index) {
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    std::vector<CaptureFormat> formats;
    if (index < 0 || index >= devices.size())
        return formats;
    for (const QCameraFormat& qtFormat : devices[index].videoFormats()) {
        CaptureFormat format;
        format.width = qtFormat.resolution().width();
        format.height = qtFormat.resolution().height();
        // Frames reach the session as BGRA whatever the camera sends; NV12 is
        // the one camera format the rules know as such.
        format.pixelFormat = qtFormat.pixelFormat() == QVideoFrameFormat::Format_NV12 ? PixelFormat::YUV420BiPlanar8
                                                                                        : PixelFormat::BGRA32;
        format.videoSupportedFrameRateRanges = {{qtFormat.minFrameRate(), qtFormat.maxFrameRate()}};
        format.isMultiCamSupported = true;
        format.supportedColorSpaces = {CaptureColorSpace::sRGB};
        // Photos are made from video frames, so the largest photo is the size of the video format
        // itself.
        format.supportedMaxPhotoDimensions = {{format.width, format.height}};
        format.supportedStabilizationModes = {0};
        formats.push_back(format);
    }
    return formats;
}

// With a single camera, every type but the ultra-wide one maps to it. The count was fixed at
// construction, so plugging in a camera later changes nothing here.
int QtMultimediaCaptureBackend::cameraIndex(CaptureDeviceType type) const {
    switch (type) {
    case CaptureDeviceType::builtInWideAngleCamera:
    case CaptureDeviceType::builtInTelephotoCamera:
    case CaptureDeviceType::builtInDualCamera:
    case CaptureDeviceType::builtInDualWideCamera: return m_cameraCount >= 1 ? 0 : -1;
    case CaptureDeviceType::builtInUltraWideCamera: return m_cameraCount >= 2 ? 1 : -1;
    }
    return -1;
}

// A virtual device needs both cameras, although cameraIndex() would map it to camera 0 even with
// one.
bool QtMultimediaCaptureBackend::hasDevice(CaptureDeviceType type) const {
    if (captureDevice::isVirtual(type))
        return m_cameraCount >= 2;
    return cameraIndex(type) >= 0;
}

// The wider lens comes first in both lists; capturePhoto() gives the first of two requested
// devices the wider camera's frame.
std::vector<CaptureDeviceType> QtMultimediaCaptureBackend::constituentDevices(CaptureDeviceType virtualDevice) const {
    if (virtualDevice == CaptureDeviceType::builtInDualWideCamera)
        return {CaptureDeviceType::builtInUltraWideCamera, CaptureDeviceType::builtInWideAngleCamera};
    if (virtualDevice == CaptureDeviceType::builtInDualCamera)
        return {CaptureDeviceType::builtInWideAngleCamera, CaptureDeviceType::builtInTelephotoCamera};
    return {};
}

// Only checks that a camera can play the type; the camera itself is opened in start().
Status QtMultimediaCaptureBackend::openInput(CaptureDeviceType type) {
    if (!hasDevice(type))
        return Error::make(ErrorKind::Unsupported, "no camera for " + captureDevice::name(type));
    return {};
}

bool QtMultimediaCaptureBackend::hasMicrophone() const {
    return !QMediaDevices::defaultAudioInput().isNull();
}

std::vector<CaptureFormat> QtMultimediaCaptureBackend::formats(CaptureDeviceType type) const {
    return formatsOfCamera(cameraIndex(type));
}

// Remembered for activeFormat(). The size of delivered frames comes from the graph passed to
// start().
void QtMultimediaCaptureBackend::setActiveFormat(CaptureDeviceType type, const CaptureFormat& format) {
    std::lock_guard lock(m_mutex);
    m_activeFormats[type] = format;
}

// Until a format has been set, the first one the camera lists counts as active; no camera or no
// formats gives nullopt.
std::optional<CaptureFormat> QtMultimediaCaptureBackend::activeFormat(CaptureDeviceType type) const {
    std::lock_guard lock(m_mutex);
    auto it = m_activeFormats.find(type);
    if (it != m_activeFormats.end())
        return it->second;
    const auto all = formatsOfCamera(cameraIndex(type));
    return all.empty() ? std::nullopt : std::optional(all.front());
}

CaptureDeviceControls QtMultimediaCaptureBackend::controls(CaptureDeviceType type) const {
    std::lock_guard lock(m_mutex);
    auto it = m_controls.find(type);
    return it == m_controls.end() ? CaptureDeviceControls{} : it->second;
}

void QtMultimediaCaptureBackend::setControls(CaptureDeviceType type, const CaptureDeviceControls& controls) {
    std::lock_guard lock(m_mutex);
    m_controls[type] = controls;
}

Status QtMultimediaCaptureBackend::start(const CaptureGraph& graph, std::shared_ptr<ICaptureDelegate> delegate,
                                         std::shared_ptr<SerialQueue> deliveryQueue) {
    if (m_cameraCount < 1)
        return Error::make(ErrorKind::Unsupported, "no camera found");
    {
        std::lock_guard lock(m_mutex);
        m_graph = graph;
        m_delegate = std::move(delegate);
        m_deliveryQueue = std::move(deliveryQueue);
        // Frames left from an earlier run would otherwise be paired with the first ones of this
        // run.
        m_pending[0].clear();
        m_pending[1].clear();
        m_rotation[0] = graph.wideAngleVideoConnection ? graph.wideAngleVideoConnection->videoRotationAngle : 0;
        m_rotation[1] = graph.ultraWideVideoConnection ? graph.ultraWideVideoConnection->videoRotationAngle : 0;
    }
    const int cameras = graph.isSynchronized() ? 2 : 1;
    const bool audio = graph.has(CaptureOutput::audioData) && graph.audioInput;
    Worker* worker = m_worker;
    // Set before the cameras start, because onFrame() and onAudio() drop whatever arrives while it
    // is false.
    m_running = true;
    // The mutex is free again by now: a frame that arrives while this call waits needs it in
    // onFrame().
    QMetaObject::invokeMethod(
        worker, [=] { worker->start(cameras, graph.videoWidth, graph.videoHeight, audio); },
        Qt::BlockingQueuedConnection);
    return {};
}

void QtMultimediaCaptureBackend::stop() {
    // The exchange lets only one caller do the work, so the destructor can call stop() again after
    // an explicit one.
    if (!m_running.exchange(false))
        return;
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->stop(); }, Qt::BlockingQueuedConnection);
    logLine("camera pair stopped: %lld pairs, largest skew %.1f ms", static_cast<long long>(m_pairs.load()),
            m_largestSkewMs);
}

// Takes effect with the next frame of that camera; other outputs are ignored. The next start()
// replaces the angle with the one in its graph.
void QtMultimediaCaptureBackend::setVideoRotationAngle(CaptureOutput output, double degrees) {
    std::lock_guard lock(m_mutex);
    if (output == CaptureOutput::wideAngleVideoData)
        m_rotation[0] = degrees;
    else if (output == CaptureOutput::ultraWideVideoData)
        m_rotation[1] = degrees;
}

// The lock is held through turning and pairing, so frames of the two cameras are handled one after
// the other. The delegate is called later, on the delivery queue, and never under this lock.
void QtMultimediaCaptureBackend::onFrame(int camera, SampleBufferRef frame) {
    std::shared_ptr<ICaptureDelegate> delegate;
    std::shared_ptr<SerialQueue> queue;
    std::function<void()> delivery;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running || !m_delegate)
            return;
        delegate = m_delegate;
        queue = m_deliveryQueue;
        // Photos take the camera's own picture and turn it by their request's angle.
        m_latest[camera] = frame;
        if (m_rotation[camera] != 0 && frame->imageBuffer())
            frame = SampleBuffer::makeWithImage(CapturedPhoto::turned(frame->imageBuffer(), m_rotation[camera]),
                                                frame->timing());
        // An unsynchronized graph opens camera 0 alone, so its frames go out as wide-angle video
        // without waiting for a partner.
        if (!m_graph.isSynchronized()) {
            delivery = [delegate, frame] { delegate->didOutputSampleBuffer(frame, CaptureOutput::wideAngleVideoData); };
        } else {
            m_pending[camera].push_back(frame);
            std::vector<SynchronizedDataCollection> collections;
            for (auto& [narrower, wider] : pairByNearestTime(m_pending)) {
                // Example: times of 1.000 s and 1.025 s give a skew of 25 ms, above the limit of
                // 20, and are logged.
                const double skew =
                    std::fabs(narrower->presentationTimeStamp().seconds() - wider->presentationTimeStamp().seconds()) *
                    1000;
                m_largestSkewMs = std::max(m_largestSkewMs, skew);
                if (skew > double(kSkewWarning.count()))
                    logLine("camera pair skew %.1f ms", skew);
                SynchronizedDataCollection collection;
                // Both eyes carry the narrower camera's time.
                collection.wideAngle = SynchronizedDataCollection::Video{narrower};
                collection.ultraWide = SynchronizedDataCollection::Video{wider->copyWithTiming(narrower->timing())};
                collections.push_back(std::move(collection));
                ++m_pairs;
            }
            // One frame can complete several pairs. With narrower frames at 1.000 and 1.033
            // waiting beside a wider one at 0.999, a wider frame at 1.035 completes both, and they
            // go out in order in one task.
            if (!collections.empty())
                delivery = [delegate, collections] {
                    for (const auto& collection : collections)
                        delegate->didOutputSynchronizedDataCollection(collection);
                };
        }
    }
    if (delivery && queue)
        queue->async(delivery);
}

std::vector<std::pair<SampleBufferRef, SampleBufferRef>> QtMultimediaCaptureBackend::pairByNearestTime(
    std::deque<SampleBufferRef> (&pending)[2]) {
    std::vector<std::pair<SampleBufferRef, SampleBufferRef>> pairs;
    const auto time = [](const SampleBufferRef& frame) { return frame->presentationTimeStamp().seconds(); };
    while (!pending[0].empty() && !pending[1].empty()) {
        const double wanted = time(pending[0].front());
        // The wider frames before the closest one can no longer pair with anything.
        size_t best = 0;
        // On a tie the later wider frame wins, because of the <=.
        while (best + 1 < pending[1].size() &&
               std::fabs(time(pending[1][best + 1]) - wanted) <= std::fabs(time(pending[1][best]) - wanted))
            ++best;
        // Without a later wider frame a closer one may still come: wait, unless the window is full.
        if (best + 1 == pending[1].size() && time(pending[1][best]) < wanted &&
            pending[0].size() < kPairingWindow && pending[1].size() < kPairingWindow)
            break;
        pairs.emplace_back(pending[0].front(), pending[1][best]);
        pending[0].pop_front();
        pending[1].erase(pending[1].begin(), pending[1].begin() + long(best) + 1);
    }
    // If one camera delivers nothing, the loop above never runs and the other queue would grow
    // without end; only its newest frames are kept.
    for (auto& queue : pending)
        while (queue.size() > kPairingWindow)
            queue.pop_front();
    return pairs;
}

// Delegate and queue are copied under the lock and used after it, so the lock is not held while
// posting. Sound shares the delivery queue with video.
void QtMultimediaCaptureBackend::onAudio(SampleBufferRef audio) {
    std::shared_ptr<ICaptureDelegate> delegate;
    std::shared_ptr<SerialQueue> queue;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running || !m_delegate || !m_graph.has(CaptureOutput::audioData))
            return;
        delegate = m_delegate;
        queue = m_deliveryQueue;
    }
    queue->async([delegate, audio] { delegate->didOutputSampleBuffer(audio, CaptureOutput::audioData); });
}

// The frames are picked at the moment of the call, so later ones do not change the photo; encoding
// then happens off the caller's thread. The task holds its own references and does not touch the
// backend.
void QtMultimediaCaptureBackend::capturePhoto(const PhotoCaptureRequest& request) {
    std::shared_ptr<ICaptureDelegate> delegate;
    SampleBufferRef latest[2];
    {
        std::lock_guard lock(m_mutex);
        delegate = m_delegate;
        latest[0] = m_latest[0];
        latest[1] = m_latest[1];
    }
    if (!delegate)
        return;
    m_photoQueue->async([request, delegate, latest] {
        std::vector<std::pair<std::optional<CaptureDeviceType>, SampleBufferRef>> photos;
        if (request.constituentDevices.size() == 2) {
            photos.push_back({request.constituentDevices[0], latest[1]});  // the wider camera
            photos.push_back({request.constituentDevices[1], latest[0]});
        } else {
            photos.push_back({std::nullopt, latest[0]});
        }
        for (const auto& [source, frame] : photos) {
            CapturedPhoto photo;
            photo.requestId = request.id;
            photo.sourceDeviceType = source;
            // Each photo is reported separately: if one camera has no frame or its encoding fails,
            // the other's photo is still delivered under the same request id.
            if (!frame || !frame->imageBuffer()) {
                delegate->didFinishProcessingPhoto(photo, Error::make(ErrorKind::Io, "the camera has no frame yet"));
                continue;
            }
            auto bytes = CapturedPhoto::encodeJpeg(*CapturedPhoto::turned(frame->imageBuffer(), request.rotationAngle));
            if (!bytes.ok()) {
                delegate->didFinishProcessingPhoto(photo, bytes.error());
                continue;
            }
            photo.fileData = std::move(bytes.value());
            photo.properties.regions = {ImageRegion{"CleanAperture", 0, 0, 1, 1}};
            delegate->didFinishProcessingPhoto(photo, std::nullopt);
        }
    });
}

}  // namespace lumo
