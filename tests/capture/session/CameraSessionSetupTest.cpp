// Session set-up on the synthetic camera: the graph per mode and pair, the
// device, the format choice, the preview ratio, and the failures.

#include "capture/support/SessionTestSupport.h"
#include "compatibility/CameraCompatibility.h"
#include "errors/CameraError.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using test::SessionFixture;
using Output = CaptureOutput;
using Type = CaptureDeviceType;

// --- Graph per mode and compatibility mode ------------------------------------

struct GraphCase {
    // Also becomes the last part of the test's name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    const char* machine;
    bool is2D;
    CameraMode mode;
    CameraCompatibilityMode pair;
    bool stabilization;
    // Compared as a vector, so the order counts: {W, A} and {A, W} are different graphs.
    std::vector<Output> outputs;
    Type input;
    // Empty when no such connection is expected. In 2D the source is the virtual device itself, in
    // 3D one of its two cameras.
    std::optional<Type> wideAngleSource;  // the narrower camera
    std::optional<Type> ultraWideSource;  // the wider camera
    // The outputs whose frames are delivered together. Empty in the 2D cases, which have a single
    // video output.
    std::vector<Output> synchronized;
    PixelFormat pixelFormat;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GraphCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const GraphCase& c, std::ostream* out) {
    *out << c.name;
}

class GraphTest : public SessionFixture, public ::testing::WithParamInterface<GraphCase> {
protected:
    void SetUp() override {
        // The machine is chosen before the base set-up, so that anything done there already sees
        // the device of the case.
        m_machine.emplace(GetParam().machine);
        SessionFixture::SetUp();
    }
};

// Sets the model up from the table row, runs the set-up once and compares the resulting graph with
// the row. The row's input is checked twice, in the graph and as the manager's own device, because
// the two are reported separately.
TEST_P(GraphTest, AttachesTheOutputsOfTheModeFedByThePair) {
    const GraphCase& c = GetParam();
    auto manager = makeManager([&](CameraInfoModel& model) {
        model.setIs2D(c.is2D);
        model.setMode(c.mode);
        model.setCameraCompatibilityMode(c.pair);
        model.setVideoStabilization(c.stabilization);
    });
    ASSERT_TRUE(setup(*manager).ok());
    const CaptureGraph graph = manager->sessionGraph();
    EXPECT_EQ(graph.outputs, c.outputs);
    EXPECT_EQ(graph.input, c.input);
    EXPECT_EQ(manager->dualCameraCaptureDevice(), c.input);
    // An ASSERT, because the next step reads through the optional; a missing connection has to end
    // the test there.
    ASSERT_EQ(graph.wideAngleVideoConnection.has_value(), c.wideAngleSource.has_value());
    if (c.wideAngleSource) {
        EXPECT_EQ(graph.wideAngleVideoConnection->source, *c.wideAngleSource);
    }
    ASSERT_EQ(graph.ultraWideVideoConnection.has_value(), c.ultraWideSource.has_value());
    if (c.ultraWideSource) {
        EXPECT_EQ(graph.ultraWideVideoConnection->source, *c.ultraWideSource);
    }
    EXPECT_EQ(graph.synchronizedOutputs, c.synchronized);
    EXPECT_EQ(graph.videoPixelFormat, c.pixelFormat);
    EXPECT_EQ(graph.videoWidth, 1920);
    EXPECT_FALSE(graph.alwaysDiscardsLateVideoFrames);
    EXPECT_TRUE(graph.audioInput);
    if (graph.has(Output::photo)) {
        // Only looked at when the graph has a photo output. Photo2D expects neither delivery,
        // Photo3D expects both, and Photo3DTelescopeWithoutDepth expects the two constituent
        // photos but no depth. Photo3DFromThePreview has no photo output and skips this.
        EXPECT_EQ(graph.constituentPhotoDelivery, !c.is2D);
        EXPECT_EQ(graph.depthDataDelivery, !c.is2D && c.pair != CameraCompatibilityMode::telescope);
    }
}

const Output W = Output::wideAngleVideoData, U = Output::ultraWideVideoData, A = Output::audioData,
             D = Output::depthData, P = Output::photo;
