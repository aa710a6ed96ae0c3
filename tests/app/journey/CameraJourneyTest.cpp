// The camera as a new user reaches it on a desktop with neither a microphone
// nor an accelerometer, the synthetic stereo camera allowed: Spatial Capture
// on the home screen, "Continue" on the permission screen (the microphone
// passes the application's real check, answered by the synthetic camera's
// own sound), a sharp landscape preview, three seconds of recording, and the
// movie in the library with both views and the camera's sound; and a photo
// taken right before leaving the camera, in the library all the same.
#include "app/journey/JourneyCamera.h"
#include "app/journey/JourneyHome.h"
#include "app/journey/JourneyLibrary.h"
#include "app/journey/JourneyWindow.h"
#include "camera/SyntheticStereoCameraBackend.h"
#include "capture/support/HeldCapacityMeasure.h"
#include "PermissionsKit/PermissionPlatform.h"
#include "preview/CameraPreviewView.h"
#include "preview/SampleBufferDisplayLayer.h"
#include "preview/SpatialPreviewView.h"
#include "support/MovieProbe.h"
#include "files/StandardPaths.h"
#include "saving/CaptureFolder.h"
#include "saving/CaptureSaveTracker.h"
#include "saving/PhotoLibraryStorage.h"
#include "screen/CameraView.h"
#include "state/CameraInfoModel.h"
#include "support/StillImageProbe.h"
#include "system/IdleTimer.h"
#include "system/SettingsStore.h"

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMediaDevices>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace lumo {
namespace {

using test::JourneyCamera;
using test::JourneyHome;
using test::JourneyLibrary;
using test::JourneyWindow;

// Sizes of every file under the home folder: while a saved movie is still
// being written or moved, this keeps changing.
qint64 bytesUnderHome() {
    qint64 total = 0;
    QDirIterator files(JourneyHome::current().path(), QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        total += QFileInfo(files.next()).size() + 1;
    return total;
}

// Waits for a movie in the library as long as the work behind it visibly
// goes on (files growing or appearing); gives up after `quietMs` without any.
std::vector<PhotoAssetRecord> waitForLibraryMovie(int quietMs) {
    QElapsedTimer quiet;
    quiet.start();
    qint64 bytes = bytesUnderHome();
    for (;;) {
        std::vector<PhotoAssetRecord> videos = JourneyLibrary::assets(PhotoMediaType::video);
        if (!videos.empty() || quiet.elapsed() > quietMs)
            return videos;
        QTest::qWait(200);
        if (const qint64 now = bytesUnderHome(); now != bytes) {
            bytes = now;
            quiet.restart();
        }
    }
}

// Home, Spatial Capture: the permission screen's button once it is on
// top, or null (with a failure).
QQuickItem* openPermissionScreen() {
    QQuickItem* capture = JourneyWindow::waitForVisible(QStringLiteral("captureRow"));
    if (!capture) {
        ADD_FAILURE() << "the home screen shows no Spatial Capture";
        return nullptr;
    }
    JourneyWindow::click(capture);
    QQuickItem* permissionButton = JourneyWindow::waitForVisible(QStringLiteral("permissionButton"));
    if (!permissionButton) {
        ADD_FAILURE() << "the permission screen does not come up";
        return nullptr;
    }
    if (!JourneyWindow::waitFor([&] { return JourneyWindow::isOnTop(permissionButton); })) {
        ADD_FAILURE() << "the permission screen's button is never on top";
        return nullptr;
    }
    return permissionButton;
}

// Home, Spatial Capture, "Continue": the camera screen shows.
void openCamera() {
    QQuickItem* permissionButton = openPermissionScreen();
    ASSERT_NE(permissionButton, nullptr);
    JourneyWindow::click(permissionButton);
}

// The camera screen's preview once it shows: the layer its frames are shown
// from, or null (with a failure when what shows is no camera preview).
const SampleBufferDisplayLayer* shownPreview() {
    QQuickItem* item = JourneyWindow::waitForVisible(QStringLiteral("preview"));
    if (!item)
        return nullptr;
    auto* preview = qobject_cast<CameraPreviewView*>(item);
    if (!preview) {
        ADD_FAILURE() << "the preview is no camera preview";
        return nullptr;
    }
    return preview->previewView()->displayLayer().get();
}

// The camera screens' controllers in the window.
QList<CameraView*> cameraViews() { return JourneyCamera::views(); }

// The camera screen's controller, once its session runs and takes commands.
CameraView* readyCamera() { return JourneyCamera::ready(); }

// Home to the camera screen, until its camera runs and takes commands.
void openRunningCamera() {
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_NE(JourneyWindow::waitForVisible(QStringLiteral("preview")), nullptr) << "the camera screen comes up";
    ASSERT_TRUE(JourneyWindow::waitFor([] { return readyCamera() != nullptr; })) << "the camera runs";
}

// A click on the camera's PHOTO mode (its label lies under the switcher's
// press area: a click on it reaches the switcher); the shutter photo mode
// shows, or null.
QQuickItem* switchToPhotos() {
    QQuickItem* photoMode = JourneyWindow::visibleText(QStringLiteral("PHOTO"));
    if (!photoMode) {
        ADD_FAILURE() << "no PHOTO among " << JourneyWindow::shownTexts().join(u'|').toStdString();
        return nullptr;
    }
    JourneyWindow::click(photoMode);
    return JourneyWindow::waitForVisible(QStringLiteral("shutterButton"));
}

TEST(CameraJourney, SyntheticCameraWithoutMicrophoneOrAccelerometerRecordsAMovieIntoTheLibrary) {
    QQuickWindow* window = JourneyWindow::window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, test::kHangMs));
    if (!QMediaDevices::audioInputs().isEmpty())
        GTEST_LOG_(INFO) << "this machine shows an audio input even without a sound server";

    // Home → Spatial Capture: the permission screen asks for the library only.
    QQuickItem* permissionButton = openPermissionScreen();
    ASSERT_NE(permissionButton, nullptr);
    EXPECT_EQ(PermissionPlatform::shared().recordPermission(), PermissionPlatform::recordPermissionGranted)
        << "the synthetic camera answers for the microphone";
    QQuickItem* title = JourneyWindow::visibleItem(QStringLiteral("permissionTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_FALSE(title->property("text").toString().contains(QLatin1String("denied")))
        << title->property("text").toString().toStdString();
    QQuickItem* buttonLabel = JourneyWindow::visibleItem(QStringLiteral("permissionButtonLabel"));
    ASSERT_NE(buttonLabel, nullptr);
    EXPECT_EQ(buttonLabel->property("text").toString(), QStringLiteral("Continue"));

    // "Continue": the camera screen with the synthetic camera's frames, sharp
    // (landscape without an accelerometer), the display kept awake.
    JourneyWindow::click(permissionButton);
    const SampleBufferDisplayLayer* layer = shownPreview();
    ASSERT_NE(layer, nullptr) << "the camera screen comes up";
    ASSERT_TRUE(JourneyWindow::waitFor([&] { return layer->shownFrameCount() >= 3; }))
        << "the synthetic camera's frames reach the preview";
    EXPECT_TRUE(JourneyWindow::waitFor([] {
        return !JourneyWindow::visibleItem(QStringLiteral("previewBlur")) &&
               !JourneyWindow::visibleItem(QStringLiteral("rotateHint"));
    })) << "the preview is sharp, with no request to turn the device";
    EXPECT_TRUE(IdleTimer::isAnyIdleTimerDisabled()) << "the camera screen keeps the display awake";

    // HD rather than 4K, as a user picks it in the settings bar: the same
    // journey at a quarter of the pixels.
    QQuickItem* resolution = JourneyWindow::waitForVisible(QStringLiteral("resolutionButton"));
    ASSERT_NE(resolution, nullptr);
    if (resolution->property("text").toString() != QLatin1String("HD")) {
        JourneyWindow::click(resolution);
        EXPECT_TRUE(JourneyWindow::waitFor(
            [&] { return resolution->property("text").toString() == QLatin1String("HD"); }));
    }

    // Three seconds of recording.
    QQuickItem* record = JourneyWindow::waitForVisible(QStringLiteral("recordButton"));
    ASSERT_NE(record, nullptr) << "the camera opens in video mode";
    ASSERT_TRUE(JourneyWindow::waitFor([&] { return record->isEnabled() && JourneyWindow::isOnTop(record); }));
    QQuickItem* pill = JourneyWindow::visibleItem(QStringLiteral("durationPill"));
    ASSERT_NE(pill, nullptr);
    const QColor idle = pill->property("color").value<QColor>();
    JourneyWindow::click(record);
    ASSERT_TRUE(JourneyWindow::waitFor([&] { return pill->property("color").value<QColor>() != idle; }))
        << "the readout turns red while recording";
    QTest::qWait(3000);
    JourneyWindow::click(record);
    EXPECT_TRUE(JourneyWindow::waitFor([&] { return pill->property("color").value<QColor>() == idle; }))
        << "the recording stopped";

    // The movie lands in the library: two views and the camera's sound.
    const std::vector<PhotoAssetRecord> videos = waitForLibraryMovie(test::kHangMs);
    ASSERT_EQ(videos.size(), 1u) << "one movie in the library";
    const PhotoAssetRecord& movie = videos.front();
    EXPECT_TRUE(movie.isSpatial());
    EXPECT_GE(movie.durationMs, 2000);
    EXPECT_LE(movie.durationMs, 6000);
    const test::MovieProbe probe = test::probeMovie(movie.path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    const test::StreamProbe* video = probe.firstStream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->multilayer) << "both views in one MV-HEVC stream";
    EXPECT_GE(video->packetSpanSeconds(), 2.0);
    const auto views = test::decodeAllViews(movie.path);
    ASSERT_EQ(views.size(), 2u) << "the decoder gives two views";
    for (const auto& [viewId, frames] : views)
        EXPECT_EQ(int64_t(frames.size()), video->frameCount) << "view " << viewId;
    const test::DecodedAudio sound = test::decodeAudio(movie.path);
    ASSERT_GT(sound.frameCount(), 0) << "the movie has the camera's sound";
    EXPECT_GT(sound.rms(0.5, 1.5), 0.01) << "the synthetic camera's tone is heard";
}

// The shutter, then the camera's back control right after, as a user leaves
// the moment the picture is taken: the home screen is back at once, and the
// stereo photo still lands in the library, both of its images in one HEIC,
// with nothing left in the temporary directory or the pending folder.
TEST(CameraJourney, APhotoTakenRightBeforeLeavingTheCameraIsInTheLibrary) {
    QQuickWindow* window = JourneyWindow::window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, test::kHangMs));

    ASSERT_NO_FATAL_FAILURE(openRunningCamera());
    QQuickItem* shutter = switchToPhotos();
    ASSERT_NE(shutter, nullptr) << "photo mode shows the shutter";
    ASSERT_TRUE(JourneyWindow::waitFor(
        [&] {
            const CameraView* camera = readyCamera();
            return camera && camera->cameraInfo()->mode() == CameraMode::photo && shutter->isEnabled() &&
                   JourneyWindow::isOnTop(shutter);
        }))
        << "the camera becomes ready to take a photo";
    QQuickItem* back = JourneyWindow::visibleItem(QStringLiteral("cameraBack"));
    ASSERT_NE(back, nullptr);
    const QPointF backAt = back->mapToScene(QPointF(back->width() / 2, back->height() / 2));

    JourneyWindow::click(shutter);
    JourneyWindow::clickAt(backAt);
    EXPECT_NE(JourneyWindow::waitForVisible(QStringLiteral("captureRow")), nullptr)
        << "back on the home screen";

    // A 12-megapixel stereo HEIC takes its encoding time.
    ASSERT_TRUE(JourneyWindow::waitFor([] { return !JourneyLibrary::assets(PhotoMediaType::image).empty(); }))
        << "the photo is in the library";
    const std::vector<PhotoAssetRecord> photos = JourneyLibrary::assets(PhotoMediaType::image);
    ASSERT_EQ(photos.size(), 1u);
    EXPECT_TRUE(photos[0].isSpatial());
    const test::HeifProbe probe = test::probeHeif(photos[0].path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    EXPECT_EQ(probe.images.size(), 2u);
    ASSERT_EQ(probe.groups.size(), 1u);
    EXPECT_EQ(probe.groups[0].type, "ster");
    EXPECT_TRUE(JourneyWindow::waitFor([] { return CaptureSaveTracker::shared().pendingCount() == 0; }));
    EXPECT_TRUE(
        QDir(CaptureFolder::of()).entryList({QStringLiteral("*.HEIC"), QStringLiteral("*.heic")}, QDir::Files).isEmpty());
    EXPECT_TRUE(PhotoLibraryStorage::pendingCaptures().isEmpty());
}

// The record button pressed while the start's measure of the recording sizes
// still runs: the camera opens and shows its frames without waiting for it,
// and the press records at once, at 1080p as no size has a figure yet,
// ending the measure, which is left to the next start. Guards against the
// window waiting for the measure (the camera's state read it on the
// window's thread), and against a press held for the whole measure.
TEST(CameraJourney, TheRecordButtonPressedWhileTheSizesAreMeasuredRecordsAtOnce) {
    QQuickWindow* window = JourneyWindow::window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, test::kHangMs));
    // The start's measure, held as a busy machine holds it for seconds.
    const QString store = JourneyHome::current().file(QStringLiteral("capacity.ini"));
    test::HeldCapacityMeasure measure(store, 80.0, 90.0, test::HeldCapacityMeasure::Start::inBackground);
    ASSERT_TRUE(measure.gate().waitUntilEntered());

    ASSERT_NO_FATAL_FAILURE(openCamera());
    const SampleBufferDisplayLayer* layer = shownPreview();
    ASSERT_NE(layer, nullptr) << "the camera screen comes up";
    ASSERT_TRUE(JourneyWindow::waitFor([&] { return layer->shownFrameCount() >= 3 || !measure.gate().holding(); }));
    EXPECT_TRUE(measure.gate().holding()) << "the camera waited for the measure";

    QQuickItem* record = JourneyWindow::waitForVisible(QStringLiteral("recordButton"));
    ASSERT_NE(record, nullptr) << "the camera opens in video mode";
    ASSERT_TRUE(JourneyWindow::waitFor([&] { return JourneyWindow::isOnTop(record); }));
    QQuickItem* pill = JourneyWindow::visibleItem(QStringLiteral("durationPill"));
    ASSERT_NE(pill, nullptr);
    const QColor idle = pill->property("color").value<QColor>();
    ASSERT_TRUE(JourneyWindow::waitFor([] { return readyCamera() != nullptr; })) << "the camera runs";
    CameraInfoModel* state = readyCamera()->cameraInfo();
    JourneyWindow::click(record);
    ASSERT_TRUE(JourneyWindow::waitFor([&] { return pill->property("color").value<QColor>() != idle; }))
        << "the press was dropped";
    EXPECT_TRUE(measure.gate().holding()) << "the recording waited for the measure";
    EXPECT_EQ(state->recordResolution(), CameraResolution::res_1080) << "recording at a size never measured";
    // A second of it, then the stop.
    ASSERT_TRUE(JourneyWindow::waitFor([&] { return state->duration() >= 1000; })) << "the recording never ran";
    JourneyWindow::click(record);
    EXPECT_TRUE(JourneyWindow::waitFor([&] { return pill->property("color").value<QColor>() == idle; }))
        << "the recording stopped";
    EXPECT_EQ(waitForLibraryMovie(test::kHangMs).size(), 1u) << "one movie in the library";

    // The measure went on to no other size; both are measured at the next start.
    measure.end();
    EXPECT_EQ(measure.measuresBegun(), 1);
    const SettingsStore kept(store);
    EXPECT_FALSE(kept.contains(QStringLiteral("recording/measuredAt/3840x2160")));
    EXPECT_FALSE(kept.contains(QStringLiteral("recording/measuredAt/1920x1080")));
}

