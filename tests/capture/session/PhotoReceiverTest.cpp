// A photo outlives the session that asked for it: the camera screen closes
// (its session manager is destroyed) or the session is rebuilt while the
// camera still owes the photo. Each time the photo is what the press asked
// for, lands in the library, counts as a capture on its way until then, and
// leaves nothing in the temporary directory; closing does not wait for it.

#include "camera/SyntheticScene.h"
#include "capture/support/SessionTestSupport.h"
#include "files/StandardPaths.h"
#include "saving/CaptureFolder.h"
#include "saving/CaptureSaveTracker.h"
#include "session/CaptureBackendRelease.h"
#include "session/PhotoReceiver.h"
#include "support/HangBound.h"
#include "support/StillImageProbe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>

#include <algorithm>
#include <future>
#include <set>
#include <thread>

namespace lumo {
namespace {

using namespace std::chrono_literals;
using test::SessionFixture;
using test::waitUntil;
using Type = CaptureDeviceType;

// Small photos: what is tested is their road, not their encoding.
CaptureFormat smallPhotoFormat() {
    CaptureFormat format = SyntheticStereoCameraBackend::standardFormats().back();
    format.supportedMaxPhotoDimensions = {{320, 240}};
    return format;
}

// Photo mode; landscape, so that a 2D photo comes unturned and the scene can name it.
std::function<void(CameraInfoModel&)> photoMode(bool is2D) {
    return [is2D](CameraInfoModel& model) {
        model.setMode(CameraMode::photo);
        model.setIs2D(is2D);
        model.setOrientation(DeviceOrientation::landscapeRight);
    };
}

bool capturesSettled() { return CaptureSaveTracker::shared().waitForAll(0ms); }

// What one photo of the library holds, read back with libheif.
struct StoredPhoto {
    std::string error;
    size_t images = 0;
    bool stereoGroup = false;
    std::set<int> frames;  // the synthetic camera stamps its request's number into each picture
};

StoredPhoto readPhoto(const std::string& path) {
    StoredPhoto stored;
    const test::HeifProbe probe = test::probeHeif(path);
    stored.error = probe.error;
    stored.images = probe.images.size();
    stored.stereoGroup = probe.groups.size() == 1 && probe.groups[0].type == "ster" &&
                         probe.groups[0].entities.size() == 2;
    for (const test::HeifImageProbe& image : probe.images)
        stored.frames.insert(
            SyntheticScene::identify(image.bgra.data(), image.width, image.height, size_t(image.width) * 4).frame);
    return stored;
}

// Checks the `count` newest photos: one a press, each whole, together the requests 1..count.
void expectNewestPhotos(const std::vector<PhotoAssetRecord>& all, size_t count, bool is2D) {
    std::vector<PhotoAssetRecord> photos = all;
    std::sort(photos.begin(), photos.end(),
              [](const auto& a, const auto& b) { return a.creationDateMs > b.creationDateMs; });
    ASSERT_GE(photos.size(), count);
    std::set<int> requests;
    for (size_t i = 0; i < count; ++i) {
        const StoredPhoto stored = readPhoto(photos[i].path);
        ASSERT_TRUE(stored.error.empty()) << stored.error;
        EXPECT_EQ(stored.images, is2D ? 1u : 2u) << photos[i].path;
        EXPECT_EQ(stored.stereoGroup, !is2D) << photos[i].path;
        ASSERT_EQ(stored.frames.size(), 1u) << "both eyes of one press";
        requests.insert(*stored.frames.begin());
    }
    std::set<int> expected;
    for (size_t i = 1; i <= count; ++i)
        expected.insert(int(i));
    EXPECT_EQ(requests, expected) << "each press its own photo";
}

// In the folder this process writes its captures into.
QStringList photosLeftInTemporaryDirectory() {
    return QDir(CaptureFolder::of()).entryList({QStringLiteral("*.HEIC"), QStringLiteral("*.heic")}, QDir::Files);
}

// Asks the manager for a photo and waits until it is saved.
bool takePhoto(CameraSessionManager& manager) {
    std::optional<bool> finished;
    QObject::connect(&manager, &CameraSessionManager::photoFinished, [&](bool saved) { finished = saved; });
    manager.capturePhoto();
    waitUntil([&] { return finished.has_value(); });
    QObject::disconnect(&manager, &CameraSessionManager::photoFinished, nullptr, nullptr);
    return finished.value_or(false);
}

// The camera screen closes right after the shutter (at once, or a little
// later, once or after a burst of presses) while the camera takes its time
// with the photos: every photo lands in the library, and quitting waits for
// them meanwhile. A camera screen opened again at once has the camera.
TEST_F(SessionFixture, PhotosOnTheirWayWhenTheManagerGoesAreSavedAndWaitedFor) {
    struct Case {
        const char* name;
        bool is2D;
        int presses;
        std::chrono::milliseconds goesAfter;
    };
    const Case cases[] = {
        {"stereo, at once", false, 1, 0ms},
        {"stereo, a moment later", false, 1, 100ms},
        {"2D, at once", true, 1, 0ms},
        {"2D, a moment later", true, 1, 100ms},
        {"three stereo presses, at once", false, 3, 0ms},
    };
    m_backend->setFormats(Type::builtInDualWideCamera, {smallPhotoFormat()});
    CaptureSaveTracker& saves = CaptureSaveTracker::shared();
    size_t expectedPhotos = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As a 12-megapixel camera does, it takes its time: the manager goes
        // first, and the photos come once the next screen has the camera.
        std::promise<void> delivered;
        m_backend->failures().photosHeldUntil = delivered.get_future().share();
        auto manager = makeManager(photoMode(c.is2D));
        ASSERT_TRUE(setup(*manager).ok());
        start(*manager);
        for (int i = 0; i < c.presses; ++i)
            manager->capturePhoto();
        std::this_thread::sleep_for(c.goesAfter);
        manager.reset();
        EXPECT_EQ(saves.pendingCount(), c.presses) << "still captures on their way, which quitting waits for";

        auto next = makeManager(photoMode(c.is2D));
        ASSERT_TRUE(setup(*next).ok());
        start(*next);
        delivered.set_value();

        ASSERT_TRUE(waitUntil(capturesSettled)) << saves.pending().join(u',').toStdString();
        expectedPhotos += size_t(c.presses);
        const auto photos = assets(PhotoMediaType::image);
        ASSERT_EQ(photos.size(), expectedPhotos) << "every press's photo is in the library";
        expectNewestPhotos(photos, size_t(c.presses), c.is2D);
        EXPECT_TRUE(photosLeftInTemporaryDirectory().isEmpty())
            << photosLeftInTemporaryDirectory().join(u' ').toStdString();

        EXPECT_TRUE(m_backend->isRunning()) << "the closed session's release did not stop the new one's camera";
        EXPECT_TRUE(takePhoto(*next)) << next->cameraInfoModel()->captureError().toStdString();
        ++expectedPhotos;
        stop(*next);
    }
}

// Closing the camera screen (destroying its manager) does not wait for a
// photo the camera still owes, even when the manager held the camera's last
// reference; the camera is let go of once the photo is in.
TEST_F(SessionFixture, TheManagerGoesAtOnceWhileTheCameraStillOwesAPhoto) {
    constexpr int kPhotoDelayMs = 3000;
    auto backend = std::make_shared<SyntheticStereoCameraBackend>(SyntheticStereoCameraBackend::Pacing::manual);
    backend->setFormats(Type::builtInDualWideCamera, {smallPhotoFormat()});
    backend->failures().photoDelayMs = kPhotoDelayMs;
    const std::weak_ptr<SyntheticStereoCameraBackend> camera = backend;
    m_backend = std::move(backend);
    auto manager = makeManager(photoMode(false));
    m_backend.reset();
    ASSERT_TRUE(setup(*manager).ok());
    start(*manager);
    manager->capturePhoto();
    manager->sessionQueue().sync([] {});  // the camera has been asked

    QElapsedTimer closing;
    closing.start();
    manager.reset();
    EXPECT_LT(closing.elapsed(), kPhotoDelayMs / 3) << "the screen's closing waited for the photo";
    EXPECT_FALSE(camera.expired()) << "the camera is kept until it has delivered the photo";

    ASSERT_TRUE(waitUntil(capturesSettled)) << CaptureSaveTracker::shared().pending().join(u',').toStdString();
    const auto photos = assets(PhotoMediaType::image);
    ASSERT_EQ(photos.size(), 1u);
    expectNewestPhotos(photos, 1, false);
    EXPECT_TRUE(waitUntil([&] { return camera.expired(); })) << "the camera is let go of once the photo is in";
}

// Switching between 2D and 3D rebuilds the session (stop, set-up, start) as
// the screen's settings update does, while the camera still owes the photo:
// the photo is what the press asked for, not what the camera does now.
TEST_F(SessionFixture, APhotoIsWhatThePressAskedForWhenTheSessionSwitchesBetween2DAnd3D) {
    struct Case {
        const char* name;
        bool pressedIn2D;
    };
    const Case cases[] = {{"stereo press, then 2D", false}, {"2D press, then stereo", true}};
    m_backend->setFormats(Type::builtInDualWideCamera, {smallPhotoFormat()});
    m_backend->failures().photoDelayMs = 300;
    size_t expectedPhotos = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = makeManager(photoMode(c.pressedIn2D));
        ASSERT_TRUE(setup(*manager).ok());
        start(*manager);
        manager->capturePhoto();
        manager->cameraInfoModel()->setIs2D(!c.pressedIn2D);
        stop(*manager);
        ASSERT_TRUE(setup(*manager).ok());
        start(*manager);
        ASSERT_TRUE(waitUntil(capturesSettled))
            << CaptureSaveTracker::shared().pending().join(u',').toStdString();
        const auto photos = assets(PhotoMediaType::image);
        ASSERT_EQ(photos.size(), ++expectedPhotos) << "one photo for the one press";
        expectNewestPhotos(photos, 1, c.pressedIn2D);
        stop(*manager);
    }
}