constexpr auto perfect = CameraCompatibilityMode::perfect;
constexpr auto telescope = CameraCompatibilityMode::telescope;
constexpr auto BGRA = PixelFormat::BGRA32;
constexpr auto V420 = PixelFormat::YUV420BiPlanar8;

// Rows are filled by position, so a new field in GraphCase must be added to each of them at the
// same place. In 2D one video output is fed by the virtual device. In 3D each camera feeds its own
// output, and with the telescope pair the wide-angle output carries the telephoto camera while the
// ultra-wide output carries the wide-angle one. Depth joins the synchronized outputs only in the
// stabilised row, which is also the only 3D row with V420 instead of BGRA.
INSTANTIATE_TEST_SUITE_P(
    EveryMode, GraphTest,
    ::testing::Values(
        GraphCase{"Video2D", "iPhone16,2", true, CameraMode::video, perfect, false, {W, A}, Type::builtInDualWideCamera,
                  Type::builtInDualWideCamera, std::nullopt, {}, V420},
        GraphCase{"TimeLapse2D", "iPhone16,2", true, CameraMode::timelapse, perfect, false, {W, A},
                  Type::builtInDualWideCamera, Type::builtInDualWideCamera, std::nullopt, {}, V420},
        GraphCase{"Photo2D", "iPhone16,2", true, CameraMode::photo, perfect, false, {W, A, P},
                  Type::builtInDualWideCamera, Type::builtInDualWideCamera, std::nullopt, {}, V420},
        GraphCase{"Video3D", "iPhone16,2", false, CameraMode::video, perfect, false, {W, U, D, A},
                  Type::builtInDualWideCamera, Type::builtInWideAngleCamera, Type::builtInUltraWideCamera, {W, U}, BGRA},
        GraphCase{"Video3DStabilisedWithDepth", "iPhone16,2", false, CameraMode::video, perfect, true, {W, U, D, A},
                  Type::builtInDualWideCamera, Type::builtInWideAngleCamera, Type::builtInUltraWideCamera,
                  {W, U, D}, V420},
        GraphCase{"TimeLapse3D", "iPhone16,2", false, CameraMode::timelapse, perfect, false, {W, U, D, A},
                  Type::builtInDualWideCamera, Type::builtInWideAngleCamera, Type::builtInUltraWideCamera, {W, U}, BGRA},
        GraphCase{"Photo3D", "iPhone16,2", false, CameraMode::photo, perfect, false, {W, U, A, P},
                  Type::builtInDualWideCamera, Type::builtInWideAngleCamera, Type::builtInUltraWideCamera, {W, U}, BGRA},
        GraphCase{"Photo3DFromThePreview", "iPhone11,2", false, CameraMode::photo, telescope, false, {W, U, A},
                  Type::builtInDualCamera, Type::builtInTelephotoCamera, Type::builtInWideAngleCamera, {W, U}, BGRA},
        GraphCase{"Video3DTelescope", "iPhone15,2", false, CameraMode::video, telescope, false, {W, U, A},
                  Type::builtInDualCamera, Type::builtInTelephotoCamera, Type::builtInWideAngleCamera, {W, U}, BGRA},
        GraphCase{"Photo3DTelescopeWithoutDepth", "iPhone15,2", false, CameraMode::photo, telescope, false,
                  {W, U, A, P}, Type::builtInDualCamera, Type::builtInTelephotoCamera, Type::builtInWideAngleCamera,
                  {W, U}, BGRA}),
    [](const ::testing::TestParamInfo<GraphCase>& info) { return std::string(info.param.name); });

// --- Device choice ---------------------------------------------------------------

struct DeviceCase {
    const char* machine;
    bool is2D;
    // The pair set in the model, which need not be one the machine offers or one that is used in
    // 2D.
    CameraCompatibilityMode pair;
    Type expected;
};

