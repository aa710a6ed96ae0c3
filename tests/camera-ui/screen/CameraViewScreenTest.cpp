// The camera screen drawn on the synthetic stereo camera: the preview fed
// in real time, blurred while 3D is held upright, the readouts, the capture
// buttons, the diagonal-lens mask, the placeholder without stereo capture,
// and the tablet arrangement. Grabs are kept as artefacts.

#include "camera-ui/support/CameraScreen.h"
#include "camera/SyntheticStereoCameraBackend.h"
#include "device/Device.h"
#include "saving/CaptureRecovery.h"
#include "saving/CaptureSaveTracker.h"
#include "saving/PhotoLibraryStorage.h"
#include "photos/FixedPhotoLibraryAuthorization.h"
#include "photos/PhotoLibrary.h"
#include "preview/CameraPreviewView.h"
#include "preview/SampleBufferDisplayLayer.h"
#include "preview/SpatialPreviewView.h"
#include "screen/CameraScreenModel.h"
#include "screen/CameraView.h"
#include "screen/ManagedCameraSession.h"
#include "session/CameraSessionManager.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsViewModel.h"
#include "support/TemporaryDirectory.h"
#include "system/SettingsStore.h"
#include "transcoding/support/FrameWait.h"
#include "capturebar/CameraLibraryPicker.h"
#include "capture/support/FakeVolumeSource.h"
#include "capture/support/ManualClock.h"
#include "recording/RecordingOutcome.h"
#include "support/LibraryMediaFixtures.h"
#include "support/MovieProbe.h"
#include "ui/support/FakePermissionPlatform.h"
#include "volume/VolumeButtonHandler.h"

#include "recording/MovieBuildQueue.h"
#include "system/WindowNotices.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <chrono>

#include <QQmlExtensionPlugin>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

// The screen's HDR contrast comes from Lumo.Transcoding.
Q_IMPORT_QML_PLUGIN(Lumo_TranscodingPlugin)

namespace lumo {
namespace {

class MachineIdentifier {
public:
    explicit MachineIdentifier(const QString& identifier) : m_previous(Device::machineIdentifierOverride()) {
        Device::setMachineIdentifierOverride(identifier);
    }
    ~MachineIdentifier() { Device::setMachineIdentifierOverride(m_previous); }

private:
    std::optional<QString> m_previous;
};

struct Profile {
    QString machine;
    bool iPad = false;
    bool is2D = false;
    CameraCompatibilityMode compatibility = CameraCompatibilityMode::perfect;
    QSize size{390, 844};
    CameraMode mode = CameraMode::video;
    VolumeButtonHandler* volumeHandler = nullptr;
    bool noMultiCam = false;  // the cameras cannot run together
    int photoDelayMs = 0;     // how long the camera takes to deliver a photo
};

// A camera screen over a session on the synthetic camera, shown in a window.
class ScreenFixture {
public:
    explicit ScreenFixture(const Profile& profile) : m_machine(profile.machine) {
        PhotoLibrary::Options options;
        options.folder = folder.file("library");
        options.authorization = std::make_shared<FixedPhotoLibraryAuthorization>(PhotoAuthorizationStatus::authorized);
        library = PhotoLibrary::open(options).value();
        PhotoLibraryStorage::setLibrary(library);
        PhotoLibraryStorage::setPendingFolder(QString::fromStdString(folder.file("pending")));
        auto model = std::make_unique<CameraInfoModel>(SettingsModel::defaultSettings());
        model->setIs2D(profile.is2D);
        model->setCameraCompatibilityMode(profile.compatibility);
        model->setMode(profile.mode);
        model->setPreviewResolution(CameraResolution::res_1080);
        model->setFps(CameraFPS::fps_30);
        model->setOrientation(DeviceOrientation::portrait);
        auto backend = std::make_shared<SyntheticStereoCameraBackend>(SyntheticStereoCameraBackend::Pacing::realTime);
        backend->failures().noMultiCam = profile.noMultiCam;
        backend->failures().photoDelayMs = profile.photoDelayMs;
        auto manager = std::make_unique<CameraSessionManager>(backend, std::move(model));
        manager->setAuthorization([] { return true; });
        CameraView::Environment environment;
        environment.settings = &settings;
        environment.temporaryFolder = QString::fromStdString(folder.path().string());
        environment.deviceOrientation = [] { return DeviceOrientation::portrait; };
        environment.volumeHandler = profile.volumeHandler;
        view = std::make_unique<CameraView>(std::make_unique<ManagedCameraSession>(std::move(manager)), profile.iPad,
                                            environment);
        screen = std::make_unique<test::CameraScreen>(
            R"(
            required property CameraView cameraView
            CameraScreen {
                objectName: "cameraScreen"
                anchors.fill: parent
                // Below the notices where a window lays its screens out so.
                anchors.topMargin: WindowNotices.screensBelow ? WindowNotices.bottom : 0
                screen: cameraView
            }
            )",
            profile.size, QVariantMap{{QStringLiteral("cameraView"), QVariant::fromValue(view.get())}});
    }
    ~ScreenFixture() {
        screen.reset();
        view.reset();
        PhotoLibraryStorage::setLibrary(nullptr);
        PhotoLibraryStorage::setPendingFolder({});
    }

    CameraInfoModel& info() { return *view->cameraInfo(); }
    CameraScreenModel* model() {
        return screen->find(QStringLiteral("cameraScreen"))->property("model").value<CameraScreenModel*>();
    }
    SampleBufferDisplayLayer& layer() {
        auto* preview = qobject_cast<CameraPreviewView*>(screen->find(QStringLiteral("preview")));
        return *preview->previewView()->displayLayer();
    }
    // Appears and waits until the preview shows frames and the screen is enabled.
    bool start() {
        view->appear();
        return test::QmlScreen::waitFor(
            [&] { return !info().isUpdatingSettings() && layer().shownFrameCount() >= 3; }, test::kHangMs);
    }
    CameraSessionManager& manager() { return static_cast<ManagedCameraSession&>(view->session()).manager(); }
    QQuickItem* cameraScreen() { return screen->find(QStringLiteral("cameraScreen")); }
    double opacityOf(const char* name) { return screen->find(QString::fromUtf8(name))->property("opacity").toDouble(); }
    bool visible(const char* name) { return screen->find(QString::fromUtf8(name))->isVisible(); }

