/*
 * Checks the set of optional conversion choices, through the C++ accessors and through the Qt
 * properties that carry the same values as texts or booleans. An unset choice must stay
 * distinguishable from one that is set to false.
 */
#include "image/ImageParamModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(ImageParamModelTest, AbsentMeansNoChangeAndFalseIsAChoice) {
    ImageParamModel model;
    EXPECT_FALSE(model.inputImage3DFormat());
    EXPECT_FALSE(model.outputImage3DFormat());
    EXPECT_FALSE(model.outputImageCompressFormat());
    EXPECT_FALSE(model.outputImageSwapLeftRightEyes());
    // An absent choice reaches the property system as an invalid QVariant, not as false.
    EXPECT_FALSE(model.property("outputImageSwapLeftRightEyes").isValid());

    model.setOutputImageSwapLeftRightEyes(false);
    EXPECT_EQ(model.outputImageSwapLeftRightEyes(), std::optional<bool>(false));
    EXPECT_EQ(model.property("outputImageSwapLeftRightEyes"), QVariant(false));

    model.setOutputImage3DFormat(Image3DFormat::fou);
    model.setOutputImage3DFormat(std::nullopt);
    EXPECT_FALSE(model.outputImage3DFormat()) << "a value and then none is no change again";
}

TEST(ImageParamModelTest, TheInitialiserAssignsEachChoiceAndQmlSeesRawTexts) {
    ImageParamModel model(Image3DFormat::fsbs, Image3DFormat::SpatialPhoto, ImageCompressFormat::png, true);
    EXPECT_EQ(model.inputImage3DFormat(), Image3DFormat::fsbs);
    EXPECT_EQ(model.property("outputImage3DFormat"), QVariant(QStringLiteral("SpatialPhoto")));
    EXPECT_EQ(model.property("outputImageCompressFormat"), QVariant(QStringLiteral("PNG")));

    QSignalSpy changed(&model, &ImageParamModel::outputImageCompressFormatChanged);
    // Raw texts are matched by case: "PNG" is one and "png" isn't, so the old value stays and no
    // signal is sent.
    model.setProperty("outputImageCompressFormat", QStringLiteral("png"));  // no such raw text
    EXPECT_EQ(model.outputImageCompressFormat(), ImageCompressFormat::png);
    EXPECT_EQ(changed.count(), 0);
    // An invalid QVariant clears the choice, and that counts as the one change.
    model.setProperty("outputImageCompressFormat", QVariant());
    EXPECT_FALSE(model.outputImageCompressFormat());
    EXPECT_EQ(changed.count(), 1);
    model.setProperty("inputImage3DFormat", QStringLiteral("hou"));
    EXPECT_EQ(model.inputImage3DFormat(), Image3DFormat::hou);
}

}  // namespace
}  // namespace lumo
