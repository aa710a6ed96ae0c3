// The permission request screen's model: which rows and texts show, and what
// the button does.

#include "ui/support/FakePermissionPlatform.h"
#include "PermissionsKit/PermissionScreenModel.h"
#include "ui/support/QmlScreen.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace lumo {
namespace {

using Platform = PermissionPlatform;

// Runs the model against a fake platform, both built anew for each test. A test sets the fake's
// states, gives the model its permission codes, then reads the rows, the shown texts and the
// completed signal. A tap goes through activate() to the fake, which notes the order of requests,
// and the answers bring the run to its end. Normal and denied texts differ throughout, so a
// comparison tells which set is on show.
class PermissionScreenModelTest : public ::testing::Test {
protected:
    PermissionScreenModelTest() {
        model.setTitle(QStringLiteral("Allow access"));
        model.setDeniedTitle(QStringLiteral("Access denied"));
        model.setDesc(QStringLiteral("We need these"));
        model.setDeniedDesc(QStringLiteral("Open the settings"));
        model.setButtonText(QStringLiteral("Continue"));
        model.setDeniedButtonText(QStringLiteral("Settings"));
        // The provider returns a QVariant, so a value need not be text. The three outcomes give
        // the three cases for hasUsageText: a string for the camera, a number for the microphone
        // and an invalid variant for other keys.
        model.setUsageTextProvider([](const QString& key) -> QVariant {
            if (key == QLatin1String("NSCameraUsageDescription"))
                return QStringLiteral("To take stereo photos.");
            if (key == QLatin1String("NSMicrophoneUsageDescription"))
                return 42;  // not text: no usage line
            return {};
        });
    }

    QStringList rowCodes() const {
        QStringList codes;
        for (const PermissionListModel::Row& row : model.rows()->rows())
            codes << row.code;
        return codes;
    }

    // Taps the button and lets the run finish; returns the completion values.
    QList<bool> tapAndSettle() {
        // The spy has to be connected before activate(), or a completion sent during the call
        // would be missed.
        QSignalSpy completed(&model, &PermissionScreenModel::completed);
        model.activate();
        // Being idle is not enough on its own: the fake must have no unanswered request left
        // either. The wait's result is not checked here, so a run that hangs shows up as missing
        // completion values in the caller's comparison.
        test::QmlScreen::waitFor([&] { return !model.busy() && platform->pendingCount() == 0; }, test::kHangMs);
        // One more pass through the event loop lets a surplus completion arrive, which the
        // callers' comparison with a one-element list would then catch.
        QCoreApplication::processEvents();
        QList<bool> values;
        for (const QList<QVariant>& arguments : completed)
            values << arguments.at(0).toBool();
        return values;
    }

