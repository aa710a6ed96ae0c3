/*
 * Turns the size of the main screen into layout numbers: a factor taken from the height, aspect
 * ratios, the table's scaled sizes and an estimate of the timeline width. The size comes from
 * ScreenMetrics and passes through the factor into the scaled values. It is asked for again at
 * each read, so values taken before and after a resize can differ. Apart from one settable number,
 * no state is kept here.
 */
#include "metrics/LayoutMetrics.h"

#include "system/ApplicationWindows.h"
#include "debug/DebugDescription.h"
#include "metrics/ScreenMetrics.h"

#include "media/Log.h"

#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace lumo {
namespace {

double g_settableValue = 0;

QSizeF screenSize() {
    return ScreenMetrics::mainScreen().size;
}

}  // namespace

double LayoutMetrics::screenHeight() {
    return screenSize().height();
}

double LayoutMetrics::screenWidth() {
    return screenSize().width();
}

double LayoutMetrics::scaleFactor() {
    return ScreenMetrics::factor(screenHeight());
}

double LayoutMetrics::screenAspectRatio() {
    const QSizeF size = screenSize();
    return size.height() > 0 ? size.width() / size.height() : 0.0;
}

double LayoutMetrics::shortSideRatio() {
    const QSizeF size = screenSize();
    return std::min(size.width(), size.height()) / referenceWidth;
}

double LayoutMetrics::clampedAspectRatio(QSizeF screen, double maximum) {
    const double ratio = screen.width() / screen.height();
    // A ratio that is not a number fails the comparison and takes the minimum.
    if (!(ratio > minimumAspectRatio))
        return minimumAspectRatio;
    // A 430 x 932 screen has a ratio of about 0.461 and has already returned the minimum; 820 x
    // 1180 gives about 0.695 and passes unchanged when the maximum is 1.
    return std::min(ratio, maximum);
}

double LayoutMetrics::clampedAspectRatio() {
    return clampedAspectRatio(screenSize(), 1.0);
}

double LayoutMetrics::clampedAspectRatio(double maximum) {
    return clampedAspectRatio(screenSize(), maximum);
}

double LayoutMetrics::scaled(double value) {
    return value * scaleFactor();
}

QList<LayoutMetrics::ScaledSize> LayoutMetrics::scaledSizes() {
// Name, base and accessor come from the same table row, so a new row appears here without another
// edit. The entry holds the accessor's address and not its result: the screen is read when value()
// is called.
#define LUMO_SCALED_SIZE_ENTRY(name, base) ScaledSize{#name, static_cast<double>(base), &LayoutMetrics::name},
    return {LUMO_SCALED_SIZES(LUMO_SCALED_SIZE_ENTRY)};
#undef LUMO_SCALED_SIZE_ENTRY
}

double LayoutMetrics::scaledSize(const QString& name) {
    for (const ScaledSize& size : scaledSizes()) {
        if (name == QLatin1String(size.name))
            return size.value();
    }
    return 0.0;
}

double LayoutMetrics::size108Plus12() {
    // Read once, so both terms use the same screen height.
    const double f = scaleFactor();
    return 108 * f + 12 * f;
}

double LayoutMetrics::whole138() {
    // Only the scaled product loses its fraction: at height 932 the factor is about 1.1043, and
    // 152.39 becomes 152.
    return std::trunc(138 * scaleFactor());
}

double LayoutMetrics::whole138b() {
    return whole138();
}

double LayoutMetrics::whole42() {
    return std::trunc(42 * scaleFactor());
}

double LayoutMetrics::whole42b() {
    return whole42();
}

double LayoutMetrics::stackedSum() {
    const double f = scaleFactor();
    // At height 932 this is 152 + 46 + 35.34 + 72.88, about 306.22: the first two terms are whole
    // numbers, the others keep their fractions.
    return whole138() + whole42() + 32 * f + 66 * f;
}

double LayoutMetrics::insetWidth() {
    const double f = scaleFactor();
    return screenWidth() - 72 * f - 72 * f;
}

double LayoutMetrics::settableValue() {
    return g_settableValue;
}

void LayoutMetrics::setSettableValue(double value) {
    g_settableValue = value;
}

double LayoutMetrics::zeroCompensation(double x) {
    return x == 0 ? 19 * scaleFactor() : 0.0;
}

double LayoutMetrics::estimatedTimelineWidth(int orientation, QSizeF size) {
    // Left empty when there is no window, which differs from a window with zero insets: only the
    // latter reaches the log line.
    std::optional<SafeAreaInsets> insets;
    if (QQuickWindow* window = ApplicationWindows::firstWindow())
        insets = SafeAreaInsets::ofWindow(window);
    return estimatedTimelineWidth(orientation, size, insets);
}

double LayoutMetrics::estimatedTimelineWidth(int orientation, QSizeF size, std::optional<SafeAreaInsets> windowInsets) {
    if (!windowInsets)
        return size.width();
    // With orientation 3, width 844 and insets of 47 and 34, the larger one is taken off and 797
    // remains; with another orientation the width stays 844.
    const double inset = orientation == kTimelineLandscapeOrientation ? std::max(windowInsets->top, windowInsets->bottom) : 0.0;
    const double result = size.width() - inset;
    logLine("\"屏幕尺寸:%s 预估Timeline区域宽度为:%s\"", qUtf8Printable(DebugDescription::size(size)),
            qUtf8Printable(DebugDescription::number(result)));
    return result;
}

}  // namespace lumo
