/*
 * Paints an in-memory image fitted into the item, computing the target rectangle afresh from the
 * image and item size whenever it is painted or queried.
 */
#include "single/FittedImage.h"

#include "modifiers/AutoScaleModifier.h"

#include <QPainter>

namespace lumo {

FittedImage::FittedImage(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void FittedImage::setImage(const QImage& image) {
    // Compares cache keys, not pixels, so equal pictures from separate loads still count as a
    // change.
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    emit imageChanged();
    emit paintedRectChanged();
    update();
}

QRectF FittedImage::fittedRect(const QSizeF& size, const QRectF& bounds) {
    if (size.isEmpty() || bounds.isEmpty())
        return {};
    // A 400x200 image in a 100x100 item has ratio 2 and lands as 100x50 at y = 25. The empty check
    // above also prevents a division by zero.
    return AutoScaleModifier::aspectFitRect(bounds, size.width() / size.height());
}

QRectF FittedImage::paintedRect() const {
    return fittedRect(QSizeF(m_image.size()), QRectF(0, 0, width(), height()));
}

void FittedImage::paint(QPainter* painter) {
    const QRectF target = paintedRect();
    if (target.isEmpty())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_image);
}

void FittedImage::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        emit paintedRectChanged();
}

}  // namespace lumo
