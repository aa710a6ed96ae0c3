// Preview devices and the preview helpers: the device list, the order and
// names of the previews, and a view drawn on each device size and scheme.

#include "preview/Devices.h"
#include "preview/ViewPreview.h"
#include "ui/support/QmlScreen.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>

namespace lumo {
namespace {

// Both directions are checked against the same text, so a name that is written one way and read
// another fails in its own row.
TEST(Devices, RawValuesRoundTripExactly) {
    const std::pair<Devices, const char*> rows[] = {
        {Devices::iPhone12mini, "iPhone 12 mini"}, {Devices::iPhone14Pro, "iPhone 14 Pro"}, {Devices::iPadmini, "iPad mini"}};
    for (const auto& [device, text] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(rawValue(device), QLatin1String(text));
        EXPECT_EQ(devicesFromRawValue(QLatin1String(text)), device);
    }
    // Near misses must not match: changed case, a trailing space, an empty string and a model that
    // is not in the list. The lookup therefore neither trims nor folds case, and answers with
    // nullopt instead of a fallback device.
    for (const char* other : {"iphone 12 mini", "IPAD MINI", "iPhone 14 Pro ", "", "iPhone 15"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(devicesFromRawValue(QLatin1String(other)), std::nullopt);
    }
    // The order counts as well as the content, since the list of all devices and schemes below
    // follows it.
    EXPECT_EQ(allDevices(), (QList<Devices>{Devices::iPhone12mini, Devices::iPhone14Pro, Devices::iPadmini}));
}

// Reducing the previews to their ids lets one comparison cover number, order and naming together.
QStringList ids(const QList<PreviewConfiguration>& previews) {
    QStringList list;
    for (const PreviewConfiguration& preview : previews) {
        list.append(preview.id);
    }
    return list;
}

TEST(ViewPreview, ListsInOrder) {
    const QList<PreviewConfiguration> one = ViewPreview::preview(Devices::iPadmini);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].device, Devices::iPadmini);
    EXPECT_EQ(one[0].displayName, u"iPad mini");
    // A preview made from a device alone leaves the scheme unset, so code that takes such a
    // preview must not dereference it.
    EXPECT_EQ(one[0].colorScheme, std::nullopt);

    EXPECT_EQ(ids(ViewPreview::previewDefaultDevices()), (QStringList{"iPhone 14 Pro", "iPad mini"}));
    // The caller's order is kept: iPad mini comes first here although it is last in allDevices().
    EXPECT_EQ(ids(ViewPreview::preview(QList<Devices>{Devices::iPadmini, Devices::iPhone12mini})),
              (QStringList{"iPad mini", "iPhone 12 mini"}));
    EXPECT_EQ(ids(ViewPreview::previewColorSchemes()), (QStringList{"light", "dark"}));
    // Schemes form the outer loop and devices the inner one. With three devices, index 4 is 1 * 3
    // + 1: the second scheme, dark, and the second device, iPhone 14 Pro.
    const QList<PreviewConfiguration> all = ViewPreview::previewAllDevicesAndSchemes();
    EXPECT_EQ(ids(all), (QStringList{"iPhone 12 mini/light", "iPhone 14 Pro/light", "iPad mini/light",
                                     "iPhone 12 mini/dark", "iPhone 14 Pro/dark", "iPad mini/dark"}));
    EXPECT_EQ(all[4].displayName, u"iPhone 14 Pro");
    EXPECT_EQ(all[4].colorScheme, PreviewColorScheme::dark);
}

TEST(ViewPreview, DrawsAViewOnEachDeviceAndScheme) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The root sets no size of its own, so its dimensions have to come from the rendering. The
    // background depends on the palette and the marker on the colorScheme property, so the two
    // pixels checked below test two separate ways the scheme reaches a view.
    component.setData(
        "import QtQuick\n"
        "Rectangle {\n"
        "    property string colorScheme\n"
        "    color: palette.window\n"
        "    Rectangle { width: 20; height: 20; anchors.right: parent.right; anchors.bottom: parent.bottom;\n"
        "                color: colorScheme === \"dark\" ? \"orange\" : \"purple\" }\n"
        "}\n",
        QUrl(QStringLiteral("qrc:/lumo-test/Preview.qml")));
    // A mistake in the QML text stops the test here with its own message, before any drawing is
    // tried.
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    for (const PreviewConfiguration& preview : ViewPreview::previewAllDevicesAndSchemes()) {
        SCOPED_TRACE(preview.id.toStdString());
        const QImage image = ViewPreview::render(component, preview);
        ASSERT_FALSE(image.isNull());
        // Both optionals can be dereferenced because the previews in this list carry a device and
        // a scheme.
        const QSize size = screenSize(*preview.device).toSize();
        EXPECT_EQ(image.size(), size);
        const PreviewColorScheme scheme = *preview.colorScheme;
        // Five pixels in from the top-left corner is plain background, far from the marker in the
        // opposite corner.
        EXPECT_TRUE(test::nearColor(image.pixelColor(5, 5), ViewPreview::backgroundColor(scheme)));
        // The corner marker sits at the device's own bottom-right corner.
        const QColor marker = scheme == PreviewColorScheme::dark ? QColor("orange") : QColor("purple");
        // The marker covers the last 20 pixels in both directions, so a point 5 from each edge
        // falls inside it. A view laid out smaller than the image would show something else there.
        EXPECT_TRUE(test::nearColor(image.pixelColor(size.width() - 5, size.height() - 5), marker));
    }
}

}  // namespace
}  // namespace lumo
