// The single photo screen under a display with the real engine, depth stack
// and a library in a temporary folder: the previews of a stereo photo in
// their three modes, the plain inputs that get none, the export into the
// library (also refused), the 2D road through a generated model downloaded
// from a local server, full screen and its orientation lock, the hidden
// control bar, and one job per double click. Grabs are kept as artefacts.

#include "batch/ProgressHud.h"
#include "conversion/TranscodingConversion.h"
#include "conversion/TranscodingError.h"
#include "download/LumoODRManager.h"
#include "handler/LumoAIStereoPairHandler.h"
#include "image/ImageDestination.h"
#include "saving/PhotoLibraryStorage.h"
#include "model/InstalledDepthModel.h"
#include "photos/FixedPhotoLibraryAuthorization.h"
#include "photos/PhotoLibrary.h"
#include "single/ImageTranscodingViewModel.h"
#include "system/OrientationLock.h"

#include "depth3d/support/DepthModelFiles.h"
#include "depth3d/support/LoopbackHttpServer.h"
#include "support/PhotoFixtures.h"
#include "support/StillImageProbe.h"
#include "support/TemporaryDirectory.h"
#include "transcoding/support/Patience.h"
#include "transcoding/support/WholeText.h"
#include "ui/support/QmlScreen.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QStyleHints>
#include <QTest>

#include <atomic>
#include <memory>

// Runs the QML screen against real conversion services and checks it from outside. A fixture
// points the process-wide library storage, progress HUD and orientation lock at known states and
// puts them back afterwards. In each test a photo is written and show() wires services,
// conversion, controller and scene in that order; on a stereo input this also starts the preview
// job. The test then clicks, pumps events until the job ends, and compares what is left: the
// conversion count, the recorded HUD messages, the library, the temporary and pending folders, and
// pixels grabbed from the window.
Q_IMPORT_QML_PLUGIN(Lumo_TranscodingPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_EnginePlugin)

