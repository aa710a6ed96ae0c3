// Text measuring on the system face: wrapping heights, single-line widths,
// fitting a text into a box, and texts with formats.

#include "metrics/TextMeasuring.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGuiApplication>

#include <cmath>

namespace lumo {
namespace {

QFont systemFace(double pointSize = 17) {
    QFont font = QGuiApplication::font();
    font.setPointSizeF(pointSize);
    return font;
}

// The height of one laid-out line of the face (the layout rounds line heights).
double lineHeight(const QFont& font) {
    return height(QStringLiteral("x"), font, 0);
}

TEST(TextMeasuring, EmptyTextTakesNoRoom) {
    const QFont font = systemFace();
    EXPECT_EQ(labelFitSize(QString(), font, 100, 100), QSizeF(0, 0));
    EXPECT_EQ(labelFitSize(AttributedText{QString(), {}, font}, 100, 100), QSizeF(0, 0));
    EXPECT_EQ(boundingSize(QString(), font, 100, 100), QSizeF(0, 0));
    EXPECT_EQ(height(QString(), font, 100), 0);
    EXPECT_EQ(singleLineWidth(QString(), font), 0);
    EXPECT_EQ(fittingFont(QString(), font, 10, 10).pointSizeF(), 17);
}

TEST(TextMeasuring, SingleLineWidthsFollowTheFaceAndExplicitBreaks) {
    const QFont font = systemFace();
    const QFontMetricsF metrics(font);
    const QString text = QStringLiteral("Stereo photos and videos");
    EXPECT_NEAR(singleLineWidth(text, font), metrics.horizontalAdvance(text), 0.5);
    EXPECT_GE(lineHeight(font), metrics.lineSpacing() - 0.01);
    EXPECT_LE(lineHeight(font), metrics.lineSpacing() + 1);
    // A line break makes two lines; the wider counts.
    const QString twoLines = QStringLiteral("short\n") + text;
    EXPECT_NEAR(singleLineWidth(twoLines, font), singleLineWidth(text, font), 0.01);
    EXPECT_NEAR(height(twoLines, font, 0), 2 * lineHeight(font), 0.01);
    EXPECT_NEAR(height(QStringLiteral("a\r\nb"), font, 0), 2 * lineHeight(font), 0.01);
    // A larger face is wider.
    EXPECT_GT(singleLineWidth(text, systemFace(34)), 1.8 * singleLineWidth(text, font));
}

TEST(TextMeasuring, WrappingHeights) {
    const QFont font = systemFace();
    const QFontMetricsF metrics(font);
    const QString word = QStringLiteral("wwwwww");
    const double wordWidth = singleLineWidth(word, font);
    const QString four = QStringList{word, word, word, word}.join(u' ');
    struct Row {
        const char* name;
        double width;
        int lines;
    };
    const Row rows[] = {
        {"one word a line", wordWidth + 1, 4},
        {"two words a line", 2 * wordWidth + metrics.horizontalAdvance(u' ') + 1, 2},
        {"all on one line", singleLineWidth(four, font) + 1, 1},
        {"no width limit", 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(height(four, font, row.width), row.lines * lineHeight(font), 0.01);
        const QSizeF label = labelFitSize(four, font, row.width, 1);  // the label grows past its height
        EXPECT_NEAR(label.height(), row.lines * lineHeight(font), 0.01);
        if (row.width > 0) {
            EXPECT_LE(label.width(), row.width);
        }
    }
    // A word wider than the line is broken inside.
    const QString longWord(20, u'w');
    const double half = singleLineWidth(longWord, font) / 2 + 1;
    EXPECT_NEAR(height(longWord, font, half), 2 * lineHeight(font), 0.01);
    EXPECT_LE(labelFitSize(longWord, font, half, 0).width(), half);
}

TEST(TextMeasuring, BoundingSizeKeepsTheLinesThatFitTheBox) {
    const QFont font = systemFace();
    const double line = lineHeight(font);
    const QString word = QStringLiteral("wwwwww");
    const QString four = QStringList{word, word, word, word}.join(u' ');
    const double width = singleLineWidth(word, font) + 1;
    EXPECT_NEAR(boundingSize(four, font, width, 2.5 * line).height(), 2 * line, 0.01);
    EXPECT_NEAR(boundingSize(four, font, width, 10 * line).height(), 4 * line, 0.01);
    EXPECT_NEAR(boundingSize(four, font, width, 0).height(), 4 * line, 0.01);
    // The first line counts even in a box lower than a line.
    EXPECT_NEAR(boundingSize(four, font, width, 1).height(), line, 0.01);
    EXPECT_NEAR(boundingSize(four, font, width, 1).width(), singleLineWidth(word, font), 0.01);
}

TEST(TextMeasuring, FittingFontShrinksInProportionAndNeverGrows) {
    const QFont font = systemFace(20);
    const QString text = QStringLiteral("Spatial Capture is not supported");
    const double natural = singleLineWidth(text, font);
    const double line = lineHeight(font);

    // Room enough: the font stays.
    EXPECT_EQ(fittingFont(text, font, natural * 2, line * 2).pointSizeF(), 20);
    // Half the width: about half the size, and the text then fits the width.
    const QFont halfWide = fittingFont(text, font, natural / 2, line * 2);
    EXPECT_NEAR(halfWide.pointSizeF(), 10, 0.05);
    EXPECT_LE(singleLineWidth(text, halfWide), natural / 2 * 1.05);
    // The height decides when it is the tighter side.
    const QFont lowBox = fittingFont(text, font, natural * 2, line / 4);
    EXPECT_NEAR(lowBox.pointSizeF(), 5, 0.05);
    // Two paragraphs: the natural height is two lines.
    EXPECT_NEAR(fittingFont(QStringLiteral("a\nb"), font, 1000, line).pointSizeF(), 10, 0.05);
    // No room at all keeps the font rather than making an unusable one.
    EXPECT_EQ(fittingFont(text, font, 0, 100).pointSizeF(), 20);
}

TEST(TextMeasuring, FormattedRangesChangeTheSize) {
    const QFont font = systemFace();
    const QString text = QStringLiteral("Lumo Stereo Shooter");
    AttributedText plain{text, {}, font};
    AttributedText headed = plain;
    QTextCharFormat large;
    QFont largeFont = font;
    largeFont.setPointSizeF(34);
    large.setFont(largeFont);
    headed.formats.append(QTextLayout::FormatRange{0, 4, large});

    const QSizeF plainSize = labelFitSize(plain, 1000, 10);
    const QSizeF headedSize = labelFitSize(headed, 1000, 10);
    EXPECT_NEAR(plainSize.width(), labelFitSize(text, font, 1000, 10).width(), 0.01);
    EXPECT_NEAR(plainSize.height(), lineHeight(font), 0.01);
    EXPECT_GT(headedSize.width(), plainSize.width() + 10);
    EXPECT_GE(headedSize.height(), QFontMetricsF(largeFont).lineSpacing() - 0.01);
    // Wrapped to a narrow width, the formatted text takes more lines' height.
    EXPECT_GT(labelFitSize(headed, 80, 10).height(), headedSize.height());
}

}  // namespace
}  // namespace lumo
