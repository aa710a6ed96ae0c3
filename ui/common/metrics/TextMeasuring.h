#pragma once

#include "metrics/AttributedText.h"

#include <QFont>
#include <QSizeF>
#include <QString>

namespace lumo {

// How much room a text takes when laid out with a font, measured with Qt's
// own layout (QTextLayout, the face's metrics with its leading). Lines wrap
// at word boundaries, and inside a word only when the word alone is wider
// than the line; explicit line breaks always start a line. A width is the
// widest line's natural width, a height the sum of the line heights (leading
// included, each as the layout gives it). Sizes are the raw values, not
// rounded up.

// The size a multi-line label of that width takes for the text: wrapped to
// `width`, with as many lines as the text needs (the label grows past
// `height`, which is only its starting size). (0, 0) for the empty text.
QSizeF labelFitSize(const QString& text, const QFont& font, double width, double height);

// The same for a text with formats (no font of the label's own).
QSizeF labelFitSize(const AttributedText& text, double width, double height);

// `font` made smaller, in proportion, so that the text's natural size (each
// paragraph on one line) fits into width x height; never larger than `font`.
// A text that already fits, or has nothing to measure, keeps the font, as
// does a box without room (a width or height of 0 or less).
QFont fittingFont(const QString& text, const QFont& font, double width, double height);

// The size of the text laid out in a box of width x height: wrapped to the
// width; lines that would end below the height are left out (the first line
// always counts). A width or height of 0 or less sets no limit. (0, 0) for
// the empty text, without laying anything out.
QSizeF boundingSize(const QString& text, const QFont& font, double width, double height);

// The height of the text wrapped to `width`, every line counted; 0 for the
// empty text.
double height(const QString& text, const QFont& font, double width);

// The width of the text without wrapping (the widest of its explicit lines);
// 0 for the empty text.
double singleLineWidth(const QString& text, const QFont& font);

}  // namespace lumo
