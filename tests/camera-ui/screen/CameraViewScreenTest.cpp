// The camera screen drawn on the synthetic stereo camera: the preview fed
// in real time, blurred while 3D is held upright, the readouts, the capture
// buttons, the diagonal-lens mask, the placeholder without stereo capture,
// and the tablet arrangement. Grabs are kept as artefacts.

#include "camera-ui/support/CameraScreen.h"
#include "camera/SyntheticStereoCameraBackend.h"
#include "device/Device.h"
#include "library/PhotoLibraryStorage.h"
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
#include "capturebar/CameraLibraryPicker.h"
#include "ui/support/FakePermissionPlatform.h"

#include <gtest/gtest.h>

#include <QQmlExtensionPlugin>
#include <QTest>

#include <memory>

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
        auto manager = std::make_unique<CameraSessionManager>(backend, std::move(model));
        manager->setAuthorization([] { return true; });
        CameraView::Environment environment;
        environment.settings = &settings;
        environment.temporaryFolder = QString::fromStdString(folder.path().string());
        environment.deviceOrientation = [] { return DeviceOrientation::portrait; };
        view = std::make_unique<CameraView>(std::make_unique<ManagedCameraSession>(std::move(manager)), profile.iPad,
                                            environment);
        screen = std::make_unique<test::CameraScreen>(
            R"(
            required property CameraView cameraView
            CameraScreen { objectName: "cameraScreen"; anchors.fill: parent; screen: cameraView }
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
            [&] { return !info().isUpdatingSettings() && layer().shownFrameCount() >= 3; }, 10000);
    }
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

TEST(CameraViewScreen, PhonePortrait3DIsBlurredWithTheHint) {
    ScreenFixture f({QStringLiteral("iPhone16,2")});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    ASSERT_TRUE(f.start());
    EXPECT_TRUE(f.visible("previewBlur"));
    EXPECT_EQ(f.opacityOf("rotateHint"), 1);
    EXPECT_FALSE(f.visible("previewMask"));
    f.screen->grab(QStringLiteral("camera-phone-portrait-3d"));
}

TEST(CameraViewScreen, PhoneLandscapeRecordingIsSharpWithTheSideReadout) {
    ScreenFixture f({QStringLiteral("iPhone16,2")});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    ASSERT_TRUE(f.start());
    f.view->orientationChanged(DeviceOrientation::landscapeRight);
    f.info().setIsRecording(true);
    f.info().setDuration(65400);
    QTest::qWait(50);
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
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return inner->width() == 25; }, 2000));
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
    EXPECT_FALSE(f.visible("levelLine"));
    f.screen->grab(QStringLiteral("camera-phone-portrait-2d"));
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
    ScreenFixture f({QStringLiteral("iPhone10,1")});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    EXPECT_EQ(f.opacityOf("noCameraPlaceholder"), 1);
    f.screen->grab(QStringLiteral("camera-phone-no-stereo"));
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
    f.screen->click(shutter);
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return animations == 2; }, 3000));
    EXPECT_FALSE(f.view->showCaptureAnimation());
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return saved == 1; }, 10000));
    EXPECT_EQ(f.library->countAssets({}).value(), 1);
    // Clicking a hidden control does nothing.
    f.info().setIsCountingDown(true);
    QTest::qWait(20);
    const CameraMode before = f.info().mode();
    f.screen->click(f.screen->find(QStringLiteral("modeSwitcher")));
    EXPECT_EQ(f.info().mode(), before);
    f.info().setIsCountingDown(false);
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
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return sheet->property("active").toBool(); }, 3000));
    EXPECT_EQ(platform->photoLibraryRequests, 1);
    auto* picker = f.screen->find(QStringLiteral("cameraScreen"))
                       ->property("libraryPicker").value<CameraLibraryPicker*>()->picker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->gridFetchOptions().anyMediaType == std::vector<PhotoMediaType>{PhotoMediaType::image});
    f.screen->grab(QStringLiteral("camera-phone-photo-picker"));
}

TEST(CameraViewScreen, RecordButtonRecordsAStereoMovieIntoTheLibrary) {
    ScreenFixture f({QStringLiteral("iPhone16,2")});
    ASSERT_TRUE(f.screen->ok()) << f.screen->errors().toStdString();
    ASSERT_TRUE(f.start());
    f.view->orientationChanged(DeviceOrientation::landscapeRight);
    auto& manager = static_cast<ManagedCameraSession&>(f.view->session()).manager();
    int saved = 0;
    QObject::connect(&manager, &CameraSessionManager::recordingFinished, [&](bool ok) { saved += ok ? 1 : 0; });
    QQuickItem* record = f.screen->find(QStringLiteral("recordButton"));
    ASSERT_NE(record, nullptr);
    f.screen->click(record);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return f.info().isRecording(); }, 5000));
    // A second of movie, however long a slow (sanitizer) build takes to make it.
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return f.info().duration() >= 1000; }, 30000))
        << "recorded " << f.info().duration() << " ms";
    f.screen->click(record);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return saved == 1; }, 60000));
    PhotoFetchOptions videos;
    videos.mediaType = PhotoMediaType::video;
    EXPECT_EQ(f.library->countAssets(videos).value(), 1);
    EXPECT_FALSE(f.info().isRecording());
}

}  // namespace
}  // namespace lumo
