/*
 * Declares a screen session that owns its manager and keeps one connection to the manager's
 * recordingFinished signal, so both last no longer than the session.
 */
#pragma once

#include "screen/CameraScreenSession.h"

#include <QMetaObject>

#include <memory>

namespace lumo {

class CameraSessionManager;

// The screen's session over a CameraSessionManager it owns.
class ManagedCameraSession : public CameraScreenSession {
public:
    explicit ManagedCameraSession(std::unique_ptr<CameraSessionManager> manager);
    ~ManagedCameraSession() override;

    // The reference is valid only while this session lives; ownership stays here.
    CameraSessionManager& manager() const { return *m_manager; }

    CameraInfoModel* cameraInfoModel() const override;
    bool isSessionRunning() const override;
    void setupCamera(SetupCompletion completion) override;
    void startRunning(Completion completion) override;
    void stopRunning(Completion completion) override;
    void startRecord(const QString& outputFileURL, Completion completion) override;
    void stopRecord(Completion completion) override;
    void capturePhoto(const QString& photoFile, Completion completion) override;
    void updateVideoRotationAngle() override;
    void flushPreview() override;
    void setPreviewLayer(std::shared_ptr<SampleBufferDisplayLayer> layer) override;
    void focus(QPointF devicePoint) override;
    bool isMultiCamSupported() const override;
    void setRecordingEndedHandler(MessageHandler handler) override;

private:
    std::unique_ptr<CameraSessionManager> m_manager;
    // Kept so that a new handler can replace the old one. Before the first handler is set it is an
    // empty connection, and disconnecting that does nothing.
    QMetaObject::Connection m_recordingEnded;
};

}  // namespace lumo
