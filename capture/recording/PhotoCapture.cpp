/*
 * Bridges the engine's completion-based encoding to a blocking call that returns a Status. A
 * capture turns its output path and Conditions into an ImageSetting, then gives awaitEngine() a
 * lambda that starts the engine. The waiting thread and the completion share one heap record,
 * whose mutex settles whether the answer or the timeout came first, so an answer reaches the
 * caller or the late handler, never both. Nothing is kept here between captures.
 */
#include "recording/PhotoCapture.h"

#include "compatibility/CameraCompatibility.h"
#include "facade/LumoSpatialEngine.h"
#include "files/Bundle.h"
#include "metrics/DeviceKind.h"
#include "recording/DeviceDisparity.h"
#include "settings/SettingsViewModel.h"
#include "state/CameraInfoModel.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace lumo {

namespace {

// The domain of a wait that ended at its timeout.
constexpr const char* kTimeoutDomain = "PhotoCapture.timeout";

}  // namespace

// Copies plain values, so a capture running later on another thread no longer needs the model, and
// a device turned meanwhile does not change the photo.
PhotoCapture::Conditions PhotoCapture::Conditions::of(const CameraInfoModel& cameraInfoModel) {
    Conditions conditions;
    conditions.isAwkwardMode = cameraInfoModel.isAwkwardMode();
    conditions.capturesPhotoFromPreview = cameraInfoModel.capturesPhotoFromPreview();
    conditions.compatibilityMode = cameraInfoModel.cameraCompatibilityMode();
    conditions.orientation = cameraInfoModel.orientation();
    conditions.maxPhotoDimensions = cameraInfoModel.maxPhotoDimensions();
    return conditions;
}

std::shared_ptr<ImageSetting> PhotoCapture::makeImageSetting(const QString& outputImageFileURL,
                                                             const Conditions& conditions) {
    bool inverse = false;
    if (conditions.isAwkwardMode) {
        inverse = CameraCompatibility::hasInvertedDiagonalPair();
    } else {
        // Only one landscape side inverts, and it is the opposite one on an iPad. Every other
        // orientation, unknown included, leaves inverse false.
        const DeviceOrientation orientation = conditions.orientation;
        inverse = DeviceKind::type() == Devicetype::ipad ? orientation == DeviceOrientation::landscapeRight
                                                         : orientation == DeviceOrientation::landscapeLeft;
    }
    // Flips whatever was chosen above instead of setting it: a phone in landscapeLeft goes from
    // true to false here, one in landscapeRight from false to true.
    if (conditions.capturesPhotoFromPreview && conditions.compatibilityMode == CameraCompatibilityMode::telescope &&
        !CameraCompatibility::isIPhoneXSSeries())
        inverse = !inverse;

    auto setting = std::make_shared<ImageSetting>();
    setting->horizontalDisparityAdjustment = deviceDisparityAdjustment();
    setting->outURL = outputImageFileURL.toStdString();
    setting->outType = "public.heic";
    setting->inverse = inverse;
    // Must come before the crop below, which reads rotateAngle. Outside awkward mode the angle
    // keeps ImageSetting's own default.
    if (conditions.isAwkwardMode)
        setting->rotateAngle = float(CameraCompatibility::lensAngleDegree());
    const VideoDimensions dimensions = conditions.maxPhotoDimensions;
    // Height goes in ahead of width.
    const Size crop = diagonalCropSize(setting->rotateAngle, double(dimensions.height), double(dimensions.width));
    setting->cropSize = crop;
    setting->width = int32_t(crop.width);
    setting->height = int32_t(crop.height);
    setting->appleMake = "";
    setting->appleModel = SettingsViewModel::shared().snapshot().maker.toStdString();
    setting->algorithm = CameraCompatibility::stereoAlgorithm();
    setting->version = Bundle::appVersionWithBuild().toStdString();
    return setting;
}