namespace lumo {
namespace {

using F = Image3DFormat;
using C = ImageCompressFormat;

// Size of one eye. A packed pair is therefore 128 by 48, and the picture sizes expected by the
// preview tests follow from these two numbers.
constexpr int kEyeWidth = 64;
constexpr int kEyeHeight = 48;
// One string serves as the manifest tag, the resource name and the folder in the server's paths.
// These must stay equal, or the download asks for a path that is not served.
constexpr const char* kModelTag = "DepthAnythingV2SmallF16.mlmodelc";

// The wide margins let a pure red survive lossy coding and scaling, while a mixture of the two
// eyes fails both tests: (128, 0, 128) is neither red nor blue.
bool isRed(QRgb pixel) { return qRed(pixel) > 160 && qBlue(pixel) < 96 && qGreen(pixel) < 96; }
bool isBlue(QRgb pixel) { return qBlue(pixel) > 160 && qRed(pixel) < 96 && qGreen(pixel) < 96; }

// Fills one opaque eye with a single colour. The row address is asked for anew on each line, so
// padding at the end of a row does not matter.
PixelBufferRef solidEye(QRgb colour) {
    auto buffer = PixelBuffer::create(PixelFormat::BGRA32, kEyeWidth, kEyeHeight);
    for (int y = 0; y < kEyeHeight; ++y) {
        uint8_t* row = buffer->row(0, y);
        for (int x = 0; x < kEyeWidth; ++x) {
            // BGRA32 keeps blue in the first byte, so qRgb(255, 0, 0) is stored as 0, 0, 255, 255.
            // With bytes 0 and 2 swapped, the red eye would come out blue and the preview test
            // would see the eyes exchanged.
            row[x * 4 + 0] = uint8_t(qBlue(colour));
            row[x * 4 + 1] = uint8_t(qGreen(colour));
            row[x * 4 + 2] = uint8_t(qRed(colour));
            row[x * 4 + 3] = 255;
        }
    }
    return buffer;
}

// A stereo HEIC whose left eye is red and right eye blue.
std::string writeStereoPair(const std::string& path) {
    // Returns an empty string on success and the error's text otherwise, so that ASSERT_EQ(...,
    // "") prints the reason. The 2 announces the number of pictures added below.
    auto destination = ImageDestination::create(path, "public.heic", 2);
    if (!destination.ok())
        return destination.error().description;
    destination.value()->setProperties(test::stereoPairContainer());
    // The order of the two calls decides which eye is which: the first picture is the left eye,
    // and it is also the one the normal preview shows.
    destination.value()->addImage(Image(solidEye(qRgb(255, 0, 0))), ImageProperties{});
    destination.value()->addImage(Image(solidEye(qRgb(0, 0, 255))), ImageProperties{});
    const Status written = destination.value()->finalize();
    return written.ok() ? std::string() : written.error().description;
}

// The same eyes packed side by side in a PNG.
std::string writePackedPair(const std::string& path) {
    // The whole picture starts blue and the loop then paints columns 0 to 63 red, which leaves
    // columns 64 to 127 as the right eye.
    QImage image(2 * kEyeWidth, kEyeHeight, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 255));
    for (int y = 0; y < kEyeHeight; ++y)
        for (int x = 0; x < kEyeWidth; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image.save(QString::fromStdString(path)) ? std::string() : "cannot write " + path;
}

// Builds the JSON manifest from the very bytes the server will hand out, so size and SHA-256 agree
// with the download. Names are inserted without escaping and must hold no quotes or backslashes.
QByteArray manifestFor(const QString& tag, const std::vector<std::pair<QString, QByteArray>>& files) {
    QStringList entries;
    for (const auto& [name, bytes] : files)
        entries << QStringLiteral(R"({"name": "%1", "size": %2, "sha256": "%3"})")
                       .arg(name)
                       .arg(bytes.size())
                       .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    // The tag fills both places marked %1, as key and as resource name. Passing both arguments in
    // one call replaces them in a single pass, so a percent sign inside the joined entries is not
    // taken for a placeholder.
    return QStringLiteral(R"({"tags": {"%1": [{"resource": "%1", "files": [%2]}]}})")
        .arg(tag, entries.join(u','))
        .toUtf8();
}

// Holds the services, models and scene of one test. Screens are made with show(), and the lambdas
// in services() read the fixture's members when they are called, so a test can set up the model's
// source after construction but must do so before it clicks.
class ImageTranscodingViewScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        PhotoLibrary::Options options;
        options.folder = m_folder.file("library");
        // The library shares this object with the fixture, which lets a test change the permission
        // later with setStatus() without opening the library again.
        options.authorization = m_authorization;
        m_library = PhotoLibrary::open(options).value();
        PhotoLibraryStorage::setLibrary(m_library);
        PhotoLibraryStorage::setPendingFolder(pendingFolder());
        QDir().mkpath(temporaryDirectory());
        // A message left over from an earlier test is cleared before the watcher below is
        // connected, so it cannot enter this test's record. The long duration keeps a closing
        // message up while the test compares and grabs it.
        ProgressHud::shared().dismiss();
        ProgressHud::shared().setMessageDuration(600000);
        // Records each visible state as "mode:text" and drops a repeat of the last entry, so many
        // progress steps with the same text become a single "progress:Downloading AI Models". The
        // HUD outlives the fixture and the lambda captures this, hence the stored connection that
        // TearDown() cuts.
        m_hudWatch = QObject::connect(&ProgressHud::shared(), &ProgressHud::changed, [this] {
            const ProgressHud& hud = ProgressHud::shared();
            const QString shown = hud.property("mode").toString() + u':' + hud.text();
            if (hud.isVisible() && (m_hudStates.isEmpty() || m_hudStates.last() != shown))
                m_hudStates << shown;
        });
        // Both masks start at portrait, so the full-screen test can tell the change to landscape
        // from the return to where it began.
        OrientationLock::setMask(OrientationLock::kPortrait);
        OrientationLock::setPreviousMask(OrientationLock::kPortrait);
    }
    void TearDown() override {
        // The scene goes first, while the controller it is bound to still exists. The watcher is
        // cut before the HUD is dismissed, and the shared storage lets go of the library before
        // the temporary folder is removed.
        m_scene.reset();
        QObject::disconnect(m_hudWatch);
        ProgressHud::shared().dismiss();
        ProgressHud::shared().setMessageDuration(std::nullopt);
        PhotoLibraryStorage::setLibrary(nullptr);
        PhotoLibraryStorage::setPendingFolder({});
        OrientationLock::setMask(OrientationLock::kAll);
        OrientationLock::setPreviousMask(OrientationLock::kAll);
    }

    QString temporaryDirectory() const { return QString::fromStdString(m_folder.file("tmp")); }
    QString pendingFolder() const { return QString::fromStdString(m_folder.file("pending")); }
    // Lists plain files by name. Subfolders and hidden files are not counted, and a folder that
    // does not exist gives an empty list as well.
    QStringList temporaryFiles() const { return QDir(temporaryDirectory()).entryList(QDir::Files); }