TEST_F(SessionFixture, TheVirtualDeviceFollowsThePairAndIn2DTheDevicesModes) {
    const DeviceCase cases[] = {
        {"iPhone16,2", false, perfect, Type::builtInDualWideCamera},
        {"iPhone16,2", false, CameraCompatibilityMode::awkward, Type::builtInDualWideCamera},
        {"iPhone15,2", false, telescope, Type::builtInDualCamera},
        {"iPhone16,2", true, telescope, Type::builtInDualWideCamera},  // 2D ignores the chosen pair
        {"iPhone11,2", true, perfect, Type::builtInDualCamera},         // a telescope-only device
    };
    for (const DeviceCase& c : cases) {
        // Lives for one pass of the loop and is declared before the manager, so the manager is
        // destroyed while its machine is still in place.
        test::ScopedMachineIdentifier machine(c.machine);
        auto manager = makeManager([&](CameraInfoModel& model) {
            model.setIs2D(c.is2D);
            model.setCameraCompatibilityMode(c.pair);
        });
        EXPECT_EQ(manager->virtualDeviceType(), c.expected) << c.machine << " 2D " << c.is2D;
        if (c.is2D && c.expected == Type::builtInDualCamera) {
            // The model asks for perfect, yet this machine offers only telescope; this confirms
            // that the device above comes from the machine's modes and not from the model.
            ASSERT_EQ(CameraCompatibility::availableModes(), std::vector<CameraCompatibilityMode>{telescope});
            ASSERT_TRUE(setup(*manager).ok());
            // Zoomed to the point where the dual camera moves to its second camera.
            EXPECT_EQ(m_backend->controls(c.expected).videoZoomFactor, 3.0);
        }
    }
}

// --- Format selection ------------------------------------------------------------

CaptureFormat fmt(int width, int height, PixelFormat pixels, double maxRate, std::vector<PhotoDimensions> photos = {},
                  double minRate = 1) {
    // Builds a format that meets the matching rules apart from the size, pixel format and rate
    // passed in: usable with several cameras, with both colour spaces and a depth format. Tests
    // then take away one property at a time. The rate range starts at 1 unless told otherwise, so
    // fmt(1920, 1080, V420, 30) supports 1 to 30 frames per second.
    CaptureFormat f;
    f.width = width;
    f.height = height;
    f.pixelFormat = pixels;
    f.videoSupportedFrameRateRanges = {{minRate, maxRate}};
    f.isMultiCamSupported = true;
    f.supportedColorSpaces = {CaptureColorSpace::sRGB, CaptureColorSpace::HLG_BT2020};
    f.supportedMaxPhotoDimensions = std::move(photos);
    f.isHighPhotoQualitySupported = true;
    // Only the presence of a depth format matters to the tests here, so its pixel format is left
    // unset.
    f.supportedDepthDataFormats = {PixelFormat::Unset};
    return f;
}

TEST_F(SessionFixture, FormatMatchingComparesOnlyTheMaximumRateAndTheExactPreviewSize) {
    auto manager = makeManager();
    // Keeps the resolution at res_1080 and derives the colour space from the HDR flag, so the two
    // cannot disagree within a check.
    const auto matches = [&](const CaptureFormat& f, int rate, bool photo, bool is2D, bool hdr) {
        return manager->formatMatches(f, rate, hdr ? CaptureColorSpace::HLG_BT2020 : CaptureColorSpace::sRGB, photo,
                                      is2D, hdr, CameraResolution::res_1080);
    };
    const CaptureFormat plain = fmt(1920, 1080, V420, 30);
    EXPECT_TRUE(matches(plain, 30, false, false, false));
    // The range 1 to 60 does contain 30, but the rule compares its upper end with the wanted rate,
    // and 60 is not 30.
    EXPECT_FALSE(matches(fmt(1920, 1080, V420, 60), 30, false, false, false)) << "a 1-60 range is not 30";
    EXPECT_FALSE(matches(fmt(3840, 2160, V420, 30), 30, false, false, false)) << "not the preview size";
    EXPECT_FALSE(matches(plain, 30, false, false, true)) << "HDR wants x420";
    EXPECT_TRUE(matches(fmt(1920, 1080, PixelFormat::YUV420BiPlanar10, 30), 30, false, false, true));
    // Differs from the matching format in this one flag, so the refusal can only come from it.
    CaptureFormat single = plain;
    single.isMultiCamSupported = false;
    EXPECT_FALSE(matches(single, 30, false, false, false));
    // At 4032x3024 this is not the preview size either, yet the 2D photo check below accepts it:
    // the exact size is asked of video formats, not of photo formats.
    CaptureFormat noDepth = fmt(4032, 3024, V420, 30);
    noDepth.supportedDepthDataFormats.clear();
    EXPECT_FALSE(matches(noDepth, 30, true, false, false)) << "stereo photos need depth formats";
    EXPECT_TRUE(matches(noDepth, 30, true, true, false)) << "2D photos do not";
}

