// The home screen drawn under a display: the header for each kind of device
// on a phone and a tablet, the "Supported Devices" alert, the gear, a menu
// pick, and the permission overlay in its request and denied forms with its
// close control. Grabs are kept.

#include "home/HomeScreenModel.h"
#include "app/support/HomeModelParts.h"

#include "compatibility/CameraCompatibility.h"
#include "device/Device.h"
#include "metrics/DeviceKind.h"
#include "photos/PhotoLibrary.h"
#include "support/TemporaryDirectory.h"
#include "system/SettingsStore.h"
#include "ui/support/FakePermissionPlatform.h"
#include "ui/support/QmlScreen.h"

#include <gtest/gtest.h>

#include <QQmlExtensionPlugin>
#include <QWheelEvent>
#include <QTest>

// Statically linked QML modules have to be imported by name, or their types and resources may not
// be there when the engine loads the screen.
Q_IMPORT_QML_PLUGIN(Lumo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_MediaPlugin)

namespace lumo {
namespace {

using P = PermissionPlatform;
using test::QmlScreen;

// Logical sizes, not pixels. A grab can be larger when the display is scaled.
const QSize kPhone(390, 844);
const QSize kTablet(820, 1180);

// A home screen over its own navigation, library and settings file, on a
// forced device and idiom.
class HomeScreenFixture {
public:
    // The order matters. The device, idiom and settings file are forced first, then the model is
    // built from them, and the screen comes last because it reads all of these while loading.
    HomeScreenFixture(const char* identifier, bool tablet, QSize size, const QString& settingsFile = {}) {
        Device::setMachineIdentifierOverride(QString::fromLatin1(identifier));
        DeviceKind::setUserInterfaceIdiomOverride(tablet ? UserInterfaceIdiom::pad : UserInterfaceIdiom::phone);
        // Without a path the settings live in the fixture's own folder and start out empty. A
        // caller passes one to keep settings from one fixture to the next.
        SettingsStore::setSharedFilePath(
            settingsFile.isEmpty() ? QString::fromStdString(m_parts.folder().file("settings.json")) : settingsFile);
        // The modes follow from the forced identifier. Multi-camera is true here, so the
        // identifier alone decides what the header shows.
        m_parts.makeModel([] { return HomeCaptureSupport(CameraCompatibility::availableModes(), true); });
        // setSource takes the model as an initial property, so the home screen has it from the
        // moment it is created and does not first come up without one.
        m_screen = std::make_unique<QmlScreen>(
            "required property QtObject homeModel\n"
            "Loader { id: loader; anchors.fill: parent\n"
            "    Component.onCompleted: setSource(\"qrc:/Lumo/App/home/HomeScreen.qml\", { model: homeModel }) }\n",
            size, QVariantMap{{"homeModel", QVariant::fromValue(static_cast<QObject*>(&m_parts.model()))}});
    }
    // The screen goes first because its bindings read the model, then the model. After that the
    // static overrides are taken back, so the next test starts from the real device and the
    // default settings file.
    ~HomeScreenFixture() {
        m_screen.reset();
        m_parts.resetModel();
        SettingsStore::setSharedFilePath(SettingsStore::defaultFilePath());
        DeviceKind::setUserInterfaceIdiomOverride(std::nullopt);
        Device::setMachineIdentifierOverride(std::nullopt);
    }