    // The application's services, each photo conversion counted.
    ConversionServices services() {
        ConversionServices services = ConversionServices::shared();
        // Copied out before the field is replaced, so that the wrapper calls the real conversion
        // and not itself.
        auto convert = services.convertImage;
        services.convertImage = [this, convert](std::shared_ptr<ImageSetting> setting,
                                                LumoSpatialEngine::ErrorCompletion completion) {
            // Counted before the call, so a conversion that fails counts too. The counter is
            // atomic, which leaves open the thread the call arrives on.
            ++m_conversions;
            convert(std::move(setting), std::move(completion));
        };
        services.setUpDepthWarp = [this] { return m_handler.setUpDepthWarp(nullptr); };
        // Three outcomes, tried in this order: the set text as a failure, an empty list as success
        // when serveModel() has not run, or a real download from the local server.
        services.fetchDepthModel = [this]() -> Result<QStringList> {
            if (m_modelMissing)
                return TranscodingError::make(ErrorKind::Unsupported, TranscodingError::kModelMissing,
                                              m_modelMissing->toStdString())
                    .error();
            if (!m_modelBundle)
                return QStringList();
            return m_odrManager.fetchResources(LumoODRBundle{kModelTag, m_modelBundle, {kModelTag}});
        };
        // Loading and converting go through the fixture's own handler, the same one given to the
        // controller, so a test can ask it afterwards whether the model was loaded.
        services.loadDepthModelIfNeeded = [this](const std::string& path) {
            return m_handler.loadRelatedModelsIfNeeded(path);
        };
        services.convertDepthImage = [this](const std::string& path, const std::string& output) {
            return m_handler.convertImage(path, output);
        };
        return services;
    }

    // The caller owns the model. show() passes on just its address, so the model has to live for
    // as long as the screen is in use.
    std::unique_ptr<ImageInfoModel> inputModel(const std::string& path, F format) {
        auto model = std::make_unique<ImageInfoModel>(format, C::jpg);
        model->setFileURL(QUrl::fromLocalFile(QString::fromStdString(path)));
        return model;
    }

    // Shows the screen for the two models.
    void show(ImageInfoModel& input, ImageInfoModel& output, bool isSingle = true) {
        // Each object is given the ones made before it, so the order matters. Tests that call this
        // in a loop reset m_scene first, so that no screen is still bound to the controller
        // replaced here. Errors in the QML are not checked; callers assert m_scene->ok().
        m_conversion = std::make_unique<TranscodingConversion>(services(), temporaryDirectory(),
                                                               [] { return QStringLiteral("LumoMaker"); });
        m_controller = std::make_unique<ImageTranscodingViewModel>();
        m_controller->useServices(*m_conversion, m_odrManager, m_handler, ProgressHud::shared());
        // The root's required properties get their values from the map below. Its keys must match
        // their names, since QML does not create an object with a required property left unset.
        m_scene = std::make_unique<test::QmlScreen>(
            R"(
    id: root
    required property var controller
    required property var input
    required property var output
    required property bool single
    ImageTranscodingView {
        anchors.fill: parent
        controller: root.controller
        inputModel: root.input
        outputModel: root.output
        isSingle: root.single
    }
)",
            QSize(390, 844),
            QVariantMap{{"controller", QVariant::fromValue<QObject*>(m_controller.get())},
                        {"input", QVariant::fromValue<QObject*>(&input)},
                        {"output", QVariant::fromValue<QObject*>(&output)},
                        {"single", isSingle}},
            "import Lumo.Transcoding");
    }

    // Shows the screen for a 2D photo to be made a stereo one.
    void showFlatPhoto() {
        const std::string path = m_folder.file("flat.jpg");
        test::PhotoFixtureOptions options;
        options.width = kEyeWidth;
        options.height = kEyeHeight;
        // An ASSERT leaves just this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
        // stop the test as well.
        ASSERT_EQ(test::writePhotoFixture(path, options), "");
        // Kept in a member because the screen goes on using the model after this function has
        // returned.
        m_flatInput = inputModel(path, F::mono);
        show(*m_flatInput, m_stereoOutput);
        ASSERT_TRUE(m_scene->ok()) << m_scene->errors().toStdString();
    }

    QQuickItem* find(const char* name) const { return m_scene->find(QString::fromLatin1(name)); }

    // Pumps events until the controller is idle and returns false on timeout, by default after two
    // minutes. An idle controller passes at once, so the job must already be running when this is
    // called; the tests rely on show() or a click having started it.
    bool waitForJob(int timeoutMs = 120000) {
        return test::QmlScreen::waitFor([this] { return !m_controller->isJobRunning(); }, timeoutMs);
    }

    // The colours at the middle of the left and right quarter of the picture
    // as drawn on screen.
    std::pair<QRgb, QRgb> shownHalves(const QString& artefact) {
        // The picture may fill just a part of its item, so the samples are taken inside the
        // painted rectangle, mapped to the window. Painted from x = 0 over a width of 390, it is
        // read at x = 97 and x = 292. Scene coordinates index the grab directly, which holds while
        // one unit is one pixel.
        QQuickItem* preview = find("previewImage");
        const QRectF painted = preview->property("paintedRect").toRectF();
        const QRectF onScreen = preview->mapRectToScene(painted);
        const QImage image = m_scene->grab(artefact);
        const int y = int(onScreen.center().y());
        return {image.pixel(int(onScreen.left() + onScreen.width() / 4), y),
                image.pixel(int(onScreen.left() + 3 * onScreen.width() / 4), y)};
    }

    // Puts a generated model and its weights on the local server and sets m_modelBundle last. Must
    // run before the export is clicked, since without the bundle the fetch succeeds with an empty
    // list and no download is shown.
    void serveModel(std::chrono::milliseconds pieceDelay) {
        ASSERT_TRUE(test::writeDepthModel(m_folder.file("model.onnx")));
        QFile model(QString::fromStdString(m_folder.file("model.onnx")));
        ASSERT_TRUE(model.open(QIODevice::ReadOnly));
        const QByteArray modelBytes = model.readAll();
        // Weights large enough to arrive in several pieces.
        const QByteArray weights(320 * 1024, '\x5a');
        // Gives "/models/DepthAnythingV2SmallF16.mlmodelc/model.onnx" for the model. The bundle
        // below gets the address up to "/models", and the resource and file names from the
        // manifest make up the rest.
        const auto path = [](const char* name) { return std::string("/models/") + kModelTag + "/" + name; };
        m_server.serve(path("model.onnx"), modelBytes);
        test::LoopbackHttpServer::Response slow;
        slow.body = weights;
        slow.contentLength = weights.size();
        // The pause between pieces stretches the download, so that its progress message has time
        // to appear.
        slow.pieceDelay = pieceDelay;
        m_server.setResponse(path("weights.bin"), slow);
        Result<OnDemandResourceManifest> manifest = OnDemandResourceManifest::fromJson(
            manifestFor(kModelTag, {{"model.onnx", modelBytes}, {"weights.bin", weights}}));
        ASSERT_TRUE(manifest.ok());
        // The target folder lies in the test's temporary directory, so no model from an earlier
        // run can stand in for the download.
        m_modelBundle.emplace(QString::fromStdString(m_folder.file("OnDemandResources")), manifest.value(),
                              QUrl(m_server.baseUrl() + "/models"));
    }

    // Declared first and so destroyed last, after the library, the bundle and the other members
    // that use paths inside it.
    test::TemporaryDirectory m_folder;
    std::shared_ptr<FixedPhotoLibraryAuthorization> m_authorization =
        std::make_shared<FixedPhotoLibraryAuthorization>(PhotoAuthorizationStatus::authorized);
    std::shared_ptr<PhotoLibrary> m_library;
    test::LoopbackHttpServer m_server;
    // Empty until serveModel() fills it; services() then treats the fetch as having nothing to do.
    std::optional<OnDemandResourceBundle> m_modelBundle;
    // What the depth model's fetch fails with when set, as with no model
    // installed and no download offered.
    std::optional<QString> m_modelMissing;
    LumoODRManager m_odrManager;
    LumoAIStereoPairHandler m_handler;
    std::atomic<int> m_conversions{0};
    std::unique_ptr<TranscodingConversion> m_conversion;
    std::unique_ptr<ImageTranscodingViewModel> m_controller;
    std::unique_ptr<ImageInfoModel> m_flatInput;
    ImageInfoModel m_stereoOutput{F::SpatialPhoto, C::heic};
    // Declared after the controller and the two models above, so it is destroyed before them even
    // when TearDown() has not reset it.
    std::unique_ptr<test::QmlScreen> m_scene;
    QMetaObject::Connection m_hudWatch;
    QStringList m_hudStates;
};