// The choice works on candidates that have already matched. For video the largest frame wins. For
// photos the largest photo size wins first, and the frame size only breaks ties. Where both are
// equal the earlier candidate stays, so the order in which a device lists its formats matters.
TEST_F(SessionFixture, FormatChoiceTakesTheLargestPhotoThenTheLargestVideoAndKeepsTiesInOrder) {
    struct ChoiceCase {
        const char* name;
        std::vector<CaptureFormat> candidates;
        bool photoPath;
        std::optional<size_t> expected;  // index into candidates
    };
    const PhotoDimensions small{1920, 1080}, large{4032, 3024};
    // In the third row the first candidate has the larger video, 3840x2160, but its best photo is
    // 1920x1080; the second offers 4032x3024 and wins. On the photo path a format without photo
    // sizes is left out altogether, so a list of nothing but such formats gives no choice, just as
    // an empty list does.
    const ChoiceCase cases[] = {
        {"largest video", {fmt(1920, 1080, V420, 30), fmt(3840, 2160, V420, 30), fmt(1280, 720, V420, 30)}, false, 1},
        {"video ties keep their order", {fmt(1920, 1080, V420, 30), fmt(1920, 1080, V420, 30, {large})}, false, 0},
        {"largest photo wins over video size",
         {fmt(3840, 2160, V420, 30, {small}), fmt(1920, 1080, V420, 30, {small, large})}, true, 1},
        {"then the largest video", {fmt(1280, 720, V420, 30, {large}), fmt(1920, 1080, V420, 30, {large})}, true, 1},
        {"photo ties keep their order", {fmt(1920, 1080, V420, 30, {large}), fmt(1920, 1080, V420, 60, {large})}, true,
         0},
        {"formats without photo sizes are not eligible",
         {fmt(3840, 2160, V420, 30), fmt(1920, 1080, V420, 30, {small}), fmt(3840, 2160, V420, 30)}, true, 1},
        {"no photo sizes anywhere", {fmt(1920, 1080, V420, 30), fmt(3840, 2160, V420, 30)}, true, std::nullopt},
        {"no candidates", {}, false, std::nullopt},
    };
    for (const ChoiceCase& c : cases) {
        const auto chosen = CameraSessionManager::chooseFormat(c.candidates, c.photoPath);
        // Compared before either optional is read: after this, an empty choice means an expected
        // empty choice, and the loop moves on.
        ASSERT_EQ(chosen.has_value(), c.expected.has_value()) << c.name;
        if (!chosen)
            continue;
        const CaptureFormat& want = c.candidates[*c.expected];
        EXPECT_EQ(chosen->description(), want.description()) << c.name;
    }
}

struct ActiveFormatCase {
    const char* name;
    CameraMode mode;
    // The rate set in the model, whereas maxRate below is the upper end expected of the active
    // format. They differ in the stereo photo row, which sets 30 and expects a format that goes up
    // to 60.
    CameraFPS fps;
    bool hdr;
    int width;
    PixelFormat pixels;
    double maxRate;
    CaptureColorSpace colorSpace;
    // Expected high photo quality support of the active format, which tells a photo format from a
    // video format of the same size and rate.
    bool photoFormat;
};

