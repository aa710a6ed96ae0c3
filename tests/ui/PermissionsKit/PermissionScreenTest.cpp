// The permission request screen as a person sees it: which rows are there,
// what the button says, and what a tap does.

#include "ui/support/FakePermissionPlatform.h"
#include "PermissionsKit/PermissionScreenModel.h"
#include "ui/support/QmlScreen.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>

namespace lumo {
namespace {

using Platform = PermissionPlatform;

// The background is nearly black and the text yellow, both far from the button's white, so pixel
// checks can tell the three apart.
const QColor kBackground(0x1C, 0x1C, 0x1E);
const QColor kText(0xFF, 0xD6, 0x0A);


// Shows the real QML screen on a real model, with only the platform replaced by a fake. Tests set
// the fake's states and the codes, call show(), then find items by object name and compare their
// properties, geometry or pixels. Taps go through the screen to the model and on to the fake.
class PermissionScreenTest : public ::testing::Test {
protected:
    PermissionScreenTest() {
        model.setTitle(QStringLiteral("Allow access"));
        model.setDeniedTitle(QStringLiteral("Access denied"));
        model.setDesc(QStringLiteral("Stereo capture needs these."));
        model.setDeniedDesc(QStringLiteral("Turn them on in the settings."));
        model.setButtonText(QStringLiteral("Continue"));
        model.setDeniedButtonText(QStringLiteral("Open Settings"));
        model.setBackgroundColor(kBackground);
        model.setTextColor(kText);
        model.setUsageTextProvider([](const QString& key) -> QVariant {
            if (key == QLatin1String("NSCameraUsageDescription"))
                return QStringLiteral("The camera takes the stereo pictures.");
            return {};
        });
    }

    std::unique_ptr<test::QmlScreen> show() {
        // The model is passed in as a required property and handed on under a second name. Inside
        // LumoPermissionUI the plain name would mean that item's own model property, so the
        // binding would refer to itself. Only a pointer is passed: the fixture owns the model, and
        // the screen, a local of the test, is gone before it.
        auto screen = std::make_unique<test::QmlScreen>(
            "    required property PermissionScreenModel model\n"
            "    LumoPermissionUI { anchors.fill: parent; model: screenModel }\n"
            "    property PermissionScreenModel screenModel: model\n",
            QSize(390, 844), QVariantMap{{QStringLiteral("model"), QVariant::fromValue(&model)}});
        return screen;
    }

    QString text(const test::QmlScreen& screen, const char* objectName) {
        QQuickItem* item = screen.find(QString::fromLatin1(objectName));
        // A missing item gives a marker text, so the comparison fails with a readable message and
        // no null pointer is followed.
        return item ? item->property("text").toString() : QStringLiteral("<missing>");
    }

    QStringList visibleRows(const test::QmlScreen& screen) {
        QStringList rows;
        // The result follows this fixed order, not the order on screen, so it tells which rows
        // show but not how they are arranged.
        for (const QString& code : {QStringLiteral("camera"), QStringLiteral("microphone"), QStringLiteral("photoLibrary")}) {
            QQuickItem* row = screen.find(QStringLiteral("permissionRow_") + code);
            // An item may exist without being seen, so a row counts only when it is visible and
            // has some height.
            if (row && row->isVisible() && row->height() > 0)
                rows << code;
        }
        return rows;
    }