TEST_F(ImageTranscodingViewScreenTest, AStereoPhotoCyclesItsThreePreviewsAndLeavesNoFiles) {
    const std::string path = m_folder.file("pair.heic");
    ASSERT_EQ(writeStereoPair(path), "");
    auto input = inputModel(path, F::SpatialPhoto);
    ImageInfoModel output(F::fsbs, C::png);
    show(*input, output);
    ASSERT_TRUE(m_scene->ok()) << m_scene->errors().toStdString();
    EXPECT_TRUE(m_controller->isInputSpatialImage());
    EXPECT_EQ(input->resolutionDetail(), std::optional<QSizeF>(QSizeF(kEyeWidth, kEyeHeight)));
    ASSERT_TRUE(waitForJob());
    // Counted after the wait, because the two previews are rendered within the one job that show()
    // started.
    EXPECT_EQ(m_conversions, 2) << "one preview with the eyes as given, one exchanged";
    ASSERT_TRUE(m_controller->previewFSBSImage() && m_controller->previewFSBSInverseImage());
    // The finished previews are held by the controller as images, so their output files must be
    // gone by now although both can still be shown.
    EXPECT_TRUE(temporaryFiles().isEmpty()) << temporaryFiles().join(", ").toStdString();

    QQuickItem* button = find("previewModeButton");
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isVisible());
    // The input itself (its first picture, the left eye), then the pair as
    // converted, then the pair with the eyes exchanged, then the input again.
    const struct {
        PreviewMode mode;
        const char* artefact;
        bool leftRed;
        bool rightRed;
        QSize picture;
    } steps[] = {
        {PreviewMode::normal, "single_image_stereo_normal", true, true, QSize(kEyeWidth, kEyeHeight)},
        {PreviewMode::crossEyed, "single_image_stereo_cross_eyed", true, false, QSize(2 * kEyeWidth, kEyeHeight)},
        {PreviewMode::parallelEyed, "single_image_stereo_parallel", false, true, QSize(2 * kEyeWidth, kEyeHeight)},
        {PreviewMode::normal, "single_image_stereo_normal_again", true, true, QSize(kEyeWidth, kEyeHeight)},
    };
    for (size_t index = 0; index < std::size(steps); ++index) {
        const auto& step = steps[index];
        SCOPED_TRACE(step.artefact);
        // The first step checks the mode the screen opens in, without a click. Three clicks then
        // lead through the other two modes and back to the start.
        if (index > 0)
            m_scene->click(button);
        EXPECT_EQ(m_controller->previewMode(), step.mode);
        EXPECT_EQ(m_controller->previewImage().size(), step.picture);
        // In normal mode both samples fall in the same left eye, so both are red. In the packed
        // modes each falls in the middle of one eye, and exchanging the eyes swaps the colours.
        const auto [left, right] = shownHalves(QString::fromLatin1(step.artefact));
        EXPECT_TRUE(step.leftRed ? isRed(left) : isBlue(left)) << std::hex << left;
        EXPECT_TRUE(step.rightRed ? isRed(right) : isBlue(right)) << std::hex << right;
    }
}

