#pragma once

#include "metrics/ScreenDescription.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumo {

// The common library's fixed sizes (sheet widths, row heights, radii, gaps)
// and font presets grow with the screen: they are multiplied by the factor
// max(1, H / 844), H being the screen height in points. On the desktop the
// application's window plays the device screen, so H is its height.
//
// The main screen can be replaced for the process (tests set sizes, a shell
// may emulate a device); nothing here caches it: every read asks again.
class ScreenMetrics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr double kReferenceHeight = 844.0;

    using QObject::QObject;

    // max(1, height / 844); 1 for a height that is not a positive number.
    Q_INVOKABLE static double factor(double screenHeight);
    // The height of mainScreen(); 0 without a screen.
    Q_INVOKABLE static double mainScreenHeight();

    // The override when one is set; otherwise the application's first window
    // (its size and device pixel ratio), or the primary screen when there is
    // no window yet; an empty size without either.
    static ScreenDescription mainScreen();
    // Replaces the main screen for the process; nothing restores the real one.
    static void setMainScreenOverride(std::optional<ScreenDescription> screen);
    static std::optional<ScreenDescription> mainScreenOverride();
};

}  // namespace lumo
