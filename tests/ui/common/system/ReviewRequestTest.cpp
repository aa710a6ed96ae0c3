// The review prompt's bookkeeping across appearances, launches (a new store
// object over the same file) and versions, in the shared user defaults.

#include "support/QtPrinters.h"
#include "system/ReviewRequestModifier.h"
#include "system/SettingsStore.h"
#include "support/TemporaryDirectory.h"

#include "files/Bundle.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <limits>
#include <memory>

namespace lumo {
namespace {

// Runs the review prompt's bookkeeping against a settings file in a temporary folder. appear()
// raises the stored count and asks when the count has reached the threshold and no version is
// stored yet; asking stores the current version, which stops later asks. Both values live in the
// file, so a new SettingsStore on the same path stands for a new launch, and removing the two keys
// starts the sequence over.
class ReviewRequestTest : public ::testing::Test {
protected:
    ReviewRequestTest() : path(QString::fromStdString(folder.file("defaults.ini"))) {}

    // A modifier as a screen of one launch of the application makes it.
    std::unique_ptr<ReviewRequestModifier> modifier(SettingsStore& store, int64_t threshold, const QString& version) {
        auto made = std::make_unique<ReviewRequestModifier>(&store, threshold);
        // Every modifier a test makes this way adds to the fixture's one counter, so asks are
        // summed across launches.
        made->setRequestReview([this] { ++asked; });
        // The version is captured by value, because the parameter may refer to a temporary that is
        // gone when the provider is called.
        made->setVersionProvider([version] { return version; });
        return made;
    }

