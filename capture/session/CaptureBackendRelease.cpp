#include "session/CaptureBackendRelease.h"

#include "media/Log.h"
#include "session/PhotoReceiver.h"

#include <QString>

namespace lumo {

CaptureBackendRelease& CaptureBackendRelease::shared() {
    static CaptureBackendRelease* release = new CaptureBackendRelease;
    return *release;
}

void CaptureBackendRelease::release(std::shared_ptr<ICaptureBackend> backend, std::shared_ptr<PhotoReceiver> photos) {
    {
        std::lock_guard lock(m_mutex);
        ++m_running;
        ++m_held;
    }
    m_queue.async([this, backend = std::move(backend), photos = std::move(photos)]() mutable {
        run(backend, photos);
        // The backend's own threads end here, not on the thread that closed the screen.
        backend.reset();
        photos.reset();
        {
            std::lock_guard lock(m_mutex);
            --m_held;
        }
        m_changed.notify_all();
    });
}

void CaptureBackendRelease::run(const std::shared_ptr<ICaptureBackend>& backend,
                                const std::shared_ptr<PhotoReceiver>& photos) {
    // A photo from the preview is the camera's next pair: it needs the camera running.
    if (backend->isRunning() && photos->isPreviewPhotoAsked() && !photos->waitForPreviewPhoto(kPreviewPairWait))
        logLine("camera release: no pair came for the photo from the preview in %lld ms",
                static_cast<long long>(kPreviewPairWait.count()));
    backend->stop();
    std::chrono::milliseconds deliveryWait;
    {
        std::lock_guard lock(m_mutex);
        --m_running;
        deliveryWait = m_deliveryWait;
    }
    m_changed.notify_all();
    // A stopped camera makes no pair, but still delivers the photos asked of it.
    photos->giveUpPreviewPhoto(QStringLiteral("the camera stopped before its next pair"));
    if (!photos->waitForPhotos(deliveryWait)) {
        photos->giveUp(QStringLiteral("the camera did not deliver it within %1 s of its screen closing")
                           .arg(deliveryWait.count() / 1000.0));
        // The photos end on the data output queue, behind whatever it still
        // saves: the release is idle once they have, so that a caller waiting
        // for it finds no photo of this camera still counted.
        photos->waitForPhotos(deliveryWait);
    }
}

bool CaptureBackendRelease::waitUntilStopped(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_running == 0; });
}

bool CaptureBackendRelease::waitUntilIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_held == 0; });
}

void CaptureBackendRelease::setDeliveryWait(std::chrono::milliseconds wait) {
    std::lock_guard lock(m_mutex);
    m_deliveryWait = wait;
}

}  // namespace lumo
