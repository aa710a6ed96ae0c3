#pragma once

#include "effects/GlowShape.h"

#include <QSizeF>
#include <QString>

namespace lumo {

// The glyph outline of a text in a font (TextOutline), fitted into the
// drawing rectangle from its top-left corner. A text without any glyph
// outline (empty or blank) has an empty path: nothing is drawn.
class TextOutlineShape : public GlowShape {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QString fontName READ fontName WRITE setFontName NOTIFY changed)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY changed)
public:
    using GlowShape::GlowShape;

    QString text() const { return m_text; }
    void setText(const QString& text);
    QString fontName() const { return m_fontName; }
    void setFontName(const QString& name);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);

    // The text's size in its font.
    Q_INVOKABLE QSizeF measure() const;
    QPainterPath path(const QRectF& rect) const override;

private:
    QString m_text;
    QString m_fontName;
    double m_fontSize = 17;
};

}  // namespace lumo
