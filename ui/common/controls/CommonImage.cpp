/*
 * Draws a PDF page from the common bundle. Setting the name renders the page once at scale 1 to
 * learn its natural size, which becomes the implicit size; painting renders it again at the scale
 * the item needs and keeps that raster until the name or the scale changes.
 */
#include "controls/CommonImage.h"

#include "controls/LumoUICommon.h"
#include "controls/PdfPage.h"

#include <QPainter>
#include <QQuickWindow>

#include <algorithm>

namespace lumo {

CommonImage::CommonImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

std::optional<QImage> CommonImage::image(const QString& name, double scale) {
    const std::optional<QString> path = LumoUICommon::resourceBundle().pathForResource(name, QStringLiteral("pdf"));
    if (!path)
        return std::nullopt;
    return PdfPage::renderFirstPage(*path, scale, PdfPage::Paper::Transparent);
}

void CommonImage::setName(const QString& name) {
    if (name == m_name)
        return;
    m_name = name;
    m_path = LumoUICommon::resourceBundle().pathForResource(name, QStringLiteral("pdf")).value_or(QString());
    // Dropping the raster makes the next paint render the new name even at an unchanged scale.
    m_image = QImage();
    m_imageScale = 0;
    const std::optional<QImage> natural = image(name, 1.0);
    const QSizeF size = natural ? natural->deviceIndependentSize() : QSizeF();
    setImplicitSize(size.width(), size.height());
    update();
    emit nameChanged();
}

void CommonImage::paint(QPainter* painter) {
    if (m_path.isEmpty() || width() <= 0 || height() <= 0)
        return;
    const QSizeF natural(implicitWidth(), implicitHeight());
    // A file that was found but could not be rendered has no size, and the divisions below need a
    // positive one.
    if (natural.isEmpty())
        return;
    const double fit = std::min(width() / natural.width(), height() / natural.height());
    // The raster is made in device pixels but placed in item units. A 24 x 24 page in a 48 x 36
    // item has fit 1.5; at pixel ratio 2 it is rendered at scale 3 and drawn 36 x 36, 6 units from
    // the left.
    const double scale = fit * (window() ? window()->effectiveDevicePixelRatio() : 1.0);
    if (m_image.isNull() || scale != m_imageScale) {
        m_image = image(m_name, scale).value_or(QImage());
        m_imageScale = scale;
    }
    const QSizeF drawn = natural * fit;
    painter->drawImage(QRectF(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn), m_image);
}

}  // namespace lumo
