/*
 * Builds a capture graph from the camera settings, runs it on a backend, and routes the delivered
 * frames to the preview, the recorder and the photo receiver. Commands start on the GUI thread,
 * copy the settings into a Snapshot, do the camera work on the session queue and post the result
 * back. Frames arrive on the data output queue through Delegate, which is cut off when the manager
 * goes. The working graph belongs to the session queue; what other threads read is a copy behind a
 * mutex. The camera is set up before it is started, since starting hands over the graph as it then
 * stands.
 */
#include "session/CameraSessionManager.h"

#include "PermissionsKit/CameraPermission.h"
#include "compatibility/CameraCompatibility.h"
#include "errors/CameraError.h"
#include "facade/LumoSpatialEngine.h"
#include "saving/CaptureFileNotices.h"
#include "saving/CaptureSaveTracker.h"
#include "saving/TemporaryOutputNames.h"
#include "media/Log.h"
#include "metrics/DeviceKind.h"
#include "orientation/VideoTransform.h"
#include "preview/SampleBufferDisplayLayer.h"
#include "recording/MovieRecorder.h"
#include "recording/PhotoCapture.h"
#include "session/CaptureBackendRelease.h"
#include "session/CaptureBackends.h"
#include "timing/EventLoopClock.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumo {

namespace {

// Picked by the HDR setting in two places, the search for a device format and the graph's output
// format. Both places have to use the same pair, or the outputs ask for another depth than the
// device films in.
constexpr PixelFormat k8BitPixelFormat = PixelFormat::YUV420BiPlanar8;
constexpr PixelFormat k10BitPixelFormat = PixelFormat::YUV420BiPlanar10;
// Replaces the 8-bit format for stereo without HDR and without stabilization, so the frames arrive
// in the format the recorder declares for its pairs.
constexpr PixelFormat kStereoOutputPixelFormat = MovieRecorder::kStereoPixelFormat;

// Wraps a camera error as a general Error. The domain string and the numeric code together let
// describe() turn it back into the same enum value, so the two functions must agree on the string.
Error cameraFailure(CameraError error) {
    return Error{ErrorKind::Unsupported, "CameraError", int64_t(error), cameraError::caseName(error).toStdString()};
}

// What the screen shows for an error: the camera error's own text, or the
// platform's description.
QString describe(const Error& error) {
    // The cast back to CameraError holds only for this domain; another domain's code is numbered
    // by its own scheme and would select an unrelated text.
    if (error.domain == "CameraError")
        return cameraError::errorDescription(CameraError(error.code));
    return QString::fromStdString(error.description);
}

// Whether `text` names the file at `path` (not another whose name only
// starts like it: "….HEIC" is not "…-1.HEIC" nor "….HEIC.part").
bool namesFile(const QString& text, const QString& path) {
    // An empty path is found at the start of any text, so without this check unrelated text could
    // count as naming it.
    if (path.isEmpty())
        return false;
    // Goes on after a rejected hit, because the text may name a longer file first. For path
    // "/t/5.HEIC" in "/t/5.HEIC.part, /t/5.HEIC" the first hit is followed by a dot and is passed
    // over; the second ends the text and matches.
    for (qsizetype at = text.indexOf(path); at >= 0; at = text.indexOf(path, at + 1)) {
        const qsizetype end = at + path.size();
        if (end == text.size())
            return true;
        // A letter, digit, dot, hyphen or underscore could continue a file name, so the hit may be
        // part of a longer one. A space, quote or bracket ends the name and accepts the hit.
        const QChar next = text.at(end);
        if (!next.isLetterOrNumber() && next != u'.' && next != u'-' && next != u'_')
            return true;
    }
    return false;
}

// Any setting other than 4K gives 1920x1080. The format search and the graph's output size both
// use this function, which keeps the two in step.
VideoDimensions videoSize(CameraResolution resolution) {
    return resolution == CameraResolution::res_4K ? VideoDimensions{3840, 2160} : VideoDimensions{1920, 1080};
}

// How long a new session waits for the cameras a closed one still holds.
constexpr std::chrono::milliseconds kCameraHandoverWait =
    CaptureBackendRelease::kPreviewPairWait + std::chrono::milliseconds(4000);

}  // namespace

// The camera state as a configuration or a photo request reads it, taken
// on the GUI thread.
struct CameraSessionManager::Snapshot {
    // snapshot() assigns every field, so these defaults matter only for a Snapshot made in another
    // way. A field added here needs its line there too.
    bool is2D = false;
    CameraMode mode = CameraMode::video;
    CameraFPS fps = CameraFPS::fps_30;
    CameraResolution previewResolution = CameraResolution::res_1080;
    CameraCompatibilityMode compatibilityMode = CameraCompatibilityMode::perfect;
    bool isHDRActive = false;
    bool isStabilizationActive = false;
    // Raw number of the stabilization mode; 0 stands for none, which configureVideoConnection
    // writes when stabilization is off or unsupported.
    int preferredStabilizationMode = 0;
    // When set, photo mode is configured like video: the video format search is used and no photo
    // output is added, because the photo is made from a pair of preview frames.
    bool capturesPhotoFromPreview = false;
    bool isAwkwardMode = false;
    bool isUpsideDown = false;
    DeviceOrientation orientation = DeviceOrientation::portrait;
    // Telescope pairs the telephoto with the wide-angle camera; otherwise the pair is wide-angle
    // and ultra-wide. Sources, virtual device and depth delivery all depend on this.
    bool isTelescope() const { return compatibilityMode == CameraCompatibilityMode::telescope; }
};

// Forwards the backend's deliveries: to the manager while it lives; after
// that, photos (and the pair a photo from the preview waits for) to the
// photos' receiver, which outlives the manager.
class CameraSessionManager::Delegate final : public ICaptureDelegate {
public:
    Delegate(CameraSessionManager* manager, std::shared_ptr<PhotoReceiver> photos)
        : m_photos(std::move(photos)), m_manager(manager) {}
    // Waits for a delivery that is inside the manager, since deliveries to it hold the same mutex
    // for their whole call. Once this returns, no delivery is using the manager and none can reach
    // it. It must not be called from within such a delivery, which already holds the mutex.
    void detach() {
        std::lock_guard lock(m_mutex);
        m_manager = nullptr;
    }
    void didOutputSynchronizedDataCollection(const SynchronizedDataCollection& collection) override {
        // Held during the call into the manager, not just while the pointer is read; otherwise the
        // manager could be destroyed halfway through the delivery.
        std::lock_guard lock(m_mutex);
        if (m_manager) {
            m_manager->didOutputSynchronizedDataCollection(collection);
            return;
        }
        // After the manager is gone there is no store for a lone frame, so a collection counts
        // only when both cameras delivered a frame in it.
        const auto usable = [](const std::optional<SynchronizedDataCollection::Video>& video) {
            return video && !video->dropped && video->sampleBuffer;
        };
        if (usable(collection.ultraWide) && usable(collection.wideAngle))
            m_photos->takePreviewPair(collection.ultraWide->sampleBuffer, collection.wideAngle->sampleBuffer);
    }
    void didOutputSampleBuffer(const SampleBufferRef& sampleBuffer, CaptureOutput output) override {
        std::lock_guard lock(m_mutex);
        if (m_manager)
            m_manager->didOutputSampleBuffer(sampleBuffer, output);
    }
    // Takes no lock: the receiver pointer is const and the manager is not involved, so a photo
    // arrives the same way before and after detach().
    void didFinishProcessingPhoto(const CapturedPhoto& photo, const std::optional<Error>& error) override {
        m_photos->didFinishProcessingPhoto(photo, error);
    }
    void didDropSampleBuffer(CaptureOutput output) override {
        std::lock_guard lock(m_mutex);
        if (m_manager)
            m_manager->didDropSampleBuffer(output);
    }
    void subjectAreaDidChange(CaptureDeviceType) override {
        std::lock_guard lock(m_mutex);
        if (m_manager)
            m_manager->subjectAreaDidChange();
    }

private:
    const std::shared_ptr<PhotoReceiver> m_photos;
    std::mutex m_mutex;
    // Guarded by m_mutex; null once detach() has run.
    CameraSessionManager* m_manager;
};

