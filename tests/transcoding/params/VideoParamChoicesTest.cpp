/*
 * Pins down the rules behind the movie parameter list: the output layouts each input can become,
 * the fixed menus, and the rows shown for a layout. The menus are compared as ordered vectors, so
 * moving an entry fails a test just as removing one does. That matters because a menu choice is
 * passed on as an index.
 */
#include "params/VideoParamChoices.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumo {
namespace {

using F = Video3DFormat;

struct OutputCase {
    F input;
    std::vector<F> offered;
};

class VideoOutputChoicesTest : public testing::TestWithParam<OutputCase> {};

// Two views go anywhere (full over-under before half); a packed or 2D movie
// becomes two-view or keeps its layout.
TEST_P(VideoOutputChoicesTest, OffersTheLayoutsTheInputCanBecome) {
    EXPECT_EQ(VideoParamChoices::outputVideo3DFormats(GetParam().input), GetParam().offered);
}

// The two-view layout leads each list, so index 0 means the same for every input. Unlike a photo,
// a 2D movie may stay 2D.
INSTANTIATE_TEST_SUITE_P(Layouts, VideoOutputChoicesTest,
                         testing::Values(OutputCase{F::mvhevc, {F::mvhevc, F::hsbs, F::fsbs, F::fou, F::hou}},
                                         OutputCase{F::hsbs, {F::mvhevc, F::hsbs}},
                                         OutputCase{F::fsbs, {F::mvhevc, F::fsbs}},
                                         OutputCase{F::hou, {F::mvhevc, F::hou}},
                                         OutputCase{F::fou, {F::mvhevc, F::fou}},
                                         OutputCase{F::mono, {F::mvhevc, F::mono}}));

TEST(VideoParamChoicesTest, FixedMenusInTheirOrder) {
    // 2D is not in this menu, although it is accepted as an input layout by the output rules
    // above.
    EXPECT_EQ(VideoParamChoices::inputVideo3DFormats(), (std::vector<F>{F::hsbs, F::fsbs, F::hou, F::fou}));
    EXPECT_EQ(VideoParamChoices::resolutionTypes(),
              (std::vector<ResolutionType>{ResolutionType::res_original, ResolutionType::res_4K,
                                           ResolutionType::res_1080p, ResolutionType::res_720p}));
    EXPECT_EQ(VideoParamChoices::bitrateTypes(),
              (std::vector<VideoBitrateType>{VideoBitrateType::best, VideoBitrateType::high, VideoBitrateType::medium,
                                             VideoBitrateType::low}));
    // H.265 and MOV come first, the same pair that a two-view output is given when it is picked in
    // the view.
    EXPECT_EQ(VideoParamChoices::videoCodecs(), (std::vector<VideoCodec>{VideoCodec::h265, VideoCodec::h264}));
    EXPECT_EQ(VideoParamChoices::videoFileTypes(), (std::vector<VideoFileType>{VideoFileType::MOV, VideoFileType::MP4}));
}

struct VisibilityCase {
    F format;
    bool inputSection;           // for that input
    // One flag for two rows: codec and file type appear and disappear together.
    bool codecAndFileType;       // for that output
};

class VideoRowVisibilityTest : public testing::TestWithParam<VisibilityCase> {};

TEST_P(VideoRowVisibilityTest, ShowsRowsByTheLayoutTheyDependOn) {
    EXPECT_EQ(VideoParamChoices::showsInputSection(GetParam().format), GetParam().inputSection);
    EXPECT_EQ(VideoParamChoices::showsCodecAndFileType(GetParam().format), GetParam().codecAndFileType);
}

// Only the two-view layout hides anything, and it hides both groups: one when it is the input, the
// other when it is the output. 2D shows them like the packed layouts do.
INSTANTIATE_TEST_SUITE_P(Layouts, VideoRowVisibilityTest,
                         testing::Values(VisibilityCase{F::mvhevc, false, false}, VisibilityCase{F::hsbs, true, true},
                                         VisibilityCase{F::hou, true, true}, VisibilityCase{F::mono, true, true}));

}  // namespace
}  // namespace lumo