TEST_F(ImageTranscodingViewScreenTest, LeavingWhileThePreviewsRenderLeavesNoFiles) {
    const std::string path = m_folder.file("pair.heic");
    ASSERT_EQ(writeStereoPair(path), "");
    auto input = inputModel(path, F::SpatialPhoto);
    ImageInfoModel output(F::fsbs, C::png);
    show(*input, output);
    ASSERT_TRUE(m_scene->ok()) << m_scene->errors().toStdString();
    // Leaving has to happen in the middle of the work, so the test stops here if the previews are
    // already done.
    ASSERT_TRUE(m_controller->isJobRunning());
    EXPECT_FALSE(temporaryFiles().isEmpty()) << "the first preview's output is reserved at once";
    // The screen goes before the controller it is bound to. m_conversion stays alive, and since a
    // conversion is already under way, the removal of its file is waited for and not expected at
    // once.
    m_scene.reset();
    m_controller.reset();
    EXPECT_TRUE(test::QmlScreen::waitFor([&] { return temporaryFiles().isEmpty(); }, test::kHangMs))
        << temporaryFiles().join(", ").toStdString();
    EXPECT_EQ(m_conversions, 1) << "the second preview is not started for a screen that has gone";
}

TEST_F(ImageTranscodingViewScreenTest, PlainAndPackedPhotosShowOnlyThemselves) {
    const struct {
        const char* name;
        F format;
        QSize size;
    } inputs[] = {
        {"flat.jpg", F::mono, QSize(64, 48)},
        {"packed.png", F::fsbs, QSize(2 * kEyeWidth, kEyeHeight)},
    };
    for (const auto& c : inputs) {
        SCOPED_TRACE(c.name);
        const std::string path = m_folder.file(c.name);
        if (c.format == F::mono)
            ASSERT_EQ(test::writePhotoFixture(path, {}), "");
        else
            ASSERT_EQ(writePackedPair(path), "");
        auto input = inputModel(path, c.format);
        ImageInfoModel output(F::SpatialPhoto, C::heic);
        show(*input, output);
        ASSERT_TRUE(m_scene->ok()) << m_scene->errors().toStdString();
        EXPECT_FALSE(m_controller->isInputSpatialImage());
        EXPECT_FALSE(m_controller->isJobRunning());
        EXPECT_FALSE(find("previewModeButton")->isVisible());
        EXPECT_TRUE(find("fullScreenButton")->isVisible());
        EXPECT_TRUE(find("transcodingButton")->isEnabled());
        EXPECT_EQ(m_controller->previewImage().size(), c.size);
        // A packed photo reports its whole width, 128 by 48, and not the size of one eye.
        EXPECT_EQ(input->resolutionDetail(), std::optional<QSizeF>(QSizeF(c.size)));
        // The button is hidden, so the mode is advanced directly on the controller. Without
        // converted previews it has to stay at normal.
        m_controller->nextPreviewMode();
        EXPECT_EQ(m_controller->previewMode(), PreviewMode::normal);
        m_scene->grab(QStringLiteral("single_image_plain_") + QString::fromLatin1(c.name).section(u'.', 0, 0));
        // The counter is not reset between the two inputs, so zero here also covers the one
        // before.
        EXPECT_EQ(m_conversions, 0);
        // Drops the screen before the models of this round go out of scope.
        m_scene.reset();
    }
}

