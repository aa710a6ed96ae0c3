#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class SpatialPlayViewItem;

// Puts the engine's render view on screen. The process has one render item,
// made the first time a Rep completes and kept until the process ends; every
// Rep, when it completes, sets that item's view as the engine's play view,
// says `appeared` (the player hooks the window move there) and then takes the
// item in as its own child, filling it. The player shown last holds it.
class SpatialPlayViewRep : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit SpatialPlayViewRep(QQuickItem* parent = nullptr);

    // The process's render item, made on first use.
    static SpatialPlayViewItem* sharedRenderItem();
    // Whether this Rep holds the render item now.
    Q_INVOKABLE bool holdsRenderItem() const;

signals:
    void appeared();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
};

}  // namespace lumo
