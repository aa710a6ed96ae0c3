/*
 * Checks the per-model camera rules against a table that pairs a machine identifier with the
 * expected answer of each query. The queries take no model argument and answer for the current
 * device, so the test overrides the identifier for one row at a time. Separate tests pin the sizes
 * of the model lists and the text forms of the modes.
 */
#include "capture/support/CaptureTestSupport.h"
#include "compatibility/CameraCompatibility.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using Mode = CameraCompatibilityMode;

// The answers expected for one identifier; a new rule or model is covered by adding a row to the
// table below.
struct ModelRules {
    const char* identifier;
    // Compared as a whole vector, so order counts: telescope comes before awkward for iPhone12,3.
    // It is empty where no mode is expected, as for iPhone14,6.
    std::vector<Mode> modes;
    bool xs;
    int frameRate;
    // Independent of the default rate: iPhone14,2 is expected to support 60 and yet start at 30.
    bool sixty;
    int algorithm;
    // Compared exactly, without a tolerance, so the code must return these very values: 0, 26 or
    // 135.
    double lensAngle;
    bool inverted;
};

// Every model the rules name, an unrecognised identifier (a desktop's), and
// models the rules leave to their fallbacks.
const ModelRules kRules[] = {
    {"x86_64", {Mode::perfect}, false, 30, true, 1, 0, false},
    {"arm64", {Mode::perfect}, false, 30, true, 1, 0, false},
    {"iPhone99,1", {Mode::perfect}, false, 30, true, 1, 0, false},
    {"iPhone11,2", {Mode::telescope}, true, 30, false, 2, 0, false},
    {"iPhone11,4", {Mode::telescope}, true, 30, false, 2, 0, false},
    {"iPhone11,6", {Mode::telescope}, true, 30, false, 2, 0, false},
    {"iPhone12,1", {Mode::perfect}, false, 30, false, 3, 0, false},
    {"iPhone12,3", {Mode::telescope, Mode::awkward}, false, 30, false, 3, 26, false},
    {"iPhone12,5", {Mode::telescope, Mode::awkward}, false, 30, false, 3, 26, false},
    {"iPhone13,1", {Mode::perfect}, false, 30, false, 3, 0, false},
    {"iPhone13,2", {Mode::perfect}, false, 30, false, 3, 0, false},
    {"iPhone13,3", {Mode::telescope, Mode::awkward}, false, 30, false, 3, 26, false},
    {"iPhone13,4", {Mode::telescope, Mode::awkward}, false, 30, false, 3, 26, false},
    {"iPhone14,2", {Mode::telescope, Mode::awkward}, false, 30, true, 3, 26, false},
    {"iPhone14,3", {Mode::telescope, Mode::awkward}, false, 30, true, 3, 26, false},
    {"iPhone14,4", {Mode::awkward}, false, 30, true, 3, 135, true},
    {"iPhone14,5", {Mode::awkward}, false, 30, true, 3, 135, true},
    {"iPhone14,7", {Mode::awkward}, false, 30, true, 3, 135, true},
    {"iPhone14,8", {Mode::awkward}, false, 30, true, 3, 135, true},
    {"iPhone14,6", {}, false, 30, true, 3, 0, false},
    {"iPhone15,2", {Mode::telescope, Mode::awkward}, false, 30, true, 3, 26, false},
    {"iPhone15,3", {Mode::telescope, Mode::awkward}, false, 30, true, 3, 26, false},
    {"iPhone15,4", {Mode::awkward}, false, 30, true, 3, 135, true},
    {"iPhone15,5", {Mode::awkward}, false, 30, true, 3, 135, true},
    {"iPhone16,1", {Mode::perfect}, false, 60, true, 1, 0, false},
    {"iPhone16,2", {Mode::perfect}, false, 60, true, 1, 0, false},
    {"iPad14,5", {Mode::perfect}, false, 30, true, 0, 0, false},
    {"iPad13,4", {Mode::perfect}, false, 30, true, 0, 0, false},
    {"iPad8,9", {Mode::perfect}, false, 30, true, 0, 0, false},
    {"iPhone11,8", {}, false, 30, false, 3, 0, false},
    {"iPhone12,8", {}, false, 30, false, 3, 0, false},
    {"iPad11,1", {}, false, 30, true, 0, 0, false},
};