    MachineIdentifier m_machine;
    test::TemporaryDirectory folder;
    SettingsStore store{QString::fromStdString(folder.file("settings.ini"))};
    SettingsViewModel settings{store};
    std::shared_ptr<PhotoLibrary> library;
    std::unique_ptr<CameraView> view;
    std::unique_ptr<test::CameraScreen> screen;
};

// Mean step between neighbouring pixels along a row a quarter down the
// preview: large on the camera's sharp test picture, tiny once blurred.
double rowRoughness(const QImage& image, const QRectF& preview) {
    const int y = int(preview.top() + preview.height() / 4);
    double total = 0;
    int steps = 0;
    for (int x = int(preview.left()) + 40; x < int(preview.right()) - 41; ++x) {
        const QColor a = image.pixelColor(x, y);
        const QColor b = image.pixelColor(x + 1, y);
        total += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        ++steps;
    }
    return steps ? total / steps : 0;
}

TEST(CameraViewScreen, PhonePortrait3DIsBlurredWithTheHint) {
    ScreenFixture f({QStringLiteral("iPhone16,2")});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    ASSERT_TRUE(f.start());
    EXPECT_TRUE(f.visible("previewBlur"));
    EXPECT_EQ(f.opacityOf("rotateHint"), 1);
    EXPECT_FALSE(f.visible("previewMask"));
    const QImage image = f.screen->grab(QStringLiteral("camera-phone-portrait-3d"));
    const double roughness = rowRoughness(image, test::QmlScreen::sceneRect(f.screen->find(QStringLiteral("previewBlock"))));
    EXPECT_LT(roughness, 1.3);
    std::printf("blurred preview: mean step %.2f\n", roughness);
}

TEST(CameraViewScreen, PhoneLandscapeRecordingIsSharpWithTheSideReadout) {
    ScreenFixture f({QStringLiteral("iPhone16,2")});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    ASSERT_TRUE(f.start());
    QQuickItem* thumbnail = f.screen->find(QStringLiteral("thumbnailPicker"));
    f.view->orientationChanged(DeviceOrientation::landscapeRight);
    // The phone's controls turn with the device, animated.
    EXPECT_EQ(thumbnail->rotation(), 0);
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return thumbnail->rotation() == 90; }, test::kHangMs));
    f.info().setIsRecording(true);
    f.info().setDuration(65400);
    ASSERT_TRUE(test::waitForFrames(f.screen->window()));
    EXPECT_FALSE(f.visible("previewBlur"));
    EXPECT_EQ(f.opacityOf("rotateHint"), 0);
    ASSERT_TRUE(f.visible("sideReadout"));
    QQuickItem* readout = f.screen->find(QStringLiteral("sideReadout"));
    QQuickItem* block = f.screen->find(QStringLiteral("previewBlock"));
    const QRectF readoutRect = test::QmlScreen::sceneRect(readout);
    const QRectF blockRect = test::QmlScreen::sceneRect(block);
    EXPECT_NEAR(blockRect.right() - readoutRect.center().x(), 24, 1);
    EXPECT_EQ(f.view->durationOffset(), readout->width() / 2);
    EXPECT_EQ(f.model()->timeText(), QStringLiteral("01:05"));
    QQuickItem* pill = f.screen->findAll(QStringLiteral("durationPill")).first();
    EXPECT_EQ(pill->property("color").value<QColor>(), QColor(Qt::red));
    QQuickItem* inner = f.screen->find(QStringLiteral("recordButton"))->findChild<QQuickItem*>(QStringLiteral("innerShape"));
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return inner->width() == 25; }, test::kHangMs));
    // The settings bar is hidden and takes no clicks.
    EXPECT_EQ(f.opacityOf("settingsBar"), 0);
    EXPECT_FALSE(f.screen->find(QStringLiteral("settingsBar"))->isEnabled());
    EXPECT_FALSE(f.screen->find(QStringLiteral("thumbnailPicker"))->isEnabled());
    f.screen->grab(QStringLiteral("camera-phone-landscape-recording"));
    f.info().setIsRecording(false);
}

TEST(CameraViewScreen, Phone2DPortraitIsSharpWithoutTheHint) {
    ScreenFixture f({QStringLiteral("iPhone16,2"), false, true});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    ASSERT_TRUE(f.start());
    EXPECT_FALSE(f.visible("previewBlur"));
    EXPECT_EQ(f.opacityOf("rotateHint"), 0);
    EXPECT_EQ(f.screen->find(QStringLiteral("levelLine")), nullptr) << "never made in 2D";
    const QImage image = f.screen->grab(QStringLiteral("camera-phone-portrait-2d"));
    const double roughness = rowRoughness(image, test::QmlScreen::sceneRect(f.screen->find(QStringLiteral("previewBlock"))));
    EXPECT_GT(roughness, 8.0);
    std::printf("sharp preview: mean step %.2f\n", roughness);

    // A new preview ratio eases the frame over: no jump, then the new shape.
    QQuickItem* block = f.screen->find(QStringLiteral("previewBlock"));
    const double before = block->height();
    EXPECT_NEAR(before, 390 * f.info().previewRatio(), 0.5);
    std::vector<double> heights;  // every height the frame passes through
    QObject::connect(block, &QQuickItem::heightChanged, block, [&] { heights.push_back(block->height()); });
    f.info().setPreviewRatio(4.0 / 3.0);
    EXPECT_NEAR(block->height(), before, 0.5);
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return std::abs(block->height() - 520) < 0.01; }, test::kHangMs));
    QObject::disconnect(block, &QQuickItem::heightChanged, block, nullptr);
    EXPECT_TRUE(std::any_of(heights.begin(), heights.end(), [&](double h) { return h > 520.5 && h < before - 0.5; }))
        << heights.size() << " heights, none on the way";
}

TEST(CameraViewScreen, AwkwardProfileShowsTheMaskAndTurnsThePreviewBack) {
    ScreenFixture f({QStringLiteral("iPhone15,4"), false, false, CameraCompatibilityMode::awkward});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    ASSERT_TRUE(f.start());
    EXPECT_TRUE(f.visible("previewMask"));
    EXPECT_FALSE(f.visible("grid"));
    auto* preview = qobject_cast<CameraPreviewView*>(f.screen->find(QStringLiteral("preview")));
    EXPECT_EQ(preview->rotationDegrees(), -90);
    f.view->orientationChanged(DeviceOrientation::landscapeLeft);
    EXPECT_EQ(f.info().orientation(), DeviceOrientation::portrait);
    f.screen->grab(QStringLiteral("camera-phone-awkward"));
}

