/*
 * Paints an image over the whole item, cutting off what does not fit; each new image schedules a
 * repaint.
 */
#include "capturebar/ThumbnailImage.h"

#include <QPainter>

namespace lumo {

ThumbnailImage::ThumbnailImage(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void ThumbnailImage::setImage(const QImage& image) {
    m_image = image;
    emit imageChanged();
    update();
}

void ThumbnailImage::paint(QPainter* painter) {
    // Also guards the divisions below against zero sizes.
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    const QSizeF target = size();
    QSizeF source = m_image.size();
    // The larger ratio fills both sides: 400×200 in 100×100 scales by 0.5, so the middle 200×200
    // is drawn, from x = 100.
    const double scale = std::max(target.width() / source.width(), target.height() / source.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    const QRectF from((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2, shown.width(),
                      shown.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(QPointF(0, 0), target), m_image, from);
}

}  // namespace lumo
