#include "quick/SpatialPlayViewItem.h"

#include "playback/SpatialPlayView.h"

#include <QImage>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <QtDebug>

#include <algorithm>
#include <cstring>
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

// The 4:2:0 frame in a video frame of Qt's: the same samples, tagged with
// the matrix and (video) range they were coded with.
QVideoFrame videoFrameOf(const PixelBuffer& frame) {
    QVideoFrameFormat format(QSize(frame.width(), frame.height()), QVideoFrameFormat::Format_NV12);
    format.setColorSpace(frame.attachments().yCbCrMatrix == YCbCrMatrix::BT2020 ? QVideoFrameFormat::ColorSpace_BT2020
                                                                                 : QVideoFrameFormat::ColorSpace_BT709);
    format.setColorRange(QVideoFrameFormat::ColorRange_Video);
    QVideoFrame videoFrame(format);
    if (!videoFrame.map(QVideoFrame::WriteOnly))
        return {};
    for (int plane = 0; plane < 2; ++plane) {
        // Luma: a byte a pixel; chroma: a Cb Cr pair for every two pixels, on half the rows.
        const int rows = plane == 0 ? frame.height() : (frame.height() + 1) / 2;
        const size_t rowBytes = plane == 0 ? size_t(frame.width()) : size_t((frame.width() + 1) / 2) * 2;
        const size_t destinationStride = size_t(videoFrame.bytesPerLine(plane));
        const size_t copied = std::min({rowBytes, destinationStride, frame.bytesPerRow(plane)});
        uint8_t* destination = videoFrame.bits(plane);
        for (int y = 0; y < rows; ++y)
            std::memcpy(destination + size_t(y) * destinationStride, frame.row(plane, y), copied);
    }
    videoFrame.unmap();
    return videoFrame;
}

}  // namespace

SpatialPlayViewItem::SpatialPlayViewItem(QQuickItem* parent)
    : QQuickItem(parent), m_view(std::make_shared<SpatialPlayView>()) {
    setFlag(ItemHasContents, true);
    // 4:2:0 frames are converted by the scene graph, not on the CPU.
    m_view->setTakesYCbCrFrames(true);
    // Changes arrive on the reader's thread; the item takes them on its own.
    m_view->setChangeHandler([this] { QMetaObject::invokeMethod(this, [this] { present(); }, Qt::QueuedConnection); });
}

SpatialPlayViewItem::~SpatialPlayViewItem() {
    // After this no change handler runs; calls already queued die with the item.
    m_view->setChangeHandler(nullptr);
    // The video output goes before the engine that made it.
    delete m_videoOutput.data();
}

void SpatialPlayViewItem::countFrameShown() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            ++m_framesShown;
            emit frameShown();
        },
        Qt::QueuedConnection);
}

void SpatialPlayViewItem::present() {
    const std::optional<DisplayFrame> frame = m_view->takeNewestFrame();
    if (frame && frame->buffer) {
        if (frame->buffer->format() == PixelFormat::YUV420BiPlanar8) {
            if (presentYCbCr(*frame->buffer)) {
                m_showsVideo = true;
                m_pendingFrame.reset();
                countFrameShown();
            }
        } else {
            m_pendingFrame = frame->buffer;
            m_showsVideo = false;
        }
    }
    layoutVideoOutput();
    update();
}

QQuickItem* SpatialPlayViewItem::videoOutput() {
    if (m_videoOutput || m_videoOutputFailed)
        return m_videoOutput;
    QQmlEngine* engine = qmlEngine(this);
    if (!engine) {
        m_ownEngine = std::make_unique<QQmlEngine>();
        engine = m_ownEngine.get();
    }
    QQmlComponent component(engine);
    component.setData("import QtMultimedia\nVideoOutput { fillMode: VideoOutput.Stretch }", QUrl());
    auto* item = qobject_cast<QQuickItem*>(component.create());
    QVideoSink* sink = item ? item->property("videoSink").value<QVideoSink*>() : nullptr;
    if (!item || !sink) {
        delete item;
        m_videoOutputFailed = true;
        // From the next movie on, frames come as BGRA.
        m_view->setTakesYCbCrFrames(false);
        qWarning("The movie view cannot show 4:2:0 frames: %s", qPrintable(component.errorString()));
        return nullptr;
    }
    item->setParent(this);
    item->setParentItem(this);
    m_videoOutput = item;
    m_videoSink = sink;
    return item;
}

bool SpatialPlayViewItem::presentYCbCr(const PixelBuffer& frame) {
    if (!videoOutput() || !m_videoSink)
        return false;
    QVideoFrame videoFrame = videoFrameOf(frame);
    if (!videoFrame.isValid())
        return false;
    m_videoSink->setVideoFrame(videoFrame);
    return true;
}

void SpatialPlayViewItem::layoutVideoOutput() {
    if (!m_videoOutput)
        return;
    m_videoOutput->setVisible(m_showsVideo);
    const Viewport viewport = m_view->viewport();
    const qreal ratio = pixelRatio();
    m_videoOutput->setPosition(QPointF(viewport.originX / ratio, viewport.originY / ratio));
    m_videoOutput->setSize(QSizeF(viewport.width / ratio, viewport.height / ratio));
    // Half a turn about the picture's centre.
    m_videoOutput->setRotation(m_view->isRotatedHalfTurn() ? 180 : 0);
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
    layoutVideoOutput();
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
    // The GUI thread waits while this runs: the frame it took is ours now.
    const bool newFrame = m_pendingFrame != nullptr;
    if (newFrame)
        m_shownFrame = std::move(m_pendingFrame);
    if (m_showsVideo)
        m_shownFrame.reset();  // the video output draws the picture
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
        if (newFrame)
            countFrameShown();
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
