// The single movie screen under a display with the real engine, conversion
// entry and a photo library in a temporary folder: the player shows the
// input movie; "Transcoding" blurs the screen under the export card, then
// the movie lands in the library with "Saved To Photo Album" and a reload; a
// refused save ends in "Transcoding Failed" with the movie kept in the
// pending folder; the background cancels; a double click runs one job.

#include "single/VideoTranscodingViewModel.h"

#include "batch/ProgressHud.h"
#include "engine/playback/VideoReadTestMovie.h"
#include "facade/LumoSpatialEngine.h"
#include "saving/PhotoLibraryStorage.h"
#include "library/VideoInfoExtractor.h"
#include "photos/FixedPhotoLibraryAuthorization.h"
#include "photos/PhotoLibrary.h"
#include "player/SpatialEnginePlayerControlHandler.h"
#include "player/SpatialVideoPlayerViewModel.h"
#include "facade/VideoRequest.h"
#include "player/SpatialPlayViewRep.h"
#include "quick/QtPlaybackAudio.h"
#include "quick/SpatialPlayViewItem.h"
#include "support/DamagedMovies.h"
#include "support/MovieProbe.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TemporaryDirectory.h"
#include "system/IdleTimer.h"
#include "system/NotificationCenter.h"
#include "system/OrientationLock.h"
#include "system/SettingsStore.h"
#include "transcoding/player/PlayerTestMovies.h"
#include "transcoding/support/FrameWait.h"
#include "ui/support/QmlScreen.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>

namespace lumo {
namespace {

using test::PlayerTestMovies;

// The process's temporary folder and settings file point into one folder
// for the whole suite, so the conversions' files and the review bookkeeping
// stay out of the user's.
class VideoTranscodingViewScreenTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new test::TemporaryDirectory();
        std::filesystem::create_directories(s_folder->path() / "tmp");
        qputenv("TMPDIR", QByteArray::fromStdString(s_folder->file("tmp")));
        SettingsStore::setSharedFilePath(QString::fromStdString(s_folder->file("settings.ini")));
        QtPlaybackAudio::install();
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }

    void SetUp() override {
        const std::string movie = PlayerTestMovies::twoView();
        ASSERT_FALSE(movie.empty());
        PhotoLibrary::Options options;
        options.folder = m_folder.file("library");
        options.authorization = m_authorization;
        auto opened = PhotoLibrary::open(options);
        ASSERT_TRUE(opened.ok()) << opened.error().description;
        m_library = opened.value();
        PhotoLibraryStorage::setLibrary(m_library);
        PhotoLibraryStorage::setPendingFolder(pendingFolder());

        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(movie));
        m_input = VideoInfoExtractor::makeVideoInfo(Asset::assetWithPath(movie), url, std::nullopt);
        m_output = VideoInfoExtractor::makeVideoInfo(Asset::assetWithPath(movie), url, std::nullopt);
        ASSERT_EQ(m_input->format(), Video3DFormat::mvhevc);
        m_output->setFormat(Video3DFormat::hsbs);
        m_output->setCodec(VideoCodec::h264);

        NotificationCenter::defaultCenter().addObserver("SpatialLoadVideo", &m_context,
                                                        [this](const QVariant&) { ++m_reloads; });
        QObject::connect(&ProgressHud::shared(), &ProgressHud::changed, &m_context, [this] {
            const ProgressHud& hud = ProgressHud::shared();
            if (hud.mode() == ProgressHud::Mode::success || hud.mode() == ProgressHud::Mode::failure)
                m_messages << hud.text();
        });