    QmlScreen& screen() { return *m_screen; }
    HomeScreenModel& model() { return m_parts.model(); }
    NavigationModel& navigation() { return m_parts.navigation(); }
    test::FakePermissionPlatform& platform() { return *m_platform; }
    QStringList pageNames() const { return m_parts.pageNames(); }
    // An item can be visible and still be fading in or not yet laid out. Asking for nearly full
    // opacity and some width makes waits on this end when the item can really be seen. An item
    // that isn't found counts as not shown.
    bool shown(const char* name) const {
        const QQuickItem* item = m_screen->find(QString::fromLatin1(name));
        return item && item->isVisible() && item->opacity() > 0.99 && item->width() > 0;
    }
    // The click goes to the window at the item's centre, so it lands on whatever lies on top
    // there. A missing item fails the test but returns from this function alone, not from the
    // caller.
    void click(const char* name) {
        const QQuickItem* item = m_screen->find(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        QTest::mouseClick(m_screen->window(), Qt::LeftButton, {}, QmlScreen::sceneRect(item).center().toPoint());
    }
    // Rounds outward to whole units. Checks that need an exact centre use the unrounded rectangle
    // instead.
    QRect rectOf(const char* name) const {
        return QmlScreen::sceneRect(m_screen->find(QString::fromLatin1(name))).toAlignedRect();
    }

private:
    // Members are destroyed in reverse, so the fake platform outlasts the model and the screen.
    test::ScopedFakePlatform m_platform;
    test::HomeModelParts m_parts;
    std::unique_ptr<QmlScreen> m_screen;
};

// The idiom is separate from the identifier: iPhone14,2 is used with both layouts.
struct HomeLook {
    const char* name;
    const char* identifier;
    bool tablet;
    bool compatibilityMode;
    bool notSupported;
};
void PrintTo(const HomeLook& c, std::ostream* os) { *os << c.name; }

class HomeScreenLook : public ::testing::TestWithParam<HomeLook> {};

// Checks the header twice, first through item geometry and visibility, then through the grabbed
// pixels, since an item can be visible and still draw nothing.
TEST_P(HomeScreenLook, HeaderColumnAndBanner) {
    const HomeLook& c = GetParam();
    const QSize size = c.tablet ? kTablet : kPhone;
    HomeScreenFixture home(c.identifier, c.tablet, size);
    ASSERT_TRUE(home.screen().ok()) << home.screen().errors().toStdString();
    // Waits for the first and the last row, so the column is complete before anything is measured.
    ASSERT_TRUE(QmlScreen::waitFor([&] { return home.shown("captureRow") && home.shown("imageRow"); }));

    EXPECT_EQ(home.shown("compatibilityMode"), c.compatibilityMode);
    EXPECT_EQ(home.shown("notSupportedButton"), c.notSupported);
    EXPECT_FALSE(home.shown("permissionView"));
    EXPECT_FALSE(home.shown("supportedDevicesAlert"));
    // The column is 640 wide and centred on a tablet, 20 from each side on a phone.
    const QRect column = home.rectOf("homeContent");
    // That is 350 on the 390-wide phone and 640 on the 820-wide tablet.
    EXPECT_EQ(column.width(), c.tablet ? 640 : size.width() - 40);
    // Taken from the unrounded rectangle, because a whole-number centre could be off by half a
    // unit.
    EXPECT_DOUBLE_EQ(QmlScreen::sceneRect(home.screen().find("homeContent")).center().x(), size.width() / 2.0);
    // The banner is 100 wider than the screen and rests 50 to the left.
    const QRect picture = home.rectOf("parallaxPicture");
    EXPECT_TRUE(home.screen().find("banner")->isVisible());
    EXPECT_EQ(picture.x(), -50);
    // 490 on the phone and 920 on the tablet, so the picture reaches 50 past each edge.
    EXPECT_EQ(picture.width(), size.width() + 100);
    // The rows' right symbols: the capture row says capture is unavailable.
    const auto rightIcons = home.screen().findAll(QStringLiteral("rowRightIcon"));
    // Fatal, because the next line reads the first entry, which is the capture row's.
    ASSERT_EQ(rightIcons.size(), 3);
    EXPECT_EQ(rightIcons.at(0)->property("name").toString(), c.notSupported ? "info.circle" : "chevron.right");

    const QImage image = home.screen().grab(QStringLiteral("app-home-") + QString::fromLatin1(c.name));
    // Blue marker text, red button text and the gear's plate, drawn where they stand.
    if (c.compatibilityMode) {
        // Glyphs are thin and blended at their edges, so a handful of matching pixels is enough
        // here, against 200 for the filled plate of the gear.
        EXPECT_GT(test::countPixels(image, home.rectOf("compatibilityMode"), QColor("#0A84FF"), 60), 5);
    }
    if (c.notSupported) {
        EXPECT_GT(test::countPixels(image, home.rectOf("notSupportedButton"), QColor("#FF453A"), 60), 5);
    }
    EXPECT_GT(test::countPixels(image, home.rectOf("settingsButton"), QColor("#17191D"), 6), 200);
    // The banner fades out at its lower edge: its last rows are the black
    // below, the row above the fade still the picture.
    const qreal scale = qreal(image.width()) / size.width();
    // Gives the share of dark pixels in one row. The row comes in logical units and is scaled to
    // the image, while x runs over image pixels directly. If the image is 780 wide for a 390-wide
    // screen, the scale is 2 and row 100 is read at 200.
    auto darkShare = [&](int y) {
        int dark = 0;
        for (int x = 0; x < image.width(); ++x)
            dark += image.pixelColor(x, int(y * scale)).lightness() < 24 ? 1 : 0;
        return double(dark) / image.width();
    };
    // bottom() is the last row inside the rectangle, so this reads the one just above it, where
    // the fade has to be nearly finished.
    EXPECT_GT(darkShare(picture.bottom() - 1), 0.9) << "no hard edge";
    EXPECT_LT(darkShare(picture.top() + picture.height() / 3), 0.5) << "the picture above the fade";
}

// Three kinds of support on each of two layouts.
INSTANTIATE_TEST_SUITE_P(Devices, HomeScreenLook,
                         ::testing::Values(HomeLook{"phone-unsupported", "iPhone11,8", false, false, true},
                                           HomeLook{"phone-compatibility", "iPhone14,2", false, true, false},
                                           HomeLook{"phone-perfect", "iPhone16,2", false, false, false},
                                           HomeLook{"tablet-unsupported", "iPad7,5", true, false, true},
                                           HomeLook{"tablet-compatibility", "iPhone14,2", true, true, false},
                                           HomeLook{"tablet-perfect", "iPad13,8", true, false, false}),
                         [](const ::testing::TestParamInfo<HomeLook>& info) {
                             // GoogleTest does not accept dashes in test names, so
                             // "phone-unsupported" becomes "phoneunsupported". The grabs keep the
                             // dashes.
                             return QString::fromLatin1(info.param.name).remove('-').toStdString();
                         });

// The alert is reached in two ways, by the header button and by the capture row. Between them it
// is closed with its own button, which has to clear the model's flag too, or the second way would
// find it already up.
TEST(HomeScreen, NotSupportedButtonShowsTheSupportedDevices) {
    HomeScreenFixture home("iPhone11,8", false, kPhone);
    ASSERT_TRUE(home.screen().ok()) << home.screen().errors().toStdString();
    ASSERT_TRUE(QmlScreen::waitFor([&] { return home.shown("notSupportedButton"); }));
    home.click("notSupportedButton");
    ASSERT_TRUE(QmlScreen::waitFor([&] { return home.shown("supportedDevicesAlert"); }));
    EXPECT_EQ(home.screen().find("supportedDevicesTitle")->property("text").toString(), "Supported Devices");
    // The drawn text is compared with the model's, and the model's own wording is checked after
    // it.
    EXPECT_EQ(home.screen().find("supportedDevicesMessage")->property("text").toString(),
              home.model().supportedDevicesMessage());
    EXPECT_TRUE(home.model().supportedDevicesMessage().startsWith("Spatial capture needs one of these devices:\n"));
    home.screen().grab(QStringLiteral("app-home-supported-devices"));
    home.click("supportedDevicesOk");
    EXPECT_TRUE(QmlScreen::waitFor([&] { return !home.shown("supportedDevicesAlert"); }));
    EXPECT_FALSE(home.model().showNotSupportAlert());

    // The capture row raises the same alert, whatever the permissions.
    home.platform().cameraState = P::authorizedState;
    home.platform().recordState = P::recordPermissionGranted;
    home.platform().photoLibraryState = P::authorizedState;
    home.click("captureRow");
    EXPECT_TRUE(QmlScreen::waitFor([&] { return home.shown("supportedDevicesAlert"); }));
    // All permissions are granted at this point, so a camera page would appear if availability
    // were not decided first.
    EXPECT_TRUE(home.pageNames().isEmpty());
}

// The header reads as English, not as the keys the texts are looked up by.
TEST(HomeScreen, HeaderShowsTheProductAndItsDescriptionInEnglish) {
    HomeScreenFixture home("iPhone16,2", false, kPhone);
    ASSERT_TRUE(home.screen().ok()) << home.screen().errors().toStdString();
    ASSERT_TRUE(QmlScreen::waitFor([&] { return home.shown("homeDescription"); }));
    // Read as the drawn text of the item, so it includes whatever lookup the screen does on the
    // way from the model.
    const QString description = home.screen().find("homeDescription")->property("text").toString();
    EXPECT_TRUE(description.startsWith("Take spatial photos and videos")) << description.toStdString();
    EXPECT_EQ(home.screen().find("productName")->property("text").toString(), "StereoShooter");
    home.screen().grab(QStringLiteral("app-home-english-header"));
}

TEST(HomeScreen, GearAndGrantedCaptureOpenTheirPages) {
    HomeScreenFixture home("iPhone16,2", false, kPhone);
    ASSERT_TRUE(home.screen().ok()) << home.screen().errors().toStdString();
    ASSERT_TRUE(QmlScreen::waitFor([&] { return home.shown("settingsButton"); }));
    home.click("settingsButton");
    ASSERT_TRUE(QmlScreen::waitFor([&] { return home.pageNames() == QStringList{"settings"}; }));
    home.platform().cameraState = P::authorizedState;
    home.platform().recordState = P::recordPermissionGranted;
    home.platform().photoLibraryState = P::authorizedState;
    // The fixture loads the home screen alone, so the pushed settings page does not cover it and
    // the row can still be clicked. The camera page then goes on top of settings.
    home.click("captureRow");
    EXPECT_TRUE(QmlScreen::waitFor([&] { return home.pageNames() == QStringList({"settings", "camera"}); }));
    EXPECT_FALSE(home.model().showsOverlay());
}

TEST(HomeScreen, VideoMenuOpensTheLibraryPicker) {
    HomeScreenFixture home("iPhone16,2", false, kPhone);
    ASSERT_TRUE(home.screen().ok()) << home.screen().errors().toStdString();
    // Limited access has to be enough for the picker, without the overlay coming up.
    home.platform().photoLibraryState = P::limitedState;
    ASSERT_TRUE(QmlScreen::waitFor([&] { return home.shown("videoRow"); }));
    home.click("videoRow");
    // Exactly one match is wanted, so that looking the entry up by name can't return one from
    // another menu.
    ASSERT_TRUE(QmlScreen::waitFor([&] { return home.screen().findAll("menu_photoLibrary").size() == 1; }));
    // Built by a lambda called on the spot, which lets the list be const. Each label is read from
    // the entry's own model data, in the order the names are written here.
    const QStringList labels = [&] {
        QStringList texts;
        for (const char* action : {"menu_spatialAlbum", "menu_photoLibrary", "menu_files"})
            texts.append(home.screen().find(QString::fromLatin1(action))->property("modelData").toMap().value("label").toString());
        return texts;
    }();
    EXPECT_EQ(labels, (QStringList{"Pick from Spatial Album", "Pick from Photo Library", "Pick from Files"}));
    // The entries can exist before the menu is visible, and both the grab and the click need it
    // open.
    ASSERT_TRUE(QmlScreen::waitFor([&] { return home.screen().find("menu_files")->isVisible(); }));
    home.screen().grab(QStringLiteral("app-home-video-menu"));
    home.click("menu_photoLibrary");
    ASSERT_TRUE(QmlScreen::waitFor([&] { return home.model().showPhotosPicker(); }));
    EXPECT_TRUE(home.model().isVideoTranscoding());
    EXPECT_FALSE(home.model().isSpatialAlbum());
    // The model's flag is set first and the sheet slides in after it, so this is a separate wait.
    EXPECT_TRUE(QmlScreen::waitFor([&] { return home.shown("photoPickerSheet"); }));
    EXPECT_TRUE(home.platform().requestOrder.empty());
}

// At 390 by 400 the last row lies outside the window, and it has to be reachable by wheel.
TEST(HomeScreen, AWindowShorterThanThePageScrollsToItsLastRow) {
    const QSize shortWindow(390, 400);
    HomeScreenFixture home("iPhone16,2", false, shortWindow);
    ASSERT_TRUE(home.screen().ok()) << home.screen().errors().toStdString();
    ASSERT_TRUE(QmlScreen::waitFor([&] { return home.shown("imageRow"); }));
    const QRect window(QPoint(0, 0), shortWindow);
    // If the row were inside from the start, the loop would not turn once and the test would pass
    // without any scrolling.
    ASSERT_FALSE(window.contains(home.rectOf("imageRow"))) << "the window is not short enough to show the fault";
    // Stops as soon as the row is fully inside. The limit of 40 turns ends the test when the page
    // does not scroll.
    for (int turn = 0; turn < 40 && !window.contains(home.rectOf("imageRow")); ++turn) {
        // A y angle of -120 is one wheel step downwards in Qt's units. The event is sent to the
        // window, which passes it on to the item below the pointer.
        const QPointF at(window.center());
        QWheelEvent wheel(at, home.screen().window()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(home.screen().window(), &wheel);
        // Runs the event loop so the scrolling can move before the row is measured again.
        QTest::qWait(50);
    }
    // The last turns' scrolling comes to its end.
    ASSERT_TRUE(QmlScreen::waitFor([&] { return window.contains(home.rectOf("imageRow")); }));
    // The click shows that the row takes input where it now stands, not just that it is drawn
    // there.
    home.click("imageRow");
    EXPECT_TRUE(QmlScreen::waitFor([&] {
        const QQuickItem* item = home.screen().find("menu_files");
        return item && item->isVisible();
    }));
}

// The library is denied throughout, so a permission check on this path would raise the overlay and
// be caught at the end.
TEST(HomeScreen, FilesMenuOpensTheDialogEveryTimeWithoutAskingPermission) {
    HomeScreenFixture home("iPhone16,2", false, kPhone);
    ASSERT_TRUE(home.screen().ok()) << home.screen().errors().toStdString();
    home.platform().photoLibraryState = P::deniedState;
    ASSERT_TRUE(QmlScreen::waitFor([&] { return home.shown("imageRow"); }));
    // Searched among the window's QObject children, because find() returns visual items and the
    // dialog is looked up as a plain object.
    QObject* dialog = home.screen().window()->findChild<QObject*>("homeFileDialog");
    ASSERT_NE(dialog, nullptr);
    // The second round is the point: after a rejected dialog the model's flag must be false again,
    // otherwise setting it would be no change and the dialog would stay closed.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        home.click("imageRow");
        ASSERT_TRUE(QmlScreen::waitFor([&] {
            const QQuickItem* item = home.screen().find("menu_files");
            return item && item->isVisible();
        }));
        home.click("menu_files");
        ASSERT_TRUE(QmlScreen::waitFor([&] { return dialog->property("visible").toBool(); }));
        EXPECT_TRUE(home.model().showFilePicker());
        EXPECT_FALSE(home.model().isVideoTranscoding());
        EXPECT_EQ(dialog->property("nameFilters").toStringList(), QStringList{"Images (*.heic *.jpg *.jpeg *.png)"});
        // Called by name, so the test needs no C++ type for the dialog. It stands for the user
        // pressing cancel.
        QMetaObject::invokeMethod(dialog, "reject");
        ASSERT_TRUE(QmlScreen::waitFor([&] { return !home.model().showFilePicker(); }));
    }
    EXPECT_TRUE(home.platform().requestOrder.empty());
    EXPECT_FALSE(home.model().showsOverlay());
}

// No model is handed in, so the screen has to supply its own, and the gear's push must arrive in
// the shared navigation.
TEST(HomeScreen, OnItsOwnItWorksOnTheSharedNavigation) {
    test::TemporaryDirectory folder;
    SettingsStore::setSharedFilePath(QString::fromStdString(folder.file("settings.json")));
    {
        // The inner block destroys the screen before the settings path is put back and the
        // temporary folder removed.
        QmlScreen screen("Loader { anchors.fill: parent; source: \"qrc:/Lumo/App/home/HomeScreen.qml\" }\n");
        ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
        ASSERT_TRUE(QmlScreen::waitFor([&] { return screen.find("settingsButton") != nullptr; }));
        // The shared navigation lives as long as the process, so the push is measured against the
        // depth found here and not against zero.
        const int depth = NavigationModel::shared().depth();
        screen.click(screen.find("settingsButton"));
        EXPECT_TRUE(QmlScreen::waitFor([&] { return NavigationModel::shared().depth() == depth + 1; }));
        EXPECT_EQ(NavigationModel::shared().path().last().pageCase(), ViewPage::Case::settings);
        // Leaves the shared path empty for the tests that follow.
        NavigationModel::shared().setPath({});
    }
    SettingsStore::setSharedFilePath(SettingsStore::defaultFilePath());
}

// The size is the window's, the frame is the size expected for the permission screen inside it.
struct OverlayLook {
    const char* name;
    bool tablet;
    bool denied;
    QSize size;
    QSize frame;
};
void PrintTo(const OverlayLook& c, std::ostream* os) { *os << c.name; }

class PermissionOverlayLook : public ::testing::TestWithParam<OverlayLook> {};

// Opens the overlay with a click on the capture row, checks its texts, geometry and backdrop, then
// closes it.
TEST_P(PermissionOverlayLook, TextsFrameAndCloseControl) {
    const OverlayLook& c = GetParam();
    const QSize size = c.size;
    HomeScreenFixture home("iPhone16,2", c.tablet, size);
    ASSERT_TRUE(home.screen().ok()) << home.screen().errors().toStdString();
    // A denied camera with nothing undecided gives the settings form. Camera and microphone both
    // undecided give the request form.
    home.platform().cameraState = c.denied ? P::deniedState : P::notDeterminedState;
    home.platform().recordState = c.denied ? P::recordPermissionGranted : P::recordPermissionUndetermined;
    home.platform().photoLibraryState = P::authorizedState;
    ASSERT_TRUE(QmlScreen::waitFor([&] { return home.shown("captureRow"); }));
    home.click("captureRow");
    ASSERT_TRUE(QmlScreen::waitFor([&] { return home.shown("permissionView"); }));
    EXPECT_EQ(home.model().showGotoSettingsAlert(), c.denied);

    EXPECT_EQ(home.screen().find("permissionTitle")->property("text").toString(),
              c.denied ? "These permissions are denied:" : "Allow permissions on the next screen to:");
    EXPECT_EQ(home.screen().find("permissionDesc")->property("text").toString(),
              c.denied ? "You can change these options in the Settings app."
                       : "You can change these options later in the Settings app.");
    EXPECT_EQ(home.screen().find("permissionButtonLabel")->property("text").toString(),
              c.denied ? "Settings" : "Continue");
    // The backdrop covers the window; on a tablet the screen is at most
    // 500 x 800 and centred, on a phone it fills the window.
    EXPECT_EQ(home.rectOf("permissionBackdrop"), QRect(QPoint(0, 0), size));
    const QRect frame = home.rectOf("permissionFrame");
    EXPECT_EQ(frame.size(), c.frame);
    // Compared without rounding, so an offset of half a unit would show.
    EXPECT_EQ(QmlScreen::sceneRect(home.screen().find("permissionFrame")).center(), QRectF(QPoint(0, 0), size).center());
    const QImage image = home.screen().grab(QStringLiteral("app-home-permission-") + QString::fromLatin1(c.name));
    // The expected colour is read from the item, so the check is that the grab really shows it
    // near the window's corner.
    const QColor backdrop = home.screen().find("permissionBackdrop")->property("color").value<QColor>();
    EXPECT_TRUE(test::nearColor(image.pixelColor(2, 2), backdrop)) << image.pixelColor(2, 2).name().toStdString();

    // A permission granted in the settings meanwhile shows at once when the
    // statuses are read again.
    if (c.denied) {
        // The camera goes from denied to undecided. Setting the fake's field tells nobody, so the
        // announcement after it is what makes the overlay read the statuses again and change its
        // title.
        home.platform().cameraState = P::notDeterminedState;
        home.platform().announceChange();
        EXPECT_TRUE(QmlScreen::waitFor([&] {
            return home.screen().find("permissionTitle")->property("text").toString() ==
                   "Allow permissions on the next screen to:";
        }));
    }

    // The close control takes it away and opens nothing.
    home.click("permissionClose");
    // Waits for the item to be invisible, not merely faded, because a transparent overlay could
    // still take clicks.
    EXPECT_TRUE(QmlScreen::waitFor([&] { return !home.screen().find("permissionView")->isVisible(); }));
    EXPECT_FALSE(home.model().showsOverlay());
    EXPECT_TRUE(home.pageNames().isEmpty());
    EXPECT_FALSE(home.model().showPhotosPicker());
}

// The large tablet is capped in both directions, 820 to 500 and 1180 to 800. At 460 by 700 both
// sides are below the caps, so the frame equals the window.
INSTANTIATE_TEST_SUITE_P(Forms, PermissionOverlayLook,
                         ::testing::Values(OverlayLook{"request-phone", false, false, kPhone, kPhone},
                                           OverlayLook{"denied-phone", false, true, kPhone, kPhone},
                                           OverlayLook{"request-tablet", true, false, kTablet, QSize(500, 800)},
                                           OverlayLook{"denied-tablet", true, true, kTablet, QSize(500, 800)},
                                           // A window smaller than the limit: the screen fills it.
                                           OverlayLook{"request-small-tablet", true, false, QSize(460, 700),
                                                       QSize(460, 700)}),
                         [](const ::testing::TestParamInfo<OverlayLook>& info) {
                             return QString::fromLatin1(info.param.name).remove('-').toStdString();
                         });

// No state is set here: the fake's initial ones already raise the overlay. The button then runs
// the requests, and the fake answers each with the same grant or refusal.
TEST(PermissionOverlay, ContinueAsksInOrderThenGoesOnOrStops) {
    for (const bool grant : {true, false}) {
        SCOPED_TRACE(grant ? "granted" : "refused");
        HomeScreenFixture home("iPhone16,2", false, kPhone);
        ASSERT_TRUE(home.screen().ok()) << home.screen().errors().toStdString();
        home.platform().grantOnRequest = grant;
        ASSERT_TRUE(QmlScreen::waitFor([&] { return home.shown("captureRow"); }));
        home.click("captureRow");
        ASSERT_TRUE(QmlScreen::waitFor([&] { return home.shown("permissionView"); }));
        home.click("permissionButton");
        ASSERT_TRUE(QmlScreen::waitFor([&] { return !home.model().showsOverlay(); }));
        // The order is the same in both rounds, so a refused camera does not stop the microphone
        // and the library from being asked for.
        EXPECT_EQ(home.platform().requestOrder, (std::vector<QString>{"camera", "microphone", "photoLibrary"}));
        EXPECT_TRUE(QmlScreen::waitFor([&] { return !home.screen().find("permissionView")->isVisible(); }));
        // Refusing the camera's permissions opens no picker.
        EXPECT_EQ(home.pageNames(), grant ? QStringList{"camera"} : QStringList());
        EXPECT_FALSE(home.model().showPhotosPicker());
    }
}

// Each round builds a new screen over the same settings file, so the launch count has to be stored
// there to go from 1 to 4.
TEST(HomeScreen, TheThirdAppearanceAsksForAReview) {
    // Declared outside the loop, so the file outlives the fixtures that use it.
    test::TemporaryDirectory folder;
    const QString settings = QString::fromStdString(folder.file("settings.json"));
    for (int appearance = 1; appearance <= 4; ++appearance) {
        SCOPED_TRACE(appearance);
        // Left out, the path would give each fixture an empty settings file and the count would be
        // 1 in each round.
        HomeScreenFixture home("iPhone16,2", false, kPhone, settings);
        ASSERT_TRUE(home.screen().ok()) << home.screen().errors().toStdString();
        QObject* review = home.screen().window()->findChild<QObject*>("reviewRequest");
        ASSERT_NE(review, nullptr);
        EXPECT_EQ(review->property("appLaunchCount").toInt(), appearance);
        // Empty in rounds 1 and 2. The third round stores the version it asked for, and the fourth
        // still finds it there.
        EXPECT_EQ(review->property("lastVersionPromptedForReview").toString().isEmpty(), appearance < 3);
    }
}

}  // namespace
}  // namespace lumo
