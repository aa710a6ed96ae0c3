#pragma once

#include "preview/Devices.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

class QQmlComponent;

namespace lumo {

// Light or dark appearance of a preview.
enum class PreviewColorScheme {
    light,
    dark,
};

// One preview of a view: the device it is laid out for (none: the reference
// screen, 390 x 844), the name it is shown under, and the colour scheme it is
// shown in (none: the application's own palette). `id` tells previews of one
// list apart: the device's raw value, the scheme's name, or both.
struct PreviewConfiguration {
    std::optional<Devices> device;
    QString displayName;
    std::optional<PreviewColorScheme> colorScheme;
    QString id;

    bool operator==(const PreviewConfiguration&) const = default;
};

// The design-time preview helpers: lists of preview configurations built the
// way a view is previewed on named devices and colour schemes, and render(),
// which lays a view out for one configuration and draws it. Tests use them to
// check a screen on each device size and scheme.
class ViewPreview {
public:
    // One preview on that device, shown under the device's raw value.
    static QList<PreviewConfiguration> preview(Devices device);
    // One preview per device, in the list's order.
    static QList<PreviewConfiguration> preview(const QList<Devices>& devices);
    // iPhone 14 Pro and iPad mini.
    static QList<PreviewConfiguration> previewDefaultDevices();
    // Each of `previews` once per colour scheme, light first: scheme by scheme.
    static QList<PreviewConfiguration> previewColorSchemes(
        const QList<PreviewConfiguration>& previews = {PreviewConfiguration{}});
    // All three devices in both schemes.
    static QList<PreviewConfiguration> previewAllDevicesAndSchemes();

    static QString schemeName(PreviewColorScheme scheme);
    // The window background and text colours of a scheme.
    static QColor backgroundColor(PreviewColorScheme scheme);
    static QColor textColor(PreviewColorScheme scheme);
    // The screen a configuration lays out for, in points.
    static QSizeF screenSize(const PreviewConfiguration& configuration);

    // Makes the component's root item in a window of the configuration's
    // screen size, whose palette follows its colour scheme (a root item with
    // a `colorScheme` property also gets the scheme's name), shows it and
    // draws it at one pixel per point. A null image when the component has
    // errors or its root is not an item.
    static QImage render(QQmlComponent& component, const PreviewConfiguration& configuration);
};

}  // namespace lumo