// A null backend or model is replaced by a default one. The model is let go of through
// deleteLater, so it is deleted by the event loop and not in the middle of a call that still uses
// it. Members are initialised in the order the class declares them, and m_photos is built from
// m_dataOutputQueue, so the queue must stay declared before it.
CameraSessionManager::CameraSessionManager(std::shared_ptr<ICaptureBackend> backend,
                                           std::unique_ptr<CameraInfoModel> cameraInfoModel, QObject* parent)
    : QObject(parent),
      m_cameraInfoModel((cameraInfoModel ? std::move(cameraInfoModel) : std::make_unique<CameraInfoModel>()).release(),
                        [](CameraInfoModel* model) { model->deleteLater(); }),
      m_backend(backend ? std::move(backend) : CaptureBackends::makeDefault()),
      m_clock(std::make_shared<EventLoopClock>()),
      m_sessionQueue(std::make_shared<SerialQueue>("session queue")),
      m_dataOutputQueue(std::make_shared<SerialQueue>("data output queue")),
      m_photos(std::make_shared<PhotoReceiver>(m_dataOutputQueue)),
      m_iPad(DeviceKind::type() == Devicetype::ipad),
      m_isAuthorized([] { return CameraPermission().status() == Permission::Status::authorized; }),
      m_self(this) {
    m_delegate = std::make_shared<Delegate>(this, m_photos);
    // The reporter holds a guarded pointer instead of this, because the receiver can outlive the
    // manager. The pointer is tested later, on the GUI thread, in finishPhoto.
    m_photos->setReporter([self = m_self](const Status& status, const char* what) { finishPhoto(self, status, what); });
    // Fills the shared copy once by hand: the connection below acts on later changes only, and a
    // delivery must not find mere defaults.
    refreshDeliveryState();
    connect(m_cameraInfoModel.get(), &CameraInfoModel::changed, this, &CameraSessionManager::refreshDeliveryState);
    // A capture said to be kept pending that went into the library since
    // (its folder is back): what was said of it goes.
    connect(&CaptureFileNotices::shared(), &CaptureFileNotices::saved, this, [this](const QString& path) {
        // Clears the message only when it names the saved file, so an unrelated error stays on the
        // screen.
        if (namesFile(m_cameraInfoModel->captureError(), path))
            m_cameraInfoModel->setCaptureError({});
    });
    logLine("CameraSessionManager init");
    logLine("capture backend: %s", m_backend->name().c_str());
}

// The order of the steps matters. The session queue is drained while the delegate still works,
// then the delegate is detached, then the data output queue is drained, and only then do the
// cameras go to the releaser. Work queued with this in its capture relies on these two drains.
CameraSessionManager::~CameraSessionManager() {
    // A recording still running is finished and saved, not dropped: the
    // recorder keeps itself alive until its movie is in the library.
    if (const auto recorder = movieRecorder(); recorder && recorder->isRecording()) {
        // Takes the job along and captures nothing of the manager, because the movie is usually
        // saved after the manager is gone. Finishing the job tells the tracker that the recording
        // no longer needs waiting for.
        const auto done = [job = std::move(m_recordingJob)](const RecordingOutcome&) { job.finish(); };
        if (m_cameraInfoModel->is2D())
            recorder->finishRecording(done);
        else
            recorder->stopRecording(done);
    }
    // What is queued for the session runs first (a photo pressed just
    // before has asked the camera by then); nothing queued may outlive the manager.
    m_sessionQueue->sync([] {});
    m_delegate->detach();
    // Blocks queued earlier, such as the calibration reset of startRecord, touch members of the
    // manager and have to run before those are destroyed.
    m_dataOutputQueue->sync([] {});
    // The cameras are stopped and let go of elsewhere, once the photos they
    // owe are in: closing the screen waits for neither.
    m_photos->setReporter({});
    CaptureBackendRelease::shared().release(m_backend, m_photos);
    logLine("CameraSessionManager deinit");
}

// --- Shared state -------------------------------------------------------------

void CameraSessionManager::refreshDeliveryState() {
    // Runs on the GUI thread, where the model lives, and copies out what the deliveries need. The
    // data output queue reads the copy and leaves the model alone.
    const CameraInfoModel& model = *m_cameraInfoModel;
    DeliveryState state;
    state.isUpdatingSettings = model.isUpdatingSettings();
    state.is2D = model.is2D();
    state.isAwkwardMode = model.isAwkwardMode();
    state.mode = model.mode();
    // Handed over before m_sharedMutex is taken, so whatever the receiver does with it does not
    // happen under that lock.
    m_photos->setCurrentState(model.is2D(), PhotoCapture::Conditions::of(model));
    std::lock_guard lock(m_sharedMutex);
    m_deliveryState = state;
}

// Returns a copy. A delivery takes it once at its start and decides everything by it, so a setting
// changed meanwhile does not split one frame between two modes.
CameraSessionManager::DeliveryState CameraSessionManager::deliveryState() const {
    std::lock_guard lock(m_sharedMutex);
    return m_deliveryState;
}

// The returned shared pointer keeps the layer alive for the caller even if another thread replaces
// it right afterwards. It may be null.
std::shared_ptr<SampleBufferDisplayLayer> CameraSessionManager::previewLayer() const {
    std::lock_guard lock(m_sharedMutex);
    return m_previewLayer;
}

void CameraSessionManager::setPreviewLayer(std::shared_ptr<SampleBufferDisplayLayer> layer) {
    std::lock_guard lock(m_sharedMutex);
    m_previewLayer = std::move(layer);
}

// Null before the first recording. stopRecord leaves the finished recorder in place, so callers
// check both the pointer and isRecording().
std::shared_ptr<MovieRecorder> CameraSessionManager::movieRecorder() const {
    std::lock_guard lock(m_sharedMutex);
    return m_movieRecorder;
}

void CameraSessionManager::setMovieRecorder(std::shared_ptr<MovieRecorder> recorder) {
    std::lock_guard lock(m_sharedMutex);
    m_movieRecorder = std::move(recorder);
}

// The graph as last published, readable from any thread. It can lag behind m_graph while a
// configuration is being built on the session queue.
CaptureGraph CameraSessionManager::sessionGraph() const {
    std::lock_guard lock(m_graphMutex);
    return m_committedGraph;
}

std::optional<CaptureDeviceType> CameraSessionManager::dualCameraCaptureDevice() const {
    std::lock_guard lock(m_graphMutex);
    return m_committedDevice;
}

// For work that uses this: it is dropped if the manager is gone by the time the GUI thread gets to
// it, so a completion posted this way may not run.
void CameraSessionManager::postToGui(std::function<void()> work) {
    postToGui(m_self, [work = std::move(work)](CameraSessionManager&) { work(); });
}

// Posts to the application object and not to the manager, so the call itself does not touch an
// object that may be going away. The application object must exist.
void CameraSessionManager::postToGui(const QPointer<CameraSessionManager>& self,
                                     std::function<void(CameraSessionManager&)> work) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, work = std::move(work)] {
            // Tested on the GUI thread, where the manager is also destroyed, so it cannot vanish
            // between this test and the call.
            if (self)
                work(*self);
        },
        Qt::QueuedConnection);
}

// GUI thread only, because it writes to the model. A new error replaces the one shown before.
void CameraSessionManager::reportError(const QString& text) {
    logLine("capture error: %s", text.toUtf8().constData());
    m_cameraInfoModel->setCaptureError(text);
}

