#include "single/FittedImage.h"

#include <QPainter>

#include <algorithm>

namespace lumo {

FittedImage::FittedImage(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void FittedImage::setImage(const QImage& image) {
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
    const double scale = std::min(bounds.width() / size.width(), bounds.height() / size.height());
    const QSizeF drawn = size * scale;
    return QRectF(bounds.x() + (bounds.width() - drawn.width()) / 2,
                  bounds.y() + (bounds.height() - drawn.height()) / 2, drawn.width(), drawn.height());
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
