#pragma once

#include "preview/DisplayLayerItem.h"

namespace lumo {

class CaptureVideoPreviewLayer;

// A view whose layer is a capture session's preview layer.
class PreviewView : public DisplayLayerItem {
    Q_OBJECT
public:
    explicit PreviewView(QQuickItem* parent = nullptr);
    std::shared_ptr<CaptureVideoPreviewLayer> videoPreviewLayer() const;
};

}  // namespace lumo