TEST(CameraViewScreen, ProfileWithoutStereoShowsThePlaceholder) {
    struct Case {
        const char* name;
        const char* machine;
        bool noMultiCam;
        double placeholder;
    } cases[] = {{"no compatibility mode", "iPhone10,1", false, 1},
                 {"no multi-camera support", "iPhone16,2", true, 1},
                 {"a stereo phone", "iPhone16,2", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile profile{QString::fromLatin1(c.machine)};
        profile.noMultiCam = c.noMultiCam;
        ScreenFixture f(profile);
        ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
        f.view->appear();
        // A failed set-up still ends the updating state.
        EXPECT_TRUE(test::QmlScreen::waitFor([&] { return !f.info().isUpdatingSettings(); }, test::kHangMs));
        EXPECT_EQ(f.opacityOf("noCameraPlaceholder"), c.placeholder);
        if (c.noMultiCam)
            f.screen->grab(QStringLiteral("camera-phone-no-multicam"));
        else if (c.placeholder == 1)
            f.screen->grab(QStringLiteral("camera-phone-no-stereo"));
    }
}

TEST(CameraViewScreen, TabletProfile) {
    ScreenFixture f({QStringLiteral("iPad13,4"), true, false, CameraCompatibilityMode::perfect, QSize(1194, 834)});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    ASSERT_TRUE(f.start());
    EXPECT_TRUE(f.visible("padCaptureBar"));
    EXPECT_FALSE(f.visible("controlColumn"));
    EXPECT_TRUE(f.visible("padReadout"));
    auto* preview = qobject_cast<CameraPreviewView*>(f.screen->find(QStringLiteral("preview")));
    EXPECT_EQ(preview->rotationDegrees(), 0);
    f.screen->grab(QStringLiteral("camera-tablet"));

    // Held in landscape the preview takes the ratio itself (16:9: as wide as
    // the screen) and is centred; the readout stays upright at the top centre.
    f.view->orientationChanged(DeviceOrientation::landscapeLeft);
    const double ratio = f.info().previewRatio();
    QQuickItem* block = f.screen->find(QStringLiteral("previewBlock"));
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return std::abs(block->width() / block->height() - ratio) < 1e-6; }, test::kHangMs))
        << block->width() << " x " << block->height() << " for " << ratio << " orientation "
        << int(f.info().orientation());
    const QRectF blockRect = test::QmlScreen::sceneRect(block);
    EXPECT_NEAR(blockRect.width(), 1194, 0.5);
    EXPECT_NEAR(blockRect.center().y(), 834 / 2.0, 0.5);
    QQuickItem* readout = f.screen->find(QStringLiteral("padReadout"));
    EXPECT_EQ(readout->rotation(), 0);
    EXPECT_NEAR(test::QmlScreen::sceneRect(readout).center().x(), 1194 / 2.0, 0.5);
    EXPECT_EQ(test::QmlScreen::sceneRect(readout).top(), 0);
    f.screen->grab(QStringLiteral("camera-tablet-landscape"));
}

TEST(CameraViewScreen, ShutterClickInPhotoModeBlacksOutAndTakesAPhoto) {
    ScreenFixture f({QStringLiteral("iPhone16,2"), false, true, CameraCompatibilityMode::perfect, QSize(390, 844),
                     CameraMode::photo});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    ASSERT_TRUE(f.start());
    int animations = 0;
    QObject::connect(f.view.get(), &CameraView::showCaptureAnimationChanged, [&] { ++animations; });
    auto& manager = static_cast<ManagedCameraSession&>(f.view->session()).manager();
    int saved = 0;
    QObject::connect(&manager, &CameraSessionManager::photoFinished, [&](bool ok) { saved += ok ? 1 : 0; });
    QQuickItem* shutter = f.screen->find(QStringLiteral("shutterButton"));
    ASSERT_NE(shutter, nullptr);
    // The black-out reaches the screen: frames are drawn while it shows,
    // however busy the machine is with the photo, and then it goes.
    QQuickItem* blackout = f.screen->find(QStringLiteral("captureBlackout"));
    ASSERT_NE(blackout, nullptr);
    int blackFrames = 0;
    QObject::connect(
        f.screen->window(), &QQuickWindow::frameSwapped, blackout,
        [&] { blackFrames += blackout->opacity() > 0.99 ? 1 : 0; }, Qt::QueuedConnection);
    f.screen->click(shutter);
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return animations == 2; }, test::kHangMs));
    EXPECT_FALSE(f.view->showCaptureAnimation());
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return blackout->opacity() == 0; }, test::kHangMs));
    EXPECT_GE(blackFrames, 2);
    // A 12-megapixel HEIC takes its encoding time.
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return saved == 1; }, test::kHangMs));
    EXPECT_EQ(f.library->countAssets({}).value(), 1);
    // Clicking a hidden control does nothing.
    f.info().setIsCountingDown(true);
    QQuickItem* switcher = f.screen->find(QStringLiteral("modeSwitcher"));
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !switcher->isEnabled() && switcher->opacity() == 0; }, test::kHangMs));
    const CameraMode before = f.info().mode();
    f.screen->click(switcher);
    EXPECT_EQ(f.info().mode(), before);
    f.info().setIsCountingDown(false);
}

// The fixture's library opened read-only, as another process sees it: it
// refuses every photo, which is then kept pending.
Result<std::shared_ptr<PhotoLibrary>> readOnlyLibrary(const ScreenFixture& f) {
    PhotoLibrary::Options readOnly;
    readOnly.folder = f.library->folder();
    readOnly.readOnly = true;
    readOnly.authorization = std::make_shared<FixedPhotoLibraryAuthorization>(PhotoAuthorizationStatus::authorized);
    return PhotoLibrary::open(readOnly);
}

// A photo the library refuses (here a read-only library) is kept pending,
// and the window says why.
TEST(CameraViewScreen, APhotoTheLibraryRefusesIsSaidInTheWindow) {
    ScreenFixture f({QStringLiteral("iPhone16,2"), false, true, CameraCompatibilityMode::perfect, QSize(390, 844),
                     CameraMode::photo});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    auto refusing = readOnlyLibrary(f);
    ASSERT_TRUE(refusing.ok()) << refusing.error().description;
    PhotoLibraryStorage::setLibrary(refusing.value());
    ASSERT_TRUE(f.start());
    int failed = 0;
    QObject::connect(&f.manager(), &CameraSessionManager::photoFinished, [&](bool ok) { failed += ok ? 0 : 1; });
    QQuickItem* message = f.screen->find(QStringLiteral("captureError"));
    ASSERT_NE(message, nullptr);
    EXPECT_FALSE(message->isVisible());
    f.screen->click(f.screen->find(QStringLiteral("shutterButton")));
    // A 12-megapixel HEIC takes its encoding time.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return failed == 1; }, test::kHangMs));
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return message->isVisible(); }, test::kHangMs));
    const QString text = f.screen->find(QStringLiteral("captureErrorText"))->property("text").toString();
    EXPECT_TRUE(text.contains(QStringLiteral("is read-only"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("kept at"))) << text.toStdString();
    EXPECT_EQ(QDir(QString::fromStdString(f.folder.file("pending"))).entryList(QDir::Files).size(), 1);
}

