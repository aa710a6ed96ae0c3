/*
 * Checks the camera screen's state model without a camera. A model is made from a settings record,
 * handed over or read from a store, and the tests compare what it reports with what the forced
 * device allows, then change mode, orientation and recording to see the derived flags follow. The
 * second half gives it a photo library in a temporary folder and asks for the newest asset; the
 * answers arrive later, so these tests turn the event loop while they wait. The thumbnail provider
 * and the global thread pool are shared by the process, and the tests that take them over hand
 * them back.
 */
#include "capture/support/CaptureTestSupport.h"
#include "library/ThumbnailProvider.h"
#include "photos/PhotoLibrary.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsStorage.h"
#include "state/CameraInfoModel.h"
#include "support/HangBound.h"
#include "support/HeldGate.h"
#include "support/LibraryMediaFixtures.h"
#include "system/SettingsStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

namespace lumo {
namespace {

// The other members come from the device's defaults, so the machine identifier has to be forced
// before this is called.
SettingsModel settingsWith(ResolutionAndFPSOption resolution, bool stabilization) {
    SettingsModel settings = SettingsModel::defaultSettings();
    settings.resolutionAndFPS = resolution;
    settings.videoStabilization = stabilization;
    return settings;
}

// The record states wishes, and the model keeps what the device can do. Every row asks for
// stabilization, so a false in the last column is the work of a limit.
TEST(CameraInfoModelTest, CreationAppliesTheRecordAndTheLimits) {
    struct Case {
        const char* device;
        ResolutionAndFPSOption resolution;
        bool stabilization;
        CameraResolution expectedResolution;
        CameraFPS expectedFps;
        bool expectedStabilization;
    };
    // On iPhone16,2, 4K alone or 60 FPS alone is enough to drop stabilization, and 1080p at 30 FPS
    // keeps it. The iPad and iPhone11,2 lose it even there, so the device counts as well as the
    // format.
    const Case cases[] = {
        {"iPhone16,2", ResolutionAndFPSOption::res4K_30FPS, true, CameraResolution::res_4K, CameraFPS::fps_30, false},
        {"iPhone16,2", ResolutionAndFPSOption::res1080p_60FPS, true, CameraResolution::res_1080, CameraFPS::fps_60, false},
        {"iPhone16,2", ResolutionAndFPSOption::res1080p_30FPS, true, CameraResolution::res_1080, CameraFPS::fps_30, true},
        {"x86_64", ResolutionAndFPSOption::res1080p_30FPS, true, CameraResolution::res_1080, CameraFPS::fps_30, true},
        {"iPad14,5", ResolutionAndFPSOption::res1080p_30FPS, true, CameraResolution::res_1080, CameraFPS::fps_30, false},
        {"iPhone11,2", ResolutionAndFPSOption::res1080p_30FPS, true, CameraResolution::res_1080, CameraFPS::fps_30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + resolutionAndFPSOption::rawValue(c.resolution).toStdString());
        test::ScopedMachineIdentifier device(QString::fromLatin1(c.device));
        CameraInfoModel model(settingsWith(c.resolution, c.stabilization));
        EXPECT_EQ(model.recordResolution(), c.expectedResolution);
        EXPECT_EQ(model.previewResolution(), c.expectedResolution);
        EXPECT_EQ(model.fps(), c.expectedFps);
        EXPECT_EQ(model.videoStabilization(), c.expectedStabilization);
    }
}

TEST(CameraInfoModelTest, XsSeriesStartsAt1080p) {
    test::ScopedMachineIdentifier device(QStringLiteral("iPhone11,4"));
    CameraInfoModel model(SettingsModel::defaultSettings());
    EXPECT_EQ(model.maxPhotoDimensions(), (VideoDimensions{1920, 1080}));
    EXPECT_EQ(model.recordResolution(), CameraResolution::res_1080);
    EXPECT_TRUE(model.capturesPhotoFromPreview());
    // The same model answers differently once it is 2D: taking the photo from the preview is a
    // matter of stereo capture, and the answer follows the current state, not the one at creation.
    model.setIs2D(true);
    EXPECT_FALSE(model.capturesPhotoFromPreview());
}

TEST(CameraInfoModelTest, TheDiagonalPairTakesSquareFramesAndNoHdr) {
    test::ScopedMachineIdentifier device(QStringLiteral("iPhone15,4"));
    SettingsModel settings = SettingsModel::defaultSettings();
    // Already this device's default; set here so that the test does not rest on it.
    settings.cameraCompatabilityMode = CameraCompatibilityMode::awkward;
    settings.videoHDR = true;
    settings.lastCameraPhotoRatio = CameraAspectRatio::ratio_4_3;
    CameraInfoModel model(settings);
    EXPECT_FALSE(model.videoHDR());
    EXPECT_TRUE(model.isAwkwardMode());
    EXPECT_TRUE(model.capturesPhotoFromPreview());
    // Changing the mode normally brings in that mode's own stored ratio. The square must win in
    // each mode, also in photo mode, where the record asks for 4:3.
    for (CameraMode mode : cameraMode::allCases()) {
        model.setMode(mode);
        EXPECT_EQ(model.aspectRatio(), CameraAspectRatio::ratio_1_1);
    }
    model.setIs2D(true);
    // The record still asks for the awkward mode, but it applies to the stereo pair only, so 2D
    // switches it off.
    EXPECT_FALSE(model.isAwkwardMode());
    EXPECT_FALSE(model.capturesPhotoFromPreview());
}

TEST(CameraInfoModelTest, TheModeComesFromTheDefaultThenTheLastMode) {
    test::ScopedMachineIdentifier device(QStringLiteral("x86_64"));
    SettingsModel settings = SettingsModel::defaultSettings();
    // The defaults set this to video, which would win over the last mode and hide it.
    settings.defaultCameraMode.reset();
    settings.lastCameraMode = CameraMode::photo;
    settings.lastCameraPhotoRatio = CameraAspectRatio::ratio_4_3;
    settings.lastCameraVideoRatio = CameraAspectRatio::ratio_16_9;
    CameraInfoModel fromLast(settings);
    EXPECT_EQ(fromLast.mode(), CameraMode::photo);
    EXPECT_EQ(fromLast.aspectRatio(), CameraAspectRatio::ratio_4_3);
    // Photo and video each keep their own ratio: going to video gives 16:9, and coming back gives
    // 4:3 again.
    fromLast.setMode(CameraMode::video);
    EXPECT_EQ(fromLast.aspectRatio(), CameraAspectRatio::ratio_16_9);
    fromLast.setMode(CameraMode::photo);
    EXPECT_EQ(fromLast.aspectRatio(), CameraAspectRatio::ratio_4_3);

    settings.lastCameraMode.reset();
    // With neither mode in the record, video is the last resort.
    EXPECT_EQ(CameraInfoModel(settings).mode(), CameraMode::video);
    settings.defaultCameraMode = CameraMode::timelapse;
    settings.lastCameraMode = CameraMode::photo;
    // Both modes are set and differ, so this shows that the default goes before the last one used.
    EXPECT_EQ(CameraInfoModel(settings).mode(), CameraMode::timelapse);
}

TEST(CameraInfoModelTest, CreationReadsTheStoredRecord) {
    test::ScopedMachineIdentifier device(QStringLiteral("x86_64"));
    test::TemporarySettingsStore store;
    SettingsModel settings = SettingsModel::defaultSettings();
    // 60 FPS here and the photo mode below both differ from this device's defaults of 30 FPS and
    // video, so a model that ignored the store would fail.
    settings.resolutionAndFPS = ResolutionAndFPSOption::res1080p_60FPS;
    settings.defaultCameraMode = CameraMode::photo;
    // The model's constructor is given a store and no key, so the record must lie under the
    // storage's own key.
    SettingsStorage::saveSettings(store.store(), settings, QLatin1String(SettingsStorage::kSettingsKey));
    CameraInfoModel model(store.store());
    EXPECT_EQ(model.fps(), CameraFPS::fps_60);
    EXPECT_EQ(model.mode(), CameraMode::photo);
}

TEST(CameraInfoModelTest, OrientationAndRecordingDecideTheFlags) {
    struct Step {
        DeviceOrientation orientation;
        bool recording;
        bool correct;
        bool upsideDown;
    };
    // Phone and tablet are opposite here: landscapeLeft is upside down on the iPhone,
    // landscapeRight on the iPad.
    for (const char* device : {"iPhone16,2", "iPad14,5"}) {
        SCOPED_TRACE(device);
        test::ScopedMachineIdentifier forced(QString::fromLatin1(device));
        const bool pad = QString::fromLatin1(device).startsWith("iPad");
        CameraInfoModel model(SettingsModel::defaultSettings());
        // The steps run in order on one model. Portrait counts as correct while recording and as
        // wrong otherwise, and it clears the upside-down flag that the iPad has from the step
        // before.
        const Step steps[] = {
            {DeviceOrientation::landscapeLeft, false, true, !pad},
            {DeviceOrientation::landscapeRight, false, true, pad},
            {DeviceOrientation::portrait, true, true, false},
            {DeviceOrientation::portrait, false, false, false},
        };
        for (const Step& step : steps) {
            model.setOrientation(step.orientation);
            // Set after the orientation, so in the two portrait steps the flag has to follow the
            // change of recording by itself, with no new orientation to trigger it.
            model.setIsRecording(step.recording);
            EXPECT_EQ(model.isCorrectOrientation(), step.correct);
            EXPECT_EQ(model.isUpsideDown(), step.upsideDown);
        }
    }
}

TEST(CameraInfoModelTest, ActiveChoicesNeedAMovingMode) {
    test::ScopedMachineIdentifier device(QStringLiteral("x86_64"));
    // 1080p at 30 FPS on this device is a combination that keeps stabilization, so what turns it
    // off below is the mode and later the resolution.
    CameraInfoModel model(settingsWith(ResolutionAndFPSOption::res1080p_30FPS, true));
    model.setVideoHDR(true);
    model.setMode(CameraMode::video);
    EXPECT_TRUE(model.isHDRActive());
    EXPECT_TRUE(model.isStabilizationActive());
    model.setMode(CameraMode::photo);
    EXPECT_FALSE(model.isHDRActive());
    EXPECT_FALSE(model.isStabilizationActive());
    // Normalising later: 4K drops 60 FPS and stabilisation.
    model.setRecordResolution(CameraResolution::res_4K);
    model.setFps(CameraFPS::fps_60);
    // The conflict is settled in favour of the resolution: 4K stays possible by lowering 60 FPS to
    // 30. Stabilization goes too, since 4K excludes it even at 30 FPS.
    model.normalizeCaptureSettings();
    EXPECT_EQ(model.fps(), CameraFPS::fps_30);
    EXPECT_FALSE(model.videoStabilization());
}

TEST(CameraInfoModelTest, WritesNotifyEvenWithoutChange) {
    test::ScopedMachineIdentifier device(QStringLiteral("x86_64"));
    CameraInfoModel model(SettingsModel::defaultSettings());
    QSignalSpy spy(&model, &CameraInfoModel::changed);
    // Writing the same value twice gives two signals, so a listener must not take a signal as
    // proof that something differs.
    model.setIsBusy(false);
    model.setIsBusy(false);
    EXPECT_EQ(spy.count(), 2);
    model.setTimeLapseInterval(2.0f);  // untracked
    EXPECT_EQ(spy.count(), 2);
}

// A photo library of its own in `folder`.
std::shared_ptr<PhotoLibrary> libraryIn(const test::TemporaryDirectory& folder) {
    PhotoLibrary::Options options;
    // A subfolder keeps the library's own files apart from the pictures the tests write beside it.
    // The temporary directory is declared before the library in the tests, so it is destroyed
    // after their reference to it.
    options.folder = folder.file("library");
    return PhotoLibrary::open(options).value();
}

// `fixture` written at `path` and added to `library` as a photo, dated
// `creationDateMs` when given; its identifier, or nothing (with a failure).
std::string addPhoto(PhotoLibrary& library, test::LibraryFixture fixture, const std::string& path,
                     std::optional<int64_t> creationDateMs = std::nullopt) {
    // The fixture writer returns an error text; an empty one means success.
    if (const std::string failed = test::writeLibraryFixture(fixture, path); !failed.empty()) {
        // The ASSERT macros need a function returning void, so this records a failure and returns
        // an empty identifier, on which the callers stop.
        ADD_FAILURE() << failed;
        return {};
    }
    AssetCreationRequest request;
    request.resourceType = AssetResourceType::photo;
    request.filePath = path;
    request.creationDateMs = creationDateMs;
    auto created = library.createAsset(request);
    if (!created.ok()) {
        ADD_FAILURE() << created.error().description;
        return {};
    }
    return created.value();
}

// Answers every request twice: a degraded picture, then the final one.
class TwiceThumbnails final : public ThumbnailProvider {
public:
    // Calls the handler twice before returning, on the caller's own thread; the flag tells a
    // degraded picture from the final one.
    void requestImage(const PhotoAssetRecord&, QSize size, Handler handler) override {
        // A fifth of the requested size, so the two answers can be told apart by width: 50 and 250
        // for a request 250 wide.
        QImage degraded(size / 5, QImage::Format_ARGB32);
        degraded.fill(Qt::gray);
        handler(degraded, true);
        // The word final is special only in certain places of a declaration, so it can name a
        // variable.
        QImage final(size, QImage::Format_ARGB32);
        final.fill(Qt::green);
        handler(final, false);
    }
};

TEST(CameraInfoModelTest, TheNewestAssetsArriveWithTheirThumbnails) {
    test::ScopedMachineIdentifier device(QStringLiteral("x86_64"));
    test::TemporaryDirectory folder;
    auto library = libraryIn(folder);

    CameraInfoModel model(SettingsModel::defaultSettings());
    QSignalSpy spy(&model, &CameraInfoModel::changed);
    model.fetchLatestAsset({PhotoMediaType::image, PhotoMediaType::video}, library);
    // Nothing is expected to happen, so there is no event to wait for; the fixed time gives a
    // wrong signal the chance to arrive.
    QTest::qWait(200);
    EXPECT_EQ(spy.count(), 0);  // an empty library changes nothing
    EXPECT_FALSE(model.lastPhotoAsset());

    std::string newestPhoto;
    for (int i = 0; i < 2; ++i) {
        // Dated 1000 and 2000 ms, so the photo added last is also the newest, and its identifier
        // is what remains after the loop.
        newestPhoto = addPhoto(*library, test::LibraryFixture::Jpeg, folder.file("photo" + std::to_string(i) + ".JPG"),
                               1000 * (i + 1));
        ASSERT_NE(newestPhoto, "");
    }

    // The real provider: a picture decoded from the library's file.
    model.fetchLatestAsset({PhotoMediaType::image}, library);
    // The asset can be there before its picture, so both are awaited.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.lastPhotoAsset() && !model.lastPhotoAsset()->thumbnail.isNull(); },
                                test::kHangMs));
    EXPECT_EQ(model.lastPhotoAsset()->identifier.toStdString(), newestPhoto);
    EXPECT_FALSE(model.lastPhotoAsset()->index);
    EXPECT_LE(model.lastPhotoAsset()->thumbnail.width(), 250);
    EXPECT_FALSE(model.lastVideoAsset());