// The shutter pressed while the camera is being set up again (right after
// the switch to photos): the press waits, shown on the button, and the
// photo is taken once the camera is ready: one photo in the library, and
// nothing said against it. Guards against a press dropped without a word
// while the screen took no input.
TEST(CameraJourney, TheShutterPressedWhileTheCameraIsSetUpTakesThePhotoOnceItIsReady) {
    QQuickWindow* window = JourneyWindow::window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, test::kHangMs));
    ASSERT_NO_FATAL_FAILURE(openRunningCamera());
    CameraView* camera = readyCamera();

    QQuickItem* shutter = switchToPhotos();
    ASSERT_NE(shutter, nullptr) << "photo mode shows the shutter";
    // As soon as the set-up for photos is under way, as a user presses at once.
    ASSERT_TRUE(JourneyWindow::waitFor([&] { return camera->cameraInfo()->isUpdatingSettings(); }))
        << "the camera is not set up again for photos";
    JourneyWindow::clickAt(shutter->mapToScene(QPointF(shutter->width() / 2, shutter->height() / 2)));
    EXPECT_TRUE(JourneyWindow::visibleItem(QStringLiteral("pressWaiting")))
        << "the shutter does not show that its press waits";

    ASSERT_TRUE(JourneyWindow::waitFor([] { return !JourneyLibrary::assets(PhotoMediaType::image).empty(); }))
        << "the press was dropped";
    EXPECT_TRUE(JourneyWindow::waitFor([] { return CaptureSaveTracker::shared().pendingCount() == 0; }));
    EXPECT_EQ(JourneyLibrary::assets(PhotoMediaType::image).size(), 1u);
    EXPECT_EQ(camera->cameraInfo()->captureError().toStdString(), "");
    EXPECT_EQ(JourneyWindow::visibleItem(QStringLiteral("pressWaiting")), nullptr);
}