TEST_F(SessionFixture, TheSetUpMakesTheChosenFormatActiveWithItsColourSpace) {
    const ActiveFormatCase cases[] = {
        {"1080p60", CameraMode::video, CameraFPS::fps_60, false, 1920, V420, 60, CaptureColorSpace::sRGB, false},
        {"1080p30 HDR", CameraMode::video, CameraFPS::fps_30, true, 1920, PixelFormat::YUV420BiPlanar10, 30,
         CaptureColorSpace::HLG_BT2020, false},
        {"stereo photo at the model's rate", CameraMode::photo, CameraFPS::fps_30, false, 1920, V420, 60,
         CaptureColorSpace::sRGB, true},
    };
    for (const ActiveFormatCase& c : cases) {
        auto manager = makeManager([&](CameraInfoModel& model) {
            model.setMode(c.mode);
            model.setFps(c.fps);
            model.setVideoHDR(c.hdr);
        });
        ASSERT_TRUE(setup(*manager).ok()) << c.name;
        // Read from the backend, not from the manager, so it shows what really reached the device.
        const auto active = m_backend->activeFormat(Type::builtInDualWideCamera);
        ASSERT_TRUE(active) << c.name;
        EXPECT_EQ(active->width, c.width) << c.name;
        EXPECT_EQ(active->pixelFormat, c.pixels) << c.name;
        EXPECT_EQ(active->videoSupportedFrameRateRanges[0].maxFrameRate, c.maxRate) << c.name;
        EXPECT_EQ(active->isHighPhotoQualitySupported, c.photoFormat) << c.name;
        EXPECT_EQ(m_backend->activeColorSpace(Type::builtInDualWideCamera), c.colorSpace) << c.name;
        EXPECT_EQ(m_backend->controls(Type::builtInDualWideCamera).focusMode, FocusMode::continuousAutoFocus);
        // In photo mode the set-up also writes the format's largest photo size back into the
        // model.
        if (c.photoFormat) {
            EXPECT_EQ(manager->cameraInfoModel()->maxPhotoDimensions(), (VideoDimensions{4032, 3024}));
        }
    }
}

// The ratio is width over height, so 1920x1440 gives 4/3, and the diagonal pair gives 1.0 whatever
// the format.
TEST_F(SessionFixture, PreviewRatioIsTheActiveFormatsShapeOrSquareForTheDiagonalPair) {
    EXPECT_DOUBLE_EQ(CameraSessionManager::previewRatio(fmt(1920, 1080, V420, 30), false), 1920.0 / 1080.0);
    EXPECT_DOUBLE_EQ(CameraSessionManager::previewRatio(fmt(1920, 1440, V420, 30), false), 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(CameraSessionManager::previewRatio(fmt(1920, 1080, V420, 30), true), 1.0);
    // The model starts at 0.5, which no format here would give, so the ratio read back afterwards
    // must have been written by the set-up.
    auto manager = makeManager([](CameraInfoModel& model) { model.setPreviewRatio(0.5); });
    ASSERT_TRUE(setup(*manager).ok());
    EXPECT_DOUBLE_EQ(manager->cameraInfoModel()->previewRatio(), 1920.0 / 1080.0);
    auto awkward = makeManager([](CameraInfoModel& model) {
        model.setCameraCompatibilityMode(CameraCompatibilityMode::awkward);
    });
    ASSERT_TRUE(setup(*awkward).ok());
    EXPECT_DOUBLE_EQ(awkward->cameraInfoModel()->previewRatio(), 1.0);
}

// --- Failures ----------------------------------------------------------------------

TEST_F(SessionFixture, NoMultiCameraSupportFailsTheSetUpAndTellsTheScreen) {
    // The failure reaches its caller in two ways: the returned status holds the error code, and
    // the model holds the text for the screen. No input is attached.
    m_backend->failures().noMultiCam = true;
    auto manager = makeManager();
    const Status status = setup(*manager);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, int(CameraError::multiCameraNotSupported));
    EXPECT_EQ(status.error().description, "multiCameraNotSupported");
    EXPECT_EQ(manager->cameraInfoModel()->captureError(), QStringLiteral("不支持双摄。"));
    EXPECT_FALSE(manager->sessionGraph().input);
}

