#pragma once

#include "facade/ImageSetting.h"
#include "image/Image.h"
#include "media/CameraCalibrationData.h"
#include "media/Error.h"
#include "media/SampleBuffer.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace lumo {

class CameraInfoModel;

// Stereo photos: each variant describes the photo in an ImageSetting, asks
// the engine to write the stereo HEIC and waits for it. The variants block
// the calling thread (run them off the GUI thread; the orientation is read
// on the camera state's thread). An engine error comes back unchanged; an
// engine that never answers ends the wait with a Cancelled error after the
// timeout. Nothing is saved here.
class PhotoCapture {
public:
    PhotoCapture() = delete;

    using EngineCompletion = std::function<void(std::optional<Error> error)>;
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};

    static std::shared_ptr<ImageSetting> makeImageSetting(const QString& outputImageFileURL,
                                                          CameraInfoModel& cameraInfoModel);

    // Two synchronised preview frames, left then right.
    static Status capturePhotoWithPreview(SampleBufferRef leftSampleBuffer, SampleBufferRef rightSampleBuffer,
                                          const QString& outputImageFileURL, CameraInfoModel& cameraInfoModel,
                                          std::chrono::milliseconds timeout = kDefaultTimeout);
    // The telephoto and the wide photo with their calibration data.
    static Status capturePhotoWith(Image telescopePhotoImage, CameraCalibrationData telescopeCalibrationData,
                                   Image wideAnglePhotoImage, CameraCalibrationData wideAngleCalibrationData,
                                   const QString& outputImageFileURL, CameraInfoModel& cameraInfoModel,
                                   std::chrono::milliseconds timeout = kDefaultTimeout);
    // The ultra-wide and the wide photo.
    static Status capturePhotoWith(Image ultraWidePhotoImage, Image wideAnglePhotoImage,
                                   const QString& outputImageFileURL, CameraInfoModel& cameraInfoModel,
                                   std::chrono::milliseconds timeout = kDefaultTimeout);

    // Starts `call` with a completion and waits for it, at most `timeout`.
    // The operation's name goes into the timeout's error.
    static Status awaitEngine(const char* operation, const std::function<void(EngineCompletion)>& call,
                              std::chrono::milliseconds timeout);
};

}  // namespace lumo
