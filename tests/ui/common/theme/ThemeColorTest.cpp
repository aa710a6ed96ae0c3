// Theme colours of the bundle, colours from hex text (our own scanner, not
// QColor's parser) and the level meter's colours and gradient.

#include "theme/HexScanner.h"
#include "controls/LumoUICommon.h"
#include "support/QtPrinters.h"
#include "theme/ThemeColor.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSet>

#include <cmath>
#include <cstdint>
#include <limits>

namespace lumo {
namespace {

// Follows colours from text to pixels: a scanner turns hex text into a number, fromHex keeps its
// low 24 bits as an opaque colour, and the level meter's colours and gradient are compared with
// colours made that way. The theme accessors are checked separately against the colours stored in
// the common bundle. The tests share no changing state and may run in any order. Most of them are
// tables of named cases, with the name put in the trace so that a failure tells which row it was.
TEST(HexScanner, ReadsTheLeadingHexNumber) {
    // Overflow sticks at this value instead of wrapping. Sixteen F digits give it too, so a caller
    // cannot tell the two apart.
    constexpr uint64_t kAllBits = std::numeric_limits<uint64_t>::max();
    struct Case {
        const char* name;
        QString text;
        uint64_t value;
    };
    // The rows pin down the order of reading: skip white space, take an optional 0x, then read
    // digits up to the first other character. Text without a number gives 0, the same as a real
    // zero, and there is no separate error result.
    const Case cases[] = {
        {"plain", QStringLiteral("17191D"), 0x17191D},
        {"lower case", QStringLiteral("ebebf5"), 0xEBEBF5},
        {"0x prefix", QStringLiteral("0x17191D"), 0x17191D},
        {"0X prefix", QStringLiteral("0X4081ff"), 0x4081FF},
        {"leading white space and line breaks", QStringLiteral(" \t\r\n 555B6A"), 0x555B6A},
        {"stops at the first non-digit", QStringLiteral("17191Dzz99"), 0x17191D},
        {"trailing space", QStringLiteral("535353 "), 0x535353},
        {"eight digits", QStringLiteral("ff008001"), 0xFF008001},
        {"sixteen digits", QStringLiteral("FFFFFFFFFFFFFFFF"), kAllBits},
        {"seventeen digits overflow to all bits", QStringLiteral("10000000000000000"), kAllBits},
        {"long overflow", QStringLiteral("123456789ABCDEF0123"), kAllBits},
        {"number sign", QStringLiteral("#17191D"), 0},
        {"empty", QString(), 0},
        {"only space", QStringLiteral("   "), 0},
        {"garbage", QStringLiteral("xyz"), 0},
        {"minus sign", QStringLiteral("-1"), 0},
        {"prefix without digits is the zero", QStringLiteral("0xg"), 0},
        {"bare zero before x", QStringLiteral("0x"), 0},
        {"space between prefix and digits", QStringLiteral("0x 12"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HexScanner::scanUInt64(c.text), c.value);
    }
}

// Only the low 24 bits count, so ff008001 becomes 008001. Short text is not expanded: fff is the
// number 000FFF, giving red 0, green 0x0F and blue 0xFF.
TEST(ThemeColor, HexTextGivesOpaqueSrgbFromTheLow24Bits) {
    struct Case {
        const char* name;
        QString text;
        QColor color;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("17191D"), QColor(0x17, 0x19, 0x1D)},
        {"prefixed is the same", QStringLiteral("0x17191D"), QColor(0x17, 0x19, 0x1D)},
        {"capitals are the same", QStringLiteral("EBEBF5"), QColor(0xEB, 0xEB, 0xF5)},
        {"lower case", QStringLiteral("ebebf5"), QColor(0xEB, 0xEB, 0xF5)},
        {"letters after the digits", QStringLiteral("17191Dxyz"), QColor(0x17, 0x19, 0x1D)},
        // The leading byte is not alpha: it is dropped.
        {"eight digits", QStringLiteral("ff008001"), QColor(0x00, 0x80, 0x01)},
        {"number sign is black", QStringLiteral("#17191D"), QColor(0, 0, 0)},
        {"empty is black", QString(), QColor(0, 0, 0)},
        // All bits set after an overflow: white, not a wrapped value.
        {"overflow is white", QStringLiteral("10000000000000000"), QColor(0xFF, 0xFF, 0xFF)},
        {"short", QStringLiteral("fff"), QColor(0x00, 0x0F, 0xFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QColor color = ThemeColor::fromHex(c.text);
        EXPECT_EQ(color.spec(), QColor::Rgb);
        // Compares eight bits per channel, including alpha, which has to be 255 whatever the text
        // says.
        EXPECT_EQ(color.rgba(), c.color.rgba());
        EXPECT_EQ(color.alpha(), 255);
    }
    // QColor's own parser reads these differently; ours must not.
    EXPECT_FALSE(QColor::fromString(QStringLiteral("17191D")).isValid());
    // Qt takes the first of four bytes as alpha, while fromHex drops that byte and stays opaque.
    EXPECT_EQ(QColor::fromString(QStringLiteral("#80008001")).alpha(), 0x80);
    EXPECT_EQ(ThemeColor::fromHex(QStringLiteral("80008001")).alpha(), 0xFF);
    // Qt doubles each digit of the three-digit form and gets white; the table above expects 000FFF
    // for the same digits.
    EXPECT_EQ(QColor::fromString(QStringLiteral("#fff")), QColor(Qt::white));
}

// Lower bounds are inclusive: red from 0.9, yellow from 0.8, yellow-green from 0.6 and green for
// the rest. NaN is at least none of these, so it ends up green.
TEST(ThemeColor, LevelColoursAtTheBoundaries) {
    const QColor red = ThemeColor::fromHex(QStringLiteral("fb0000"));
    const QColor yellow = ThemeColor::fromHex(QStringLiteral("ffff04"));
    const QColor yellowGreen = ThemeColor::fromHex(QStringLiteral("8af300"));
    const QColor green = ThemeColor::fromHex(QStringLiteral("008001"));
    struct Case {
        const char* name;
        float level;
        QColor color;
    };
    // The levels are floats on purpose. 0.9f is slightly smaller than the double 0.9, so comparing
    // against a double threshold would turn the exact 0.9 row yellow. nextafter gives the closest
    // float below a bound.
    const Case cases[] = {
        {"one", 1.0f, red},
        {"above one", 7.5f, red},
        {"exactly 0.9", 0.9f, red},
        {"just below 0.9", std::nextafter(0.9f, 0.0f), yellow},
        {"exactly 0.8", 0.8f, yellow},
        {"just below 0.8", std::nextafter(0.8f, 0.0f), yellowGreen},
        {"exactly 0.6", 0.6f, yellowGreen},
        {"0.59", 0.59f, green},
        {"zero", 0.0f, green},
        {"negative", -0.5f, green},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), green},
        {"infinity", std::numeric_limits<float>::infinity(), red},
        {"minus infinity", -std::numeric_limits<float>::infinity(), green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ThemeColor::levelColor(c.level), c.color);
    }
}

// Checks the stops as data first and then paints them, since the direction shows only in the
// pixels.
TEST(ThemeColor, LevelGradientStopsAndEnds) {
    const QGradientStops stops = ThemeColor::levelGradientStops();
    ASSERT_EQ(stops.size(), 4);
    EXPECT_EQ(stops[0], QGradientStop(0.0, ThemeColor::fromHex(QStringLiteral("008001"))));
    // Yellow-green and yellow sit at 0.8 and 0.9, not at the colour thresholds.
    EXPECT_EQ(stops[1], QGradientStop(0.8, ThemeColor::fromHex(QStringLiteral("8af300"))));
    EXPECT_EQ(stops[2], QGradientStop(0.9, ThemeColor::fromHex(QStringLiteral("ffff04"))));
    EXPECT_EQ(stops[3], QGradientStop(1.0, ThemeColor::fromHex(QStringLiteral("fb0000"))));

    // y grows downwards, so running from (0, 1) to (0, 0) goes from the bottom to the top. In
    // ObjectMode these are fractions of the painted shape, not pixels.
    const QLinearGradient gradient = ThemeColor::levelGradient(QPointF(0, 1), QPointF(0, 0));
    EXPECT_EQ(gradient.start(), QPointF(0, 1));
    EXPECT_EQ(gradient.finalStop(), QPointF(0, 0));
    EXPECT_EQ(gradient.coordinateMode(), QGradient::ObjectMode);
    EXPECT_EQ(gradient.stops(), stops);

    // Drawn bottom-to-top over a bar: green at the foot, red at the head.
    QImage bar(4, 100, QImage::Format_ARGB32);
    // A new QImage has undefined content, so it is cleared before painting.
    bar.fill(Qt::transparent);
    QPainter painter(&bar);
    painter.fillRect(bar.rect(), gradient);
    // Painting has to be finished before the pixels are read.
    painter.end();
    // The centre of the lowest row lies at 0.005 of the way, so it is almost the pure first stop.
    EXPECT_NEAR(bar.pixelColor(2, 99).green(), 0x80, 3);
    EXPECT_LT(bar.pixelColor(2, 99).red(), 0x08);
    EXPECT_GT(bar.pixelColor(2, 0).red(), 0xF0);
    // The top row's centre lies at 0.995, still 5 percent of the way back to yellow. That leaves
    // about 0.05 * 255 = 13 of green, just under the limit of 16.
    EXPECT_LT(bar.pixelColor(2, 0).green(), 0x10);

    // Colours and positions are also offered as two lists that belong together by index, so their
    // lengths must match.
    EXPECT_EQ(ThemeColor::levelGradientColors().size(), 4);
    EXPECT_EQ(ThemeColor::levelGradientPositions(), (QList<qreal>{0.0, 0.8, 0.9, 1.0}));
}

// Goes through the asset table, so a name without a colour in the bundle is caught here.
TEST(ThemeColor, EveryThemeAccessorReadsItsBundleAsset) {
    const QList<ThemeColor::Asset> assets = ThemeColor::assets();
    ASSERT_EQ(assets.size(), 18);
    QSet<QString> names;
    for (const ThemeColor::Asset& asset : assets) {
        SCOPED_TRACE(asset.accessor);
        // A set drops repeats, so two accessors sharing one asset name would leave fewer than 18
        // names at the end.
        names.insert(QLatin1String(asset.name));
        const std::optional<QColor> stored = LumoUICommon::namedColor(QLatin1String(asset.name));
        // Must stop here when the colour is missing, because the optional is dereferenced next.
        ASSERT_TRUE(stored.has_value()) << "missing from Colors.json: " << asset.name;
        EXPECT_EQ(ThemeColor::theme(QLatin1String(asset.name)), *stored);
        // Read twice: two equal values.
        EXPECT_EQ(ThemeColor::theme(QLatin1String(asset.name)), ThemeColor::theme(QLatin1String(asset.name)));
    }
    EXPECT_EQ(names.size(), 18);
    EXPECT_EQ(ThemeColor::themeFill1(), LumoUICommon::color(QStringLiteral("lumo_color_fill_1")));
    EXPECT_EQ(ThemeColor::themeBlue3(), LumoUICommon::color(QStringLiteral("lumo_color_blue_3")));
    // 60 percent of 255 is 153, which is 0x99.
    EXPECT_EQ(ThemeColor::themeBlack60().alpha(), 0x99);
    // An unknown name gives a fully transparent colour instead of an error.
    EXPECT_EQ(ThemeColor::theme(QStringLiteral("lumo_color_missing")).alpha(), 0);
}

}  // namespace
}  // namespace lumo
