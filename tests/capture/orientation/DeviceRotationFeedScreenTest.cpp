// The rotation feed: the toolkit's rotation listeners follow the orientation
// manager's accelerometer, through the installed provider and the posted
// notification, and keep following after a screen stops the manager.
#include "capture/support/ManualClock.h"
#include "metrics/DeviceKind.h"
#include "orientation/DeviceOrientationManager.h"
#include "orientation/DeviceRotationFeed.h"
#include "orientation/SyntheticAccelerometerSource.h"
#include "orientation/SyntheticOrientationSource.h"
#include "system/DeviceRotationViewModifier.h"
#include "system/NotificationCenter.h"
#include "system/NotificationName.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <memory>
#include <vector>

namespace lumo {
namespace {

using O = DeviceOrientation;

class DeviceRotationFeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        DeviceKind::setUserInterfaceIdiomOverride(UserInterfaceIdiom::phone);
        manager = std::make_unique<DeviceOrientationManager>(accelerometer, tablet, clock);
        listener = std::make_unique<DeviceRotationViewModifier>([this](O orientation) { heard.push_back(orientation); });
        QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, listener.get(),
                         [this](const QString& name, const QVariant&) {
                             if (name == QLatin1String(NotificationName::deviceOrientationDidChange))
                                 ++posts;
                         });
    }
    void TearDown() override {
        feed.reset();
        listener.reset();
        manager.reset();
        DeviceKind::setUserInterfaceIdiomOverride(std::nullopt);
    }

    void hold(AccelerometerData sample) {
        accelerometer->setSample(sample);
        clock->advance(DeviceOrientationManager::kAccelerometerUpdateInterval);
    }

    static O screenOrientation() {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? DeviceRotationViewModifier::orientationOf(screen->orientation()) : O::unknown;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<SyntheticAccelerometerSource> accelerometer = std::make_shared<SyntheticAccelerometerSource>(true);
    std::shared_ptr<SyntheticOrientationSource> tablet = std::make_shared<SyntheticOrientationSource>();
    std::unique_ptr<DeviceOrientationManager> manager;
    std::unique_ptr<DeviceRotationFeed> feed;
    std::unique_ptr<DeviceRotationViewModifier> listener;
    std::vector<O> heard;
    int posts = 0;
};

TEST_F(DeviceRotationFeedTest, ListenersFollowTheAccelerometerThroughTheFeed) {
    // Without the feed, nothing posts and the provider is the screen.
    manager->startMonitoring();
    hold({1, 0, 0});
    EXPECT_EQ(manager->currentOrientation(), O::landscapeLeft);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(DeviceRotationViewModifier::currentOrientation(), screenOrientation());
    manager->stopMonitoring();

    feed = std::make_unique<DeviceRotationFeed>(*manager);
    EXPECT_TRUE(manager->isMonitoring()) << "the feed starts the manager";
    struct Pose {
        AccelerometerData sample;
        O orientation;
    };
    // The manager stands at portrait after its stop: every other pose, then portrait again.
    for (const Pose& pose : {Pose{{1, 0, 0}, O::landscapeLeft}, Pose{{-1, 0, 0}, O::landscapeRight},
                             Pose{{0, 1, 0}, O::portraitUpsideDown}, Pose{{0, -1, 0}, O::portrait}}) {
        SCOPED_TRACE(static_cast<int>(pose.orientation));
        const size_t before = heard.size();
        hold(pose.sample);
        ASSERT_EQ(heard.size(), before + 1);
        EXPECT_EQ(heard.back(), pose.orientation) << "what the listener is told";
        EXPECT_EQ(DeviceRotationViewModifier::currentOrientation(), pose.orientation);
    }
    EXPECT_EQ(posts, 4);
    // Lying flat: no new pose, no notification.
    hold({0, 0, -1});
    EXPECT_EQ(posts, 4);
}

TEST_F(DeviceRotationFeedTest, AStopByAScreenIsFollowedByANewStartWithoutABlip) {
    feed = std::make_unique<DeviceRotationFeed>(*manager);
    hold({1, 0, 0});
    ASSERT_EQ(heard, std::vector<O>{O::landscapeLeft});

    // The camera screen leaves: the manager resets to portrait, which is no
    // turn of the device, and follows again on the next turn of the loop.
    manager->stopMonitoring();
    EXPECT_EQ(heard, std::vector<O>{O::landscapeLeft});
    QCoreApplication::processEvents();
    ASSERT_TRUE(manager->isMonitoring());
    hold({1, 0, 0});
    EXPECT_EQ(heard, (std::vector<O>{O::landscapeLeft, O::landscapeLeft}));
    EXPECT_EQ(DeviceRotationViewModifier::currentOrientation(), O::landscapeLeft);

    // Gone: the provider is removed and the screen answers again.
    feed.reset();
    EXPECT_EQ(DeviceRotationViewModifier::currentOrientation(), screenOrientation());
    hold({0, -1, 0});
    EXPECT_EQ(heard.size(), 2u);
}

}  // namespace
}  // namespace lumo
