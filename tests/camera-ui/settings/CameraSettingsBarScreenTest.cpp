// The settings bar drawn on a phone (a black row 44 high) and a tablet (a
// column 60 wide) for several device profiles; taps reach the model through
// the drawn buttons, and a disabled group ignores them.

#include "camera-ui/support/CameraScreen.h"
#include "camera-ui/support/DeviceProfile.h"
#include "settings/SettingsModel.h"
#include "state/CameraInfoModel.h"
#include "transcoding/support/FrameWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QQmlExtensionPlugin>
#include <QTest>

// A statically linked QML plugin is registered only if something refers to it; without these
// imports the linker may drop it and the QML cannot find its types. The macros refer to global
// symbols, so they stay outside the namespaces.
Q_IMPORT_QML_PLUGIN(Lumo_CameraPlugin)
// The camera screen's library picker sheet.
Q_IMPORT_QML_PLUGIN(Lumo_MediaPlugin)

namespace lumo {
namespace {

// The QML that most tests here load. The test passes info in as an initial property, and updates
// counts the bar's signals where C++ can read it back. Tablet tests turn the text "tablet: false"
// into "tablet: true", so that spelling must stay as it is: a replace that finds nothing changes
// nothing, and the test would quietly run the phone layout.
const QByteArray kBar = QByteArray(R"(
    required property QtObject info
    property bool tablet: false
    property int updates: 0
    CameraSettingsBar {
        objectName: "bar"
        cameraInfo: info
        iPad: tablet
        width: tablet ? 60 : parent.width
        height: tablet ? parent.height : 44
        onUpdateCameraSettings: updates++
    }
)");

// Tells which setting buttons are on show. The result follows the fixed list of names below and
// not the positions on screen, so expected lists must use that order too. A name found on two
// shown items appears twice.
QStringList shownButtons(test::QmlScreen& screen) {
    QStringList shown;
    for (const char* name : {"timerButton", "stabilizationButton", "resolutionButton", "frameRateButton", "hdrButton"}) {
        for (QQuickItem* item : screen.findAll(QString::fromLatin1(name))) {
            // An item squeezed to zero width still reports itself visible, so the width is checked
            // as well.
            if (item->isVisible() && item->width() > 0)
                shown << QString::fromLatin1(name);
        }
    }
    return shown;
}

// Returns the first visible item of that name, or null if there is none, because one name may
// belong to several items. Qt's isVisible() takes hidden parents into account but not opacity, so
// a fully transparent button is still found.
QQuickItem* visibleNamed(test::QmlScreen& screen, const QString& name) {
    for (QQuickItem* item : screen.findAll(name)) {
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

TEST(CameraSettingsBarScreen, PhoneRowsForDeviceProfiles) {
    struct Case {
        const char* device;
        CameraMode mode;
        QStringList buttons;
    };
    // The same choices as the model test's table, now read from the drawn items: video on
    // iPhone11,2 is left with the resolution, and timelapse on iPhone13,2 has no frame rate.
    const Case cases[] = {
        {"iPhone16,2", CameraMode::video,
         {"stabilizationButton", "resolutionButton", "frameRateButton", "hdrButton"}},
        {"iPhone16,2", CameraMode::photo, {"timerButton"}},
        {"iPhone11,2", CameraMode::video, {"resolutionButton"}},
        {"iPhone13,2", CameraMode::timelapse, {"stabilizationButton", "resolutionButton", "hdrButton"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        test::DeviceProfile device(c.device);
        CameraInfoModel info{SettingsModel{}};
        info.setMode(c.mode);
        info.setRecordResolution(CameraResolution::res_4K);
        // The window is higher than the bar, so the height of 44 checked below is the bar's own
        // and not the window's.
        test::CameraScreen screen(kBar, QSize(390, 80), {{"info", QVariant::fromValue<QObject*>(&info)}});
        ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
        // The comma of the model identifier becomes an underscore in the image name, as in
        // iPhone16_2.
        const QImage image = screen.grab(QStringLiteral("settings-bar-phone-%1-%2")
                                             .arg(QString::fromLatin1(c.device).replace(',', '_'))
                                             .arg(cameraMode::rawValue(c.mode)));
        // Joined into one string, so a failure prints both lists in readable form.
        EXPECT_EQ(shownButtons(screen).join(",").toStdString(), c.buttons.join(",").toStdString());
        QQuickItem* bar = screen.find(QStringLiteral("bar"));
        EXPECT_EQ(test::QmlScreen::sceneRect(bar).height(), 44);
        // The bar is black but for its controls; the yellow 3D circle sits at the end.
        EXPECT_GT(test::countPixels(image, QRect(330, 0, 60, 44), QColor(Qt::yellow), 30), 300);
        QQuickItem* back = visibleNamed(screen, QStringLiteral("cameraBack"));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->property("accessibleName").toString(), "Camera Back");
        // Back has to start within the leftmost 60 of the 390 wide row, at the other end from the
        // toggle.
        EXPECT_LT(test::QmlScreen::sceneRect(back).left(), 60);
    }
}

// The same tap on two devices: iPhone16,2 has its group enabled, iPhone11,2 has it disabled. The
// button is drawn on both, so the second run shows that it is the tap that gets ignored.
TEST(CameraSettingsBarScreen, TapsGoThroughUnlessTheGroupIsDisabled) {
    for (const char* identifier : {"iPhone16,2", "iPhone11,2"}) {
        SCOPED_TRACE(identifier);
        const bool disabled = QByteArray(identifier) == "iPhone11,2";
        test::DeviceProfile device(identifier);
        CameraInfoModel info{SettingsModel{}};
        info.setMode(CameraMode::video);
        // Starting at 1080p30 gives the tap one plain outcome, a change to 4K with no other
        // setting to correct.
        info.setRecordResolution(CameraResolution::res_1080);
        info.setFps(CameraFPS::fps_30);
        test::CameraScreen screen(kBar, QSize(390, 80), {{"info", QVariant::fromValue<QObject*>(&info)}});
        ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
        screen.grab(QStringLiteral("settings-bar-taps-%1").arg(QString::fromLatin1(identifier).replace(',', '_')));
        QQuickItem* resolution = visibleNamed(screen, QStringLiteral("resolutionButton"));
        ASSERT_NE(resolution, nullptr);
        EXPECT_EQ(resolution->property("text").toString(), "HD");
        screen.click(resolution);
        EXPECT_EQ(info.recordResolution(), disabled ? CameraResolution::res_1080 : CameraResolution::res_4K);
        // Counted by the QML handler, so this also shows that the model's signal gets out through
        // the drawn bar: once for the tap that works, not at all for the ignored one.
        EXPECT_EQ(screen.window()->property("updates").toInt(), disabled ? 0 : 1);
        if (!disabled) {
            // The label is read from the same item again, so it must have followed the model
            // without the button being rebuilt.
            EXPECT_EQ(resolution->property("text").toString(), "4K");
        }
    }
}

TEST(CameraSettingsBarScreen, HiddenWhileCountingDownTakesNoTaps) {
    test::DeviceProfile device("iPhone16,2");
    CameraInfoModel info{SettingsModel{}};
    info.setMode(CameraMode::photo);
    test::CameraScreen screen(kBar, QSize(390, 80), {{"info", QVariant::fromValue<QObject*>(&info)}});
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    // Set once the screen is up, so the bar has to react to the change and not just start out
    // hidden.
    info.setIsCountingDown(true);
    const QImage image = screen.grab(QStringLiteral("settings-bar-counting-down"));
    // With a tolerance of 0 every pixel of the grab must be pure black, so even a faint rest of a
    // control fails.
    EXPECT_EQ(test::countPixels(image, image.rect(), Qt::black, 0), image.width() * image.height());
    QQuickItem* bar = screen.find(QStringLiteral("bar"));
    // The hidden bar keeps its height, so whatever is laid out next to it does not move when the
    // countdown starts.
    EXPECT_EQ(test::QmlScreen::sceneRect(bar).height(), 44);
    // The button can still be looked up here because the bar is hidden without making its items
    // invisible. The tap lands where the button would be and must leave the timer off.
    screen.click(visibleNamed(screen, QStringLiteral("timerButton")));
    EXPECT_EQ(info.timer(), CameraTimer::off);
    info.setIsCountingDown(false);
    // Wait until the bar is both enabled and fully opaque again, since a tap sent earlier could be
    // lost and fail the check below.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return bar->isEnabled() && bar->opacity() == 1; }, test::kHangMs));
    // The same tap now moves the timer from off to three seconds, which shows that the earlier one
    // failed because of the countdown and not because it missed the button.
    screen.click(visibleNamed(screen, QStringLiteral("timerButton")));
    EXPECT_EQ(info.timer(), CameraTimer::threeSeconds);
}

TEST(CameraSettingsBarScreen, TabletColumn) {
    test::DeviceProfile device("iPad13,4");
    CameraInfoModel info{SettingsModel{}};
    info.setMode(CameraMode::video);
    // kBar is const and replace() edits in place, so the text is changed on a copy. The window is
    // twice as wide as the column, so the width of 60 checked below is the bar's own.
    test::CameraScreen screen(QByteArray(kBar).replace("tablet: false", "tablet: true"), QSize(120, 600),
                              {{"info", QVariant::fromValue<QObject*>(&info)}});
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    screen.grab(QStringLiteral("settings-bar-tablet-iPad13_4"));
    EXPECT_EQ(test::QmlScreen::sceneRect(screen.find(QStringLiteral("bar"))).width(), 60);
    // Video on a tablet has neither stabilisation nor HDR, as in the model test's iPad row.
    EXPECT_EQ(shownButtons(screen).join(",").toStdString(), "resolutionButton,frameRateButton");
    // Top to bottom: back, 2D/3D, resolution, frame rate.
    const double back = test::QmlScreen::sceneRect(visibleNamed(screen, QStringLiteral("cameraBack"))).center().y();
    const double toggle = test::QmlScreen::sceneRect(visibleNamed(screen, QStringLiteral("toggle2D3D"))).center().y();
    const double resolution =
        test::QmlScreen::sceneRect(visibleNamed(screen, QStringLiteral("resolutionButton"))).center().y();
    // Scene y grows downwards, so a smaller centre lies higher in the column. The positions are
    // compared because shownButtons() says nothing about order.
    EXPECT_LT(back, toggle);
    EXPECT_LT(toggle, resolution);
}

TEST(CameraSettingsBarScreen, TheToggleShowsTheHeadsetSymbolStruckThroughIn2D) {
    struct Case {
        bool is2D;
        const char* symbol;
        QColor symbolColor;
        QColor circleColor;
    };
    // In 3D a black symbol sits on a yellow circle; in 2D a white, struck-through one sits on dark
    // grey. The grey of 64 stands well clear of the black bar, so the bar's own pixels do not pass
    // for the circle.
    const Case cases[] = {{false, "visionpro", Qt::black, Qt::yellow},
                          {true, "visionpro.slash", Qt::white, QColor(64, 64, 64)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        test::DeviceProfile device("iPhone16,2");
        CameraInfoModel info{SettingsModel{}};
        info.setMode(CameraMode::photo);
        info.setIs2D(c.is2D);
        test::CameraScreen screen(kBar, QSize(390, 80), {{"info", QVariant::fromValue<QObject*>(&info)}});
        ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
        const QImage image = screen.grab(QStringLiteral("settings-bar-toggle-%1").arg(c.is2D ? "2d" : "3d"));
        QQuickItem* toggle = visibleNamed(screen, QStringLiteral("toggle2D3D"));
        ASSERT_NE(toggle, nullptr);
        // Searched for below the toggle itself, so a symbol of the same name elsewhere on the
        // screen cannot be picked up.
        QQuickItem* symbol = toggle->findChild<QQuickItem*>(QStringLiteral("toggleSymbol"));
        ASSERT_NE(symbol, nullptr);
        EXPECT_EQ(symbol->property("name").toString(), QString::fromLatin1(c.symbol));
        // The drawing in its colour on the circle's.
        const QRect symbolRect = test::QmlScreen::sceneRect(symbol).toAlignedRect();
        // Counts pixels near the expected colour instead of comparing images, which leaves room
        // for smoothed edges.
        EXPECT_GT(test::countPixels(image, symbolRect, c.symbolColor, 40), 40);
        const QRect circleRect =
            test::QmlScreen::sceneRect(toggle->findChild<QQuickItem*>(QStringLiteral("toggleCircle"))).toAlignedRect();
        EXPECT_GT(test::countPixels(image, circleRect, c.circleColor, 20), 300);
    }
}

TEST(CameraSettingsBarScreen, APhoneTurnsItsControlsGraduallyATabletNot) {
    for (const char* identifier : {"iPhone16,2", "iPad13,4"}) {
        SCOPED_TRACE(identifier);
        const bool tablet = QByteArray(identifier).startsWith("iPad");
        test::DeviceProfile device(identifier);
        CameraInfoModel info{SettingsModel{}};
        info.setMode(CameraMode::video);
        // Portrait means an angle of 0, so the change to landscapeLeft further down is a turn from
        // 0 to -90.
        info.setOrientation(DeviceOrientation::portrait);
        // Every angle each control passes through on its way (kept longer than the screen).
        std::vector<double> labelAngles;
        std::vector<double> circleAngles;
        test::CameraScreen screen(tablet ? QByteArray(kBar).replace("tablet: false", "tablet: true") : kBar,
                                  tablet ? QSize(120, 600) : QSize(390, 80),
                                  {{"info", QVariant::fromValue<QObject*>(&info)}});
        ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
        QQuickItem* label = visibleNamed(screen, QStringLiteral("resolutionButton"))
                                ->findChild<QQuickItem*>(QStringLiteral("barButtonLabel"));
        QQuickItem* circle = visibleNamed(screen, QStringLiteral("toggle2D3D"))
                                 ->findChild<QQuickItem*>(QStringLiteral("toggleCircle"));
        ASSERT_NE(label, nullptr);
        ASSERT_NE(circle, nullptr);
        // Connected once the screen is loaded, so the lists hold the steps of the turn and not the
        // angles set while the items were created.
        QObject::connect(label, &QQuickItem::rotationChanged, [&] { labelAngles.push_back(label->rotation()); });
        QObject::connect(circle, &QQuickItem::rotationChanged, [&] { circleAngles.push_back(circle->rotation()); });
        info.setOrientation(DeviceOrientation::landscapeLeft);
        if (tablet) {
            // Let some frames pass before checking, so that a turn wrongly started on the tablet
            // would have had time to move the controls away from 0.
            ASSERT_TRUE(test::waitForFrames(screen.window()));
            EXPECT_EQ(label->rotation(), 0);
            EXPECT_EQ(circle->rotation(), 0);
            continue;
        }
        // Not at once: part of the way first, then the whole quarter.
        EXPECT_TRUE(test::QmlScreen::waitFor([&] { return label->rotation() == -90 && circle->rotation() == -90; }, test::kHangMs));
        // True if some recorded angle lies strictly between -89 and -1. A control that jumps
        // records just -90 and fails; one that passes through -12 and -47 succeeds. The margin of
        // one degree keeps values next to either end from counting, and a turn through positive
        // angles does not count either.
        const auto partWay = [](const std::vector<double>& angles) {
            return std::any_of(angles.begin(), angles.end(), [](double a) { return a < -1 && a > -89; });
        };
        // The number of angles in the message tells a control that never reported a turn from one
        // that jumped in a single step.
        EXPECT_TRUE(partWay(labelAngles)) << labelAngles.size() << " angles";
        EXPECT_TRUE(partWay(circleAngles)) << circleAngles.size() << " angles";
    }
}

TEST(CameraSettingsBarScreen, TheTabletsBackButtonAndControlsCastAShadow) {
    test::DeviceProfile device("iPad13,4");
    CameraInfoModel info{SettingsModel{}};
    // Video mode puts the resolution button on the tablet, which the loop below needs.
    info.setMode(CameraMode::video);
    // On white, so the black shadow shows.
    test::CameraScreen screen(QByteArray(R"(
        required property QtObject info
        Rectangle { anchors.fill: parent; color: "white" }
        CameraSettingsBar { objectName: "bar"; cameraInfo: info; iPad: true; width: 60; height: parent.height }
    )"),
                              QSize(120, 600), {{"info", QVariant::fromValue<QObject*>(&info)}});
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    const QImage image = screen.grab(QStringLiteral("settings-bar-tablet-shadows"));
    // Around the white chevron and labels: grey darker than the bar's own
    // tint (white under 10 % black, grey 229).
    for (const char* name : {"cameraBack", "resolutionButton"}) {
        SCOPED_TRACE(name);
        // The rectangle is rounded outwards to whole pixels, so the edges of the item are
        // included.
        const QRect rect = test::QmlScreen::sceneRect(visibleNamed(screen, QString::fromLatin1(name))).toAlignedRect();
        // Adds 1 for each pixel darker than 215. White is 255 and the tinted bar about 229, so
        // neither counts, while a shadow that darkens the tint to 200 does.
        int shaded = 0;
        // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
        // <= in both loops.
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                shaded += qGray(image.pixel(x, y)) < 215;
        // More than ten shaded pixels are asked for, so a few stray dark ones at the edges of the
        // glyphs are not taken for a shadow.
        EXPECT_GT(shaded, 10);
    }
}

}  // namespace
}  // namespace lumo