TEST_F(SessionFixture, AMissingDeviceKeepsThePreviousGraph) {
    auto manager = makeManager();
    ASSERT_TRUE(setup(*manager).ok());
    const CaptureGraph before = manager->sessionGraph();
    // One of the two cameras is missing, which is enough to fail the set-up. The manager then has
    // no device, but the graph still has its earlier outputs, since the device is looked for
    // before the old graph is taken down.
    m_backend->failures().missingDevices = {Type::builtInUltraWideCamera};
    const Status status = setup(*manager);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, int(CameraError::inputInitializationFailed));
    EXPECT_EQ(manager->cameraInfoModel()->captureError(), QStringLiteral("初始化输入设备失败。"));
    EXPECT_FALSE(manager->dualCameraCaptureDevice());
    EXPECT_EQ(manager->sessionGraph().outputs, before.outputs);
}

TEST_F(SessionFixture, AnInputThatCannotOpenLeavesAnEmptyGraph) {
    auto manager = makeManager();
    ASSERT_TRUE(setup(*manager).ok());
    // Here the device is found and only opening its input fails. By then the old graph has been
    // removed, so the outputs are empty, unlike after a missing device. The error keeps the domain
    // of the capture framework and is not turned into a CameraError.
    m_backend->failures().inputFails = true;
    const Status status = setup(*manager);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().domain, "AVFoundationErrorDomain");
    EXPECT_FALSE(manager->cameraInfoModel()->captureError().isEmpty());
    EXPECT_TRUE(manager->sessionGraph().outputs.empty());
}

TEST_F(SessionFixture, ALockFailureKeepsTheCurrentFormatAndRatioButStillBuildsTheGraph) {
    // Changing the format needs the device's lock. Without it the set-up still succeeds, but the
    // first standard format stays active although the model asks for 60 frames, and the preview
    // ratio keeps its old 0.5 because it follows the active format.
    m_backend->failures().lockFails = true;
    auto manager = makeManager([](CameraInfoModel& model) {
        model.setFps(CameraFPS::fps_60);
        model.setPreviewRatio(0.5);
    });
    ASSERT_TRUE(setup(*manager).ok());
    const auto active = m_backend->activeFormat(Type::builtInDualWideCamera);
    ASSERT_TRUE(active);
    EXPECT_EQ(active->description(), SyntheticStereoCameraBackend::standardFormats().front().description());
    EXPECT_DOUBLE_EQ(manager->cameraInfoModel()->previewRatio(), 0.5);
    EXPECT_TRUE(manager->sessionGraph().has(Output::ultraWideVideoData));
}

// The manager's flag and the backend's state are both checked, because a repeated start or stop
// must leave the two in agreement.
TEST_F(SessionFixture, StartAndStopRunOnceAndNeedCameraAccess) {
    auto manager = makeManager();
    ASSERT_TRUE(setup(*manager).ok());
    stop(*manager);  // never started: returns at once
    EXPECT_FALSE(manager->isSessionRunning());
    start(*manager);
    EXPECT_TRUE(manager->isSessionRunning());
    EXPECT_TRUE(m_backend->isRunning());
    start(*manager);  // the second start returns at once
    EXPECT_TRUE(m_backend->isRunning());
    stop(*manager);
    EXPECT_FALSE(manager->isSessionRunning());
    EXPECT_FALSE(m_backend->isRunning());

    auto refused = makeManager();
    // Access is asked for at the start and not during set-up, so the set-up succeeds and only the
    // start leaves the session stopped.
    refused->setAuthorization([] { return false; });
    ASSERT_TRUE(setup(*refused).ok());
    start(*refused);
    EXPECT_FALSE(refused->isSessionRunning());
}

// --- Rotation ----------------------------------------------------------------------

