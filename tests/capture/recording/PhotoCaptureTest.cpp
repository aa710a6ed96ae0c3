// Stereo photos through the real engine, read back with libheif.

#include "capture/support/CaptureTestSupport.h"
#include "recording/PhotoCapture.h"
#include "settings/SettingsModel.h"
#include "state/CameraInfoModel.h"
#include "support/HangBound.h"
#include "support/StillImageProbe.h"
#include "support/SyntheticStereoCamera.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <filesystem>
#include <vector>

namespace lumo {
namespace {

using namespace std::chrono_literals;

// Takes stereo photos of a synthetic left and right pair of this size, writes them to a temporary
// HEIC and reads back which eye landed in each slot. capture() sends one pair through the entry
// point a variant selects, under conditions taken from the camera state the fixture prepares. The
// last three tests need no camera: they call awaitEngine with hand-made engines to check its
// timeout and how it passes answers on.
constexpr int kWidth = 192;
constexpr int kHeight = 108;

enum class Variant { PreviewFrames, TelescopePhotos, UltraWidePhotos };

struct PhotoCase {
    // Doubles as the test name's suffix, so it must be unique and hold only letters, digits and
    // underscores, as googletest requires.
    const char* name;
    Variant variant;
    DeviceOrientation orientation;
    bool inverse;  // expected: the eyes exchanged
};

// Googletest finds this by argument-dependent lookup, so it must stay in PhotoCase's namespace;
// without it a failure prints the raw bytes of the case.
void PrintTo(const PhotoCase& c, std::ostream* out) {
    *out << c.name;
}

Status capture(Variant variant, const QString& path, const CameraInfoModel& model,
               std::chrono::milliseconds timeout = PhotoCapture::kDefaultTimeout) {
    // Read from the model at the call: orientation and mode must be set before capture() runs.
    const PhotoCapture::Conditions conditions = PhotoCapture::Conditions::of(model);
    test::SyntheticStereoCamera camera(kWidth, kHeight, 30);
    auto [left, right] = camera.nextPair();
    switch (variant) {
    case Variant::PreviewFrames: return PhotoCapture::capturePhotoWithPreview(left, right, path, conditions, timeout);
    case Variant::TelescopePhotos: {
        CameraCalibrationData calibration;
        // The matrix is indexed column first: the focal lengths of 200 sit on the diagonal, and
        // column 2 holds the principal point, here the centre (96, 54) of a 192 by 108 picture.
        calibration.intrinsicMatrix.at(0, 0) = 200;
        calibration.intrinsicMatrix.at(1, 1) = 200;
        calibration.intrinsicMatrix.at(2, 0) = kWidth / 2.0f;
        calibration.intrinsicMatrix.at(2, 1) = kHeight / 2.0f;
        return PhotoCapture::capturePhotoWith(Image(left->imageBuffer()), calibration, Image(right->imageBuffer()),
                                              calibration, path, conditions, timeout);
    }
    case Variant::UltraWidePhotos: {
        // As the camera hands it over: the ultra-wide photo names the region
        // that matches the wide one.
        Image ultraWide(left->imageBuffer());
        ultraWide.properties().exif = ExifDictionary{{"FocalLenIn35mmFilm", 26.0}};
        // Both pictures have the same size and focal length, so the matching region is the full
        // unit square, not a crop.
        ultraWide.properties().regions.push_back(ImageRegion{"CleanAperture", 0, 0, 1.0, 1.0});
        Image wide(right->imageBuffer());
        wide.properties().exif = ExifDictionary{{"FocalLenIn35mmFilm", 26.0}};
        return PhotoCapture::capturePhotoWith(ultraWide, wide, path, conditions, timeout);
    }
    }
    // Each variant returns above; this only keeps the function from ending without a value.
    return {};
}

// TEST_F uses this fixture too, which works as long as neither the fixture nor such a test calls
// GetParam().
class PhotoCaptureTest : public ::testing::TestWithParam<PhotoCase> {
protected:
    PhotoCaptureTest() {
        m_model.setMode(CameraMode::photo);
        m_model.setIs2D(false);
        m_model.setCameraCompatibilityMode(CameraCompatibilityMode::perfect);
        m_model.setMaxPhotoDimensions(VideoDimensions{kWidth, kHeight});
    }
    // Declared before m_model, so the identifier is in place when the model is built and outlives
    // it.
    test::ScopedMachineIdentifier m_machine{"iPhone16,2"};
    test::TemporaryDirectory m_folder;
    CameraInfoModel m_model{SettingsModel::defaultSettings()};
};

TEST_P(PhotoCaptureTest, WritesAStereoHeicWithTheEyesAsSet) {
    const PhotoCase& c = GetParam();
    m_model.setOrientation(c.orientation);
    const QString path = QString::fromStdString(m_folder.file("photo.HEIC"));
    const Status status = capture(c.variant, path, m_model);
    ASSERT_TRUE(status.ok()) << status.error().description;

    const test::HeifProbe probe = test::probeHeif(path.toStdString());
    ASSERT_TRUE(probe.ok()) << probe.error;
    // A single "ster" group with two entities is how HEIF marks a stereo pair; the first entity is
    // the left eye's picture, the second the right's.
    ASSERT_EQ(probe.groups.size(), 1u);
    EXPECT_EQ(probe.groups[0].type, "ster");
    ASSERT_EQ(probe.groups[0].entities.size(), 2u);
    const test::HeifImageProbe* leftSlot = probe.image(probe.groups[0].entities[0]);
    const test::HeifImageProbe* rightSlot = probe.image(probe.groups[0].entities[1]);
    ASSERT_TRUE(leftSlot && rightSlot);
    // Tells the eye from the decoded pixels, not from metadata. Rows are taken as packed BGRA, so
    // a width of 192 means 768 bytes a row.
    const auto eyeShown = [](const test::HeifImageProbe& image) {
        return test::SyntheticStereoCamera::identify(image.bgra.data(), image.width, image.height,
                                                     size_t(image.width) * 4)
            .eye;
    };
    // Both slots are checked, as one alone would miss the same eye written twice.
    EXPECT_EQ(eyeShown(*leftSlot), c.inverse ? StereoView::Right : StereoView::Left);
    EXPECT_EQ(eyeShown(*rightSlot), c.inverse ? StereoView::Left : StereoView::Right);
}

INSTANTIATE_TEST_SUITE_P(
    EveryVariant, PhotoCaptureTest,
    ::testing::Values(PhotoCase{"PreviewFramesUpright", Variant::PreviewFrames, DeviceOrientation::portrait, false},
                      PhotoCase{"PreviewFramesLandscapeLeft", Variant::PreviewFrames, DeviceOrientation::landscapeLeft,
                                true},
                      PhotoCase{"TelescopePhotosUpright", Variant::TelescopePhotos, DeviceOrientation::portrait,
                                false},
                      PhotoCase{"UltraWidePhotosUpright", Variant::UltraWidePhotos, DeviceOrientation::portrait,
                                false},
                      PhotoCase{"UltraWidePhotosLandscapeLeft", Variant::UltraWidePhotos,
                                DeviceOrientation::landscapeLeft, true}),
    [](const ::testing::TestParamInfo<PhotoCase>& info) { return std::string(info.param.name); });

// The target's parent folder does not exist, so the write must fail, and the capture must not
// create that folder on the way.
TEST_F(PhotoCaptureTest, AnEngineErrorComesBackAndNothingIsWritten) {
    const QString path = QString::fromStdString(m_folder.file("missing/photo.HEIC"));
    const Status status = capture(Variant::UltraWidePhotos, path, m_model);
    ASSERT_FALSE(status.ok());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(std::filesystem::exists(m_folder.file("missing")));
}

TEST(PhotoCaptureWait, AnEngineThatNeverAnswersTimesOut) {
    // The copy outlives the wait, so calling it below must not touch anything that ended with
    // awaitEngine.
    PhotoCapture::EngineCompletion kept;
    const auto started = std::chrono::steady_clock::now();
    const Status status = PhotoCapture::awaitEngine(
        "capturePhotoWithPreview", [&](PhotoCapture::EngineCompletion completion) { kept = completion; }, 50ms);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, ErrorKind::Cancelled);
    EXPECT_NE(status.error().description.find("capturePhotoWithPreview"), std::string::npos);
    // Far looser than the 50 ms timeout, so a slow machine passes while an endless wait does not.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    kept(std::nullopt);  // a late answer is harmless
}

// These engines answer inside the start call, before awaitEngine can begin to wait: such an answer
// must not be lost. An error comes back with its description intact, and nullopt means success.
TEST(PhotoCaptureWait, TheEnginesAnswerEndsTheWait) {
    const Status failed = PhotoCapture::awaitEngine(
        "x", [](PhotoCapture::EngineCompletion completion) { completion(Error::make(ErrorKind::Io, "disk")); },
        test::kHang);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().description, "disk");
    EXPECT_TRUE(
        PhotoCapture::awaitEngine("x", [](auto completion) { completion(std::nullopt); }, test::kHang).ok());
}

