// The control bar's time text, including the values a clock has no text for.

#include "player/PlaybackTimeFormatter.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using lumo::PlaybackTimeFormatter;

TEST(PlaybackTimeFormatter, WritesWholeMinutesAndSecondsAndGuardsNonFiniteTimes) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // Seconds are cut, not rounded, so 59.999 stays at 00:59. Minutes never carry into hours: 3725
    // is 62 * 60 + 5, hence 62:05. Negative times and NaN read as zero, while positive infinity
    // and the finite but huge 1e300 both become dashes.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {-1, "00:00"},       {-3, "00:00"},         {kNaN, "00:00"},      {-kInfinity, "00:00"},
        {0, "00:00"},        {5.9, "00:05"},        {59.999, "00:59"},    {65, "01:05"},
        {3725, "62:05"},     {kInfinity, "--:--"},  {1e300, "--:--"},     {6000, "100:00"},
    };
    const PlaybackTimeFormatter formatter;
    for (const auto& c : cases)
        EXPECT_EQ(formatter.timeString(c.seconds).toStdString(), c.text) << "for " << c.seconds;
}

}  // namespace
