// The camera settings page: which sections and rows each device gets, one
// save per edit, the stabilisation rule and the location decision flow.

#include "settings/CameraSettingsModel.h"

#include "app/support/SettingsHolderFixture.h"
#include "capture/support/HeldCapacityMeasure.h"
#include "recording/RecordingCapacity.h"
#include "support/TemporaryDirectory.h"

#include <QCoreApplication>
#include <QTest>

#include <optional>

#include <gtest/gtest.h>

namespace lumo {
namespace {

using test::SettingsHolderFixture;

// Starts from a default record and changes just the fields a test names, so the rest of each
// stored record is that of a fresh one.
SettingsModel recordWith(const std::function<void(SettingsModel&)>& change) {
    SettingsModel record;
    change(record);
    return record;
}

// What the page is expected to show for one device. The compatibility choices are listed even
// where their row is hidden, because the model fills the list either way.
struct DeviceRows {
    const char* identifier;
    bool videoCapture;
    bool compatibilityRow;
    QStringList compatibilityChoices;
    bool composition;  // with the device's fresh record
    QStringList resolutions;
};

TEST(CameraSettingsModel, SectionsAndRowsFollowTheDevice) {
    const QStringList all{"4K, 30 FPS", "1080p, 30 FPS", "1080p, 60 FPS"};
    const QStringList without60{"4K, 30 FPS", "1080p, 30 FPS"};
    // The compatibility row shows only for iPhone14,2, the one device here with two choices to
    // pick from. Composition is hidden only for iPhone14,4, whose single choice is Lean Mode. Two
    // devices lack 1080p at 60 FPS, and for iPhone11,2 the video section is hidden although its
    // resolution list is still filled.
    const DeviceRows table[] = {
        {"iPhone11,2", false, false, {"Telescope Mode"}, true, without60},
        {"iPhone14,2", true, true, {"Telescope Mode", "Lean Mode"}, true, all},
        {"iPhone14,4", true, false, {"Lean Mode"}, false, all},
        {"iPhone16,2", true, false, {"Perfect Supported"}, true, all},
        {"iPhone12,1", true, false, {"Perfect Supported"}, true, without60},
    };
    for (const DeviceRows& row : table) {
        SCOPED_TRACE(row.identifier);
        // Each row gets its own fixture, so no stored record carries over from one device to the
        // next.
        SettingsHolderFixture fixture(QString::fromLatin1(row.identifier));
        CameraSettingsModel model(fixture.holder(), fixture.services());
        EXPECT_EQ(model.videoCaptureVisible(), row.videoCapture);
        EXPECT_EQ(model.compatibilityVisible(), row.compatibilityRow);
        EXPECT_EQ(model.compatibility()->texts(), row.compatibilityChoices);
        EXPECT_EQ(model.compositionVisible(), row.composition);
        EXPECT_EQ(model.videoResolution()->texts(), row.resolutions);
        // The mode choices do not depend on the device, so one list is checked for every row.
        EXPECT_EQ(model.defaultCameraMode()->texts(), (QStringList{"Photo", "Video", "Last Mode"}));
    }
}

TEST(CameraSettingsModel, ChoosingLeanHidesCompositionAtOnceAndTelescopeBringsItBack) {
    // Telescope is stored explicitly so that the test does not depend on which mode a fresh record
    // gets on a device with two choices.
    SettingsHolderFixture fixture(QStringLiteral("iPhone14,2"), recordWith([](SettingsModel& record) {
        record.cameraCompatabilityMode = CameraCompatibilityMode::telescope;
    }));
    CameraSettingsModel model(fixture.holder(), fixture.services());
    int notified = 0;
    QObject::connect(&model, &CameraSettingsModel::settingsChanged, [&] { ++notified; });
    ASSERT_TRUE(model.compositionVisible());

    // Row 1 is Lean Mode on this device, and it is stored as CameraCompatibilityMode::awkward. The
    // page has to change within this call, with one notification and no reload.
    model.compatibility()->choose(1);
    EXPECT_FALSE(model.compositionVisible());
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(fixture.storedRecord().cameraCompatabilityMode, CameraCompatibilityMode::awkward);

    model.compatibility()->choose(0);
    EXPECT_TRUE(model.compositionVisible());
}

TEST(CameraSettingsModel, EachEditSavesOnce) {
    SettingsHolderFixture fixture(QStringLiteral("iPhone14,2"), recordWith([](SettingsModel& record) {
        record.cameraCompatabilityMode = CameraCompatibilityMode::telescope;
        record.resolutionAndFPS = ResolutionAndFPSOption::res1080p_30FPS;
    }));
    // With the permission already given, switching location on neither asks nor opens a page, so
    // its single write is that of the edit alone.
    fixture.services().location = LocationAuthorizationStatus::authorizedWhenInUse;
    CameraSettingsModel model(fixture.holder(), fixture.services());
    // The edits run in this order on one model, each on top of the last. The two maker edits stand
    // for typing: "A" and then "AB" are two edits and cost one write each. Every edit should alter
    // the record, since the loop expects a write for each.
    const std::vector<std::function<void()>> edits{
        [&] { model.setOpenCameraAtLaunch(true); },
        [&] { model.compatibility()->choose(1); },
        [&] { model.defaultCameraMode()->choose(0); },
        [&] { model.setMaker(QStringLiteral("A")); },
        [&] { model.setMaker(QStringLiteral("AB")); },
        [&] { model.setLocationOn(true); },
        [&] { model.videoResolution()->choose(2); },
        [&] { model.setGridOn(true); },
        [&] { model.setLevelOn(false); },
    };
    for (size_t index = 0; index < edits.size(); ++index) {
        SCOPED_TRACE(index);
        // The count restarts before each edit, so a second write is blamed on the edit whose index
        // the trace shows.
        fixture.resetWrites();
        edits[index]();
        EXPECT_EQ(fixture.recordWrites(), 1);
    }
    // Reading the record after all the edits shows that a later save did not put back an older
    // value: the maker is "AB", and the launch setting made first is still there.
    const SettingsModel stored = fixture.storedRecord();
    EXPECT_TRUE(stored.directlyLaunchCamera);
    EXPECT_EQ(stored.defaultCameraMode, CameraMode::photo);
    EXPECT_EQ(stored.maker, QStringLiteral("AB"));
    EXPECT_EQ(stored.resolutionAndFPS, ResolutionAndFPSOption::res1080p_60FPS);
    EXPECT_TRUE(stored.gridOn);
    EXPECT_FALSE(stored.levelOn);
}

TEST(CameraSettingsModel, LastModeStoresNoModeAndAnEmptyMakerIsStored) {
    SettingsHolderFixture fixture(QStringLiteral("iPhone16,2"));
    CameraSettingsModel model(fixture.holder(), fixture.services());
    // Row 2 is "Last Mode". It is stored as no mode at all, and the model has to turn that absence
    // back into row 2 and its text, which the last two checks cover.
    model.defaultCameraMode()->choose(2);
    // An empty maker is a value of its own and must replace the stored one.
    model.setMaker(QString());
    const SettingsModel stored = fixture.storedRecord();
    EXPECT_FALSE(stored.defaultCameraMode.has_value());
    EXPECT_TRUE(stored.maker.isEmpty());
    EXPECT_EQ(model.defaultCameraMode()->currentText(), QStringLiteral("Last Mode"));
    EXPECT_EQ(model.defaultCameraMode()->currentIndex(), 2);
}

TEST(CameraSettingsModel, LeavingAndBackgroundSaveBecomingActiveDoesNot) {
    SettingsHolderFixture fixture(QStringLiteral("iPhone16,2"));
    CameraSettingsModel model(fixture.holder(), fixture.services());
    // The second number is the count of record writes the event should cause. No edit comes before
    // any of them, so leaving the page and going to the background save even when nothing has
    // changed. Inactive is not background: it writes nothing, just like becoming active.
    const std::pair<std::function<void()>, int> table[] = {
        {[&] { model.disappeared(); }, 1},
        {[&] { model.applicationStateChanged(Qt::ApplicationSuspended); }, 1},
        {[&] { model.applicationStateChanged(Qt::ApplicationHidden); }, 1},
        {[&] { model.applicationStateChanged(Qt::ApplicationActive); }, 0},
        {[&] { model.applicationStateChanged(Qt::ApplicationInactive); }, 0},
    };
    int row = 0;
    for (const auto& [event, writes] : table) {
        SCOPED_TRACE(row++);
        fixture.resetWrites();
        event();
        EXPECT_EQ(fixture.recordWrites(), writes);
    }
}

TEST(CameraSettingsModel, StabilisationRule) {
    struct Case {
        ResolutionAndFPSOption stored;
        int chooseRow;  // -1: only appear
        int writes;
        // The stored value expected afterwards; each case starts with stabilisation on.
        bool stabilisation;
    };
    // Rows of the resolution list on this device: 0 is 4K at 30 FPS, 1 is 1080p at 30 and 2 is
    // 1080p at 60. The third case thus starts at 1080p, chooses row 0 and ends with two writes and
    // stabilisation off, while the fourth chooses row 2 and ends with one write and stabilisation
    // untouched.
    const Case table[] = {
        // Appearing with 4K stored writes stabilisation off, even when already off.
        {ResolutionAndFPSOption::res4K_30FPS, -1, 1, false},
        {ResolutionAndFPSOption::res1080p_30FPS, -1, 0, true},
        // A change to 4K writes the choice and then stabilisation off.
        {ResolutionAndFPSOption::res1080p_30FPS, 0, 2, false},
        // 1080p choices write only the choice.
        {ResolutionAndFPSOption::res1080p_30FPS, 2, 1, true},
        {ResolutionAndFPSOption::res1080p_60FPS, 1, 1, true},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(resolutionAndFPSOption::rawValue(c.stored).toStdString() + " row " + std::to_string(c.chooseRow));
        SettingsHolderFixture fixture(QStringLiteral("iPhone16,2"), recordWith([&](SettingsModel& record) {
            record.resolutionAndFPS = c.stored;
            record.videoStabilization = true;
        }));
        CameraSettingsModel model(fixture.holder(), fixture.services());
        // appeared() is called only for the rows with -1. Calling it before a choice as well would
        // add its own write when 4K is stored and blur the count.
        if (c.chooseRow < 0)
            model.appeared();
        else
            model.videoResolution()->choose(c.chooseRow);
        // The count is not reset first, so building the fixture and the model must not write
        // either; the case that expects 0 depends on that.
        EXPECT_EQ(fixture.recordWrites(), c.writes);
        EXPECT_EQ(fixture.storedRecord().videoStabilization, c.stabilisation);
    }
}

TEST(CameraSettingsModel, FourKToSixtyLeavesStabilisationOff) {
    SettingsHolderFixture fixture(QStringLiteral("iPhone16,2"), recordWith([](SettingsModel& record) {
        record.resolutionAndFPS = ResolutionAndFPSOption::res4K_30FPS;
    }));
    CameraSettingsModel model(fixture.holder(), fixture.services());
    // Appearing with 4K stored switches stabilisation off. The later choice of 1080p at 60 FPS
    // allows it again but must not switch it back on, because the earlier value is not remembered.
    model.appeared();
    model.videoResolution()->choose(2);
    EXPECT_FALSE(fixture.storedRecord().videoStabilization);
    EXPECT_EQ(fixture.storedRecord().resolutionAndFPS, ResolutionAndFPSOption::res1080p_60FPS);
}

// A machine that does not keep 4K in full: the page says so under the
// resolution while 4K is chosen, and nothing once 1080p is. The page never
// waits for the measure: while it runs (held here), the note says so at
// once, and the sentence comes once its figures are in.
TEST(CameraSettingsModel, AResolutionTheMachineDoesNotKeepSaysWhatIsRecordedInstead) {
    // The figures reach the page as a queued call on its thread.
    int argc = 1;
    // QCoreApplication keeps referring to argc and argv, so they are declared before it and
    // outlive it.
    char name[] = "app_settings_test";
    char* argv[] = {name, nullptr};
    // Only one application object may exist in a process, so one is made here only when the test
    // program has none. Being declared ahead of the model and the measure, it is also destroyed
    // after them.
    std::optional<QCoreApplication> application;
    if (!QCoreApplication::instance())
        application.emplace(argc, argv);
    test::TemporaryDirectory folder;
    test::HeldCapacityMeasure measure(QString::fromStdString(folder.file("capacity.ini")), 12.0, 100.0,
                                      test::HeldCapacityMeasure::Start::onFirstQuestion);
    test::HeldGate& gate = measure.gate();
    SettingsHolderFixture fixture(QStringLiteral("iPhone16,2"), recordWith([](SettingsModel& record) {
        record.resolutionAndFPS = ResolutionAndFPSOption::res4K_30FPS;
    }));
    CameraSettingsModel model(fixture.holder(), fixture.services());
    int notified = 0;
    QObject::connect(&model, &CameraSettingsModel::settingsChanged, [&] { ++notified; });

    // Asking for the note is what sets the measure going, and the answer has to come back while no
    // figures exist yet.
    EXPECT_EQ(model.videoResolutionNote(), "This computer is measuring which capture sizes it records in full…");
    ASSERT_TRUE(gate.waitUntilEntered());
    // The gate still holds the measure at this point, so the note above cannot have waited for its
    // result.
    EXPECT_TRUE(gate.holding()) << "the page waited for the measure";
    EXPECT_EQ(model.videoResolutionNote(), "This computer is measuring which capture sizes it records in full…");
    gate.release();
    // The wait runs the event loop, without which the queued call would never arrive. The counter
    // rises when the page reports a change, and only then is the note read again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notified > 0; }, test::kHangMs)) << "the page is not told the figures";
    EXPECT_TRUE(model.videoResolutionNote().startsWith("This computer keeps about 12 of the 30 frames a second of 4K"))
        << model.videoResolutionNote().toStdString();
    EXPECT_TRUE(model.videoResolutionNote().endsWith("so the camera records 1080p, 30 FPS instead."));

    // Cleared so that the check below counts the notification of the choice and not that of the
    // figures.
    notified = 0;
    model.videoResolution()->choose(1);
    EXPECT_GT(notified, 0);
    EXPECT_EQ(model.videoResolutionNote(), QString());
    // Removing the measure comes before going back to 4K. With the 12 frames still known, choosing
    // row 0 would bring the sentence back.
    RecordingCapacity::install(nullptr);
    model.videoResolution()->choose(0);
    EXPECT_EQ(model.videoResolutionNote(), QString()) << "without a measure every size is kept";
}

TEST(CameraSettingsModel, LocationFlowFollowsTheDecision) {
    struct Case {
        LocationAuthorizationStatus status;
        int requests;
        int settingsPagesOpened;
        bool onAfterBecomingActive;
    };
    // Only an undecided permission leads to a request, and only a denied one opens the settings
    // page. Restricted does neither, yet the switch stays on. After the return to the application,
    // denied is the one case in which the stored switch has gone off.
    const Case table[] = {
        {LocationAuthorizationStatus::notDetermined, 1, 0, true},
        {LocationAuthorizationStatus::denied, 0, 1, false},
        {LocationAuthorizationStatus::restricted, 0, 0, true},
        {LocationAuthorizationStatus::authorizedWhenInUse, 0, 0, true},
        {LocationAuthorizationStatus::authorizedAlways, 0, 0, true},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(static_cast<int>(c.status));
        SettingsHolderFixture fixture(QStringLiteral("iPhone16,2"));
        fixture.services().location = c.status;
        CameraSettingsModel model(fixture.holder(), fixture.services());
        model.setLocationOn(true);
        // The switch shows on straight away in every case, denied included; the correction waits
        // until the application becomes active.
        EXPECT_TRUE(model.locationOn());
        EXPECT_EQ(fixture.services().locationRequests, c.requests);
        EXPECT_EQ(fixture.services().opened.size(), c.settingsPagesOpened);
        // Stands for the user coming back from the system's settings. For denied the fake's status
        // is unchanged, so the stored switch has to fall back to off.
        model.applicationStateChanged(Qt::ApplicationActive);
        EXPECT_EQ(fixture.storedRecord().locationOn, c.onAfterBecomingActive);
    }
}

TEST(CameraSettingsModel, SwitchingLocationOffAsksNothing) {
    SettingsHolderFixture fixture(QStringLiteral("iPhone16,2"));
    fixture.services().location = LocationAuthorizationStatus::denied;
    CameraSettingsModel model(fixture.holder(), fixture.services());
    model.setLocationOn(true);
    model.setLocationOn(false);
    // The one page was opened by switching on. Switching off must add neither a second page nor a
    // request.
    EXPECT_EQ(fixture.services().opened.size(), 1);
    EXPECT_EQ(fixture.services().locationRequests, 0);
}

TEST(CameraSettingsModel, DeniedWithoutASettingsPageOpensNothing) {
    SettingsHolderFixture fixture(QStringLiteral("iPhone16,2"));
    fixture.services().location = LocationAuthorizationStatus::denied;
    // An empty address stands for a system without such a page, and it must not be passed on to be
    // opened.
    fixture.services().settingsPage = QUrl();
    CameraSettingsModel model(fixture.holder(), fixture.services());
    model.setLocationOn(true);
    EXPECT_TRUE(fixture.services().opened.isEmpty());
}

TEST(CameraSettingsModel, AStoredPairingTheDeviceLacksShowsAndStays) {
    SettingsHolderFixture fixture(QStringLiteral("iPhone14,2"), recordWith([](SettingsModel& record) {
        // This device offers Telescope Mode and Lean Mode only, so the stored value matches no
        // row.
        record.cameraCompatabilityMode = CameraCompatibilityMode::perfect;
    }));
    CameraSettingsModel model(fixture.holder(), fixture.services());
    model.appeared();
    // No row is selected, hence -1, but the text still names the stored value. Appearing must
    // leave the record alone and not replace the value with one the device offers.
    EXPECT_EQ(model.compatibility()->currentIndex(), -1);
    EXPECT_EQ(model.compatibility()->currentText(), QStringLiteral("Perfect Supported"));
    EXPECT_EQ(fixture.storedRecord().cameraCompatabilityMode, CameraCompatibilityMode::perfect);
}

}  // namespace
}  // namespace lumo
