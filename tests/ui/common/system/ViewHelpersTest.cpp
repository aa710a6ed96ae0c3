// Window lookups and the view helpers that mean something in Qt Quick:
// window background, conditional content, snapshots, device rotation,
// safe-area insets, and the view-frame debug overlay.

#include "system/ApplicationWindows.h"
#include "system/DeviceRotationViewModifier.h"
#include "system/NotificationCenter.h"
#include "system/NotificationName.h"
#include "system/OrientationLock.h"
#include "ui/support/QmlScreen.h"
#include "support/QtPrinters.h"
#include "metrics/SafeAreaInsets.h"
#include "theme/ThemeColor.h"
#include "metrics/ScreenMetrics.h"
#include "debug/ViewSnapshot.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <optional>
#include <vector>

namespace lumo {
namespace {

// Exercises the window helpers against real Qt Quick windows: QML text is loaded into a test
// screen, items are looked up by object name, and properties are changed and read back. Several
// helpers keep process-wide state, such as the display size, the main screen override, the
// orientation provider and the orientation lock, so a test that changes one puts it back before it
// ends. Work that may finish on a later turn of the event loop, such as a snapshot, is awaited
// with waitFor; other results are read straight after the call.
TEST(ApplicationWindows, KeyWindowBackgroundAndDisplaySize) {
    // The display size is measured once and kept, whatever happens later.
    const QSizeF measured = ApplicationWindows::displayWindowSize();
    // A 1 by 2 screen is unlike a real display, so a second measurement would show up as a changed
    // size.
    ScreenMetrics::setMainScreenOverride(ScreenDescription{QSizeF(1, 2), 1});
    EXPECT_EQ(ApplicationWindows::displayWindowSize(), measured);
    ScreenMetrics::setMainScreenOverride(std::nullopt);
    // A screen may set it; it keeps what was set until set again.
    for (const QSizeF& size : {QSizeF(834, 1194), QSizeF(390, 844), measured}) {
        // The last size in the list is the measured one, so the loop leaves the process-wide value
        // as it found it.
        ApplicationWindows::setDisplayWindowSize(size);
        ScreenMetrics::setMainScreenOverride(ScreenDescription{QSizeF(3, 4), 1});
        EXPECT_EQ(ApplicationWindows::displayWindowSize(), size);
        ScreenMetrics::setMainScreenOverride(std::nullopt);
    }

    // Only meaningful while the process has no window at all; the guard skips it when one already
    // exists.
    if (!ApplicationWindows::firstWindow()) {
        ApplicationWindows::setRootViewBackgroundColor(Qt::red);  // no window: nothing happens
        EXPECT_EQ(ApplicationWindows::currentKeyWindow(), nullptr);
    }
    // Constructing the window is enough for the colour call to find it. It is never shown, which
    // is what keeps the key window lookup below at null.
    QQuickWindow window;
    window.setColor(Qt::black);
    ApplicationWindows::setRootViewBackgroundColor(QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(window.color(), QColor(0x12, 0x34, 0x56));
    // A window that is not shown is nobody's key window.
    EXPECT_EQ(ApplicationWindows::currentKeyWindow(), nullptr);
    // Without a key window the insets are the default value, and a window that exists but is not
    // shown gives the same.
    EXPECT_EQ(SafeAreaInsets::ofKeyWindow(), SafeAreaInsets{});
    EXPECT_EQ(SafeAreaInsets::ofWindow(&window), SafeAreaInsets{});
}

// The modifier is created on its own, outside the screen's item tree, so it has no parent item to
// lead it to a window. The colour is checked with no wait after create(), so it has to be applied
// while the object is being made.
TEST(ViewHelpers, WindowBackgroundModifierPaintsTheFirstWindowWhenMade) {
    test::QmlScreen screen("    Item { anchors.fill: parent }\n", QSize(200, 200));
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    QQmlComponent component(&screen.engine());
    component.setData("import Lumo.UI\nWindowBackgroundColorModifier { color: \"#336699\" }\n", QUrl(QStringLiteral("qrc:/lumo-test/Bg.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    // create() hands the object to the caller, so the unique_ptr owns it and the reset below
    // really destroys it.
    std::unique_ptr<QObject> modifier(component.create());
    ASSERT_NE(modifier, nullptr);
    EXPECT_EQ(screen.window()->color(), QColor(0x33, 0x66, 0x99));
    // The colour stays after the modifier goes.
    modifier.reset();
    EXPECT_EQ(screen.window()->color(), QColor(0x33, 0x66, 0x99));
}

// Drives both forms of the type: one with two branches, and one with only ifContent, which must
// yield no item while the condition is false.
TEST(ViewHelpers, ConditionalContentSwitchesBranchesAndIdentity) {
    test::QmlScreen screen(
        "    property bool flag: false\n"
        "    ConditionalContent {\n"
        "        objectName: \"conditional\"\n"
        "        condition: flag\n"
        "        ifContent: Rectangle { objectName: \"ifBranch\"; width: 10; height: 10; property int taps: 0 }\n"
        "        elseContent: Rectangle { objectName: \"elseBranch\"; width: 20; height: 20 }\n"
        "    }\n"
        "    ConditionalContent { objectName: \"onlyIf\"; condition: flag; ifContent: Item { objectName: \"onlyIfItem\" } }\n",
        QSize(200, 200));
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    EXPECT_NE(screen.find(QStringLiteral("elseBranch")), nullptr);
    EXPECT_EQ(screen.find(QStringLiteral("ifBranch")), nullptr);
    EXPECT_EQ(screen.find(QStringLiteral("onlyIfItem")), nullptr);

    // The flag is declared at the top of the QML body and so lives on the window object. Setting
    // it switches both ConditionalContent items, and the lookups follow without a waitFor.
    screen.window()->setProperty("flag", true);
    QQuickItem* first = screen.find(QStringLiteral("ifBranch"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(screen.find(QStringLiteral("elseBranch")), nullptr);
    EXPECT_NE(screen.find(QStringLiteral("onlyIfItem")), nullptr);
    // Marks this instance, so that a kept item can be told from a newly made one.
    first->setProperty("taps", 3);

    // Back and forth: a new item, its state starts afresh.
    screen.window()->setProperty("flag", false);
    // The branch item found earlier may be gone once the flag has been false, so the old pointer
    // must not be used from here on.
    screen.window()->setProperty("flag", true);
    QQuickItem* second = screen.find(QStringLiteral("ifBranch"));
    ASSERT_NE(second, nullptr);
    // The counter is compared rather than the two pointers, because a new item may be given the
    // address of the old one. A kept item would still say 3.
    EXPECT_EQ(second->property("taps").toInt(), 0);
}

// Covers a card that can be drawn, an item without a window and a null item.
TEST(ViewHelpers, SnapshotDrawsTheItemOrGivesAnEmptyImage) {
    // The card is red for x from 0 to 20 and blue from 20 to 40. It sits at (10, 10), so a grab
    // taken from the window's origin would miss it at the first sample point, (5, 15).
    test::QmlScreen screen(
        "    Rectangle { objectName: \"card\"; x: 10; y: 10; width: 40; height: 30; color: \"#FF0000\"\n"
        "        Rectangle { x: 20; width: 20; height: 30; color: \"#0000FF\" } }\n",
        QSize(200, 200));
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    std::optional<QImage> image;
    // The callback writes to a local through a reference, so the test has to wait for it before
    // the local goes out of scope.
    ViewSnapshot::snapshot(screen.find(QStringLiteral("card")), [&image](const QImage& grabbed) { image = grabbed; });
    EXPECT_FALSE(image.has_value()) << "the completion never runs inside the call";
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return image.has_value(); }));
    ASSERT_FALSE(image->isNull());
    const double scale = screen.window()->effectiveDevicePixelRatio();
    EXPECT_EQ(image->devicePixelRatio(), scale);
    EXPECT_EQ(image->deviceIndependentSize(), QSizeF(40, 30));
    const QImage pixels = image->convertToFormat(QImage::Format_ARGB32);
    // Sample points are in item units and the image is in device pixels: at a scale of 2 the image
    // is 80 by 60 and (5, 15) becomes pixel (10, 30). The tolerance of 4 leaves room for rounding
    // in the renderer.
    EXPECT_TRUE(test::nearColor(pixels.pixelColor(int(5 * scale), int(15 * scale)), QColor(255, 0, 0), 4));
    EXPECT_TRUE(test::nearColor(pixels.pixelColor(int(35 * scale), int(15 * scale)), QColor(0, 0, 255), 4));

    std::optional<QImage> empty;
    // This item has a proper size but belongs to no window, so the missing window is the one
    // reason for the empty result.
    QQuickItem orphan;
    orphan.setSize(QSizeF(10, 10));
    ViewSnapshot::snapshot(&orphan, [&empty](const QImage& grabbed) { empty = grabbed; });
    // Only shows that a null item is accepted; nothing is claimed about its callback.
    ViewSnapshot::snapshot(nullptr, [](const QImage&) {});
    // The optional tells a callback that ran with a null image from one that never ran.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return empty.has_value(); }));
    EXPECT_TRUE(empty->isNull());
}

// The notification carries no orientation, so the modifier has to ask the provider each time one
// arrives. Changing the provider between two posts proves that the answer is not cached.
TEST(ViewHelpers, DeviceRotationReportsTheCurrentOrientation) {
    DeviceRotationViewModifier::setOrientationProvider([] { return DeviceOrientation::landscapeLeft; });
    std::vector<DeviceOrientation> seen;
    DeviceRotationViewModifier modifier([&seen](DeviceOrientation orientation) { seen.push_back(orientation); });
    QSignalSpy rotated(&modifier, &DeviceRotationViewModifier::rotated);
    NotificationCenter::defaultCenter().post(QLatin1String(NotificationName::deviceOrientationDidChange));
    DeviceRotationViewModifier::setOrientationProvider([] { return DeviceOrientation::portraitUpsideDown; });
    // A post with a sender must count as well, so the modifier may not filter on it.
    NotificationCenter::defaultCenter().post(QLatin1String(NotificationName::deviceOrientationDidChange), QStringLiteral("any sender"));
    // An unrelated name must add nothing, which is why two reports are expected from three posts.
    NotificationCenter::defaultCenter().post(QLatin1String(NotificationName::subtitleFocused));
    // Reset ahead of the checks, since a failing ASSERT leaves the test at once and would skip it.
    DeviceRotationViewModifier::setOrientationProvider({});
    EXPECT_EQ(seen, (std::vector<DeviceOrientation>{DeviceOrientation::landscapeLeft, DeviceOrientation::portraitUpsideDown}));
    ASSERT_EQ(rotated.count(), 2);
    // The signal's first argument is the orientation, readable as a number; portraitUpsideDown
    // arrives as 2.
    EXPECT_EQ(rotated.at(1).at(0).toInt(), 2);

    EXPECT_EQ(DeviceRotationViewModifier::orientationOf(Qt::PortraitOrientation), DeviceOrientation::portrait);
    EXPECT_EQ(DeviceRotationViewModifier::orientationOf(Qt::InvertedLandscapeOrientation), DeviceOrientation::landscapeRight);
    // PrimaryOrientation names no actual direction, so it maps to unknown.
    EXPECT_EQ(DeviceRotationViewModifier::orientationOf(Qt::PrimaryOrientation), DeviceOrientation::unknown);
}

// The expected text adds up the offsets of the ancestors: 20 + 5 = 25 across and 30 + 6 = 36 down,
// followed by the frame's own size, each with one decimal.
TEST(ViewHelpers, DebugViewFrameShowsTheFrameInWindowCoordinates) {
    test::QmlScreen screen(
        "    Item {\n"
        "        objectName: \"holder\"\n"
        "        x: 20; y: 30; width: 300; height: 200\n"
        "        DebugViewFrame {\n"
        "            objectName: \"framed\"\n"
        "            x: 5; y: 6; width: 100; height: 50\n"
        "            color: \"#00FF00\"\n"
        "            alignment: Qt.AlignTop | Qt.AlignLeft\n"
        "            Rectangle { anchors.fill: parent; color: \"#202020\" }\n"
        "        }\n"
        "    }\n",
        QSize(390, 844));
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    // This name is not in the QML above: the overlay gives it to its own text item.
    QQuickItem* text = screen.find(QStringLiteral("viewFrameText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("(25.0, 36.0, 100.0, 50.0)"));
    EXPECT_EQ(text->property("font").value<QFont>().pixelSize(), 8);
    EXPECT_LE(text->width(), 100);
    EXPECT_LE(text->height(), 50);
    EXPECT_DOUBLE_EQ(text->x(), 0);
    EXPECT_DOUBLE_EQ(text->y(), 0);

    // Moving an ancestor moves the frame: the text follows.
    screen.find(QStringLiteral("holder"))->setX(60);
    // Here the update is awaited, as the overlay may notice an ancestor's move later than the
    // call. The new x is 60 + 5 = 65.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return text->property("text").toString() == QStringLiteral("(65.0, 36.0, 100.0, 50.0)"); }));
    // Centred alignment puts the text in the middle.
    screen.find(QStringLiteral("framed"))->setProperty("alignment", int(Qt::AlignCenter));
    // A text 80 wide, for example, would start at (100 - 80) / 2 = 10.
    EXPECT_DOUBLE_EQ(text->x(), (100 - text->width()) / 2);
}

// One QML body touches the singletons and types together, so a missing registration makes the load
// fail at the first ASSERT. The property values then show that QML and C++ agree.
TEST(ViewHelpers, QmlSeesTheToolkitsSingletonsAndTypes) {
    // Has to be set before the screen loads, because Component.onCompleted calls lock while the
    // screen is being built.
    OrientationLock::setMask(OrientationLock::kPortrait);
    test::QmlScreen screen(
        "    property color bg: ThemeColor.themeBg2\n"
        "    property color hexColor: ThemeColor.fromHex(\"0x4081ff\")\n"
        "    property color level: ThemeColor.levelColor(0.85)\n"
        "    property int lockMask: OrientationLock.mask\n"
        "    property real size48: LayoutMetrics.scaledSize(\"size48\")\n"
        "    property bool pad: DeviceKind.isPad()\n"
        "    property string frameText: DebugDescription.rect(Qt.rect(0, 0, 390, 844))\n"
        "    property int posts: 0\n"
        "    Connections { target: NotificationCenter; function onPosted(name) { if (name === \"EscSubtitle\") posts++ } }\n"
        "    LumoTitleText { objectName: \"title\"; text: \"Title\" }\n"
        "    ReviewRequestModifier { appLaunchThreshold: 3 }\n"
        "    NetworkChangeModifier { }\n"
        "    DeviceRotationViewModifier { }\n"
        "    GradientFill { width: 10; height: 10; colors: ThemeColor.levelGradientColors; positions: ThemeColor.levelGradientPositions }\n"
        "    Component.onCompleted: { NotificationCenter.post(\"EscSubtitle\"); OrientationLock.lock(24, false) }\n",
        QSize(390, 844));
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    QQuickWindow* window = screen.window();
    EXPECT_EQ(window->property("bg").value<QColor>(), ThemeColor::themeBg2());
    EXPECT_EQ(window->property("hexColor").value<QColor>(), QColor(0x40, 0x81, 0xFF));
    // 0.85 lies between 0.8 and 0.9, the band of the level meter that is yellow.
    EXPECT_EQ(window->property("level").value<QColor>(), ThemeColor::fromHex(QStringLiteral("ffff04")));
    EXPECT_DOUBLE_EQ(window->property("size48").toDouble(), 48);
    EXPECT_FALSE(window->property("pad").toBool());
    EXPECT_EQ(window->property("frameText").toString(), QStringLiteral("(0.0, 0.0, 390.0, 844.0)"));
    // The handler counts one name only, and a single post must reach it exactly once.
    EXPECT_EQ(window->property("posts").toInt(), 1);
    // The QML singleton is the process's lock.
    EXPECT_EQ(OrientationLock::mask(), 24);
    EXPECT_EQ(OrientationLock::previousMask(), 2);
    // lockMask is a binding, so 24 here means it followed the lock call made in
    // Component.onCompleted.
    EXPECT_EQ(window->property("lockMask").toInt(), 24);
    const QFont titleFont = screen.find(QStringLiteral("title"))->property("font").value<QFont>();
    EXPECT_EQ(titleFont.pixelSize(), 24);
    EXPECT_EQ(titleFont.weight(), QFont::DemiBold);
    EXPECT_EQ(screen.find(QStringLiteral("title"))->property("color").value<QColor>(), ThemeColor::themeFill1());
    // The lock outlives the screen, so both masks are opened again for the tests that run later.
    OrientationLock::setMask(OrientationLock::kAll);
    OrientationLock::setPreviousMask(OrientationLock::kAll);
}

}  // namespace
}  // namespace lumo