TEST(CameraCompatibilityTest, EachModelGetsItsRules) {
    for (const ModelRules& rules : kRules) {
        SCOPED_TRACE(rules.identifier);
        // Must be in place before the queries below, and goes at the end of each pass, so no row
        // is answered under the identifier of the one before.
        test::ScopedMachineIdentifier device(QString::fromLatin1(rules.identifier));
        EXPECT_EQ(CameraCompatibility::availableModes(), rules.modes);
        EXPECT_EQ(CameraCompatibility::isIPhoneXSSeries(), rules.xs);
        EXPECT_EQ(CameraCompatibility::defaultFrameRate(), rules.frameRate);
        EXPECT_EQ(CameraCompatibility::supports1080p60FPS(), rules.sixty);
        EXPECT_EQ(CameraCompatibility::stereoAlgorithm(), rules.algorithm);
        EXPECT_EQ(CameraCompatibility::lensAngleDegree(), rules.lensAngle);
        EXPECT_EQ(CameraCompatibility::hasInvertedDiagonalPair(), rules.inverted);
        // Derived from the inverted flag rather than kept as a column: iPhone14,4 expects 180,
        // while iPhone12,3 expects 0 although it has a lens angle.
        EXPECT_EQ(CameraCompatibility::videoRotationAngle(), rules.inverted ? 180 : 0);
    }
}

TEST(CameraCompatibilityTest, ListsHoldTheirModels) {
    // The table above has only 11 rows that expect the perfect mode, some of them fallbacks, so it
    // cannot notice every model added to or dropped from this list; the size does. For telescope
    // and awkward the sizes match the table's rows, 11 and 14.
    EXPECT_EQ(CameraCompatibility::perfectDeviceModels().size(), 21u);
    EXPECT_EQ(CameraCompatibility::telescopeDeviceModels().size(), 11u);
    EXPECT_EQ(CameraCompatibility::awkwardDeviceModels().size(), 14u);
}

TEST(CameraCompatibilityTest, ModesDecodeByExactRawValueAndHaveTheirLabelKeys) {
    EXPECT_EQ(cameraCompatibilityMode::fromRawValue(u"perfect"), Mode::perfect);
    // A wrong capital or a trailing space gives no mode at all, rather than falling back to
    // Mode::none.
    EXPECT_FALSE(cameraCompatibilityMode::fromRawValue(u"Perfect"));
    EXPECT_FALSE(cameraCompatibilityMode::fromRawValue(u"perfect "));
    const std::pair<Mode, const char*> labels[] = {{Mode::none, "Not Available"},
                                                   {Mode::perfect, "Perfect Supported"},
                                                   {Mode::telescope, "Telescope Mode"},
                                                   {Mode::awkward, "Lean Mode"}};
    for (const auto& [mode, key] : labels) {
        EXPECT_STREQ(cameraCompatibilityMode::localizationKey(mode), key);
        EXPECT_EQ(cameraCompatibilityMode::localizedName(mode), QString::fromLatin1(key));  // no translation here
        // Going to the raw value and back must give the same mode, which also proves that no two
        // modes share a raw value.
        EXPECT_EQ(cameraCompatibilityMode::fromRawValue(cameraCompatibilityMode::rawValue(mode)), mode);
    }
    // The array is compared in order, so moving a mode within the list fails here.
    EXPECT_EQ(cameraCompatibilityMode::allCases(),
              (std::array<Mode, 4>{Mode::none, Mode::perfect, Mode::telescope, Mode::awkward}));
}

}  // namespace
}  // namespace lumo
