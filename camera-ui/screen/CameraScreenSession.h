#pragma once

#include "media/Error.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <memory>

namespace lumo {

class CameraInfoModel;
class SampleBufferDisplayLayer;

// What the camera screen asks of its capture session. Completions run on the
// GUI thread after the step has finished. The screen owns exactly one.
class CameraScreenSession {
public:
    using Completion = std::function<void()>;
    using SetupCompletion = std::function<void(Status)>;

    virtual ~CameraScreenSession() = default;

    virtual CameraInfoModel* cameraInfoModel() const = 0;
    virtual bool isSessionRunning() const = 0;
    virtual void setupCamera(SetupCompletion completion) = 0;
    virtual void startRunning(Completion completion) = 0;
    virtual void stopRunning(Completion completion) = 0;
    virtual void startRecord(const QString& outputFileURL, Completion completion) = 0;
    virtual void stopRecord(Completion completion) = 0;
    // Completes once the photo has been requested, not when it is saved.
    // `photoFile` is the name taken at the press (empty: taken now).
    virtual void capturePhoto(const QString& photoFile, Completion completion) = 0;
    virtual void updateVideoRotationAngle() = 0;
    // Drops the frame the preview shows (the last one of an earlier run).
    virtual void flushPreview() = 0;
    // The layer the preview frames go to (replacing an earlier one).
    virtual void setPreviewLayer(std::shared_ptr<SampleBufferDisplayLayer>) {}
    // Auto-focus and auto-exposure at a point given as fractions of the preview.
    virtual void focus(QPointF) {}
    // Whether the cameras can run together at all.
    virtual bool isMultiCamSupported() const { return true; }
    // Called on the GUI thread with the line for the user each time a
    // recording has been saved or has failed.
    using MessageHandler = std::function<void(const QString&)>;
    virtual void setRecordingEndedHandler(MessageHandler) {}
};

}  // namespace lumo
