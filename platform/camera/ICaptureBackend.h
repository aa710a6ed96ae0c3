#pragma once

#include "camera/CaptureDeviceType.h"
#include "camera/CaptureFormat.h"
#include "camera/CaptureGraph.h"
#include "camera/CapturedPhoto.h"
#include "camera/SynchronizedDataCollection.h"
#include "dispatch/SerialQueue.h"
#include "media/Error.h"
#include "media/Geometry.h"
#include "media/SampleBuffer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// Receives what a running capture backend delivers. Video and audio arrive
// on the delivery queue given to start(); photos on a thread of the
// backend's own.
class ICaptureDelegate {
public:
    virtual ~ICaptureDelegate() = default;
    // Stereo graphs: the synchronised outputs' data.
    virtual void didOutputSynchronizedDataCollection(const SynchronizedDataCollection& collection) = 0;
    // 2D video (from the wide-angle video data output) and audio.
    virtual void didOutputSampleBuffer(const SampleBufferRef& sampleBuffer, CaptureOutput output) = 0;
    // One photo of a request, or the request's failure.
    virtual void didFinishProcessingPhoto(const CapturedPhoto& photo, const std::optional<Error>& error) = 0;
    // A device that watches its subject area saw it change (the scene before
    // it is no longer the one it focused on).
    virtual void subjectAreaDidChange(CaptureDeviceType device) = 0;
    // A 2D video frame the camera could not deliver in time (it fell behind
    // and skipped that moment). In stereo graphs such a moment comes as a
    // collection whose video entries are dropped.
    virtual void didDropSampleBuffer(CaptureOutput output) { (void)output; }
};

// The device's adjustable state (focus, exposure, switching); written under
// the configuration lock.
struct CaptureDeviceControls {
    FocusMode focusMode = FocusMode::continuousAutoFocus;
    ExposureMode exposureMode = ExposureMode::continuousAutoExposure;
    std::optional<Point> focusPointOfInterest;
    std::optional<Point> exposurePointOfInterest;
    bool subjectAreaChangeMonitoringEnabled = false;
    PrimaryConstituentDeviceSwitchingBehavior switchingBehavior = PrimaryConstituentDeviceSwitchingBehavior::automatic;
    double videoZoomFactor = 1.0;
};

// The cameras and microphone behind a capture session: which devices exist,
// their formats, the configuration lock, and running a session graph.
// Calls other than the deliveries come from the session queue.
class ICaptureBackend {
public:
    virtual ~ICaptureBackend() = default;

    virtual std::string name() const = 0;
    virtual bool isMultiCamSupported() const = 0;
    // The back camera of that type exists.
    virtual bool hasDevice(CaptureDeviceType type) const = 0;
    // The physical cameras a virtual device joins, widest first.
    virtual std::vector<CaptureDeviceType> constituentDevices(CaptureDeviceType virtualDevice) const = 0;
    // Opens the device as a session input.
    virtual Status openInput(CaptureDeviceType type) = 0;
    virtual bool hasMicrophone() const = 0;

    // The formats of a device, in the device's order.
    virtual std::vector<CaptureFormat> formats(CaptureDeviceType type) const = 0;
    virtual Status lockForConfiguration(CaptureDeviceType type) = 0;
    virtual void unlockForConfiguration(CaptureDeviceType type) = 0;
    virtual void setActiveFormat(CaptureDeviceType type, const CaptureFormat& format) = 0;
    virtual std::optional<CaptureFormat> activeFormat(CaptureDeviceType type) const = 0;
    virtual void setActiveColorSpace(CaptureDeviceType type, CaptureColorSpace colorSpace) = 0;
    virtual CaptureColorSpace activeColorSpace(CaptureDeviceType type) const = 0;
    // Zoom factors at which a virtual device moves to its next camera.
    virtual std::vector<double> virtualDeviceSwitchOverVideoZoomFactors(CaptureDeviceType type) const = 0;
    virtual CaptureDeviceControls controls(CaptureDeviceType type) const = 0;
    virtual void setControls(CaptureDeviceType type, const CaptureDeviceControls& controls) = 0;

    // Runs `graph`, delivering to `delegate` on `deliveryQueue`; a running
    // graph is replaced.
    virtual Status start(const CaptureGraph& graph, std::shared_ptr<ICaptureDelegate> delegate,
                         std::shared_ptr<SerialQueue> deliveryQueue) = 0;
    // Ends the frames and lets go of the cameras. The photos asked for
    // before still arrive, at the latest while the backend is destroyed.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // Turns a video output's frames.
    virtual void setVideoRotationAngle(CaptureOutput output, double degrees) = 0;
    // Takes the request's photos; each arrives through didFinishProcessingPhoto.
    virtual void capturePhoto(const PhotoCaptureRequest& request) = 0;
    // Keeps ready, from now on, the buffers of `frames` frames of each video
    // output of the running graph held at once by their consumers (a
    // recording's bound and the way to it), so that the camera never waits
    // for one to be made while they are held; 0 gives them back. For a
    // backend whose buffers are its own; others do nothing.
    virtual void reserveVideoFrames(int frames) { (void)frames; }
};

}  // namespace lumo
