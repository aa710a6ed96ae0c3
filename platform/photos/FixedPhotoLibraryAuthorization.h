/*
 * Answers with one stored status whatever access level is asked about; a request calls its handler
 * at once, on the calling thread, before it returns.
 */
#pragma once

#include "photos/PhotoLibraryAuthorization.h"

#include <atomic>

namespace lumo {

// A fixed answer, changeable at any time (tools and tests).
class FixedPhotoLibraryAuthorization final : public PhotoLibraryAuthorization {
public:
    explicit FixedPhotoLibraryAuthorization(PhotoAuthorizationStatus status) : m_status(status) {}
    PhotoAuthorizationStatus status(PhotoAccessLevel) const override { return m_status; }
    void request(PhotoAccessLevel, std::function<void(PhotoAuthorizationStatus)> handler) override {
        if (handler)
            handler(m_status);
    }
    void setStatus(PhotoAuthorizationStatus status) { m_status = status; }

private:
    // Atomic so that setStatus() can run while another thread asks.
    std::atomic<PhotoAuthorizationStatus> m_status;
};

}  // namespace lumo