class PhotoFromThePreviewFixture : public SessionFixture {
protected:
    void SetUp() override {
        m_machine.emplace("iPhone11,2");  // takes stereo photos from the preview
        SessionFixture::SetUp();
    }
    std::unique_ptr<CameraSessionManager> makePreviewManager() {
        auto manager = makeManager([](CameraInfoModel& model) {
            model.setMode(CameraMode::photo);
            model.setCameraCompatibilityMode(CameraCompatibilityMode::telescope);
        });
        EXPECT_TRUE(manager->cameraInfoModel()->capturesPhotoFromPreview());
        return manager;
    }
};

// A photo from the preview is the camera's next pair: the screen closing
// right after the press does not keep it from coming.
TEST_F(PhotoFromThePreviewFixture, APhotoAskedForRightBeforeTheManagerGoesIsTheNextPair) {
    auto manager = makePreviewManager();
    ASSERT_TRUE(setup(*manager).ok());
    start(*manager);
    m_backend->emitFrames(2);
    manager->capturePhoto();
    manager.reset();
    EXPECT_EQ(CaptureSaveTracker::shared().pendingCount(), 1) << "a capture on its way";
    m_backend->emitFrames(1);
    ASSERT_TRUE(waitUntil(capturesSettled)) << CaptureSaveTracker::shared().pending().join(u',').toStdString();
    const auto photos = assets(PhotoMediaType::image);
    ASSERT_EQ(photos.size(), 1u);
    const StoredPhoto stored = readPhoto(photos[0].path);
    EXPECT_EQ(stored.images, 2u);
    EXPECT_TRUE(stored.stereoGroup);
    EXPECT_EQ(stored.frames, (std::set<int>{2})) << "the pair after the press";
}