TEST(PhotoCaptureWait, AnAnswerAfterTheWaitGaveUpGoesToTheLateHandlerOnce) {
    PhotoCapture::EngineCompletion kept;
    std::vector<std::optional<Error>> late;
    const auto keepLate = [&](std::optional<Error> error) { late.push_back(std::move(error)); };
    const Status status = PhotoCapture::awaitEngine(
        "x", [&](PhotoCapture::EngineCompletion completion) { kept = completion; }, 20ms, keepLate);
    EXPECT_TRUE(PhotoCapture::isTimeout(status));
    // Giving up does not itself call the late handler; only an answer does.
    EXPECT_TRUE(late.empty());
    kept(Error::make(ErrorKind::Io, "disk"));
    // A second answer is dropped, so the list keeps just the "disk" error.
    kept(std::nullopt);
    ASSERT_EQ(late.size(), 1u);
    ASSERT_TRUE(late[0].has_value());
    EXPECT_EQ(late[0]->description, "disk");

    // An answer in time is the wait's own; an engine's error is no timeout.
    const Status failed = PhotoCapture::awaitEngine(
        "x", [](auto completion) { completion(Error::make(ErrorKind::Cancelled, "stopped")); }, test::kHang,
        keepLate);
    EXPECT_FALSE(failed.ok());
    // A timeout has the kind Cancelled as well, so isTimeout cannot go by the kind alone.
    EXPECT_FALSE(PhotoCapture::isTimeout(failed));
    // Still the one entry from before: an answer in time does not reach the late handler.
    EXPECT_EQ(late.size(), 1u);
}

}  // namespace
}  // namespace lumo