CameraSessionManager::Snapshot CameraSessionManager::snapshot() const {
    const CameraInfoModel& model = *m_cameraInfoModel;
    Snapshot state;
    state.is2D = model.is2D();
    state.mode = model.mode();
    state.fps = model.fps();
    state.previewResolution = model.previewResolution();
    state.compatibilityMode = model.cameraCompatibilityMode();
    state.isHDRActive = model.isHDRActive();
    state.isStabilizationActive = model.isStabilizationActive();
    // Comes from the model class, not from this model object. It is kept as an int so that it can
    // be compared with 0 and passed to the format's support check.
    state.preferredStabilizationMode = int(CameraInfoModel::preferredStabilizationMode());
    state.capturesPhotoFromPreview = model.capturesPhotoFromPreview();
    state.isAwkwardMode = model.isAwkwardMode();
    state.isUpsideDown = model.isUpsideDown();
    state.orientation = model.orientation();
    return state;
}

// --- Set-up ---------------------------------------------------------------------

void CameraSessionManager::setupCamera(SetupCompletion completion) {
    // Taken before the work is queued, since the model may be read only on the GUI thread. A
    // setting changed after this point has no effect until the camera is set up again.
    const Snapshot state = snapshot();
    m_sessionQueue->async([this, state, completion = std::move(completion)] {
        const Status status = configSession(state);
        if (!status.ok())
            logLine("setupCamera ❌%s", status.error().description.c_str());
        // The error is shown before the completion runs, so a caller that reads the model in its
        // completion finds the message there.
        postToGui([this, status, completion] {
            if (!status.ok())
                reportError(describe(status.error()));
            if (completion)
                completion(status);
        });
    });
}

// The same choice as virtualDeviceFor, but read from the live model, so it is for the GUI thread.
// A change to one needs the same change to the other.
CaptureDeviceType CameraSessionManager::virtualDeviceType() const {
    const CameraInfoModel& model = *m_cameraInfoModel;
    if (model.is2D()) {
        // In 2D the dual camera is chosen only when telescope is the one available mode.
        // {telescope} gives builtInDualCamera; {perfect, telescope} or an empty list gives
        // builtInDualWideCamera.
        const auto modes = CameraCompatibility::availableModes();
        return modes == std::vector<CameraCompatibilityMode>{CameraCompatibilityMode::telescope}
                   ? CaptureDeviceType::builtInDualCamera
                   : CaptureDeviceType::builtInDualWideCamera;
    }
    return model.cameraCompatibilityMode() == CameraCompatibilityMode::telescope
               ? CaptureDeviceType::builtInDualCamera
               : CaptureDeviceType::builtInDualWideCamera;
}

namespace {

// Works from plain values so that the session queue can call it with a Snapshot. In 2D the
// compatibility mode is ignored and the available modes decide.
CaptureDeviceType virtualDeviceFor(bool is2D, CameraCompatibilityMode mode) {
    if (is2D)
        return CameraCompatibility::availableModes() == std::vector<CameraCompatibilityMode>{CameraCompatibilityMode::telescope}
                   ? CaptureDeviceType::builtInDualCamera
                   : CaptureDeviceType::builtInDualWideCamera;
    return mode == CameraCompatibilityMode::telescope ? CaptureDeviceType::builtInDualCamera
                                                      : CaptureDeviceType::builtInDualWideCamera;
}

}  // namespace

// Rebuilds the whole graph from the snapshot on the session queue. Unsupported multi-camera
// capture, a missing device or an input that does not open ends it with an error; a format that
// cannot be set is merely logged, and the outputs are still built.
Status CameraSessionManager::configSession(const Snapshot& state) {
    logLine("configSession");
    // Returns before the commit guard exists, so nothing is changed or published in this case.
    if (!m_backend->isMultiCamSupported())
        return cameraFailure(CameraError::multiCameraNotSupported);
    // Every way out commits what has been built so far.
    struct CommitOnExit {
        CameraSessionManager* manager;
        // Runs at every return below, after the returned status has been formed. The successful
        // way needs it as well, because the outputs are added after the commit in the middle.
        ~CommitOnExit() { manager->commitConfiguration(); }
    } commitOnExit{this};

    const CaptureDeviceType device = virtualDeviceFor(state.is2D, state.compatibilityMode);
    if (!m_backend->hasDevice(device)) {
        // The previous graph stays attached: the device is looked up before it is cleared.
        m_dualCameraCaptureDevice.reset();
        return cameraFailure(CameraError::inputInitializationFailed);
    }
    m_dualCameraCaptureDevice = device;
    // Starting from an empty graph makes the has() checks of the later steps begin at false, so
    // setting up again does not list an output twice.
    m_graph = CaptureGraph{};
    m_hasDeviceInput = false;
    if (Status input = configureInput(); !input.ok())
        return input;
    // Publishes the graph with just its input. If the session is already started, the backend gets
    // this reduced graph while the format changes, and the outputs follow with the commit on exit.
    commitConfiguration();
    if (Status format = configureActiveFormat(device, state); !format.ok())
        logLine("configureActiveFormat: %s", format.error().description.c_str());
    // The outputs come after the format, because the stabilization support and the photo sizes
    // they use are read from the device's active format.
    configureVideoOutputs(state);
    configureAudio();
    configurePhotoOutput(state);
    return {};
}

Status CameraSessionManager::configureInput() {
    if (!m_dualCameraCaptureDevice)
        return cameraFailure(CameraError::inputInitializationFailed);
    if (Status opened = m_backend->openInput(*m_dualCameraCaptureDevice); !opened.ok())
        return opened;
    // Set only after the input has opened. The video, depth and photo steps test this flag and add
    // no output without it.
    m_hasDeviceInput = true;
    m_graph.input = m_dualCameraCaptureDevice;
    return {};
}

// Publishes copies for other threads, then applies the graph to a started session. The braces
// release the lock before the backend is called, so a GUI thread asking for sessionGraph() does
// not wait for a camera start.
void CameraSessionManager::commitConfiguration() {
    {
        std::lock_guard lock(m_graphMutex);
        m_committedGraph = m_graph;
        m_committedDevice = m_dualCameraCaptureDevice;
    }
    // Before startRunning there is nothing to update, since that call passes the graph itself.
    // Afterwards start() is called again with the new graph, and its result is ignored here.
    if (m_sessionStarted)
        (void)m_backend->start(m_graph, m_delegate, m_dataOutputQueue);
}

bool CameraSessionManager::formatMatches(const CaptureFormat& format, int frameRate, CaptureColorSpace colorSpace,
                                         bool forPhoto, bool is2D, bool isHDR, CameraResolution previewResolution) const {
    // A range's upper limit, cut to a whole number, must equal the wanted rate; lying within the
    // range is not enough. For 30, a range up to 30.0 matches, while one up to 60.0 does not,
    // although it may include 30.
    const bool rateMatches = std::any_of(
        format.videoSupportedFrameRateRanges.begin(), format.videoSupportedFrameRateRanges.end(),
        [frameRate](const FrameRateRange& range) { return int(range.maxFrameRate) == frameRate; });
    if (!rateMatches || !format.isMultiCamSupported || !format.supportsColorSpace(colorSpace))
        return false;
    const PixelFormat pixelFormat = isHDR ? k10BitPixelFormat : k8BitPixelFormat;
    if (forPhoto) {
        // Here the pixel format alone decides and the size is left open; chooseFormat then takes
        // the largest photo.
        if (m_iPad || is2D)
            return format.pixelFormat == pixelFormat;
        // A stereo photo on other devices also needs high photo quality and at least one depth
        // format.
        return format.isHighPhotoQualitySupported && !format.supportedDepthDataFormats.empty() &&
               format.pixelFormat == pixelFormat;
    }
    // Video and photos from the preview need the exact size: res_4K accepts 3840x2160 and nothing
    // larger or smaller.
    const VideoDimensions size = videoSize(previewResolution);
    return format.pixelFormat == pixelFormat && format.width == size.width && format.height == size.height;
}

