/*
 * Checks the texts an export card derives from a batch's state: its title, its counter and its
 * percentage. The first test goes through forBatch, which picks the title by precedence; the
 * others construct the card directly to look at one text at a time.
 */
#include "screens/ExportCardState.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(ExportCardStateTest, DownloadBeatsLoadingBeatsExporting) {
    const struct {
        bool downloading;
        bool loading;
        bool video;
        const char* title;
        const char* counter;
    } cases[] = {
        {true, true, true, "Downloading AI Models", ""},
        {true, false, false, "Downloading AI Models", ""},
        {false, true, true, "Loading AI Models", ""},
        {false, false, true, "Exporting...", "2/3"},
        {false, false, false, "Exporting...", "2/3"},
    };
    // Index and count are set in every case, so an empty counter comes from the chosen state and
    // not from missing input. The index counts from zero: 1 of 3 reads "2/3".
    for (const auto& c : cases) {
        ExportCardState::Inputs inputs;
        inputs.downloadingModel = c.downloading;
        inputs.loadingModel = c.loading;
        inputs.videoBatch = c.video;
        inputs.progress = 0.4f;
        inputs.index = 1;
        inputs.count = 3;
        const ExportCardState card = ExportCardState::forBatch(inputs);
        EXPECT_EQ(card.title(), QString::fromLatin1(c.title));
        EXPECT_EQ(card.counterText(), QString::fromLatin1(c.counter)) << c.title;
        EXPECT_EQ(card.showTips(), c.video) << c.title;  // tips only for movies
    }
}

TEST(ExportCardStateTest, CounterNeedsBothIndexAndCount) {
    // Index 0 is a real first item and differs from an absent one.
    EXPECT_EQ(ExportCardState(0, "Exporting...", false, 0, 3).counterText(), "1/3");
    EXPECT_EQ(ExportCardState(0, "Exporting...", false, std::nullopt, 3).counterText(), "");
    EXPECT_EQ(ExportCardState(0, "Exporting...", false, 0, std::nullopt).counterText(), "");
}

TEST(ExportCardStateTest, PercentageOfTheBarsProgress) {
    // A fixed locale keeps the decimal separator independent of the machine. 0.4567 is 45.67
    // percent, rounded to one decimal as 45.7.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(ExportCardState(0.4567f, "Exporting...", false, 0, 1).percentText(english), "45.7%");
    EXPECT_EQ(ExportCardState(0.0f, "Exporting...", false, 0, 1).percentText(english), "0.0%");
}

}  // namespace
}  // namespace lumo