// A photo kept pending while the library refused it (its folder away) goes
// in once the library takes photos again and the pending captures are tried
// again, as when the folder is back: what the window said of the photo goes
// with it, not when its time to be read runs out. Another capture that goes
// in meanwhile leaves it.
TEST(CameraViewScreen, WhatIsSaidOfAPhotoKeptPendingGoesOnceThePhotoIsInTheLibrary) {
    ScreenFixture f({QStringLiteral("iPhone16,2"), false, true, CameraCompatibilityMode::perfect, QSize(390, 844),
                     CameraMode::photo});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    auto refusing = readOnlyLibrary(f);
    ASSERT_TRUE(refusing.ok()) << refusing.error().description;
    PhotoLibraryStorage::setLibrary(refusing.value());
    ASSERT_TRUE(f.start());
    int failed = 0;
    QObject::connect(&f.manager(), &CameraSessionManager::photoFinished, [&](bool ok) { failed += ok ? 0 : 1; });
    QQuickItem* message = f.screen->find(QStringLiteral("captureError"));
    ASSERT_NE(message, nullptr);
    f.screen->click(f.screen->find(QStringLiteral("shutterButton")));
    // A 12-megapixel HEIC takes its encoding time.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return failed == 1; }, test::kHangMs));
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return message->isVisible(); }, test::kHangMs));
    const QString said = f.screen->find(QStringLiteral("captureErrorText"))->property("text").toString();
    const QDir pending(QString::fromStdString(f.folder.file("pending")));
    const QStringList kept = pending.entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    const QString photo = pending.filePath(kept.front());
    ASSERT_TRUE(said.contains(QStringLiteral("kept at ") + photo)) << said.toStdString();

    // The library takes photos again; the pending captures are tried again
    // as the recovery does when the library's folder is back.
    PhotoLibraryStorage::setLibrary(f.library);
    CaptureRecovery recovery(QString::fromStdString(f.folder.file("tmp")));
    QSignalSpy rounds(&recovery, &CaptureRecovery::finished);
    const auto retried = [&] {
        const qsizetype before = rounds.count();
        recovery.retryPending();
        return test::QmlScreen::waitFor([&] { return rounds.count() > before; }, test::kHangMs);
    };

    // Another capture goes in while the photo is away from the pending folder.
    const QString aside = QString::fromStdString(f.folder.file("aside"));
    ASSERT_TRUE(QFile::rename(photo, aside));
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::Jpeg, f.folder.file("pending/20240102030400.JPG")), "");
    ASSERT_TRUE(retried()) << "the retry never ended";
    EXPECT_EQ(f.library->countAssets({}).value(), 1) << "the other capture is in the library";
    EXPECT_TRUE(message->isVisible()) << "what was said of the photo went with another capture";
    EXPECT_EQ(f.info().captureError(), said);

    // The photo back where it waits: it goes in, and what was said goes.
    ASSERT_TRUE(QFile::rename(aside, photo));
    ASSERT_TRUE(retried()) << "the retry never ended";
    EXPECT_EQ(f.library->countAssets({}).value(), 2) << "the photo is in the library";
    EXPECT_FALSE(QFileInfo::exists(photo)) << "the photo still waits";
    EXPECT_TRUE(f.info().captureError().isEmpty()) << f.info().captureError().toStdString();
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return !message->isVisible(); }, test::kHangMs))
        << "the window still says the photo failed once it is in the library";
}

// Back right after the shutter, while the camera still takes the photo: the
// screen goes at once (the page router's steps: the camera disappears, then
// the screen and its controller are deleted) and the photo still lands in
// the library.
TEST(CameraViewScreen, LeavingRightAfterTheShutterDoesNotWaitForThePhotoAndKeepsIt) {
    Profile profile{QStringLiteral("iPhone16,2"), false, false, CameraCompatibilityMode::perfect, QSize(390, 844),
                    CameraMode::photo};
    // Far longer than leaving takes on a busy machine: the photo is still on
    // its way when the screen has gone.
    profile.photoDelayMs = 30000;
    ScreenFixture f(profile);
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    ASSERT_TRUE(f.start());
    QQuickItem* shutter = f.screen->find(QStringLiteral("shutterButton"));
    ASSERT_NE(shutter, nullptr);
    f.screen->click(shutter);
    QElapsedTimer leaving;
    leaving.start();
    f.view->disappear();
    f.screen.reset();
    f.view.reset();
    EXPECT_LT(leaving.elapsed(), profile.photoDelayMs / 2) << "leaving waited for the photo";
    // A 12-megapixel HEIC takes its encoding time.
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return f.library->countAssets({}).value() == 1; },
                                         profile.photoDelayMs + test::kHangMs))
        << "the photo is in the library";
    EXPECT_TRUE(test::QmlScreen::waitFor([] { return CaptureSaveTracker::shared().pendingCount() == 0; }, test::kHangMs));
}

// Thumbnails still loading when the screen goes are never freed by Qt's
// image reader: a test lets them land before its screen goes.
void waitForThumbnails(test::QmlScreen& screen) {
    std::function<bool(QQuickItem*)> loading = [&](QQuickItem* item) {
        if (item->inherits("QQuickImageBase") && item->property("status").toInt() == 2)  // Image.Loading
            return true;
        const QList<QQuickItem*> children = item->childItems();
        return std::any_of(children.cbegin(), children.cend(), loading);
    };
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return !loading(screen.window()->contentItem()); }, test::kHangMs));
}

TEST(CameraViewScreen, ThumbnailClickOpensThePhotoPickerSheet) {
    test::ScopedFakePlatform platform;
    platform->photoLibraryState = PermissionPlatform::authorizedState;
    ScreenFixture f({QStringLiteral("iPhone16,2"), false, true, CameraCompatibilityMode::perfect, QSize(390, 844),
                     CameraMode::photo});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    ASSERT_TRUE(f.start());
    QQuickItem* sheet = f.screen->find(QStringLiteral("libraryPickerSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->property("active").toBool());
    f.screen->click(f.screen->find(QStringLiteral("thumbnailPicker")));
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return sheet->property("active").toBool(); }, test::kHangMs));
    EXPECT_EQ(platform->photoLibraryRequests, 1);
    auto* picker = f.screen->find(QStringLiteral("cameraScreen"))
                       ->property("libraryPicker").value<CameraLibraryPicker*>()->picker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->gridFetchOptions().anyMediaType == std::vector<PhotoMediaType>{PhotoMediaType::image});
    f.screen->grab(QStringLiteral("camera-phone-photo-picker"));
    waitForThumbnails(*f.screen);
}

