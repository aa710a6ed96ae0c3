#pragma once

#include "media/PixelBuffer.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>

namespace lumo {

class SpatialPlayView;

// The stereo movie's render view on screen: a scene-graph texture node
// showing the newest frame of its SpatialPlayView, aspect-fitted and centred
// in the item, turned half a turn when the movie asks for it. The playback
// reader pushes frames into playView() from its own thread; the item picks
// up the newest one whenever the scene graph draws.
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

    std::shared_ptr<SpatialPlayView> m_view;
    int m_framesShown = 0;  // GUI thread
    // The frame on screen, kept to rebuild the texture if the scene graph
    // drops the node (render thread, with the GUI thread blocked).
    PixelBufferRef m_shownFrame;
};

}  // namespace lumo
