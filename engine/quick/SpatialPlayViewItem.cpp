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

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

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

uint8_t clampToByte(int value) {
    return uint8_t(std::clamp(value, 0, 255));
}

// Weights (in 1/4096) that turn video-range BT.709 samples into the BT.601
// samples of the same colour: luma takes a share of the chroma of its 2x2
// block, each chroma sample a share of the other.
constexpr int kOne = 4096;
constexpr int kLumaFromCb = 407;   // 0.09932
constexpr int kLumaFromCr = 785;   // 0.19172
constexpr int kCbFromCb = 4054;    // 0.98985
constexpr int kCbFromCr = -453;    // -0.11067
constexpr int kCrFromCr = 4028;    // 0.98338
constexpr int kCrFromCb = -297;    // -0.07246

int roundedShare(int sum) {
    return (sum + (sum >= 0 ? kOne / 2 : -kOne / 2)) / kOne;
}

// Each weight times every chroma sample value, looked up rather than multiplied.
struct RecodeTables {
    int lumaFromCb[256], lumaFromCr[256], cbFromCb[256], cbFromCr[256], crFromCr[256], crFromCb[256];
    RecodeTables() {
        for (int v = 0; v < 256; ++v) {
            const int c = v - 128;
            lumaFromCb[v] = c * kLumaFromCb;
            lumaFromCr[v] = c * kLumaFromCr;
            cbFromCb[v] = c * kCbFromCb;
            cbFromCr[v] = c * kCbFromCr;
            crFromCr[v] = c * kCrFromCr;
            crFromCb[v] = c * kCrFromCb;
        }
    }
};

// out = in + raise - lower, saturating: each luma sample moved by its block's shift.
void shiftLumaRow(const uint8_t* in, const uint8_t* raise, const uint8_t* lower, uint8_t* out, int width) {
    int x = 0;
#ifdef __SSE2__
    for (; x + 16 <= width; x += 16) {
        const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raise + x));
        const __m128i down = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_subs_epu8(_mm_adds_epu8(samples, up), down));
    }
#endif
    for (; x < width; ++x)
        out[x] = clampToByte(int(in[x]) + raise[x] - lower[x]);
}

// The 4:2:0 frame in a video frame of Qt's, for the video output's GPU
// conversion. Of Qt 6.4's conversions only video-range BT.601 is right
// (BT.709 swaps the chroma weights of green, so saturated red shows orange;
// full-range BT.709 loses a tenth of red): BT.709 frames are re-expressed in
// BT.601 while they are copied, which has to happen anyway, by table look-ups
// and saturating byte additions.
QVideoFrame videoFrameOf(const PixelBuffer& frame) {
    static const RecodeTables tables;
    const bool bt2020 = frame.attachments().yCbCrMatrix == YCbCrMatrix::BT2020;
    QVideoFrameFormat format(QSize(frame.width(), frame.height()), QVideoFrameFormat::Format_NV12);
    format.setColorSpace(bt2020 ? QVideoFrameFormat::ColorSpace_BT2020 : QVideoFrameFormat::ColorSpace_BT601);
    format.setColorRange(QVideoFrameFormat::ColorRange_Video);
    QVideoFrame videoFrame(format);
    if (!videoFrame.map(QVideoFrame::WriteOnly))
        return {};
    const int width = frame.width();
    const int height = frame.height();
    const int pairs = (width + 1) / 2;
    const size_t lumaStride = size_t(videoFrame.bytesPerLine(0));
    const size_t chromaStride = size_t(videoFrame.bytesPerLine(1));
    if (lumaStride < size_t(width) || chromaStride < size_t(pairs) * 2) {
        videoFrame.unmap();
        return {};
    }
    uint8_t* luma = videoFrame.bits(0);
    uint8_t* chroma = videoFrame.bits(1);
    std::vector<uint8_t> raise(size_t(pairs) * 2, 0);
    std::vector<uint8_t> lower(size_t(pairs) * 2, 0);
    for (int chromaRow = 0; chromaRow < (height + 1) / 2; ++chromaRow) {
        const uint8_t* in = frame.row(1, chromaRow);
        uint8_t* out = chroma + size_t(chromaRow) * chromaStride;
        if (bt2020) {
            std::memcpy(out, in, size_t(pairs) * 2);
        } else {
            for (int x = 0; x < pairs; ++x) {
                const uint8_t cb = in[2 * x];
                const uint8_t cr = in[2 * x + 1];
                out[2 * x] = clampToByte(128 + roundedShare(tables.cbFromCb[cb] + tables.cbFromCr[cr]));
                out[2 * x + 1] = clampToByte(128 + roundedShare(tables.crFromCr[cr] + tables.crFromCb[cb]));
                const int shift = roundedShare(tables.lumaFromCb[cb] + tables.lumaFromCr[cr]);
                raise[size_t(2 * x)] = raise[size_t(2 * x + 1)] = uint8_t(std::clamp(shift, 0, 255));
                lower[size_t(2 * x)] = lower[size_t(2 * x + 1)] = uint8_t(std::clamp(-shift, 0, 255));
            }
        }
        for (int y = chromaRow * 2; y < std::min(height, chromaRow * 2 + 2); ++y) {
            uint8_t* lumaOut = luma + size_t(y) * lumaStride;
            if (bt2020)
                std::memcpy(lumaOut, frame.row(0, y), size_t(width));
            else
                shiftLumaRow(frame.row(0, y), raise.data(), lower.data(), lumaOut, width);
        }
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
    // The output is made by the engine of the scene showing this item, and
    // goes when the item leaves that scene, so it never outlives its engine
    // (the item itself may live for the whole process). Outside a scene
    // nothing is drawn and no output is made.
    if (!window())
        return nullptr;
    QQmlEngine* engine = nullptr;
    for (QQuickItem* item = this; item && !engine; item = item->parentItem())
        engine = qmlEngine(item);
    if (!engine) {
        // A scene built without QML: an engine of our own, for as long as
        // the item stays in it.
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
        if (!value.window) {
            delete m_videoOutput.data();
            m_videoSink = nullptr;
            m_showsVideo = false;
            m_ownEngine.reset();
        }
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
