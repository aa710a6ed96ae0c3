// A recording's movie, made after the stop, beside a movie conversion and
// the player, in the orders a user starts them: the recording lands in the
// library whole, the conversion writes every frame of its source, and the
// player goes on playing. The recordings come from the synthetic camera
// through the capture session; every movie is decoded back.

#include "camera/SyntheticScene.h"
#include "capture/support/SessionTestSupport.h"
#include "conversion/TranscodingConversion.h"
#include "facade/LumoSpatialEngine.h"
#include "playback/SpatialPlayView.h"
#include "playback/VideoRead.h"
#include "recording/MovieBuildQueue.h"
#include "recording/MovieRecorder.h"
#include "support/MovieProbe.h"
#include "support/RawVideoMovies.h"
#include "support/StereoSourceMovies.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TemporaryDirectory.h"
#include "transcoding/conversion/ConversionHold.h"
#include "transcoding/conversion/ConversionTestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>


namespace lumo {
namespace {

using namespace std::chrono_literals;
using test::ConversionHold;
using test::waitUntil;

// Size at which the eyes are painted and identified. The full side-by-side source is 384 x 128.
constexpr int kEyeWidth = 192;
constexpr int kEyeHeight = 128;
constexpr int kSourceFrames = 30;
constexpr int kRecordedFrames = 10;

enum class Order {
    RecordStopThenConvert,  // the conversion starts right after the stop, while the movie is made
    ConvertThenRecord,      // a recording made and stopped while a long conversion runs
};

// One scenario: who starts first, what is converted into what, and whether the player runs. The
// name becomes part of the test name.
struct Case {
    const char* name;
    Order order;
    Video3DFormat source;  // full side by side or two views
    Video3DFormat target;
    bool player;  // a movie plays meanwhile
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Adds a conversion that can be held and a player view to the capture session fixture. The hold is
// what makes the overlap certain: the conversion cannot finish until the test releases it.
class RecordingBesideConversion : public test::SessionFixture, public ::testing::WithParamInterface<Case> {
protected:
    // Sources of a second, full side by side and two-view, whose eyes name
    // themselves and their frame; and a long small movie for the player.
    static void SetUpTestSuite() {
        // Made once for all cases because encoding the movies is slow work to repeat; the cases
        // only read them.
        s_sources = new test::TemporaryDirectory();
        test::SourceMovieOptions options;
        options.eyeWidth = kEyeWidth;
        options.eyeHeight = kEyeHeight;
        options.frameCount = kSourceFrames;
        // Errors are kept as text and asserted in SetUp, so each case fails with the reason
        // instead of running on a missing movie.
        s_sourceError = test::makeSourceMovie(s_sources->file("fsbs.mov"), test::StereoLayout::FullSideBySide, options);
        // The second movie is made only after the first succeeded, which keeps the first error
        // from being overwritten.
        if (s_sourceError.empty())
            s_sourceError = test::makeSourceMovie(s_sources->file("twoview.mov"), test::StereoLayout::TwoView, options);
        test::RawVideoMovieOptions played;
        played.frameRate = "10";
        played.frameCount = 900;  // a minute and a half: it plays on through any recording here
        s_playerError = test::makeRawVideoMovie(s_sources->file("played.mov"), played);
    }
    static void TearDownTestSuite() {
        delete s_sources;
        s_sources = nullptr;
    }
    void SetUp() override {
        SessionFixture::SetUp();
        // An empty text means the movie was made.
        ASSERT_EQ(s_sourceError, "");
        ASSERT_EQ(s_playerError, "");
    }
    void TearDown() override {
        // Comes first so that a conversion still held after a failed assertion can go on and end,
        // rather than wait while the fixture is taken down.
        m_hold->release();
        LumoSpatialEngine& engine = LumoSpatialEngine::shared();
        engine.stop();
        engine.clean();
        // The engine is shared by the whole process and would otherwise keep this test's view into
        // the next one.
        engine.setPlayView(nullptr);
        SessionFixture::TearDown();
    }

