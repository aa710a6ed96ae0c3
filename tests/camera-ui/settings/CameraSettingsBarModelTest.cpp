// The settings bar's taps keep the allowed combinations (4K only at 30 FPS,
// stabilisation only at 1080p30, HDR and 60 FPS apart where 60 is not
// offered), and its controls follow mode, device, arrangement and pairing.

#include "camera-ui/support/DeviceProfile.h"
#include "settings/CameraNavigation.h"
#include "settings/CameraSettingsBarModel.h"
#include "settings/SharedCameraNavigation.h"
#include "navigation/NavigationModel.h"
#include "settings/SettingsModel.h"
#include "state/CameraInfoModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace lumo {
namespace {

using R = CameraResolution;
using F = CameraFPS;
using O = DeviceOrientation;
using C = SettingsBarControl;

// The settings that the tap tests set up and compare, held together so that one == checks the lot.
// It stays an aggregate: table rows name the leading fields by position and the rest keep the
// defaults here. {R::res_4K, R::res_4K}, for instance, means 4K at 30 FPS, no stabilisation, SDR,
// timer off, 3D, landscapeLeft. Reordering the fields changes the meaning of the rows and of
// read().
struct State {
    R record = R::res_1080;
    R preview = R::res_1080;
    F fps = F::fps_30;
    bool stabilization = false;
    bool hdr = false;
    CameraTimer timer = CameraTimer::off;
    bool is2D = false;
    O orientation = O::landscapeLeft;
    bool updating = false;