// Picks one format from those that passed formatMatches, or none when no candidate is usable.
// Video takes the largest frame; photos take the largest photo first and the largest frame among
// equals.
std::optional<CaptureFormat> CameraSessionManager::chooseFormat(const std::vector<CaptureFormat>& candidates,
                                                                bool photoPath) {
    const auto byVideoArea = [](const CaptureFormat& a, const CaptureFormat& b) { return a.videoArea() > b.videoArea(); };
    if (!photoPath) {
        if (candidates.empty())
            return std::nullopt;
        std::vector<CaptureFormat> sorted = candidates;
        // The stable sort keeps the backend's order among equal areas, so the format listed first
        // wins a tie.
        std::stable_sort(sorted.begin(), sorted.end(), byVideoArea);
        return sorted.front();
    }
    // Each format's largest photo; a format that lists none cannot take photos.
    std::vector<CaptureFormat> eligible;
    // Formats without photo sizes are removed first, because the steps below call back() on the
    // list and that needs at least one entry.
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(eligible),
                 [](const CaptureFormat& format) { return !format.supportedMaxPhotoDimensions.empty(); });
    if (eligible.empty())
        return std::nullopt;
    // Compares the last size of each list, so it relies on the lists running from small to large.
    // If A films 1920x1080 and B 4032x3024, and both lists end with 4032x3024, they tie here and B
    // wins by its video area further down.
    std::stable_sort(eligible.begin(), eligible.end(), [](const CaptureFormat& a, const CaptureFormat& b) {
        return a.supportedMaxPhotoDimensions.back().area() > b.supportedMaxPhotoDimensions.back().area();
    });
    const PhotoDimensions largest = eligible.front().supportedMaxPhotoDimensions.back();
    std::vector<CaptureFormat> kept;
    // Compares the dimensions, not the area: of two shapes with the same area, only the one that
    // sorted first is kept.
    std::copy_if(eligible.begin(), eligible.end(), std::back_inserter(kept), [&](const CaptureFormat& format) {
        return format.supportedMaxPhotoDimensions.back() == largest;
    });
    std::stable_sort(kept.begin(), kept.end(), byVideoArea);
    return kept.front();
}

// Width over height of the format as filmed, before any rotation: 1920x1080 gives about 1.78 and
// 4032x3024 about 1.33. Awkward mode, or a height that cannot be divided by, gives a square 1.0.
double CameraSessionManager::previewRatio(const CaptureFormat& activeFormat, bool isAwkwardMode) {
    if (isAwkwardMode || activeFormat.height <= 0)
        return 1.0;
    return double(activeFormat.width) / double(activeFormat.height);
}

// Changes the device between a lock and an unlock. The unlock is a plain call near the end, so a
// return added in between would leave the device locked. The controls are read, altered and
// written back as a whole, which keeps the values not named here.
Status CameraSessionManager::configureActiveFormat(CaptureDeviceType device, const Snapshot& state) {
    if (Status locked = m_backend->lockForConfiguration(device); !locked.ok())
        return locked;
    CaptureDeviceControls controls = m_backend->controls(device);
    controls.focusMode = FocusMode::continuousAutoFocus;
    controls.exposureMode = ExposureMode::continuousAutoExposure;
    const CaptureColorSpace colorSpace = state.isHDRActive ? CaptureColorSpace::HLG_BT2020 : CaptureColorSpace::sRGB;
    // A photo made from preview frames needs a video format, so it counts as video here although
    // the mode is photo.
    const bool photoPath = state.mode == CameraMode::photo && !state.capturesPhotoFromPreview;
    // The photo rate comes from the compatibility settings. Otherwise fps_60 gives 60 and any
    // other setting gives 30.
    const int frameRate =
        photoPath ? CameraCompatibility::defaultFrameRate() : (state.fps == CameraFPS::fps_60 ? 60 : 30);
    std::vector<CaptureFormat> candidates;
    for (const CaptureFormat& format : m_backend->formats(device))
        if (formatMatches(format, frameRate, colorSpace, photoPath, state.is2D, state.isHDRActive,
                          state.previewResolution))
            candidates.push_back(format);
    // When nothing matches, the format and colour space stay as they were, and the preview layer
    // and the photo size are not updated. The controls below are applied all the same.
    if (const std::optional<CaptureFormat> chosen = chooseFormat(candidates, photoPath)) {
        m_backend->setActiveFormat(device, *chosen);
        logLine("匹配到的active format: %s", chosen->description().c_str());
        // Follows the format, because a colour space can be chosen only among those the active
        // format supports.
        m_backend->setActiveColorSpace(device, colorSpace);
        const VideoDimensions dimensions{chosen->width, chosen->height};
        postToGui([this, state, dimensions] {
            if (auto layer = previewLayer())
                layer->setWantsExtendedDynamicRangeContent(state.isHDRActive);
            // A photo from the preview is as large as a video frame, so the format's own size is
            // its limit. The refresh then passes the changed conditions on to the photo receiver.
            if (state.capturesPhotoFromPreview) {
                m_cameraInfoModel->setMaxPhotoDimensions(dimensions);
                refreshDeliveryState();
            }
        });
    }
    if (state.is2D) {
        // The first switch-over factor is where the virtual device moves on from its widest
        // camera. With factors {2.0}, 2D starts at zoom 2.0; with an empty list the zoom is left
        // alone.
        const std::vector<double> factors = m_backend->virtualDeviceSwitchOverVideoZoomFactors(device);
        if (!factors.empty())
            controls.videoZoomFactor = factors.front();
    }
    m_backend->setControls(device, controls);
    m_backend->unlockForConfiguration(device);
    // Read back from the device instead of using the choice above, so the preview's shape is right
    // even when no format matched and the earlier one stays active.
    if (const auto active = m_backend->activeFormat(device)) {
        const double ratio = previewRatio(*active, state.isAwkwardMode);
        postToGui([this, ratio] { m_cameraInfoModel->setPreviewRatio(ratio); });
    }
    return {};
}

// Stereo uses two video outputs and delivers them together as synchronized collections; 2D uses
// the wide-angle output alone and its frames arrive one at a time. The two delivery methods
// further down rely on this split.
void CameraSessionManager::configureVideoOutputs(const Snapshot& state) {
    if (m_hasDeviceInput) {
        m_graph.wideAngleVideoConnection = addVideoDataOutput(CaptureOutput::wideAngleVideoData, state);
        if (!state.is2D)
            m_graph.ultraWideVideoConnection = addVideoDataOutput(CaptureOutput::ultraWideVideoData, state);
    }
    if (m_graph.wideAngleVideoConnection)
        configureVideoConnection(*m_graph.wideAngleVideoConnection, state);
    if (!state.is2D && m_graph.ultraWideVideoConnection)
        configureVideoConnection(*m_graph.ultraWideVideoConnection, state);
    configureDepthOutput(state);
    if (state.is2D) {
        m_graph.synchronizedOutputs.clear();
    } else {
        m_graph.synchronizedOutputs = {CaptureOutput::wideAngleVideoData, CaptureOutput::ultraWideVideoData};
        if (state.isStabilizationActive)
            m_graph.synchronizedOutputs.push_back(CaptureOutput::depthData);
    }
}