// The movies picker the thumbnail opens follows the library: a movie that
// lands while it shows (a recording's, made after its stop) gets its tile
// there and then, not only the next time the picker opens.
TEST(CameraViewScreen, TheLibraryPickerShowsAMovieThatLandsWhileItIsOpen) {
    test::ScopedFakePlatform platform;
    platform->photoLibraryState = PermissionPlatform::authorizedState;
    ScreenFixture f({QStringLiteral("iPhone16,2"), false, true});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    // The picker shows the process's library, which is the screen's here.
    PhotoLibrary::setShared(f.library);
    struct SharedReset {
        ~SharedReset() { PhotoLibrary::setShared(nullptr); }
    } sharedReset;
    ASSERT_TRUE(f.start());
    const std::string movie = f.folder.file("landing.mov");
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::TwoViewMovie, movie), "");

    f.screen->click(f.screen->find(QStringLiteral("thumbnailPicker")));
    QQuickItem* empty = nullptr;
    ASSERT_TRUE(test::QmlScreen::waitFor([&] {
        empty = f.screen->find(QStringLiteral("pickerEmptyState"));
        return empty && empty->isVisible();
    }, test::kHangMs)) << "the movies picker opens on an empty library";
    const auto tiles = [&] {
        const QList<QQuickItem*> cells = f.screen->findAll(QStringLiteral("pickerCell"));
        return std::count_if(cells.cbegin(), cells.cend(), [](QQuickItem* cell) { return cell->isVisible(); });
    };
    EXPECT_EQ(tiles(), 0);

    AssetCreationRequest request;
    request.resourceType = AssetResourceType::video;
    request.filePath = movie;
    request.shouldMoveFile = true;
    ASSERT_TRUE(f.library->createAsset(request).ok());
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return tiles() == 1; }, test::kHangMs))
        << "the movie that landed shows in the open picker";
    EXPECT_FALSE(empty->isVisible());
    f.screen->grab(QStringLiteral("camera-phone-picker-after-a-movie-landed"));
    waitForThumbnails(*f.screen);
}

TEST(CameraViewScreen, RecordButtonRecordsAStereoMovieIntoTheLibrary) {
    ScreenFixture f({QStringLiteral("iPhone16,2")});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    ASSERT_TRUE(f.start());
    f.view->orientationChanged(DeviceOrientation::landscapeRight);
    auto& manager = f.manager();
    int saved = 0;
    QObject::connect(&manager, &CameraSessionManager::recordingFinished, [&](bool ok) { saved += ok ? 1 : 0; });
    EXPECT_FALSE(f.model()->hasThumbnail());
    QQuickItem* record = f.screen->find(QStringLiteral("recordButton"));
    ASSERT_NE(record, nullptr);
    f.screen->click(record);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return f.info().isRecording(); }, test::kHangMs));
    // Two seconds of movie, however long a slow (sanitizer) build takes to make them.
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return f.info().duration() >= 2000; }, test::kHangMs))
        << "recorded " << f.info().duration() << " ms";
    f.screen->click(record);
    EXPECT_FALSE(f.info().isRecording()) << "the camera is free at once; the movie is made meanwhile";
    // However loaded the machine, the wait lasts as long as the movie is
    // being made: it ends when the movie is saved, or after a hang's bound
    // in which making it went no further.
    MovieBuildQueue& builds = MovieBuildQueue::shared();
    double lastStep = -1;
    auto lastChange = std::chrono::steady_clock::now();
    test::QmlScreen::waitFor(
        [&] {
            const double step = builds.pendingCount() + builds.progress();
            if (step != lastStep) {
                lastStep = step;
                lastChange = std::chrono::steady_clock::now();
            }
            return saved == 1 ||
                   std::chrono::steady_clock::now() - lastChange > std::chrono::milliseconds(test::kHangMs);
        },
        24 * 3600 * 1000);
    ASSERT_EQ(saved, 1) << "making the movie stalled at " << builds.progress();
    EXPECT_FALSE(f.info().isRecording());
    // The screen says it was saved (and how many pairs were dropped, if any).
    QQuickItem* message = f.screen->find(QStringLiteral("recordingMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    EXPECT_TRUE(f.view->recordingMessage().startsWith(QStringLiteral("Video saved"))) << f.view->recordingMessage().toStdString();
    f.screen->grab(QStringLiteral("camera-phone-after-recording"));

    // One spatial movie in the library whose two views decode frame for frame.
    const auto album = f.library->fetchAssets(PhotoFetchOptions::spatialAlbum(PhotoMediaType::video)).value();
    ASSERT_EQ(album.size(), 1u);
    const test::MovieProbe probe = test::probeMovie(album[0].path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    const test::StreamProbe* video = probe.firstStream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecName, "hevc");
    EXPECT_TRUE(video->multilayer);
    EXPECT_GE(probe.durationSeconds, 1.5);
    const auto views = test::decodeAllViews(album[0].path);
    ASSERT_EQ(views.size(), 2u);
    const auto& first = views.begin()->second;
    const auto& second = std::next(views.begin())->second;
    // However many pairs a loaded machine let the encoder take, both views have each.
    EXPECT_GE(first.size(), 2u);
    EXPECT_EQ(first.size(), second.size());
    EXPECT_EQ(first.front().width, second.front().width);
    EXPECT_EQ(first.front().height, second.front().height);

    // The capture bar shows the new movie.
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return f.model()->hasThumbnail(); }, test::kHangMs));
}

