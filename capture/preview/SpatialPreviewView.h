#pragma once

#include "preview/DisplayLayerItem.h"

namespace lumo {

// The camera preview: a display layer into which the session manager
// enqueues the narrower camera's frames. The camera screen sizes and clips
// it and hands displayLayer() to CameraSessionManager::setPreviewLayer.
class SpatialPreviewView : public DisplayLayerItem {
    Q_OBJECT
public:
    explicit SpatialPreviewView(QQuickItem* parent = nullptr);
    const std::shared_ptr<SampleBufferDisplayLayer>& displayLayer() const { return layer(); }
};

}  // namespace lumo
