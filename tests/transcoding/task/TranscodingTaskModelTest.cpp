/*
 * Checks what a transcoding task derives from its input and the settings, and on which thread its
 * updates take effect. Two tables of cases run through parameterized tests, one for video and one
 * for images: each builds an input model, hands it with settings to a task and compares the output
 * model the task made. The remaining tests cover two tasks sharing one input, and updates
 * requested on a worker thread, which stay pending until the test's own thread processes events.
 */
#include "task/TranscodingTaskModel.h"
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QThread>
#include <QUrl>
#include <thread>

namespace lumo {
namespace {

// Only layout and size vary between cases. The fixed 60 fps and best bitrate differ on purpose
// from the values expected of the output (fps_30 and medium), so an output that merely copied its
// input would fail.
std::shared_ptr<VideoInfoModel> videoInput(Video3DFormat format, QSizeF size) {
    return std::make_shared<VideoInfoModel>(QUuid::createUuid(), MediaSource::fileApp, std::nullopt, format,
                                            ProjectionType::flat, 16.0 / 9.0, ResolutionType::res_original, size,
                                            VideoFPSType::fps_60, 60.0f, 20'000'000.0f, VideoBitrateType::best,
                                            VideoCodec::h264, 2.0, QString(), VideoFileType::MP4, false,
                                            std::nullopt, std::nullopt, false);
}

// The size is set directly on the model, so the path need not name a real file. A size of nullopt
// stands for a photo whose dimensions are unknown.
std::shared_ptr<ImageInfoModel> imageInput(Image3DFormat format, std::optional<QSizeF> size) {
    auto model = std::make_shared<ImageInfoModel>(format, ImageCompressFormat::jpg);
    model->setFileURL(QUrl::fromLocalFile("/nonexistent/photo.heic"));
    model->setResolutionDetail(size);
    return model;
}

// One row of the video table. The settings' resolution is also the resolution type expected of the
// output, so it has no expected field of its own.
struct VideoDefaultCase {
    const char* name;
    Video3DFormat input;
    QSizeF inputSize;
    ResolutionType settingsResolution;
    Video3DFormat expectedFormat;
    VideoCodec expectedCodec;
    VideoFileType expectedFileType;
};
// GoogleTest finds this overload through the argument's namespace and prints the row's name in
// failure messages instead of the struct's raw bytes.
void PrintTo(const VideoDefaultCase& c, std::ostream* os) { *os << c.name; }


class VideoTaskDefaults : public ::testing::TestWithParam<VideoDefaultCase> {};

TEST_P(VideoTaskDefaults, FollowTheInputLayoutAndTheSettings) {
    const VideoDefaultCase& c = GetParam();
    SettingsModel settings;
    // Half side by side, H.264 and MP4 are the opposite of the forced mvhevc, h265 and MOV, so
    // each row shows whether the settings were followed or overridden.
    settings.videoTranscoding3DFormat = Video3DFormat::hsbs;
    settings.codec = VideoCodec::h264;
    settings.videoFileType = VideoFileType::MP4;
    settings.transcodingResolution = c.settingsResolution;
    settings.bitrateType = VideoBitrateType::medium;
    auto input = videoInput(c.input, c.inputSize);
    TranscodingTaskModel task(input, settings);
    const auto output = task.videoOutput();
    ASSERT_TRUE(output);
    EXPECT_TRUE(task.isVideo());
    EXPECT_EQ(task.videoInput(), input);
    // The output has to be an object of its own, or editing it would change the input that other
    // tasks may share.
    EXPECT_NE(output.get(), input.get());
    EXPECT_EQ(output->format(), c.expectedFormat);
    EXPECT_EQ(output->codec(), c.expectedCodec);
    EXPECT_EQ(output->videoFileType(), c.expectedFileType);
    EXPECT_EQ(output->resolutionType(), c.settingsResolution);
    EXPECT_EQ(output->bitrateType(), VideoBitrateType::medium);
    // The detailed size stays the input's even when a smaller type is chosen: the 8192x4096 row
    // with res_1080p still expects 8192x4096 here.
    EXPECT_EQ(output->resolutionDetail(), c.inputSize);
    // The conversion takes the frame rate from the input.
    EXPECT_EQ(output->fpsType(), VideoFPSType::fps_30);
    EXPECT_EQ(task.status(), TranscodingStatus::none);
    EXPECT_EQ(task.progress(), 0.0f);
}

// An mvhevc input takes its layout from the settings; the others become mvhevc in h265 and MOV
// whatever the settings say. The width of 4096 is the last that keeps the chosen codec. At 8192
// the codec and container switch to h265 and MOV, unless the settings reduce the resolution: the
// two 8192x4096 rows differ only in res_original against res_1080p.
INSTANTIATE_TEST_SUITE_P(
    Table, VideoTaskDefaults,
    ::testing::Values(
        VideoDefaultCase{"TwoViewTakesTheSettings", Video3DFormat::mvhevc, QSizeF(1920, 1080),
                         ResolutionType::res_original, Video3DFormat::hsbs, VideoCodec::h264, VideoFileType::MP4},
        VideoDefaultCase{"TwoViewOf4096KeepsTheSettings", Video3DFormat::mvhevc, QSizeF(4096, 2160),
                         ResolutionType::res_original, Video3DFormat::hsbs, VideoCodec::h264, VideoFileType::MP4},
        VideoDefaultCase{"TwoViewAbove4096IsHevcInMov", Video3DFormat::mvhevc, QSizeF(8192, 4096),
                         ResolutionType::res_original, Video3DFormat::hsbs, VideoCodec::h265, VideoFileType::MOV},
        VideoDefaultCase{"LargeTwoViewReducedTo1080pTakesTheSettings", Video3DFormat::mvhevc, QSizeF(8192, 4096),
                         ResolutionType::res_1080p, Video3DFormat::hsbs, VideoCodec::h264, VideoFileType::MP4},
        VideoDefaultCase{"HalfSideBySideBecomesTwoView", Video3DFormat::hsbs, QSizeF(1920, 1080),
                         ResolutionType::res_720p, Video3DFormat::mvhevc, VideoCodec::h265, VideoFileType::MOV},
        VideoDefaultCase{"FullOverUnderBecomesTwoView", Video3DFormat::fou, QSizeF(1920, 2160),
                         ResolutionType::res_original, Video3DFormat::mvhevc, VideoCodec::h265, VideoFileType::MOV},
        VideoDefaultCase{"TwoDBecomesTwoView", Video3DFormat::mono, QSizeF(640, 480), ResolutionType::res_original,
                         Video3DFormat::mvhevc, VideoCodec::h265, VideoFileType::MOV}),
    [](const auto& info) { return std::string(info.param.name); });

// One row of the image table. Sizes are optional on both sides because an input of unknown size
// must give an output of unknown size, not zero.
struct ImageDefaultCase {
    const char* name;
    Image3DFormat input;
    std::optional<QSizeF> inputSize;
    Image3DFormat expectedFormat;
    ImageCompressFormat expectedCompression;
    std::optional<QSizeF> expectedSize;
};
void PrintTo(const ImageDefaultCase& c, std::ostream* os) { *os << c.name; }


class ImageTaskDefaults : public ::testing::TestWithParam<ImageDefaultCase> {};

TEST_P(ImageTaskDefaults, FollowTheInputLayoutAndTheSettings) {
    const ImageDefaultCase& c = GetParam();
    SettingsModel settings;
    // Only a spatial input should pick this up. PNG differs from the jpg of the input model and
    // from the heic expected of the other rows, so the source of the value is visible.
    settings.compressFormat = ImageCompressFormat::png;
    auto input = imageInput(c.input, c.inputSize);
    TranscodingTaskModel task(input, settings);
    const auto output = task.imageOutput();
    ASSERT_TRUE(output);
    EXPECT_FALSE(task.isVideo());
    EXPECT_EQ(output->image3DFormat(), c.expectedFormat);
    EXPECT_EQ(output->imageCompressFormat(), c.expectedCompression);
    EXPECT_EQ(output->resolutionDetail(), c.expectedSize);
    // The output keeps the source URL and its name, extension included, even when the compression
    // becomes png.
    EXPECT_EQ(output->fileURL(), input->fileURL());
    EXPECT_EQ(output->fileName(), QStringLiteral("photo.heic"));
}

// Full side by side puts both views in one picture, so 64x48 per view becomes 128x48, and 128x48
// splits back to 64x48. A mono picture already has the size of one view and keeps it.
INSTANTIATE_TEST_SUITE_P(
    Table, ImageTaskDefaults,
    ::testing::Values(
        ImageDefaultCase{"StereoPhotoBecomesFullSideBySideInTheSettingsCompression", Image3DFormat::SpatialPhoto,
                         QSizeF(64, 48), Image3DFormat::fsbs, ImageCompressFormat::png, QSizeF(128, 48)},
        ImageDefaultCase{"FullSideBySideBecomesSpatialHeic", Image3DFormat::fsbs, QSizeF(128, 48),
                         Image3DFormat::SpatialPhoto, ImageCompressFormat::heic, QSizeF(64, 48)},
        ImageDefaultCase{"TwoDBecomesSpatialHeic", Image3DFormat::mono, QSizeF(64, 48), Image3DFormat::SpatialPhoto,
                         ImageCompressFormat::heic, QSizeF(64, 48)},
        ImageDefaultCase{"PhotoWithoutSizeGivesNoSize", Image3DFormat::SpatialPhoto, std::nullopt,
                         Image3DFormat::fsbs, ImageCompressFormat::png, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The input model is shared by pointer, while the ID and the output belong to one task, so the
// same file can be queued twice with different output choices.
TEST(TranscodingTaskModel, TasksOfOneInputAreDistinct) {
    auto input = videoInput(Video3DFormat::mvhevc, QSizeF(640, 480));
    TranscodingTaskModel first(input, SettingsModel());
    TranscodingTaskModel second(input, SettingsModel());
    EXPECT_NE(first.taskID(), second.taskID());
    EXPECT_NE(first.outputModel(), second.outputModel());
    EXPECT_EQ(first.inputModel(), second.inputModel());
}

TEST(TranscodingTaskModel, UpdatesFromAWorkerLandOnTheGuiThread) {
    TranscodingTaskModel task(videoInput(Video3DFormat::mvhevc, QSizeF(640, 480)), SettingsModel());
    std::vector<Qt::HANDLE> writers;
    // Connected without a receiver object, the lambda runs directly in whichever thread emits the
    // signal. The recorded ID is therefore that of the thread that made the change, and the vector
    // needs no lock as long as that is this thread.
    QObject::connect(&task, &TranscodingTaskModel::progressChanged, [&] { writers.push_back(QThread::currentThreadId()); });
    QObject::connect(&task, &TranscodingTaskModel::statusChanged, [&] { writers.push_back(QThread::currentThreadId()); });
    QFuture<void> progress;
    QFuture<void> status;
    std::thread worker([&] {
        progress = task.updateProgress(0.5f);
        status = task.updateStatus(TranscodingStatus::transcoding);
    });
    // Joining first makes the two futures, assigned in the worker, visible here. No events have
    // been processed on this thread yet, so the old progress must still be in place.
    worker.join();
    EXPECT_EQ(task.progress(), 0.0f);  // not yet: the write waits for the GUI thread
    // The queued writes can run only while this thread processes events; simply waiting on the
    // futures here would block them for good.
    while (!progress.isFinished() || !status.isFinished())
        QCoreApplication::processEvents();
    EXPECT_EQ(task.progress(), 0.5f);
    EXPECT_EQ(task.status(), TranscodingStatus::transcoding);
    // One signal for each update. The size is asserted first, because the loop below would pass on
    // an empty list.
    ASSERT_EQ(writers.size(), 2u);
    for (Qt::HANDLE writer : writers)
        EXPECT_EQ(writer, QThread::currentThreadId());
}

}  // namespace
}  // namespace lumo