TEST(CameraViewScreen, TheMessageAfterSavingCountsTheDroppedPairs) {
    ScreenFixture f({QStringLiteral("iPhone16,2")});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    RecordingOutcome outcome;
    outcome.result = RecordingOutcome::Result::Saved;
    outcome.delivered = 90;
    outcome.encoded = 87;
    outcome.dropped = 3;
    emit f.manager().recordingFinished(true, outcome.message());
    QQuickItem* text = f.screen->find(QStringLiteral("recordingMessageText"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->property("text").toString().contains(QStringLiteral("3 of 90 frames were dropped")));
    EXPECT_TRUE(f.screen->find(QStringLiteral("recordingMessage"))->isVisible());
    // Nothing to say when nothing was recorded.
    f.view->clearRecordingMessage();
    emit f.manager().recordingFinished(false, QString());
    EXPECT_FALSE(f.screen->find(QStringLiteral("recordingMessage"))->isVisible());
}

// The window's notices (a library problem) stay over every screen: what the
// camera says of a recording, or of a capture that failed, comes below them.
TEST(CameraViewScreen, WhatTheCameraSaysComesBelowTheWindowsNotices) {
    ScreenFixture f({QStringLiteral("iPhone16,2")});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    auto* notices = f.screen->engine().singletonInstance<WindowNotices*>(
        qmlTypeId("Lumo.UI", 1, 0, "WindowNotices"));
    ASSERT_NE(notices, nullptr);
    for (const double bottom : {0.0, 196.0, 320.0}) {
        SCOPED_TRACE(bottom);
        notices->setBottom(bottom);
        for (const char* name : {"recordingMessage", "captureError"}) {
            QQuickItem* item = f.screen->find(QString::fromLatin1(name));
            ASSERT_NE(item, nullptr) << name;
            const double top = item->mapToScene(QPointF(0, 0)).y();
            EXPECT_GE(top, bottom) << name << " starts under the notices";
            if (bottom == 0.0) {
                EXPECT_LT(top, 196.0) << name << " stays near the top without notices";
            }
        }
    }
    notices->setBottom(0);
}

// The window lays its screens out below its notices, so a notice makes the
// camera screen shorter: the preview shrinks with it, keeping its ratio,
// and lies whole between the top bar and the mode switcher, with no control
// over the picture the user frames (no notice, the library's banner, three).
TEST(CameraViewScreen, ThePreviewLiesWholeBetweenTheControlsWhateverNoticesShow) {
    ScreenFixture f({QStringLiteral("iPhone16,2")});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    ASSERT_TRUE(f.start());
    auto* notices = f.screen->engine().singletonInstance<WindowNotices*>(
        qmlTypeId("Lumo.UI", 1, 0, "WindowNotices"));
    ASSERT_NE(notices, nullptr);
    notices->setScreensBelow(true);
    const double ratio = f.model()->previewRatio();
    ASSERT_GT(ratio, 1.0);
    for (const double bottom : {0.0, 128.0, 263.0}) {
        SCOPED_TRACE(bottom);
        notices->setBottom(bottom);
        ASSERT_TRUE(test::waitForFrames(f.screen->window()));
        QQuickItem* block = f.screen->find(QStringLiteral("previewBlock"));
        ASSERT_NE(block, nullptr);
        const QRectF preview = test::QmlScreen::sceneRect(block);
        EXPECT_NEAR(preview.width() / preview.height(), 1 / ratio, 1e-6) << "the preview keeps its ratio";
        EXPECT_GE(preview.top(), bottom);
        EXPECT_LE(preview.bottom(), 844.0);
        // The mode labels lie over the picture's lowest edge, with or without
        // notices; nothing else may.
        for (const char* name : {"topBar", "captureBar", "thumbnailPicker", "recordButton"}) {
            QQuickItem* control = f.screen->find(QString::fromLatin1(name));
            ASSERT_NE(control, nullptr) << name;
            EXPECT_FALSE(preview.intersects(test::QmlScreen::sceneRect(control)))
                << name << " lies over the preview " << preview.x() << "," << preview.y() << " "
                << preview.width() << "x" << preview.height();
        }
        // As large as the room between the controls allows.
        const QRectF bar = test::QmlScreen::sceneRect(f.screen->find(QStringLiteral("captureBar")));
        EXPECT_TRUE(std::abs(preview.width() - 390.0) < 0.5 || std::abs(preview.bottom() - bar.top()) < 0.5)
            << preview.width() << " wide, ending at " << preview.bottom() << ", the capture bar at " << bar.top();
    }
    f.screen->grab(QStringLiteral("camera-phone-preview-under-three-notices"));
    notices->setBottom(0);
}

TEST(CameraViewScreen, HdrContrastOnlyWhereTheArrangementPutsIt) {
    struct Case {
        const char* name;
        Profile profile;
        CameraMode mode;
        std::vector<const char*> raised;
        std::vector<const char*> plain;
    } cases[] = {
        {"phone, HDR video", {QStringLiteral("iPhone15,4"), false, false, CameraCompatibilityMode::awkward},
         CameraMode::video, {"topBar", "controlColumn", "previewOverlays", "previewMask"}, {}},
        {"phone, HDR on in photo mode", {QStringLiteral("iPhone15,4"), false, false, CameraCompatibilityMode::awkward},
         CameraMode::photo, {}, {"topBar", "controlColumn", "previewOverlays", "previewMask"}},
        {"tablet, HDR time-lapse",
         {QStringLiteral("iPad13,4"), true, false, CameraCompatibilityMode::awkward, QSize(1194, 834)},
         CameraMode::timelapse, {"previewOverlays", "previewMask"}, {"topBar", "controlColumn"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenFixture f(c.profile);
        ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
        f.info().setMode(c.mode);
        f.info().setVideoHDR(true);
        ASSERT_TRUE(test::waitForFrames(f.screen->window()));
        auto layered = [&](const char* name) {
            QQuickItem* item = f.screen->find(QString::fromUtf8(name));
            return item && QQmlProperty::read(item, QStringLiteral("layer.enabled")).toBool() &&
                   item->property("contrast").toDouble() == 2.0;
        };
        for (const char* name : c.raised)
            EXPECT_TRUE(layered(name)) << name;
        for (const char* name : c.plain)
            EXPECT_FALSE(layered(name)) << name;
        // The raised items are still drawn: the top bar's yellow 3D switch shows.
        if (!c.profile.iPad) {
            const QImage image = f.screen->grab(QStringLiteral("camera-hdr-contrast-%1").arg(int(c.mode)));
            QQuickItem* toggle = f.screen->find(QStringLiteral("toggle2D3D"));
            ASSERT_NE(toggle, nullptr);
            // Below the label, inside the disc.
            const QPoint point = (test::QmlScreen::sceneRect(toggle).center() + QPointF(0, 14)).toPoint();
            const QColor colour = image.pixelColor(point);
            EXPECT_GT(colour.red(), 200) << colour.name().toStdString();
            EXPECT_GT(colour.green(), 200) << colour.name().toStdString();
            EXPECT_LT(colour.blue(), 80) << colour.name().toStdString();
        }
        // The phone's hint is raised once more inside its raised column; the tablet's never.
        for (QQuickItem* hint : f.screen->findAll(QStringLiteral("rotateHint"))) {
            if (!hint->isVisible())
                continue;
            const bool raised = !c.profile.iPad && c.mode != CameraMode::photo;
            EXPECT_EQ(hint->property("contrast").toDouble(), raised ? 2.0 : 1.0);
        }
    }
}

TEST(CameraViewScreen, AVolumeKeyInPhotoModeTakesOnePhoto) {
    auto source = std::make_shared<FakeVolumeSource>(0.5f);
    auto clock = std::make_shared<ManualClock>();
    VolumeButtonHandler handler(source, clock);
    ScreenFixture f({QStringLiteral("iPhone16,2"), false, true, CameraCompatibilityMode::perfect, QSize(390, 844),
                     CameraMode::photo, &handler});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    ASSERT_TRUE(f.start());
    ASSERT_TRUE(handler.isStarted());
    clock->advance(std::chrono::seconds(2));
    int saved = 0;
    QObject::connect(&f.manager(), &CameraSessionManager::photoFinished, [&](bool ok) { saved += ok ? 1 : 0; });
    // The key as the system reports it: a volume step, off the GUI thread.
    std::thread([&] { source->press(0.5625f); }).join();
    // A 12-megapixel HEIC takes its encoding time.
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return saved == 1; }, test::kHangMs));
    // No second photo on its way: the screen waits for no request, and the
    // library for no capture.
    EXPECT_TRUE(test::QmlScreen::waitFor(
        [&] { return !f.view->showCaptureAnimation() && CaptureSaveTracker::shared().pendingCount() == 0; },
        test::kHangMs));
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(f.library->countAssets({}).value(), 1);
}

