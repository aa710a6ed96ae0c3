/*
 * Checks the batch parameter forms against the parameter models they edit: which menu entries they
 * offer, which value an entry carries, and how a change of output layout sets the file type and
 * codec. The menus are compared through tables of property names and expected titles, read from
 * the form as variant lists of maps. The later tests change the model and read model and form back
 * at once, with no event loop between, so the form has to react within the setter call. For this
 * the model must be handed to the form before the change is made.
 */
#include "batchforms/BatchImageTranscodingParamForm.h"
#include "batchforms/BatchVideoTranscodingParamForm.h"

#include <gtest/gtest.h>
#include <QStringList>

namespace lumo {
namespace {

// An entry without a title, or one that is no map, gives an empty string instead of being skipped,
// so positions in the result match positions in the menu.
QStringList titles(const QVariantList& choices) {
    QStringList list;
    for (const QVariant& choice : choices)
        list.append(choice.toMap().value(QStringLiteral("title")).toString());
    return list;
}

QStringList subtitles(const QVariantList& choices) {
    QStringList list;
    for (const QVariant& choice : choices)
        list.append(choice.toMap().value(QStringLiteral("subtitle")).toString());
    return list;
}

// One menu and its expected titles. The name becomes the suffix of the test's name, so it must be
// unique within its table and hold letters, digits or underscores. A misspelt property reads as an
// invalid variant, hence an empty list, and the comparison fails.
struct MenuCase {
    const char* name;
    const char* property;
    QStringList titles;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

const MenuCase imageMenus[] = {
    {"InputLayout", "inputImage3DFormats", {"No Change", "3D HSBS", "3D FSBS", "3D HOU", "3D FOU", "2D"}},
    {"OutputLayout", "outputImage3DFormats", {"No Change", "Spatial Photo", "3D FSBS"}},
    {"FileType", "outputImageCompressFormats", {"No Change", "HEIC", "JPG", "PNG"}},
    {"Swap", "swapChoices", {"No Change", "No", "Yes"}},
};

// Empty, but a type of its own: it lets the image table be instantiated apart from the video
// table, which uses the same case type.
class ImageMenus : public ::testing::TestWithParam<MenuCase> {};

TEST_P(ImageMenus, ListTheirEntriesInOrder) {
    // Declared before the form that gets its address, so it is destroyed after the form. It has no
    // output layout set, which keeps the file type menu at its full four entries.
    ImageParamModel parameters;
    BatchImageTranscodingParamForm form;
    form.setImageParamModel(&parameters);
    EXPECT_EQ(titles(form.property(GetParam().property).toList()), GetParam().titles);
}

INSTANTIATE_TEST_SUITE_P(BatchImageForm, ImageMenus, ::testing::ValuesIn(imageMenus),
                         [](const auto& info) { return std::string(info.param.name); });

const MenuCase videoMenus[] = {
    {"InputLayout", "inputVideo3DFormats", {"No Change", "3D HSBS", "3D FSBS", "3D HOU", "3D FOU"}},
    {"OutputLayout", "outputVideo3DFormats", {"No Change", "MV-HEVC", "3D HSBS", "3D FSBS", "3D HOU", "3D FOU"}},
    {"Resolution", "outputResolutionTypes", {"No Change", "Original", "4K", "1080p", "720p"}},
    {"Bitrate", "outputBitrateTypes", {"No Change", "Best", "High", "Medium", "Low"}},
    {"Codec", "outputVideoCodecs", {"No Change", "H.265", "H.264"}},
    {"FileType", "outputVideoFileTypes", {"No Change", "MOV", "MP4"}},
    {"Swap", "swapChoices", {"No Change", "No", "Yes"}},
};

class VideoMenus : public ::testing::TestWithParam<MenuCase> {};

TEST_P(VideoMenus, ListTheirEntriesInOrder) {
    VideoParamModel parameters;
    BatchVideoTranscodingParamForm form;
    form.setVideoParamModel(&parameters);
    EXPECT_EQ(titles(form.property(GetParam().property).toList()), GetParam().titles);
}

INSTANTIATE_TEST_SUITE_P(BatchVideoForm, VideoMenus, ::testing::ValuesIn(videoMenus),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BatchParamForms, EntriesCarryTheValueTheParameterSetStores) {
    // The temporary form dies at the end of this statement, but toList returns the list by value.
    // No model is set, so these menus must exist without one.
    const QVariantList layouts = BatchVideoTranscodingParamForm().property("outputVideo3DFormats").toList();
    EXPECT_FALSE(layouts[0].toMap().value("value").isValid()) << "No Change is no value";
    EXPECT_EQ(layouts[1].toMap().value("value").toString(), "mvhevc");
    // Index 3 counts "No Change" as 0: MV-HEVC is 1, 3D HSBS is 2, 3D FSBS is 3.
    EXPECT_EQ(subtitles(layouts)[3], "Full Side-by-Side");
    const QVariantList bitrates = BatchVideoTranscodingParamForm().property("outputBitrateTypes").toList();
    EXPECT_FALSE(subtitles(bitrates)[1].isEmpty()) << "a bitrate class has a second line";
    const QVariantList swaps = BatchImageTranscodingParamForm().property("swapChoices").toList();
    // "No" carries a valid QVariant holding false, which must stay distinct from an invalid
    // QVariant, the mark of "no value" in the layout menu above.
    EXPECT_EQ(swaps[1].toMap().value("value"), QVariant(false));
    EXPECT_EQ(swaps[2].toMap().value("value"), QVariant(true));

    // The value read back from a parameter set selects the same entry.
    VideoParamModel parameters;
    // Entry 4 is 3D HOU. Its menu value goes through the variant setter and must come out as the
    // enum value hou.
    parameters.setOutputVideo3DFormatValue(layouts[4].toMap().value("value"));
    EXPECT_EQ(parameters.outputVideo3DFormat(), Video3DFormat::hou);
}

// Spatial Photo as output selects HEIC, the only file type then offered;
// the layout the form is shown with and every other change leave the file
// type alone.
TEST(BatchImageForm, SpatialPhotoSelectsHeicOnUserChangesOnly) {
    // Starts with a pair the form would not produce by itself, Spatial Photo with JPG, so any
    // adjustment made on first show would be visible.
    ImageParamModel parameters(std::nullopt, Image3DFormat::SpatialPhoto, ImageCompressFormat::jpg);
    BatchImageTranscodingParamForm form;
    form.setImageParamModel(&parameters);
    EXPECT_EQ(parameters.outputImageCompressFormat(), ImageCompressFormat::jpg) << "not on first show";

    // Leaves Spatial Photo first, so that setting it again below is a real change of value.
    parameters.setOutputImage3DFormat(Image3DFormat::fsbs);
    EXPECT_EQ(parameters.outputImageCompressFormat(), ImageCompressFormat::jpg);
    EXPECT_EQ(titles(form.property("outputImageCompressFormats").toList()),
              (QStringList{"No Change", "HEIC", "JPG", "PNG"}));

    parameters.setOutputImage3DFormat(Image3DFormat::SpatialPhoto);
    EXPECT_EQ(parameters.outputImageCompressFormat(), ImageCompressFormat::heic);
    EXPECT_EQ(titles(form.property("outputImageCompressFormats").toList()), QStringList{"HEIC"});

    // Clearing the layout brings the full menu back, yet HEIC stays selected: the earlier JPG is
    // not restored.
    parameters.setOutputImage3DFormat(std::nullopt);
    EXPECT_EQ(parameters.outputImageCompressFormat(), ImageCompressFormat::heic) << "leaving keeps the file type";
    EXPECT_EQ(titles(form.property("outputImageCompressFormats").toList()),
              (QStringList{"No Change", "HEIC", "JPG", "PNG"}));
    EXPECT_FALSE(parameters.outputImageSwapLeftRightEyes().has_value());
}

TEST(BatchVideoForm, MvHevcSelectsH265AndMovOnUserChangesOnly) {
    // H.264 and MP4 are the two values that a change to MV-HEVC replaces, so their survival shows
    // that handing over the model changes nothing.
    VideoParamModel parameters(std::nullopt, Video3DFormat::mvhevc, std::nullopt, std::nullopt, VideoCodec::h264,
                               VideoFileType::MP4);
    BatchVideoTranscodingParamForm form;
    form.setVideoParamModel(&parameters);
    EXPECT_EQ(parameters.outputVideoCodec(), VideoCodec::h264) << "not on first show";
    EXPECT_EQ(parameters.outputVideoFileType(), VideoFileType::MP4);

    parameters.setOutputVideo3DFormat(Video3DFormat::hsbs);
    EXPECT_EQ(parameters.outputVideoCodec(), VideoCodec::h264);

    // One change of layout moves two fields, and both menus shrink to the single entry that was
    // selected, without "No Change".
    parameters.setOutputVideo3DFormat(Video3DFormat::mvhevc);
    EXPECT_EQ(parameters.outputVideoCodec(), VideoCodec::h265);
    EXPECT_EQ(parameters.outputVideoFileType(), VideoFileType::MOV);
    EXPECT_EQ(titles(form.property("outputVideoCodecs").toList()), QStringList{"H.265"});
    EXPECT_EQ(titles(form.property("outputVideoFileTypes").toList()), QStringList{"MOV"});

    parameters.setOutputVideo3DFormat(Video3DFormat::fou);
    EXPECT_EQ(parameters.outputVideoCodec(), VideoCodec::h265) << "leaving keeps the codec";
    EXPECT_EQ(parameters.outputVideoFileType(), VideoFileType::MOV);
    EXPECT_EQ(titles(form.property("outputVideoCodecs").toList()), (QStringList{"No Change", "H.265", "H.264"}));
    EXPECT_EQ(titles(form.property("outputVideoFileTypes").toList()), (QStringList{"No Change", "MOV", "MP4"}));
    // Resolution and bitrate were never set, and must still be empty after three changes of
    // layout.
    EXPECT_FALSE(parameters.outputResolutionType().has_value());
    EXPECT_FALSE(parameters.outputBitrateType().has_value());
}

// A set the form no longer edits is not touched by it.
TEST(BatchVideoForm, FollowsOnlyTheSetItIsGiven) {
    VideoParamModel first;
    VideoParamModel second;
    BatchVideoTranscodingParamForm form;
    // The second call replaces the first model. The codec of the first then stays empty after its
    // change, while the same change on the second selects H.265, which shows that the form is
    // still following a model.
    form.setVideoParamModel(&first);
    form.setVideoParamModel(&second);
    first.setOutputVideo3DFormat(Video3DFormat::mvhevc);
    EXPECT_FALSE(first.outputVideoCodec().has_value());
    second.setOutputVideo3DFormat(Video3DFormat::mvhevc);
    EXPECT_EQ(second.outputVideoCodec(), VideoCodec::h265);
}

}  // namespace
}  // namespace lumo
