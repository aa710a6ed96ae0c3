// Glow effects: trimming paths by length and fitting a text's outline.

#include "effects/EllipseShape.h"
#include "effects/GlowPathItem.h"
#include "effects/PathTrim.h"
#include "effects/PolylineShape.h"
#include "effects/RoundedRectangleShape.h"
#include "effects/TextOutline.h"
#include "effects/TextOutlineShape.h"
#include "theme/GradientFill.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace lumo {
namespace {

// Checks the geometry behind the glow effects, from measuring and trimming a path to fitting glyph
// outlines and painting the stroke. Shapes turn a rectangle into a path, PathTrim cuts that path
// by its length, and GlowPathItem combines the two and strokes the result. Most checks use simple
// figures whose lengths can be worked out by hand. No window is needed: the last test lets the
// item paint straight into an image.
QPainterPath rectanglePath() {
    QPainterPath path;  // 100 x 50, clockwise from the top-left corner: 300 long
    path.moveTo(0, 0);
    path.lineTo(100, 0);
    path.lineTo(100, 50);
    path.lineTo(0, 50);
    path.closeSubpath();
    return path;
}

// The last element is the end point for lines and curves alike, since a curve stores its control
// points before its end. The path must not be empty, or the index would be -1.
QPointF endPoint(const QPainterPath& path) {
    return path.elementAt(path.elementCount() - 1);
}

TEST(PathTrim, LengthsAndEndsAlongThePath) {
    const QPainterPath path = rectanglePath();
    EXPECT_DOUBLE_EQ(PathTrim::length(path), 300);
    struct Case {
        double from;
        double to;
        double length;
        QPointF start;
        QPointF end;
    };
    // Fractions count along the 300 of the outline. 0.25 is 75, still on the top edge at (75, 0).
    // 0.75 is 225: 100 for the top, 50 for the right side and 75 back along the bottom, which ends
    // at (25, 50).
    const Case cases[] = {
        {0, 0.5, 150, {0, 0}, {100, 50}},
        {0, 0.25, 75, {0, 0}, {75, 0}},
        {0.25, 0.75, 150, {75, 0}, {25, 50}},
        {0, 1, 300, {0, 0}, {0, 0}},
        {-1, 0.1, 30, {0, 0}, {30, 0}},  // clamped to [0, 1]
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
        const QPainterPath part = PathTrim::trimmed(path, c.from, c.to);
        EXPECT_NEAR(PathTrim::length(part), c.length, 1e-9);
        EXPECT_EQ(QPointF(part.elementAt(0)), c.start);
        EXPECT_EQ(endPoint(part), c.end);
    }
    // The whole closed outline stays closed: it strokes with a join, not caps.
    const std::vector<PathTrim::Subpath> whole = PathTrim::flatten(PathTrim::trimmed(path, 0, 1));
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_TRUE(whole.front().closed);
    // At 0.99 the part stops 3 short of the start, so it must be an open line with two ends.
    EXPECT_FALSE(PathTrim::flatten(PathTrim::trimmed(path, 0, 0.99)).front().closed);

    EXPECT_TRUE(PathTrim::trimmed(path, 0, 0).isEmpty());
    // A start behind the end gives nothing; the range does not wrap round the closed outline.
    EXPECT_TRUE(PathTrim::trimmed(path, 0.6, 0.4).isEmpty());
    // NaN passes through ordinary range comparisons as false, so it needs its own case to show
    // that it ends as an empty path.
    EXPECT_TRUE(PathTrim::trimmed(path, 0, std::nan("")).isEmpty());
    EXPECT_TRUE(PathTrim::trimmed(QPainterPath(), 0, 1).isEmpty());
}

TEST(PathTrim, SubpathsInOrderAndCurvesByArcLength) {
    QPainterPath two;
    two.moveTo(0, 0);
    two.lineTo(10, 0);
    two.moveTo(0, 10);
    two.lineTo(30, 10);
    // The first line uses up 10 of the 20, so the remaining 10 come from the start of the second,
    // which ends at (10, 10). The gap between the lines costs no length and is not bridged, hence
    // two subpaths.
    const QPainterPath half = PathTrim::trimmed(two, 0, 0.5);  // 20 of 40
    const std::vector<PathTrim::Subpath> parts = PathTrim::flatten(half);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].points.last(), QPointF(10, 0));
    EXPECT_EQ(parts[1].points.last(), QPointF(10, 10));

    QPainterPath circle;
    circle.addEllipse(QPointF(0, 0), 50, 50);
    const double circumference = 2 * std::numbers::pi * 50;
    // The circle is made of Bézier curves and measured along short pieces, so the length is only
    // close to 314.16; a tolerance of 0.1 percent allows for that.
    EXPECT_NEAR(PathTrim::length(circle), circumference, circumference * 0.001);
    EXPECT_NEAR(PathTrim::length(PathTrim::trimmed(circle, 0, 0.5)), circumference / 2, circumference * 0.001);
}

