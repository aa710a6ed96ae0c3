#pragma once

#include "metrics/LayoutMetricTable.h"
#include "metrics/SafeAreaInsets.h"

#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace lumo {

// The screen-adaptive sizes of the layouts. Layouts are designed for a
// reference screen 390 x 844 points; on taller screens every designed size
// grows in proportion to the height (factor H / 844), on shorter ones it stays
// as designed. Every value reads the main screen (ScreenMetrics::mainScreen(),
// the window on the desktop) when it is read: nothing is cached.
class LayoutMetrics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr double referenceWidth = 390;
    static constexpr double referenceHeight = 844;
    static constexpr double aspectReferenceWidth = 390;
    static constexpr double aspectReferenceHeight = 764;
    static constexpr double minimumAspectRatio = 0.5104712041884817;  // 390 / 764
    // The orientation value (device and interface numbering alike) for which
    // the timeline estimate leaves out the safe area.
    static constexpr int kTimelineLandscapeOrientation = 3;

    struct ScaledSize {
        const char* name = nullptr;
        double base = 0;
        double (*value)() = nullptr;
    };

    using QObject::QObject;

    // --- The screen.
    Q_INVOKABLE static double screenHeight();
    Q_INVOKABLE static double screenWidth();
    // H / 844, raised to 1 when smaller (and 1 without a screen).
    Q_INVOKABLE static double scaleFactor();
    // W / H (0 without a screen).
    Q_INVOKABLE static double screenAspectRatio();
    // min(W, H) / 390.
    Q_INVOKABLE static double shortSideRatio();
    // W / H, but never below minimumAspectRatio nor above 1 (or `maximum`).
    Q_INVOKABLE static double clampedAspectRatio();
    Q_INVOKABLE static double clampedAspectRatio(double maximum);
    static double clampedAspectRatio(QSizeF screen, double maximum);

    // --- Scaling.
    static double scaled(int value) { return scaled(static_cast<double>(value)); }
    static double scaled(float value) { return scaled(static_cast<double>(value)); }
    Q_INVOKABLE static double scaled(double value);

    // --- The named sizes (LayoutMetricTable.h).
#define LUMO_SCALED_SIZE_ACCESSOR(name, base) \
    static double name() { return scaled(static_cast<double>(base)); }
    LUMO_SCALED_SIZES(LUMO_SCALED_SIZE_ACCESSOR)
#undef LUMO_SCALED_SIZE_ACCESSOR
    static QList<ScaledSize> scaledSizes();
    // For QML: a named size by its name; 0 for a name the table lacks.
    Q_INVOKABLE static double scaledSize(const QString& name);

    // --- Composite sizes (f is the scale factor).
    // 108 f + 12 f.
    static double size108Plus12();
    // 138 f and 42 f truncated toward zero (two members each).
    static double whole138();
    static double whole138b();
    static double whole42();
    static double whole42b();
    // whole138 + whole42 + 32 f + 66 f.
    static double stackedSum();
    // W - 72 f - 72 f.
    static double insetWidth();
    // Fixed, not scaled.
    static constexpr double fixed70 = 70;
    static constexpr double fixed1 = 1.0;
    // A process-wide value the layouts share: 0 at launch, changed only by
    // assignment.
    static double settableValue();
    static void setSettableValue(double value);
    // 19 f when x is zero, otherwise 0 (NaN included).
    static double zeroCompensation(double x);

    // --- The editing timeline's width: `size`'s width less the larger of the
    // first window's top and bottom safe-area insets when `orientation` is 3
    // (landscape), the width itself otherwise. Writes the console line
    // "屏幕尺寸:(w, h) 预估Timeline区域宽度为:result" in quotes. Without a
    // window: the width, and no line.
    static double estimatedTimelineWidth(int orientation, QSizeF size);
    // The same for a window with those insets (nothing: no window).
    static double estimatedTimelineWidth(int orientation, QSizeF size, std::optional<SafeAreaInsets> windowInsets);
};

}  // namespace lumo
