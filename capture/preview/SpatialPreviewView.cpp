/*
 * Builds the preview item around a display layer created for it alone.
 */
#include "preview/SpatialPreviewView.h"

#include "preview/SampleBufferDisplayLayer.h"

namespace lumo {

SpatialPreviewView::SpatialPreviewView(QQuickItem* parent)
    : DisplayLayerItem(std::make_shared<SampleBufferDisplayLayer>(), parent) {}

}  // namespace lumo
