/*
 * Builds the item on a CaptureVideoPreviewLayer.
 */
#include "preview/PreviewView.h"

#include "preview/CaptureVideoPreviewLayer.h"

namespace lumo {

PreviewView::PreviewView(QQuickItem* parent)
    : DisplayLayerItem(std::make_shared<CaptureVideoPreviewLayer>(), parent) {}

std::shared_ptr<CaptureVideoPreviewLayer> PreviewView::videoPreviewLayer() const {
    // The constructor always passes this layer type and the base offers no way to replace it, so
    // the static cast holds.
    return std::static_pointer_cast<CaptureVideoPreviewLayer>(layer());
}

}  // namespace lumo