// The shutter pressed right after the switch to photos, while the camera is
// still stopped to be set up again (its cameras slow to stop), then its ‹:
// the home screen is back at once and says that the photo was not taken;
// no photo comes later, and nothing waits. Guards against a held press that
// went with the camera screen without a word.
TEST(CameraJourney, AShutterPressHeldWhenTheCameraIsLeftIsSaidOnTheHome) {
    QQuickWindow* window = JourneyWindow::window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, test::kHangMs));
    ASSERT_NO_FATAL_FAILURE(openRunningCamera());
    CameraView* camera = readyCamera();
    ASSERT_NE(camera, nullptr);
    SyntheticStereoCameraBackend* backend = JourneyCamera::synthetic(*camera);
    ASSERT_NE(backend, nullptr);
    // The cameras stop once the screen has gone (the screen's end waits for
    // the camera's queue).
    const auto stopping = std::make_shared<JourneyCamera::Hold>();
    backend->failures().stopHeldUntil = stopping->until();
    QObject::connect(camera, &CameraView::isAppearedChanged, camera, [stopping, camera] {
        if (!camera->isAppeared())
            stopping->release();
    });

    QQuickItem* shutter = switchToPhotos();
    ASSERT_NE(shutter, nullptr) << "photo mode shows the shutter";
    ASSERT_TRUE(camera->isRebuilding());
    JourneyWindow::click(shutter);
    ASSERT_NE(JourneyWindow::waitForVisible(QStringLiteral("pressWaiting")), nullptr)
        << "the shutter does not show that its press waits";
    QQuickItem* back = JourneyWindow::visibleItem(QStringLiteral("cameraBack"));
    ASSERT_NE(back, nullptr) << "the camera cannot be left";
    ASSERT_TRUE(camera->isPressWaiting());
    JourneyWindow::click(back);

    EXPECT_NE(JourneyWindow::waitForVisible(QStringLiteral("captureRow")), nullptr) << "back on the home screen";
    const QString said = QStringLiteral("The photo was not taken: the camera was left before it was ready.");
    EXPECT_TRUE(JourneyWindow::waitFor([&] { return JourneyWindow::visibleText(said) != nullptr; }))
        << "the home does not say the photo was not taken; shown: "
        << JourneyWindow::shownTexts().join(u'|').toStdString();
    EXPECT_TRUE(JourneyWindow::waitFor([] { return CaptureSaveTracker::shared().pendingCount() == 0; }));
    EXPECT_TRUE(JourneyLibrary::assets(PhotoMediaType::image).empty());
    EXPECT_TRUE(
        QDir(CaptureFolder::of()).entryList({QStringLiteral("*.HEIC"), QStringLiteral("*.heic")}, QDir::Files).isEmpty())
        << "the name of a photo never taken stays";
}

}  // namespace
}  // namespace lumo