TEST_F(ImageTranscodingViewScreenTest, AnUndecodableFileShowsNothingAndTheExportFails) {
    const std::string path = m_folder.file("broken.jpg");
    // The bytes begin like a JPEG, with its start marker, but no picture follows.
    ASSERT_TRUE(test::writeBytes(path, {0xFF, 0xD8, 0x00}));
    auto input = inputModel(path, F::SpatialPhoto);
    ImageInfoModel output(F::fsbs, C::jpg);
    show(*input, output);
    ASSERT_TRUE(m_scene->ok()) << m_scene->errors().toStdString();
    EXPECT_TRUE(m_controller->previewImage().isNull());
    EXPECT_FALSE(input->resolutionDetail().has_value());
    ASSERT_TRUE(waitForJob());
    EXPECT_FALSE(m_controller->previewFSBSImage().has_value());
    m_scene->click(find("transcodingButton"));
    ASSERT_TRUE(waitForJob());
    // The list was not cleared after the previews, so it also shows that their failure put up no
    // message: both entries come from the export.
    EXPECT_EQ(m_hudStates, (QStringList{"busy:Exporting...", "failure:Transcoding Failed"}));
    EXPECT_TRUE(m_library->fetchAssets({}).value().empty());
    EXPECT_TRUE(temporaryFiles().isEmpty()) << temporaryFiles().join(", ").toStdString();
}