    // Must stay above path: members are initialised in the order of declaration, and path is taken
    // from this folder.
    test::TemporaryDirectory folder;
    QString path;
    int asked = 0;
};

TEST_F(ReviewRequestTest, ThresholdThreeAsksOnTheThirdAppearanceOnly) {
    SettingsStore store(path);
    auto review = modifier(store, 3, QStringLiteral("1.0.0_1"));
    QSignalSpy requested(review.get(), &ReviewRequestModifier::reviewRequested);
    struct Step {
        int64_t count;
        bool asks;
        const char* version;
    };
    // The version stays empty until the ask on count 3 and keeps its value from then on, while the
    // count goes on rising.
    const Step steps[] = {{1, false, ""}, {2, false, ""}, {3, true, "1.0.0_1"}, {4, false, "1.0.0_1"}, {5, false, "1.0.0_1"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.count);
        EXPECT_EQ(review->appear(), step.asks);
        EXPECT_EQ(store.integer(QStringLiteral("appLaunchCount")), step.count);
        EXPECT_EQ(store.text(QStringLiteral("lastVersionPromptedForReview")), QLatin1String(step.version));
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(requested.count(), 1);
}

TEST_F(ReviewRequestTest, LowThresholdsAskOnTheFirstAppearance) {
    // The first appearance makes the count 1, which already meets a threshold of 1, 0 or -5.
    for (int64_t threshold : {int64_t(-5), int64_t(0), int64_t(1)}) {
        SCOPED_TRACE(threshold);
        SettingsStore store(path);
        // The rounds share one file, so without this the version stored in the first round would
        // silence the others.
        store.remove(QStringLiteral("appLaunchCount"));
        store.remove(QStringLiteral("lastVersionPromptedForReview"));
        asked = 0;
        // The modifier lives for this statement only; what it counted stays in the store.
        EXPECT_TRUE(modifier(store, threshold, QStringLiteral("1.0.0_1"))->appear());
        EXPECT_EQ(asked, 1);
    }
}

TEST_F(ReviewRequestTest, CountsAcrossLaunchesAndAsksOncePerInstallation) {
    // Launch 1 and 2: one appearance each, nothing asked.
    for (int launch = 1; launch <= 2; ++launch) {
        // The store is destroyed at the end of each round, so the next launch depends on what
        // reached the file.
        SettingsStore store(path);
        EXPECT_FALSE(modifier(store, 3, QStringLiteral("1.0.0_1"))->appear());
    }
    // Launch 3 asks and records this version.
    {
        SettingsStore store(path);
        EXPECT_TRUE(modifier(store, 3, QStringLiteral("1.0.0_1"))->appear());
    }
    // An update: a new version finds the text filled and does not ask, while
    // the count keeps rising.
    for (int launch = 4; launch <= 6; ++launch) {
        SettingsStore store(path);
        auto review = modifier(store, 3, QStringLiteral("2.0.0_7"));
        EXPECT_FALSE(review->appear());
        EXPECT_EQ(review->appLaunchCount(), launch);
        // Counts 4 to 6 are past the threshold, yet the stored version blocks the ask and is not
        // replaced by the new one.
        EXPECT_EQ(review->lastVersionPromptedForReview(), QStringLiteral("1.0.0_1"));
    }
    EXPECT_EQ(asked, 1);
}

TEST_F(ReviewRequestTest, VersionStoredByAnotherScreenMeansNeverAsking) {
    SettingsStore store(path);
    // Any stored text blocks the prompt, even one for a version other than the running one. With a
    // threshold of 1 the first appearance would otherwise ask.
    store.setValue(QStringLiteral("lastVersionPromptedForReview"), QStringLiteral("0.9.0_3"));
    auto review = modifier(store, 1, QStringLiteral("1.0.0_1"));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(review->appear());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(review->appLaunchCount(), 4);
}

TEST_F(ReviewRequestTest, RemovingTheKeysRestartsTheSequence) {
    SettingsStore store(path);
    auto review = modifier(store, 2, QStringLiteral("1.0.0_1"));
    review->appear();
    review->appear();
    EXPECT_EQ(asked, 1);
    store.remove(QStringLiteral("appLaunchCount"));
    store.remove(QStringLiteral("lastVersionPromptedForReview"));
    // The same modifier sees the removal at once, so the count is read from the store and not kept
    // in the object.
    EXPECT_EQ(review->appLaunchCount(), 0);
    // With a threshold of 2 the new count of 1 is too low, and the next appearance asks again.
    EXPECT_FALSE(review->appear());
    EXPECT_TRUE(review->appear());
    EXPECT_EQ(asked, 2);
}

TEST_F(ReviewRequestTest, DamagedCountStartsAgainAndALargestCountDoesNotWrap) {
    SettingsStore store(path);
    // Text that is not a number reads as 0, so the next appearance makes the count 1.
    store.setValue(QStringLiteral("appLaunchCount"), QStringLiteral("many"));
    auto review = modifier(store, 3, QStringLiteral("1.0.0_1"));
    review->appear();
    EXPECT_EQ(review->appLaunchCount(), 1);

    store.setValue(QStringLiteral("appLaunchCount"), QVariant::fromValue<qlonglong>(std::numeric_limits<qlonglong>::max()));
    // The count of 1 was below 3 and stored no version, so the prompt is still open and the
    // largest count meets the threshold.
    EXPECT_TRUE(review->appear());
    // The count stays at its maximum; adding one would overflow a signed integer.
    EXPECT_EQ(review->appLaunchCount(), std::numeric_limits<int64_t>::max());
}

TEST_F(ReviewRequestTest, DefaultActionAndVersionAreTheShellsAndTheBundles) {
    SettingsStore store(path);
    int shellAsked = 0;
    // This default is shared by the process and refers to a local variable, so it has to be taken
    // out before the test ends.
    ReviewRequestModifier::setDefaultRequestReview([&shellAsked] { ++shellAsked; });
    // Made directly and not through the fixture's helper, so no action or version provider of its
    // own hides the defaults.
    ReviewRequestModifier review(&store, 1);
    EXPECT_TRUE(review.appear());
    ReviewRequestModifier::setDefaultRequestReview({});
    EXPECT_EQ(shellAsked, 1);
    EXPECT_EQ(review.lastVersionPromptedForReview(), Bundle::appVersionWithBuild());
    // The underscore separates version and build, as in 1.0.0_1.
    EXPECT_TRUE(review.lastVersionPromptedForReview().contains(QLatin1Char('_')));

    // Without any action installed the prompt is still recorded, and nothing fails.
    store.remove(QStringLiteral("lastVersionPromptedForReview"));
    QSignalSpy requested(&review, &ReviewRequestModifier::reviewRequested);
    // Only the version was removed, so the count goes from 1 to 2 and still meets the threshold of
    // 1. The signal is emitted although the earlier default action is no longer called.
    EXPECT_TRUE(review.appear());
    EXPECT_EQ(requested.count(), 1);
    EXPECT_EQ(shellAsked, 1);
}

TEST(SettingsStore, TypedReadsFallBackWhenAbsentOrDamaged) {
    test::TemporaryDirectory folder;
    SettingsStore store(QString::fromStdString(folder.file("typed.ini")));
    EXPECT_EQ(store.integer(QStringLiteral("missing"), 7), 7);
    EXPECT_EQ(store.text(QStringLiteral("missing"), QStringLiteral("x")), QStringLiteral("x"));
    store.setValue(QStringLiteral("count"), QVariant::fromValue<qlonglong>(-42));
    store.setValue(QStringLiteral("word"), QStringLiteral("nine"));
    store.setValue(QStringLiteral("huge"), QStringLiteral("99999999999999999999999"));
    // A second store on the same path has to find the values the first one wrote.
    SettingsStore reopened(store.filePath());
    EXPECT_EQ(reopened.integer(QStringLiteral("count")), -42);
    EXPECT_EQ(reopened.text(QStringLiteral("count")), QStringLiteral("-42"));
    EXPECT_EQ(reopened.integer(QStringLiteral("word"), 3), 3);
    // The number is too large for 64 bits; the fallback is returned instead of a value cut to the
    // limit.
    EXPECT_EQ(reopened.integer(QStringLiteral("huge"), 5), 5);
    EXPECT_EQ(reopened.text(QStringLiteral("word")), QStringLiteral("nine"));
}

}  // namespace
}  // namespace lumo
