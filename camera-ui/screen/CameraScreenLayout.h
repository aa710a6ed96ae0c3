#pragma once

#include "metrics/DeviceOrientation.h"
#include "state/CameraTimer.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <limits>

namespace lumo {

// The decisions of the camera screen's arrangement that carry a number: the
// preview's blur and aspect, the rotate hint, the overlays' presence and
// opacity, the HDR contrast, the turns of the readouts and the countdown.
class CameraScreenLayout {
public:
    CameraScreenLayout() = delete;

    // What the arrangement reads of the camera state and the device.
    struct State {
        bool iPad = false;
        bool isUpdatingSettings = false;
        bool is2D = false;
        bool isAwkwardMode = false;
        bool isCorrectOrientation = false;
        bool isRecording = false;
        bool isCountingDown = false;
        bool isHDRActive = false;
        DeviceOrientation orientation = DeviceOrientation::portrait;
        double previewRatio = 4.0 / 3.0;
        bool gridOn = false;
        bool levelOn = false;
        bool canCaptureStereo = true;  // multi-camera support and some compatibility mode
        double lensAngle = 0;          // degrees, of the running device's diagonal pair
        bool isDiagonalPreviewModel = false;
    };

    static constexpr double kBlurRadius = 30;
    static constexpr double kHDRContrast = 2.0;
    static constexpr double kTopBarHeight = 44;
    static constexpr double kSideReadoutInset = 24;
    static constexpr double kLevelLineWidth = 198;
    static constexpr double kAwkwardBottomSpacer = 140;

    // 30 while updating or while 3D is held the wrong way; 0 otherwise.
    static double blurRadius(const State& state);
    static double hdrContrast(const State& state) { return state.isHDRActive ? kHDRContrast : 1.0; }
    static double rotateHintOpacity(const State& state);
    // Width over height of the preview's frame.
    static double previewAspect(const State& state);
    // Whether that aspect is the preview ratio itself (a tablet held in
    // landscape) rather than its inverse.
    static bool previewAspectIsRatio(const State& state);
    // Where the preview stands on a screen of `screen` points, for a preview
    // ratio `ratio` (which may be between two values while it animates): on a
    // phone below the top bar, at its top, or centred above a 140-point
    // spacer in the diagonal-lens mode; on a tablet centred on the screen.
    // On a phone it also ends above `controlsTop`, where the capture bar
    // begins: a screen made shorter (the window's notices above it) shrinks
    // the preview, keeping its ratio, rather than letting the shutter and the
    // library button cover the picture.
    static QRectF previewFrame(const State& state, double ratio, QSizeF screen,
                               double controlsTop = std::numeric_limits<double>::infinity());

    // A Gaussian blur or shadow whose radius is `radius` points, taken as the
    // Gaussian's standard deviation: the effect's kernel radius, its sample
    // count (at most 31, spread over the kernel) and the deviation.
    struct Kernel {
        double radius = 0;
        int samples = 1;
        double deviation = 0;
    };
    static Kernel gaussianKernel(double radius);
    // A wide blur in two passes whose deviations add up (in squares) to
    // `radius`: a narrow one first, so the wide one's spread-out samples
    // find no fine detail to alias (striped or busy scenes would shimmer).
    struct BlurPasses {
        Kernel first;
        Kernel second;
    };
    static BlurPasses blurPasses(double radius);
    static double placeholderOpacity(const State& state) { return state.canCaptureStereo ? 0 : 1; }
    static bool showsGrid(const State& state) { return state.gridOn && !state.isAwkwardMode; }
    static double gridOpacity(const State& state) { return state.is2D || state.isCorrectOrientation ? 1 : 0; }
    static bool showsLevelLine(const State& state) { return state.levelOn && !state.is2D; }
    static double levelLineOpacity(const State& state);
    static bool showsMask(const State& state) { return state.isAwkwardMode; }
    // Degrees the countdown turns.
    static double countdownRotation(const State& state);
    static int countdownInitialCount(CameraTimer timer);
    // Degrees a control or readout turns on a phone.
    static double orientationAngle(DeviceOrientation orientation);
    static bool isLandscape(DeviceOrientation orientation);
    static bool showsPortraitReadout(const State& state);
    static bool showsSideReadout(const State& state) { return !state.iPad && isLandscape(state.orientation); }
    // Horizontal offset of the side readout whose unrotated half-width is `durationOffset`.
    static double sideReadoutOffset(DeviceOrientation orientation, double durationOffset);
    // Settings bar, thumbnail picker: hidden (and not taking input) while recording or counting down.
    static bool showsSettingsBar(const State& state) { return !state.isRecording && !state.isCountingDown; }
    // The six models whose preview stands diagonally.
    static bool isDiagonalPreviewModel(const QString& machineIdentifier);
};

}  // namespace lumo