TEST(VideoRotation, FollowsTheOrientationByDeviceAndMode) {
    using O = DeviceOrientation;
    struct Case {
        const char* machine;
        bool iPad, is2D, awkward;
        O orientation;
        // Empty means that the orientation gives no new angle and the outputs keep the one they
        // have.
        std::optional<double> angle;
    };
    // "iPhone15,4" has its diagonal pair the other way round; "iPhone14,2" not.
    const Case cases[] = {
        {"iPad13,4", true, true, false, O::portrait, 90},
        {"iPad13,4", true, true, false, O::portraitUpsideDown, 270},
        {"iPad13,4", true, true, false, O::landscapeLeft, 0},
        {"iPad13,4", true, true, false, O::landscapeRight, 180},
        {"iPad13,4", true, true, false, O::faceUp, 0},
        {"iPad13,4", true, false, false, O::portrait, std::nullopt},
        {"iPad13,4", true, false, false, O::landscapeLeft, 0},
        {"iPad13,4", true, false, false, O::landscapeRight, 180},
        {"iPhone16,2", false, false, false, O::portrait, std::nullopt},
        {"iPhone16,2", false, false, false, O::landscapeLeft, 180},
        {"iPhone16,2", false, false, false, O::landscapeRight, 0},
        {"iPhone16,2", false, true, false, O::portraitUpsideDown, std::nullopt},
        // The awkward mode takes the pair's own angle in every orientation.
        {"iPhone15,4", false, false, true, O::portrait, 180},
        {"iPhone15,4", false, false, true, O::landscapeLeft, 180},
        {"iPhone15,4", false, false, true, O::landscapeRight, 180},
        {"iPhone15,4", false, false, true, O::faceDown, 180},
        {"iPhone14,2", false, false, true, O::portrait, 0},
        {"iPhone14,2", false, false, true, O::landscapeLeft, 0},
        {"iPhone14,2", false, false, true, O::portraitUpsideDown, 0},
    };
    for (const Case& c : cases) {
        // The machine matters although the flags are passed in, because the awkward pair's angle
        // is looked up for the device: 180 for "iPhone15,4" and 0 for "iPhone14,2". In the other
        // rows the flags and the orientation decide. Landscape left gives 0 on an iPad but 180 on
        // a phone.
        test::ScopedMachineIdentifier machine{QString::fromLatin1(c.machine)};
        EXPECT_EQ(CameraSessionManager::videoRotationAngle(c.iPad, c.is2D, c.awkward, c.orientation), c.angle)
            << c.machine << " iPad " << c.iPad << " 2D " << c.is2D << " awkward " << c.awkward << " orientation "
            << int(c.orientation);
    }

    // Unlike a video angle, a photo angle is always given, so it is a plain number with 0 for
    // orientations such as face up.
    struct PhotoCase {
        bool iPad, is2D, upsideDown;
        O orientation;
        double angle;
    };
    // In 2D a phone's photo follows the orientation, portrait giving 90 and landscape left 180,
    // while the iPad row stays at 0. In 3D the orientation plays no part in these rows: upside
    // down gives 180, otherwise 0.
    const PhotoCase photoCases[] = {
        {false, true, false, O::portrait, 90},      {false, true, false, O::portraitUpsideDown, 270},
        {false, true, false, O::landscapeLeft, 180}, {false, true, false, O::landscapeRight, 0},
        {false, true, false, O::faceUp, 0},         {true, true, false, O::portrait, 0},
        {false, false, true, O::portrait, 180},     {false, false, false, O::landscapeLeft, 0},
        {true, false, true, O::landscapeRight, 180},
    };
    for (const PhotoCase& c : photoCases)
        EXPECT_EQ(CameraSessionManager::photoRotationAngle(c.iPad, c.is2D, c.upsideDown, c.orientation), c.angle)
            << "iPad " << c.iPad << " 2D " << c.is2D << " upside down " << c.upsideDown << " orientation "
            << int(c.orientation);
}

}  // namespace
}  // namespace lumo

