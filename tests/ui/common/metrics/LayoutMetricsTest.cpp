// Layout metrics over the main screen (set per case), the timeline width
// estimate with its console line, decimal texts and the debug number texts.

#include "system/ApplicationWindows.h"
#include "debug/DebugDescription.h"
#include "controls/DecimalText.h"
#include "metrics/LayoutMetrics.h"
#include "support/QtPrinters.h"
#include "metrics/ScreenMetrics.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>

#include <cmath>
#include <limits>
#include <map>

namespace lumo {
namespace {

// Checks the layout figures worked out from the main screen's size, the timeline width estimate
// with the line it writes to standard error, and the texts made for decimals and debug numbers.
// Tests on this fixture put a screen in place through a static override, and the LayoutMetrics
// functions then compute from whatever screen is set at that moment, so setScreen has to come
// before the reads. The override outlives a single test, which is why TearDown removes it. The
// decimal and debug text tests need no fixture, because all their input comes in as arguments.
class LayoutMetricsTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a screen set by one test can't leak into the next.
    void TearDown() override { ScreenMetrics::setMainScreenOverride(std::nullopt); }
    static void setScreen(double width, double height) {
        ScreenMetrics::setMainScreenOverride(ScreenDescription{QSizeF(width, height), 3.0});
    }
};

struct ScreenCase {
    const char* name;
    double width;
    double height;
    // The height over 844, but not below 1: 1266 / 844 = 1.5, while the heights 667 and 390 both
    // give 1.
    double factor;
    double aspect;
    // The aspect ratio held between 390 / 764 (about 0.51) and 1. The reference phone's 0.46 is
    // raised to the minimum, and landscape is lowered to 1.
    double clamped;
    // The smaller side over 390, whichever side that is: landscape 844 by 390 gives 1.
    double shortSide;
};

TEST_F(LayoutMetricsTest, ScreenValuesAndEveryScaledSize) {
    const ScreenCase screens[] = {
        {"reference phone", 390, 844, 1.0, 390.0 / 844, LayoutMetrics::minimumAspectRatio, 1.0},
        {"short phone", 375, 667, 1.0, 375.0 / 667, 375.0 / 667, 375.0 / 390},
        {"tall tablet", 834, 1266, 1.5, 834.0 / 1266, 834.0 / 1266, 834.0 / 390},
        {"tablet 3:4", 768, 1024, 1024.0 / 844, 0.75, 0.75, 768.0 / 390},
        {"landscape", 844, 390, 1.0, 844.0 / 390, 1.0, 1.0},
    };
    for (const ScreenCase& screen : screens) {
        SCOPED_TRACE(screen.name);
        setScreen(screen.width, screen.height);
        EXPECT_DOUBLE_EQ(LayoutMetrics::screenWidth(), screen.width);
        EXPECT_DOUBLE_EQ(LayoutMetrics::screenHeight(), screen.height);
        EXPECT_DOUBLE_EQ(LayoutMetrics::scaleFactor(), screen.factor);
        EXPECT_DOUBLE_EQ(LayoutMetrics::screenAspectRatio(), screen.aspect);
        EXPECT_DOUBLE_EQ(LayoutMetrics::clampedAspectRatio(), screen.clamped);
        EXPECT_DOUBLE_EQ(LayoutMetrics::shortSideRatio(), screen.shortSide);
        for (const LayoutMetrics::ScaledSize& size : LayoutMetrics::scaledSizes()) {
            SCOPED_TRACE(size.name);
            EXPECT_DOUBLE_EQ(size.value(), size.base * screen.factor);
            // The lookup by name must agree with the table entry's own function. An unknown name
            // gives 0, so a name that doesn't match its entry fails here.
            EXPECT_DOUBLE_EQ(LayoutMetrics::scaledSize(QLatin1String(size.name)), size.base * screen.factor);
        }
        const double f = screen.factor;
        EXPECT_DOUBLE_EQ(LayoutMetrics::size108Plus12(), 108 * f + 12 * f);
        EXPECT_DOUBLE_EQ(LayoutMetrics::whole138(), std::trunc(138 * f));
        EXPECT_DOUBLE_EQ(LayoutMetrics::whole138b(), std::trunc(138 * f));
        EXPECT_DOUBLE_EQ(LayoutMetrics::whole42(), std::trunc(42 * f));
        EXPECT_DOUBLE_EQ(LayoutMetrics::whole42b(), std::trunc(42 * f));
        // The two whole parts are truncated one by one before they are added. At the height 1024
        // they are 167 and 50, together 217, while truncating 180 f in one go would give 218.
        EXPECT_DOUBLE_EQ(LayoutMetrics::stackedSum(), std::trunc(138 * f) + std::trunc(42 * f) + 32 * f + 66 * f);
        EXPECT_DOUBLE_EQ(LayoutMetrics::insetWidth(), screen.width - 144 * f);
        EXPECT_DOUBLE_EQ(LayoutMetrics::zeroCompensation(0), 19 * f);
        // Negative zero compares equal to zero and gets the compensation. The comparison is exact,
        // so 1e-9 gets none, and neither does NaN, which equals nothing.
        EXPECT_DOUBLE_EQ(LayoutMetrics::zeroCompensation(-0.0), 19 * f);
        EXPECT_DOUBLE_EQ(LayoutMetrics::zeroCompensation(1e-9), 0);
        EXPECT_DOUBLE_EQ(LayoutMetrics::zeroCompensation(std::nan("")), 0);
        EXPECT_DOUBLE_EQ(LayoutMetrics::fixed70, 70);
        EXPECT_DOUBLE_EQ(LayoutMetrics::fixed1, 1);
    }
    // At the reference screen every size is its base; at 1266 the base 48 is 72.
    setScreen(834, 1266);
    EXPECT_DOUBLE_EQ(LayoutMetrics::size48(), 72);
    EXPECT_DOUBLE_EQ(LayoutMetrics::scaled(48), 72);
    EXPECT_DOUBLE_EQ(LayoutMetrics::scaled(0.5f), 0.75);
    EXPECT_DOUBLE_EQ(LayoutMetrics::scaled(0.5), 0.75);
}

TEST_F(LayoutMetricsTest, TableHoldsFortyEightSizesOverTwentyFiveBases) {
    // Maps each base to the number of table entries that use it; the counts add up to 48. A base
    // added to or dropped from the table has to be changed here as well.
    const std::map<double, int> expected{{0.5, 1}, {6, 1},  {8, 4},  {10, 1}, {12, 1}, {16, 1}, {18, 1},
                                         {19, 1},  {24, 3}, {28, 1}, {30, 3}, {32, 3}, {36, 1}, {42, 1},
                                         {44, 1},  {48, 4}, {50, 4}, {52, 1}, {54, 1}, {66, 1}, {68, 3},
                                         {72, 3},  {108, 3}, {266, 1}, {340, 3}};
    std::map<double, int> counted;
    for (const LayoutMetrics::ScaledSize& size : LayoutMetrics::scaledSizes())
        ++counted[size.base];
    EXPECT_EQ(LayoutMetrics::scaledSizes().size(), 48);
    // Comparing whole maps also catches a base that is in the table but not expected.
    EXPECT_EQ(counted, expected);
    EXPECT_EQ(LayoutMetrics::scaledSize(QStringLiteral("noSuchSize")), 0);
}

TEST_F(LayoutMetricsTest, WholeSizesTruncateTowardZero) {
    // f = 1.37: 138 f = 189.06 and 42 f = 57.54.
    setScreen(390, 844 * 1.37);
    EXPECT_DOUBLE_EQ(LayoutMetrics::whole138(), 189);
    // This value tells truncating from rounding: 57.54 would round to 58, whereas 189.06 gives 189
    // either way.
    EXPECT_DOUBLE_EQ(LayoutMetrics::whole42(), 57);
}

TEST_F(LayoutMetricsTest, ClampedAspectRatio) {
    struct Case {
        const char* name;
        QSizeF screen;
        // The upper bound is an argument, so landscape can keep its own ratio of about 2.16 when
        // the caller allows 3.
        double maximum;
        double expected;
    };
    const Case cases[] = {
        {"narrow phone takes the minimum", QSizeF(390, 844), 1.0, 0.5104712041884817},
        {"exactly the minimum", QSizeF(390, 764), 1.0, 0.5104712041884817},
        {"tablet", QSizeF(768, 1024), 1.0, 0.75},
        {"landscape capped at one", QSizeF(844, 390), 1.0, 1.0},
        {"landscape with a larger maximum", QSizeF(844, 390), 3.0, 844.0 / 390},
        {"landscape above a maximum of two", QSizeF(844, 390), 2.0, 2.0},
        {"maximum below the ratio", QSizeF(768, 1024), 0.6, 0.6},
        {"no screen", QSizeF(0, 0), 1.0, 0.5104712041884817},
        {"no height", QSizeF(390, 0), 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Degenerate screens still give a usable ratio: 0 / 0 is not a number and ends at the
        // minimum, while 390 / 0 is infinite and is capped at the maximum.
        EXPECT_DOUBLE_EQ(LayoutMetrics::clampedAspectRatio(c.screen, c.maximum), c.expected);
    }
    setScreen(768, 1024);
    // This overload takes only the maximum and reads the ratio, here 0.75, from the screen set
    // just before.
    EXPECT_DOUBLE_EQ(LayoutMetrics::clampedAspectRatio(0.7), 0.7);
    EXPECT_DOUBLE_EQ(LayoutMetrics::minimumAspectRatio, 390.0 / 764.0);
}

TEST_F(LayoutMetricsTest, SettableValueKeepsWhatWasAssigned) {
    EXPECT_DOUBLE_EQ(LayoutMetrics::settableValue(), 0);
    LayoutMetrics::setSettableValue(12.5);
    EXPECT_DOUBLE_EQ(LayoutMetrics::settableValue(), 12.5);
    // The value is static and TearDown resets only the screen, so the test puts back the 0 that
    // its first check expects when it is run again.
    LayoutMetrics::setSettableValue(0);
}

TEST_F(LayoutMetricsTest, TimelineWidthLeavesOutTheLandscapeSafeArea) {
    // The order is top, left, bottom, right, so 21 is the bottom inset.
    const SafeAreaInsets insets{0, 0, 21, 0};
    struct Case {
        const char* name;
        // Only the value 3 takes the insets into account; 1 and 4 keep the full width.
        int orientation;
        // Without a window the full width comes back and no line is written.
        std::optional<SafeAreaInsets> window;
        // The larger of the top and bottom insets is taken off once: 844 - 21 = 823, and with a
        // top inset of 47, 844 - 47 = 797.
        double expected;
        const char* line;
    };
    const Case cases[] = {
        {"landscape", 3, insets, 823, "\"屏幕尺寸:(844.0, 390.0) 预估Timeline区域宽度为:823.0\"\n"},
        {"landscape, top inset larger", 3, SafeAreaInsets{47, 0, 21, 0}, 797, "\"屏幕尺寸:(844.0, 390.0) 预估Timeline区域宽度为:797.0\"\n"},
        {"portrait", 1, insets, 844, "\"屏幕尺寸:(844.0, 390.0) 预估Timeline区域宽度为:844.0\"\n"},
        {"other landscape value", 4, insets, 844, "\"屏幕尺寸:(844.0, 390.0) 预估Timeline区域宽度为:844.0\"\n"},
        {"no window", 3, std::nullopt, 844, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        EXPECT_DOUBLE_EQ(LayoutMetrics::estimatedTimelineWidth(c.orientation, QSizeF(844, 390), c.window), c.expected);
        // Reading the captured text also ends the capture, which must happen before the next row
        // starts one. The quotes and the line break are part of the expected line.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
}

TEST_F(LayoutMetricsTest, TimelineWidthWithTheApplicationsWindow) {
    // Another window may already exist in the process, and then the case without a window can't be
    // checked.
    if (!ApplicationWindows::firstWindow()) {
        testing::internal::CaptureStderr();
        EXPECT_DOUBLE_EQ(LayoutMetrics::estimatedTimelineWidth(3, QSizeF(844, 390)), 844);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }

    // A desktop window has no safe area.
    QQuickWindow window;
    window.resize(844, 390);
    testing::internal::CaptureStderr();
    // The width passed in differs from the window's 844 on purpose: the estimate uses the
    // argument, and the window only supplies the insets.
    EXPECT_DOUBLE_EQ(LayoutMetrics::estimatedTimelineWidth(3, QSizeF(844.5, 390)), 844.5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\"屏幕尺寸:(844.5, 390.0) 预估Timeline区域宽度为:844.5\"\n");
}

TEST(DecimalText, FractionDigitsAndRoundingModes) {
    // Fixed locales keep the separators independent of the machine's settings.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    using Mode = DecimalRoundingMode;
    struct Case {
        const char* name;
        double value;
        int minimum;
        // The maximum wins over a larger minimum: 4 and 2 give two digits. Negative counts act as
        // 0.
        int maximum;
        Mode mode;
        QLocale locale;
        const char* text;
    };
    const Case cases[] = {
        {"pi to two", 3.14159, 1, 2, Mode::halfUp, english, "3.14"},
        {"minimum pads", 3.0, 2, 4, Mode::halfUp, english, "3.00"},
        {"trailing zeros dropped to the minimum", 3.1000, 0, 4, Mode::halfUp, english, "3.1"},
        {"half up ties away from zero", 2.5, 0, 0, Mode::halfUp, english, "3"},
        {"half up negative", -2.5, 0, 0, Mode::halfUp, english, "-3"},
        {"half down ties toward zero", 2.5, 0, 0, Mode::halfDown, english, "2"},
        {"half down above the tie", 2.51, 0, 0, Mode::halfDown, english, "3"},
        {"half even down", 2.5, 0, 0, Mode::halfEven, english, "2"},
        {"half even up", 3.5, 0, 0, Mode::halfEven, english, "4"},
        {"decimal digits, not binary", 2.675, 0, 2, Mode::halfUp, english, "2.68"},
        {"ceiling", 1.21, 0, 1, Mode::ceiling, english, "1.3"},
        {"ceiling negative", -1.29, 0, 1, Mode::ceiling, english, "-1.2"},
        {"floor", 1.29, 0, 1, Mode::floor, english, "1.2"},
        {"floor negative", -1.21, 0, 1, Mode::floor, english, "-1.3"},
        {"down", -1.29, 0, 1, Mode::down, english, "-1.2"},
        {"up", 1.21, 0, 1, Mode::up, english, "1.3"},
        {"carry into the integer", 9.996, 0, 2, Mode::halfUp, english, "10"},
        {"carry adds a digit", 999.95, 1, 1, Mode::halfUp, english, "1,000.0"},
        {"grouping", 1234567.891, 0, 2, Mode::halfEven, english, "1,234,567.89"},
        {"German separators", 1234.5, 2, 2, Mode::halfUp, german, "1.234,50"},
        {"small value", 0.000123, 0, 5, Mode::halfUp, english, "0.00012"},
        {"rounds to zero without a sign", -0.001, 0, 2, Mode::halfUp, english, "0"},
        {"maximum below minimum", 3.14159, 4, 2, Mode::halfUp, english, "3.14"},
        {"negative counts", 3.6, -1, -1, Mode::halfUp, english, "4"},
        {"zero", 0.0, 1, 3, Mode::halfUp, english, "0.0"},
        {"large", 1e20, 0, 0, Mode::halfUp, english, "100,000,000,000,000,000,000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rounding works on the shortest decimal digits, not on the stored binary value: 2.675 is
        // stored slightly lower, yet gives 2.68. The value 1e20 is beyond 64-bit integers, so the
        // digits can't pass through one.
        EXPECT_EQ(DecimalText::text(c.value, c.minimum, c.maximum, c.mode, c.locale), QString::fromUtf8(c.text));
    }
    // Only some text is required for NaN; its wording is left open.
    EXPECT_FALSE(DecimalText::text(std::nan(""), 0, 2, Mode::halfUp, english).isEmpty());
}

TEST(DebugDescription, NumbersSizesAndRectangles) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {390, "390.0"},     {844.5, "844.5"},         {72.5, "72.5"},       {0, "0.0"},
        {-0.0, "-0.0"},     {-3, "-3.0"},             {0.1, "0.1"},         {1.0 / 3, "0.3333333333333333"},
        {0.0001, "0.0001"}, {0.00001, "1e-05"},       {1e16, "1e+16"},      {123456789012345680.0, "1.2345678901234568e+17"},
        {9007199254740991.0, "9007199254740991.0"},    {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"}, {std::nan(""), "nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The text is the shortest that reads back as the same value, with .0 added to whole
        // numbers. Exponents appear at 0.00001 and at 1e16, while 9007199254740991 is still
        // written out. Unlike DecimalText, negative zero keeps its sign.
        EXPECT_EQ(DebugDescription::number(c.value), QLatin1String(c.text));
    }
    EXPECT_EQ(DebugDescription::size(QSizeF(844, 390)), QStringLiteral("(844.0, 390.0)"));
    // The order is x, y, width, height.
    EXPECT_EQ(DebugDescription::rect(QRectF(0, 0, 390, 844)), QStringLiteral("(0.0, 0.0, 390.0, 844.0)"));
    EXPECT_EQ(DebugDescription::rect(QRectF(10.5, -4, 0.25, 1)), QStringLiteral("(10.5, -4.0, 0.25, 1.0)"));
}

}  // namespace
}  // namespace lumo
