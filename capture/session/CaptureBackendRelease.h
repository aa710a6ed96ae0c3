#pragma once

#include "camera/ICaptureBackend.h"
#include "dispatch/SerialQueue.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace lumo {

class PhotoReceiver;

// Lets go of the cameras of capture sessions that have closed, on a thread
// of its own, so that closing a camera screen never waits for them: a photo
// asked for from the preview gets its pair first, then the backend stops;
// the photos the camera still owes arrive (a stopped backend still delivers
// the photos asked for before), and only then is the backend dropped. A
// camera that owes its photos longer than the delivery wait has them given
// up, with a log line.
//
// A new session starts its cameras only once every backend handed over here
// has stopped (waitUntilStopped), so two sessions never hold the same
// cameras at once.
class CaptureBackendRelease {
public:
    static constexpr std::chrono::milliseconds kPreviewPairWait{1000};
    static constexpr std::chrono::milliseconds kDeliveryWait{60000};

    CaptureBackendRelease() = default;
    CaptureBackendRelease(const CaptureBackendRelease&) = delete;
    CaptureBackendRelease& operator=(const CaptureBackendRelease&) = delete;

    // The process's release (never destroyed: a release may still run while the process ends).
    static CaptureBackendRelease& shared();

    // Stops `backend` and lets go of it once `photos` has what the camera owes it.
    void release(std::shared_ptr<ICaptureBackend> backend, std::shared_ptr<PhotoReceiver> photos);
    // Waits until every backend handed over has stopped; false after `timeout`.
    bool waitUntilStopped(std::chrono::milliseconds timeout) const;
    // Waits until every backend handed over is let go of; false after `timeout`.
    bool waitUntilIdle(std::chrono::milliseconds timeout) const;
    // How long the photos a closed session's camera owes are waited for
    // (default kDeliveryWait).
    void setDeliveryWait(std::chrono::milliseconds wait);

private:
    void run(const std::shared_ptr<ICaptureBackend>& backend, const std::shared_ptr<PhotoReceiver>& photos);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    int m_running = 0;  // handed over, not stopped yet
    int m_held = 0;     // handed over, not let go of yet
    std::chrono::milliseconds m_deliveryWait = kDeliveryWait;
    SerialQueue m_queue{"camera release"};
};

}  // namespace lumo
