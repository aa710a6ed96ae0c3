/*
 * Computes the camera screen's numbers from the values passed in and stores nothing, so equal
 * input gives equal results. previewFrame() takes the preview's shape from previewAspectIsRatio()
 * and fits it into the room left by the bars. blurPasses() splits a blur in two and builds both
 * parts with gaussianKernel().
 */
#include "screen/CameraScreenLayout.h"

#include "shared/ControlAngle.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace lumo {

double CameraScreenLayout::blurRadius(const State& state) {
    // 2D and the diagonal-lens mode are exempt from the orientation check. rotateHintOpacity()
    // tests the same condition, so change both together or the hint and the blur will disagree.
    const bool heldWrong = !state.is2D && !state.isAwkwardMode && !state.isCorrectOrientation;
    return state.isUpdatingSettings || heldWrong ? kBlurRadius : 0;
}

double CameraScreenLayout::rotateHintOpacity(const State& state) {
    return !state.isCorrectOrientation && !state.isAwkwardMode && !state.is2D ? 1 : 0;
}

double CameraScreenLayout::previewAspect(const State& state) {
    const double ratio = state.previewRatio > 0 ? state.previewRatio : 1;
    if (state.iPad && isLandscape(state.orientation))
        return ratio;
    return 1 / ratio;
}

bool CameraScreenLayout::previewAspectIsRatio(const State& state) {
    return state.iPad && isLandscape(state.orientation);
}

QRectF CameraScreenLayout::previewFrame(const State& state, double ratio, QSizeF screen, double controlsTop) {
    // Written as a negation so that NaN is caught along with zero and negative ratios, which would
    // spoil the divisions below.
    if (!(ratio > 0) || !std::isfinite(ratio))
        ratio = 1;
    const double aspect = previewAspectIsRatio(state) ? ratio : 1 / ratio;
    QRectF area(QPointF(0, 0), screen);
    if (!state.iPad) {
        area.setTop(kTopBarHeight);
        if (state.isAwkwardMode)
            area.setBottom(area.bottom() - kAwkwardBottomSpacer);
        // The bar can only shorten the area; the default of infinity leaves the bottom where it
        // is.
        if (!std::isnan(controlsTop))
            area.setBottom(std::min(area.bottom(), controlsTop));
    }
    if (area.width() <= 0 || area.height() <= 0)
        return QRectF(area.topLeft(), QSizeF(0, 0));
    // The tighter side decides. On a 390 by 844 phone with ratio 4:3 the aspect is 0.75 and the
    // area 800 high, so the frame is 390 by 520. With controlsTop at 500 only 456 remain: the
    // frame becomes 342 by 456, inset 24 on the left.
    const double width = std::min(area.width(), area.height() * aspect);
    const double height = width / aspect;
    const double x = area.left() + (area.width() - width) / 2;
    const bool centred = state.iPad || state.isAwkwardMode;
    const double y = centred ? area.top() + (area.height() - height) / 2 : area.top();
    return QRectF(x, y, width, height);
}

CameraScreenLayout::Kernel CameraScreenLayout::gaussianKernel(double radius) {
    Kernel kernel;
    if (!(radius > 0) || !std::isfinite(radius))
        return kernel;
    kernel.deviation = radius;
    // The effects' own deviation for a kernel radius r is (r + 1) / 3.3333:
    // this radius gives the wanted one whether it is set or implied.
    kernel.radius = std::max(0.0, radius * 3.3333 - 1);
    // An odd count: the centre and as many samples on each side.
    const int side = int(std::min(std::ceil(kernel.radius), 15.0));
    // Radius 3 gives a kernel radius of about 9 and 19 samples; radius 30 gives about 99, which
    // the cap of 15 a side holds to 31 samples.
    kernel.samples = 2 * side + 1;
    return kernel;
}

CameraScreenLayout::BlurPasses CameraScreenLayout::blurPasses(double radius) {
    if (!(radius > 0) || !std::isfinite(radius))
        return {};
    // For 30 the deviations are 6 and sqrt(900 - 36), about 29.4. The first must stay below the
    // whole radius, or the square root has no real result.
    const double first = radius / 5;
    return {gaussianKernel(first), gaussianKernel(std::sqrt(radius * radius - first * first))};
}

double CameraScreenLayout::levelLineOpacity(const State& state) {
    return state.isCorrectOrientation && !state.isAwkwardMode ? 1 : 0;
}

double CameraScreenLayout::countdownRotation(const State& state) {
    if (state.iPad)
        return 0;
    // Diagonal preview models take the complement: a lens angle of 30 turns the countdown by 60
    // there and by 30 on other phones.
    if (state.isAwkwardMode)
        return state.isDiagonalPreviewModel ? 90 - state.lensAngle : state.lensAngle;
    return orientationAngle(state.orientation);
}

int CameraScreenLayout::countdownInitialCount(CameraTimer timer) {
    switch (timer) {
    case CameraTimer::off:
        return 0;
    case CameraTimer::threeSeconds:
        return 3;
    case CameraTimer::tenSeconds:
        return 10;
    }
    // Reached only by a value outside the enumerators; without a default label the compiler can
    // warn when a new timer lacks a case.
    return 0;
}

double CameraScreenLayout::orientationAngle(DeviceOrientation orientation) {
    return ControlAngle::degrees(orientation);
}

bool CameraScreenLayout::isLandscape(DeviceOrientation orientation) {
    return orientation == DeviceOrientation::landscapeLeft || orientation == DeviceOrientation::landscapeRight;
}

bool CameraScreenLayout::showsPortraitReadout(const State& state) {
    const bool portrait = state.orientation == DeviceOrientation::portrait ||
                          state.orientation == DeviceOrientation::portraitUpsideDown;
    return !state.iPad && portrait && state.isRecording;
}

double CameraScreenLayout::sideReadoutOffset(DeviceOrientation orientation, double durationOffset) {
    // The two landscapes mirror each other: with a durationOffset of 40 this one gives -16 and the
    // other 16. Any other orientation takes the second sign.
    if (orientation == DeviceOrientation::landscapeLeft)
        return kSideReadoutInset - durationOffset;
    return durationOffset - kSideReadoutInset;
}

bool CameraScreenLayout::isDiagonalPreviewModel(const QString& machineIdentifier) {
    static const QStringList models{QStringLiteral("iPhone14,4"), QStringLiteral("iPhone14,5"),
                                    QStringLiteral("iPhone14,7"), QStringLiteral("iPhone14,8"),
                                    QStringLiteral("iPhone15,4"), QStringLiteral("iPhone15,5")};
    return models.contains(machineIdentifier);
}

}  // namespace lumo