std::optional<CaptureVideoConnection> CameraSessionManager::addVideoDataOutput(CaptureOutput output,
                                                                               const Snapshot& state) {
    // An output already in the graph gives no second connection, so the caller's result is empty
    // in that case.
    if (m_graph.has(output))
        return std::nullopt;
    const VideoDimensions size = videoSize(state.previewResolution);
    m_graph.videoWidth = size.width;
    m_graph.videoHeight = size.height;
    m_graph.videoPixelFormat = state.isHDRActive ? k10BitPixelFormat : k8BitPixelFormat;
    // Overrides the line above for plain stereo. Stereo with HDR keeps the 10-bit format, and
    // stereo with stabilization but no HDR keeps the 8-bit one.
    if (!state.is2D && !state.isHDRActive && !state.isStabilizationActive)
        m_graph.videoPixelFormat = kStereoOutputPixelFormat;
    // Late frames are delivered instead of being discarded, so work on the data output queue has
    // to keep up with the frame rate or it falls behind.
    m_graph.alwaysDiscardsLateVideoFrames = false;
    m_graph.outputs.push_back(output);
    CaptureDeviceType source;
    // 2D films through the virtual device, while each stereo output reads one physical camera. The
    // output names stand for the narrower and the wider view: with telescope, wideAngleVideoData
    // comes from the telephoto and ultraWideVideoData from the wide-angle camera.
    if (state.is2D) {
        source = virtualDeviceFor(true, state.compatibilityMode);
    } else if (output == CaptureOutput::wideAngleVideoData) {
        source = state.isTelescope() ? CaptureDeviceType::builtInTelephotoCamera
                                     : CaptureDeviceType::builtInWideAngleCamera;
    } else {
        source = state.isTelescope() ? CaptureDeviceType::builtInWideAngleCamera
                                     : CaptureDeviceType::builtInUltraWideCamera;
    }
    if (!m_backend->hasDevice(source))
        return std::nullopt;
    CaptureVideoConnection connection;
    connection.source = source;
    return connection;
}

void CameraSessionManager::configureVideoConnection(CaptureVideoConnection& connection, const Snapshot& state) {
    // The lens data is asked for with stereo only; 2D connections go without it.
    if (!state.is2D)
        connection.cameraIntrinsicMatrixDelivery = true;
    if (!state.isAwkwardMode && m_dualCameraCaptureDevice) {
        const auto active = m_backend->activeFormat(*m_dualCameraCaptureDevice);
        // Asking for a mode the active format lacks is avoided by falling back to 0. With
        // preferred mode 2, the connection gets 2 if the format supports it and stabilization is
        // on, and 0 otherwise. Awkward mode skips this block and keeps the connection's default.
        if (active && active->supportsStabilizationMode(state.preferredStabilizationMode))
            connection.preferredStabilizationMode = state.isStabilizationActive ? state.preferredStabilizationMode : 0;
        else
            connection.preferredStabilizationMode = 0;
    }
    // Both connections get the same angle, so the two pictures of a pair are turned alike.
    // updateVideoRotationAngle can change it later without a new set-up.
    connection.videoRotationAngle = CameraCompatibility::videoRotationAngle();
}

void CameraSessionManager::configureDepthOutput(const Snapshot& state) {
    // Depth is added for stereo at 1080, outside photo mode, and only when a stabilization mode is
    // preferred. Its use here is the camera calibration that goes to the recorder with the pairs.
    if (state.is2D || state.mode == CameraMode::photo || state.previewResolution != CameraResolution::res_1080 ||
        state.preferredStabilizationMode == 0 || !m_hasDeviceInput)
        return;
    if (!m_graph.has(CaptureOutput::depthData))
        m_graph.outputs.push_back(CaptureOutput::depthData);
}

void CameraSessionManager::configureAudio() {
    // The microphone is looked up once and the answer, yes or no, is reused by later
    // configurations.
    if (!m_audioDeviceInput)
        m_audioDeviceInput = m_backend->hasMicrophone();
    m_graph.audioInput = *m_audioDeviceInput;
    if (!m_graph.has(CaptureOutput::audioData))
        m_graph.outputs.push_back(CaptureOutput::audioData);
}

// Adds the photo output and works out the largest photo. Photos made from the preview need
// neither, so the function ends at once for them.
void CameraSessionManager::configurePhotoOutput(const Snapshot& state) {
    if (state.mode != CameraMode::photo || state.capturesPhotoFromPreview)
        return;
    if (m_hasDeviceInput && !m_graph.has(CaptureOutput::photo)) {
        m_graph.outputs.push_back(CaptureOutput::photo);
        m_graph.photoSource = virtualDeviceFor(state.is2D, state.compatibilityMode);
        m_graph.constituentPhotoDelivery = !state.is2D;
        // Depth goes with the wide-angle and ultra-wide pair only; capturePhotoWithOutput checks
        // this flag again before asking for it.
        m_graph.depthDataDelivery = !state.is2D && !state.isTelescope();
    }
    if (!m_dualCameraCaptureDevice)
        return;
    const auto active = m_backend->activeFormat(*m_dualCameraCaptureDevice);
    if (!active || active->supportedMaxPhotoDimensions.empty())
        return;
    // Looks through the whole list and makes no assumption about its order: {4032x3024, 1920x1440}
    // and the reverse both give 4032x3024.
    PhotoDimensions largest = active->supportedMaxPhotoDimensions.front();
    for (const PhotoDimensions& dimensions : active->supportedMaxPhotoDimensions)
        if (dimensions.area() > largest.area())
            largest = dimensions;
    std::printf("PhotoOutput maxPhotoDimensions=%dx%d\n", largest.width, largest.height);
    // Kept on the session queue for capturePhotoWithOutput, which uses it as the size limit of
    // each request.
    m_photoMaxDimensions = largest;
    postToGui([this, largest] {
        // The setting may have changed since the snapshot. Photos from the preview have the video
        // frame's size as their limit, and that must not be overwritten with the sensor's.
        if (!m_cameraInfoModel->capturesPhotoFromPreview()) {
            m_cameraInfoModel->setMaxPhotoDimensions(VideoDimensions{largest.width, largest.height});
            refreshDeliveryState();
        }
    });
}

// --- Running ----------------------------------------------------------------------

void CameraSessionManager::startRunning(Completion completion) {
    // With the session already running or the camera not authorized, the completion runs at once,
    // inside this call, and no error is shown. In the normal case it runs later.
    if (m_isSessionRunning || !m_isAuthorized()) {
        if (completion)
            completion();
        return;
    }
    // Set before the start is queued, so a second call returns above instead of queueing another
    // start. It says that a start was asked for; m_sessionStarted holds whether the backend really
    // started.
    m_isSessionRunning = true;
    emit isSessionRunningChanged();
    m_sessionQueue->async([this, completion = std::move(completion)] {
        // A camera screen closed just before may still hold the cameras.
        if (!CaptureBackendRelease::shared().waitUntilStopped(kCameraHandoverWait))
            logLine("startRunning: a closed camera session still holds its cameras");
        // Reads the graph on the session queue, so a setupCamera called earlier has already
        // finished building it.
        const Status started = m_backend->start(m_graph, m_delegate, m_dataOutputQueue);
        // Later commits reach the backend only while this is true, and photo requests are refused
        // while it is false.
        m_sessionStarted = started.ok();
        logLine("startRunning");
        postToGui([this, started, completion] {
            if (!started.ok())
                reportError(describe(started.error()));
            if (completion)
                completion();
        });
    });
}

void CameraSessionManager::stopRunning(Completion completion) {
    if (!m_isSessionRunning) {
        if (completion)
            completion();
        return;
    }
    m_sessionQueue->async([this, completion = std::move(completion)] {
        // A photo asked for from the preview is the camera's next pair: it
        // comes before the camera stops (a frame's time).
        const auto recorder = movieRecorder();
        const bool recording = recorder && recorder->isRecording();  // then the pair after the recording answers
        // Waits only if a pair can still come: the camera runs, no recording is taking the pairs,
        // and a preview photo has been asked for. The wait blocks the session queue, so it has a
        // limit.
        if (m_backend->isRunning() && !recording && m_photos->isPreviewPhotoAsked() &&
            !m_photos->waitForPreviewPhoto(CaptureBackendRelease::kPreviewPairWait))
            logLine("stopRunning: no pair came for the photo from the preview");
        m_backend->stop();
        m_sessionStarted = false;
        // A preview photo still asked for is the first pair after the next
        // start; until then quitting does not wait for it.
        m_photos->deferPreviewPhoto();
        logLine("stopRunning");
        // The running flag falls after the completion, so a completion that asks still sees the
        // session as running.
        postToGui([this, completion] {
            if (completion)
                completion();
            m_isSessionRunning = false;
            emit isSessionRunningChanged();
        });
    });
}

// --- Delivery (data output queue) ---------------------------------------------------