    // A degraded answer first: the asset is set twice, the final picture stays.
    ThumbnailProvider::setShared(std::make_shared<TwiceThumbnails>());
    std::vector<int> widths;
    QObject::connect(&model, &CameraInfoModel::changed, [&] {
        // Signals that come before there is a picture are skipped; any other adds a width, so a
        // superfluous signal would show up as an extra entry in the list.
        if (model.lastPhotoAsset() && !model.lastPhotoAsset()->thumbnail.isNull())
            widths.push_back(model.lastPhotoAsset()->thumbnail.width());
    });
    model.fetchLatestAsset({PhotoMediaType::image}, library);
    ASSERT_TRUE(QTest::qWaitFor([&] { return widths.size() >= 2; }, test::kHangMs));
    // Takes the fake provider out of the process before the final checks, so that it does not
    // answer for later tests.
    ThumbnailProvider::setShared(nullptr);
    EXPECT_EQ(widths, (std::vector<int>{50, 250}));
    EXPECT_EQ(model.lastPhotoAsset()->thumbnail.width(), 250);
}

// A stereo photo just saved while other work fills every thread of the
// shared pool (a recording's frames, photos being encoded, the library's
// sync), held here: the camera's state has it, with its thumbnail, all the
// same. Guards against the look-up and the decode waiting behind that work.
TEST(CameraInfoModelTest, TheNewestPhotoComesWhileOtherWorkFillsTheSharedPool) {
    test::ScopedMachineIdentifier device(QStringLiteral("x86_64"));
    test::TemporaryDirectory folder;
    auto library = libraryIn(folder);
    const std::string saved = addPhoto(*library, test::LibraryFixture::StereoHeic, folder.file("photo.HEIC"));
    ASSERT_NE(saved, "");

    test::HeldGate gate;
    QThreadPool& pool = *QThreadPool::globalInstance();
    // Cleans up on each way out, including a failed ASSERT. Declared after the gate, it is
    // destroyed first, so no pool thread still uses the gate when that goes.
    struct Released {
        test::HeldGate& gate;
        QThreadPool& pool;
        ~Released() {
            // The release has to come first: the pool's tasks are blocked on the gate, and waiting
            // for them before would not end.
            gate.release();
            pool.waitForDone();
        }
    } released{gate, pool};
    // Every thread busy, and more work queued behind.
    for (int i = 0; i <= pool.maxThreadCount(); ++i)
        pool.start(gate.waiter());
    // With 8 threads the loop starts 9 tasks: 8 take the threads and one queues. Without this wait
    // the fetch could start before the pool is full and prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pool.activeThreadCount() >= pool.maxThreadCount(); }, test::kHangMs));

    CameraInfoModel model(SettingsModel::defaultSettings());
    model.fetchLatestAsset({PhotoMediaType::image}, library);
    // Also ends when the gate no longer holds, so that the check below can report the cause
    // instead of a plain timeout.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (model.lastPhotoAsset() && !model.lastPhotoAsset()->thumbnail.isNull()) || !gate.holding(); },
        test::kHangMs));
    // The picture counts only if the pool is still blocked: then neither the look-up nor the
    // decode can have run on it.
    EXPECT_TRUE(gate.holding()) << "the newest photo waited for the work on the shared pool";
    ASSERT_TRUE(model.lastPhotoAsset());
    EXPECT_EQ(model.lastPhotoAsset()->identifier.toStdString(), saved);
    const QSize shown = model.lastPhotoAsset()->thumbnail.size();
    // The longer edge is compared, so the check holds for an upright picture as for a wide one.
    EXPECT_EQ(std::max(shown.width(), shown.height()), 250) << shown.width() << "x" << shown.height();
}

}  // namespace
}  // namespace lumo
