// The banner's offset for attitude angles and orientations, and the model
// that follows an optional motion feed.

#include "home/ParallaxImageModel.h"
#include "home/ParallaxOffset.h"

#include "metrics/DeviceKind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumo {
namespace {

using D = DeviceOrientation;

// The rows fit one rule: 80 units of offset per unit of angle, with both axes held within -50 to
// 50. x starts at the left edge, so roll 0.5 gives -50 + 40 = -10, and roll 1.25 just reaches 50.
// y starts at 0, so pitch 0.25 gives 20, while pitch -1 would give -80 and stops at -50.
TEST(ParallaxOffset, AnglesToOffsets) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        double pitch;
        double roll;
        bool landscapePad;
        double x;
        double y;
    } table[] = {
        {"at rest", 0, 0, false, -50, 0},
        {"roll 1.25", 0, 1.25, false, 50, 0},
        {"roll beyond the limit", 0, 3, false, 50, 0},
        {"roll 0.5", 0, 0.5, false, -10, 0},
        {"negative roll stays at the left edge", 0, -0.4, false, -50, 0},
        {"pitch -1", -1, 0, false, -50, -50},
        {"pitch 0.25", 0.25, 0, false, -50, 20},
        {"landscape tablet at rest", 0, 0, true, -50, 0},
        {"landscape tablet: x from pitch", 1.25, 0, true, 50, 0},
        {"landscape tablet: y from roll, reversed", 0, 0.25, true, -50, -20},
        {"landscape tablet: roll -1", 0, -1, true, -50, 50},
        {"angles that are not numbers rest", nan, nan, false, -50, 0},
    };
    for (const auto& row : table) {
        const QPointF offset = ParallaxOffset::offset(row.pitch, row.roll, row.landscapePad);
        // Streaming the row's name tells which case failed, as the loop shares one source line
        // among the rows.
        EXPECT_DOUBLE_EQ(offset.x(), row.x) << row.name;
        EXPECT_DOUBLE_EQ(offset.y(), row.y) << row.name;
    }
}

TEST(ParallaxOffset, OnlyATabletOnItsSideSwapsTheAxes) {
    const struct {
        Devicetype type;
        DeviceOrientation orientation;
        bool landscapePad;
    } table[] = {
        {Devicetype::ipad, D::landscapeLeft, true},    {Devicetype::ipad, D::landscapeRight, true},
        {Devicetype::ipad, D::portrait, false},        {Devicetype::ipad, D::portraitUpsideDown, false},
        {Devicetype::ipad, D::faceUp, false},          {Devicetype::ipad, D::faceDown, false},
        {Devicetype::ipad, D::unknown, false},         {Devicetype::iphone, D::landscapeLeft, false},
        {Devicetype::iphone, D::landscapeRight, false},
    };
    for (const auto& row : table)
        EXPECT_EQ(ParallaxOffset::isLandscapePad(row.type, row.orientation), row.landscapePad)
            << static_cast<int>(row.type) << "/" << static_cast<int>(row.orientation);
}

// A motion feed the test moves by hand.
class HandFeed : public MotionFeed {
public:
    explicit HandFeed(int* stops) : m_stops(stops) {}
    void start(Handler handler) override { s_handler = std::move(handler); }
    void stop() override {
        ++*m_stops;
        s_handler = nullptr;
    }
    // Static because the model takes ownership of the feed, leaving the test no pointer to it.
    // Feeds share this one slot, so a second start replaces the first handler and a stop by either
    // empties it.
    static inline Handler s_handler;

private:
    int* m_stops;
};

TEST(ParallaxImageModel, RestsWithoutAFeedAndFollowsOneWhenGiven) {
    {
        ParallaxImageModel resting;
        EXPECT_DOUBLE_EQ(resting.offsetX(), -50);
        EXPECT_DOUBLE_EQ(resting.offsetY(), 0);
        EXPECT_DOUBLE_EQ(resting.overflow(), 100);
    }
    int stops = 0;
    {
        // The counter is declared outside this block because the feed writes to it through a raw
        // pointer when the model goes away.
        ParallaxImageModel model(std::make_unique<HandFeed>(&stops));
        int changes = 0;
        QObject::connect(&model, &ParallaxImageModel::offsetChanged, [&] { ++changes; });
        ASSERT_TRUE(HandFeed::s_handler);
        HandFeed::s_handler(-1, 0.5);
        EXPECT_EQ(changes, 1);
        model.setOrientation(D::portrait);
        EXPECT_DOUBLE_EQ(model.offsetX(), -10);
        EXPECT_DOUBLE_EQ(model.offsetY(), -50);

        // A tablet on its side swaps the axes; a phone on its side does not.
        model.setOrientation(D::landscapeLeft);
        // Still the values from pitch -1 and roll 0.5: turning the device alone changes nothing
        // while it counts as a phone.
        EXPECT_DOUBLE_EQ(model.offsetX(), -10);
        EXPECT_DOUBLE_EQ(model.offsetY(), -50);
        // No new angles are sent after this, so the model must apply the new device kind to those
        // it already has. x now comes from pitch, -50 - 80 held at -50, and y from reversed roll,
        // -0.5 * 80 = -40.
        DeviceKind::setUserInterfaceIdiomOverride(UserInterfaceIdiom::pad);
        EXPECT_DOUBLE_EQ(model.offsetX(), -50);
        EXPECT_DOUBLE_EQ(model.offsetY(), -40);
        model.setOrientation(D::faceUp);
        EXPECT_DOUBLE_EQ(model.offsetX(), -10);
        EXPECT_DOUBLE_EQ(model.offsetY(), -50);
        // The override outlives the model, so it is cleared here to keep later tests from running
        // as a tablet.
        DeviceKind::setUserInterfaceIdiomOverride(std::nullopt);
    }
    // Checked after the block, since ending the model's life is what must stop the feed, exactly
    // once.
    EXPECT_EQ(stops, 1);
}

TEST(ParallaxImageModel, DefaultFeedIsUsedOnlyOnceInstalled) {
    int stops = 0;
    ParallaxImageModel::setDefaultMotionFeedFactory([&] { return std::make_unique<HandFeed>(&stops); });
    {
        ParallaxImageModel model;
        ASSERT_TRUE(HandFeed::s_handler);
        HandFeed::s_handler(0, 1.25);
        EXPECT_DOUBLE_EQ(model.offsetX(), 50);
    }
    // The installed factory refers to the local counter, so it must be gone before this test
    // returns. An empty factory also puts the next model back to having no feed.
    ParallaxImageModel::setDefaultMotionFeedFactory({});
    EXPECT_EQ(stops, 1);
    ParallaxImageModel plain;
    EXPECT_FALSE(HandFeed::s_handler);
    EXPECT_DOUBLE_EQ(plain.offsetX(), -50);
}

}  // namespace
}  // namespace lumo