        m_screen = std::make_unique<test::QmlScreen>(R"(
    id: root
    required property QtObject input
    required property QtObject output
    VideoTranscodingView {
        objectName: "screen"
        anchors.fill: parent
        inputModel: root.input
        outputModel: root.output
        isSingle: true
    }
)",
                                                     QSize(390, 844),
                                                     QVariantMap{{"input", QVariant::fromValue<QObject*>(m_input.get())},
                                                                 {"output", QVariant::fromValue<QObject*>(m_output.get())}},
                                                     "import Lumo.Transcoding");
        ASSERT_TRUE(m_screen->ok()) << m_screen->errors().toStdString();
        m_model = m_screen->window()->findChild<VideoTranscodingViewModel*>("videoTranscodingModel");
        ASSERT_NE(m_model, nullptr);
    }

    void TearDown() override {
        m_screen.reset();
        LumoSpatialEngine::shared().pause();
        PhotoLibraryStorage::setLibrary(nullptr);
        PhotoLibraryStorage::setPendingFolder({});
        OrientationLock::setMask(OrientationLock::kAll);
        EXPECT_TRUE(QDir(QString::fromStdString(s_folder->file("tmp"))).isEmpty(QDir::Files))
            << "a conversion left a file behind";
    }

    QString pendingFolder() const { return QString::fromStdString(m_folder.file("pending")); }
    static PhotoFetchOptions videos() {
        PhotoFetchOptions options;
        options.mediaType = PhotoMediaType::video;
        return options;
    }
    int64_t videosInLibrary() { return m_library->countAssets(videos()).value(); }
    // The movie is on screen: the load the render view's arrival asked for is done.
    void waitForFirstFrame() {
        SpatialPlayViewItem* render = SpatialPlayViewRep::sharedRenderItem();
        ASSERT_TRUE(QTest::qWaitFor([&] { return render && render->framesShown() > 0; }, test::kHangMs));
        m_reloadsBefore = m_reloads;
    }
    int reloadsSinceShown() const { return m_reloads - m_reloadsBefore; }
    // The line under the form, when it shows.
    QString shownReason() const {
        QQuickItem* label = m_screen->find("failureReason");
        return label && label->isVisible() ? label->property("text").toString() : QString();
    }
    bool waitForEnd(int before) {
        return QTest::qWaitFor([&] { return m_finished > before && !m_model->isTranscoding(); }, test::kHangMs);
    }
    void followJobs() {
        waitForFirstFrame();
        QObject::connect(m_model, &VideoTranscodingViewModel::transcodingFinished, &m_context,
                         [this](bool saved) {
                             ++m_finished;
                             m_saved += saved ? 1 : 0;
                         });
        QObject::connect(m_model, &VideoTranscodingViewModel::isTranscodingChanged, &m_context, [this] {
            m_started += m_model->isTranscoding() ? 1 : 0;
        });
    }

    static test::TemporaryDirectory* s_folder;
    test::TemporaryDirectory m_folder;
    std::shared_ptr<FixedPhotoLibraryAuthorization> m_authorization =
        std::make_shared<FixedPhotoLibraryAuthorization>(PhotoAuthorizationStatus::authorized);
    std::shared_ptr<PhotoLibrary> m_library;
    std::shared_ptr<VideoInfoModel> m_input;
    std::shared_ptr<VideoInfoModel> m_output;
    std::unique_ptr<test::QmlScreen> m_screen;
    VideoTranscodingViewModel* m_model = nullptr;
    QObject m_context;
    int m_reloads = 0;
    int m_reloadsBefore = 0;
    int m_finished = 0;
    int m_saved = 0;
    int m_started = 0;
    QStringList m_messages;
};

test::TemporaryDirectory* VideoTranscodingViewScreenTest::s_folder = nullptr;

