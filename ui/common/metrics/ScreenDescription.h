#pragma once

#include <QSizeF>

namespace lumo {

// The device screen as the layout code sees it: its logical size in points
// (in the interface's current orientation) and its pixels per point. On the
// desktop the application's window plays the device screen.
struct ScreenDescription {
    QSizeF size;
    double scale = 1.0;

    bool operator==(const ScreenDescription&) const = default;
};

}  // namespace lumo
