#pragma once

#include "compatibility/CameraCompatibilityMode.h"
#include "facade/ImageSetting.h"
#include "image/Image.h"
#include "media/CameraCalibrationData.h"
#include "media/Error.h"
#include "media/SampleBuffer.h"
#include "metrics/DeviceOrientation.h"
#include "state/VideoDimensions.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace lumo {

class CameraInfoModel;

// Stereo photos: each variant describes the photo in an ImageSetting, asks
// the engine to write the stereo HEIC and waits for it. The variants block
// the calling thread (run them off the GUI thread) and read nothing of the
// camera state there: what they need of it comes as Conditions, read on the
// state's thread when the shutter was pressed. An engine error comes back
// unchanged; an engine that has not answered by the timeout ends the wait
// with a Cancelled error (isTimeout()), and its answer, should it come
// later, goes to `late` when given. Nothing is saved here.
class PhotoCapture {
public:
    PhotoCapture() = delete;

    using EngineCompletion = std::function<void(std::optional<Error> error)>;
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};

    // What a photo takes from the camera state.
    struct Conditions {
        bool isAwkwardMode = false;
        bool capturesPhotoFromPreview = false;
        CameraCompatibilityMode compatibilityMode = CameraCompatibilityMode::perfect;
        DeviceOrientation orientation = DeviceOrientation::unknown;
        VideoDimensions maxPhotoDimensions;
        // On the model's thread.
        static Conditions of(const CameraInfoModel& cameraInfoModel);
    };

    static std::shared_ptr<ImageSetting> makeImageSetting(const QString& outputImageFileURL,
                                                          const Conditions& conditions);

    // Two synchronised preview frames, left then right.
    static Status capturePhotoWithPreview(SampleBufferRef leftSampleBuffer, SampleBufferRef rightSampleBuffer,
                                          const QString& outputImageFileURL, const Conditions& conditions,
                                          std::chrono::milliseconds timeout = kDefaultTimeout,
                                          EngineCompletion late = {});
    // The telephoto and the wide photo with their calibration data.
    static Status capturePhotoWith(Image telescopePhotoImage, CameraCalibrationData telescopeCalibrationData,
                                   Image wideAnglePhotoImage, CameraCalibrationData wideAngleCalibrationData,
                                   const QString& outputImageFileURL, const Conditions& conditions,
                                   std::chrono::milliseconds timeout = kDefaultTimeout, EngineCompletion late = {});
    // The ultra-wide and the wide photo.
    static Status capturePhotoWith(Image ultraWidePhotoImage, Image wideAnglePhotoImage,
                                   const QString& outputImageFileURL, const Conditions& conditions,
                                   std::chrono::milliseconds timeout = kDefaultTimeout, EngineCompletion late = {});

    // Starts `call` with a completion and waits for it, at most `timeout`.
    // The operation's name goes into the timeout's error; an answer after
    // the timeout goes to `late`, when given, on the thread that answers.
    static Status awaitEngine(const char* operation, const std::function<void(EngineCompletion)>& call,
                              std::chrono::milliseconds timeout, EngineCompletion late = {});
    // The wait ended at its timeout, the engine still at work.
    static bool isTimeout(const Status& status);
};

}  // namespace lumo