// Leaving the camera stops its session before the page goes: a photo from
// the preview asked for just before is still the camera's next pair.
TEST_F(PhotoFromThePreviewFixture, APhotoAskedForRightBeforeTheCameraStopsIsStillTaken) {
    m_backend = std::make_shared<SyntheticStereoCameraBackend>(SyntheticStereoCameraBackend::Pacing::realTime);
    auto manager = makePreviewManager();
    ASSERT_TRUE(setup(*manager).ok());
    start(*manager);
    ASSERT_TRUE(waitUntil([&] { return manager->pairedCount() >= 2; }));
    manager->capturePhoto();
    stop(*manager);
    manager.reset();
    ASSERT_TRUE(waitUntil(capturesSettled)) << CaptureSaveTracker::shared().pending().join(u',').toStdString();
    const auto photos = assets(PhotoMediaType::image);
    ASSERT_EQ(photos.size(), 1u) << "the photo is in the library";
    const StoredPhoto stored = readPhoto(photos[0].path);
    EXPECT_EQ(stored.images, 2u);
    EXPECT_TRUE(stored.stereoGroup);
}


// A closed session's camera that owes a pair for a photo from the preview and
// a photo asked of it: once stopped it makes no pair, so that press is given
// up, but the photo it owes still comes, and is still waited for.
TEST(CaptureBackendRelease, AStoppedCameraStillOwesThePhotosAskedOfItThoughItMakesNoPair) {
    auto queue = std::make_shared<SerialQueue>("data output queue");
    auto photos = std::make_shared<PhotoReceiver>(queue);
    photos->expect(1, PhotoReceiver::Request{CaptureSaveTracker::shared().begin(QStringLiteral("stereo photo")), {}});
    photos->askPreviewPhoto(
        PhotoReceiver::Request{CaptureSaveTracker::shared().begin(QStringLiteral("stereo photo from the preview")), {}});
    ASSERT_EQ(CaptureSaveTracker::shared().pendingCount(), 2);
    // Far longer than the half second watched below; the release takes the
    // wait from its caller and has no clock to give.
    CaptureBackendRelease::shared().setDeliveryWait(10s);
    CaptureBackendRelease::shared().release(std::make_shared<SyntheticStereoCameraBackend>(), photos);
    photos.reset();
    ASSERT_TRUE(CaptureBackendRelease::shared().waitUntilStopped(test::kHang));
    EXPECT_TRUE(waitUntil([] { return CaptureSaveTracker::shared().pendingCount() == 1; }))
        << "the press the camera can no longer answer is given up";
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(CaptureSaveTracker::shared().pendingCount(), 1) << "the photo the camera owes is still waited for";
    // It never comes here: the wait ends and the photo is given up.
    EXPECT_TRUE(CaptureBackendRelease::shared().waitUntilIdle(test::kHang));
    EXPECT_TRUE(capturesSettled());
    CaptureBackendRelease::shared().setDeliveryWait(CaptureBackendRelease::kDeliveryWait);
}

}  // namespace
}  // namespace lumo
