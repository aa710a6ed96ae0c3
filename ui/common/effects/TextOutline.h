#pragma once

#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace lumo {

// A text as the outline of its glyphs (Qt's text layout and raw fonts), for
// drawing it as a path.
class TextOutline {
public:
    // The font named `fontName` at `fontSize` points (as pixels); the system
    // face of that size when no installed family has the name.
    static QFont textFont(const QString& fontName, double fontSize);
    // The size the text takes in the font (one line per line of text).
    static QSizeF measure(const QString& text, const QFont& font);
    // The glyph outlines of the text laid out on one line, y growing down,
    // each glyph in the font the layout chose for it (fallback fonts
    // included); glyphs without an outline (spaces) only move the pen.
    static QPainterPath glyphPath(const QString& text, const QFont& font);
    // The scale that fits `box` into `target` keeping its aspect:
    // min(target height / box height, target width / box width); nothing when
    // either ratio is not a finite number of at least 0 (an empty box).
    static std::optional<double> fittingScale(const QRectF& box, const QSizeF& target);
    // The glyph path moved to the origin and scaled by fittingScale() to fit
    // `target`; nothing for a text without any glyph outline (empty or blank).
    static std::optional<QPainterPath> textOutlinePath(const QString& text, const QFont& font, const QSizeF& target);
};

}  // namespace lumo
