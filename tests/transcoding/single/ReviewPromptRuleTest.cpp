#include "single/ReviewPromptRule.h"

#include "support/TemporaryDirectory.h"
#include "system/SettingsStore.h"

#include <gtest/gtest.h>

#include <optional>

namespace lumo {
namespace {

struct ReviewCase {
    const char* name;
    std::optional<int64_t> launchCount;      // absent: never stored
    std::optional<QString> lastPrompted;     // absent: never stored
    bool asks;
};
void PrintTo(const ReviewCase& c, std::ostream* os) { *os << c.name; }

class ReviewPromptRuleTest : public testing::TestWithParam<ReviewCase> {
protected:
    test::TemporaryDirectory m_folder;
    SettingsStore m_store{QString::fromStdString(m_folder.file("settings.ini"))};
};

// Asked for once the application was opened three times and this version was
// not asked for yet; the version is stored before asking, so a second
// appearance asks no more. The count is never changed here.
TEST_P(ReviewPromptRuleTest, AsksOncePerVersionFromTheThirdLaunch) {
    const ReviewCase& c = GetParam();
    if (c.launchCount)
        m_store.setValue("appLaunchCount", QVariant::fromValue<qlonglong>(*c.launchCount));
    if (c.lastPrompted)
        m_store.setValue("lastVersionPromptedForReview", *c.lastPrompted);
    int requests = 0;
    QString storedWhenAsked;
    const auto request = [&] {
        ++requests;
        storedWhenAsked = m_store.text("lastVersionPromptedForReview");
    };

    EXPECT_EQ(ReviewPromptRule::apply(m_store, "2.1_40", request), c.asks);
    EXPECT_EQ(requests, c.asks ? 1 : 0);
    if (c.asks) {
        EXPECT_EQ(storedWhenAsked, "2.1_40");
        EXPECT_FALSE(ReviewPromptRule::apply(m_store, "2.1_40", request)) << "a second appearance";
        EXPECT_EQ(requests, 1);
    } else {
        EXPECT_EQ(m_store.text("lastVersionPromptedForReview"), c.lastPrompted.value_or(QString()));
    }
    EXPECT_EQ(m_store.integer("appLaunchCount", -1), c.launchCount.value_or(-1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReviewPromptRuleTest,
    testing::Values(ReviewCase{"nothing_stored", std::nullopt, std::nullopt, false},
                    ReviewCase{"two_launches", 2, QString(), false},
                    ReviewCase{"three_launches_same_version", 3, QStringLiteral("2.1_40"), false},
                    ReviewCase{"three_launches_older_version", 3, QStringLiteral("2.0_31"), true},
                    ReviewCase{"three_launches_never_asked", 3, std::nullopt, true},
                    ReviewCase{"many_launches_older_version", 250, QStringLiteral("1.0_1"), true}));

}  // namespace
}  // namespace lumo
