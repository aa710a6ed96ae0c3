/*
 * Checks how VideoTranscodingParamForm turns an input and an output VideoInfoModel into lists of
 * choices, and how a choice, given as an index into such a list, is written back to a model. Every
 * test builds its own Models, acts through the form or directly on a model, then reads the results
 * from both sides. The models start out as HSBS, H.264, MP4 at 1080p and high bitrate, and the
 * expected indexes and unchanged values are measured against that start.
 */
#include "params/VideoTranscodingParamForm.h"

#include <gtest/gtest.h>
#include <QVariantMap>

#include <memory>

namespace lumo {
namespace {

// Collects the titles in list order, so one comparison covers both the texts and their positions.
// An entry without a title still adds an empty string and shows up as a mismatch.
QStringList titles(const QVariantList& entries) {
    QStringList result;
    for (const QVariant& entry : entries)
        result << entry.toMap().value("title").toString();
    return result;
}

// Only the format, codec and file type vary. The fixed 1080p and high bitrate are what the
// expected resolution index 2 and bitrate index 1 rest on.
std::unique_ptr<VideoInfoModel> movie(Video3DFormat format, VideoCodec codec, VideoFileType fileType) {
    return std::make_unique<VideoInfoModel>(QUuid::createUuid(), MediaSource::fileApp, std::nullopt, format,
                                            ProjectionType::flat, 32.0 / 9.0, ResolutionType::res_1080p,
                                            QSizeF(3840, 1080), VideoFPSType::fps_30, 30.0f, 20'000'000.0f,
                                            VideoBitrateType::high, codec, 2.0, QString(), fileType, false,
                                            std::nullopt, std::nullopt, false);
}

// The form gets raw pointers to the two movies. It is declared after them and so destroyed before
// them, which keeps those pointers valid for its whole life; keep this order.
struct Models {
    std::unique_ptr<VideoInfoModel> input = movie(Video3DFormat::hsbs, VideoCodec::h264, VideoFileType::MP4);
    std::unique_ptr<VideoInfoModel> output = movie(Video3DFormat::hsbs, VideoCodec::h264, VideoFileType::MP4);
    VideoTranscodingParamForm form;
    Models() {
        form.setInputVideoTranscodingModel(input.get());
        form.setOutputVideoTranscodingModel(output.get());
    }
};

TEST(VideoTranscodingParamFormTest, EntryTextsAndCurrentEntries) {
    Models m;
    EXPECT_EQ(titles(m.form.inputFormatEntries()), (QStringList{"3D HSBS", "3D FSBS", "3D HOU", "3D FOU"}));
    EXPECT_EQ(titles(m.form.outputFormatEntries()), (QStringList{"MV-HEVC", "3D HSBS"}));
    EXPECT_EQ(titles(m.form.resolutionEntries()), (QStringList{"Original", "4K", "1080p", "720p"}));
    EXPECT_EQ(titles(m.form.codecEntries()), (QStringList{"H.265", "H.264"}));
    EXPECT_EQ(titles(m.form.fileTypeEntries()), (QStringList{"MOV", "MP4"}));
    EXPECT_EQ(m.form.bitrateEntries().size(), 4);
    EXPECT_FALSE(m.form.bitrateEntries().at(0).toMap().value("subtitle").toString().isEmpty());
    // Indexes count from zero in the lists above: HSBS is the second output format, so 1, and
    // 1080p the third resolution, so 2.
    EXPECT_EQ(m.form.outputFormatIndex(), 1);
    EXPECT_EQ(m.form.resolutionIndex(), 2);
    EXPECT_EQ(m.form.bitrateIndex(), 1);
    EXPECT_EQ(m.form.codecIndex(), 1);
    EXPECT_EQ(m.form.fileTypeIndex(), 1);
}

// Each row writes its one property; only a two-view output also sets the
// codec and container it needs.
TEST(VideoTranscodingParamFormTest, AChoiceWritesOnlyItsOwnProperty) {
    Models m;
    m.form.chooseResolution(3);
    m.form.chooseBitrate(3);
    m.form.chooseCodec(0);
    EXPECT_EQ(m.output->resolutionType(), ResolutionType::res_720p);
    EXPECT_EQ(m.output->bitrateType(), VideoBitrateType::low);
    EXPECT_EQ(m.output->codec(), VideoCodec::h265);
    EXPECT_EQ(m.output->videoFileType(), VideoFileType::MP4);
    EXPECT_EQ(m.output->format(), Video3DFormat::hsbs);

    m.form.chooseInputFormat(3);  // full over-under
    EXPECT_EQ(m.input->format(), Video3DFormat::fou);
    EXPECT_EQ(m.output->format(), Video3DFormat::hsbs);
    EXPECT_EQ(titles(m.form.outputFormatEntries()), (QStringList{"MV-HEVC", "3D FOU"}));
    // The second output entry has followed the input to FOU, but the output model still holds
    // HSBS. That format is in neither entry, so no row is current.
    EXPECT_EQ(m.form.outputFormatIndex(), -1);

    m.form.setSwapLeftRightEyes(true);
    EXPECT_TRUE(m.output->swapLeftRightEyes());
    EXPECT_FALSE(m.input->swapLeftRightEyes());
}

// A hidden H.264 or MP4 left from earlier edits would give a two-view movie
// named ".MP4" with H.264 in its record.
TEST(VideoTranscodingParamFormTest, TwoViewOutputForcesH265InMovAndLeavingItKeepsThem) {
    Models m;
    ASSERT_TRUE(m.form.showsCodecAndFileType());
    m.form.chooseOutputFormat(0);
    EXPECT_EQ(m.output->format(), Video3DFormat::mvhevc);
    EXPECT_EQ(m.output->codec(), VideoCodec::h265);
    EXPECT_EQ(m.output->videoFileType(), VideoFileType::MOV);
    EXPECT_FALSE(m.form.showsCodecAndFileType());
    EXPECT_EQ(m.output->resolutionType(), ResolutionType::res_1080p);

    // Going back to a packed format writes the format alone: the H.264 and MP4 the movie began
    // with are not restored.
    m.form.chooseOutputFormat(1);
    EXPECT_EQ(m.output->format(), Video3DFormat::hsbs);
    EXPECT_EQ(m.output->codec(), VideoCodec::h265);
    EXPECT_EQ(m.output->videoFileType(), VideoFileType::MOV);
}

TEST(VideoTranscodingParamFormTest, TwoDSourceMatchesNoInputEntryUntilOneIsPicked) {
    Models m;
    // Set on the model, not through the form, since the input list has no 2D entry to choose. The
    // section stays visible with nothing selected, whereas an MV-HEVC input hides it.
    m.input->setFormat(Video3DFormat::mono);
    EXPECT_TRUE(m.form.showsInputSection());
    EXPECT_EQ(m.form.inputFormatIndex(), -1);
    EXPECT_EQ(titles(m.form.outputFormatEntries()), (QStringList{"MV-HEVC", "2D"}));
    m.input->setFormat(Video3DFormat::mvhevc);
    EXPECT_FALSE(m.form.showsInputSection());
}

TEST(VideoTranscodingParamFormTest, OutOfRangeChoicesChangeNothing) {
    Models m;
    // These three lists have two entries each, so 2 is the first index past the end; -1 and 99 lie
    // further out on either side.
    for (int index : {-1, 2, 99}) {
        m.form.chooseOutputFormat(index);
        m.form.chooseCodec(index);
        m.form.chooseFileType(index);
    }
    // Resolutions and input formats have four entries, which makes 4 the first invalid index.
    m.form.chooseResolution(4);
    m.form.chooseBitrate(-2);
    m.form.chooseInputFormat(4);
    EXPECT_EQ(m.output->format(), Video3DFormat::hsbs);
    EXPECT_EQ(m.output->codec(), VideoCodec::h264);
    EXPECT_EQ(m.output->videoFileType(), VideoFileType::MP4);
    EXPECT_EQ(m.output->resolutionType(), ResolutionType::res_1080p);
    EXPECT_EQ(m.output->bitrateType(), VideoBitrateType::high);
    EXPECT_EQ(m.input->format(), Video3DFormat::hsbs);
}

}  // namespace
}  // namespace lumo
