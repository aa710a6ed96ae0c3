#pragma once

#include "camera/CaptureGraph.h"
#include "camera/ICaptureBackend.h"
#include "dispatch/SerialQueue.h"
#include "saving/CaptureSaveTracker.h"
#include "media/CameraCalibrationData.h"
#include "media/Error.h"
#include "media/SampleBuffer.h"
#include "recording/PhotoCapture.h"
#include "session/PhotoReceiver.h"
#include "state/CameraInfoModel.h"
#include "timing/Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace lumo {

class MovieRecorder;
class SampleBufferDisplayLayer;

// The capture session behind the camera screen: it configures the cameras
// for the camera state (the pair by compatibility mode, the outputs by mode,
// the format), runs them, and routes what they deliver: the narrower
// camera's frames to the preview layer, frame pairs (or 2D frames) to the
// recorder, audio in video mode, photos into the library. One manager per
// camera screen; it lives on the GUI thread, where its commands are called
// and their completions run.
//
// Queues: "session queue" runs configuration, start, stop, focus, rotation
// and photo requests; "data output queue" receives every delivery and owns
// the pending pair, the photo halves (in the PhotoReceiver) and the depth
// calibration. Camera-state writes happen on the GUI thread only.
//
// Failures of set-up, recording, photos and saves are logged and also put
// into the camera state's captureError for the screen to show; one that
// names a capture kept pending goes once that capture is in the library.
//
// From the press of the shutter until the photo is in the library (or kept
// pending), the photo is a capture on its way (CaptureSaveTracker): quitting
// waits for it. Its name is taken at the press, so that a kill at any moment
// after it leaves the name for the next start to say the photo was lost. What the photo takes from the camera state is read at the
// press, so its work never needs the GUI thread. The photo outlives the
// manager: destroyed with photos on their way, the manager returns at once
// and leaves its cameras to CaptureBackendRelease, which stops them once
// they are delivered; the receiver saves them.
class CameraSessionManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSessionRunning READ isSessionRunning NOTIFY isSessionRunningChanged)
public:
    using Completion = std::function<void()>;
    using SetupCompletion = std::function<void(Status)>;

    // The backend defaults to CaptureBackends::makeDefault(); the camera
    // state to one read from the stored settings.
    explicit CameraSessionManager(std::shared_ptr<ICaptureBackend> backend = nullptr,
                                  std::unique_ptr<CameraInfoModel> cameraInfoModel = nullptr,
                                  QObject* parent = nullptr);
    ~CameraSessionManager() override;

    CameraInfoModel* cameraInfoModel() const { return m_cameraInfoModel.get(); }
    bool isSessionRunning() const { return m_isSessionRunning; }
    ICaptureBackend& backend() const { return *m_backend; }
    SerialQueue& sessionQueue() const { return *m_sessionQueue; }
    SerialQueue& dataOutputQueue() const { return *m_dataOutputQueue; }
    bool iPad() const { return m_iPad; }

    std::shared_ptr<SampleBufferDisplayLayer> previewLayer() const;
    void setPreviewLayer(std::shared_ptr<SampleBufferDisplayLayer> layer);
    // Whether camera access is granted (default: the permission kit's camera permission).
    void setAuthorization(std::function<bool()> isAuthorized) { m_isAuthorized = std::move(isAuthorized); }
    // What times a recording's readout (default: the GUI thread's event
    // loop); taken by the next recording.
    void setClock(std::shared_ptr<Clock> clock) { m_clock = std::move(clock); }
    // How long a photo's work waits for the engine before it leaves the
    // photo to the engine's answer (default PhotoCapture::kDefaultTimeout).
    void setPhotoEngineTimeout(std::chrono::milliseconds timeout);

    // --- Set-up and running (completions on the GUI thread) -----------------
    void setupCamera(SetupCompletion completion = {});
    void startRunning(Completion completion = {});
    void stopRunning(Completion completion = {});

    // --- Commands ----------------------------------------------------------
    void startRecord(const QString& outputFileURL, Completion completion = {});
    void stopRecord(Completion completion = {});
    // `photoFile` is the name the photo is written under, taken at the
    // press in this process's capture folder; empty: taken now.
    void capturePhoto(QString photoFile = {});
    void focus(FocusMode focusMode, ExposureMode exposureMode, Point devicePoint, bool keepPointOfInterest,
               bool monitorSubjectAreaChange);
    void updateVideoRotationAngle();
    // The device's subject area changed: refocus where the last tap put it.
    void subjectAreaDidChange();

    // --- What the configuration decided (read on the session queue or after it) ---
    CaptureGraph sessionGraph() const;
    std::optional<CaptureDeviceType> dualCameraCaptureDevice() const;
    std::shared_ptr<MovieRecorder> movieRecorder() const;
    bool isCapturingPhotoWithPreview() const;
    // Complete frame pairs formed since the manager was made.
    int64_t pairedCount() const { return m_pairedCount.load(); }

    // --- Configuration steps (session queue), public for tests -----------------
    CaptureDeviceType virtualDeviceType() const;
    bool formatMatches(const CaptureFormat& format, int frameRate, CaptureColorSpace colorSpace, bool forPhoto,
                       bool is2D, bool isHDR, CameraResolution previewResolution) const;
    // The format choice among matching candidates (device order kept):
    // photo path: the largest photo size (formats without one are not
    // eligible), then the largest video size; otherwise the largest video
    // size. Ties keep their order. Nothing when no candidate qualifies.
    static std::optional<CaptureFormat> chooseFormat(const std::vector<CaptureFormat>& candidates, bool photoPath);
    // The preview's width over height for a format (1 for the diagonal pair).
    static double previewRatio(const CaptureFormat& activeFormat, bool isAwkwardMode);
    // The angle the video connections take for an orientation; nothing
    // where they keep theirs.
    static std::optional<double> videoRotationAngle(bool iPad, bool is2D, bool isAwkwardMode,
                                                    DeviceOrientation orientation);
    // The photo connection's angle for a request.
    static double photoRotationAngle(bool iPad, bool is2D, bool isUpsideDown, DeviceOrientation orientation);

    // --- Deliveries (data output queue; the backend calls them) -------------
    void didOutputSynchronizedDataCollection(const SynchronizedDataCollection& collection);
    void didOutputSampleBuffer(const SampleBufferRef& sampleBuffer, CaptureOutput output);
    // A 2D frame the camera could not deliver in time: a recording counts it
    // as dropped (a stereo moment missed comes as a collection of dropped
    // entries, counted the same way).
    void didDropSampleBuffer(CaptureOutput output);
    // Frames of each output held on the way from the camera to a
    // recording, beyond the recording's own bound: the delivery queue, a
    // pair being made, the hop to the camera state's thread, the preview.
    static constexpr int kFramesOnTheWay = 6;
    // Any thread: hops to the data output queue.
    void didFinishProcessingPhoto(const CapturedPhoto& photo, const std::optional<Error>& error);