    test::ScopedFakePlatform platform;
    PermissionScreenModel model;
};

TEST_F(PermissionScreenTest, ShowsRowsForPermissionsStillToGrant) {
    platform->cameraState = Platform::notDeterminedState;
    platform->recordState = Platform::recordPermissionGranted;
    platform->photoLibraryState = Platform::notDeterminedState;
    model.setPermissionCodes({"camera", "microphone", "photoLibrary"});
    auto screen = show();
    ASSERT_TRUE(screen->ok()) << screen->errors().toStdString();
    const QImage image = screen->grab(QStringLiteral("permission-screen-undetermined"));

    EXPECT_EQ(visibleRows(*screen), (QStringList{"camera", "photoLibrary"}));
    EXPECT_EQ(text(*screen, "permissionTitle"), QStringLiteral("Allow access"));
    EXPECT_EQ(text(*screen, "permissionDesc"), QStringLiteral("Stereo capture needs these."));
    EXPECT_EQ(text(*screen, "permissionButtonLabel"), QStringLiteral("Continue"));

    // The background fills the screen; the button is a white pill with its
    // label in the background colour.
    EXPECT_TRUE(test::nearColor(image.pixelColor(2, 2), kBackground, 2));
    // The corner opposite the first sample, two pixels inside the 390 by 844 window, so the two
    // together show that the background spans the whole screen.
    EXPECT_TRUE(test::nearColor(image.pixelColor(388, 842), kBackground, 2));
    const QRect button = test::QmlScreen::sceneRect(screen->find(QStringLiteral("permissionButtonBackground"))).toRect();
    EXPECT_NEAR(button.height(), 60, 1);
    // The button takes the window's width less 40 in total, which is 350.
    EXPECT_NEAR(button.width(), 390 - 40, 1);
    // With a height of 60 the rounded end has a radius of at most 30, so a sample 40 pixels in
    // lies on the flat part of the pill.
    EXPECT_TRUE(test::nearColor(image.pixelColor(button.left() + 40, button.center().y()), Qt::white, 2));
    EXPECT_GT(test::countPixels(image, button, kBackground, 40), 40);  // the label

    // The camera row: its icon drawn in the text colour, its usage line shown;
    // the photo library has no usage text in this application.
    QQuickItem* cameraRow = screen->find(QStringLiteral("permissionRow_camera"));
    const QList<QQuickItem*> icons = screen->findAll(QStringLiteral("permissionIcon"));
    // Two rows show, so there must be two icons; an ASSERT because they are indexed below.
    ASSERT_EQ(icons.size(), 2);
    const QRect cameraIcon = test::QmlScreen::sceneRect(icons.at(0)).toRect();
    // Icons are found by a name that the rows share, so this ties the first one to the camera row
    // before its pixels are counted.
    EXPECT_TRUE(cameraRow->mapRectToScene(QRectF(0, 0, cameraRow->width(), cameraRow->height())).contains(cameraIcon));
    EXPECT_GT(test::countPixels(image, cameraIcon, kText, 30), 150);
    const QList<QQuickItem*> usages = screen->findAll(QStringLiteral("permissionUsage"));
    // Both rows have a usage item; the one without text is hidden, not left out, which is why two
    // are found and the second is invisible.
    ASSERT_EQ(usages.size(), 2);
    EXPECT_TRUE(usages.at(0)->isVisible());
    EXPECT_EQ(usages.at(0)->property("text").toString(), QStringLiteral("The camera takes the stereo pictures."));
    EXPECT_FALSE(usages.at(1)->isVisible());
}

TEST_F(PermissionScreenTest, TapRequestsAndTheGrantedRowsGo) {
    platform->grantOnRequest = true;
    // Holding the requests keeps the model busy for as long as the test needs to see the disabled
    // button and tap it again.
    platform->holdRequests = true;
    model.setPermissionCodes({"camera", "photoLibrary"});
    auto screen = show();
    ASSERT_TRUE(screen->ok()) << screen->errors().toStdString();
    QSignalSpy completed(&model, &PermissionScreenModel::completed);
    QQuickItem* button = screen->find(QStringLiteral("permissionButton"));

    screen->click(button);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return model.busy(); }));
    EXPECT_FALSE(button->isEnabled());
    screen->click(button);  // a second tap while busy starts nothing
    // Answers the held requests one after another while the event loop sends the next, until the
    // run is over.
    while (platform->answerPending() > 0 || model.busy())
        QCoreApplication::processEvents();
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return completed.count() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(completed.count(), 1);
    EXPECT_TRUE(completed.at(0).at(0).toBool());
    // One request for each permission shows that the second tap did not begin another run.
    EXPECT_EQ(platform->cameraRequests, 1);
    EXPECT_EQ(platform->photoLibraryRequests, 1);
    EXPECT_TRUE(button->isEnabled());
    screen->grab(QStringLiteral("permission-screen-granted"));
    EXPECT_TRUE(visibleRows(*screen).isEmpty());
}

TEST_F(PermissionScreenTest, DeniedPermissionSwitchesToTheSettingsButton) {
    platform->cameraState = Platform::deniedState;
    // The microphone was never asked for, yet the denied texts still apply, because the camera
    // alone decides that.
    platform->recordState = Platform::recordPermissionUndetermined;
    model.setPermissionCodes({"camera", "microphone"});
    auto screen = show();
    ASSERT_TRUE(screen->ok()) << screen->errors().toStdString();
    screen->grab(QStringLiteral("permission-screen-denied"));
    EXPECT_EQ(text(*screen, "permissionTitle"), QStringLiteral("Access denied"));
    EXPECT_EQ(text(*screen, "permissionDesc"), QStringLiteral("Turn them on in the settings."));
    EXPECT_EQ(text(*screen, "permissionButtonLabel"), QStringLiteral("Open Settings"));
    EXPECT_EQ(visibleRows(*screen), (QStringList{"camera", "microphone"}));

    screen->click(screen->find(QStringLiteral("permissionButton")));
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return platform->settingsPageOpenings == 1; }));
    EXPECT_TRUE(platform->requestOrder.empty());

    // Back from the settings with the camera allowed: normal texts again.
    platform->cameraState = Platform::authorizedState;
    // The state was changed behind the model's back, as a person would do in the settings; the
    // announcement makes the model read it again.
    platform->announceChange();
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return text(*screen, "permissionButtonLabel") == QLatin1String("Continue"); }));
    // The camera row goes, while the microphone keeps its row because it is still undetermined.
    // Being undetermined is not a denial, so the normal texts are back.
    EXPECT_EQ(visibleRows(*screen), QStringList{"microphone"});
}

}  // namespace
}  // namespace lumo
