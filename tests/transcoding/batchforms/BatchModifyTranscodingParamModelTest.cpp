/*
 * Checks which fields a batch-wide change writes to the input and output models of each task.
 * Tasks are built from made-up movies or photos and their fields are read by name through Qt
 * properties; applyBatchModify() then runs once with the chosen parameters and the fields are read
 * again. A case lists only the values it expects afterwards, and expectOnly() lays them over the
 * earlier ones, so an unexpected write to another watched field fails too. What a task takes from
 * a chosen format depends on its own source, which is why the batches mix formats.
 */
#include "batchforms/BatchModifyTranscodingParamModel.h"
#include "task/TranscodingTaskModel.h"

#include <gtest/gtest.h>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace lumo {
namespace {

// Everything but the format is fixed, so the tasks of a batch differ only in the property that
// decides which changes reach them.
std::shared_ptr<VideoInfoModel> movie(Video3DFormat format) {
    return std::make_shared<VideoInfoModel>(QUuid::createUuid(), MediaSource::fileApp, std::nullopt, format,
                                            ProjectionType::flat, 16.0 / 9.0, ResolutionType::res_original,
                                            QSizeF(1920, 1080), VideoFPSType::fps_60, 60.0f, 20'000'000.0f,
                                            VideoBitrateType::best, VideoCodec::h264, 10.0, QString(),
                                            VideoFileType::MP4, false, std::nullopt, std::nullopt, false);
}

// The fields the sheet may write, as their raw texts.
const QStringList videoFields{"format", "resolutionType", "bitrateType", "codec", "videoFileType", "swapLeftRightEyes"};
// applyBatchModify() may touch a field missing from these lists without a test noticing, so a new
// writable field has to be added here as well.
const QStringList imageFields{"image3DFormat", "imageCompressFormat", "swapLeftRightEyes"};

// "name=value" per field, in the order given, for readable comparisons.
std::string describe(const QVariantMap& values, const QStringList& names) {
    // Both sides of a comparison pass through toString(), so an expected "fsbs" or true only has
    // to match the property's text and not its type. A name that is not in the map gives an empty
    // value, as in "format=".
    QStringList parts;
    for (const QString& name : names)
        parts.append(name + u'=' + values.value(name).toString());
    return parts.join(u' ').toStdString();
}

// property() gives an invalid value for an unknown name and no error, so the names in the lists
// must match the models' properties exactly.
QVariantMap fields(const QObject& model, const QStringList& names) {
    QVariantMap values;
    for (const QString& name : names)
        values.insert(name, model.property(name.toLatin1().constData()));
    return values;
}

// One batch with its models' fields before the change.
struct Batch {
    // Holds the tasks alive for the plain pointers in tasks, in the same order. The tasks sit on
    // the heap, so those pointers stay valid when a Batch is returned or moved.
    std::vector<std::unique_ptr<TranscodingTaskModel>> owned;
    QList<TranscodingTaskModel*> tasks;
    std::vector<QVariantMap> inputsBefore;
    std::vector<QVariantMap> outputsBefore;

