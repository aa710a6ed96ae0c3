/*
 * Passes the screen's camera calls to the CameraSessionManager it owns, moving each completion
 * along so the manager decides when it runs. Two calls do more: a photo capture reports completion
 * itself through the event loop, and the recording-ended handler is a signal connection replaced
 * on each call. The manager is dereferenced without a check, so it must not be null.
 */
#include "screen/ManagedCameraSession.h"

#include "preview/SampleBufferDisplayLayer.h"
#include "session/CameraSessionManager.h"

#include <QMetaObject>

namespace lumo {

ManagedCameraSession::ManagedCameraSession(std::unique_ptr<CameraSessionManager> manager)
    : m_manager(std::move(manager)) {}

// Defined here, where CameraSessionManager is a complete type; the header only forward-declares
// it, and the unique pointer needs the full type to delete it.
ManagedCameraSession::~ManagedCameraSession() = default;

CameraInfoModel* ManagedCameraSession::cameraInfoModel() const { return m_manager->cameraInfoModel(); }

bool ManagedCameraSession::isSessionRunning() const { return m_manager->isSessionRunning(); }

void ManagedCameraSession::setupCamera(SetupCompletion completion) { m_manager->setupCamera(std::move(completion)); }

void ManagedCameraSession::startRunning(Completion completion) { m_manager->startRunning(std::move(completion)); }

void ManagedCameraSession::stopRunning(Completion completion) { m_manager->stopRunning(std::move(completion)); }

void ManagedCameraSession::startRecord(const QString& outputFileURL, Completion completion) {
    m_manager->startRecord(outputFileURL, std::move(completion));
}

void ManagedCameraSession::stopRecord(Completion completion) { m_manager->stopRecord(std::move(completion)); }

// The completion means the request was placed, not that the photo is on disk. It is queued on the
// manager, so it is dropped if the manager is destroyed first.
void ManagedCameraSession::capturePhoto(const QString& photoFile, Completion completion) {
    m_manager->capturePhoto(photoFile);
    // The request is placed; the completion follows on the next turn of the
    // event loop, never inside the caller.
    if (completion)
        QMetaObject::invokeMethod(m_manager.get(), std::move(completion), Qt::QueuedConnection);
}

void ManagedCameraSession::updateVideoRotationAngle() { m_manager->updateVideoRotationAngle(); }

void ManagedCameraSession::flushPreview() {
    if (auto layer = m_manager->previewLayer())
        layer->flush();
}

}  // namespace lumo

namespace lumo {

void ManagedCameraSession::setPreviewLayer(std::shared_ptr<SampleBufferDisplayLayer> layer) {
    m_manager->setPreviewLayer(std::move(layer));
}

void ManagedCameraSession::focus(QPointF devicePoint) {
    m_manager->focus(FocusMode::autoFocus, ExposureMode::autoExpose, Point{devicePoint.x(), devicePoint.y()}, false,
                     true);
}

bool ManagedCameraSession::isMultiCamSupported() const { return m_manager->backend().isMultiCamSupported(); }

// Holds at most one handler: the old connection goes first, and an empty handler just clears it.
// Only endings with a non-empty message are passed on; the bool is ignored.
void ManagedCameraSession::setRecordingEndedHandler(MessageHandler handler) {
    QObject::disconnect(m_recordingEnded);
    if (!handler)
        return;
    m_recordingEnded = QObject::connect(m_manager.get(), &CameraSessionManager::recordingFinished, m_manager.get(),
                                        [handler = std::move(handler)](bool, const QString& message) {
                                            if (!message.isEmpty())
                                                handler(message);
                                        });
}

}  // namespace lumo
