/*
 * Places the children in one centred rectangle of a fixed aspect ratio. Setters, resizes and added
 * children only request a polish; Qt Quick later calls updatePolish, which computes the rectangle
 * and writes it to the children. Several changes before a frame therefore share one layout pass.
 */
#include "modifiers/AutoScaleModifier.h"

#include <cmath>

namespace lumo {

AutoScaleModifier::AutoScaleModifier(QQuickItem* parent) : QQuickItem(parent) {}

void AutoScaleModifier::setEnableAutoScale(bool enable) {
    if (m_enableAutoScale == enable) {
        return;
    }
    m_enableAutoScale = enable;
    polish();
    emit enableAutoScaleChanged();
}

void AutoScaleModifier::setSmartRatio(double ratio) {
    if (m_smartRatio == ratio) {
        return;
    }
    m_smartRatio = ratio;
    polish();
    emit smartRatioChanged();
}

QRectF AutoScaleModifier::aspectFitRect(const QRectF& bounds, double ratio) {
    if (!(ratio > 0) || !std::isfinite(ratio) || bounds.isEmpty()) {
        return bounds;
    }
    // Full width is tried first. Bounds of 400 x 300 at ratio 2 give 400 x 200 with y offset 50;
    // at ratio 1 the height of 400 is too tall, so the result is 300 x 300 with x offset 50.
    QSizeF size(bounds.width(), bounds.width() / ratio);
    if (size.height() > bounds.height()) {
        size = QSizeF(bounds.height() * ratio, bounds.height());
    }
    return QRectF(bounds.x() + (bounds.width() - size.width()) / 2, bounds.y() + (bounds.height() - size.height()) / 2,
                  size.width(), size.height());
}

void AutoScaleModifier::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    polish();
}

void AutoScaleModifier::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemChildAddedChange) {
        polish();
    }
}

void AutoScaleModifier::updatePolish() {
    // Switching off restores nothing: the children keep the geometry they were last given.
    if (!m_enableAutoScale) {
        return;
    }
    const QRectF fitted = aspectFitRect(QRectF(0, 0, width(), height()), m_smartRatio);
    for (QQuickItem* child : childItems()) {
        child->setPosition(fitted.topLeft());
        child->setSize(fitted.size());
    }
}

}  // namespace lumo
