// The level line: per-model target, the 1 degree tolerance on the absolute
// tilt, snapping onto the target, the upside-down sign, and the motion
// source's life (1/30 s, a fresh start after the background, none without
// hardware).

#include "camera-ui/support/DeviceProfile.h"
#include "level/LevelLineModel.h"
#include "level/SyntheticMotionSource.h"
#include "settings/SettingsModel.h"
#include "state/CameraInfoModel.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// A level line model wired to a synthetic motion source, on a pretended device. Members are built
// in declaration order and destroyed in reverse, so the device identifier is in place before the
// rest, and the source that the model is built on outlives it.
struct Level {
    Level(const char* identifier, CameraCompatibilityMode pairing, bool is2D = false, bool available = true)
        : device(identifier), source(available), model(source) {
        // The pairing and the 2D flag go in before the info is attached, because the model does
        // not follow a later pairing change with its target.
        info.setCameraCompatibilityMode(pairing);
        info.setIs2D(is2D);
        model.setCameraInfo(&info);
    }
    test::DeviceProfile device;
    CameraInfoModel info{SettingsModel{}};
    SyntheticMotionSource source;
    LevelLineModel model;
};

TEST(LevelLineModel, LensAngleTargets) {
    struct Case {
        const char* device;
        CameraCompatibilityMode pairing;
        bool is2D;
        double target;
    };
    // The identifier alone does not decide the target: iPhone15,4 gives 135 with the 2D flag and 0
    // without it, under the same pairing.
    const Case cases[] = {
        {"iPhone14,2", CameraCompatibilityMode::telescope, false, 26},
        {"iPhone12,3", CameraCompatibilityMode::telescope, false, 26},
        {"iPhone15,4", CameraCompatibilityMode::awkward, true, 135},
        {"iPhone14,8", CameraCompatibilityMode::awkward, true, 135},
        {"iPhone15,4", CameraCompatibilityMode::awkward, false, 0},  // the awkward mode itself
        {"iPhone13,1", CameraCompatibilityMode::perfect, false, 0},
        {"iPhone14,6", CameraCompatibilityMode::perfect, false, 0},
        {"x86_64", CameraCompatibilityMode::perfect, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        Level level(c.device, c.pairing, c.is2D);
        EXPECT_EQ(level.model.targetAngle(), c.target);
    }
}

// Neither a new pairing nor detaching and attaching the info again moves the target. Code that
// needs another target has to build a new model.
TEST(LevelLineModel, TheTargetStaysFixedForTheViewsLife) {
    Level level("iPhone14,2", CameraCompatibilityMode::telescope);
    level.info.setCameraCompatibilityMode(CameraCompatibilityMode::awkward);
    level.model.setCameraInfo(nullptr);
    level.model.setCameraInfo(&level.info);
    EXPECT_EQ(level.model.targetAngle(), 26);
}

TEST(LevelLineModel, SamplesLevelSnapAndDraw) {
    struct Case {
        const char* device;
        CameraCompatibilityMode pairing;
        DeviceOrientation orientation;  // landscapeLeft is upside down on a phone
        double pitch;
        bool level;
        double current;
    };
    // In portrait the tilt is the negated pitch, and upside down it keeps the sign. Level means
    // that the absolute tilt is less than 1 degree from the target. The bound is exclusive: pitch
    // -1.0 against 0 and -27.0 against 26 both miss by exactly 1 and are not level. Pitch 26.3
    // gives tilt -26.3, whose absolute value is 0.3 off, so the angle snaps to +26, not -26.
    const Case cases[] = {
        {"iPhone16,2", CameraCompatibilityMode::perfect, DeviceOrientation::portrait, 0.5, true, 0},
        {"iPhone16,2", CameraCompatibilityMode::perfect, DeviceOrientation::portrait, -1.0, false, 1.0},
        {"iPhone16,2", CameraCompatibilityMode::perfect, DeviceOrientation::portrait, 5.0, false, -5.0},
        {"iPhone16,2", CameraCompatibilityMode::perfect, DeviceOrientation::landscapeLeft, 5.0, false, 5.0},
        {"iPhone14,2", CameraCompatibilityMode::telescope, DeviceOrientation::portrait, -26.4, true, 26},
        {"iPhone14,2", CameraCompatibilityMode::telescope, DeviceOrientation::portrait, 26.3, true, 26},
        {"iPhone14,2", CameraCompatibilityMode::telescope, DeviceOrientation::portrait, -27.0, false, 27.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " pitch " + std::to_string(c.pitch));
        Level level(c.device, c.pairing);
        level.info.setOrientation(c.orientation);
        // Updates must be running before a sample is delivered, since a stopped model keeps its
        // last angle.
        level.model.startMotionUpdates();
        level.source.deliver(c.pitch);
        EXPECT_EQ(level.model.isLevel(), c.level);
        EXPECT_NEAR(level.model.currentAngle(), c.current, 1e-9);
        // The line turns relative to the target: tilt 27 against 26 draws it 1 degree off, and a
        // snapped sample draws it at 0.
        EXPECT_NEAR(level.model.lineRotation(), c.current - level.model.targetAngle(), 1e-9);
        // When level, marks, inset and corner radius all drop to 0, so the separate pieces close
        // up into one plain bar.
        EXPECT_EQ(level.model.markWidth(), c.level ? 0 : 20);
        EXPECT_EQ(level.model.lineInset(), c.level ? 0 : 24);
        EXPECT_EQ(level.model.cornerRadius(), c.level ? 0 : 1);
        EXPECT_EQ(level.model.opacity(), c.level ? 0.5 : 1);
        EXPECT_EQ(level.model.color(), c.level ? QColor(Qt::yellow) : QColor(Qt::white));
        // A phone adds a quarter turn that an iPad does not: target 26 gives 64 here and -26 after
        // setIPad.
        EXPECT_EQ(level.model.indicatorRotation(), 90 - level.model.targetAngle());
        level.model.setIPad(true);
        EXPECT_EQ(level.model.indicatorRotation(), -level.model.targetAngle());
    }
}

TEST(LevelLineModel, MotionUpdatesStartStopAndRestart) {
    Level level("iPhone16,2", CameraCompatibilityMode::perfect);
    level.model.startMotionUpdates();
    EXPECT_TRUE(level.source.running());
    // A thirtieth of a second is 33.3 ms, cut to whole milliseconds.
    EXPECT_EQ(level.source.interval(), std::chrono::milliseconds(33));

    level.source.deliver(-5);
    level.source.deliverError(QStringLiteral("no attitude"));  // skipped
    EXPECT_EQ(level.model.currentAngle(), 5);

    level.model.stopMotionUpdates();  // background
    EXPECT_FALSE(level.source.running());
    // A sample that arrives after the stop must not move the line, so the angle stays at 5 rather
    // than going to 10.
    level.source.deliver(-10);
    EXPECT_EQ(level.model.currentAngle(), 5);

    level.model.startMotionUpdates();  // active again
    // Resuming starts the source a second time instead of carrying on with the first run.
    EXPECT_EQ(level.source.startCount(), 2);
    level.source.deliver(-10);
    EXPECT_EQ(level.model.currentAngle(), 10);
}

TEST(LevelLineModel, WithoutMotionTheLineStaysAtZero) {
    // The last argument makes the source report no motion hardware. Starting is then harmless:
    // neither the model nor the source runs, and the angle keeps its initial 0.
    Level level("iPhone14,2", CameraCompatibilityMode::telescope, false, false);
    level.model.startMotionUpdates();
    EXPECT_FALSE(level.model.running());
    EXPECT_FALSE(level.source.running());
    EXPECT_EQ(level.model.currentAngle(), 0);
    EXPECT_FALSE(level.model.isLevel());  // target 26 is far from 0

    // The same angle of 0 counts as level here, because this pairing's target is 0. Level is
    // worked out even though no sample ever arrives.
    Level flat("iPhone16,2", CameraCompatibilityMode::perfect, false, false);
    flat.model.startMotionUpdates();
    EXPECT_TRUE(flat.model.isLevel());
}

}  // namespace
}  // namespace lumo
