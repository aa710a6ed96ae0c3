#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace lumo {

// How the camera preview stands on the screen: the landscape sensor image
// turned upright on a phone, left alone on a tablet, and turned the other
// way on the models whose lenses sit diagonally while that pair is in use.
// A tap becomes a focus point as a fraction of the preview's own size.
class PreviewRotation {
public:
    PreviewRotation() = delete;

    // Degrees the preview item turns. `isPerfectModel` is whether the model
    // is among those with a perfect pair (never turned the other way).
    static double degrees(bool iPad, bool isAwkwardMode, const QString& machineIdentifier, bool isPerfectModel);
    // The running device's turn for the camera state.
    static double degreesForRunningDevice(bool iPad, bool isAwkwardMode);

    // The tap as a fraction of the item's unturned size; nothing for an empty item.
    static std::optional<QPointF> devicePoint(QPointF location, QSizeF size);
};

}  // namespace lumo
