/*
 * Checks when two pages count as equal, and that equal pages hash alike. Each row of a table
 * builds two pages through functions and says whether they should match; one parameterized test
 * compares them in both directions. The helpers fill in the models with fixed values, so a row
 * varies only the fields it is about.
 */
#include "navigation/ViewPage.h"
#include <gtest/gtest.h>
#include <QUuid>
#include <functional>

namespace lumo {
namespace {

// Only the uuid and the file vary. Each call makes a new object, so two pages can be equal only by
// what their models hold, not by sharing a pointer.
std::shared_ptr<VideoInfoModel> video(QUuid uuid, const char* file) {
    return std::make_shared<VideoInfoModel>(uuid, MediaSource::fileApp, QUrl::fromLocalFile(file),
                                            Video3DFormat::fsbs, ProjectionType::flat, 16.0 / 9.0,
                                            ResolutionType::res_original, QSizeF(1920, 1080), VideoFPSType::fps_30,
                                            30.0f, 10'000'000.0f, VideoBitrateType::best, VideoCodec::h264, 2.0,
                                            QString(), VideoFileType::MP4, false, std::nullopt, std::nullopt, false);
}

std::shared_ptr<ImageInfoModel> image(const char* file, ImageCompressFormat compress = ImageCompressFormat::jpg) {
    auto model = std::make_shared<ImageInfoModel>(Image3DFormat::fsbs, compress);
    model->setFileURL(QUrl::fromLocalFile(file));
    return model;
}

struct PageCase {
    const char* name;
    // Functions rather than ready pages: the models are made when the test runs, not while the
    // static table is being set up.
    std::function<ViewPage()> a;
    std::function<ViewPage()> b;
    bool equal;
};
// GoogleTest finds this by argument lookup and prints the case name in place of the struct's raw
// bytes.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

// Random on each run, but fixed within it, so both sides of a row can name the same video.
const QUuid uuidA = QUuid::createUuid();
const QUuid uuidB = QUuid::createUuid();
const QUuid uuidC = QUuid::createUuid();

// Videos match by uuid: /a.mp4 and /x.mp4 under uuidA are equal, while /b.mp4 under uuidB and then
// uuidC is not. Images match by file: jpg against heic on /p.heic is equal, /q.heic against
// /r.heic is not. For batches an absent list differs from an empty one, and the order of
// identifiers counts.
const PageCase pageCases[] = {
    {"cameraEqualsCamera", [] { return ViewPage::camera(); }, [] { return ViewPage::camera(); }, true},
    {"cameraIsNotSettings", [] { return ViewPage::camera(); }, [] { return ViewPage::settings(); }, false},
    {"videoPagesSameUuidsOtherFiles",
     [] { return ViewPage::videoTranscoding(video(uuidA, "/a.mp4"), video(uuidB, "/b.mp4"), true); },
     [] { return ViewPage::videoTranscoding(video(uuidA, "/x.mp4"), video(uuidB, "/y.mp4"), true); }, true},
    {"videoPagesSameFilesOtherUuids",
     [] { return ViewPage::videoTranscoding(video(uuidA, "/a.mp4"), video(uuidB, "/b.mp4"), true); },
     [] { return ViewPage::videoTranscoding(video(uuidA, "/a.mp4"), video(uuidC, "/b.mp4"), true); }, false},
    {"videoPagesDifferInIsSingle",
     [] { return ViewPage::videoTranscoding(video(uuidA, "/a.mp4"), video(uuidB, "/b.mp4"), true); },
     [] { return ViewPage::videoTranscoding(video(uuidA, "/a.mp4"), video(uuidB, "/b.mp4"), false); }, false},
    {"imagePagesSameFilesOtherSettings",
     [] { return ViewPage::imageTranscoding(image("/p.heic"), image("/q.heic"), true); },
     [] { return ViewPage::imageTranscoding(image("/p.heic", ImageCompressFormat::heic), image("/q.heic"), true); },
     true},
    {"imagePagesOtherFiles",
     [] { return ViewPage::imageTranscoding(image("/p.heic"), image("/q.heic"), true); },
     [] { return ViewPage::imageTranscoding(image("/p.heic"), image("/r.heic"), true); }, false},
    {"absentListIsNotEmptyList",
     [] { return ViewPage::batchVideoTranscoding(std::nullopt, QStringList{"id1"}); },
     [] { return ViewPage::batchVideoTranscoding(QList<QUrl>{}, QStringList{"id1"}); }, false},
    {"absentListsEqual",
     [] { return ViewPage::batchImageTranscoding(std::nullopt, std::nullopt); },
     [] { return ViewPage::batchImageTranscoding(std::nullopt, std::nullopt); }, true},
    {"identifiersInOrder",
     [] { return ViewPage::batchVideoTranscoding(std::nullopt, QStringList{"id1", "id2"}); },
     [] { return ViewPage::batchVideoTranscoding(std::nullopt, QStringList{"id2", "id1"}); }, false},
    {"videoBatchIsNotImageBatch",
     [] { return ViewPage::batchVideoTranscoding(std::nullopt, QStringList{"id1"}); },
     [] { return ViewPage::batchImageTranscoding(std::nullopt, QStringList{"id1"}); }, false},
    {"sameFileURLs",
     [] { return ViewPage::batchVideoTranscoding(QList<QUrl>{QUrl::fromLocalFile("/a.mp4")}, std::nullopt); },
     [] { return ViewPage::batchVideoTranscoding(QList<QUrl>{QUrl::fromLocalFile("/a.mp4")}, std::nullopt); },
     true},
};

class ViewPageEquality : public ::testing::TestWithParam<PageCase> {};

TEST_P(ViewPageEquality, FollowsTheCaseAndEveryPayloadField) {
    const PageCase& c = GetParam();
    const ViewPage a = c.a();
    const ViewPage b = c.b();
    // Asked both ways round, so a comparison that depends on which page is on the left fails.
    EXPECT_EQ(a == b, c.equal);
    EXPECT_EQ(b == a, c.equal);
    // Unequal pages may still share a hash, so nothing is required of them.
    if (c.equal) {
        EXPECT_EQ(qHash(a), qHash(b));
    }
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Pages, ViewPageEquality, ::testing::ValuesIn(pageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ViewPage, NamesItsCase) {
    EXPECT_EQ(ViewPage::batchImageTranscoding(std::nullopt, std::nullopt).name(), "batchImageTranscoding");
    EXPECT_EQ(ViewPage::settings().name(), "settings");
}

}  // namespace
}  // namespace lumo
