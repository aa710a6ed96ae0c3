/*
 * Pins two pure mappings behind the progress circle: from a task's status to the content drawn and
 * its name, and from a progress value to the fraction of the ring covered. Both are static
 * functions, so the tests need no window or QML engine.
 */
#include "screens/CircleProgressState.h"

#include <gtest/gtest.h>

#include <limits>

namespace lumo {
namespace {

TEST(CircleProgressStateTest, ContentFollowsStatus) {
    using Content = CircleProgressState::Content;
    const struct {
        TranscodingStatus status;
        Content content;
        const char* name;
    } cases[] = {
        {TranscodingStatus::success, Content::tick, "tick"},
        {TranscodingStatus::failed, Content::cross, "cross"},
        {TranscodingStatus::transcoding, Content::arc, "arc"},
        {TranscodingStatus::none, Content::nothing, "nothing"},
        {TranscodingStatus::notSupported, Content::nothing, "nothing"},
        {TranscodingStatus::ready, Content::nothing, "nothing"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CircleProgressState::content(c.status), c.content) << c.name;
        EXPECT_EQ(CircleProgressState::contentName(c.status), QString::fromLatin1(c.name));
    }
}

TEST(CircleProgressStateTest, ArcCoversProgressUpToTheFullCircle) {
    // 0.25 is exact in binary, so widening the float to double adds no error.
    EXPECT_DOUBLE_EQ(CircleProgressState::arcFraction(0.25f), 0.25);
    EXPECT_DOUBLE_EQ(CircleProgressState::arcFraction(1.7f), 1.0);
    EXPECT_DOUBLE_EQ(CircleProgressState::arcFraction(-0.3f), 0.0);
    // NaN fails every ordered comparison, so a plain clamp could let it through; here it has to
    // give an empty arc.
    EXPECT_DOUBLE_EQ(CircleProgressState::arcFraction(std::numeric_limits<float>::quiet_NaN()), 0.0);
}

}  // namespace
}  // namespace lumo
