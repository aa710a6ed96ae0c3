/*
 * Draws a layer's frames as one textured scene graph node. A frame enqueued on the layer calls the
 * handler, which schedules update() on the item's thread; the render pass then empties the queue
 * in updatePaintNode(), converts the newest frame and fits it to the bounds. The converted picture
 * is kept, so a repaint without a new frame, after a resize for instance, still has something to
 * draw.
 */
#include "preview/DisplayLayerItem.h"

#include "preview/SampleBufferDisplayLayer.h"

#include <QMetaObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

namespace lumo {

DisplayLayerItem::DisplayLayerItem(std::shared_ptr<SampleBufferDisplayLayer> layer, QQuickItem* parent)
    : QQuickItem(parent), m_layer(std::move(layer)) {
    // Without this flag the scene graph does not call updatePaintNode().
    setFlag(ItemHasContents, true);
    setClip(true);
    QPointer<DisplayLayerItem> self(this);
    // The handler runs on whichever thread enqueues, while update() belongs to the item's thread,
    // hence the queued call.
    m_layer->setFrameAvailableHandler([self] {
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    self->update();
            },
            Qt::QueuedConnection);
    });
}

DisplayLayerItem::~DisplayLayerItem() {
    // The layer is shared and may outlive the item, so it must not keep the item's handler.
    m_layer->setFrameAvailableHandler(nullptr);
}

void DisplayLayerItem::flush() {
    m_layer->flush();
    // The layer's flush() does not call the frame handler, so the repaint that clears the picture
    // is asked for here.
    update();
}

bool DisplayLayerItem::isReadyForMoreMediaData() const {
    return m_layer->isReadyForMoreMediaData();
}

bool DisplayLayerItem::wantsExtendedDynamicRangeContent() const {
    return m_layer->wantsExtendedDynamicRangeContent();
}

void DisplayLayerItem::enqueue(std::shared_ptr<SampleBuffer> sampleBuffer) {
    m_layer->enqueue(std::move(sampleBuffer));
}

void DisplayLayerItem::setWantsExtendedDynamicRangeContent(bool value) {
    if (value == m_layer->wantsExtendedDynamicRangeContent())
        return;
    m_layer->setWantsExtendedDynamicRangeContent(value);
    emit extendedDynamicRangeChanged();
}

// Runs on the render thread while the GUI thread is blocked, which is why m_image needs no lock.
QSGNode* DisplayLayerItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) {
    // Take every waiting frame, draw the newest.
    SampleBufferRef newest;
    while (SampleBufferRef frame = m_layer->takeFrame())
        newest = std::move(frame);
    if (newest)
        m_image = SampleBufferDisplayLayer::toImage(newest);
    else if (!m_layer->shownFrame())
        m_image = QImage();  // flushed
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        // A node that is not returned has to be deleted here; the scene graph leaves that to the
        // item.
        delete oldNode;
        return nullptr;
    }
    auto* node = static_cast<QSGImageNode*>(oldNode);
    if (!node) {
        node = window()->createImageNode();
        // The node then deletes its texture when a new one replaces it and when it is itself
        // destroyed.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
    }
    // A texture is uploaded only for a new frame or a fresh node; a mere change of size reuses the
    // one in place.
    if (newest || !node->texture())
        node->setTexture(window()->createTextureFromImage(m_image));
    const QRectF bounds = boundingRect();
    const QSizeF picture = m_image.size();
    QRectF source(QPointF(0, 0), picture);
    QRectF target = bounds;
    const double itemRatio = bounds.width() / bounds.height();
    const double pictureRatio = picture.width() / picture.height();
    switch (m_layer->videoGravity()) {
    case SampleBufferDisplayLayer::VideoGravity::resize: break;
    case SampleBufferDisplayLayer::VideoGravity::resizeAspect:
        // Shrinks the target so the whole picture fits: 1920×1080 in a 400×800 item has ratios
        // 1.78 and 0.5, so the height becomes 225 and the picture is centred with bars above and
        // below.
        if (pictureRatio > itemRatio)
            target.setHeight(bounds.width() / pictureRatio);
        else
            target.setWidth(bounds.height() * pictureRatio);
        target.moveCenter(bounds.center());
        break;
    case SampleBufferDisplayLayer::VideoGravity::resizeAspectFill:
        // Crops the source and leaves the target whole: for the same sizes the source is 1080 ×
        // 0.5 = 540 wide, from x = 690 to 1230.
        if (pictureRatio > itemRatio)
            source.setWidth(picture.height() * itemRatio);
        else
            source.setHeight(picture.width() / itemRatio);
        source.moveCenter(QPointF(picture.width() / 2, picture.height() / 2));
        break;
    }
    node->setRect(target);
    node->setSourceRect(source);
    return node;
}

}  // namespace lumo
