/*
 * Checks the pure step that turns a recording state into what the duration readout shows. Each
 * table row feeds one input to DurationReadout::make and compares the texts, opacities and flags
 * that come back. Nothing is kept between rows, so they can be added or reordered freely.
 */
#include "readout/DurationReadout.h"

#include <gtest/gtest.h>

namespace lumo::test {
namespace {

// One input with its expected output. The rows are filled by position, here and in the nested
// input, so a new or moved field shifts the values after it.
struct ReadoutCase {
    const char* name;
    DurationReadout::Input input;
    const char* time;
    const char* hundredths;
    double rowOpacity;
    bool red;
    double indicator;
    bool badge;
    const char* dropped;
};

// The pairing of the rows that expect no badge. The others show one while idle, even in photo
// mode, where the row itself is transparent.
constexpr auto kPerfect = CameraCompatibilityMode::perfect;

TEST(DurationReadoutTest, Parts) {
    // Video time comes from the second input value, in milliseconds cut to whole seconds: 65400
    // gives 01:05, and 3723000 gives 1:02:03 with an hour part. Time-lapse ignores it and uses the
    // third, at 1000 to the second, so 999 shows 00:00 and .99, cut and not rounded.
    const ReadoutCase cases[] = {
        {"idle video", {CameraMode::video, 0, 0, false, false, kPerfect, 0}, "00:00", "", 1, false, 0, false, ""},
        {"idle video, telescope", {CameraMode::video, 0, 0, false, false, CameraCompatibilityMode::telescope, 0},
         "00:00", "", 1, false, 0, true, ""},
        {"photo keeps the badge", {CameraMode::photo, 0, 0, false, false, CameraCompatibilityMode::none, 0}, "00:00",
         "", 0, false, 0, true, ""},
        {"recording 3D 65.4 s", {CameraMode::video, 65400, 0, true, false, kPerfect, 0}, "01:05", "", 1, true, 1,
         false, ""},
        {"recording an hour", {CameraMode::video, 3723000, 0, true, false, kPerfect, 0}, "1:02:03", "", 1, true, 1,
         false, ""},
        {"recording 2D", {CameraMode::video, 5000, 0, true, true, CameraCompatibilityMode::awkward, 0}, "00:05", "",
         1, true, 0, false, ""},
        {"time-lapse 300", {CameraMode::timelapse, 99999, 300, false, false, kPerfect, 0}, "00:00", ".30", 1, false,
         0, false, ""},
        {"time-lapse 3000", {CameraMode::timelapse, 0, 3000, true, false, kPerfect, 0}, "00:03", ".00", 1, true, 1,
         false, ""},
        {"time-lapse 999", {CameraMode::timelapse, 0, 999, false, false, kPerfect, 0}, "00:00", ".99", 1, false, 0,
         false, ""},
        {"dropped pairs while recording", {CameraMode::video, 2000, 0, true, false, kPerfect, 3}, "00:02", "", 1,
         true, 1, false, "3 dropped"},
        {"dropped pairs after stopping", {CameraMode::video, 0, 0, false, false, kPerfect, 3}, "00:00", "", 1, false,
         0, false, ""},
    };
    for (const ReadoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DurationReadout readout = DurationReadout::make(c.input);
        EXPECT_EQ(readout.timeText, QString::fromUtf8(c.time));
        EXPECT_EQ(readout.hundredthsText, QString::fromUtf8(c.hundredths));
        // Derived from the mode, not from a column: only time-lapse has hundredths.
        EXPECT_EQ(readout.showsHundredths, c.input.mode == CameraMode::timelapse);
        EXPECT_EQ(readout.rowOpacity, c.rowOpacity);
        EXPECT_EQ(readout.isPillRecording, c.red);
        // Stricter than the red pill: recording in 2D turns the pill red but leaves the indicator
        // at 0.
        EXPECT_EQ(readout.indicatorOpacity, c.indicator);
        EXPECT_EQ(readout.showsCompatibilityBadge, c.badge);
        // Needs both a count above 0 and a running recording; the same 3 pairs show nothing after
        // the stop.
        EXPECT_EQ(readout.droppedPairText, QString::fromUtf8(c.dropped));
    }
}

}  // namespace
}  // namespace lumo::test