TEST_F(VideoTranscodingViewScreenTest, ThePlayerShowsTheInputMovieAndTheCardAndListFollowTheModels) {
    SpatialPlayViewItem* render = SpatialPlayViewRep::sharedRenderItem();
    ASSERT_NE(render, nullptr);
    // Entering the window with no job running loads the movie.
    ASSERT_TRUE(QTest::qWaitFor([&] { return render->framesShown() > 0; }, test::kHangMs));
    ASSERT_TRUE(test::waitForFrames(m_screen->window()));
    const QImage image = m_screen->grab(QStringLiteral("transcoding_video_screen"));

    // The movie's 4:3 picture fitted into the render view shows the base view's first frame.
    const QRectF view = test::QmlScreen::sceneRect(render);
    const double height = view.height();
    const double width = height * PlayerTestMovies::kWidth / PlayerTestMovies::kHeight;
    const QRect picture(int(view.x() + (view.width() - width) / 2) + 1, int(view.y()) + 1, int(width) - 2,
                        int(height) - 2);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const auto pixels = test::regionAtSize(rgb.constBits(), size_t(rgb.bytesPerLine()), picture.x(), picture.y(),
                                           picture.width(), picture.height(), PlayerTestMovies::kWidth,
                                           PlayerTestMovies::kHeight);
    const auto seen = test::SyntheticStereoCamera::identify(pixels.data(), PlayerTestMovies::kWidth,
                                                            PlayerTestMovies::kHeight,
                                                            size_t(PlayerTestMovies::kWidth) * 4);
    EXPECT_NE(seen.eye, StereoView::Unset);
    EXPECT_EQ(seen.frame, 0);

    EXPECT_TRUE(m_screen->find("previewModeButton")->isVisible()) << "a two-view movie";
    EXPECT_EQ(m_screen->find("cardLayout")->property("text").toString(), "MV-HEVC");
    EXPECT_FALSE(m_screen->find("inputSection")->isVisible());
    EXPECT_TRUE(m_screen->find("navigationBar")->isVisible());

    // Full screen: the player alone, landscape allowed; back: portrait.
    m_model->player()->toggleFullScreen();
    EXPECT_FALSE(m_screen->find("navigationBar")->isVisible());
    EXPECT_FALSE(m_screen->find("infoCard")->isVisible());
    EXPECT_FALSE(m_screen->find("formColumn")->isVisible());
    EXPECT_EQ(OrientationLock::mask(), OrientationLock::kLandscape);
    m_model->player()->toggleFullScreen();
    EXPECT_EQ(OrientationLock::mask(), OrientationLock::kPortrait);
    EXPECT_TRUE(m_screen->find("formColumn")->isVisible());

    // The display stays awake while the screen shows.
    EXPECT_TRUE(IdleTimer::isAnyIdleTimerDisabled());
    m_screen.reset();
    EXPECT_FALSE(IdleTimer::isAnyIdleTimerDisabled());
}

