/*
 * Converts text to a vector path and fits it to a size. textFont() chooses the font, glyphPath()
 * lays the text out and collects glyph outlines, and textOutlinePath() scales the result by
 * fittingScale(). Failure to produce an outline or a usable scale comes back as an empty optional.
 */
#include "effects/TextOutline.h"

#include "theme/FontDefine.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace lumo {

QFont TextOutline::textFont(const QString& fontName, double fontSize) {
    // The font database needs a QGuiApplication, so without one the name counts as not installed.
    const bool installed = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
                           QFontDatabase::families().contains(fontName, Qt::CaseInsensitive);
    QFont font(installed ? fontName : FontDefine::systemFamily());
    const double size = std::isfinite(fontSize) ? fontSize : 0.0;
    // Rounds to whole pixels with a minimum of 1, because Qt rejects a pixel size of zero or less:
    // 12.5 becomes 13, and NaN becomes 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    return font;
}

QSizeF TextOutline::measure(const QString& text, const QFont& font) {
    return QFontMetricsF(font).size(0, text);
}

QPainterPath TextOutline::glyphPath(const QString& text, const QFont& font) {
    QPainterPath path;
    if (text.isEmpty())
        return path;
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return path;
    }
    // Allowing as many columns as the text has characters keeps it from wrapping by width.
    line.setNumColumns(static_cast<int>(text.size()));
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont runFont = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            const QPainterPath glyph = runFont.pathForGlyph(glyphs[i]);
            if (glyph.isEmpty())
                continue;
            // Raw glyph outlines are relative to their own origin; the run's position puts each in
            // its place on the line.
            path.addPath(glyph.translated(positions[i]));
        }
    }
    return path;
}

std::optional<double> TextOutline::fittingScale(const QRectF& box, const QSizeF& target) {
    const double vertical = target.height() / box.height();
    const double horizontal = target.width() / box.width();
    // A box with zero width or height makes a ratio infinite or NaN and is refused here.
    if (!std::isfinite(vertical) || !std::isfinite(horizontal))
        return std::nullopt;
    // The smaller ratio keeps both sides inside: a 50 x 10 box in a 100 x 40 target has ratios 4
    // and 2, so it is drawn at 100 x 20.
    const double scale = std::min(vertical, horizontal);
    if (scale < 0)
        return std::nullopt;
    return scale;
}

std::optional<QPainterPath> TextOutline::textOutlinePath(const QString& text, const QFont& font, const QSizeF& target) {
    const QPainterPath path = glyphPath(text, font);
    if (path.isEmpty())
        return std::nullopt;
    const QRectF box = path.boundingRect();
    const std::optional<double> scale = fittingScale(box, target);
    if (!scale)
        return std::nullopt;
    QTransform transform;
    // QTransform applies the last call first, so the box moves to the origin before it is scaled.
    transform.scale(*scale, *scale);
    transform.translate(-box.x(), -box.y());
    return transform.map(path);
}

}  // namespace lumo