    // Declared before the model so that it is built first and destroyed last; the fake is in place
    // for the model's whole life.
    test::ScopedFakePlatform platform;
    PermissionScreenModel model;
};

TEST_F(PermissionScreenModelTest, EmptyListShowsNoRowsAndCompletesTrue) {
    model.setPermissions({});
    EXPECT_EQ(model.rows()->rowCount(), 0);
    EXPECT_FALSE(model.anyDenied());
    // Nothing is denied and nothing is left to grant, so an empty list counts as fully authorized.
    EXPECT_TRUE(model.allAuthorized());
    EXPECT_EQ(model.shownTitle(), QStringLiteral("Allow access"));
    // With nothing to request, a tap still gives exactly one completion, so a caller waiting for
    // it is not left hanging.
    EXPECT_EQ(tapAndSettle(), QList<bool>{true});
    EXPECT_TRUE(platform->requestOrder.empty());
}

TEST_F(PermissionScreenModelTest, RowsOnlyForPermissionsNotGranted) {
    platform->cameraState = Platform::notDeterminedState;
    platform->recordState = Platform::recordPermissionGranted;
    platform->photoLibraryState = Platform::notDeterminedState;
    model.setPermissionCodes({"camera", "microphone", "photoLibrary", "contacts"});
    // "contacts" has no concrete permission and is dropped.
    EXPECT_EQ(model.permissionCodes(), (QStringList{"camera", "microphone", "photoLibrary"}));
    // The microphone stays in permissionCodes() but has no row, because the rows are only the part
    // of the list that is not yet granted.
    EXPECT_EQ(rowCodes(), (QStringList{"camera", "photoLibrary"}));

    const PermissionListModel::Row& camera = model.rows()->rows().at(0);
    EXPECT_EQ(camera.name, QStringLiteral("Camera"));
    EXPECT_EQ(camera.symbolName, QStringLiteral("camera"));
    EXPECT_TRUE(camera.hasUsageText);
    EXPECT_EQ(camera.usageText, QStringLiteral("To take stereo photos."));
    const PermissionListModel::Row& photos = model.rows()->rows().at(1);
    EXPECT_FALSE(photos.hasUsageText);

    // Setting the fake's field tells nobody, so the model has to be asked to read the states
    // again.
    platform->recordState = Platform::recordPermissionUndetermined;
    model.refresh();
    // The microphone returns to its place in the list, between the other two, and is not appended.
    // This is an ASSERT because the next line indexes row 1.
    ASSERT_EQ(rowCodes(), (QStringList{"camera", "microphone", "photoLibrary"}));
    EXPECT_FALSE(model.rows()->rows().at(1).hasUsageText);  // the value is not text
}

TEST_F(PermissionScreenModelTest, IconActionChoosesTheSymbolOrLeavesTheKinds) {
    model.setPermissionCodes({"camera", "microphone"});
    // The action is set after the permissions, so it has to reach rows that already exist, with no
    // refresh() in between.
    model.setIconAction([](const Permission::Kind& kind) -> std::optional<QString> {
        if (kind == Permission::Kind::camera())
            return QStringLiteral("camera.fill");
        return std::nullopt;
    });
    EXPECT_EQ(model.rows()->rows().at(0).symbolName, QStringLiteral("camera.fill"));
    EXPECT_EQ(model.rows()->rows().at(1).symbolName, QStringLiteral("mic"));
}

TEST_F(PermissionScreenModelTest, AllGrantedRequestsAgainAndCompletesTrue) {
    platform->cameraState = Platform::authorizedState;
    platform->recordState = Platform::recordPermissionGranted;
    model.setPermissionCodes({"camera", "microphone"});
    EXPECT_EQ(model.rows()->rowCount(), 0);
    // Having no rows does not make the tap a shortcut: permissions already granted are requested
    // again, in list order, before the run completes.
    EXPECT_EQ(tapAndSettle(), QList<bool>{true});
    EXPECT_EQ(platform->requestOrder, (std::vector<QString>{"camera", "microphone"}));
}

TEST_F(PermissionScreenModelTest, OneDeniedShowsDeniedTextsAndOpensSettings) {
    platform->cameraState = Platform::authorizedState;
    platform->recordState = Platform::recordPermissionDenied;
    platform->photoLibraryState = Platform::notDeterminedState;
    model.setPermissionCodes({"camera", "microphone", "photoLibrary"});
    // One denied permission is enough to switch all three texts, although the camera is granted
    // and the photo library was never asked for.
    EXPECT_TRUE(model.anyDenied());
    EXPECT_EQ(model.shownTitle(), QStringLiteral("Access denied"));
    EXPECT_EQ(model.shownDesc(), QStringLiteral("Open the settings"));
    EXPECT_EQ(model.shownButtonText(), QStringLiteral("Settings"));
    // Denied and undetermined permissions both keep a row; only the granted camera drops out.
    EXPECT_EQ(rowCodes(), (QStringList{"microphone", "photoLibrary"}));

    QSignalSpy completed(&model, &PermissionScreenModel::completed);
    // False means that no request run was started; the tap goes to the settings page instead, so
    // neither busy nor completed changes.
    EXPECT_FALSE(model.activate());
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return platform->settingsPageOpenings == 1; }));
    EXPECT_TRUE(platform->requestOrder.empty());
    EXPECT_EQ(completed.count(), 0);
    EXPECT_FALSE(model.busy());
}

