/*
 * Pins down the rules behind the photo parameter list: which output layouts follow from an input
 * layout, what the fixed menus hold, and which rows are visible. The functions under test take a
 * layout and return a value, so each table row is one call and its expected answer.
 */
#include "params/ImageParamChoices.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumo {
namespace {

using F = Image3DFormat;

struct OutputCase {
    F input;
    std::vector<F> offered;
};

class ImageOutputChoicesTest : public testing::TestWithParam<OutputCase> {};

// A stereo HEIC goes to itself or full side-by-side; a packing to a stereo
// HEIC or itself; 2D only to a stereo HEIC: 2D is never an output.
TEST_P(ImageOutputChoicesTest, OffersTheLayoutsTheInputCanBecome) {
    EXPECT_EQ(ImageParamChoices::outputImage3DFormats(GetParam().input), GetParam().offered);
}

// Vectors compare by position, so the menu order is fixed too: the stereo HEIC comes first for
// every input listed.
INSTANTIATE_TEST_SUITE_P(Layouts, ImageOutputChoicesTest,
                         testing::Values(OutputCase{F::SpatialPhoto, {F::SpatialPhoto, F::fsbs}},
                                         OutputCase{F::hsbs, {F::SpatialPhoto, F::hsbs}},
                                         OutputCase{F::fsbs, {F::SpatialPhoto, F::fsbs}},
                                         OutputCase{F::hou, {F::SpatialPhoto, F::hou}},
                                         OutputCase{F::fou, {F::SpatialPhoto, F::fou}},
                                         OutputCase{F::mono, {F::SpatialPhoto}}));

TEST(ImageParamChoicesTest, InputMenuOffersEveryLayoutButTheStereoHeicAndFileTypesNeverUnknown) {
    // 2D is offered here although it is never an output: it lets the user say that a picture has
    // one view only.
    EXPECT_EQ(ImageParamChoices::inputImage3DFormats(), (std::vector<F>{F::hsbs, F::fsbs, F::hou, F::fou, F::mono}));
    EXPECT_EQ(ImageParamChoices::imageCompressFormats(),
              (std::vector<ImageCompressFormat>{ImageCompressFormat::heic, ImageCompressFormat::jpg,
                                                ImageCompressFormat::png}));
}

struct VisibilityCase {
    F format;
    // The same layout is tried in two roles, as input for two of the flags and as output for the
    // third.
    bool inputSection;  // for that input
    bool fileType;      // for that output
    bool swapToggle;    // for that input
};

class ImageRowVisibilityTest : public testing::TestWithParam<VisibilityCase> {};

TEST_P(ImageRowVisibilityTest, ShowsRowsByTheLayoutTheyDependOn) {
    const VisibilityCase& c = GetParam();
    EXPECT_EQ(ImageParamChoices::showsInputSection(c.format), c.inputSection);
    EXPECT_EQ(ImageParamChoices::showsFileType(c.format), c.fileType);
    EXPECT_EQ(ImageParamChoices::showsSwapToggle(c.format), c.swapToggle);
}

// The stereo HEIC hides the input section and the file type but keeps the swap. 2D is the reverse:
// both rows show, and the swap goes, as one view has no eyes to exchange.
INSTANTIATE_TEST_SUITE_P(Layouts, ImageRowVisibilityTest,
                         testing::Values(VisibilityCase{F::SpatialPhoto, false, false, true},
                                         VisibilityCase{F::hsbs, true, true, true},
                                         VisibilityCase{F::fou, true, true, true},
                                         VisibilityCase{F::mono, true, true, false}));

}  // namespace
}  // namespace lumo
