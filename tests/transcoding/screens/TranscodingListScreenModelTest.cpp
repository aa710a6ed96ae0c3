#include "screens/TranscodingListScreenModel.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(TranscodingListScreen, CheckBoxFollowsTheLabelFromTwelvePointsOn) {
    const std::pair<double, double> cases[] = {{30, 20}, {22, 12}, {10, 12}, {0, 12}, {40, 30}};
    for (const auto& [label, box] : cases)
        EXPECT_DOUBLE_EQ(TranscodingListScreenModel::checkboxHeight(label), box) << label;
}

// Without a list: nothing to start, Modify(0), and a card that follows the
// batch's kind; before the first task the card has no counter.
TEST(TranscodingListScreen, TitleToolbarAndCardFollowTheKind) {
    struct Case {
        bool isVideo;
        const char* title;
        bool tips;
    };
    for (const Case& c : {Case{true, "Video Transcoding List", true}, Case{false, "Image Transcoding List", false}}) {
        TranscodingListScreenModel model;
        model.setIsVideo(c.isVideo);
        EXPECT_EQ(model.title(), c.title);
        EXPECT_EQ(model.modifyTitle(), "Modify(0)");
        EXPECT_FALSE(model.startEnabled());
        const QVariantMap card = model.card();
        EXPECT_EQ(card.value("title").toString(), "Exporting...");
        EXPECT_EQ(card.value("counter").toString(), "");
        EXPECT_EQ(card.value("showTips").toBool(), c.tips);
        model.startBatchTranscoding();
        EXPECT_FALSE(model.isTranscoding()) << "nothing to run";
    }
}

}  // namespace
}  // namespace lumo