void CameraSessionManager::didOutputSynchronizedDataCollection(const SynchronizedDataCollection& collection) {
    const DeliveryState state = deliveryState();
    const auto dropped = [](const std::optional<SynchronizedDataCollection::Video>& video) {
        return video && video->dropped;
    };
    if (dropped(collection.ultraWide) && dropped(collection.wideAngle)) {
        // A moment neither camera could deliver is a pair the recording lost
        // (a frame of one camera alone still pairs with the other's next).
        const auto recorder = movieRecorder();
        if (recorder && recorder->isRecording())
            recorder->appendDroppedFrame();
    }
    // Each camera's last frame is kept until the other one has a frame too. If one collection
    // brings only the ultra-wide frame and the next only the wide-angle one, the two form a pair.
    // A newer frame of the same camera replaces one still waiting.
    if (collection.ultraWide && !collection.ultraWide->dropped && collection.ultraWide->sampleBuffer)
        m_ultraWideSampleBuffer = collection.ultraWide->sampleBuffer;
    if (collection.wideAngle && !collection.wideAngle->dropped && collection.wideAngle->sampleBuffer) {
        m_wideAngleSampleBuffer = collection.wideAngle->sampleBuffer;
        // Only the preview pauses while settings change; pairing and recording below go on.
        if (!state.isUpdatingSettings) {
            // The preview shows the narrower camera; a busy preview skips the frame.
            const auto layer = previewLayer();
            if (layer && layer->isReadyForMoreMediaData())
                layer->enqueue(m_wideAngleSampleBuffer);
        }
    }
    // Remembered for the following pairs, since a collection may come without depth. startRecord
    // and stopRecord clear it, so calibration from one recording is not used in the next.
    if (!state.isAwkwardMode && collection.depth && !collection.depth->dropped)
        m_depthCameraCalibration = collection.depth->cameraCalibrationData;
    if (!m_ultraWideSampleBuffer || !m_wideAngleSampleBuffer)
        return;
    ++m_pairedCount;
    const auto recorder = movieRecorder();
    // A pair goes to the recorder or to the photo receiver, not to both. A preview photo asked for
    // during a recording therefore gets the first pair after it.
    if (recorder && recorder->isRecording())
        recorder->appendStereoFrame(m_ultraWideSampleBuffer, m_wideAngleSampleBuffer, m_depthCameraCalibration);
    else
        m_photos->takePreviewPair(m_ultraWideSampleBuffer, m_wideAngleSampleBuffer);
    // Both are dropped together, so a frame is used in one pair at most.
    m_ultraWideSampleBuffer.reset();
    m_wideAngleSampleBuffer.reset();
}

// Handles single buffers: sound in both kinds of recording, and video frames in 2D. The recorder
// is fetched once, so one buffer is judged against one recorder even if another is installed
// meanwhile.
void CameraSessionManager::didOutputSampleBuffer(const SampleBufferRef& sampleBuffer, CaptureOutput output) {
    if (!sampleBuffer)
        return;
    const DeliveryState state = deliveryState();
    const auto recorder = movieRecorder();
    const bool recording = recorder && recorder->isRecording();
    if (output == CaptureOutput::audioData) {
        // Time-lapse and photo modes record no sound.
        if (state.mode != CameraMode::video || !recording)
            return;
        if (state.is2D)
            recorder->appendAudioSampleBuffer(sampleBuffer);
        else
            recorder->appendStereoAudio(sampleBuffer);
        return;
    }
    if (output != CaptureOutput::wideAngleVideoData)
        return;
    // The recording first: a busy preview or a reconfiguration must not cost the movie a frame.
    if (recording && state.is2D)
        recorder->appendVideoSampleBuffer(sampleBuffer);
    if (state.isUpdatingSettings)
        return;
    const auto layer = previewLayer();
    if (layer && layer->isReadyForMoreMediaData())
        layer->enqueue(sampleBuffer);
}

void CameraSessionManager::didDropSampleBuffer(CaptureOutput output) {
    // Counts for 2D only. In stereo, didOutputSynchronizedDataCollection counts a moment lost by
    // both cameras, and counting here as well would count it twice.
    if (output != CaptureOutput::wideAngleVideoData || !deliveryState().is2D)
        return;
    const auto recorder = movieRecorder();
    if (recorder && recorder->isRecording())
        recorder->appendDroppedFrame();
}

void CameraSessionManager::didFinishProcessingPhoto(const CapturedPhoto& photo, const std::optional<Error>& error) {
    m_photos->didFinishProcessingPhoto(photo, error);
}

bool CameraSessionManager::isCapturingPhotoWithPreview() const { return m_photos->isPreviewPhotoAsked(); }

void CameraSessionManager::setPhotoEngineTimeout(std::chrono::milliseconds timeout) {
    m_photos->setEngineTimeout(timeout);
}

void CameraSessionManager::finishPhoto(const Status& status, const char* what) { finishPhoto(m_self, status, what); }

// Static, because the result of a photo can arrive after the manager is gone. The text is built on
// the calling thread and the rest runs on the GUI thread.
void CameraSessionManager::finishPhoto(const QPointer<CameraSessionManager>& self, const Status& status,
                                       const char* what) {
    const bool saved = status.ok();
    QString text;
    // The text reads as the general photo error, the failed step in brackets and the cause, for
    // example "... (request): ..." when no photo output runs.
    if (!saved)
        text = cameraError::errorDescription(CameraError::capturePhotoFailed) + QStringLiteral(" (") +
               QString::fromLatin1(what) + QStringLiteral("): ") + describe(status.error());
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, saved, text] {
            if (!self) {
                // The screen closed while the photo was on its way.
                if (!saved)
                    logLine("capture error after the camera screen closed: %s", text.toUtf8().constData());
                return;
            }
            if (saved)
                self->m_cameraInfoModel->fetchLatestAsset({PhotoMediaType::image});
            else
                self->reportError(text);
            // Emitted after the model has been updated, so a slot that reads the model sees the
            // new state.
            emit self->photoFinished(saved);
        },
        Qt::QueuedConnection);
}

// --- Commands (GUI thread) ----------------------------------------------------------