    // Reads both models first, because the task is moved into owned at the end. All four
    // containers grow together, so one index means the same task in each.
    void add(std::unique_ptr<TranscodingTaskModel> task, const QStringList& names) {
        inputsBefore.push_back(fields(*task->inputModel(), names));
        outputsBefore.push_back(fields(*task->outputModel(), names));
        tasks.append(task.get());
        owned.push_back(std::move(task));
    }
};

Batch movies(const std::vector<Video3DFormat>& formats) {
    Batch batch;
    for (Video3DFormat format : formats)
        batch.add(std::make_unique<TranscodingTaskModel>(movie(format), SettingsModel()), videoFields);
    return batch;
}

Batch photos(const std::vector<Image3DFormat>& formats) {
    Batch batch;
    for (Image3DFormat format : formats)
        batch.add(std::make_unique<TranscodingTaskModel>(std::make_shared<ImageInfoModel>(format, ImageCompressFormat::jpg),
                                                         SettingsModel()),
                  imageFields);
    return batch;
}

// Every field as before except the ones listed, per task.
void expectOnly(const Batch& batch, const QStringList& names, const std::vector<QVariantMap>& inputs,
                const std::vector<QVariantMap>& outputs) {
    // Both lists need one map per task, an empty one for no change, since they are indexed by task
    // without a check. Example: an input that was hsbs with {"format", "fou"} laid over it must
    // now read fou, with its other fields as before.
    for (int i = 0; i < batch.tasks.size(); ++i) {
        QVariantMap input = batch.inputsBefore[i];
        QVariantMap output = batch.outputsBefore[i];
        for (auto it = inputs[i].begin(); it != inputs[i].end(); ++it)
            input[it.key()] = it.value();
        for (auto it = outputs[i].begin(); it != outputs[i].end(); ++it)
            output[it.key()] = it.value();
        EXPECT_EQ(describe(fields(*batch.tasks[i]->inputModel(), names), names), describe(input, names))
            << "input of task " << i;
        EXPECT_EQ(describe(fields(*batch.tasks[i]->outputModel(), names), names), describe(output, names))
            << "output of task " << i;
    }
}

struct VideoCase {
    const char* name;
    std::vector<Video3DFormat> inputs;
    std::function<void(VideoParamModel&)> choose;
    // One map per entry of inputs, in the same order; the same holds for outputChanges.
    std::vector<QVariantMap> inputChanges;
    std::vector<QVariantMap> outputChanges;
};
void PrintTo(const VideoCase& c, std::ostream* os) { *os << c.name; }

// Has to stay above videoCases: both are initialised in order of definition, and the cases copy
// this list. The mvhevc movies count as two-view and the hsbs one does not.
const std::vector<Video3DFormat> mixed{Video3DFormat::mvhevc, Video3DFormat::mvhevc, Video3DFormat::hsbs};

const VideoCase videoCases[] = {
    {"PackedOutputGoesOnlyToTwoViewSources", mixed,
     [](VideoParamModel& p) { p.setOutputVideo3DFormat(Video3DFormat::fsbs); },
     {{}, {}, {}},
     {{{"format", "fsbs"}}, {{"format", "fsbs"}}, {{"format", "hsbs"}}}},
    {"MvHevcOutputGoesToEveryTaskWithH265AndMov", mixed,
     [](VideoParamModel& p) {
         // The case sets codec and file type itself. It shows that all three choices reach every
         // task, including the hsbs source that a packed format passes by, and not that the format
         // brings the other two along.
         p.setOutputVideo3DFormat(Video3DFormat::mvhevc);
         p.setOutputVideoCodec(VideoCodec::h265);
         p.setOutputVideoFileType(VideoFileType::MOV);
     },
     {{}, {}, {}},
     {{{"format", "mvhevc"}, {"codec", "h265"}, {"videoFileType", "MOV"}},
      {{"format", "mvhevc"}, {"codec", "h265"}, {"videoFileType", "MOV"}},
      {{"format", "mvhevc"}, {"codec", "h265"}, {"videoFileType", "MOV"}}}},
    {"InputCorrectionTouchesOnlySourcesThatAreNotTwoView", mixed,
     [](VideoParamModel& p) {
         // The correction applies to the third movie alone, and its output follows the corrected
         // input: hsbs becomes fou on both sides, while the chosen hsbs output goes to the two
         // mvhevc movies.
         p.setInputVideo3DFormat(Video3DFormat::fou);
         p.setOutputVideo3DFormat(Video3DFormat::hsbs);
     },
     {{}, {}, {{"format", "fou"}}},
     {{{"format", "hsbs"}}, {{"format", "hsbs"}}, {{"format", "fou"}}}},
    {"OtherFieldsGoToEveryTask", {Video3DFormat::hsbs, Video3DFormat::mvhevc},
     [](VideoParamModel& p) {
         // None of these three fields depends on the source's format, so an hsbs and an mvhevc
         // movie receive the same values.
         p.setOutputResolutionType(ResolutionType::res_720p);
         p.setOutputBitrateType(VideoBitrateType::low);
         p.setOutputSwapLeftRightEyes(true);
     },
     {{}, {}},
     {{{"resolutionType", "res_720p"}, {"bitrateType", "low"}, {"swapLeftRightEyes", true}},
      {{"resolutionType", "res_720p"}, {"bitrateType", "low"}, {"swapLeftRightEyes", true}}}},
    {"NoChangeWritesNothing", mixed, [](VideoParamModel&) {}, {{}, {}, {}}, {{}, {}, {}}},
};

class ApplyToMovies : public ::testing::TestWithParam<VideoCase> {};

TEST_P(ApplyToMovies, WritesTheChosenFieldsAndNothingElse) {
    Batch batch = movies(GetParam().inputs);
    // Connected after the tasks are built, so only signals raised by the change itself are
    // counted.
    int notifications = 0;
    for (TranscodingTaskModel* task : batch.tasks) {
        QObject::connect(task, &TranscodingTaskModel::statusChanged, [&] { ++notifications; });
        QObject::connect(task, &TranscodingTaskModel::progressChanged, [&] { ++notifications; });
    }
    // A fresh parameter object means that nothing was chosen, as NoChangeWritesNothing confirms,
    // so choose() sets just the fields its case is about.
    VideoParamModel parameters;
    GetParam().choose(parameters);
    BatchModifyTranscodingParamModel::applyBatchModify(batch.tasks, parameters);
    expectOnly(batch, videoFields, GetParam().inputChanges, GetParam().outputChanges);
    EXPECT_EQ(notifications, 0) << "status and progress stay";
}

INSTANTIATE_TEST_SUITE_P(BatchModify, ApplyToMovies, ::testing::ValuesIn(videoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Has no list of inputs, unlike VideoCase: the photo cases all run on the three photos made in the
// test body, so each needs exactly three maps per side.
struct ImageCase {
    const char* name;
    std::function<void(ImageParamModel&)> choose;
    std::vector<QVariantMap> inputChanges;
    std::vector<QVariantMap> outputChanges;
};
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

// A spatial photo, a packed photo and a 2D photo.
const ImageCase imageCases[] = {
    {"PackedOutputGoesOnlyToStereoSourcesOthersKeepTheirOwn",
     [](ImageParamModel& p) { p.setOutputImage3DFormat(Image3DFormat::fsbs); },
     {{}, {}, {}},
     {{{"image3DFormat", "fsbs"}}, {{"image3DFormat", "hsbs"}}, {{"image3DFormat", "mono"}}}},
    {"SpatialPhotoOutputGoesToEveryTaskWithHeic",
     [](ImageParamModel& p) {
         p.setOutputImage3DFormat(Image3DFormat::SpatialPhoto);
         // The text of this value is HEIC in capitals, and the expected maps have to spell it that
         // way.
         p.setOutputImageCompressFormat(ImageCompressFormat::heic);
     },
     {{}, {}, {}},
     {{{"image3DFormat", "SpatialPhoto"}, {"imageCompressFormat", "HEIC"}},
      {{"image3DFormat", "SpatialPhoto"}, {"imageCompressFormat", "HEIC"}},
      {{"image3DFormat", "SpatialPhoto"}, {"imageCompressFormat", "HEIC"}}}},
    {"InputCorrectionSkipsTheSpatialPhoto",
     [](ImageParamModel& p) {
         // The spatial photo keeps its input and takes the chosen fsbs output. The packed and the
         // 2D photo get hou as input, and their output follows it to hou instead of fsbs.
         p.setInputImage3DFormat(Image3DFormat::hou);
         p.setOutputImage3DFormat(Image3DFormat::fsbs);
         // A chosen false is a value like any other, so the expected maps list it for all three
         // outputs.
         p.setOutputImageSwapLeftRightEyes(false);
     },
     {{}, {{"image3DFormat", "hou"}}, {{"image3DFormat", "hou"}}},
     {{{"image3DFormat", "fsbs"}, {"swapLeftRightEyes", false}},
      {{"image3DFormat", "hou"}, {"swapLeftRightEyes", false}},
      {{"image3DFormat", "hou"}, {"swapLeftRightEyes", false}}}},
    {"NoChangeWritesNothing", [](ImageParamModel&) {}, {{}, {}, {}}, {{}, {}, {}}},
};

class ApplyToPhotos : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ApplyToPhotos, WritesTheChosenFieldsAndNothingElse) {
    // The order is part of the cases: map 0 belongs to the spatial photo, 1 to the packed one and
    // 2 to the 2D one.
    Batch batch = photos({Image3DFormat::SpatialPhoto, Image3DFormat::hsbs, Image3DFormat::mono});
    ImageParamModel parameters;
    GetParam().choose(parameters);
    BatchModifyTranscodingParamModel::applyBatchModify(batch.tasks, parameters);
    expectOnly(batch, imageFields, GetParam().inputChanges, GetParam().outputChanges);
}

INSTANTIATE_TEST_SUITE_P(BatchModify, ApplyToPhotos, ::testing::ValuesIn(imageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BatchModify, AllTwoViewNeedsAtLeastOneTaskAndNoOther) {
    // An empty list gives false, where a plain "all of them" test over no tasks would give true.
    EXPECT_FALSE(BatchModifyTranscodingParamModel::isAllTwoView({}));
    // The pointers in tasks belong to a temporary Batch, which lives to the end of the full
    // expression and so outlasts the call.
    EXPECT_TRUE(BatchModifyTranscodingParamModel::isAllTwoView(movies({Video3DFormat::mvhevc}).tasks));
    EXPECT_FALSE(BatchModifyTranscodingParamModel::isAllTwoView(movies(mixed).tasks));
    // For photos SpatialPhoto is the format that counts as two-view, as mvhevc is for movies; a
    // single 2D photo in the list is enough to turn the answer to false.
    EXPECT_TRUE(BatchModifyTranscodingParamModel::isAllTwoView(
        photos({Image3DFormat::SpatialPhoto, Image3DFormat::SpatialPhoto}).tasks));
    EXPECT_FALSE(BatchModifyTranscodingParamModel::isAllTwoView(
        photos({Image3DFormat::SpatialPhoto, Image3DFormat::mono}).tasks));
}

}  // namespace
}  // namespace lumo
