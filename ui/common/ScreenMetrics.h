#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The common library's fixed sizes (sheet widths, row heights, radii, gaps)
// and font presets grow with the screen: they are multiplied by the factor
// max(1, H / 844), H being the screen height in points. On the desktop the
// application's window plays the device screen, so H is its height.
class ScreenMetrics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr double kReferenceHeight = 844.0;

    using QObject::QObject;

    // max(1, height / 844); 1 for a height that is not a positive number.
    Q_INVOKABLE static double factor(double screenHeight);
    // The height of the application's first window, or of the primary screen
    // when there is no window yet; 0 without either.
    Q_INVOKABLE static double mainScreenHeight();
};

}  // namespace lumo
