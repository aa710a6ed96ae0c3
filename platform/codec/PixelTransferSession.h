#pragma once

#include "media/Error.h"
#include "media/PixelBuffer.h"

#include <memory>
#include <mutex>

struct SwsContext;

namespace lumo {

// Copies one pixel buffer into another, scaling and converting the format,
// optionally cropping the source to its clean aperture first.
class PixelTransferSession {
public:
    enum class ScalingMode { Unset = 0, Normal, CropSourceToCleanAperture };

    PixelTransferSession() = default;
    ~PixelTransferSession();
    PixelTransferSession(const PixelTransferSession&) = delete;
    PixelTransferSession& operator=(const PixelTransferSession&) = delete;

    void setScalingMode(ScalingMode mode) { m_scalingMode = mode; }
    ScalingMode scalingMode() const { return m_scalingMode; }

    Status transferImage(const PixelBuffer& source, PixelBuffer& destination);
    void invalidate();

private:
    ScalingMode m_scalingMode = ScalingMode::Normal;
    std::mutex m_mutex;
    SwsContext* m_context = nullptr;
};

}  // namespace lumo