TEST_F(PermissionScreenModelTest, RequestsInTurnAndCompletesWithTheFinalStatuses) {
    struct Case {
        const char* name;
        bool grant;
        bool expected;
    };
    for (const Case c : {Case{"user grants", true, true}, Case{"user does not grant", false, false}}) {
        SCOPED_TRACE(c.name);
        platform->cameraState = Platform::notDeterminedState;
        platform->photoLibraryState = Platform::notDeterminedState;
        platform->requestOrder.clear();
        platform->grantOnRequest = c.grant;
        // Held requests stay open until answerPending() is called, which lets the test look at the
        // state between two requests.
        platform->holdRequests = true;
        // Both rounds use the same codes, so the list is emptied first to make the next call a
        // real change.
        model.setPermissionCodes({});
        model.setPermissionCodes({"camera", "photoLibrary"});

        QSignalSpy completed(&model, &PermissionScreenModel::completed);
        ASSERT_TRUE(model.activate());
        EXPECT_TRUE(model.busy());
        EXPECT_EQ(platform->requestOrder.size(), 1u);  // the second waits for the first
        ASSERT_EQ(platform->answerPending(), 1);
        // The second request goes out only once the event loop has delivered the first answer,
        // hence the wait before counting.
        ASSERT_TRUE(test::QmlScreen::waitFor([&] { return platform->pendingCount() == 1; }));
        EXPECT_EQ(platform->requestOrder, (std::vector<QString>{"camera", "photoLibrary"}));
        ASSERT_EQ(platform->answerPending(), 1);
        ASSERT_TRUE(test::QmlScreen::waitFor([&] { return completed.count() == 1; }));
        EXPECT_EQ(completed.at(0).at(0).toBool(), c.expected);
        EXPECT_FALSE(model.busy());
        // After a grant both rows disappear; without one both permissions still lack access, so
        // two rows remain and the completion value is false.
        EXPECT_EQ(model.rows()->rowCount(), c.grant ? 0 : 2);
    }
}

TEST_F(PermissionScreenModelTest, TapsWhileARunIsBusyStartNothing) {
    platform->holdRequests = true;
    platform->grantOnRequest = true;
    model.setPermissionCodes({"camera", "microphone"});
    QSignalSpy completed(&model, &PermissionScreenModel::completed);
    QSignalSpy busy(&model, &PermissionScreenModel::busyChanged);

    EXPECT_TRUE(model.activate());
    EXPECT_FALSE(model.activate());
    EXPECT_FALSE(model.activate());
    EXPECT_EQ(platform->cameraRequests, 1);
    // Each pass answers what is held and lets the event loop send the next request. Checking
    // busy() as well keeps the loop going in the gap where one request is answered and the next is
    // not yet out.
    while (platform->answerPending() > 0 || model.busy())
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(platform->cameraRequests, 1);
    EXPECT_EQ(platform->microphoneRequests, 1);
    ASSERT_EQ(completed.count(), 1);
    EXPECT_TRUE(completed.at(0).at(0).toBool());
    // One change to busy and one back; the two refused taps must not signal at all.
    EXPECT_EQ(busy.count(), 2);

    // Once the run is over the button works again.
    EXPECT_TRUE(model.activate());
}

TEST_F(PermissionScreenModelTest, PlatformChangesRefreshRowsAndTexts) {
    platform->cameraState = Platform::notDeterminedState;
    model.setPermissionCodes({"camera"});
    QSignalSpy statuses(&model, &PermissionScreenModel::statusesChanged);
    platform->cameraState = Platform::deniedState;
    platform->announceChange();
    // At least one signal is required, not an exact number, since only the resulting texts and
    // rows matter here.
    EXPECT_GE(statuses.count(), 1);
    EXPECT_EQ(model.shownButtonText(), QStringLiteral("Settings"));
    platform->cameraState = Platform::authorizedState;
    platform->announceChange();
    EXPECT_EQ(model.rows()->rowCount(), 0);
    EXPECT_EQ(model.shownButtonText(), QStringLiteral("Continue"));
}

}  // namespace
}  // namespace lumo