TEST(GlowShapes, PathsFillTheDrawingRectangle) {
    const QRectF rect(10, 20, 100, 50);
    RoundedRectangleShape square;
    EXPECT_EQ(square.path(rect).boundingRect(), rect);
    square.setCornerRadius(10);
    // A radius of 10 takes 20 off each side, leaving 80 and 30. The four quarter arcs add up to
    // one circle: 220 + 62.83 = 282.83.
    EXPECT_NEAR(PathTrim::length(square.path(rect)), 2 * (80 + 30) + 2 * std::numbers::pi * 10, 0.05);
    // Half of the short side is 25. Without the limit the arcs would overlap and the outline would
    // leave the rectangle.
    square.setCornerRadius(500);  // clamped to half the short side
    EXPECT_NEAR(square.path(rect).boundingRect().height(), 50, 1e-9);

    EllipseShape ellipse;
    EXPECT_EQ(ellipse.path(rect).boundingRect(), rect);

    PolylineShape line;
    // Points are fractions of the drawing rectangle, not pixels: (1, 1) is its far corner, so the
    // line is the diagonal, about 111.8 long.
    line.setPoints({QPointF(0, 0), QPointF(1, 1)});
    EXPECT_NEAR(PathTrim::length(line.path(rect)), std::hypot(100, 50), 1e-9);

    // Progress 0 draws nothing; 1 the whole outline.
    EXPECT_TRUE(GlowPathItem::strokedPath(ellipse, rect, 0).isEmpty());
    EXPECT_NEAR(PathTrim::length(GlowPathItem::strokedPath(line, rect, 1)), std::hypot(100, 50), 1e-9);
}

TEST(TextOutline, FittingScaleKeepsTheAspect) {
    // The smaller of the two ratios wins, so the box fits both ways: 100 / 200 = 0.5 against 100 /
    // 100 = 1, then 100 / 10 = 10 against 100 / 40 = 2.5. The box's position plays no part. An
    // empty target is valid and gives 0.
    EXPECT_DOUBLE_EQ(TextOutline::fittingScale(QRectF(5, 5, 200, 100), QSizeF(100, 100)).value(), 0.5);
    EXPECT_DOUBLE_EQ(TextOutline::fittingScale(QRectF(0, 0, 10, 40), QSizeF(100, 100)).value(), 2.5);
    EXPECT_DOUBLE_EQ(TextOutline::fittingScale(QRectF(0, 0, 10, 40), QSizeF(0, 0)).value(), 0.0);
    // An empty box (no glyph outline) has no finite scale.
    EXPECT_FALSE(TextOutline::fittingScale(QRectF(), QSizeF(100, 100)).has_value());
    // A width of 0 is refused before dividing, even where the target is 0 as well and the ratio
    // would be 0 / 0.
    EXPECT_FALSE(TextOutline::fittingScale(QRectF(3, 3, 0, 10), QSizeF(0, 0)).has_value());
}

TEST(TextOutline, OutlineFitsTheTargetFromTheTopLeft) {
    const QFont font = TextOutline::textFont(QStringLiteral("DejaVu Sans"), 40);
    // The width is the limiting side for this word, so it is scaled to exactly 100 and the height
    // stays below that. The outline is also moved, as glyphs start at a baseline and not at the
    // top-left corner.
    const QPainterPath outline = TextOutline::textOutlinePath(QStringLiteral("Lumo"), font, QSizeF(100, 100)).value();
    const QRectF box = outline.boundingRect();
    // Wider than high: it touches the left, top and right edges.
    EXPECT_NEAR(box.left(), 0, 1e-6);
    EXPECT_NEAR(box.top(), 0, 1e-6);
    EXPECT_NEAR(box.right(), 100, 1e-6);
    EXPECT_LT(box.bottom(), 100);

    // Spaces add no outline but move the glyphs after them.
    const double tight = TextOutline::glyphPath(QStringLiteral("AA"), font).boundingRect().width();
    // glyphPath is not fitted to a target; in a fitted path both widths would be the same and the
    // space could not be seen.
    const double spaced = TextOutline::glyphPath(QStringLiteral("A A"), font).boundingRect().width();
    EXPECT_GT(spaced, tight);

    // Text without any outline travels through each layer as "nothing": no fitted path, an empty
    // shape path and an empty stroke, without a scale being computed from an empty box.
    for (const QString& blank : {QString(), QStringLiteral("   ")}) {
        SCOPED_TRACE(blank.toStdString());
        EXPECT_FALSE(TextOutline::textOutlinePath(blank, font, QSizeF(100, 100)).has_value());
        TextOutlineShape shape;
        shape.setText(blank);
        EXPECT_TRUE(shape.path(QRectF(0, 0, 100, 100)).isEmpty());
        EXPECT_TRUE(GlowPathItem::strokedPath(shape, QRectF(0, 0, 100, 100), 1).isEmpty());
    }
}

