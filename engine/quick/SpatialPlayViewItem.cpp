#include "quick/SpatialPlayViewItem.h"

#include "playback/SpatialPlayView.h"

#include <QImage>
#include <QMetaObject>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <memory>

namespace lumo {

namespace {

// The image shares the frame's pixels and keeps the frame alive until the
// scene graph has uploaded it.
void releaseFrame(void* frame) {
    delete static_cast<PixelBufferRef*>(frame);
}

// The node of the item: the picture, and the texture it shows, which goes
// with the node (on the render thread).
class FrameNode final : public QSGNode {
public:
    explicit FrameNode(QSGImageNode* image) : m_image(image) {
        m_image->setFiltering(QSGTexture::Linear);
        appendChildNode(m_image);
    }

    QSGImageNode* image() const { return m_image; }
    void setTexture(QSGTexture* texture) {
        m_image->setTexture(texture);
        m_texture.reset(texture);  // the old one is no longer referenced
    }

private:
    QSGImageNode* m_image;  // a child: deleted with this node
    std::unique_ptr<QSGTexture> m_texture;
};

QImage imageOf(const PixelBufferRef& buffer) {
    auto* kept = new PixelBufferRef(buffer);
    // BGRA bytes are ARGB32 words on a little-endian machine; alpha is opaque.
    return QImage(buffer->data(0), buffer->width(), buffer->height(), qsizetype(buffer->bytesPerRow(0)),
                  QImage::Format_RGB32, releaseFrame, kept);
}

}  // namespace

SpatialPlayViewItem::SpatialPlayViewItem(QQuickItem* parent)
    : QQuickItem(parent), m_view(std::make_shared<SpatialPlayView>()) {
    setFlag(ItemHasContents, true);
    // Changes arrive on the reader's thread; the item redraws on its own.
    m_view->setChangeHandler([this] { QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection); });
}

SpatialPlayViewItem::~SpatialPlayViewItem() {
    // After this no change handler runs; calls already queued die with the item.
    m_view->setChangeHandler(nullptr);
}

qreal SpatialPlayViewItem::pixelRatio() const {
    return window() ? window()->effectiveDevicePixelRatio() : 1.0;
}

void SpatialPlayViewItem::reportDrawableSize() {
    const qreal ratio = pixelRatio();
    m_view->drawableSizeWillChange(Size{width() * ratio, height() * ratio});
}

void SpatialPlayViewItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        reportDrawableSize();
    update();
}

void SpatialPlayViewItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        m_view->didMoveToWindow(value.window != nullptr);
        if (value.window)
            reportDrawableSize();
    } else if (change == ItemDevicePixelRatioHasChanged) {
        reportDrawableSize();
    }
}

QSGNode* SpatialPlayViewItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) {
    auto* node = static_cast<FrameNode*>(oldNode);
    const std::optional<DisplayFrame> frame = m_view->takeNewestFrame();
    const bool newFrame = frame && frame->buffer;
    if (newFrame)
        m_shownFrame = frame->buffer;
    if (!m_shownFrame) {
        delete node;
        return nullptr;
    }
    if (newFrame || !node) {
        QSGTexture* texture = window()->createTextureFromImage(imageOf(m_shownFrame));
        if (!texture) {
            delete node;
            return nullptr;
        }
        if (!node)
            node = new FrameNode(window()->createImageNode());
        node->setTexture(texture);
        if (newFrame) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    ++m_framesShown;
                    emit frameShown();
                },
                Qt::QueuedConnection);
        }
    }
    const Viewport viewport = m_view->viewport();
    const qreal ratio = pixelRatio();
    node->image()->setRect(QRectF(viewport.originX / ratio, viewport.originY / ratio, viewport.width / ratio,
                                  viewport.height / ratio));
    // Half a turn: the picture read from its far corner.
    node->image()->setTextureCoordinatesTransform(
        m_view->isRotatedHalfTurn() ? QSGImageNode::MirrorHorizontally | QSGImageNode::MirrorVertically
                                    : QSGImageNode::NoTransform);
    return node;
}

}  // namespace lumo