TEST(CameraViewScreen, AClickOnThePreviewFocusesThereBlurredOrNot) {
    struct Case {
        const char* name;
        bool is2D;
        bool blurred;
    } cases[] = {{"3D held upright (blurred)", false, true}, {"2D (sharp)", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenFixture f({QStringLiteral("iPhone16,2"), false, c.is2D, CameraCompatibilityMode::perfect, QSize(390, 844),
                         CameraMode::photo});
        ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
        ASSERT_TRUE(f.start());
        EXPECT_EQ(f.visible("previewBlur"), c.blurred);
        auto* preview = qobject_cast<CameraPreviewView*>(f.screen->find(QStringLiteral("preview")));
        QSignalSpy focused(preview, &CameraPreviewView::focusRequested);
        // A quarter of the way across and down the preview as the screen shows it.
        const QRectF rect = test::QmlScreen::sceneRect(preview);
        QTest::mouseClick(f.screen->window(), Qt::LeftButton, Qt::NoModifier,
                          (rect.topLeft() + QPointF(rect.width() / 4, rect.height() / 4)).toPoint());
        ASSERT_EQ(focused.count(), 1);
        // The preview is turned a quarter to the right: the point is in its own, unturned frame.
        const QPointF point = focused.first().first().toPointF();
        EXPECT_NEAR(point.x(), 0.25, 0.02);
        EXPECT_NEAR(point.y(), 0.75, 0.02);
    }
}

TEST(CameraViewScreen, ClicksOnHiddenControlsDoNothing) {
    test::ScopedFakePlatform platform;
    platform->photoLibraryState = PermissionPlatform::authorizedState;
    struct Case {
        const char* name;
        CameraMode mode;
        bool recording;
        bool countingDown;
    } cases[] = {{"recording", CameraMode::video, true, false}, {"counting down", CameraMode::photo, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenFixture f({QStringLiteral("iPhone16,2"), false, false, CameraCompatibilityMode::perfect, QSize(390, 844),
                         c.mode});
        ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
        ASSERT_TRUE(f.start());
        f.info().setTimer(CameraTimer::tenSeconds);
        f.info().setIsRecording(c.recording);
        f.info().setIsCountingDown(c.countingDown);
        ASSERT_TRUE(test::waitForFrames(f.screen->window()));
        const CameraTimer timer = f.info().timer();
        const bool is2D = f.info().is2D();
        const CameraMode mode = f.info().mode();
        f.screen->click(f.screen->find(QStringLiteral("timerButton")));
        f.screen->click(f.screen->find(QStringLiteral("toggle2D3D")));
        for (QQuickItem* item : f.screen->findAll(QStringLiteral("modeItem")))
            f.screen->click(item);
        f.screen->click(f.screen->find(QStringLiteral("thumbnailPicker")));
        ASSERT_TRUE(test::waitForFrames(f.screen->window()));
        EXPECT_EQ(f.info().timer(), timer);
        EXPECT_EQ(f.info().is2D(), is2D);
        EXPECT_EQ(f.info().mode(), mode);
        EXPECT_FALSE(f.screen->find(QStringLiteral("libraryPickerSheet"))->property("active").toBool());
        EXPECT_EQ(platform->photoLibraryRequests, 0);
        EXPECT_FALSE(f.info().isUpdatingSettings());
        f.info().setIsCountingDown(false);
        f.info().setIsRecording(false);
    }
}

TEST(CameraViewScreen, TheTimeLapseRingFollowsTheCounterLinearly) {
    ScreenFixture f({QStringLiteral("iPhone16,2"), false, false, CameraCompatibilityMode::perfect, QSize(390, 844),
                     CameraMode::timelapse});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    QQuickItem* ring = f.screen->find(QStringLiteral("ring"));
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(f.screen->find(QStringLiteral("dial"))->isVisible());
    EXPECT_EQ(ring->property("trim").toDouble(), 0);
    f.info().setTimeLapseDuration(500);
    // Not at once: the ticks fill in over the animation, then stand at half.
    EXPECT_LT(ring->property("trim").toDouble(), 0.5);
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return ring->property("trim").toDouble() == 0.5; }, test::kHangMs));
    // Leaving time-lapse shows the whole solid ring without the dial.
    f.info().setMode(CameraMode::video);
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return ring->property("trim").toDouble() == 1; }, test::kHangMs));
    EXPECT_FALSE(f.screen->find(QStringLiteral("dial"))->isVisible());
}

// The ticks drawn on a circle about `centre`: the angles (degrees clockwise
// from three o'clock) of the middles of the bright runs met going round.
std::vector<double> ticksOnCircle(const QImage& image, QPointF centre, double radius) {
    constexpr int kSteps = 7200;
    std::vector<bool> bright(kSteps);
    for (int i = 0; i < kSteps; ++i) {
        const double angle = 2 * M_PI * i / kSteps;
        const int x = int(std::floor(centre.x() + radius * std::cos(angle)));
        const int y = int(std::floor(centre.y() + radius * std::sin(angle)));
        bright[size_t(i)] = qGray(image.pixel(x, y)) > 150;
    }
    int start = 0;  // a dark step to begin from, so no run is cut in two
    while (start < kSteps && bright[size_t(start)])
        ++start;
    std::vector<double> ticks;
    if (start == kSteps)
        return ticks;
    int runStart = -1;
    for (int k = 1; k <= kSteps; ++k) {
        const int i = (start + k) % kSteps;
        if (bright[size_t(i)] && runStart < 0)
            runStart = start + k;
        if (!bright[size_t(i)] && runStart >= 0) {
            const double middle = (runStart + (start + k - 1)) / 2.0;
            ticks.push_back(std::fmod(middle * 360.0 / kSteps, 360.0));
            runStart = -1;
        }
    }
    std::sort(ticks.begin(), ticks.end());
    return ticks;
}