TEST_F(VideoTranscodingViewScreenTest, TranscodingSavesToTheLibraryUnderTheExportCard) {
    followJobs();
    m_screen->click(m_screen->find("transcodeButton"));
    ASSERT_TRUE(m_model->isTranscoding());
    EXPECT_TRUE(m_screen->find("exportCard")->isVisible());
    EXPECT_EQ(m_screen->find("exportTitle")->property("text").toString(), "Exporting...");
    EXPECT_TRUE(m_screen->find("exportTips")->isVisible());
    EXPECT_FALSE(m_screen->find("exportCounter")->isVisible());
    EXPECT_FALSE(m_screen->find("navigationBar")->isVisible());
    EXPECT_FALSE(m_screen->find("content")->isEnabled());
    EXPECT_FALSE(m_screen->find("transcodeButton")->isEnabled());
    m_screen->grab(QStringLiteral("transcoding_video_screen_exporting"));

    ASSERT_TRUE(waitForEnd(0));
    EXPECT_EQ(m_saved, 1);
    EXPECT_EQ(m_messages, QStringList{"Saved To Photo Album"});
    EXPECT_EQ(reloadsSinceShown(), 1);
    EXPECT_FALSE(m_screen->find("exportCard")->isVisible());
    EXPECT_TRUE(m_screen->find("navigationBar")->isVisible());
    EXPECT_TRUE(m_screen->find("transcodeButton")->isEnabled());

    // The library's movie decodes as a half side-by-side H.264 picture: the
    // left eye's pattern on the left, the right eye's on the right.
    const auto patterns = test::patternOfEyes(PlayerTestMovies::twoView());
    ASSERT_EQ(patterns.size(), 2u);
    const auto assets = m_library->fetchAssets(videos()).value();
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_TRUE(QString::fromStdString(assets[0].originalFilename).endsWith("_HSBS.MOV"))
        << assets[0].originalFilename;
    const test::MovieProbe probe = test::probeMovie(assets[0].path);
    const test::StreamProbe* video = probe.firstStream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecName, "h264");
    const auto frames = test::decodeAllViews(assets[0].path);
    ASSERT_FALSE(frames.empty());
    const test::DecodedFrame& first = frames.begin()->second.at(0);
    const int half = first.width / 2;
    const auto left = test::regionAtSize(first.bgra.data(), size_t(first.width) * 4, 0, 0, half, first.height,
                                         PlayerTestMovies::kWidth, PlayerTestMovies::kHeight);
    const auto right = test::regionAtSize(first.bgra.data(), size_t(first.width) * 4, half, 0, half, first.height,
                                          PlayerTestMovies::kWidth, PlayerTestMovies::kHeight);
    const size_t row = size_t(PlayerTestMovies::kWidth) * 4;
    EXPECT_EQ(test::SyntheticStereoCamera::identify(left.data(), PlayerTestMovies::kWidth, PlayerTestMovies::kHeight,
                                                    row).eye,
              patterns.at(StereoView::Left));
    EXPECT_EQ(test::SyntheticStereoCamera::identify(right.data(), PlayerTestMovies::kWidth,
                                                    PlayerTestMovies::kHeight, row).eye,
              patterns.at(StereoView::Right));
}

TEST_F(VideoTranscodingViewScreenTest, ARefusedSaveIsReportedAsFailedAndTheMovieWaitsInThePendingFolder) {
    followJobs();
    m_authorization->setStatus(PhotoAuthorizationStatus::denied);
    m_screen->click(m_screen->find("transcodeButton"));
    ASSERT_TRUE(waitForEnd(0));
    EXPECT_EQ(m_saved, 0);
    EXPECT_EQ(m_messages, QStringList{"Transcoding Failed"});
    EXPECT_TRUE(shownReason().startsWith("The movie was converted, but the photo library did not take it"))
        << shownReason().toStdString();
    EXPECT_EQ(reloadsSinceShown(), 1);
    EXPECT_EQ(videosInLibrary(), 0);
    const QStringList pending = QDir(pendingFolder()).entryList(QDir::Files);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_TRUE(pending[0].endsWith("_HSBS.MOV")) << pending[0].toStdString();
    EXPECT_GT(test::probeMovie((QDir(pendingFolder()).filePath(pending[0])).toStdString()).streams.size(), 0u);
}

// A desktop does not suspend a minimised or hidden window: the job goes on
// and saves its movie.
TEST_F(VideoTranscodingViewScreenTest, GoingToTheBackgroundKeepsTheJobRunning) {
    followJobs();
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    bool sent = false;
    QObject::connect(m_model, &VideoTranscodingViewModel::transcodingProgressChanged, &m_context, [&] {
        if (!sent && m_model->transcodingProgress() > 0) {
            sent = true;
            emit application->applicationStateChanged(Qt::ApplicationInactive);
            emit application->applicationStateChanged(Qt::ApplicationHidden);
        }
    });
    m_screen->click(m_screen->find("transcodeButton"));
    ASSERT_TRUE(waitForEnd(0));
    EXPECT_TRUE(sent);
    EXPECT_EQ(m_saved, 1);
    EXPECT_EQ(m_messages, QStringList{"Saved To Photo Album"});
    EXPECT_EQ(videosInLibrary(), 1);
    emit application->applicationStateChanged(Qt::ApplicationActive);
}

