#pragma once

#include "camera/ICaptureBackend.h"
#include "camera/SyntheticFramePainter.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace lumo {

// A pretend phone with an ultra-wide, a wide and a telephoto back camera,
// the two virtual devices over them, and a microphone. Its cameras film the
// SyntheticScene; each camera numbers its own frames. Used in every test
// and whenever fewer than two real cameras are found.
//
// Frames carry times on the camera clock (kClockStartSeconds + n / rate).
// How fast they come is the pacing: in real time, as fast as the delivery
// queue takes them (each waits for the previous one), or only when asked
// (emitFrames). In real time a camera that cannot make its frames in time
// skips the moments it missed, so that its clock keeps to the wall clock,
// and tells each as dropped before its next frame (a stereo collection
// whose video entries are dropped, or didDropSampleBuffer); the sound has
// no gaps. Its frames come from pools of buffers its consumers let go of,
// grown for a recording by reserveVideoFrames. The microphone plays a 440 Hz tone, one buffer a frame.
// Now and then (every subject change interval on the camera clock) something
// new comes before the cameras, as changeSubject() says.
class SyntheticStereoCameraBackend final : public ICaptureBackend {
public:
    enum class Pacing { realTime, asFastAsConsumed, manual };

    // Ways to make it fail, for tests.
    struct Failures {
        bool noMultiCam = false;
        std::set<CaptureDeviceType> missingDevices;
        bool inputFails = false;
        bool lockFails = false;
        bool noMicrophone = false;
        bool photoFails = false;          // every photo comes back with an error
        bool photosNarrowerFirst = false;  // the narrower camera's photo arrives first
        int photoDelayMs = 0;              // each request's photos come this much later
        std::shared_future<void> photosHeldUntil;  // when valid, each request's photos come once it is ready
        // When valid, each start or stop of the cameras returns once it is
        // ready (cameras slow to start or stop).
        std::shared_future<void> startHeldUntil;
        std::shared_future<void> stopHeldUntil;
    };

    static constexpr double kClockStartSeconds = 1000.0;
    static constexpr int kAudioSampleRate = 44100;
    static constexpr double kBaselineMillimetres = 19.4;
    static constexpr int kDefaultSubjectChangeIntervalMs = 6000;

    explicit SyntheticStereoCameraBackend(Pacing pacing = Pacing::realTime);
    ~SyntheticStereoCameraBackend() override;

    Failures& failures() { return m_failures; }
    // Replaces a device's format table (default: the standard table).
    void setFormats(CaptureDeviceType type, std::vector<CaptureFormat> formats);
    // The table every camera has unless replaced.
    static std::vector<CaptureFormat> standardFormats();
    // Synthetic calibration of a camera at a picture size.
    static CameraCalibrationData calibration(CaptureDeviceType camera, int width, int height);

    // Manual pacing: produces and delivers `count` frames (of each camera)
    // and waits until the delivery queue has taken them.
    void emitFrames(int count);
    // Manual pacing: the camera falls behind by `count` moments, as a
    // camera in real time that cannot make its frames in time: the next
    // frame comes that much later on its clock, and the moments it missed
    // are told as dropped just before it.
    void missMoments(int count);
    // Frames produced per camera since the backend was made.
    int64_t framesProduced() const { return m_framesProduced.load(); }
    // Moments told as dropped since the backend was made.
    int64_t momentsMissed() const { return m_momentsMissed.load(); }
    // Buffers made for the running graph's video frames so far.
    int videoBuffersMade() const;
    int photosRequested() const { return m_photosRequested.load(); }
    double videoRotationAngle(CaptureOutput output) const;
    // Something new comes before the cameras (the scene is changed): a
    // device watching its subject area says so to the delegate.
    void changeSubject();
    int subjectAreaChangesPosted() const { return m_subjectAreaChanges.load(); }
    // How long the scene keeps its subject, in camera time (0: until
    // changeSubject()). From the next frame on.
    void setSubjectChangeInterval(int milliseconds);

    // ICaptureBackend
    std::string name() const override { return "synthetic stereo camera"; }
    bool isMultiCamSupported() const override;
    bool hasDevice(CaptureDeviceType type) const override;
    std::vector<CaptureDeviceType> constituentDevices(CaptureDeviceType virtualDevice) const override;
    Status openInput(CaptureDeviceType type) override;
    bool hasMicrophone() const override;
    std::vector<CaptureFormat> formats(CaptureDeviceType type) const override;
    Status lockForConfiguration(CaptureDeviceType type) override;
    void unlockForConfiguration(CaptureDeviceType type) override;
    void setActiveFormat(CaptureDeviceType type, const CaptureFormat& format) override;
    std::optional<CaptureFormat> activeFormat(CaptureDeviceType type) const override;
    void setActiveColorSpace(CaptureDeviceType type, CaptureColorSpace colorSpace) override;
    CaptureColorSpace activeColorSpace(CaptureDeviceType type) const override;
    std::vector<double> virtualDeviceSwitchOverVideoZoomFactors(CaptureDeviceType type) const override;
    CaptureDeviceControls controls(CaptureDeviceType type) const override;
    void setControls(CaptureDeviceType type, const CaptureDeviceControls& controls) override;
    Status start(const CaptureGraph& graph, std::shared_ptr<ICaptureDelegate> delegate,
                 std::shared_ptr<SerialQueue> deliveryQueue) override;
    void stop() override;
    bool isRunning() const override { return m_running.load(); }
    void setVideoRotationAngle(CaptureOutput output, double degrees) override;
    void capturePhoto(const PhotoCaptureRequest& request) override;
    void reserveVideoFrames(int frames) override;

private:
    struct Device {
        std::vector<CaptureFormat> formats;
        std::optional<CaptureFormat> activeFormat;
        CaptureColorSpace colorSpace = CaptureColorSpace::sRGB;
        CaptureDeviceControls controls;
        bool locked = false;
    };
    void run(uint64_t generation);
    // One moment of the running graph; false when nothing runs.
    bool produceOne(bool wait);
    double frameRate() const;  // of the running graph's device

    const Pacing m_pacing;
    Failures m_failures;
    mutable std::mutex m_mutex;  // guards everything below but the atomics
    std::map<CaptureDeviceType, Device> m_devices;
    std::map<CaptureOutput, double> m_rotation;
    CaptureGraph m_graph;
    std::shared_ptr<ICaptureDelegate> m_delegate;
    std::shared_ptr<SerialQueue> m_deliveryQueue;
    std::map<CaptureDeviceType, int> m_counters;
    int64_t m_tick = 0;       // moments on the camera clock, produced or missed
    int64_t m_missed = 0;     // moments missed and not yet told
    int64_t m_soundTick = -1;  // the moment the microphone's next buffer starts at
    int m_subjectChangeIntervalMs = kDefaultSubjectChangeIntervalMs;
    double m_subjectSince = -1;  // camera seconds of the subject's arrival; before the first frame, none
    std::atomic<bool> m_running{false};
    std::atomic<uint64_t> m_generation{0};
    std::atomic<int64_t> m_framesProduced{0};
    std::atomic<int64_t> m_momentsMissed{0};
    std::atomic<int> m_photosRequested{0};
    std::atomic<int> m_subjectAreaChanges{0};
    std::thread m_producer;
    mutable SyntheticFramePainter m_painter;  // the frames, in buffers their consumers let go of
    std::unique_ptr<SerialQueue> m_photoQueue;
};

}  // namespace lumo