    // A two-view movie holds one eye per picture, 192 x 128 with a ratio of 1.5; the packed one is
    // 384 x 128 with a ratio of 3. Any format other than mvhevc gets the packed movie.
    static std::unique_ptr<VideoInfoModel> source(Video3DFormat format) {
        const bool twoView = format == Video3DFormat::mvhevc;
        const QSizeF size = twoView ? QSizeF(kEyeWidth, kEyeHeight) : QSizeF(2 * kEyeWidth, kEyeHeight);
        auto model = std::make_unique<VideoInfoModel>(
            QUuid::createUuid(), MediaSource::fileApp, std::nullopt, format, ProjectionType::flat,
            size.width() / size.height(), ResolutionType::res_original, size, VideoFPSType::fps_30, 30.0f,
            2'000'000.0f, VideoBitrateType::best, VideoCodec::h265, 1.0, QString(), VideoFileType::MOV, false,
            std::nullopt, std::nullopt, false);
        model->setAvAsset(Asset::assetWithPath(s_sources->file(twoView ? "twoview.mov" : "fsbs.mov")));
        return model;
    }
    // Leaves the size at zero and asks for the original resolution. The 16:9 ratio is not that of
    // the source; the test checks frames and eyes, not the output dimensions.
    static std::unique_ptr<VideoInfoModel> target(Video3DFormat format) {
        return std::make_unique<VideoInfoModel>(
            QUuid::createUuid(), MediaSource::photoLibrary, std::nullopt, format, ProjectionType::flat, 16.0 / 9.0,
            ResolutionType::res_original, QSizeF(0, 0), VideoFPSType::fps_30, 0.0f, 19'000'000.0f,
            VideoBitrateType::best, VideoCodec::h265, 0.0, QString(), VideoFileType::MOV, false, std::nullopt,
            std::nullopt, false);
    }

    // The models are kept in members so that they live on while the returned future is still
    // running. A second call in the same test would replace them under the first conversion.
    QFuture<std::optional<QUrl>> startConversion(const Case& c) {
        m_input = source(c.source);
        m_output = target(c.target);
        return m_conversion.transcodingVideo(*m_input, *m_output, QStringLiteral("beside"));
    }

    // Opens the engine's player on the long movie and plays it.
    void play() {
        LumoSpatialEngine& engine = LumoSpatialEngine::shared();
        engine.setPlayView(m_view);
        auto request = std::make_shared<VideoRequest>();
        request->asset = Asset::assetWithPath(s_sources->file("played.mov"));
        // Atomic because the callback may arrive on another thread. It is captured by reference,
        // so the wait below has to come before the function returns.
        std::atomic<bool> loaded{false};
        engine.loadVideoWithRequest(request, [&](std::shared_ptr<VideoRead>) { loaded = true; });
        ASSERT_TRUE(waitUntil([&] { return loaded.load(); }, std::chrono::milliseconds(test::kHangMs)));
        engine.play();
        // Taken after play(), so only later pictures count. From a serial of 5 the wait ends at 8,
        // which a single still picture could not reach.
        const uint64_t shown = m_view->frameSerial();
        ASSERT_TRUE(waitUntil([&] { return m_view->frameSerial() > shown + 2; }, std::chrono::milliseconds(test::kHangMs))) << "the player never played";
    }

