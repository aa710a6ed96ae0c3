#pragma once

#include "media/PixelBuffer.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>

class QQmlEngine;
class QVideoSink;

namespace lumo {

class SpatialPlayView;

// The stereo movie's render view on screen: the newest frame of its
// SpatialPlayView, aspect-fitted and centred in the item, turned half a turn
// when the movie asks for it. The playback reader pushes frames into
// playView() from its own thread; the item picks up the newest one on the GUI
// thread. BGRA frames are drawn by a scene-graph texture node; 4:2:0 frames
// go as they are, in a QVideoFrame, to a Qt Multimedia VideoOutput child
// whose scene-graph node converts them to RGB on the GPU.
class SpatialPlayViewItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // Frames drawn so far.
    Q_PROPERTY(int framesShown READ framesShown NOTIFY frameShown)

public:
    explicit SpatialPlayViewItem(QQuickItem* parent = nullptr);
    ~SpatialPlayViewItem() override;

    // The view to hand to the engine (the facade holds it weakly; the item owns it).
    const std::shared_ptr<SpatialPlayView>& playView() const { return m_view; }
    int framesShown() const { return m_framesShown; }

signals:
    void frameShown();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void reportDrawableSize();
    qreal pixelRatio() const;
    // Takes the view's newest frame (GUI thread) and puts it where it is drawn.
    void present();
    // Hands a 4:2:0 frame to the video output; false when it cannot be shown there.
    bool presentYCbCr(const PixelBuffer& frame);
    // The video output, made on first use; null when Qt Multimedia's QML module is missing.
    QQuickItem* videoOutput();
    // Places the video output on the viewport, turned with the picture.
    void layoutVideoOutput();
    void countFrameShown();

    std::shared_ptr<SpatialPlayView> m_view;
    int m_framesShown = 0;  // GUI thread
    // The frame on screen, kept to rebuild the texture if the scene graph
    // drops the node (render thread, with the GUI thread blocked).
    PixelBufferRef m_shownFrame;
    // A BGRA frame taken on the GUI thread, for the next paint.
    PixelBufferRef m_pendingFrame;
    // The picture on screen is the video output's, not the texture node's.
    bool m_showsVideo = false;
    bool m_videoOutputFailed = false;
    std::unique_ptr<QQmlEngine> m_ownEngine;  // in a scene built without QML
    QPointer<QQuickItem> m_videoOutput;
    QPointer<QVideoSink> m_videoSink;
};

}  // namespace lumo
