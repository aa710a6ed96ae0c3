/*
 * Loads the real photo and movie parameter views in a test screen and checks that rows and models
 * stay in step. Picks and clicks go in through the rows and are read back from the C++ models;
 * changes made on the models are read back from the rows' visibility and text. The same models run
 * through a whole test, so each step starts from the values the earlier ones left.
 */
#include "image/ImageInfoModel.h"
#include "ui/support/QmlScreen.h"
#include "video/VideoInfoModel.h"

#include <gtest/gtest.h>
#include <QMetaObject>
#include <QQuickItem>

#include <memory>

namespace lumo {
namespace {

// The pickers share one object name, so the row is found first and only its own children are
// searched.
QQuickItem* pickerOf(const test::QmlScreen& screen, const char* row) {
    QQuickItem* item = screen.find(QString::fromLatin1(row));
    return item ? item->findChild<QQuickItem*>(QStringLiteral("picker")) : nullptr;
}

// What the user does: pick entry `index` of the row's menu.
void pick(const test::QmlScreen& screen, const char* row, int index) {
    // Invokes `activated` by name without opening a menu. The ASSERT leaves only this helper; the
    // calling test goes on after the failure is recorded.
    QQuickItem* picker = pickerOf(screen, row);
    ASSERT_NE(picker, nullptr) << row;
    QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, index));
}

QString shown(const test::QmlScreen& screen, const char* row) {
    // A row that cannot be found gives "<no row>", which keeps it apart from an empty string, the
    // text of a row with no current entry.
    QQuickItem* picker = pickerOf(screen, row);
    return picker ? picker->property("displayText").toString() : QStringLiteral("<no row>");
}

TEST(ParamViewScreenTest, PhotoListFollowsItsModelsAndWritesThePickedValue) {
    // The view gets plain pointers to both models, so they are declared before the screen and
    // outlive it.
    ImageInfoModel input(Image3DFormat::SpatialPhoto, ImageCompressFormat::heic);
    ImageInfoModel output(Image3DFormat::SpatialPhoto, ImageCompressFormat::png);
    test::QmlScreen screen(R"(
    id: root
    required property QtObject input
    required property QtObject output
    ImageTranscodingParamView {
        anchors.fill: parent
        inputImageInfoModel: root.input
        outputImageInfoModel: root.output
    }
)",
                           QSize(390, 600), {{"input", QVariant::fromValue<QObject*>(&input)},
                                             {"output", QVariant::fromValue<QObject*>(&output)}},
                           "import Lumo.Transcoding");
    // Fatal, since the results of find() below are used without a null check and need a loaded
    // screen.
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    screen.grab(QStringLiteral("transcoding_image_params_spatial"));

    // A stereo HEIC source: no input section, no file type for a stereo HEIC output.
    EXPECT_FALSE(screen.find("inputSection")->isVisible());
    EXPECT_FALSE(screen.find("fileTypeRow")->isVisible());
    EXPECT_TRUE(screen.find("swapRow")->isVisible());
    EXPECT_EQ(shown(screen, "outputFormatRow"), "Spatial Photo");

    // A stereo HEIC input offers itself and full side-by-side, so entry 1 is the latter.
    pick(screen, "outputFormatRow", 1);
    EXPECT_EQ(output.image3DFormat(), Image3DFormat::fsbs);
    EXPECT_EQ(shown(screen, "outputFormatRow"), "3D FSBS");
    EXPECT_TRUE(screen.find("fileTypeRow")->isVisible());
    // The png given at the start was kept while the row was hidden, and shows again with it.
    EXPECT_EQ(shown(screen, "fileTypeRow"), "PNG");
    pick(screen, "fileTypeRow", 1);
    EXPECT_EQ(output.imageCompressFormat(), ImageCompressFormat::jpg);

    // A 2D source: the input section shows, the eye swap goes.
    input.setImage3DFormat(Image3DFormat::mono);
    EXPECT_TRUE(screen.find("inputSection")->isVisible());
    EXPECT_FALSE(screen.find("swapRow")->isVisible());
    EXPECT_EQ(shown(screen, "inputFormatRow"), "2D");
    EXPECT_EQ(shown(screen, "outputFormatRow"), "");  // 3D FSBS is no longer offered, and stays stored
    EXPECT_EQ(output.image3DFormat(), Image3DFormat::fsbs);
    // Entry 1 of the input menu is full side-by-side, which makes the stored output layout a valid
    // choice again. Its text returns without anything being written to the output.
    pick(screen, "inputFormatRow", 1);
    EXPECT_EQ(input.image3DFormat(), Image3DFormat::fsbs);
    EXPECT_EQ(shown(screen, "outputFormatRow"), "3D FSBS");
    EXPECT_TRUE(screen.find("swapRow")->isVisible());
    screen.grab(QStringLiteral("transcoding_image_params_fsbs"));
}