    static test::TemporaryDirectory* s_sources;
    static std::string s_sourceError;
    static std::string s_playerError;
    test::TemporaryDirectory m_outputFolder;
    // Shared between the fixture and the wrapped services, so the test can release what the
    // conversion is waiting on. It and the output folder must stay declared above m_conversion,
    // whose initializer uses both.
    std::shared_ptr<ConversionHold> m_hold = std::make_shared<ConversionHold>();
    TranscodingConversion m_conversion{ConversionHold::wrap(ConversionServices::shared(), m_hold),
                                       QString::fromStdString(m_outputFolder.path().string()),
                                       [] { return QStringLiteral("LumoMaker"); }};
    std::unique_ptr<VideoInfoModel> m_input;
    std::unique_ptr<VideoInfoModel> m_output;
    std::shared_ptr<SpatialPlayView> m_view = std::make_shared<SpatialPlayView>();
};

test::TemporaryDirectory* RecordingBesideConversion::s_sources = nullptr;
std::string RecordingBesideConversion::s_sourceError;
std::string RecordingBesideConversion::s_playerError;

// The eye and frame number the source painted into `region` of a decoded picture.
test::SyntheticStereoCamera::Identity identify(const test::DecodedFrame& frame, test::Region region) {
    // Scales the region back to the painted eye size before reading it, since a half side-by-side
    // picture holds each eye squeezed to half its width.
    const auto eye = test::resampleBgra(frame.bgra, frame.width, frame.height, region, kEyeWidth, kEyeHeight);
    return test::SyntheticStereoCamera::identify(eye.data(), kEyeWidth, kEyeHeight, size_t(kEyeWidth) * 4);
}

TEST_P(RecordingBesideConversion, BothAreWholeAndThePlayerPlaysOn) {
    const Case& c = GetParam();
    auto manager = makeManager();
    ASSERT_TRUE(setup(*manager).ok());
    start(*manager);

    QFuture<std::optional<QUrl>> conversion;
    if (c.order == Order::ConvertThenRecord) {
        conversion = startConversion(c);
        // Also ends when the conversion finishes early, so that a quick failure is reported by the
        // next line instead of running into the time limit.
        ASSERT_TRUE(waitUntil([&] { return m_hold->reached() || conversion.isFinished(); }, std::chrono::milliseconds(test::kHangMs)));
        ASSERT_FALSE(conversion.isFinished()) << "the conversion ended before it ran";
    }
    if (c.player) {
        // A fatal assertion inside play() returns only from play(); this wrapper ends the test as
        // well.
        ASSERT_NO_FATAL_FAILURE(play());
    }

    // Empty until the signal arrives, which keeps "not finished yet" apart from "finished but not
    // saved".
    std::optional<bool> saved;
    // Connected before the recording starts, so the signal cannot be missed.
    QObject::connect(manager.get(), &CameraSessionManager::recordingFinished, [&](bool ok) { saved = ok; });
    bool started = false;
    manager->startRecord(QString::fromStdString(m_folder.file("recorded.MOV")), [&] { started = true; });
    ASSERT_TRUE(waitUntil([&] { return started; }));
    // The overlap under test exists only if the movie is made after the stop, so a recorder that
    // writes as it goes would make the case meaningless.
    ASSERT_TRUE(manager->movieRecorder() && manager->movieRecorder()->savesAfterStop());
    for (int i = 0; i < kRecordedFrames; ++i) {
        m_backend->emitFrames(1);
        waitUntil([] { return true; });
    }
    manager->stopRecord();
    if (c.order == Order::RecordStopThenConvert)
        conversion = startConversion(c);

    // The conversion goes on once the movie is being made (started right
    // after the stop), or once it is saved (started before the recording).
    std::optional<uint64_t> shownAtSave;
    // The condition also drives the scenario: each check may release the hold, note the player's
    // position and test for the end. It can run many times, so release() is called repeatedly and
    // must tolerate that.
    ASSERT_TRUE(waitUntil(
        [&] {
            // The second half covers a movie that was finished between two checks, when no
            // progress would be seen any more.
            const bool underWay = MovieBuildQueue::shared().progress() > 0 || saved.has_value();
            if (c.order == Order::RecordStopThenConvert ? underWay : saved.has_value())
                m_hold->release();
            // Noted once, at the first check that sees the save, as the starting point for the
            // player check further down.
            if (saved.has_value() && !shownAtSave)
                shownAtSave = m_view->frameSerial();
            return saved.has_value() && conversion.isFinished();
        },
        180s));

    // The recording: one movie in the library, both views, every frame in order.
    EXPECT_TRUE(*saved);
    const auto videos = assets(PhotoMediaType::video);
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_EQ(videos[0].mediaSubtypes, kPhotoMediaSubtypeSpatial);
    std::map<StereoView, std::vector<int>> recorded;
    for (const auto& [viewId, frames] : test::decodeAllViews(videos[0].path)) {
        for (const auto& frame : frames) {
            const auto identity =
                SyntheticScene::identify(frame.bgra.data(), frame.width, frame.height, size_t(frame.width) * 4);
            // Compares the eye painted into the picture with the view it was decoded from, so
            // exchanged views fail even when every frame is present.
            EXPECT_EQ(identity.eye, frame.eye);
            recorded[frame.eye].push_back(identity.frame);
        }
    }
    // The lists must equal 0 to 9 in order, which catches dropped, repeated and reordered frames
    // alike.
    std::vector<int> counters;
    for (int i = 0; i < kRecordedFrames; ++i)
        counters.push_back(i);
    EXPECT_EQ(recorded[StereoView::Left], counters);
    EXPECT_EQ(recorded[StereoView::Right], counters);

    // The player: still on its movie, and playing after the recording was saved.
    if (c.player) {
        const std::shared_ptr<VideoRead> reader = LumoSpatialEngine::shared().videoRead();
        EXPECT_EQ(reader->state(), VideoReadState::Playing);
        // Needs more than two new pictures since the save: with 40 noted there, the serial must
        // reach 43.
        EXPECT_TRUE(waitUntil([&] { return m_view->frameSerial() > *shownAtSave + 2; }, std::chrono::milliseconds(test::kHangMs)))
            << "the player stopped";
    }

    // The conversion: every frame of the source, in the layout asked for.
    const test::ConversionOutcome outcome = test::waitForConversion(conversion);
    // The text after the assertion is evaluated only when it fails, and then the variant holds the
    // Error, so std::get does not throw on success.
    ASSERT_TRUE(std::holds_alternative<std::optional<QUrl>>(outcome)) << std::get<Error>(outcome).description;
    const std::optional<QUrl> url = std::get<std::optional<QUrl>>(outcome);
    ASSERT_TRUE(url);
    const std::string path = url->toLocalFile().toStdString();
    const test::MovieProbe probe = test::probeMovie(path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    ASSERT_NE(probe.firstStream("video"), nullptr);
    // Thirty pictures in either layout, since a packed picture carries both eyes and a two-view
    // track pairs them.
    EXPECT_EQ(probe.firstStream("video")->frameCount, kSourceFrames);
    const auto views = test::decodeAllViews(path);
    std::map<StereoView, std::vector<int>> converted;
    if (c.target == Video3DFormat::mvhevc) {
        ASSERT_EQ(views.size(), 2u);
        for (const auto& [viewId, frames] : views) {
            for (const auto& frame : frames) {
                // In a two-view movie the whole picture is a single eye.
                const auto identity = identify(frame, {0, 0, frame.width, frame.height});
                EXPECT_EQ(identity.eye, frame.eye);
                converted[frame.eye].push_back(identity.frame);
            }
        }
    } else {
        ASSERT_EQ(views.size(), 1u);
        for (const auto& frame : views.begin()->second) {
            // A packed movie decodes to one view, so each picture is cut into its two halves and
            // adds one entry to each eye's list.
            for (const bool first : {true, false}) {
                const auto identity = identify(
                    frame, test::eyeRegion(test::StereoLayout::HalfSideBySide, frame.width, frame.height, first));
                EXPECT_EQ(identity.eye, first ? StereoView::Left : StereoView::Right);
                converted[first ? StereoView::Left : StereoView::Right].push_back(identity.frame);
            }
        }
    }
    std::vector<int> sourceFrames;
    for (int i = 0; i < kSourceFrames; ++i)
        sourceFrames.push_back(i);
    // Both eyes must show 0 to 29 in order, so a frame lost while the recording was being made
    // would be found here.
    EXPECT_EQ(converted[StereoView::Left], sourceFrames);
    EXPECT_EQ(converted[StereoView::Right], sourceFrames);

}

// The last case also goes from two views to a packed layout, so the two branches that read the
// converted movie are both used.
INSTANTIATE_TEST_SUITE_P(
    Orders, RecordingBesideConversion,
    ::testing::Values(Case{"RecordStopThenConvertToTwoViews", Order::RecordStopThenConvert, Video3DFormat::fsbs,
                           Video3DFormat::mvhevc, false},
                      Case{"ConvertToTwoViewsThenRecord", Order::ConvertThenRecord, Video3DFormat::fsbs,
                           Video3DFormat::mvhevc, false},
                      Case{"ConvertToHalfSideBySideThenRecordWhileTheMoviePlays", Order::ConvertThenRecord,
                           Video3DFormat::mvhevc, Video3DFormat::hsbs, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumo
