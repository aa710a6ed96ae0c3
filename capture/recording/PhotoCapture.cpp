#include "recording/PhotoCapture.h"

#include "compatibility/CameraCompatibility.h"
#include "facade/LumoSpatialEngine.h"
#include "files/Bundle.h"
#include "metrics/DeviceKind.h"
#include "recording/DeviceDisparity.h"
#include "settings/SettingsViewModel.h"
#include "state/CameraInfoModel.h"

#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace lumo {

namespace {

DeviceOrientation orientationOf(CameraInfoModel& model) {
    if (QThread::currentThread() == model.thread())
        return model.orientation();
    DeviceOrientation orientation = DeviceOrientation::unknown;
    QMetaObject::invokeMethod(
        &model, [&] { orientation = model.orientation(); }, Qt::BlockingQueuedConnection);
    return orientation;
}

}  // namespace

std::shared_ptr<ImageSetting> PhotoCapture::makeImageSetting(const QString& outputImageFileURL,
                                                             CameraInfoModel& cameraInfoModel) {
    bool inverse = false;
    if (cameraInfoModel.isAwkwardMode()) {
        inverse = CameraCompatibility::hasInvertedDiagonalPair();
    } else {
        const DeviceOrientation orientation = orientationOf(cameraInfoModel);
        inverse = DeviceKind::type() == Devicetype::ipad ? orientation == DeviceOrientation::landscapeRight
                                                         : orientation == DeviceOrientation::landscapeLeft;
    }
    if (cameraInfoModel.capturesPhotoFromPreview() &&
        cameraInfoModel.cameraCompatibilityMode() == CameraCompatibilityMode::telescope &&
        !CameraCompatibility::isIPhoneXSSeries())
        inverse = !inverse;

    auto setting = std::make_shared<ImageSetting>();
    setting->horizontalDisparityAdjustment = deviceDisparityAdjustment();
    setting->outURL = outputImageFileURL.toStdString();
    setting->outType = "public.heic";
    setting->inverse = inverse;
    if (cameraInfoModel.isAwkwardMode())
        setting->rotateAngle = float(CameraCompatibility::lensAngleDegree());
    const VideoDimensions dimensions = cameraInfoModel.maxPhotoDimensions();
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

Status PhotoCapture::awaitEngine(const char* operation, const std::function<void(EngineCompletion)>& call,
                                 std::chrono::milliseconds timeout) {
    // Shared with the completion, which may come after the wait gave up.
    struct Wait {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::optional<Error> error;
    };
    auto wait = std::make_shared<Wait>();
    call([wait](std::optional<Error> error) {
        std::lock_guard lock(wait->mutex);
        if (wait->finished)
            return;  // a second answer changes nothing
        wait->finished = true;
        wait->error = std::move(error);
        wait->done.notify_all();
    });
    std::unique_lock lock(wait->mutex);
    if (!wait->done.wait_for(lock, timeout, [&] { return wait->finished; })) {
        wait->finished = true;
        return Error::make(ErrorKind::Cancelled, std::string(operation) + ": the engine did not answer in time");
    }
    if (wait->error)
        return *wait->error;
    return {};
}

Status PhotoCapture::capturePhotoWithPreview(SampleBufferRef leftSampleBuffer, SampleBufferRef rightSampleBuffer,
                                             const QString& outputImageFileURL, CameraInfoModel& cameraInfoModel,
                                             std::chrono::milliseconds timeout) {
    auto setting = makeImageSetting(outputImageFileURL, cameraInfoModel);
    const bool awkward = cameraInfoModel.isAwkwardMode();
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
        timeout);
}

Status PhotoCapture::capturePhotoWith(Image telescopePhotoImage, CameraCalibrationData telescopeCalibrationData,
                                      Image wideAnglePhotoImage, CameraCalibrationData wideAngleCalibrationData,
                                      const QString& outputImageFileURL, CameraInfoModel& cameraInfoModel,
                                      std::chrono::milliseconds timeout) {
    auto setting = makeImageSetting(outputImageFileURL, cameraInfoModel);
    return awaitEngine(
        "capturePhotoWith(telescopePhotoCIImage:telescopeCalibrationData:wideAnglePhotoCIImage:"
        "wideAngleCalibrationData:outputImageFileURL:cameraInfoModel:)",
        [&](EngineCompletion completion) {
            LumoSpatialEngine::shared().creatDualHEICTelephoto(
                std::move(telescopePhotoImage), std::move(telescopeCalibrationData), std::move(wideAnglePhotoImage),
                std::move(wideAngleCalibrationData), setting, completion);
        },
        timeout);
}

Status PhotoCapture::capturePhotoWith(Image ultraWidePhotoImage, Image wideAnglePhotoImage,
                                      const QString& outputImageFileURL, CameraInfoModel& cameraInfoModel,
                                      std::chrono::milliseconds timeout) {
    auto setting = makeImageSetting(outputImageFileURL, cameraInfoModel);
    return awaitEngine(
        "capturePhotoWith(ultraWidePhotoCIImage:wideAnglePhotoCIImage:outputImageFileURL:cameraInfoModel:)",
        [&](EngineCompletion completion) {
            LumoSpatialEngine::shared().creatDualWideHEICUltraWide(std::move(ultraWidePhotoImage),
                                                                   std::move(wideAnglePhotoImage), setting,
                                                                   completion);
        },
        timeout);
}

}  // namespace lumo
