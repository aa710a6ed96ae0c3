/*
 * Pins down the exact texts for bitrate, resolution and frame rate at their rounding limits and
 * for values that are no usable numbers. Bitrate keeps its decimal point in any case tested, while
 * the frame rate follows the default locale, which a scoped guard sets.
 */
#include "video/VideoInfoTexts.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

using namespace lumo;

namespace {

// Sets the process's default locale for one test.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) : m_previous(QLocale()) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

// Kbit/s applies below one million and is rounded to a whole number, so 999999 reads "1000 Kbit/s"
// and 1499 reads "1 Kbit/s". From 1000000 on the text has two decimals in Mbit/s.
TEST(VideoInfoTextsTest, BitrateText) {
    const struct {
        float value;
        const char* expected;
    } cases[] = {
        {999999.0f, "1000 Kbit/s"},   {1000000.0f, "1.00 Mbit/s"}, {12400000.0f, "12.40 Mbit/s"},
        {0.0f, "0 Kbit/s"},           {1499.0f, "1 Kbit/s"},       {19000000.0f, "19.00 Mbit/s"},
        {std::numeric_limits<float>::quiet_NaN(), "—"}, {std::numeric_limits<float>::infinity(), "—"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bitrateText(c.value), QString::fromUtf8(c.expected)) << c.value;
}

TEST(VideoInfoTextsTest, BitrateTextIgnoresTheUserLocale) {
    DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(bitrateText(12400000.0f), QStringLiteral("12.40 Mbit/s"));
}

// Each side is handled alone, so one dash can stand beside a number. -0.5 is cut to 0 without a
// minus sign, and 1e300 is finite but too large, so it gets a dash.
TEST(VideoInfoTextsTest, ResolutionTextTruncatesAndGuardsNonNumbers) {
    EXPECT_EQ(resolutionText(1919.9, 1080.4), QStringLiteral("1919 x 1080"));
    EXPECT_EQ(resolutionText(3840, 1080), QStringLiteral("3840 x 1080"));
    EXPECT_EQ(resolutionText(-0.5, 0), QStringLiteral("0 x 0"));
    EXPECT_EQ(resolutionText(std::numeric_limits<double>::quiet_NaN(), 1080), QStringLiteral("— x 1080"));
    EXPECT_EQ(resolutionText(1e300, std::numeric_limits<double>::infinity()), QStringLiteral("— x —"));
}

// At most two decimals, with trailing zeros dropped: 23.976 gives "23.98" and 30 gives "30". NaN
// gives an empty text here, not a dash.
TEST(VideoInfoTextsTest, FpsValueTextInTheUserLocale) {
    DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(fpsValueText(29.97f), QStringLiteral("29.97"));
    EXPECT_EQ(fpsValueText(23.976f), QStringLiteral("23.98"));
    EXPECT_EQ(fpsValueText(30.0f), QStringLiteral("30"));
    EXPECT_EQ(fpsValueText(25.5f), QStringLiteral("25.5"));
    EXPECT_EQ(fpsValueText(std::numeric_limits<float>::quiet_NaN()), QString());
    // This guard saves the English locale and is destroyed first, so the outer guard still
    // restores the original one last.
    DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(fpsValueText(29.97f), QStringLiteral("29,97"));
    EXPECT_EQ(fpsValueText(60.0f), QStringLiteral("60"));
}

}  // namespace
