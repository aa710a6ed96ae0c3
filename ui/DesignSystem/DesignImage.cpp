/*
 * Draws a named PDF image in two stages: a change of name renders it once at scale 1 to learn its
 * natural size, and painting renders it again at the pixel size needed, keeping that result until
 * the name or scale changes.
 */
#include "DesignSystem/DesignImage.h"

#include "DesignSystem/DesignImages.h"

#include <QPainter>
#include <QQuickWindow>

#include <algorithm>

namespace lumo {

DesignImage::DesignImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void DesignImage::setName(const QString& name) {
    if (name == m_name)
        return;
    m_name = name;
    m_imageScale = 0;
    reload();
    emit nameChanged();
}

void DesignImage::reload() {
    const QImage natural = DesignImages::pdfImage(m_name, 1.0);
    setImplicitSize(natural.deviceIndependentSize().width(), natural.deviceIndependentSize().height());
    // Dropping the image makes the next paint render the new name even if the scale is the same.
    m_image = QImage();
    update();
}

void DesignImage::paint(QPainter* painter) {
    if (m_name.isEmpty() || width() <= 0 || height() <= 0)
        return;
    const QSizeF natural(implicitWidth(), implicitHeight());
    if (natural.isEmpty())
        return;
    // For a 100x50 image in a 300x100 item, fit is min(3, 2) = 2, so it is drawn 200x100 with 50
    // left free on each side. With a pixel ratio of 2 it is rendered at scale 4.
    const double fit = std::min(width() / natural.width(), height() / natural.height());
    const double scale = fit * (window() ? window()->effectiveDevicePixelRatio() : 1.0);
    if (m_image.isNull() || scale != m_imageScale) {
        m_image = DesignImages::pdfImage(m_name, scale);
        m_imageScale = scale;
    }
    const QSizeF drawn = natural * fit;
    painter->drawImage(QRectF(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn), m_image);
}

}  // namespace lumo