// The timeout starts counting once `call` has returned, as `call` runs on this thread first. A
// completion that is dropped without being called simply lets the wait run out.
Status PhotoCapture::awaitEngine(const char* operation, const std::function<void(EngineCompletion)>& call,
                                 std::chrono::milliseconds timeout, EngineCompletion late) {
    // Shared with the completion, which may come after the wait gave up.
    struct Wait {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        // Set only along with finished: finished alone means the engine answered, both mean the
        // caller has left with a timeout.
        bool gaveUp = false;
        std::optional<Error> error;
        EngineCompletion late;
    };
    // Held by the completion too, so the record, and whatever `late` captures, lives until the
    // engine lets go of its last copy.
    auto wait = std::make_shared<Wait>();
    wait->late = std::move(late);
    call([wait](std::optional<Error> error) {
        EngineCompletion late;
        {
            std::lock_guard lock(wait->mutex);
            if (wait->finished && !wait->gaveUp)
                return;  // a second answer changes nothing
            if (!wait->finished) {
                wait->finished = true;
                wait->error = std::move(error);
                wait->done.notify_all();
                return;
            }
            // Taken out and left empty under the lock, so `late` runs at most once even if the
            // engine answers again after the timeout.
            late = std::exchange(wait->late, nullptr);
        }
        // Called with the mutex released: a handler that led to another answer on this thread
        // would otherwise lock it twice.
        if (late)
            late(std::move(error));
    });
    std::unique_lock lock(wait->mutex);
    // The predicate is checked before any waiting, so a completion called inside `call` counts
    // even with a timeout of 0. On false the lock is still held, so no answer can slip in before
    // gaveUp is set.
    if (!wait->done.wait_for(lock, timeout, [&] { return wait->finished; })) {
        wait->finished = true;
        wait->gaveUp = true;
        return Error{ErrorKind::Cancelled, kTimeoutDomain, 0,
                     std::string(operation) + ": the engine did not answer in time"};
    }
    if (wait->error)
        return *wait->error;
    return {};
}

// Goes by the domain, not the kind, so a Cancelled error of the engine's own is not taken for a
// timeout.
bool PhotoCapture::isTimeout(const Status& status) {
    return !status.ok() && status.error().domain == kTimeoutDomain;
}

Status PhotoCapture::capturePhotoWithPreview(SampleBufferRef leftSampleBuffer, SampleBufferRef rightSampleBuffer,
                                             const QString& outputImageFileURL, const Conditions& conditions,
                                             std::chrono::milliseconds timeout, EngineCompletion late) {
    auto setting = makeImageSetting(outputImageFileURL, conditions);
    const bool awkward = conditions.isAwkwardMode;
    // Capturing by reference is enough, as awaitEngine() runs this lambda before it returns and
    // does not keep it.
    return awaitEngine(
        "capturePhotoWithPreview(leftSampleBuffer:rightSampleBuffer:outputImageFileURL:cameraInfoModel:)",
        [&](EngineCompletion completion) {
            if (awkward)
                LumoSpatialEngine::shared().encodeStereoImageWithLeftBuffer(leftSampleBuffer, rightSampleBuffer,
                                                                            setting, completion);
            else
                LumoSpatialEngine::shared().creatDualWideHEICUltraWide(leftSampleBuffer, rightSampleBuffer, setting,
                                                                       completion);
        },
        timeout, std::move(late));
}

Status PhotoCapture::capturePhotoWith(Image telescopePhotoImage, CameraCalibrationData telescopeCalibrationData,
                                      Image wideAnglePhotoImage, CameraCalibrationData wideAngleCalibrationData,
                                      const QString& outputImageFileURL, const Conditions& conditions,
                                      std::chrono::milliseconds timeout, EngineCompletion late) {
    auto setting = makeImageSetting(outputImageFileURL, conditions);
    return awaitEngine(
        "capturePhotoWith(telescopePhotoCIImage:telescopeCalibrationData:wideAnglePhotoCIImage:"
        "wideAngleCalibrationData:outputImageFileURL:cameraInfoModel:)",
        [&](EngineCompletion completion) {
            // The images and calibration data are moved out of the parameters, which works because
            // awaitEngine() runs the lambda exactly once. The setting is shared, so it outlasts a
            // wait that gave up.
            LumoSpatialEngine::shared().creatDualHEICTelephoto(
                std::move(telescopePhotoImage), std::move(telescopeCalibrationData), std::move(wideAnglePhotoImage),
                std::move(wideAngleCalibrationData), setting, completion);
        },
        timeout, std::move(late));
}

Status PhotoCapture::capturePhotoWith(Image ultraWidePhotoImage, Image wideAnglePhotoImage,
                                      const QString& outputImageFileURL, const Conditions& conditions,
                                      std::chrono::milliseconds timeout, EngineCompletion late) {
    auto setting = makeImageSetting(outputImageFileURL, conditions);
    return awaitEngine(
        "capturePhotoWith(ultraWidePhotoCIImage:wideAnglePhotoCIImage:outputImageFileURL:cameraInfoModel:)",
        [&](EngineCompletion completion) {
            // The ultra-wide image goes first, matching the parameter order; both are given away
            // here and must not be used afterwards.
            LumoSpatialEngine::shared().creatDualWideHEICUltraWide(std::move(ultraWidePhotoImage),
                                                                   std::move(wideAnglePhotoImage), setting,
                                                                   completion);
        },
        timeout, std::move(late));
}

}  // namespace lumo
