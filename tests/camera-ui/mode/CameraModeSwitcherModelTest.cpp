// The mode switcher: a tap on the selected item writes nothing; another item
// writes the mode (30 FPS for photo and time-lapse), normalises and asks for
// exactly one settings update; a hidden switcher takes no taps.

#include "mode/CameraModeSwitcherModel.h"
#include "settings/SettingsModel.h"
#include "state/CameraInfoModel.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// A switcher on its own camera info, counting the update requests it emits. The info is declared
// before the model because the model is built with a pointer to it, and so it is also destroyed
// after the model.
struct Switcher {
    Switcher() : model(&info) {
        QObject::connect(&model, &CameraModeSwitcherModel::updateCameraSettings, [this] { ++updates; });
    }
    CameraInfoModel info{SettingsModel{}};
    CameraModeSwitcherModel model;
    int updates = 0;
};

// Labels and modes are separate lookups sharing one index, so a reordering has to change both.
// Index 1, VIDEO, is covered by the selection test below.
TEST(CameraModeSwitcherModel, ItemsInDisplayOrder) {
    EXPECT_EQ(CameraModeSwitcherModel::labels(), (QStringList{"TIME-LAPSE", "VIDEO", "PHOTO"}));
    EXPECT_EQ(CameraModeSwitcherModel::modeAt(0), CameraMode::timelapse);
    EXPECT_EQ(CameraModeSwitcherModel::modeAt(2), CameraMode::photo);
}

TEST(CameraModeSwitcherModel, TheSelectedItemWritesNothing) {
    Switcher s;
    s.info.setMode(CameraMode::video);
    s.info.setRecordResolution(CameraResolution::res_1080);
    s.info.setFps(CameraFPS::fps_60);
    int changes = 0;
    // Connected only after the setup writes, so that the count covers nothing but the tap.
    QObject::connect(&s.info, &CameraInfoModel::changed, [&] { ++changes; });
    EXPECT_EQ(s.model.selectedIndex(), 1);
    s.model.select(1);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(s.updates, 0);
    EXPECT_EQ(s.info.fps(), CameraFPS::fps_60);
}

TEST(CameraModeSwitcherModel, ModeChangesWriteAndUpdateOnce) {
    struct Case {
        const char* name;
        CameraMode from;
        CameraResolution record;
        CameraFPS fps;
        int item;
        CameraMode to;
        CameraFPS expectedFps;
    };
    // The item column is the display index: 0 time-lapse, 1 video, 2 photo. Leaving for photo or
    // time-lapse drops to 30. Entering video keeps the current rate unless the resolution rules it
    // out, so 60 survives at 1080p but becomes 30 at 4K.
    const Case cases[] = {
        {"video 60 to photo", CameraMode::video, CameraResolution::res_1080, CameraFPS::fps_60, 2, CameraMode::photo,
         CameraFPS::fps_30},
        {"video 60 to time-lapse", CameraMode::video, CameraResolution::res_1080, CameraFPS::fps_60, 0,
         CameraMode::timelapse, CameraFPS::fps_30},
        {"photo to video keeps 30", CameraMode::photo, CameraResolution::res_1080, CameraFPS::fps_30, 1,
         CameraMode::video, CameraFPS::fps_30},
        {"time-lapse at 1080p60 to video keeps 60", CameraMode::timelapse, CameraResolution::res_1080,
         CameraFPS::fps_60, 1, CameraMode::video, CameraFPS::fps_60},
        {"time-lapse at 4K to video: 4K forces 30", CameraMode::timelapse, CameraResolution::res_4K, CameraFPS::fps_60,
         1, CameraMode::video, CameraFPS::fps_30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Switcher s;
        // The time-lapse rows rely on these setters storing 60 as given. If the rate were already
        // lowered here, the 1080p row could not end at 60.
        s.info.setMode(c.from);
        s.info.setRecordResolution(c.record);
        s.info.setFps(c.fps);
        // Starts as the old mode, so the check below fails if the signal never comes, and also if
        // it comes before the new mode is written. Listeners can therefore read the final mode
        // from the info.
        CameraMode modeAtUpdate = c.from;
        QObject::connect(&s.model, &CameraModeSwitcherModel::updateCameraSettings,
                         [&] { modeAtUpdate = s.info.mode(); });
        s.model.select(c.item);
        EXPECT_EQ(s.info.mode(), c.to);
        EXPECT_EQ(s.info.fps(), c.expectedFps);
        EXPECT_EQ(s.updates, 1);
        EXPECT_EQ(modeAtUpdate, c.to);
        EXPECT_EQ(s.model.selectedIndex(), c.item);
    }
}

TEST(CameraModeSwitcherModel, HiddenWhileRecordingOrCountingTakesNoTaps) {
    // Each pass sets just one of the two flags, which shows that either is enough to hide the
    // switcher.
    for (bool recording : {true, false}) {
        Switcher s;
        s.info.setMode(CameraMode::video);
        if (recording)
            s.info.setIsRecording(true);
        else
            s.info.setIsCountingDown(true);
        EXPECT_TRUE(s.model.hidden());
        // Item 2 is photo, a real change from video, so only the hidden state can be what stops
        // the write.
        s.model.select(2);
        EXPECT_EQ(s.info.mode(), CameraMode::video);
        EXPECT_EQ(s.updates, 0);
    }
}

}  // namespace
}  // namespace lumo
