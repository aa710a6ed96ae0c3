/*
 * Offers text as a strokable shape by passing its stored text, font name and size to TextOutline.
 * path() fits the outline to the rectangle, so the font size does not fix the drawn size, while
 * measure() reports the unfitted text size.
 */
#include "effects/TextOutlineShape.h"

#include "effects/TextOutline.h"

namespace lumo {

void TextOutlineShape::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    emit changed();
}

void TextOutlineShape::setFontName(const QString& name) {
    if (name == m_fontName)
        return;
    m_fontName = name;
    emit changed();
}

void TextOutlineShape::setFontSize(double size) {
    if (size == m_fontSize)
        return;
    m_fontSize = size;
    emit changed();
}

QSizeF TextOutlineShape::measure() const {
    return TextOutline::measure(m_text, TextOutline::textFont(m_fontName, m_fontSize));
}

QPainterPath TextOutlineShape::path(const QRectF& rect) const {
    const std::optional<QPainterPath> outline =
        TextOutline::textOutlinePath(m_text, TextOutline::textFont(m_fontName, m_fontSize), rect.size());
    if (!outline)
        return {};
    // The fitted outline starts at the origin, so it sits at the rectangle's top left, with any
    // spare room to the right or below.
    return outline->translated(rect.topLeft());
}

}  // namespace lumo