void CameraSessionManager::startRecord(const QString& outputFileURL, Completion completion) {
    // Queued on the data output queue, which owns the calibration, and before the new recorder is
    // installed, so its frames do not pick up an older value.
    m_dataOutputQueue->async([this] { m_depthCameraCalibration.reset(); });
    CameraInfoModel* model = m_cameraInfoModel.get();
    if (model->isBusy() || model->isRecording()) {
        if (completion)
            completion();
        return;
    }
    // Blocks a second start and makes a stop wait. Every way out of the start has to clear it
    // again, here or in finishStart.
    model->setIsBusy(true);
    // Keeps the virtual device on its current camera during the recording, so the picture does not
    // jump to another lens. stopRecord sets it back to automatic.
    setConstituentSwitchingBehavior(PrimaryConstituentDeviceSwitchingBehavior::locked);
    auto recorder = MovieRecorder::create(model, m_clock);
    setMovieRecorder(recorder);
    // Held until the movie is saved; quitting meanwhile stops the recording and waits for its save.
    const QPointer<CameraSessionManager> self = m_self;
    m_recordingJob = CaptureSaveTracker::shared().begin(
        QStringLiteral("recording ") + outputFileURL,
        [self] {
            // The tracker may call this after the screen has closed, hence the guarded pointer.
            if (self)
                self->stopRecord();
        },
        CaptureSaveTracker::Kind::recording);
    if (model->is2D()) {
        MovieAudioInputSettings audio;
        audio.formatID = MovieAudioInputSettings::kFormatMPEG4AAC;
        audio.numberOfChannels = 2;
        audio.sampleRate = 44100;
        audio.bitRate = 128000;
        // With m_iPad the movie gets no extra turn; otherwise the device's orientation is written
        // into it as a transform.
        const AffineTransform transform = m_iPad ? AffineTransform{} : videoTransform(model->orientation());
        CameraMovieVideoSettings video = MovieRecorder::recommendedVideoSettings(*model);
        // Frames turned by a quarter come upright in a portrait picture.
        const CaptureGraph graph = sessionGraph();
        if (graph.wideAngleVideoConnection) {
            // Counts quarter turns, with rounding to absorb small fractions. At 90 the count is 1,
            // odd, so 1920x1080 becomes 1080x1920; 270 gives 3 and swaps too; 0 and 180 leave the
            // size as it is.
            const int quarters = int(std::lround(graph.wideAngleVideoConnection->videoRotationAngle / 90.0));
            if (quarters % 2 != 0)
                std::swap(video.width, video.height);
        }
        const Status opened = recorder->setupAssetWriter(outputFileURL, video, audio, transform);
        if (opened.ok()) {
            model->setIsRecording(true);
            reserveFramesFor(*recorder);
        } else {
            // The job is ended here because no movie will come; otherwise quitting would wait for
            // a recording that did not begin.
            m_recordingJob.finish();
            reportError(cameraError::errorDescription(CameraError::fileOutputFailure) + QStringLiteral(": ") +
                        describe(opened.error()));
        }
        model->setIsBusy(false);
        if (completion)
            completion();
        return;
    }
    // Set while isBusy is still on. stopRecord recognises a stereo start in progress by these two
    // flags together.
    model->setIsRecording(true);
    recorder->startRecording(outputFileURL);
    // startRecording returns nothing, so its success is read from the recorder. On failure the job
    // and both flags are taken back before the error is shown.
    if (!recorder->isRecording()) {
        m_recordingJob.finish();
        model->setIsRecording(false);
        model->setIsBusy(false);
        reportError(cameraError::errorDescription(CameraError::fileOutputFailure));
        if (completion)
            completion();
        return;
    }
    reserveFramesFor(*recorder);
    if (recorder->savesAfterStop()) {
        // Nothing waits for the engine: it makes the movie after the stop.
        finishStart(completion);
        return;
    }
    // The engine prepares and starts on its queue; the start is complete when that queue reaches this.
    LumoSpatialEngine::shared().dataQueue().async([self, completion] {
        // Comes back to the GUI thread through the guarded pointer: the engine's queue is not
        // drained by the destructor, so the manager may be gone by then.
        postToGui(self, [completion](CameraSessionManager& manager) { manager.finishStart(completion); });
    });
}

void CameraSessionManager::reserveFramesFor(const MovieRecorder& recorder) {
    // On the session queue: the camera films on meanwhile, and the window
    // does not wait for the memory.
    const int frames = recorder.maxFramesInFlight() + kFramesOnTheWay;
    // Captures the backend and not the manager, so the block needs nothing of the manager.
    // stopRecord asks for 0 to give the reserve back.
    m_sessionQueue->async([backend = m_backend, frames] { backend->reserveVideoFrames(frames); });
}

// Ends a stereo start. Busy is cleared first because stopRecord would otherwise just postpone the
// stop again, and the start's completion runs before any waiting stop is carried out.
void CameraSessionManager::finishStart(const Completion& completion) {
    m_cameraInfoModel->setIsBusy(false);
    if (completion)
        completion();
    if (m_stopRequestedDuringStart) {
        // A stop came while the start ran: carry it out now, so the recording has an owner.
        m_stopRequestedDuringStart = false;
        // The list is emptied before stopRecord is called, so the callbacks of this stop stay
        // apart from those of later ones. They run together once that stop completes, and empty
        // ones are skipped.
        auto waiting = std::move(m_pendingStopCompletions);
        m_pendingStopCompletions.clear();
        stopRecord([waiting] {
            for (const Completion& done : waiting)
                if (done)
                    done();
        });
    }
}

// Acts in one of three ways: it postpones the stop if a stereo start is still running, does
// nothing but complete if there is nothing to stop, or ends the recording. The completion tells
// that the camera is free again, which for some recordings is before the movie is saved.
void CameraSessionManager::stopRecord(Completion completion) {
    CameraInfoModel* model = m_cameraInfoModel.get();
    if (model->isBusy()) {
        // Busy with isRecording set means a start in progress, since a stop clears isRecording
        // before it sets busy. A second stop during a stop therefore completes at once below.
        if (model->isRecording() && !model->is2D()) {
            m_stopRequestedDuringStart = true;
            m_pendingStopCompletions.push_back(std::move(completion));
            return;
        }
        if (completion)
            completion();
        return;
    }
    if (!model->isRecording()) {
        if (completion)
            completion();
        return;
    }
    model->setIsRecording(false);
    model->setIsBusy(true);
    m_dataOutputQueue->async([this] { m_depthCameraCalibration.reset(); });
    m_sessionQueue->async([backend = m_backend] { backend->reserveVideoFrames(0); });
    setConstituentSwitchingBehavior(PrimaryConstituentDeviceSwitchingBehavior::automatic);
    const auto recorder = movieRecorder();
    // Ends once the movie is saved (or kept pending), after the completion below.
    const CaptureSaveTracker::Job job = std::move(m_recordingJob);
    // Empties the member explicitly, so that nothing of this recording's job is left there when
    // the next one begins.
    m_recordingJob = {};
    // Shared ending for both kinds of stop. It may be called off the GUI thread, so it touches the
    // model only inside the posted block and does nothing more if the manager is gone.
    const auto afterOutcome = [self = m_self, job](const RecordingOutcome& outcome, bool resetState,
                                                   Completion done) {
        job.finish();
        postToGui(self, [outcome, resetState, done](CameraSessionManager& manager) {
            CameraInfoModel* state = manager.m_cameraInfoModel.get();
            // False when the flags were already reset at the stop. By the time the movie is saved
            // a new recording may be running, and resetting here would clear that one's state.
            if (resetState) {
                state->setIsRecording(false);
                state->setDuration(0);
                state->setTimeLapseDuration(0);
                state->setIsBusy(false);
            }
            const bool saved = outcome.result == RecordingOutcome::Result::Saved;
            const bool failed = outcome.result == RecordingOutcome::Result::Failed;
            if (failed)
                manager.reportError(outcome.message());
            if (done)
                done();
            // The message goes along for a saved or a failed movie. Any other result reports false
            // with an empty text, and no error is shown for it.
            emit manager.recordingFinished(saved, saved || failed ? outcome.message() : QString());
        });
    };
    // Here the engine makes the movie while filming, so the manager stays busy until the outcome
    // is known, and only then does the completion run.
    if (!model->is2D() && !recorder->savesAfterStop()) {
        recorder->stopRecording([afterOutcome, completion](const RecordingOutcome& outcome) {
            afterOutcome(outcome, true, completion);
        });
        return;
    }
    // A 2D movie, or one made from the kept pairs after the stop: the camera
    // is free at once, and recordingFinished tells when the movie is saved.
    const auto finished = [afterOutcome](const RecordingOutcome& outcome) { afterOutcome(outcome, false, nullptr); };
    if (model->is2D())
        recorder->finishRecording(finished);
    else
        recorder->stopRecording(finished);
    model->setIsRecording(false);
    model->setDuration(0);
    model->setTimeLapseDuration(0);
    model->setIsBusy(false);
    if (completion)
        completion();
}

void CameraSessionManager::setConstituentSwitchingBehavior(PrimaryConstituentDeviceSwitchingBehavior behavior) {
    m_sessionQueue->async([this, behavior] {
        // There is no device until the camera has been set up. In that case, or if the device
        // cannot be locked, the behaviour stays as it was and nothing is reported.
        if (!m_dualCameraCaptureDevice)
            return;
        const CaptureDeviceType device = *m_dualCameraCaptureDevice;
        if (!m_backend->lockForConfiguration(device).ok())
            return;
        CaptureDeviceControls controls = m_backend->controls(device);
        controls.switchingBehavior = behavior;
        m_backend->setControls(device, controls);
        m_backend->unlockForConfiguration(device);
    });
}