TEST_F(VideoTranscodingViewScreenTest, ADoubleClickRunsOneJob) {
    followJobs();
    QQuickItem* button = m_screen->find("transcodeButton");
    const QPoint centre = test::QmlScreen::sceneRect(button).center().toPoint();
    QTest::mouseDClick(m_screen->window(), Qt::LeftButton, {}, centre);
    QTest::mouseClick(m_screen->window(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(waitForEnd(0));
    ASSERT_TRUE(test::waitForFrames(m_screen->window()));
    EXPECT_EQ(m_started, 1);
    EXPECT_EQ(m_finished, 1);
    EXPECT_EQ(videosInLibrary(), 1);
}

TEST_F(VideoTranscodingViewScreenTest, TheCardsCancelStopsTheJob) {
    followJobs();
    bool cancelled = false;
    QObject::connect(m_model, &VideoTranscodingViewModel::transcodingProgressChanged, &m_context, [&] {
        if (!cancelled && m_model->transcodingProgress() > 0) {
            cancelled = true;
            m_screen->click(m_screen->find("exportCancel"));
        }
    });
    m_screen->click(m_screen->find("transcodeButton"));
    ASSERT_TRUE(waitForEnd(0));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(m_messages, QStringList{"Transcoding Failed"});
    // A cancel is no failure: the line under the form says what happened.
    EXPECT_EQ(shownReason(), QString::fromLatin1(VideoTranscodingViewModel::kCancelledText));
    EXPECT_TRUE(m_model->wasCancelled());
    EXPECT_EQ(reloadsSinceShown(), 1);
    EXPECT_EQ(videosInLibrary(), 0);

    // The next job starts with the line gone.
    m_screen->click(m_screen->find("transcodeButton"));
    EXPECT_TRUE(shownReason().isEmpty());
    ASSERT_TRUE(waitForEnd(1));
    EXPECT_EQ(m_saved, 1);
    EXPECT_TRUE(shownReason().isEmpty());
}

// A movie the library could not open: the screen still comes up with an empty
// player, and its job fails without leaving anything behind.
TEST_F(VideoTranscodingViewScreenTest, AnInputWithoutAMovieShowsAnEmptyPlayerAndFails) {
    auto input = std::make_unique<VideoInfoModel>(
        QUuid::createUuid(), MediaSource::fileApp, std::nullopt, Video3DFormat::hsbs, ProjectionType::flat, 16.0 / 9.0,
        ResolutionType::res_original, QSizeF(0, 0), VideoFPSType::fps_30, 0.0f, 0.0f, VideoBitrateType::best,
        VideoCodec::h265, 0.0, QString(), VideoFileType::MOV, false, std::nullopt, std::nullopt, false);
    m_screen->find("screen")->setProperty("inputModel", QVariant::fromValue<QObject*>(input.get()));
    ASSERT_EQ(m_model->inputVideoTranscodingModel(), input.get());
    EXPECT_FALSE(m_screen->find("previewModeButton")->isVisible());
    EXPECT_EQ(m_screen->find("cardName")->property("text").toString(), "Unknown");
    EXPECT_TRUE(m_screen->find("inputSection")->isVisible());

    int finished = 0;
    QObject::connect(m_model, &VideoTranscodingViewModel::transcodingFinished, &m_context, [&] { ++finished; });
    m_screen->click(m_screen->find("transcodeButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, test::kHangMs));
    EXPECT_EQ(m_messages, QStringList{"Transcoding Failed"});
    EXPECT_EQ(shownReason(), QString::fromLatin1(VideoTranscodingViewModel::kNothingToReadText));
    EXPECT_FALSE(m_model->isTranscoding());
    EXPECT_EQ(videosInLibrary(), 0);
    m_screen.reset();  // before the model it shows goes
}

// A movie cut short (its index whole, its samples stopping early): the
// player says once, over its picture, that the movie cannot be played, and
// writes one console line for it instead of one at every frame; its
// conversion fails with the reason under the form.
TEST_F(VideoTranscodingViewScreenTest, ACutShortMovieIsSaidOnceInThePlayerAndItsFailureUnderTheForm) {
    waitForFirstFrame();
    const std::string cut = m_folder.file("cut.mov");
    ASSERT_EQ(test::writeMovieCutShort(cut), "");
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(cut));
    std::shared_ptr<VideoInfoModel> input = VideoInfoExtractor::makeVideoInfo(Asset::assetWithPath(cut), url, std::nullopt);
    // A load has settled once the player has taken its reader: what the
    // player says after that is about this load, not the one before.
    auto settledLoads = std::make_shared<std::atomic<int>>(0);
    m_model->player()->setLoader([settledLoads](std::shared_ptr<VideoRequest> request,
                                                SpatialVideoPlayerViewModel::LoadCompletion completion) {
        LumoSpatialEngine::shared().loadVideoWithRequest(
            std::move(request), [settledLoads, completion = std::move(completion)](std::shared_ptr<VideoRead> reader) {
                if (completion)
                    completion(std::move(reader));
                // The player takes the reader two hops down the GUI thread's
                // queue: this count comes two hops down too, after it.
                const auto later = [](std::function<void()> work) {
                    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
                };
                later([later, settledLoads] { later([settledLoads] { ++*settledLoads; }); });
            });
    });
    const auto playerError = [&] {
        QQuickItem* text = m_screen->find("playerError");
        return text && text->isVisible() ? text->property("text").toString() : QString();
    };

    testing::internal::CaptureStderr();
    m_screen->find("screen")->setProperty("inputModel", QVariant::fromValue<QObject*>(input.get()));
    NotificationCenter::defaultCenter().post("SpatialLoadVideo");
    const bool said = QTest::qWaitFor([&] { return *settledLoads >= 1 && !playerError().isEmpty(); }, test::kHangMs);

    // The job: it fails, says why, and its end reloads the player, which
    // meets the same failure once more.
    int finished = 0;
    QObject::connect(m_model, &VideoTranscodingViewModel::transcodingFinished, &m_context, [&] { ++finished; });
    const int loadsBefore = *settledLoads;
    if (said)
        m_screen->click(m_screen->find("transcodeButton"));
    const bool ended = said && QTest::qWaitFor([&] { return finished == 1 && !m_model->isTranscoding(); }, test::kHangMs);
    const bool saidAgain =
        ended && QTest::qWaitFor([&] { return *settledLoads > loadsBefore && !playerError().isEmpty(); }, test::kHangMs);
    const std::string log = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(said) << "the player says nothing; log: " << log.substr(0, 2000);
    EXPECT_TRUE(playerError().startsWith("This movie cannot be played")) << playerError().toStdString();
    ASSERT_TRUE(ended);
    EXPECT_EQ(m_messages, QStringList{"Transcoding Failed"});
    EXPECT_FALSE(shownReason().isEmpty());
    EXPECT_NE(shownReason(), QString::fromLatin1(VideoTranscodingViewModel::kCancelledText));
    EXPECT_FALSE(m_model->wasCancelled());
    EXPECT_EQ(videosInLibrary(), 0);
    ASSERT_TRUE(saidAgain);
    // A load meets the cut when its reader starts or while it reads, which
    // of the two depending on how far the reader got: one line either way.
    size_t lines = 0;
    for (const char* said : {"reader error:", "Error creating asset reader:"})
        for (size_t at = log.find(said); at != std::string::npos; at = log.find(said, at + 1))
            ++lines;
    EXPECT_EQ(lines, 2u) << "one line for each load that met the cut; log: " << log.substr(0, 2000);
    m_screen.reset();  // before the model it shows goes
}

}  // namespace
}  // namespace lumo