// Neighbouring ticks (the last to the first round the circle) lie `spacing` degrees apart.
void expectEvenlySpaced(const std::vector<double>& ticks, double spacing, double tolerance) {
    for (size_t i = 0; i < ticks.size(); ++i) {
        const double next = i + 1 < ticks.size() ? ticks[i + 1] : ticks.front() + 360;
        EXPECT_NEAR(next - ticks[i], spacing, tolerance) << "after the tick at " << ticks[i] << " degrees";
    }
}

TEST(CameraViewScreen, TheTimeLapseDialAndRingShowTheirTicksOnTheButtonsCircle) {
    ScreenFixture f({QStringLiteral("iPhone16,2"), false, false, CameraCompatibilityMode::perfect, QSize(390, 844),
                     CameraMode::timelapse});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    QQuickItem* button = f.screen->find(QStringLiteral("recordButton"));
    QQuickItem* ring = f.screen->find(QStringLiteral("ring"));
    ASSERT_NE(button, nullptr);
    const QPointF centre = test::QmlScreen::sceneRect(button).center();
    struct Case {
        const char* name;
        int counter;
        size_t ticks;  // on the 72-point circle
        double spacing;
        double tolerance;  // drawn at one pixel a point, a tick's middle may move by a pixel
    };
    // An empty ring shows the dial alone; a nearly full one its 60 ticks,
    // among which the dial's 12 fall.
    for (const Case& c : {Case{"dial", 0, 12, 30, 3}, Case{"ring", 999, 60, 6, 2.5}}) {
        SCOPED_TRACE(c.name);
        f.info().setTimeLapseDuration(c.counter);
        ASSERT_TRUE(test::QmlScreen::waitFor(
            [&] { return std::abs(ring->property("trim").toDouble() - (c.counter % 1000) / 1000.0) < 1e-9; },
            test::kHangMs));
        ASSERT_TRUE(test::waitForFrames(f.screen->window()));
        const QImage image = f.screen->grab(QStringLiteral("record-button-timelapse-%1").arg(c.name));
        const std::vector<double> ticks = ticksOnCircle(image, centre, 36);
        EXPECT_EQ(ticks.size(), c.ticks);
        expectEvenlySpaced(ticks, c.spacing, c.tolerance);
    }
    // Outside time-lapse the ring is whole: one unbroken circle.
    f.info().setMode(CameraMode::video);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return ring->property("trim").toDouble() == 1; }, test::kHangMs));
    ASSERT_TRUE(test::waitForFrames(f.screen->window()));
    const QImage solid = f.screen->grab(QStringLiteral("record-button-video"));
    EXPECT_TRUE(ticksOnCircle(solid, centre, 36).empty()) << "no gap anywhere round the circle";
    int lit = 0;
    for (int i = 0; i < 360; ++i)
        lit += qGray(solid.pixel(int(std::floor(centre.x() + 36 * std::cos(i * M_PI / 180))),
                                 int(std::floor(centre.y() + 36 * std::sin(i * M_PI / 180))))) > 150;
    EXPECT_EQ(lit, 360);
}

TEST(CameraViewScreen, TheLevelLineExistsOnlyWhileItShows) {
    // The level setting is on by default; in 2D no level line is made.
    ScreenFixture f({QStringLiteral("iPhone16,2")});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    ASSERT_TRUE(SettingsViewModel::shared().settings().levelOn);
    ASSERT_TRUE(f.start());
    struct Case {
        bool is2D;
        bool made;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.is2D ? "2D" : "3D");
        f.info().setIs2D(c.is2D);
        // A line that goes is deleted from the event loop.
        EXPECT_TRUE(test::QmlScreen::waitFor(
            [&] { return (f.screen->find(QStringLiteral("levelLine")) != nullptr) == c.made; }, test::kHangMs));
        EXPECT_EQ(f.screen->find(QStringLiteral("levelLine")) != nullptr, c.made);
    }
}

TEST(CameraViewScreen, TheReadoutsPillAndItsDigitsKeepTheirPlace) {
    ScreenFixture f({QStringLiteral("iPhone16,2")});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    ASSERT_TRUE(f.start());
    f.view->orientationChanged(DeviceOrientation::landscapeRight);
    ASSERT_TRUE(test::waitForFrames(f.screen->window()));
    QQuickItem* pill = f.screen->findAll(QStringLiteral("durationPill")).first();
    QQuickItem* time = f.screen->findAll(QStringLiteral("timeText")).first();
    // Idle: the toolkit's dark grey at 70 %.
    const QColor idle = pill->property("color").value<QColor>();
    EXPECT_EQ(idle.rgb() & 0xffffff, 0x252525u);
    EXPECT_NEAR(idle.alphaF(), 0.7, 0.01);
    // Every time of five characters is as wide as any other.
    double width = -1;
    for (int milliseconds : {0, 11000, 65400, 48 * 60000 + 58000}) {
        f.info().setDuration(milliseconds);
        ASSERT_TRUE(test::waitForFrames(f.screen->window()));
        SCOPED_TRACE(time->property("text").toString().toStdString());
        if (width < 0)
            width = time->width();
        EXPECT_EQ(time->width(), width);
    }
}

TEST(CameraViewScreen, TheApplicationsStateIsTheScenePhase) {
    ScreenFixture f({QStringLiteral("iPhone16,2")});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    ASSERT_TRUE(f.start());
    QQuickItem* screen = f.cameraScreen();
    // While the camera is set up again its controls take nothing, but for
    // the record button, which holds a press until the camera takes it.
    QQuickItem* topBar = f.screen->find(QStringLiteral("topBar"));
    QQuickItem* record = f.screen->find(QStringLiteral("recordButton"));
    ASSERT_TRUE(QQmlProperty::write(screen, QStringLiteral("applicationState"), int(Qt::ApplicationHidden)));
    EXPECT_TRUE(f.info().isUpdatingSettings());
    EXPECT_FALSE(topBar->isEnabled());
    EXPECT_FALSE(f.screen->find(QStringLiteral("previewBlock"))->isEnabled());
    EXPECT_TRUE(record->isEnabled());
    ASSERT_TRUE(QQmlProperty::write(screen, QStringLiteral("applicationState"), int(Qt::ApplicationActive)));
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return !f.info().isUpdatingSettings(); }, test::kHangMs));
    EXPECT_TRUE(topBar->isEnabled());
    EXPECT_TRUE(record->isEnabled());
}

}  // namespace
}  // namespace lumo