// A double click on "Transcoding" runs one export; the output lands in the
// library, or, when the library refuses it, waits in the pending folder.
TEST_F(ImageTranscodingViewScreenTest, ADoubleClickExportsOnceIntoTheLibraryOrThePendingFolder) {
    const struct {
        const char* name;
        PhotoAuthorizationStatus status;
        const char* ending;
        size_t assets;
        int pending;
    } cases[] = {
        {"Saved", PhotoAuthorizationStatus::authorized, "success:Saved To Album", 1, 0},
        {"Refused", PhotoAuthorizationStatus::denied, "failure:Transcoding Failed", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The library and the pending folder carry over from one case to the next. The refused
        // case comes second, so the file it leaves pending does not disturb the count of zero
        // expected for the saved one.
        m_authorization->setStatus(c.status);
        const std::string path = m_folder.file(std::string(c.name) + ".heic");
        ASSERT_EQ(writeStereoPair(path), "");
        auto input = inputModel(path, F::SpatialPhoto);
        ImageInfoModel output(F::fsbs, C::jpg);
        show(*input, output);
        ASSERT_TRUE(m_scene->ok()) << m_scene->errors().toStdString();
        QQuickItem* button = find("transcodingButton");
        // The previews are waited out and both records cleared, so that what follows counts the
        // export alone.
        ASSERT_TRUE(waitForJob());
        EXPECT_TRUE(button->isEnabled());
        m_conversions = 0;
        m_hudStates.clear();
        // The refused case starts with the asset saved by the first one, so the difference is
        // compared: 1 - 1 = 0 new assets.
        const size_t assetsBefore = m_library->fetchAssets({}).value().size();

        // Sends two full clicks with no wait between them. The first starts the export and
        // disables the button, so the second finds nothing to press.
        QTest::mouseDClick(m_scene->window(), Qt::LeftButton, {},
                           test::QmlScreen::sceneRect(button).center().toPoint());
        EXPECT_TRUE(m_controller->isJobRunning());
        EXPECT_FALSE(button->isEnabled());
        // Calls the controller directly, which shows that the refusal does not rest on the
        // disabled button alone.
        EXPECT_FALSE(m_controller->transcode()) << "refused while the export runs";
        ASSERT_TRUE(waitForJob());
        EXPECT_EQ(m_conversions, 1);
        EXPECT_EQ(m_hudStates, (QStringList{"busy:Exporting...", QString::fromLatin1(c.ending)}));
        m_scene->grab(QStringLiteral("single_image_export_") + QString::fromLatin1(c.name));
        const auto assets = m_library->fetchAssets({}).value();
        EXPECT_EQ(assets.size() - assetsBefore, c.assets);
        EXPECT_EQ(QDir(pendingFolder()).entryList(QDir::Files).size(), c.pending);
        EXPECT_TRUE(temporaryFiles().isEmpty()) << temporaryFiles().join(", ").toStdString();
        m_scene.reset();
    }
}

// A click on "Transcoding" while a stereo photo's previews still render (as
// when the screen was just opened from the camera's thumbnail) is not lost:
// "Exporting..." shows at once, and the export follows the previews into the
// library.
TEST_F(ImageTranscodingViewScreenTest, AClickWhileThePreviewsRenderExportsAfterThem) {
    const std::string path = m_folder.file("fresh.heic");
    ASSERT_EQ(writeStereoPair(path), "");
    auto input = inputModel(path, F::SpatialPhoto);
    ImageInfoModel output(F::fsbs, C::jpg);
    show(*input, output);
    ASSERT_TRUE(m_scene->ok()) << m_scene->errors().toStdString();
    // Clears the record so that the first entry after the click is the answer to the click.
    m_hudStates.clear();
    QQuickItem* button = find("transcodingButton");
    ASSERT_TRUE(m_controller->isJobRunning()) << "the previews are being rendered";
    // Rendering previews leaves the button enabled although a job is running; a started or waiting
    // export is what disables it.
    EXPECT_TRUE(button->isEnabled());
    m_scene->click(button);
    EXPECT_EQ(m_hudStates, QStringList{"busy:Exporting..."}) << "the click is answered at once";
    EXPECT_FALSE(button->isEnabled()) << "one export at a time";
    EXPECT_FALSE(m_controller->transcode());
    // The job counts as running until the waiting export has ended too, so one wait covers the
    // previews and the export.
    ASSERT_TRUE(waitForJob());
    EXPECT_EQ(m_conversions, 3) << "the two previews, then the export";
    EXPECT_TRUE(m_controller->previewFSBSImage() && m_controller->previewFSBSInverseImage());
    EXPECT_EQ(m_hudStates, (QStringList{"busy:Exporting...", "success:Saved To Album"}));
    const auto assets = m_library->fetchAssets({}).value();
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_GT(QFileInfo(QString::fromStdString(assets.front().path)).size(), 0);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(temporaryFiles().isEmpty()) << temporaryFiles().join(", ").toStdString();
}

TEST_F(ImageTranscodingViewScreenTest, AFlatPhotoDownloadsAndLoadsTheModelThenSaves) {
    serveModel(std::chrono::milliseconds(15));
    ASSERT_NO_FATAL_FAILURE(showFlatPhoto());
    EXPECT_FALSE(find("previewModeButton")->isVisible());

    // Touches are blocked while the download shows.
    bool sawBlockedDownload = false;
    // A second observer beside the fixture's, since that one records mode and text but not whether
    // touches are blocked. The flag is set anew at each change that shows the download text.
    QObject::connect(&ProgressHud::shared(), &ProgressHud::changed, m_controller.get(), [&] {
        if (ProgressHud::shared().text() == ImageTranscodingViewModel::downloadingText())
            sawBlockedDownload = ProgressHud::shared().blocksTouches();
    });
    m_scene->click(find("transcodingButton"));
    ASSERT_TRUE(waitForJob());
    // All progress steps of the download share one text and so appear as one entry. The order
    // shows that the model is fetched before it is loaded.
    EXPECT_EQ(m_hudStates, (QStringList{"busy:Exporting...", "progress:Downloading AI Models",
                                        "busy:Loading AI Models", "success:Saved To Album"}));
    EXPECT_TRUE(sawBlockedDownload);
    EXPECT_TRUE(m_handler.isModelLoaded());
    m_scene->grab(QStringLiteral("single_image_flat_saved"));

    const auto assets = m_library->fetchAssets({}).value();
    ASSERT_EQ(assets.size(), 1u);
    // Looks into the saved file itself: a HEIF stereo photo holds the two eyes as separate
    // pictures, tied together by one entity group of type "ster".
    const test::HeifProbe probe = test::probeHeif(assets[0].path, false);
    ASSERT_TRUE(probe.ok()) << probe.error;
    EXPECT_EQ(probe.images.size(), 2u);
    ASSERT_EQ(probe.groups.size(), 1u);
    EXPECT_EQ(probe.groups[0].type, "ster");
    EXPECT_TRUE(temporaryFiles().isEmpty()) << temporaryFiles().join(", ").toStdString();
}

// Why a 2D photo was not converted is read whole: without the depth model
// the message ends in the file the user is to put in place, a long path the
// screen wraps above the button instead of cutting it.
TEST_F(ImageTranscodingViewScreenTest, AFlatPhotoWithoutTheModelSaysWholeWhereTheModelGoes) {
    // Set before the click, because the fetch reads it when the export asks for the model. The
    // check on its ending makes sure the long path is really part of the text under test.
    m_modelMissing = InstalledDepthModel::missingText(QString(), QDir::homePath());
    ASSERT_TRUE(m_modelMissing->endsWith(QStringLiteral("/DepthAnythingV2SmallF16.mlmodelc/model.onnx")))
        << m_modelMissing->toStdString();
    ASSERT_NO_FATAL_FAILURE(showFlatPhoto());
    m_scene->click(find("transcodingButton"));
    ASSERT_TRUE(waitForJob());

    QQuickItem* failure = find("failureReason");
    // Becoming visible is not enough: the text has no height until it has been laid out, and the
    // measurements below need one.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return failure->isVisible() && failure->height() > 0; }));
    m_scene->grab(QStringLiteral("single_image_model_missing"));
    EXPECT_EQ(failure->property("text").toString(), *m_modelMissing);
    EXPECT_EQ(test::wholeTextProblem(*failure).toStdString(), "");
    // Uses the height of the text's content, because lines can be drawn beyond the bottom of an
    // item that is too small for them. Both rectangles are in window coordinates, so they can be
    // compared.
    const QRectF lines =
        failure->mapRectToScene(QRectF(0, 0, failure->width(), failure->property("contentHeight").toReal()));
    EXPECT_LE(lines.bottom(), test::QmlScreen::sceneRect(find("transcodingButton")).top())
        << "the button is drawn over its last lines";
    EXPECT_TRUE(m_library->fetchAssets({}).value().empty());
}

TEST_F(ImageTranscodingViewScreenTest, FullScreenTurnsTheLockToLandscapeAndBackAndTapsHideTheBar) {
    const std::string path = m_folder.file("pair.heic");
    ASSERT_EQ(writeStereoPair(path), "");
    auto input = inputModel(path, F::SpatialPhoto);
    ImageInfoModel output(F::fsbs, C::png);
    // The one test that shows the screen with isSingle false.
    show(*input, output, false);
    ASSERT_TRUE(m_scene->ok()) << m_scene->errors().toStdString();
    EXPECT_TRUE(m_controller->isIdleTimerDisabled());
    ASSERT_TRUE(waitForJob());
    // The point is taken once and used for both double clicks, so it has to lie on the preview in
    // full screen as well.
    const QPoint preview = test::QmlScreen::sceneRect(find("previewTapArea")).center().toPoint();

    QTest::mouseDClick(m_scene->window(), Qt::LeftButton, {}, preview);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return m_controller->isFullScreen(); }, test::kHangMs));
    EXPECT_EQ(OrientationLock::mask(), OrientationLock::kLandscape);
    EXPECT_FALSE(find("navigationBar")->isVisible());
    EXPECT_FALSE(find("parameterSection")->isVisible());
    EXPECT_FALSE(find("imageInfoCard")->isVisible());
    // A square corner and a left edge at 0 mean that the panel reaches the window's edge; the
    // radius of 10 has to come back on leaving.
    EXPECT_EQ(find("previewPanel")->property("radius").toDouble(), 0.0);
    EXPECT_EQ(test::QmlScreen::sceneRect(find("previewPanel")).left(), 0.0);
    EXPECT_EQ(find("fullScreenSymbol")->property("drawnName").toString(),
              QStringLiteral("arrow.up.right.and.arrow.down.left"));
    m_scene->grab(QStringLiteral("single_image_full_screen"));

    QTest::mouseDClick(m_scene->window(), Qt::LeftButton, {}, preview);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !m_controller->isFullScreen(); }, test::kHangMs));
    EXPECT_EQ(OrientationLock::mask(), OrientationLock::kPortrait);
    EXPECT_TRUE(find("navigationBar")->isVisible());
    EXPECT_TRUE(find("parameterSection")->isVisible());
    EXPECT_EQ(find("previewPanel")->property("radius").toDouble(), 10.0);
    // Neither double click touched the bar.
    test::runEventsFor(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    EXPECT_FALSE(m_controller->isActionButtonsHidden());

    // One click hides the bar, whose buttons then take no touches: a click
    // where the full-screen button was is a tap on the preview again.
    QQuickItem* fullScreen = find("fullScreenButton");
    // Taken while the bar still shows, to click the same spot once the bar is hidden.
    const QPoint buttonPoint = test::QmlScreen::sceneRect(fullScreen).center().toPoint();
    QTest::mouseClick(m_scene->window(), Qt::LeftButton, {}, preview);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return m_controller->isActionButtonsHidden(); }, test::kHangMs));
    // An item with opacity 0 still takes clicks in Qt Quick, so the two buttons are also checked
    // to be disabled.
    EXPECT_EQ(find("controlBar")->opacity(), 0.0);
    EXPECT_FALSE(fullScreen->isEnabled());
    EXPECT_FALSE(find("previewModeButton")->isEnabled());
    m_scene->grab(QStringLiteral("single_image_bar_hidden"));
    QTest::mouseClick(m_scene->window(), Qt::LeftButton, {}, buttonPoint);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return !m_controller->isActionButtonsHidden(); }, test::kHangMs));
    // The click brought the bar back but did not reach the button underneath, which would have
    // turned full screen on.
    EXPECT_FALSE(m_controller->isFullScreen());

    // The controller outlives the screen here, so its idle timer flag can still be read after the
    // screen has gone.
    m_scene.reset();
    EXPECT_FALSE(m_controller->isIdleTimerDisabled()) << "the idle timer is back once the screen goes";
}

}  // namespace
}  // namespace lumo