namespace lumo {
namespace {

TEST_F(SessionFixture, FocusSetsThePointAndModesAndASubjectChangeKeepsThePoint) {
    auto manager = makeManager();
    ASSERT_TRUE(setup(*manager).ok());
    // The last argument switches on the watch for subject changes, which the controls below
    // confirm.
    manager->focus(FocusMode::autoFocus, ExposureMode::autoExpose, Point{0.25, 0.75}, false, true);
    // Focus work runs on the session queue. An empty synchronous task returns only after the work
    // queued before it, so the controls can then be read without a race.
    manager->sessionQueue().sync([] {});
    CaptureDeviceControls controls = m_backend->controls(Type::builtInDualWideCamera);
    EXPECT_EQ(controls.focusMode, FocusMode::autoFocus);
    EXPECT_EQ(controls.exposureMode, ExposureMode::autoExpose);
    EXPECT_EQ(controls.focusPointOfInterest, (Point{0.25, 0.75}));
    EXPECT_EQ(controls.exposurePointOfInterest, (Point{0.25, 0.75}));
    EXPECT_TRUE(controls.subjectAreaChangeMonitoringEnabled);
    manager->subjectAreaDidChange();
    manager->sessionQueue().sync([] {});
    // The controls are a copy taken at the time of the call, so they must be read again after each
    // change.
    controls = m_backend->controls(Type::builtInDualWideCamera);
    EXPECT_EQ(controls.focusMode, FocusMode::continuousAutoFocus);
    EXPECT_EQ(controls.focusPointOfInterest, (Point{0.25, 0.75})) << "the tapped point stays";
    // Without the device's lock a focus request changes nothing, so the point stays at the earlier
    // {0.25, 0.75} instead of moving to the centre.
    m_backend->failures().lockFails = true;
    manager->focus(FocusMode::autoFocus, ExposureMode::autoExpose, Point{0.5, 0.5}, false, false);
    manager->sessionQueue().sync([] {});
    EXPECT_EQ(m_backend->controls(Type::builtInDualWideCamera).focusPointOfInterest, (Point{0.25, 0.75}));
}

TEST_F(SessionFixture, RotationTurnsBothVideoOutputsAndRecordingLocksTheCameraSwitch) {
    // A phone in stereo held landscape left takes the angle 180, which must reach both video
    // outputs so that the two views stay aligned.
    auto manager = makeManager([](CameraInfoModel& model) { model.setOrientation(DeviceOrientation::landscapeLeft); });
    ASSERT_TRUE(setup(*manager).ok());
    start(*manager);
    manager->updateVideoRotationAngle();
    manager->sessionQueue().sync([] {});
    EXPECT_EQ(m_backend->videoRotationAngle(CaptureOutput::wideAngleVideoData), 180);
    EXPECT_EQ(m_backend->videoRotationAngle(CaptureOutput::ultraWideVideoData), 180);
    // The graph the manager reports must follow the backend, not keep the angle from the set-up.
    EXPECT_EQ(manager->sessionGraph().wideAngleVideoConnection->videoRotationAngle, 180);
    manager->cameraInfoModel()->setOrientation(DeviceOrientation::portrait);
    // Portrait gives no angle in stereo, so 180 from the step before has to survive the update.
    manager->updateVideoRotationAngle();  // upright phone in stereo: no change
    manager->sessionQueue().sync([] {});
    EXPECT_EQ(m_backend->videoRotationAngle(CaptureOutput::wideAngleVideoData), 180);

    bool started = false;
    manager->startRecord(QString::fromStdString(m_folder.file("lock.MOV")), [&] { started = true; });
    // The callback writes to a local variable, so the test waits for it before going on.
    ASSERT_TRUE(test::waitUntil([&] { return started; }));
    // The start callback alone does not show that the queue has finished, so the queue is drained
    // before the switching behaviour is read.
    manager->sessionQueue().sync([] {});
    // While recording the virtual device may not change its main camera; stopping gives the choice
    // back to the device.
    EXPECT_EQ(m_backend->controls(Type::builtInDualWideCamera).switchingBehavior,
              PrimaryConstituentDeviceSwitchingBehavior::locked);
    bool stopped = false;
    manager->stopRecord([&] { stopped = true; });
    ASSERT_TRUE(test::waitUntil([&] { return stopped; }));
    manager->sessionQueue().sync([] {});
    EXPECT_EQ(m_backend->controls(Type::builtInDualWideCamera).switchingBehavior,
              PrimaryConstituentDeviceSwitchingBehavior::automatic);
}

}  // namespace
}  // namespace lumo