signals:
    void isSessionRunningChanged();
    // A recording's movie went into the library (or did not). `message` is
    // the line for the user when it was saved (with the frames the camera or
    // the encoder could not keep, if any) or failed; empty otherwise.
    void recordingFinished(bool saved, const QString& message);
    // A photo task ended (saved or failed); for tests and the screen.
    void photoFinished(bool saved);

private:
    class Delegate;
    // What the delivery path reads of the camera state, mirrored on each
    // change so the data output queue never reads the GUI thread's object.
    struct DeliveryState {
        bool isUpdatingSettings = false;
        bool is2D = false;
        bool isAwkwardMode = false;
        CameraMode mode = CameraMode::video;
    };
    struct Snapshot;  // the camera state as the configuration reads it

    Snapshot snapshot() const;
    Status configSession(const Snapshot& state);
    Status configureInput();
    Status configureActiveFormat(CaptureDeviceType device, const Snapshot& state);
    void configureVideoOutputs(const Snapshot& state);
    std::optional<CaptureVideoConnection> addVideoDataOutput(CaptureOutput output, const Snapshot& state);
    void configureVideoConnection(CaptureVideoConnection& connection, const Snapshot& state);
    void configureDepthOutput(const Snapshot& state);
    void configureAudio();
    void configurePhotoOutput(const Snapshot& state);
    void commitConfiguration();
    void setConstituentSwitchingBehavior(PrimaryConstituentDeviceSwitchingBehavior behavior);
    void capturePhotoWithOutput(const Snapshot& state, PhotoReceiver::Request request);
    void applyVideoRotationAngle(double angle);

    void finishPhoto(const Status& status, const char* what);
    // From threads that may outlive the manager: `self` is a copy of m_self.
    static void finishPhoto(const QPointer<CameraSessionManager>& self, const Status& status, const char* what);
    // GUI thread.
    void reportError(const QString& text);
    // Runs `work` on the GUI thread if the manager still exists there. The
    // member form is for the manager's own queues, which it outlives.
    void postToGui(std::function<void()> work);
    static void postToGui(const QPointer<CameraSessionManager>& self, std::function<void(CameraSessionManager&)> work);
    void refreshDeliveryState();
    DeliveryState deliveryState() const;
    void setMovieRecorder(std::shared_ptr<MovieRecorder> recorder);
    void finishStart(const Completion& completion);
    // Has the camera keep ready the buffers a recording holds at most.
    void reserveFramesFor(const MovieRecorder& recorder);

    // Deleted on its own thread (GUI), whichever thread lets go of the manager.
    std::shared_ptr<CameraInfoModel> m_cameraInfoModel;
    bool m_isSessionRunning = false;  // GUI thread
    std::atomic<int64_t> m_pairedCount{0};
    std::shared_ptr<ICaptureBackend> m_backend;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<SerialQueue> m_sessionQueue;
    std::shared_ptr<SerialQueue> m_dataOutputQueue;
    // The photos asked for, until the camera has delivered them; outlives
    // the manager while it owes some.
    std::shared_ptr<PhotoReceiver> m_photos;
    std::shared_ptr<Delegate> m_delegate;
    const bool m_iPad;
    std::function<bool()> m_isAuthorized;
    // Made on the GUI thread with the manager; copies go to worker threads,
    // which never build one from `this` and never read one but on the GUI thread.
    const QPointer<CameraSessionManager> m_self;

    // Session queue.
    CaptureGraph m_graph;  // the graph being built (what a commit runs)
    std::optional<CaptureDeviceType> m_dualCameraCaptureDevice;
    bool m_hasDeviceInput = false;
    std::optional<bool> m_audioDeviceInput;  // looked up once
    bool m_sessionStarted = false;           // the backend runs m_graph
    uint64_t m_nextPhotoRequest = 0;
    std::optional<PhotoDimensions> m_photoMaxDimensions;
    mutable std::mutex m_graphMutex;  // guards m_committedGraph and m_committedDevice
    CaptureGraph m_committedGraph;
    std::optional<CaptureDeviceType> m_committedDevice;

    // Data output queue.
    SampleBufferRef m_ultraWideSampleBuffer;
    SampleBufferRef m_wideAngleSampleBuffer;
    std::optional<CameraCalibrationData> m_depthCameraCalibration;

    // Shared across threads.
    mutable std::mutex m_sharedMutex;  // guards the two pointers and the delivery state
    std::shared_ptr<MovieRecorder> m_movieRecorder;
    std::shared_ptr<SampleBufferDisplayLayer> m_previewLayer;
    DeliveryState m_deliveryState;

    // GUI thread.
    CaptureSaveTracker::Job m_recordingJob;  // from the start of a recording until its save
    bool m_stopRequestedDuringStart = false;
    std::vector<Completion> m_pendingStopCompletions;
};

}  // namespace lumo
