/*
 * Drives a camera session from a test's GUI thread, over a synthetic camera that delivers frames
 * only when told to and a photo library in a temporary folder. The session answers through
 * callbacks, so setup, start, stop and record each begin an operation and then pump Qt events in
 * waitUntil until a local variable shows the answer. SetUp has to run before makeManager, because
 * it creates the backend that the managers share. The library and the pending folder are
 * process-wide settings, which TearDown clears for the next test.
 */
#include "capture/support/SessionTestSupport.h"

#include "saving/PhotoLibraryStorage.h"
#include "photos/FixedPhotoLibraryAuthorization.h"
#include "recording/MovieRecorder.h"
#include "settings/SettingsModel.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <thread>

namespace lumo::test {

// Even when the condition already holds, one round of events runs before the return, so callers
// pass an always-true condition to drain the queue once.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return true;
}

void SessionFixture::SetUp() {
    // A machine identifier put in place before this runs is kept.
    if (!m_machine)
        m_machine.emplace("iPhone16,2");
    PhotoLibrary::Options options;
    options.folder = m_folder.file("library");
    options.authorization = std::make_shared<FixedPhotoLibraryAuthorization>(PhotoAuthorizationStatus::authorized);
    m_library = PhotoLibrary::open(options).value();
    PhotoLibraryStorage::setLibrary(m_library);
    PhotoLibraryStorage::setPendingFolder(QString::fromStdString(m_folder.file("pending")));
    m_backend = std::make_shared<SyntheticStereoCameraBackend>(SyntheticStereoCameraBackend::Pacing::manual);
}

void SessionFixture::TearDown() {
    // Queued work is delivered while the library is still set, before the next lines take it away.
    waitUntil([] { return true; });
    PhotoLibraryStorage::setLibrary(nullptr);
    PhotoLibraryStorage::setPendingFolder({});
}

std::unique_ptr<CameraSessionManager> SessionFixture::makeManager(
    const std::function<void(CameraInfoModel&)>& configure) {
    auto model = std::make_unique<CameraInfoModel>(SettingsModel::defaultSettings());
    model->setIs2D(false);
    model->setCameraCompatibilityMode(CameraCompatibilityMode::perfect);
    model->setMode(CameraMode::video);
    model->setPreviewResolution(CameraResolution::res_1080);
    model->setRecordResolution(CameraResolution::res_1080);
    model->setFps(CameraFPS::fps_30);
    model->setVideoStabilization(false);
    model->setVideoHDR(false);
    model->setOrientation(DeviceOrientation::portrait);
    // Runs after the defaults, so the test's choices win, and before the manager takes ownership
    // of the model.
    if (configure)
        configure(*model);
    auto manager = std::make_unique<CameraSessionManager>(m_backend, std::move(model));
    manager->setAuthorization([] { return true; });
    return manager;
}

Status SessionFixture::setup(CameraSessionManager& manager) {
    std::optional<Status> result;
    manager.setupCamera([&](Status status) { result = status; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    // Without an answer the caller gets a Cancelled error instead of a read from an empty
    // optional.
    return result.value_or(Status(Error::make(ErrorKind::Cancelled, "no answer")));
}

void SessionFixture::start(CameraSessionManager& manager) {
    bool done = false;
    manager.startRunning([&] { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }));
}

void SessionFixture::stop(CameraSessionManager& manager) {
    bool done = false;
    manager.stopRunning([&] { done = true; });
    // The callback alone is not enough: the session must also report that it has stopped.
    EXPECT_TRUE(waitUntil([&] { return done && !manager.isSessionRunning(); }));
}

bool SessionFixture::record(CameraSessionManager& manager, const std::string& name, int frames) {
    std::optional<bool> saved;
    QObject::connect(&manager, &CameraSessionManager::recordingFinished, [&](bool ok) { saved = ok; });
    bool started = false;
    manager.startRecord(QString::fromStdString(m_folder.file(name)), [&] { started = true; });
    if (!waitUntil([&] { return started; }))
        return false;
    // Frames kept for a movie made after the stop wait for nobody.
    const auto recorder = manager.movieRecorder();
    // Frames in the stereo movie so far.
    const auto written = [&recorder] { return recorder ? recorder->encodedFrames() : 0; };
    const bool stereo = !manager.cameraInfoModel()->is2D() && !(recorder && recorder->savesAfterStop());
    for (int i = 0; i < frames; ++i) {
        m_backend->emitFrames(1);
        waitUntil([] { return true; });
        // Let the encoder keep up (a camera would wait for nobody, but no frame may be dropped here).
        if (stereo && i >= 24)
            waitUntil([&] { return written() >= i - 24; });
    }
    manager.stopRecord();
    const bool finished = waitUntil([&] { return saved.has_value(); });
    // The null receiver matches every connection to this signal, so one made by the test itself is
    // dropped too.
    QObject::disconnect(&manager, &CameraSessionManager::recordingFinished, nullptr, nullptr);
    return finished && *saved;
}

std::vector<PhotoAssetRecord> SessionFixture::assets(PhotoMediaType type) {
    PhotoFetchOptions options;
    options.mediaType = type;
    return m_library->fetchAssets(options).value();
}

}  // namespace lumo::test