TEST(TextOutline, UnknownFontFallsBackToTheSystemFace) {
    const QFont font = TextOutline::textFont(QStringLiteral("No Such Face Anywhere"), 24);
    // QFont::family returns the name that was asked for, even when Qt draws with another face. A
    // different name therefore shows that textFont itself chose the replacement.
    EXPECT_NE(font.family(), QStringLiteral("No Such Face Anywhere"));
    EXPECT_EQ(font.pixelSize(), 24);
    EXPECT_TRUE(TextOutline::textOutlinePath(QStringLiteral("Hi"), font, QSizeF(50, 50)).has_value());

    TextOutlineShape shape;
    shape.setText(QStringLiteral("Hello"));
    shape.setFontName(QStringLiteral("No Such Face Anywhere"));
    shape.setFontSize(20);
    // measure has to work with the replaced face too, or a text with an unknown font would take no
    // room in a layout.
    const QSizeF measured = shape.measure();
    EXPECT_GT(measured.width(), 20);
    EXPECT_GT(measured.height(), 10);
}

}  // namespace
}  // namespace lumo

namespace lumo {
namespace {

// The strokes take any fill: a colour, or a gradient spanning the shape.
TEST(GlowPathItem, StrokesWithAColourOrAGradient) {
    PolylineShape line;
    // The item is 120 x 20 with an inset of 10, which leaves x 10 to 110 and no height. The line
    // thus runs along y 10, and its width of 6 covers y 7 to 13.
    line.setPoints({QPointF(0, 0.5), QPointF(1, 0.5)});
    GradientFill gradient;
    gradient.setColors({QColor(Qt::red), QColor(Qt::blue)});

    // Each call paints a new item, so no fill carries over from the one before. The line and the
    // gradient are declared outside and outlive the items that point to them.
    const auto draw = [&](const QVariant& fill) {
        GlowPathItem item;
        item.setSize(QSizeF(120, 20));
        item.setInset(10);
        item.setShape(&line);
        item.setLineWidth(6);
        item.setColor(Qt::green);
        item.setFill(fill);
        QImage image(120, 20, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels; clearing it makes the later check for alpha 0
        // meaningful.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        item.paint(&painter);
        return image;
    };
    // No fill: the colour; a colour fill, or colour text, wins over it.
    EXPECT_EQ(draw(QVariant()).pixelColor(60, 10), QColor(Qt::green));
    EXPECT_EQ(draw(QColor(Qt::yellow)).pixelColor(60, 10), QColor(Qt::yellow));
    EXPECT_EQ(draw(QStringLiteral("#00ffff")).pixelColor(60, 10), QColor(Qt::cyan));

    // The gradient runs from the shape rectangle's left (x 10) to its right (x 110).
    const QImage graded = draw(QVariant::fromValue<QObject*>(&gradient));
    // Samples sit 2 pixels inside each end. x 12 is about 2.5 percent along, so red is near 249
    // and blue near 6; the limits of 230 and 25 leave room for rounding. Halfway along, both are
    // near 127.
    const QColor start = graded.pixelColor(12, 10);
    const QColor middle = graded.pixelColor(60, 10);
    const QColor end = graded.pixelColor(108, 10);
    EXPECT_GT(start.red(), 230);
    EXPECT_LT(start.blue(), 25);
    EXPECT_NEAR(middle.red(), 127, 8);
    EXPECT_NEAR(middle.blue(), 127, 8);
    EXPECT_GT(end.blue(), 230);
    EXPECT_LT(end.red(), 25);
    // Off the stroke nothing is drawn.
    EXPECT_EQ(graded.pixelColor(60, 2).alpha(), 0);

    // The brush follows the gradient as it is edited; without colours it is none.
    GlowPathItem item;
    item.setFill(QVariant::fromValue<QObject*>(&gradient));
    // The item keeps the gradient object itself, so the brush is built from its colours at the
    // time of the call: two colours give two stops.
    EXPECT_EQ(GlowPathItem::brushFor(item.fill(), Qt::green, QRectF(0, 0, 10, 10)).gradient()->stops().size(), 2);
    gradient.setColors({});
    // A gradient that has lost its colours does not fall back to the green passed in; that colour
    // is for an item without a fill.
    EXPECT_EQ(GlowPathItem::brushFor(item.fill(), Qt::green, QRectF(0, 0, 10, 10)).style(), Qt::NoBrush);
}

}  // namespace
}  // namespace lumo
