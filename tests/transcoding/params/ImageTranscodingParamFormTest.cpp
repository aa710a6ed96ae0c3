/*
 * Tests the form that sits between the photo parameter rows and two image models. The form turns
 * the models into menu entries and current indexes, and turns a chosen index back into one
 * property write. Tests change either side, through the form or straight on a model, and read the
 * other. The form must also cope with a model that is destroyed while it is set.
 */
#include "params/ImageTranscodingParamForm.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QVariantMap>

namespace lumo {
namespace {

QStringList titles(const QVariantList& entries) {
    QStringList result;
    for (const QVariant& entry : entries)
        result << entry.toMap().value("title").toString();
    return result;
}

// The form is declared after the models it is given pointers to, so it is destroyed before them.
struct Models {
    ImageInfoModel input{Image3DFormat::hou, ImageCompressFormat::heic};
    ImageInfoModel output{Image3DFormat::SpatialPhoto, ImageCompressFormat::jpg};
    ImageTranscodingParamForm form;
    Models() {
        form.setInputImageInfoModel(&input);
        form.setOutputImageInfoModel(&output);
    }
};

TEST(ImageTranscodingParamFormTest, HalfOverUnderSourceOffersFiveInputsAndItsOwnPackingOut) {
    Models m;
    EXPECT_TRUE(m.form.showsInputSection());
    EXPECT_EQ(titles(m.form.inputFormatEntries()), (QStringList{"3D HSBS", "3D FSBS", "3D HOU", "3D FOU", "2D"}));
    // Half over-under is the third of the five entries, hence 2.
    EXPECT_EQ(m.form.inputFormatIndex(), 2);
    EXPECT_EQ(titles(m.form.outputFormatEntries()), (QStringList{"Spatial Photo", "3D HOU"}));
    EXPECT_EQ(m.form.outputFormatEntries().at(1).toMap().value("subtitle").toString(), "Half Over-Under");
    EXPECT_EQ(m.form.outputFormatIndex(), 0);
    // Hidden for a stereo HEIC output, yet the entries can still be read and the stored jpg is
    // kept.
    EXPECT_FALSE(m.form.showsFileType());
    EXPECT_EQ(titles(m.form.fileTypeEntries()), (QStringList{"HEIC", "JPG", "PNG"}));
}

// Each choice writes the one property of its row: the output layout leaves
// the file type alone, the input layout leaves the output layout alone even
// when that is no longer offered.
TEST(ImageTranscodingParamFormTest, AChoiceWritesOnlyItsOwnProperty) {
    Models m;
    // The entries are "Spatial Photo" and "3D HOU", so 1 picks half over-under. The jpg stored
    // from the start then shows as file type 1.
    m.form.chooseOutputFormat(1);
    EXPECT_EQ(m.output.image3DFormat(), Image3DFormat::hou);
    EXPECT_EQ(m.output.imageCompressFormat(), ImageCompressFormat::jpg);
    EXPECT_EQ(m.input.image3DFormat(), Image3DFormat::hou);
    EXPECT_TRUE(m.form.showsFileType());
    EXPECT_EQ(m.form.fileTypeIndex(), 1);

    m.form.chooseFileType(2);
    EXPECT_EQ(m.output.imageCompressFormat(), ImageCompressFormat::png);
    EXPECT_EQ(m.output.image3DFormat(), Image3DFormat::hou);

    m.form.chooseInputFormat(1);  // full side-by-side
    EXPECT_EQ(m.input.image3DFormat(), Image3DFormat::fsbs);
    EXPECT_EQ(m.output.image3DFormat(), Image3DFormat::hou);
    EXPECT_EQ(titles(m.form.outputFormatEntries()), (QStringList{"Spatial Photo", "3D FSBS"}));
    // The output is still half over-under, which a full side-by-side input does not offer, so no
    // entry is current.
    EXPECT_EQ(m.form.outputFormatIndex(), -1);

    // The swap is stored on the output model alone.
    m.form.setSwapLeftRightEyes(true);
    EXPECT_TRUE(m.output.swapLeftRightEyes());
    EXPECT_FALSE(m.input.swapLeftRightEyes());
    EXPECT_EQ(m.output.imageCompressFormat(), ImageCompressFormat::png);
}

TEST(ImageTranscodingParamFormTest, TwoDSourceHidesTheSwapUntilItsLayoutIsCorrected) {
    Models m;
    QSignalSpy changes(&m.form, &ImageTranscodingParamForm::changed);
    // Set on the model, not through the form, so the form has to notice by itself. How many
    // signals that takes is left open; one is enough.
    m.input.setImage3DFormat(Image3DFormat::mono);
    EXPECT_GE(changes.count(), 1);
    EXPECT_FALSE(m.form.showsSwapToggle());
    EXPECT_EQ(titles(m.form.outputFormatEntries()), (QStringList{"Spatial Photo"}));

    m.form.chooseInputFormat(1);
    EXPECT_TRUE(m.form.showsSwapToggle());
    EXPECT_EQ(titles(m.form.outputFormatEntries()), (QStringList{"Spatial Photo", "3D FSBS"}));
}

TEST(ImageTranscodingParamFormTest, OutOfRangeChoicesAndMissingModelsChangeNothing) {
    Models m;
    // The first index past the end and a negative one: the output menu has two entries here, the
    // file types three and the input menu five.
    m.form.chooseOutputFormat(2);
    m.form.chooseOutputFormat(-1);
    m.form.chooseFileType(3);
    m.form.chooseInputFormat(5);
    EXPECT_EQ(m.output.image3DFormat(), Image3DFormat::SpatialPhoto);
    EXPECT_EQ(m.output.imageCompressFormat(), ImageCompressFormat::jpg);
    EXPECT_EQ(m.input.image3DFormat(), Image3DFormat::hou);

    {
        // Destroyed at the end of this block while the form still has it as its output. From then
        // on the form must act as if it had none: writes do nothing, the index is -1 and the swap
        // reads false.
        ImageInfoModel gone(Image3DFormat::fsbs, ImageCompressFormat::png);
        m.form.setOutputImageInfoModel(&gone);
    }
    m.form.chooseFileType(0);  // the output went away: nothing to write
    m.form.setSwapLeftRightEyes(true);
    EXPECT_EQ(m.form.fileTypeIndex(), -1);
    EXPECT_FALSE(m.form.swapLeftRightEyes());
}

}  // namespace
}  // namespace lumo
