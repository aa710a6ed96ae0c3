/*
 * Paints one tinted symbol centred in the item, keeping the last image so that repaints with the
 * same inputs skip the PDF rendering.
 */
#include "controls/SymbolIcon.h"

#include "controls/SystemSymbols.h"

#include <QPainter>
#include <QQuickWindow>

#include <algorithm>

namespace lumo {

SymbolIcon::SymbolIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void SymbolIcon::setName(const QString& name) {
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
    update();
}

void SymbolIcon::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

QString SymbolIcon::drawnName() const {
    return SystemSymbols::contains(m_name) ? m_name : QString::fromLatin1(SystemSymbols::kFallbackName);
}

void SymbolIcon::paint(QPainter* painter) {
    const double side = std::min(width(), height());
    if (side <= 0)
        return;
    const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The key holds every input of the image: name, colour with alpha, side and pixel ratio.
    // Moving to a screen with another ratio therefore renders anew at the next paint.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(m_name, m_color.name(QColor::HexArgb)).arg(side).arg(scale);
    if (key != m_cacheKey) {
        m_cache = SystemSymbols::imageOrFallback(m_name, side, m_color, scale);
        m_cacheKey = key;
    }
    if (m_cache.isNull())
        return;
    // Measured in item units, not pixels: a 24 by 24 symbol in a 40 by 24 item starts at x = 8.
    const QSizeF drawn = m_cache.deviceIndependentSize();
    const QPointF origin((width() - drawn.width()) / 2, (height() - drawn.height()) / 2);
    painter->drawImage(QRectF(origin, drawn), m_cache);
}

}  // namespace lumo
