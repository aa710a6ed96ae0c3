#include "player/SpatialPlayViewRep.h"

#include "facade/LumoSpatialEngine.h"
#include "quick/SpatialPlayViewItem.h"

namespace lumo {

SpatialPlayViewRep::SpatialPlayViewRep(QQuickItem* parent) : QQuickItem(parent) {}

SpatialPlayViewItem* SpatialPlayViewRep::sharedRenderItem() {
    // Never deleted: it outlives every player. Held by no QObject parent, so
    // a Rep going away only takes it off screen.
    static SpatialPlayViewItem* item = new SpatialPlayViewItem();
    return item;
}

bool SpatialPlayViewRep::holdsRenderItem() const {
    return sharedRenderItem()->parentItem() == this;
}

void SpatialPlayViewRep::componentComplete() {
    QQuickItem::componentComplete();
    SpatialPlayViewItem* item = sharedRenderItem();
    LumoSpatialEngine::shared().setPlayView(item->playView());
    emit appeared();
    item->setParentItem(this);
    item->setPosition(QPointF(0, 0));
    item->setSize(size());
}

void SpatialPlayViewRep::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (holdsRenderItem())
        sharedRenderItem()->setSize(newGeometry.size());
}

}  // namespace lumo