// Only the layout varies. Codec, file type and bitrate start as H.264, MP4 and best, the values
// the steps below move away from.
std::unique_ptr<VideoInfoModel> movie(Video3DFormat format) {
    return std::make_unique<VideoInfoModel>(QUuid::createUuid(), MediaSource::fileApp, std::nullopt, format,
                                            ProjectionType::flat, 16.0 / 9.0, ResolutionType::res_original,
                                            QSizeF(1920, 1080), VideoFPSType::fps_30, 30.0f, 20'000'000.0f,
                                            VideoBitrateType::best, VideoCodec::h264, 2.0, QString(),
                                            VideoFileType::MP4, false, std::nullopt, std::nullopt, false);
}

TEST(ParamViewScreenTest, MovieListHidesCodecAndFileTypeForTwoViews) {
    auto input = movie(Video3DFormat::hou);
    auto output = movie(Video3DFormat::hou);
    test::QmlScreen screen(R"(
    id: root
    required property QtObject input
    required property QtObject output
    VideoTranscodingParamView {
        anchors.fill: parent
        inputVideoTranscodingModel: root.input
        outputVideoTranscodingModel: root.output
    }
)",
                           QSize(390, 700), {{"input", QVariant::fromValue<QObject*>(input.get())},
                                             {"output", QVariant::fromValue<QObject*>(output.get())}},
                           "import Lumo.Transcoding");
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    screen.grab(QStringLiteral("transcoding_video_params_hou"));

    EXPECT_TRUE(screen.find("inputSection")->isVisible());
    EXPECT_EQ(shown(screen, "inputFormatRow"), "3D HOU");
    EXPECT_TRUE(screen.find("codecRow")->isVisible());
    EXPECT_EQ(shown(screen, "codecRow"), "H.264");
    EXPECT_EQ(shown(screen, "fileTypeRow"), "MP4");

    // For a half over-under input, entry 0 is the two-view layout. This one pick writes three
    // properties: besides the layout, the codec goes from H.264 to H.265 and the file type from
    // MP4 to MOV, while the rows for both are hidden.
    pick(screen, "outputFormatRow", 0);
    EXPECT_EQ(output->format(), Video3DFormat::mvhevc);
    EXPECT_EQ(output->codec(), VideoCodec::h265);
    EXPECT_EQ(output->videoFileType(), VideoFileType::MOV);
    EXPECT_FALSE(screen.find("codecRow")->isVisible());
    EXPECT_FALSE(screen.find("fileTypeRow")->isVisible());
    EXPECT_TRUE(screen.find("swapRow")->isVisible());

    // The bitrates run best, high, medium, low, so 2 is medium.
    pick(screen, "bitrateRow", 2);
    EXPECT_EQ(output->bitrateType(), VideoBitrateType::medium);
    // Searched inside the swap row, and checked before use because click() needs an item.
    QQuickItem* toggle = screen.find("swapRow")->findChild<QQuickItem*>(QStringLiteral("toggle"));
    ASSERT_NE(toggle, nullptr);
    screen.click(toggle);
    EXPECT_TRUE(output->swapLeftRightEyes());

    // A two-view source hides the input section. The output picked earlier is also in the longer
    // menu of this input, so its text stays.
    input->setFormat(Video3DFormat::mvhevc);
    EXPECT_FALSE(screen.find("inputSection")->isVisible());
    EXPECT_EQ(shown(screen, "outputFormatRow"), "MV-HEVC");
    screen.grab(QStringLiteral("transcoding_video_params_mvhevc"));
}

}  // namespace
}  // namespace lumo
