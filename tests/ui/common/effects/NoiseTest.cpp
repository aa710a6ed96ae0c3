// The film-grain layer: how many grains, where, and what is drawn.

#include "effects/Noise.h"
#include "effects/NoiseView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>

namespace lumo {
namespace {

// Draws the low end, the high end, then the middle of each range in turn.
NoiseRandomSource cyclingSource() {
    // The counter lives on the heap behind a shared pointer, so copies of the lambda go on with
    // one common sequence. Each call of cyclingSource starts a new sequence at the low end.
    auto step = std::make_shared<int>(0);
    return [step](double low, double high) {
        // Two draws in a row share a phase: calls 0 and 1 give the low end, 2 and 3 the high end,
        // 4 and 5 the middle, and call 6 is back at the low end.
        const int phase = (*step)++ / 2 % 3;
        return phase == 0 ? low : phase == 1 ? high : (low + high) / 2;
    };
}

TEST(Noise, DefaultsOnAPhoneScreenGive5487SquaresInsideTheArea) {
    const Noise noise;
    EXPECT_DOUBLE_EQ(noise.density, 0.01);
    EXPECT_DOUBLE_EQ(noise.size, 0.6);
    EXPECT_EQ(noise.shape, NoiseShape::square);
    EXPECT_EQ(noise.color, QColor::fromRgbF(1, 1, 1, 0.06f));
    EXPECT_FALSE(noise.noisePoints.has_value());

    // The area divided by the grain size is 390 * 844 / 0.6 = 548600; times the density 0.01 that
    // is 5486, and one more grain is added.
    ASSERT_EQ(noise.grainCount(390, 844), 5487u);  // A = 548600, N = 5486, N + 1 grains
    const std::vector<NoisePoint> points = noise.generatePoints(390, 844);
    ASSERT_EQ(points.size(), 5487u);
    for (const NoisePoint& point : points) {
        ASSERT_GE(point.position.x(), 0.6);
        // The position is the grain's top left corner, so the range ends one grain size before the
        // far edge: 389.4 + 0.6 = 390.
        ASSERT_LE(point.position.x(), 390 - 0.6);
        ASSERT_GE(point.position.y(), 0.6);
        ASSERT_LE(point.position.y(), 844 - 0.6);
        ASSERT_EQ(point.rect, QRectF(point.position, QSizeF(0.6, 0.6)));
        // The sum of position and size can miss 390 by a rounding error, hence the small
        // tolerance.
        ASSERT_LE(point.rect.right(), 390.0 + 1e-9);
        ASSERT_EQ(point.color, noise.color);
        ASSERT_EQ(point.shape, NoiseShape::square);
    }
    // A fresh pattern every time.
    EXPECT_NE(points.front().position, noise.generatePoints(390, 844).front().position);
}

TEST(Noise, CountsAndRangesAtTheEdges) {
    struct Case {
        const char* name;
        double density;
        double size;
        double width;
        double height;
        // Without a value the settings or the canvas are unusable. That differs from a small
        // count: even density 0 gives 1.
        std::optional<std::size_t> count;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"density 0 still gives one grain", 0, 0.6, 10, 10, 1},
        {"exactly two grains across", 0.01, 0.6, 1.2, 1.2, 1},
        {"size 0", 0.01, 0, 390, 844, std::nullopt},
        {"negative size", 0.01, -1, 390, 844, std::nullopt},
        {"negative density", -0.5, 0.6, 390, 844, std::nullopt},
        {"narrower than two grains", 0.01, 0.6, 1.1, 844, std::nullopt},
        {"lower than two grains", 0.01, 0.6, 390, 1.0, std::nullopt},
        {"zero canvas", 0.01, 0.6, 0, 0, std::nullopt},
        {"not a number", nan, 0.6, 390, 844, std::nullopt},
        {"infinite canvas", 0.01, 0.6, infinity, 844, std::nullopt},
        {"absurd density is capped", 1e12, 0.6, 390, 844, Noise::kMaximumGrainCount},
        {"large grains", 0.5, 10, 100, 100, 501},  // A = 1000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Noise noise;
        noise.density = c.density;
        noise.size = c.size;
        EXPECT_EQ(noise.grainCount(c.width, c.height), c.count);
        const std::vector<NoisePoint> points = noise.generatePoints(c.width, c.height, cyclingSource());
        // The list must agree with grainCount: an unusable case gives an empty list, and a capped
        // one gives exactly the maximum.
        EXPECT_EQ(points.size(), c.count.value_or(0));
    }
}

TEST(Noise, BothEndsOfTheRangeCanBeDrawn) {
    Noise noise;
    noise.density = 0;
    noise.size = 2;
    // Only one position fits across a canvas two grains wide.
    const std::vector<NoisePoint> narrow = noise.generatePoints(4, 100, cyclingSource());
    ASSERT_EQ(narrow.size(), 1u);
    EXPECT_EQ(narrow.front().position.x(), 2.0);

    noise.density = 0.1;
    const std::vector<NoisePoint> points = noise.generatePoints(100, 100, cyclingSource());
    ASSERT_GE(points.size(), 3u);
    // The expected corners rely on two draws for each grain, x and then y, in one phase. With size
    // 2 the range is 2 to 98, so the grains land at 2, 98 and the middle 50. A further draw per
    // grain would shift the phases.
    EXPECT_EQ(points[0].position, QPointF(2, 2));
    EXPECT_EQ(points[1].position, QPointF(98, 98));
    EXPECT_EQ(points[2].position, QPointF(50, 50));

    const NoiseRandomSource system = Noise::systemRandomSource();
    for (int i = 0; i < 1000; ++i) {
        const double value = system(3, 5);
        ASSERT_GE(value, 3);
        ASSERT_LE(value, 5);
    }
}

TEST(Noise, ShapesOfTheGrainPath) {
    const NoisePoint grain{Qt::white, NoiseShape::triangle, 10, QPointF(20, 30), QRectF(20, 30, 10, 10)};
    const QPainterPath triangle = Noise::pathFor({grain});
    // The start point, the two base corners and a last element for the closing line.
    ASSERT_EQ(triangle.elementCount(), 4);
    EXPECT_EQ(QPointF(triangle.elementAt(0)), QPointF(25, 30));  // apex at the top centre
    EXPECT_EQ(QPointF(triangle.elementAt(1)), QPointF(20, 40));
    EXPECT_EQ(QPointF(triangle.elementAt(2)), QPointF(30, 40));
    // One unit below the apex the triangle spans only x 24.5 to 25.5, so a point near the corner
    // of the grain's square is outside.
    EXPECT_FALSE(triangle.contains(QPointF(21, 31)));
    EXPECT_TRUE(triangle.contains(QPointF(25, 38)));

    NoisePoint circle = grain;
    circle.shape = NoiseShape::circle;
    // The point is about 6.4 from the centre (25, 35), beyond the radius 5, yet inside the square
    // checked below.
    EXPECT_FALSE(Noise::pathFor({circle}).contains(QPointF(20.5, 30.5)));
    EXPECT_TRUE(Noise::pathFor({circle}).contains(QPointF(25, 35)));
    NoisePoint square = grain;
    square.shape = NoiseShape::square;
    EXPECT_TRUE(Noise::pathFor({square}).contains(QPointF(20.5, 30.5)));
}

TEST(NoiseView, PaintsAllGrainsAtOnceAndNothingWhereNoneFit) {
    Noise noise;
    noise.color = QColor(255, 255, 255, 255);
    noise.size = 2;
    noise.density = 0.05;
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    std::size_t drawn = 0;
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        drawn = NoiseView::paintNoise(painter, noise, 100, 100, Noise::systemRandomSource());
    }
    // 100 * 100 / 2 * 0.05 + 1 = 251 grains.
    EXPECT_EQ(drawn, noise.grainCount(100, 100).value());
    int covered = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                ++covered;
            // The strips along the top and left edges stay clear.
            if (x < 2 || y < 2) {
                // Positions start at the grain size 2, so pixels 0 and 1 stay untouched on these
                // two sides. Grains may reach the right and bottom edges.
                ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
            }
        }
    }
    // 251 grains of 2 by 2 have about 1000 square units in all. Random overlaps lower the covered
    // area, so the bound is loose.
    EXPECT_GT(covered, 100);

    // Size 0 is unusable, and two grains of 60 need 120 units where only 100 are there.
    for (double size : {0.0, 60.0}) {
        SCOPED_TRACE(size);
        noise.size = size;
        QImage blank(100, 100, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        QPainter painter(&blank);
        EXPECT_EQ(NoiseView::paintNoise(painter, noise, 100, 100, Noise::systemRandomSource()), 0u);
        painter.end();
        QImage empty(100, 100, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        EXPECT_EQ(blank, empty);
    }
}

}  // namespace
}  // namespace lumo
