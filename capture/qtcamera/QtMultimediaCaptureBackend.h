#pragma once

#include "camera/ICaptureBackend.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <deque>
#include <utility>
#include <vector>
#include <map>
#include <memory>
#include <mutex>

class QThread;

namespace lumo {

// Two real cameras through Qt Multimedia, as a stereo pair: the first camera
// Qt lists plays the narrower camera, the second the wider one. Each camera
// has its own QCamera, QMediaCaptureSession and QVideoSink on a camera
// thread of ours. The cameras are not synchronised in hardware: frames are
// paired by nearest arrival time and the skew is logged. Formats come from
// QCameraDevice::videoFormats() (no HDR, no depth); 2D uses the first camera
// only; the microphone is read through QAudioSource. Photos are the
// cameras' latest frames. Frames and photos are turned by their connection's
// and request's rotation angles. Qt reports no subject-area changes, so none
// are passed on.
class QtMultimediaCaptureBackend final : public ICaptureBackend {
public:
    QtMultimediaCaptureBackend();
    ~QtMultimediaCaptureBackend() override;

    static int availableCameraCount();
    // The formats a Qt camera offers, as the format rules read them.
    static std::vector<CaptureFormat> formatsOfCamera(int index);
    // Pairs skew above this are logged.
    static constexpr std::chrono::milliseconds kSkewWarning{20};
    static constexpr size_t kPairingWindow = 4;
    // Pairs frames by nearest time: each frame of the narrower camera (0)
    // takes the wider camera's (1) frame closest to it once a later wider
    // frame shows that no closer one can come. Returns the pairs made.
    static std::vector<std::pair<SampleBufferRef, SampleBufferRef>> pairByNearestTime(
        std::deque<SampleBufferRef> (&pending)[2]);

    std::string name() const override { return "Qt Multimedia camera pair"; }
    bool isMultiCamSupported() const override { return m_cameraCount >= 2; }
    bool hasDevice(CaptureDeviceType type) const override;
    std::vector<CaptureDeviceType> constituentDevices(CaptureDeviceType virtualDevice) const override;
    Status openInput(CaptureDeviceType type) override;
    bool hasMicrophone() const override;
    std::vector<CaptureFormat> formats(CaptureDeviceType type) const override;
    Status lockForConfiguration(CaptureDeviceType) override { return {}; }
    void unlockForConfiguration(CaptureDeviceType) override {}
    void setActiveFormat(CaptureDeviceType type, const CaptureFormat& format) override;
    std::optional<CaptureFormat> activeFormat(CaptureDeviceType type) const override;
    void setActiveColorSpace(CaptureDeviceType, CaptureColorSpace) override {}
    CaptureColorSpace activeColorSpace(CaptureDeviceType) const override { return CaptureColorSpace::sRGB; }
    std::vector<double> virtualDeviceSwitchOverVideoZoomFactors(CaptureDeviceType) const override { return {}; }
    CaptureDeviceControls controls(CaptureDeviceType type) const override;
    void setControls(CaptureDeviceType type, const CaptureDeviceControls& controls) override;
    Status start(const CaptureGraph& graph, std::shared_ptr<ICaptureDelegate> delegate,
                 std::shared_ptr<SerialQueue> deliveryQueue) override;
    void stop() override;
    bool isRunning() const override { return m_running.load(); }
    void setVideoRotationAngle(CaptureOutput output, double degrees) override;
    void capturePhoto(const PhotoCaptureRequest& request) override;

    // Pairs delivered and their largest skew so far.
    int64_t pairsDelivered() const { return m_pairs.load(); }

private:
    class Worker;  // lives on the camera thread
    // Which Qt camera plays a type: 0 the narrower, 1 the wider; -1 none.
    int cameraIndex(CaptureDeviceType type) const;
    void onFrame(int camera, SampleBufferRef frame);
    void onAudio(SampleBufferRef audio);

    const int m_cameraCount;
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr;  // owned by the camera thread
    mutable std::mutex m_mutex;
    std::map<CaptureDeviceType, CaptureFormat> m_activeFormats;
    std::map<CaptureDeviceType, CaptureDeviceControls> m_controls;
    // Degrees clockwise the frames of each camera (0 the narrower, 1 the wider) are turned.
    double m_rotation[2] = {0, 0};
    CaptureGraph m_graph;
    std::shared_ptr<ICaptureDelegate> m_delegate;
    std::shared_ptr<SerialQueue> m_deliveryQueue;
    // Recent unpaired frames of each camera, oldest first (at most kPairingWindow).
    std::deque<SampleBufferRef> m_pending[2];
    SampleBufferRef m_latest[2];
    std::atomic<bool> m_running{false};
    std::atomic<int64_t> m_pairs{0};
    double m_largestSkewMs = 0;
    std::unique_ptr<SerialQueue> m_photoQueue;
};

}  // namespace lumo
