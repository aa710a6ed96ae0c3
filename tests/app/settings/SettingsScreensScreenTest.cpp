// The settings pages drawn under a display: which sections each device
// shows, the feedback row's tap and long press, the two-line 3D layout
// entries, and that showing a picker writes nothing. Grabs are kept.

#include "settings/SettingsScreenModel.h"

#include "app/support/SettingsHolderFixture.h"
#include "ui/support/QmlScreen.h"

#include <gtest/gtest.h>

#include <QQmlExtensionPlugin>
#include <QTest>

#include <algorithm>
#include <functional>

// Pulls in the statically linked plugin of the QML module, which the linker could otherwise drop
// because no C++ code here refers to it. The macro stands outside the namespaces, as it declares a
// symbol that must match the one the plugin defines at global scope.
Q_IMPORT_QML_PLUGIN(Lumo_AppPlugin)

namespace lumo {
namespace {

using test::QmlScreen;
using test::SettingsHolderFixture;

// A window that loads one page of the module with `model`.
QByteArray pageScene(const char* page) {
    // The model is handed over as an initial property in setSource, so it is already there when
    // the page is created and a required property can be met. The path is relative to the module's
    // root and is pasted into the QML source unescaped, so it must not contain quotes.
    return QByteArray("required property QtObject model\n"
                      "Loader { id: loader; objectName: \"page\"; anchors.fill: parent }\n"
                      "Component.onCompleted: loader.setSource(\"qrc:/Lumo/App/") +
           page + "\", { model: model })\n";
}

// Supplies fixed bundle entries so that the about page has a predictable line to show: 2.1.0 and
// 45 become "Version 2.1.0 (Build 45)".
std::unique_ptr<SettingsScreenModel> screenModel(SettingsHolderFixture& fixture) {
    return std::make_unique<SettingsScreenModel>(fixture.holder(), fixture.services(), AppConfiguration::defaults(),
                                                 QVariantMap{{"CFBundleShortVersionString", "2.1.0"},
                                                             {"CFBundleVersion", "45"},
                                                             {"BuildDate", "2024-06-01"}});
}

// An item counts as shown only if it exists, is visible along with its parents, and takes up
// height. A section that is missing, hidden or collapsed to nothing therefore gives false, so a
// test must wait for the page to load before it trusts a false.
bool shown(const QmlScreen& screen, const char* name) {
    const QQuickItem* item = screen.find(QString::fromLatin1(name));
    return item && item->isVisible() && item->height() > 0;
}

// Scene coordinates are the window's coordinates, which is what the mouse functions of QTest
// expect; the centre is rounded to whole pixels.
QPoint centreOf(const QQuickItem* item) {
    return QmlScreen::sceneRect(item).center().toPoint();
}

TEST(SettingsScreens, SettingsPageFeedbackRow) {
    SettingsHolderFixture fixture(QStringLiteral("iPhone16,2"));
    // Taken away before the model is built, so that the tap further down has to end in the alert.
    fixture.services().openableSchemes.removeAll(QStringLiteral("mailto"));
    const auto model = screenModel(fixture);
    QmlScreen screen(pageScene("settings/SettingsScreen.qml"), QSize(390, 844), {{"model", QVariant::fromValue(model.get())}});
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    // Waits for an item of the page itself, since the window can be fine while the loaded page is
    // not there yet.
    ASSERT_TRUE(QmlScreen::waitFor([&] { return screen.find("feedbackArea") != nullptr; }));
    for (const char* section : {"cameraSection", "videoTranscodingSection", "imageTranscodingSection", "improveSection",
                                "share"})
        EXPECT_TRUE(shown(screen, section)) << section;
    screen.grab(QStringLiteral("app-settings"));
    EXPECT_EQ(fixture.recordWrites(), 0);

    // A long press copies the address and shows the success message.
    const QPoint feedback = centreOf(screen.find("feedbackArea"));
    // Press and release are sent separately, because a single click would count as a tap.
    QTest::mousePress(screen.window(), Qt::LeftButton, {}, feedback);
    // Held until the press counts as a long one.
    QmlScreen::waitFor([&] { return fixture.services().clipboard == AppConfiguration::defaults().supportEmailAddress; });
    QTest::mouseRelease(screen.window(), Qt::LeftButton, {}, feedback);
    EXPECT_EQ(fixture.services().clipboard, AppConfiguration::defaults().supportEmailAddress);
    EXPECT_TRUE(screen.find("successMessage")->isVisible());
    // Releasing the button after a long press must not count as a tap as well, which would open
    // the alert.
    EXPECT_FALSE(model->showMailUnavailableAlert());
    screen.grab(QStringLiteral("app-settings-copied"));

    // A tap without a mail program opens the alert, which says why in words.
    QObject* alert = screen.window()->findChild<QObject*>(QStringLiteral("mailUnavailableAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_FALSE(alert->property("opened").toBool());
    QTest::mouseClick(screen.window(), Qt::LeftButton, {}, feedback);
    // Waits for the alert to report itself as opened, since the click only starts the opening.
    ASSERT_TRUE(QmlScreen::waitFor([&] { return alert->property("opened").toBool(); }));
    EXPECT_EQ(alert->property("title").toString(), QStringLiteral("Mail Unavailable"));
    const auto* content = alert->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    QStringList texts;
    // Walks the item tree below the alert's content. It is a std::function because a lambda has no
    // name by which to call itself; the capture by reference lets the body reach the finished
    // variable.
    std::function<void(const QQuickItem*)> collect = [&](const QQuickItem* item) {
        // Hidden or zero-width items are left out, so a text counts only if it takes up room on
        // the screen. Items without a text property give an invalid variant and are skipped, but
        // their children are still visited.
        if (item->isVisible() && item->property("text").isValid() && item->width() > 0)
            texts << item->property("text").toString();
        for (const QQuickItem* child : item->childItems())
            collect(child);
    };
    collect(content);
    // It says why, then what became of the message (a draft saved, or none).
    const QString why = QStringLiteral(
        "No mail account is set up on this device. You can write to us at the address shown beside Feedback.");
    // One and the same text must begin with the reason and also tell the fate of the draft. Either
    // outcome is accepted, so the test does not depend on whether a draft could be written where
    // it runs.
    const bool told = std::any_of(texts.cbegin(), texts.cend(), [&](const QString& text) {
        return text.startsWith(why) && (text.contains(QStringLiteral("A draft of the message was saved to:")) ||
                                        text.contains(QStringLiteral("No draft of the message could be saved.")));
    });
    EXPECT_TRUE(told) << texts.join(QLatin1Char('|')).toStdString();
    screen.grab(QStringLiteral("app-settings-mail-unavailable"));
}

// The three devices each give a different set of sections: iPhone11,2 has only composition,
// iPhone14,2 has all three, and iPhone14,4 has only video capture.
TEST(SettingsScreens, CameraSettingsForThreeDevices) {
    struct Case {
        const char* identifier;
        bool videoCapture;
        bool compatibility;
        bool composition;
    };
    const Case table[] = {
        {"iPhone11,2", false, false, true},
        {"iPhone14,2", true, true, true},
        {"iPhone14,4", true, false, false},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.identifier);
        SettingsHolderFixture fixture(QString::fromLatin1(c.identifier));
        const auto model = screenModel(fixture);
        QmlScreen screen(pageScene("settings/CameraSettingsScreen.qml"), QSize(390, 844),
                         {{"model", QVariant::fromValue(model->cameraSettings())}});
        ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
        // The common section serves as the sign that the page has loaded. Without this wait, the
        // rows that expect false would pass on a page that is still empty.
        ASSERT_TRUE(QmlScreen::waitFor([&] { return screen.find("commonSection") != nullptr; }));
        EXPECT_EQ(shown(screen, "videoCaptureSection"), c.videoCapture);
        EXPECT_EQ(shown(screen, "compatibility"), c.compatibility);
        EXPECT_EQ(shown(screen, "compositionSection"), c.composition);
        // The comma is replaced to keep it out of the picture's name: iPhone11,2 becomes
        // app-camera-settings-iPhone11_2.
        screen.grab(QStringLiteral("app-camera-settings-") + QString::fromLatin1(c.identifier).replace(',', '_'));
    }
}

TEST(SettingsScreens, ChoosingLeanHidesCompositionOnScreen) {
    SettingsModel record;
    record.cameraCompatabilityMode = CameraCompatibilityMode::telescope;
    SettingsHolderFixture fixture(QStringLiteral("iPhone14,2"), record);
    const auto model = screenModel(fixture);
    QmlScreen screen(pageScene("settings/CameraSettingsScreen.qml"), QSize(390, 844),
                     {{"model", QVariant::fromValue(model->cameraSettings())}});
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    ASSERT_TRUE(QmlScreen::waitFor([&] { return screen.find("compositionSection") != nullptr; }));
    // Establishes that the section was on screen at first; otherwise its absence later would prove
    // nothing.
    EXPECT_TRUE(shown(screen, "compositionSection"));
    // Chosen on the model and not by mouse, so what is tested is that the open page follows the
    // model. The wait after it leaves the page time to update.
    model->cameraSettings()->compatibility()->choose(1);
    EXPECT_TRUE(QmlScreen::waitFor([&] { return !shown(screen, "compositionSection"); }));
}

TEST(SettingsScreens, VideoTranscodingTwoLineEntriesAndNoWriteOnDisplay) {
    SettingsModel record;
    // This layout is not among the picker's four rows, so no row is current. That is the case in
    // which a picker that falls back to its first row would overwrite the record merely by being
    // shown.
    record.videoTranscoding3DFormat = Video3DFormat::mvhevc;
    SettingsHolderFixture fixture(QStringLiteral("iPhone16,2"), record);
    const auto model = screenModel(fixture);
    QmlScreen screen(pageScene("settings/VideoTranscodingSettingsScreen.qml"), QSize(390, 844),
                     {{"model", QVariant::fromValue(model->videoTranscodingSettings())}});
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    ASSERT_TRUE(QmlScreen::waitFor([&] { return screen.find("format3D") != nullptr; }));
    screen.grab(QStringLiteral("app-video-transcoding-settings"));

    // Opening the 3D layout picker shows four two-line entries and stores nothing.
    const QQuickItem* picker = screen.find("format3D")->findChild<QQuickItem*>("picker");
    ASSERT_NE(picker, nullptr);
    QTest::mouseClick(screen.window(), Qt::LeftButton, {}, centreOf(picker));
    // The entries are looked up only after the picker has opened, and the count must be exactly
    // four: the stored layout outside the choices adds no fifth entry.
    ASSERT_TRUE(QmlScreen::waitFor([&] { return screen.findAll("option").size() == 4; }));
    screen.grab(QStringLiteral("app-video-transcoding-3d-format"));
    EXPECT_EQ(fixture.recordWrites(), 0);

    // The entry under the mouse stays readable: dark text on its pale highlight.
    QQuickItem* hovered = screen.findAll("option").at(2);
    QTest::mouseMove(screen.window(), centreOf(hovered));
    // The picture may be taken only once the highlight is on, or the pixels below would be those
    // of a normal entry.
    ASSERT_TRUE(QmlScreen::waitFor([&] { return hovered->property("highlighted").toBool(); }));
    const QImage shot = screen.grab(QStringLiteral("app-video-transcoding-3d-format-hovered"));
    // Item positions are in logical units while the picture may have more pixels. With a window
    // 390 wide, a picture 780 wide gives a scale of 2, and an entry starting at 100 is read from
    // pixel row 201.
    const qreal scale = qreal(shot.width()) / 390.0;
    const QRectF frame = QmlScreen::sceneRect(hovered);
    int pale = 0;
    int dark = 0;
    // One pixel is left off on each side, so that rounding does not bring in the border or a
    // neighbouring entry.
    for (int y = int(frame.top() * scale) + 1; y < int(frame.bottom() * scale) - 1; ++y)
        for (int x = int(frame.left() * scale) + 1; x < int(frame.right() * scale) - 1; ++x) {
            // Lightness runs from 0 to 255. A pixel at 230 counts as pale and one at 40 as dark,
            // while one at 150, such as a smoothed letter edge, counts as neither.
            const int lightness = shot.pixelColor(x, y).lightness();
            pale += lightness > 200 ? 1 : 0;
            dark += lightness < 90 ? 1 : 0;
        }
    // The two checks work together: more pale than dark pixels rules out a dark highlight, and
    // more than 30 dark ones rules out letters that are as pale as the background.
    EXPECT_GT(pale, dark) << "a pale highlight";
    EXPECT_GT(dark, 30) << "dark letters on it";
    EXPECT_EQ(fixture.storedRecord().videoTranscoding3DFormat, Video3DFormat::mvhevc);

    // Picking the second entry stores it once.
    QTest::mouseClick(screen.window(), Qt::LeftButton, {}, centreOf(screen.findAll("option").at(1)));
    EXPECT_TRUE(QmlScreen::waitFor([&] { return fixture.recordWrites() == 1; }));
    EXPECT_EQ(fixture.storedRecord().videoTranscoding3DFormat, Video3DFormat::fsbs);
}

TEST(SettingsScreens, AboutPage) {
    SettingsHolderFixture fixture(QStringLiteral("iPhone16,2"));
    const auto model = screenModel(fixture);
    QmlScreen screen(pageScene("about/AboutScreen.qml"), QSize(390, 844), {{"model", QVariant::fromValue(model->about())}});
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    ASSERT_TRUE(QmlScreen::waitFor([&] { return screen.find("versionLine") != nullptr; }));
    EXPECT_EQ(screen.find("versionLine")->property("text").toString(), QStringLiteral("Version 2.1.0 (Build 45)"));
    screen.grab(QStringLiteral("app-about"));
    // A click on the companion entry must pass exactly one address to the services, and it has to
    // be the one the configuration gives.
    QTest::mouseClick(screen.window(), Qt::LeftButton, {}, centreOf(screen.find("companion")));
    ASSERT_EQ(fixture.services().opened.size(), 1);
    EXPECT_EQ(fixture.services().opened.first(), AppConfiguration::defaults().companionStoreUrl());
}

}  // namespace
}  // namespace lumo

namespace lumo {
namespace {

TEST(SettingsScreens, LinksPushTheSubPagesInAStack) {
    SettingsHolderFixture fixture(QStringLiteral("iPhone16,2"));
    const auto model = screenModel(fixture);
    // Uses a real StackView instead of the single page loader, because the links need a stack to
    // push onto. The back function pops without animation and is called by name from the test.
    QmlScreen screen("required property QtObject model\n"
                     "StackView { id: stack; objectName: \"stack\"; anchors.fill: parent }\n"
                     "function back() { stack.pop(StackView.Immediate) }\n"
                     "Component.onCompleted: stack.push(\"qrc:/Lumo/App/settings/SettingsScreen.qml\", { model: model })\n",
                     QSize(390, 844), {{"model", QVariant::fromValue(model.get())}});
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    const struct {
        const char* link;
        const char* content;
    } links[] = {{"moreCameraSettings", "commonSection"}, {"moreVideoTranscodingSettings", "format3D"}, {"about", "companion"}};
    // The links are followed one after another in the same window, so each round has to return to
    // the first page before the next link can be clicked.
    for (const auto& link : links) {
        SCOPED_TRACE(link.link);
        ASSERT_TRUE(QmlScreen::waitFor([&] { return screen.find(link.link) && screen.find(link.link)->isVisible(); }));
        QTest::mouseClick(screen.window(), Qt::LeftButton, {}, centreOf(screen.find(link.link)));
        EXPECT_TRUE(QmlScreen::waitFor([&] { return screen.find(link.content) != nullptr; }));
        QQuickItem* stack = screen.find("stack");
        // A depth of 2 means the click pushed exactly one page on top of the settings page.
        EXPECT_EQ(stack->property("depth").toInt(), 2);
        // Cleared after the push and before going back, so that only writes caused by leaving the
        // sub-page are counted.
        fixture.resetWrites();
        QMetaObject::invokeMethod(screen.window(), "back");
        // Depth alone is not enough: the stack must also have stopped being busy, or the next
        // click could arrive during the change of pages.
        EXPECT_TRUE(QmlScreen::waitFor([&] { return stack->property("depth").toInt() == 1 && !stack->property("busy").toBool(); }));
        // The page that went away saved the record (the about page keeps none).
        if (QByteArray(link.link) != "about") {
            EXPECT_TRUE(QmlScreen::waitFor([&] { return fixture.recordWrites() == 1; }));
        }
    }
}

}  // namespace
}  // namespace lumo
