/*
 * Blacks out the item around a turned square window by filling one path made of two shapes.
 * windowSide() sizes the window, maskPath() centres and turns it, and paint() fills the result.
 * The properties go through the same static functions with the current size and angle, so what QML
 * reads matches what is painted.
 */
#include "overlays/PreviewMask.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumo {

PreviewMask::PreviewMask(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void PreviewMask::setRotateDegree(double degrees) {
    if (m_rotateDegree == degrees)
        return;
    m_rotateDegree = degrees;
    emit rotateDegreeChanged();
    // The side depends on the angle as well as the size. The new angle is already stored, so
    // bindings that re-read here get the new value.
    emit windowSideChanged();
    update();
}

void PreviewMask::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        emit windowSideChanged();
        update();
    }
}

double PreviewMask::windowSide(QSizeF size, double degrees) {
    const double w = size.width();
    const double h = size.height();
    if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(degrees) || w <= 0 || h <= 0)
        return 0;
    const double radians = degrees * std::numbers::pi / 180.0;
    // The divisor lies between 1 and about 1.414, so it is never zero. A 300 by 400 item gives a
    // side of 300 at 0 degrees and about 212 at 45.
    return std::min(w, h) / (std::abs(std::cos(radians)) + std::abs(std::sin(radians)));
}

double PreviewMask::hintRotation(double degrees) {
    // 120 gives -30, while exactly 90 stays 90.
    return degrees > 90 ? 90 - degrees : degrees;
}

QPainterPath PreviewMask::maskPath(QSizeF size, double degrees) {
    QPainterPath path;
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.isEmpty())
        return path;
    path.addRect(QRectF(QPointF(0, 0), size));
    const double side = windowSide(size, degrees);
    // For a size that passed the check above, this happens when the angle is not finite; the path
    // is then the full rectangle with no window.
    if (side <= 0)
        return path;
    QPainterPath window;
    window.addRoundedRect(QRectF(-side / 2, -side / 2, side, side), 10, 10);
    QTransform turn;
    // QTransform applies the later call first: the window, built around the origin, is turned
    // there and then moved to the centre. In the other order it would swing around the item's
    // corner.
    turn.translate(size.width() / 2, size.height() / 2);
    turn.rotate(degrees);
    path.addPath(turn.map(window));
    // Set last: adding a path takes over that path's fill rule.
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

void PreviewMask::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(maskPath(size(), m_rotateDegree), Qt::black);
}

}  // namespace lumo