    // Compares member by member, so a new field joins in by itself. It must also be added to
    // read() and write(), or it keeps its default on the read side and a change goes unnoticed.
    bool operator==(const State&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of State.
// It makes a failed comparison print the settings by name.
void PrintTo(const State& s, std::ostream* os) {
    *os << "{record " << (s.record == R::res_4K ? "4K" : "1080") << ", preview "
        << (s.preview == R::res_4K ? "4K" : "1080") << ", fps " << (s.fps == F::fps_60 ? 60 : 30) << ", stab "
        << s.stabilization << ", hdr " << s.hdr << ", timer " << static_cast<int>(s.timer) << ", 2D " << s.is2D
        << ", orientation " << static_cast<int>(s.orientation) << ", updating " << s.updating << "}";
}

// Fills State by position, so the getters must follow the order of its fields.
State read(const CameraInfoModel& info) {
    return {info.recordResolution(), info.previewResolution(), info.fps(),         info.videoStabilization(),
            info.videoHDR(),         info.timer(),             info.is2D(),        info.orientation(),
            info.isUpdatingSettings()};
}

// Goes through the setters one by one, so a row can start from a mix that the taps rule out, such
// as 1080p60 with stabilisation on.
void write(CameraInfoModel& info, const State& s) {
    info.setRecordResolution(s.record);
    info.setPreviewResolution(s.preview);
    info.setFps(s.fps);
    info.setVideoStabilization(s.stabilization);
    info.setVideoHDR(s.hdr);
    info.setTimer(s.timer);
    info.setIs2D(s.is2D);
    info.setOrientation(s.orientation);
    info.setIsUpdatingSettings(s.updating);
}

// One row of the tap table: the device and pairing to run under, the state to begin with, the slot
// to call and how often, and what must come of it.
struct ActionCase {
    const char* name;
    const char* device;
    CameraCompatibilityMode pairing;
    State before;
    // A pointer to member, so one loop can drive any of the bar's argumentless taps.
    void (CameraSettingsBarModel::*action)();
    int taps;
    State after;  // also the state the last update saw
    // How many times updateCameraSettings must fire over all the taps of the row; 0 means that the
    // tap changes nothing the camera has to be told about.
    int updates;
};

TEST(CameraSettingsBarModel, TapsKeepTheAllowedCombinations) {
    const CameraCompatibilityMode perfect = CameraCompatibilityMode::perfect;
    // A tap that breaks a combination also corrects the other settings, within a single update. In
    // the first row, going from stabilised 1080p60 to 4K drops the rate to 30 and turns
    // stabilisation off. Toggling HDR at 60 falls back to 30 on iPhone13,2 but keeps 60 on
    // iPhone16,2. In the awkward pairing, leaving 2D also turns HDR off and sets the orientation
    // to portrait, while entering 2D leaves the orientation alone.
    const ActionCase cases[] = {
        {"1080p60, resolution", "iPhone16,2", perfect, {R::res_1080, R::res_1080, F::fps_60, true},
         &CameraSettingsBarModel::toggleResolution, 1, {R::res_4K, R::res_4K, F::fps_30, false}, 1},
        {"4K30, frame rate", "iPhone16,2", perfect, {R::res_4K, R::res_4K, F::fps_30},
         &CameraSettingsBarModel::toggleFrameRate, 1, {R::res_1080, R::res_1080, F::fps_60}, 1},
        {"1080p60, frame rate", "iPhone16,2", perfect, {R::res_1080, R::res_1080, F::fps_60},
         &CameraSettingsBarModel::toggleFrameRate, 1, {R::res_1080, R::res_1080, F::fps_30}, 1},
        {"4K, stabilisation", "iPhone16,2", perfect, {R::res_4K, R::res_4K, F::fps_30},
         &CameraSettingsBarModel::toggleStabilization, 1, {R::res_1080, R::res_1080, F::fps_30, true}, 1},
        {"1080p60, stabilisation", "iPhone16,2", perfect, {R::res_1080, R::res_4K, F::fps_60},
         &CameraSettingsBarModel::toggleStabilization, 1, {R::res_1080, R::res_1080, F::fps_30, true}, 1},
        {"HDR at 60 without 60 offered", "iPhone13,2", perfect, {R::res_1080, R::res_1080, F::fps_60, false, true},
         &CameraSettingsBarModel::toggleHDR, 1, {R::res_1080, R::res_1080, F::fps_30, false, false}, 1},
        {"SDR at 60 without 60 offered", "iPhone13,2", perfect, {R::res_1080, R::res_1080, F::fps_60},
         &CameraSettingsBarModel::toggleHDR, 1, {R::res_1080, R::res_1080, F::fps_30, false, true}, 1},
        {"HDR at 60 with 60 offered", "iPhone16,2", perfect, {R::res_1080, R::res_1080, F::fps_60, false, true},
         &CameraSettingsBarModel::toggleHDR, 1, {R::res_1080, R::res_1080, F::fps_60, false, false}, 1},
        {"timer cycle", "iPhone16,2", perfect, {R::res_4K, R::res_4K}, &CameraSettingsBarModel::cycleTimer, 3,
         {R::res_4K, R::res_4K}, 0},
        {"3D in the awkward pairing", "iPhone15,4", CameraCompatibilityMode::awkward,
         {R::res_1080, R::res_1080, F::fps_30, false, true, CameraTimer::off, true, O::landscapeLeft},
         &CameraSettingsBarModel::toggle2D3D, 1,
         {R::res_1080, R::res_1080, F::fps_30, false, false, CameraTimer::off, false, O::portrait, true}, 1},
        {"2D in the awkward pairing", "iPhone15,4", CameraCompatibilityMode::awkward,
         {R::res_1080, R::res_1080, F::fps_30, false, false, CameraTimer::off, false, O::landscapeLeft},
         &CameraSettingsBarModel::toggle2D3D, 1,
         {R::res_1080, R::res_1080, F::fps_30, false, false, CameraTimer::off, true, O::landscapeLeft, true}, 1},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared ahead of the models, so it is in place while they are built and goes away after
        // them.
        test::DeviceProfile device(c.device);
        CameraInfoModel info{SettingsModel{}};
        info.setCameraCompatibilityMode(c.pairing);
        write(info, c.before);
        // Built after the starting state is written, so the setup cannot add to the update count.
        // The false selects the phone arrangement.
        CameraSettingsBarModel bar(&info, false);
        int updates = 0;
        State seen;
        // A connection to a plain functor runs inside the emit, so seen holds the settings at the
        // moment of the signal. An update sent before the last correction would leave seen
        // different from the row's final state, even if the settings came right afterwards.
        QObject::connect(&bar, &CameraSettingsBarModel::updateCameraSettings, [&] {
            ++updates;
            seen = read(info);
        });
        for (int i = 0; i < c.taps; ++i)
            (bar.*c.action)();
        EXPECT_EQ(read(info), c.after);
        EXPECT_EQ(updates, c.updates);
        // Without an update, seen still holds the State defaults. For the timer row that would be
        // 1080 against an expected 4K, so the comparison makes sense only where a signal is due.
        if (c.updates > 0) {
            EXPECT_EQ(seen, c.after);
        }
    }
}

TEST(CameraSettingsBarModel, TimerLabelsAndColour) {
    test::DeviceProfile device("iPhone16,2");
    CameraInfoModel info{SettingsModel{}};
    CameraSettingsBarModel bar(&info, false);
    QStringList labels;
    QList<bool> highlighted;
    // Each pass reads before it taps, so four readings cover the start and three taps, and the
    // last one shows the cycle closing: Off, 3s, 10s, Off.
    for (int i = 0; i < 4; ++i) {
        labels << bar.timerLabel();
        highlighted << bar.timerHighlighted();
        bar.cycleTimer();
    }
    EXPECT_EQ(labels, (QStringList{"Off", "3s", "10s", "Off"}));
    EXPECT_EQ(highlighted, (QList<bool>{false, true, true, false}));
}

TEST(CameraSettingsBarModel, LabelsReadTheCameraState) {
    test::DeviceProfile device("iPhone16,2");
    CameraInfoModel info{SettingsModel{}};
    CameraSettingsBarModel bar(&info, false);
    // The settings change after the bar is built, so the labels must come from the current state
    // and not from a copy taken at construction.
    info.setRecordResolution(R::res_4K);
    info.setVideoHDR(true);
    EXPECT_EQ(bar.resolutionLabel(), "4K");
    // The rate has not been set yet, so this also relies on a new CameraInfoModel starting at 30
    // FPS.
    EXPECT_EQ(bar.frameRateLabel(), "30");
    EXPECT_EQ(bar.hdrLabel(), "HDR");
    info.setRecordResolution(R::res_1080);
    info.setFps(F::fps_60);
    info.setVideoHDR(false);
    EXPECT_EQ(bar.resolutionLabel(), "HD");
    EXPECT_EQ(bar.frameRateLabel(), "60");
    EXPECT_EQ(bar.hdrLabel(), "SDR");
}

// One row of the visibility table: what the bar is built from, then the controls it must show and
// whether their group takes taps.
struct VisibleCase {
    const char* device;
    bool iPadArrangement;
    CameraMode mode;
    bool is2D;
    CameraCompatibilityMode pairing;
    // Compared as a vector, so the order counts as well as the choice: phone rows end with the
    // 2D/3D toggle, tablet rows have it right after back.
    std::vector<C> controls;
    bool groupEnabled;
};

TEST(CameraSettingsBarModel, VisibleControlsFollowModeDeviceAndPairing) {
    using M = CameraMode;
    const auto perfect = CameraCompatibilityMode::perfect;
    const auto awkward = CameraCompatibilityMode::awkward;
    const auto telescope = CameraCompatibilityMode::telescope;
    // Neighbouring rows differ in little, which shows what each control depends on. Timelapse
    // drops the frame rate, and so does video on iPhone13,2, where 60 is not offered. On
    // iPhone15,4 in the awkward pairing HDR is missing in 3D and returns in 2D, or in 3D with the
    // telescope pairing. The iPhone11 rows keep their remaining controls but expect the group to
    // be disabled.
    const VisibleCase cases[] = {
        {"iPhone16,2", false, M::photo, false, perfect, {C::back, C::timer, C::toggle2D3D}, true},
        {"iPhone16,2", false, M::video, false, perfect,
         {C::back, C::stabilization, C::resolution, C::frameRate, C::hdr, C::toggle2D3D}, true},
        {"iPhone16,2", false, M::timelapse, false, perfect,
         {C::back, C::stabilization, C::resolution, C::hdr, C::toggle2D3D}, true},
        {"x86_64", false, M::video, false, perfect,
         {C::back, C::stabilization, C::resolution, C::frameRate, C::hdr, C::toggle2D3D}, true},
        {"iPhone11,2", false, M::video, false, telescope, {C::back, C::resolution, C::toggle2D3D}, false},
        {"iPhone11,6", false, M::photo, false, telescope, {C::back, C::timer, C::toggle2D3D}, false},
        {"iPhone13,2", false, M::video, false, perfect,
         {C::back, C::stabilization, C::resolution, C::hdr, C::toggle2D3D}, true},
        {"iPhone15,4", false, M::video, false, awkward, {C::back, C::resolution, C::frameRate, C::toggle2D3D}, true},
        {"iPhone15,4", false, M::video, true, awkward,
         {C::back, C::resolution, C::frameRate, C::hdr, C::toggle2D3D}, true},
        {"iPhone15,4", false, M::video, false, telescope,
         {C::back, C::resolution, C::frameRate, C::hdr, C::toggle2D3D}, true},
        {"iPad13,4", true, M::video, false, perfect, {C::back, C::toggle2D3D, C::resolution, C::frameRate}, true},
        {"iPad13,4", true, M::photo, false, perfect, {C::back, C::toggle2D3D, C::timer}, true},
        {"iPad13,4", true, M::timelapse, false, perfect, {C::back, C::toggle2D3D, C::resolution}, true},
    };
    for (const VisibleCase& c : cases) {
        // Several rows share a device, so the trace adds mode, 2D and pairing to tell which one
        // failed.
        SCOPED_TRACE(std::string(c.device) + " mode " + std::to_string(static_cast<int>(c.mode)) + " 2D " +
                     std::to_string(c.is2D) + " pairing " + std::to_string(static_cast<int>(c.pairing)));
        test::DeviceProfile device(c.device);
        CameraInfoModel info{SettingsModel{}};
        info.setMode(c.mode);
        info.setIs2D(c.is2D);
        info.setCameraCompatibilityMode(c.pairing);
        CameraSettingsBarModel bar(&info, c.iPadArrangement);
        EXPECT_EQ(bar.visibleControls(), c.controls);
        EXPECT_EQ(bar.settingsGroupEnabled(), c.groupEnabled);
    }
}

TEST(CameraSettingsBarModel, ControlsTurnOnAPhoneOnly) {
    // Angles in degrees by orientation. The two landscapes turn in opposite directions, and faceUp
    // leaves the controls upright like portrait.
    const std::pair<O, double> turns[] = {
        {O::portrait, 0}, {O::portraitUpsideDown, 180}, {O::landscapeLeft, -90}, {O::landscapeRight, 90}, {O::faceUp, 0}};
    for (const auto& [orientation, degrees] : turns) {
        {
            // The inner block ends the phone's profile before the tablet's begins, so the two are
            // not in force together.
            test::DeviceProfile device("iPhone16,2");
            CameraInfoModel info{SettingsModel{}};
            info.setOrientation(orientation);
            EXPECT_EQ(CameraSettingsBarModel(&info, false).controlAngle(), degrees);
        }
        test::DeviceProfile device("iPad13,4");
        CameraInfoModel info{SettingsModel{}};
        info.setOrientation(orientation);
        // The tablet expects 0 for the same five orientations, including those that turn a phone's
        // controls.
        EXPECT_EQ(CameraSettingsBarModel(&info, true).controlAngle(), 0);
    }
}

// Stands in for the application's navigation: it keeps the root flag and counts the pops, so a
// test can tell which of the two ways out was taken.
class FakeNavigation : public CameraNavigation {
public:
    bool isRootCamera() const override { return root; }
    void setIsRootCamera(bool value) override { root = value; }
    void pop() override { ++pops; }

    bool root = false;
    int pops = 0;
};

TEST(CameraSettingsBarModel, BackLeavesTheRootCameraOrPopsThePage) {
    CameraInfoModel info{SettingsModel{}};
    CameraSettingsBarModel bar(&info, false);
    FakeNavigation navigation;
    bar.setNavigation(&navigation);

    navigation.root = true;
    bar.back();
    // Run the event loop before checking, so that a pop queued by mistake would show up in the
    // count.
    QCoreApplication::processEvents();
    EXPECT_FALSE(navigation.root);
    EXPECT_EQ(navigation.pops, 0);

    // The first tap cleared the root flag, so the same call now takes the other way out and asks
    // for a pop.
    bar.back();
    EXPECT_EQ(navigation.pops, 0);  // the tap returns before the page goes
    QCoreApplication::processEvents();
    EXPECT_EQ(navigation.pops, 1);
    EXPECT_FALSE(navigation.root);
}

// The adapter over the application's navigation model: a camera shown as
// the root gives way to the home screen; a camera page is popped off the path.
TEST(CameraSettingsBarModel, BackThroughTheNavigationModel) {
    CameraInfoModel info{SettingsModel{}};
    CameraSettingsBarModel bar(&info, false);
    // Starts with the camera as the root, which the first back has to undo.
    NavigationModel model(true);
    SharedCameraNavigation navigation(&model);
    bar.setNavigation(&navigation);
    // The path already holds two pages, so a first back that popped instead of leaving the root
    // would show as a depth of 1.
    model.setPath({ViewPage::settings(), ViewPage::camera()});

    bar.back();
    QCoreApplication::processEvents();
    EXPECT_FALSE(model.isRootCamera());
    EXPECT_EQ(model.depth(), 2);

    bar.back();
    EXPECT_EQ(model.depth(), 2);
    QCoreApplication::processEvents();
    // A second pass picks up work that the first may have queued, so the check does not depend on
    // the pop finishing in one pass.
    QCoreApplication::processEvents();
    EXPECT_EQ(model.depth(), 1);
    EXPECT_FALSE(model.isRootCamera());
}

}  // namespace
}  // namespace lumo
