// The real camera pair through Qt Multimedia. With Qt Multimedia's media
// backend loaded (and with it Debian's own FFmpeg and GStreamer libraries),
// our recordings still come out right; with two V4L2 cameras attached, the
// pair records a stereo movie. Without them that test is skipped and says so.

#include "capture/support/SessionTestSupport.h"
#include "qtcamera/QtMultimediaCaptureBackend.h"
#include "settings/SettingsModel.h"
#include "support/MovieProbe.h"

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QMediaDevices>

#include <link.h>

#include <string>

namespace lumo {
namespace {

using test::waitUntil;

bool isLoaded(const std::string& library) {
    struct Search {
        std::string name;
        bool found = false;
    } search{library};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && std::string(info->dlpi_name).find(s->name) != std::string::npos)
                s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

using QtCameraFixture = test::SessionFixture;

TEST_F(QtCameraFixture, RecordingsComeOutRightWithQtMultimediaLoaded) {
    // Asking for devices starts Qt Multimedia's media backend.
    const int cameras = QtMultimediaCaptureBackend::availableCameraCount();
    (void)QMediaDevices::audioInputs();
    ASSERT_TRUE(isLoaded("libQt6Multimedia")) << "cameras found: " << cameras;
    auto manager = makeManager([](CameraInfoModel& model) { model.setIs2D(true); });
    ASSERT_TRUE(setup(*manager).ok());
    start(*manager);
    ASSERT_TRUE(record(*manager, "flat.MOV", 10));
    const auto videos = assets(PhotoMediaType::video);
    ASSERT_EQ(videos.size(), 1u);
    const test::MovieProbe probe = test::probeMovie(videos[0].path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    EXPECT_EQ(probe.firstStream("video")->codecTag, "hvc1");
    EXPECT_EQ(probe.firstStream("video")->frameCount, 10);
    EXPECT_EQ(probe.count("audio"), 1);
}

SampleBufferRef at(double seconds) {
    SampleTiming timing;
    timing.presentationTimeStamp = MediaTime::fromSeconds(seconds, 1000000);
    return SampleBuffer::makeWithImage(PixelBuffer::create(PixelFormat::BGRA32, 2, 2), timing);
}

TEST(QtCameraPairing, FramesPairByNearestTimeEachUsedOnce) {
    std::deque<SampleBufferRef> pending[2];
    std::vector<std::pair<double, double>> made;
    const auto feed = [&](int camera, double seconds) {
        pending[camera].push_back(at(seconds));
        for (const auto& [narrower, wider] : QtMultimediaCaptureBackend::pairByNearestTime(pending))
            made.emplace_back(narrower->presentationTimeStamp().seconds(), wider->presentationTimeStamp().seconds());
    };
    feed(1, 0.000);
    feed(1, 0.030);
    feed(0, 0.033);  // 0.030 is closest, but a closer wider frame could still come
    EXPECT_TRUE(made.empty());
    feed(1, 0.064);  // it did not: 0.033 pairs with 0.030, and 0.000 is dropped
    ASSERT_EQ(made.size(), 1u);
    EXPECT_DOUBLE_EQ(made[0].first, 0.033);
    EXPECT_DOUBLE_EQ(made[0].second, 0.030);
    feed(0, 0.070);  // 0.064 is before it and the last: wait
    feed(0, 0.100);
    feed(1, 0.097);  // 0.070 takes 0.064; 0.100 takes 0.097 once nothing nearer can come
    feed(1, 0.130);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_DOUBLE_EQ(made[1].second, 0.064);
    EXPECT_DOUBLE_EQ(made[2].first, 0.100);
    EXPECT_DOUBLE_EQ(made[2].second, 0.097);
    // A camera that stops: the other's frames do not pile up.
    for (int i = 0; i < 20; ++i)
        feed(0, 1.0 + i / 30.0);
    EXPECT_LE(pending[0].size(), QtMultimediaCaptureBackend::kPairingWindow);
}

TEST_F(QtCameraFixture, TwoRealCamerasRecordAStereoMovie) {
    if (QtMultimediaCaptureBackend::availableCameraCount() < 2)
        GTEST_SKIP() << "needs two V4L2 cameras; found " << QtMultimediaCaptureBackend::availableCameraCount();
    auto backend = std::make_shared<QtMultimediaCaptureBackend>();
    auto model = std::make_unique<CameraInfoModel>(SettingsModel::defaultSettings());
    model->setIs2D(false);
    model->setMode(CameraMode::video);
    model->setPreviewResolution(CameraResolution::res_1080);
    model->setRecordResolution(CameraResolution::res_1080);
    model->setFps(CameraFPS::fps_30);
    model->setVideoStabilization(false);
    model->setVideoHDR(false);
    CameraSessionManager manager(backend, std::move(model));
    manager.setAuthorization([] { return true; });
    ASSERT_TRUE(setup(manager).ok());
    start(manager);
    ASSERT_TRUE(waitUntil([&] { return manager.pairedCount() >= 5; }))
        << "the two cameras delivered no pairs";
    std::optional<bool> saved;
    QObject::connect(&manager, &CameraSessionManager::recordingFinished, [&](bool ok) { saved = ok; });
    bool started = false;
    manager.startRecord(QString::fromStdString(m_folder.file("pair.MOV")), [&] { started = true; });
    ASSERT_TRUE(waitUntil([&] { return started; }));
    const int64_t before = manager.pairedCount();
    ASSERT_TRUE(waitUntil([&] { return manager.pairedCount() >= before + 15; }));
    manager.stopRecord();
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
    ASSERT_TRUE(*saved);
    stop(manager);
    const auto videos = assets(PhotoMediaType::video);
    ASSERT_EQ(videos.size(), 1u);
    const test::MovieProbe probe = test::probeMovie(videos[0].path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    EXPECT_TRUE(probe.firstStream("video")->multilayer);
    EXPECT_EQ(test::decodeAllViews(videos[0].path).size(), 2u);
}

}  // namespace
}  // namespace lumo
