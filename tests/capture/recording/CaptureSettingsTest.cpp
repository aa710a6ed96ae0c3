// What a recording and a stereo photo ask of the engine, by device, pose,
// mode and resolution: sizes, crops of the diagonal pair, the hero eye and
// the half turn of a phone held upside down for the camera.

#include "capture/support/CaptureTestSupport.h"
#include "compatibility/CameraCompatibility.h"
#include "recording/DeviceDisparity.h"
#include "recording/MovieRecorder.h"
#include "recording/PhotoCapture.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsViewModel.h"
#include "state/CameraInfoModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumo {
namespace {

// Two tables fix the settings given to the engine for a stereo movie and a stereo photo. The test
// bodies override the machine identifier, fill a camera model from the row, ask the recorder or
// the photo capture for a setting and compare it field by field; no frame is captured. Rows are
// filled by position, so a field added or moved in a case struct has to be matched in the rows of
// its table.
struct RecordingCase {
    const char* name;
    const char* machine;
    CameraCompatibilityMode compatibility;
    DeviceOrientation orientation;
    CameraResolution record;
    CameraResolution preview;
    CameraAspectRatio ratio;
    CameraMode mode;
    // Expected.
    int width;
    int height;
    // The crop follows the preview's size, not the recording's: a 3840 by 2160 recording with a
    // 1080 preview expects 1920 by 1080.
    double cropWidth;
    double cropHeight;
    bool heroEyeLeft;
    // Degrees: the lens angle (26 or 135) for a diagonal pair, otherwise 180 in landscapeLeft and
    // 0 in the other poses listed.
    float rotation;
    int disparity;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failure would print the case as raw bytes.
void PrintTo(const RecordingCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr auto kPerfect = CameraCompatibilityMode::perfect;
constexpr auto kAwkward = CameraCompatibilityMode::awkward;
constexpr auto kTelescope = CameraCompatibilityMode::telescope;
constexpr auto k4K = CameraResolution::res_4K;
constexpr auto k1080 = CameraResolution::res_1080;
constexpr auto k169 = CameraAspectRatio::ratio_16_9;
constexpr auto kUpright = DeviceOrientation::portrait;
constexpr auto kLeft = DeviceOrientation::landscapeLeft;
constexpr auto kRight = DeviceOrientation::landscapeRight;
// Side of the largest square that, turned by 26 degrees, still fits the picture's height. A turned
// square is side * (cos 26 + sin 26) high, which equals side * sqrt(2) * cos(45 - 26); hence the
// 19.
const double kSide26At4K = 2160 / std::cos(19 * M_PI / 180) / 1.4142135623730951;  // about 1615.36
// At 135 degrees a square stands on its corner, so its diagonal, side * sqrt(2), has to fit into
// 2160.
const double kSide135At4K = 2160 / 1.4142135623730951;                               // about 1527.35
const double kSide135At1080 = 1080 / 1.4142135623730951;                             // about 763.68

class VideoSettingTable : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(VideoSettingTable, DescribesTheRecordingToTheEngine) {
    const RecordingCase& c = GetParam();
    // In force before the model and the recorder are made, so what they read about the device is
    // the row's.
    test::ScopedMachineIdentifier machine(c.machine);
    CameraInfoModel model(SettingsModel::defaultSettings());
    model.setMode(c.mode);
    model.setIs2D(false);
    model.setCameraCompatibilityMode(c.compatibility);
    model.setRecordResolution(c.record);
    model.setPreviewResolution(c.preview);
    model.setFps(CameraFPS::fps_30);
    model.setVideoAspectRatio(c.ratio);
    model.setOrientation(c.orientation);
    auto recorder = MovieRecorder::create(&model);
    // The recorder is needed just for its lens angle, which it works out from the model; that is
    // why it is created after the last setter.
    auto setting = MovieRecorder::makeVideoSetting(model, "/tmp/x.MOV", recorder->lensAngleDegree());

    EXPECT_EQ(setting->width, c.width);
    EXPECT_EQ(setting->height, c.height);
    EXPECT_EQ(setting->frameRate, 30);
    // The diagonal sides are irrational, so crops are compared within a hundredth of a pixel.
    EXPECT_NEAR(setting->cropSize.width, c.cropWidth, 0.01);
    EXPECT_NEAR(setting->cropSize.height, c.cropHeight, 0.01);
    EXPECT_EQ(setting->isHeroEyeLeft, c.heroEyeLeft);
    EXPECT_EQ(setting->rotateAngle, c.rotation);
    EXPECT_EQ(setting->horizontalDisparityAdjustment, c.disparity);
    EXPECT_EQ(setting->isTimeLapseEnabled, c.mode == CameraMode::timelapse);
    EXPECT_EQ(setting->path, "/tmp/x.MOV");
    // From here to the bit rate the values are the same for all rows: device, pose and size must
    // not change them.
    EXPECT_EQ(setting->audioFormatID, kAudioFormatMPEG4AAC);
    EXPECT_EQ(setting->numberOfChannels, 2);
    EXPECT_EQ(setting->audioSampleRate, 44100.0f);
    EXPECT_EQ(setting->audioBitRate, 128000);
    EXPECT_EQ(setting->stereoCameraBaseline, 10);
    EXPECT_EQ(setting->hsbsCode, 2);
    EXPECT_EQ(setting->videoCodec, kVideoCodecTypeHEVC);
    EXPECT_EQ(setting->bitRate, 19000000);
    // Compared with the live setting instead of a literal, so the test holds whichever maker is
    // set.
    EXPECT_EQ(setting->appleMake, SettingsViewModel::shared().settings().maker.toStdString());
    EXPECT_EQ(setting->appleModel, "");
}

// The ratio rows keep the height and change the width: 1080 * 4 / 3 = 1440 for 4:3, and 1080 for
// 1:1. An identifier such as x86_64 still has to give a usable setting, with a disparity of 200.
// The name generator's results become part of the test names, so they must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    DevicesPosesAndSizes, VideoSettingTable,
    ::testing::Values(
        RecordingCase{"Perfect4KUpright", "iPhone16,2", kPerfect, kUpright, k4K, k4K, k169, CameraMode::video, 3840,
                      2160, 3840, 2160, false, 0, 200},
        RecordingCase{"Perfect4KWith1080Preview", "iPhone16,2", kPerfect, kUpright, k4K, k1080, k169,
                      CameraMode::video, 3840, 2160, 1920, 1080, false, 0, 200},
        RecordingCase{"FourByThree1080", "iPhone16,2", kPerfect, kUpright, k1080, k1080, CameraAspectRatio::ratio_4_3,
                      CameraMode::video, 1440, 1080, 1440, 1080, false, 0, 200},
        RecordingCase{"Square1080", "iPhone16,2", kPerfect, kUpright, k1080, k1080, CameraAspectRatio::ratio_1_1,
                      CameraMode::video, 1080, 1080, 1080, 1080, false, 0, 200},
        RecordingCase{"Diagonal26", "iPhone14,2", kAwkward, kUpright, k4K, k4K, k169, CameraMode::video, 3840, 2160,
                      kSide26At4K, kSide26At4K, false, 26, 200},
        RecordingCase{"Diagonal135", "iPhone15,4", kAwkward, kUpright, k4K, k4K, k169, CameraMode::video, 3840, 2160,
                      kSide135At4K, kSide135At4K, true, 135, 200},
        RecordingCase{"Diagonal135With1080Preview", "iPhone15,4", kAwkward, kUpright, k1080, k1080, k169,
                      CameraMode::timelapse, 1920, 1080, kSide135At1080, kSide135At1080, true, 135, 200},
        RecordingCase{"PhoneUpsideDownTurnsHalfway", "iPhone16,2", kPerfect, kLeft, k1080, k1080, k169,
                      CameraMode::video, 1920, 1080, 1920, 1080, false, 180, 200},
        RecordingCase{"TabletLandscapeRight", "iPad13,4", kPerfect, kRight, k1080, k1080, k169, CameraMode::video,
                      1920, 1080, 1920, 1080, true, 0, 124},
        RecordingCase{"TelescopeUpsideDown", "iPhone13,3", kTelescope, kLeft, k1080, k1080, k169, CameraMode::video,
                      1920, 1080, 1920, 1080, true, 180, 200},
        RecordingCase{"TelescopeXSUpsideDown", "iPhone11,2", kTelescope, kLeft, k1080, k1080, k169,
                      CameraMode::video, 1920, 1080, 1920, 1080, false, 180, 124},
        RecordingCase{"DisparityOf144", "iPhone12,1", kPerfect, kUpright, k1080, k1080, k169, CameraMode::video, 1920,
                      1080, 1920, 1080, false, 0, 144},
        RecordingCase{"UnrecognisedDesktop", "x86_64", kPerfect, kUpright, k1080, k1080, k169, CameraMode::video,
                      1920, 1080, 1920, 1080, false, 0, 200}),
    [](const ::testing::TestParamInfo<RecordingCase>& info) { return std::string(info.param.name); });

struct PhotoCase {
    const char* name;
    const char* machine;
    CameraCompatibilityMode compatibility;
    DeviceOrientation orientation;
    // Outside the diagonal pairs this is true in the landscape rows and false in the upright ones.
    // The diagonal rows differ: true for 135 held upright, false for 26 in landscapeLeft.
    bool inverse;
    // Only a diagonal pair's lens angle appears here. In landscapeLeft a photo of the perfect pair
    // keeps 0, where a recording has 180.
    float rotation;
    int side;  // width and height when cropped; 0: the photo's own size
    int algorithm;
    // A machine listed in both tables has the same disparity for photos as for recordings.
    int disparity;
};

void PrintTo(const PhotoCase& c, std::ostream* out) {
    *out << c.name;
}

class ImageSettingTable : public ::testing::TestWithParam<PhotoCase> {};

TEST_P(ImageSettingTable, DescribesThePhotoToTheEngine) {
    const PhotoCase& c = GetParam();
    test::ScopedMachineIdentifier machine(c.machine);
    CameraInfoModel model(SettingsModel::defaultSettings());
    model.setMode(CameraMode::photo);
    model.setIs2D(false);
    model.setCameraCompatibilityMode(c.compatibility);
    // This is the size expected back when a row's side is 0.
    model.setMaxPhotoDimensions(VideoDimensions{3840, 2160});
    model.setOrientation(c.orientation);
    // The conditions are taken from the model at this point, so the setters have to come first.
    auto setting = PhotoCapture::makeImageSetting("/tmp/p.HEIC", PhotoCapture::Conditions::of(model));

    EXPECT_EQ(setting->inverse, c.inverse);
    EXPECT_EQ(setting->rotateAngle, c.rotation);
    EXPECT_EQ(setting->width, c.side ? c.side : 3840);
    EXPECT_EQ(setting->height, c.side ? c.side : 2160);
    // The cast drops the fraction, as the whole-number sides in the table do: 2160 / sqrt(2) is
    // about 1527.35 and gives 1527.
    EXPECT_EQ(int(setting->cropSize.width), setting->width);
    EXPECT_EQ(setting->algorithm, c.algorithm);
    EXPECT_EQ(setting->horizontalDisparityAdjustment, c.disparity);
    EXPECT_EQ(setting->outURL, "/tmp/p.HEIC");
    EXPECT_EQ(setting->outType, "public.heic");
    // Make and model the other way round from a recording.
    EXPECT_EQ(setting->appleMake, "");
    EXPECT_EQ(setting->appleModel, SettingsViewModel::shared().settings().maker.toStdString());
    // The text itself is left open; it just may not be empty.
    EXPECT_FALSE(setting->version.empty());
    // A recording has 2 here, so the two kinds of setting cannot share this value.
    EXPECT_EQ(setting->hsbsCode, 0);
    EXPECT_EQ(setting->url, "");
}

// The two perfect-pair rows differ only in pose, and with it only inverse changes. The sides 1527
// and 1615 are kSide135At4K and kSide26At4K cut to whole pixels.
INSTANTIATE_TEST_SUITE_P(
    DevicesAndPoses, ImageSettingTable,
    ::testing::Values(PhotoCase{"Diagonal135", "iPhone15,4", kAwkward, kUpright, true, 135, 1527, 3, 200},
                      PhotoCase{"Diagonal26", "iPhone14,2", kAwkward, kLeft, false, 26, 1615, 3, 200},
                      PhotoCase{"PerfectLandscapeLeft", "iPhone16,2", kPerfect, kLeft, true, 0, 0, 1, 200},
                      PhotoCase{"PerfectUpright", "iPhone16,2", kPerfect, kUpright, false, 0, 0, 1, 200},
                      PhotoCase{"TabletLandscapeRight", "iPad13,4", kPerfect, kRight, true, 0, 0, 0, 124},
                      PhotoCase{"TelescopeXSFollowsThePose", "iPhone11,2", kTelescope, kLeft, true, 0, 0, 2, 124},
                      PhotoCase{"Disparity144", "iPhone12,1", kPerfect, kUpright, false, 0, 0, 3, 144},
                      PhotoCase{"UnrecognisedDesktop", "x86_64", kPerfect, kUpright, false, 0, 0, 1, 200}),
    [](const ::testing::TestParamInfo<PhotoCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumo
