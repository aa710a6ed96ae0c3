#include "metrics/TextMeasuring.h"

#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumo {
namespace {

constexpr double kNoLimit = std::numeric_limits<double>::max();
// The width given to a line that must not wrap: QTextLayout keeps widths in
// 26.6 fixed point, so "no limit" has to stay well inside an int.
constexpr double kUnwrappedLineWidth = 1.0e6;

// Lays the text out in lines of at most `width` and adds lines while they end
// above `height` (the first line always counts); the widest natural line
// width and the height of the lines counted.
QSizeF layOut(const QString& text, const QList<QTextLayout::FormatRange>& formats, const QFont& font, double width,
              double height) {
    if (text.isEmpty()) {
        return QSizeF(0, 0);
    }
    // Explicit line breaks of any kind end a line in the layout.
    QString laidOut = text;
    laidOut.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    laidOut.replace(u'\n', QChar::LineSeparator);
    laidOut.replace(u'\r', QChar::LineSeparator);

    QTextLayout layout(laidOut, font);
    QTextOption option;
    const bool wraps = width > 0 && width < kUnwrappedLineWidth;
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setFormats(formats);

    const double lineWidth = wraps ? width : kUnwrappedLineWidth;
    const double heightLimit = height > 0 ? height : kNoLimit;
    double widest = 0;
    double bottom = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(lineWidth);
        const double lineBottom = bottom + line.height();
        if (bottom > 0 && lineBottom > heightLimit) {
            break;
        }
        line.setPosition(QPointF(0, bottom));
        widest = std::max(widest, line.naturalTextWidth());
        bottom = lineBottom;
    }
    layout.endLayout();
    return {widest, bottom};
}

}  // namespace

QSizeF labelFitSize(const QString& text, const QFont& font, double width, double /*height*/) {
    return layOut(text, {}, font, width, kNoLimit);
}

QSizeF labelFitSize(const AttributedText& text, double width, double /*height*/) {
    return layOut(text.text, text.formats, text.font, width, kNoLimit);
}

QFont fittingFont(const QString& text, const QFont& font, double width, double height) {
    const QSizeF natural = layOut(text, {}, font, kNoLimit, kNoLimit);
    if (natural.width() <= 0 || natural.height() <= 0) {
        return font;
    }
    const double scale = std::min({width / natural.width(), height / natural.height(), 1.0});
    if (!(scale > 0) || scale >= 1) {
        return font;
    }
    QFont fitted = font;
    if (font.pointSizeF() > 0) {
        fitted.setPointSizeF(font.pointSizeF() * scale);
    } else {
        fitted.setPixelSize(std::max(1, static_cast<int>(std::floor(font.pixelSize() * scale))));
    }
    return fitted;
}

QSizeF boundingSize(const QString& text, const QFont& font, double width, double height) {
    return layOut(text, {}, font, width, height);
}

double height(const QString& text, const QFont& font, double width) {
    return layOut(text, {}, font, width, kNoLimit).height();
}

double singleLineWidth(const QString& text, const QFont& font) {
    return layOut(text, {}, font, kNoLimit, kNoLimit).width();
}

}  // namespace lumo