void CameraSessionManager::capturePhoto(QString photoFile) {
    // This call already creates the empty file that holds the name, so a request that cannot be
    // carried out must let go of it again, as capturePhotoWithOutput does.
    if (photoFile.isEmpty())
        photoFile = TemporaryOutputNames::temporaryPhotoFileURL(QStringLiteral("public.heic"));
    const CameraInfoModel& model = *m_cameraInfoModel;
    const bool fromPreview = model.capturesPhotoFromPreview();
    const QString what = fromPreview    ? QStringLiteral("stereo photo from the preview")
                         : model.is2D() ? QStringLiteral("2D photo")
                                        : QStringLiteral("stereo photo");
    // The job begins at the press, so the photo is tracked from here and not from when the camera
    // answers. The conditions are those at the press too, whatever is changed before the photo
    // arrives.
    PhotoReceiver::Request request{CaptureSaveTracker::shared().begin(what, {}, CaptureSaveTracker::Kind::photo),
                                   PhotoCapture::Conditions::of(model), model.is2D()};
    request.file = photoFile;
    if (fromPreview) {
        // The next complete pair becomes the photo (after the recording,
        // when one runs); presses before that pair add nothing to it.
        m_photos->askPreviewPhoto(std::move(request));
        return;
    }
    const Snapshot state = snapshot();
    m_sessionQueue->async([this, state, request] { capturePhotoWithOutput(state, request); });
}

// Stereo photos are turned by the upside-down flag alone, 0 or 180. In 2D the result is 0 on an
// iPad; otherwise the orientation decides: portrait gives 90, landscapeLeft 180, and
// landscapeRight falls to the default 0.
double CameraSessionManager::photoRotationAngle(bool iPad, bool is2D, bool isUpsideDown,
                                                DeviceOrientation orientation) {
    if (!is2D)
        return isUpsideDown ? 180 : 0;
    if (iPad)
        return 0;
    switch (orientation) {
    case DeviceOrientation::portrait: return 90;
    case DeviceOrientation::portraitUpsideDown: return 270;
    case DeviceOrientation::landscapeLeft: return 180;
    default: return 0;
    }
}

void CameraSessionManager::capturePhotoWithOutput(const Snapshot& state, PhotoReceiver::Request photoRequest) {
    if (!m_graph.has(CaptureOutput::photo) || !m_sessionStarted) {
        // No photo output runs (not configured for photos, or stopped): say so instead of waiting forever.
        PhotoReceiver::letGoOfName(photoRequest);
        finishPhoto(cameraFailure(CameraError::invalidOperation), "request");
        return;
    }
    PhotoCaptureRequest request;
    // Raised on the session queue only, so each request of this manager has its own number. The
    // same number goes to the receiver and to the backend, which ties the photos to their request.
    request.id = ++m_nextPhotoRequest;
    if (m_photoMaxDimensions) {
        request.maxWidth = m_photoMaxDimensions->width;
        request.maxHeight = m_photoMaxDimensions->height;
    }
    if (!state.is2D) {
        // The number of devices becomes the number of photos to wait for: two devices give 2. In
        // 2D the list stays empty and the lower limit makes it 1.
        if (m_dualCameraCaptureDevice)
            request.constituentDevices = m_backend->constituentDevices(*m_dualCameraCaptureDevice);
        request.depthDataDelivery = !state.isTelescope() && m_graph.depthDataDelivery;
        request.cameraCalibrationDataDelivery = true;
    }
    request.rotationAngle = photoRotationAngle(m_iPad, state.is2D, state.isUpsideDown, state.orientation);
    // The delivery knows the request before the backend can answer it: the
    // data output queue runs this first.
    photoRequest.photosExpected = std::max(1, int(request.constituentDevices.size()));
    m_photos->expect(request.id, std::move(photoRequest));
    m_backend->capturePhoto(request);
}

// Applies one set of focus and exposure values on the session queue. With keepPointOfInterest the
// device keeps its present points and devicePoint is ignored. If there is no device or it cannot
// be locked, nothing changes.
void CameraSessionManager::focus(FocusMode focusMode, ExposureMode exposureMode, Point devicePoint,
                                 bool keepPointOfInterest, bool monitorSubjectAreaChange) {
    m_sessionQueue->async([=, this] {
        if (!m_dualCameraCaptureDevice)
            return;
        const CaptureDeviceType device = *m_dualCameraCaptureDevice;
        if (Status locked = m_backend->lockForConfiguration(device); !locked.ok()) {
            std::printf("Could not lock device for configuration: %s\n", locked.error().description.c_str());
            return;
        }
        CaptureDeviceControls controls = m_backend->controls(device);
        if (!keepPointOfInterest)
            controls.focusPointOfInterest = devicePoint;
        controls.focusMode = focusMode;
        if (!keepPointOfInterest)
            controls.exposurePointOfInterest = devicePoint;
        controls.exposureMode = exposureMode;
        controls.subjectAreaChangeMonitoringEnabled = monitorSubjectAreaChange;
        m_backend->setControls(device, controls);
        m_backend->unlockForConfiguration(device);
    });
}

void CameraSessionManager::subjectAreaDidChange() {
    // The point is a placeholder that goes unused, because the present points are kept. Monitoring
    // stays on, so the next change of scene is answered as well. The call merely queues work, so
    // the delivery that triggered it is not held up.
    focus(FocusMode::continuousAutoFocus, ExposureMode::continuousAutoExposure, Point{0, 0}, true, true);
}

// An empty result means that this orientation should leave the present angle alone, as portrait
// does for stereo. In 2D on an iPad each orientation has an angle, 0 being the default.
std::optional<double> CameraSessionManager::videoRotationAngle(bool iPad, bool is2D, bool isAwkwardMode,
                                                               DeviceOrientation orientation) {
    if (iPad && is2D) {
        switch (orientation) {
        case DeviceOrientation::portrait: return 90;
        case DeviceOrientation::portraitUpsideDown: return 270;
        case DeviceOrientation::landscapeRight: return 180;
        default: return 0;
        }
    }
    if (iPad) {
        // The landscape angles here are the reverse of those at the end: landscapeLeft is 0 on an
        // iPad and 180 otherwise.
        if (orientation == DeviceOrientation::landscapeLeft)
            return 0;
        if (orientation == DeviceOrientation::landscapeRight)
            return 180;
        return std::nullopt;
    }
    // Awkward mode uses the fixed set-up angle, whatever the orientation.
    if (isAwkwardMode)
        return CameraCompatibility::videoRotationAngle();
    if (orientation == DeviceOrientation::landscapeLeft)
        return 180;
    if (orientation == DeviceOrientation::landscapeRight)
        return 0;
    return std::nullopt;
}

void CameraSessionManager::updateVideoRotationAngle() {
    const CameraInfoModel& model = *m_cameraInfoModel;
    const auto angle = videoRotationAngle(m_iPad, model.is2D(), model.isAwkwardMode(), model.orientation());
    if (!angle)
        return;
    m_sessionQueue->async([this, angle] { applyVideoRotationAngle(*angle); });
}

// Turns the running connections without starting the session again. The angle is also stored in
// the graph, since the next commit or start passes that graph on and would otherwise bring the old
// angle back.
void CameraSessionManager::applyVideoRotationAngle(double angle) {
    if (m_graph.ultraWideVideoConnection) {
        m_graph.ultraWideVideoConnection->videoRotationAngle = angle;
        m_backend->setVideoRotationAngle(CaptureOutput::ultraWideVideoData, angle);
    }
    if (m_graph.wideAngleVideoConnection) {
        m_graph.wideAngleVideoConnection->videoRotationAngle = angle;
        m_backend->setVideoRotationAngle(CaptureOutput::wideAngleVideoData, angle);
    }
    // Publishes the new angle, because startRecord reads the committed graph to decide whether
    // width and height change places.
    std::lock_guard lock(m_graphMutex);
    m_committedGraph = m_graph;
}

}  // namespace lumo
