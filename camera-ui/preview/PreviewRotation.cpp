/*
 * Holds the rules for how far the preview turns and where a tap lands on it;
 * degreesForRunningDevice() looks the device up and leaves the choice to degrees().
 */
#include "preview/PreviewRotation.h"

#include "compatibility/CameraCompatibility.h"
#include "device/Device.h"
#include "screen/CameraScreenLayout.h"

#include <algorithm>

namespace lumo {

double PreviewRotation::degrees(bool iPad, bool isAwkwardMode, const QString& machineIdentifier,
                                bool isPerfectModel) {
    // Tested before the tablet rule, so it wins: a listed phone gives -90 in this mode and 90
    // outside it.
    if (isAwkwardMode && !isPerfectModel && CameraScreenLayout::isDiagonalPreviewModel(machineIdentifier))
        return -90;
    return iPad ? 0 : 90;
}

double PreviewRotation::degreesForRunningDevice(bool iPad, bool isAwkwardMode) {
    const auto model = Device::deviceModel();
    bool perfect = false;
    if (model) {
        const auto& perfectModels = CameraCompatibility::perfectDeviceModels();
        perfect = std::find(perfectModels.begin(), perfectModels.end(), *model) != perfectModels.end();
    }
    // An unknown model is never one of the diagonal ones.
    return degrees(iPad, isAwkwardMode, model ? Device::machineIdentifier() : QString(), perfect);
}

std::optional<QPointF> PreviewRotation::devicePoint(QPointF location, QSizeF size) {
    if (size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    // Not clamped: (50, 100) in 200 by 400 gives (0.25, 0.25), while a tap outside the item goes
    // below 0 or above 1.
    return QPointF(location.x() / size.width(), location.y() / size.height());
}

}  // namespace lumo
