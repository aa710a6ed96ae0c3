// The stereo video player on screen under a display, on real movies: the
// preview-mode button's requests and what each mode puts in each half of the
// picture, the buttons a plain movie gets, the load triggers (window entry
// with and without checkState, the reload notification, the return to the
// active state), seeking to a frame, the scrubber's arrow keys, taps, and the
// hidden control bar.

#include "player/SpatialEnginePlayerControlHandler.h"
#include "player/SpatialPlayViewRep.h"
#include "player/SpatialVideoPlayerViewModel.h"

#include "engine/playback/VideoReadTestMovie.h"
#include "facade/LumoSpatialEngine.h"
#include "facade/VideoRequest.h"
#include "playback/VideoRead.h"
#include "quick/QtPlaybackAudio.h"
#include "quick/SpatialPlayViewItem.h"
#include "support/SyntheticStereoCamera.h"
#include "dispatch/MainQueue.h"
#include "system/MainThread.h"
#include "system/NotificationCenter.h"
#include "transcoding/player/PlayerTestMovies.h"
#include "transcoding/support/FrameWait.h"
#include "video/VideoInfoModel.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTest>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

Q_IMPORT_QML_PLUGIN(Lumo_TranscodingPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_EnginePlugin)
Q_IMPORT_QML_PLUGIN(Lumo_UIPlugin)

namespace {

using namespace lumo;
using test::PlayerTestMovies;

constexpr int kPlayerWidth = 640;
constexpr int kPlayerHeight = 360;

// The requests a player sends, each passed on to the engine.
struct RecordedLoads {
    struct Load {
        int64_t code;
        bool inverse;
        bool operator==(const Load&) const = default;
    };

    // Records the requests of `model`, which plays the movie at `path`.
    void attach(SpatialVideoPlayerViewModel& model, const std::string& path) {
        attach(model);
        model.setAvAssetPath(QString::fromStdString(path));
    }
    void attach(SpatialVideoPlayerViewModel& model) {
        model.setLoader([this](std::shared_ptr<VideoRequest> request,
                               SpatialVideoPlayerViewModel::LoadCompletion completion) {
            loads.push_back({request->HSBSCode, request->inverse});
            LumoSpatialEngine::shared().loadVideoWithRequest(
                std::move(request), [this, completion](std::shared_ptr<VideoRead> reader) {
                    completion(std::move(reader));
                    ++finished;
                });
        });
    }
    // Waits until every load sent has finished on the engine.
    bool settle() {
        return QTest::qWaitFor([&] { return finished.load() == int(loads.size()); }, test::kHangMs);
    }
    // Loads the movie of `model` and waits until the engine has it.
    bool load(SpatialVideoPlayerViewModel& model) {
        model.loadVideo();
        return settle();
    }

    std::vector<Load> loads;  // GUI thread
    std::atomic<int> finished{0};
};

std::ostream& operator<<(std::ostream& out, const RecordedLoads::Load& load) {
    return out << "(" << load.code << ", " << (load.inverse ? "swap" : "no swap") << ")";
}

// A window with one player, or two side by side.
class PlayerScene {
public:
    PlayerScene(SpatialVideoPlayerViewModel* first, SpatialVideoPlayerViewModel* second = nullptr) {
        const QByteArray source = R"(
import QtQuick
import Lumo.Transcoding
Window {
    width: 640; height: )" + QByteArray::number(second ? kPlayerHeight * 2 : kPlayerHeight) + R"(
    color: "#202020"
    required property SpatialVideoPlayerViewModel first
    property SpatialVideoPlayerViewModel second: null
    SpatialVideoPlayerView { objectName: "firstPlayer"; width: 640; height: 360; model: first }
    Loader {
        y: 360; width: 640; height: 360
        active: second !== null
        sourceComponent: SpatialVideoPlayerView { objectName: "secondPlayer"; model: second }
    }
}
)";
        m_component = std::make_unique<QQmlComponent>(&m_engine);
        m_component->setData(source, QUrl(QStringLiteral("qrc:/lumo-test/Player.qml")));
        if (!m_component->isReady()) {
            m_errors = m_component->errorString();
            return;
        }
        QVariantMap properties{{"first", QVariant::fromValue(first)}};
        if (second)
            properties.insert("second", QVariant::fromValue(second));
        m_window.reset(qobject_cast<QQuickWindow*>(m_component->createWithInitialProperties(properties)));
        if (!m_window) {
            m_errors = m_component->errorString();
            return;
        }
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get(), test::kHangMs))
            m_errors = "the window was not exposed";
    }

    bool ok() const { return m_window && m_errors.isEmpty(); }
    std::string errors() const { return m_errors.toStdString(); }
    QQuickWindow* window() const { return m_window.get(); }

    // The first item of that object name in the item tree, or nullptr.
    QQuickItem* find(const QString& name) const { return findIn(m_window->contentItem(), name); }
    QPoint centreOf(const QQuickItem* item) const {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    void click(const QQuickItem* item) { QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centreOf(item)); }
    // The window holds the display's keyboard (the test runs alone: a window
    // of a test beside it would take it).
    bool activate() {
        m_window->requestActivate();
        return QTest::qWaitForWindowActive(m_window.get(), test::kHangMs);
    }
    QImage grab() {
        QCoreApplication::processEvents();
        return m_window->grabWindow().convertToFormat(QImage::Format_RGB32);
    }

private:
    static QQuickItem* findIn(QQuickItem* item, const QString& name) {
        if (item->objectName() == name)
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = findIn(child, name))
                return found;
        return nullptr;
    }

    QQmlEngine m_engine;
    std::unique_ptr<QQmlComponent> m_component;
    std::unique_ptr<QQuickWindow> m_window;
    QString m_errors;
};

test::SyntheticStereoCamera::Identity identifyIn(const QImage& image, QRect region) {
    const int width = PlayerTestMovies::kWidth;
    const int height = PlayerTestMovies::kHeight;
    const auto pixels = test::regionAtSize(image.constBits(), size_t(image.bytesPerLine()), region.x(), region.y(),
                                           region.width(), region.height(), width, height);
    return test::SyntheticStereoCamera::identify(pixels.data(), width, height, size_t(width) * 4);
}

SpatialPlayViewItem* renderItem() {
    return SpatialPlayViewRep::sharedRenderItem();
}

// Waits for the render item to draw a frame newer than the one counted in `before`.
bool waitForNewFrame(int before) {
    return QTest::qWaitFor([&] { return renderItem()->framesShown() > before; }, test::kHangMs);
}

class SpatialVideoPlayerViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QtPlaybackAudio::install(); }
    void TearDown() override {
        LumoSpatialEngine::shared().pause();
        QTest::qWait(20);
    }
};

TEST_F(SpatialVideoPlayerViewTest, ModePressesCycleTheRequestsAndPlaceTheEyes) {
    const std::string path = PlayerTestMovies::twoView();
    ASSERT_FALSE(path.empty());
    const auto patterns = test::patternOfEyes(path);
    ASSERT_EQ(patterns.size(), 2u);
    const StereoView leftEye = patterns.at(StereoView::Left);
    const StereoView rightEye = patterns.at(StereoView::Right);
    // One view alone is the movie's base view (view 0), whichever eye it is.
    StereoView baseView = StereoView::Unset;
    for (const auto& [viewId, frames] : test::decodeAllViews(path))
        if (viewId == 0 && !frames.empty())
            baseView = test::SyntheticStereoCamera::identify(frames[0].bgra.data(), frames[0].width,
                                                             frames[0].height, size_t(frames[0].width) * 4)
                           .eye;
    ASSERT_NE(baseView, StereoView::Unset);

    SpatialVideoPlayerViewModel model;
    RecordedLoads recorded;
    recorded.attach(model, path);
    model.setIsSpatialVideo(true);
    PlayerScene scene(&model);
    ASSERT_TRUE(scene.ok()) << scene.errors();
    EXPECT_TRUE(recorded.loads.empty()) << "no checkState: entering the window loads nothing";
    model.setIsControlVisible(false);  // the bar would cover part of a single view

    // The pair of a 320x240 movie fills the 640-point width, centred in 360 points.
    const QRect leftHalf(0, 60, 320, 240);
    const QRect rightHalf(320, 60, 320, 240);
    const QRect single(80, 0, 480, 360);
    // Which eye's picture each mode shows where.
    const struct {
        PreviewMode mode;
        RecordedLoads::Load request;
        std::vector<std::pair<QRect, StereoView>> shown;
    } presses[] = {
        {PreviewMode::crossEyed, {2, false}, {{leftHalf, leftEye}, {rightHalf, rightEye}}},
        {PreviewMode::parallelEyed, {2, true}, {{leftHalf, rightEye}, {rightHalf, leftEye}}},
        {PreviewMode::normal, {0, false}, {{single, baseView}}},
    };
    QQuickItem* button = scene.find("previewModeButton");
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isVisible());
    for (const auto& press : presses) {
        SCOPED_TRACE(int(press.mode));
        const int before = renderItem()->framesShown();
        model.setIsControlVisible(true);
        scene.click(button);
        model.setIsControlVisible(false);
        EXPECT_EQ(model.previewMode(), press.mode);
        ASSERT_FALSE(recorded.loads.empty());
        EXPECT_EQ(recorded.loads.back(), press.request);
        ASSERT_TRUE(recorded.settle());
        ASSERT_TRUE(waitForNewFrame(before));
        ASSERT_TRUE(test::waitForFrames(scene.window()));
        const QImage image = scene.grab();
        for (const auto& [region, eye] : press.shown) {
            const auto seen = identifyIn(image, region);
            EXPECT_EQ(seen.eye, eye) << "in the region at x " << region.x();
            EXPECT_EQ(seen.frame, 0);
        }
    }
    EXPECT_EQ(recorded.loads.size(), 3u);
}

TEST_F(SpatialVideoPlayerViewTest, APlainMovieGetsOnlyTheFullScreenButtonAndTheFirstView) {
    for (const std::string& path : {PlayerTestMovies::plain(), PlayerTestMovies::packed()}) {
        ASSERT_FALSE(path.empty());
        SCOPED_TRACE(path);
        SpatialVideoPlayerViewModel model;
        RecordedLoads recorded;
        recorded.attach(model, path);
        PlayerScene scene(&model);
        ASSERT_TRUE(scene.ok()) << scene.errors();
        EXPECT_FALSE(scene.find("previewModeButton")->isVisible());
        QQuickItem* fullScreen = scene.find("fullScreenButton");
        ASSERT_TRUE(fullScreen->isVisible());
        EXPECT_GT(fullScreen->width(), 0);
        // Nothing loaded yet: no length, no scrubber, both times zero.
        EXPECT_EQ(scene.find("scrubber"), nullptr);
        EXPECT_EQ(scene.find("positionLabel")->property("text").toString(), QStringLiteral("00:00"));
        EXPECT_EQ(scene.find("lengthLabel")->property("text").toString(), QStringLiteral("00:00"));

        model.loadVideo();
        EXPECT_EQ(recorded.loads, (std::vector<RecordedLoads::Load>{{0, false}}));
        ASSERT_TRUE(recorded.settle());
        scene.click(fullScreen);
        EXPECT_TRUE(model.isFullScreen());
        EXPECT_EQ(scene.find("fullScreenSymbol")->property("drawnName").toString(),
                  QStringLiteral("arrow.up.right.and.arrow.down.left"));
    }
}

TEST_F(SpatialVideoPlayerViewTest, EnteringAWindowLoadsOnlyWhenCheckStateAllows) {
    const std::string path = PlayerTestMovies::twoView();
    ASSERT_FALSE(path.empty());
    SpatialVideoPlayerViewModel model;
    RecordedLoads recorded;
    recorded.attach(model, path);
    bool exporting = true;
    model.setCheckState([&] { return !exporting; });
    PlayerScene scene(&model);
    ASSERT_TRUE(scene.ok()) << scene.errors();
    auto* rep = qobject_cast<SpatialPlayViewRep*>(scene.find("renderView"));
    ASSERT_TRUE(rep);
    ASSERT_TRUE(rep->holdsRenderItem());
    auto reenter = [&] {
        renderItem()->setParentItem(nullptr);
        renderItem()->setParentItem(rep);
        QCoreApplication::processEvents();
    };
    EXPECT_TRUE(recorded.loads.empty()) << "an export is running";
    reenter();
    EXPECT_TRUE(recorded.loads.empty()) << "an export is running";

    exporting = false;
    reenter();
    EXPECT_EQ(recorded.loads.size(), 1u);
    renderItem()->setParentItem(nullptr);
    EXPECT_EQ(recorded.loads.size(), 1u) << "leaving the window loads nothing";
    renderItem()->setParentItem(rep);
    EXPECT_EQ(recorded.loads.size(), 2u) << "entering again loads again";
    ASSERT_TRUE(recorded.settle());
    SpatialEnginePlayerControlHandler* handler = model.playbackControlHandler();
    ASSERT_TRUE(QTest::qWaitFor([&] { return handler->totalDuration() > 0; }, test::kHangMs)) << "the reader reached the handler";
    EXPECT_NEAR(handler->totalDuration(), 1.0, 1e-6);
}

TEST_F(SpatialVideoPlayerViewTest, OnePostReloadsEveryPlayerAndTheReturnToActiveReloadsOnce) {
    const std::string path = PlayerTestMovies::twoView();
    ASSERT_FALSE(path.empty());
    SpatialVideoPlayerViewModel first;
    SpatialVideoPlayerViewModel second;
    RecordedLoads firstLoads;
    RecordedLoads secondLoads;
    firstLoads.attach(first);
    secondLoads.attach(second);
    first.setAvAssetPath(QString::fromStdString(path));
    second.setAvAssetPath(QString::fromStdString(path));
    second.setPreviewMode(PreviewMode::parallelEyed);
    PlayerScene scene(&first, &second);
    ASSERT_TRUE(scene.ok()) << scene.errors();
    ASSERT_TRUE(test::waitForFrames(scene.window()));
    const size_t firstBefore = firstLoads.loads.size();
    const size_t secondBefore = secondLoads.loads.size();

    NotificationCenter::defaultCenter().post(QStringLiteral("SpatialLoadVideo"));
    EXPECT_EQ(firstLoads.loads.size(), firstBefore + 1);
    EXPECT_EQ(secondLoads.loads.size(), secondBefore + 1);
    EXPECT_EQ(secondLoads.loads.back(), (RecordedLoads::Load{2, true})) << "each player asks for its own mode";

    // The application goes to the background and comes back.
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    emit application->applicationStateChanged(Qt::ApplicationInactive);
    emit application->applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_EQ(firstLoads.loads.size(), firstBefore + 1) << "leaving the active state loads nothing";
    emit application->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(firstLoads.loads.size(), firstBefore + 2);
    EXPECT_EQ(secondLoads.loads.size(), secondBefore + 2);
    // Only inactive for a moment (a system sheet), then active again: a reload too.
    emit application->applicationStateChanged(Qt::ApplicationInactive);
    emit application->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(firstLoads.loads.size(), firstBefore + 3);
    EXPECT_EQ(secondLoads.loads.size(), secondBefore + 3);
    ASSERT_TRUE(firstLoads.settle());
    ASSERT_TRUE(secondLoads.settle());
}

TEST_F(SpatialVideoPlayerViewTest, ASeekShowsTheFrameOfThatTime) {
    const std::string path = PlayerTestMovies::twoView();
    ASSERT_FALSE(path.empty());
    SpatialVideoPlayerViewModel model;
    RecordedLoads recorded;
    recorded.attach(model, path);
    model.setPreviewMode(PreviewMode::crossEyed);
    PlayerScene scene(&model);
    ASSERT_TRUE(scene.ok()) << scene.errors();
    ASSERT_TRUE(recorded.load(model));
    SpatialEnginePlayerControlHandler* handler = model.playbackControlHandler();
    ASSERT_TRUE(QTest::qWaitFor([&] { return handler->totalDuration() > 0; }, test::kHangMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.find("scrubber") != nullptr; }, test::kHangMs))
        << "a movie of positive length gets the scrubber";
    EXPECT_EQ(scene.find("lengthLabel")->property("text").toString(), QStringLiteral("00:01"));

    for (int frame : {10, 23, 4}) {
        SCOPED_TRACE(frame);
        const int before = renderItem()->framesShown();
        handler->seek(double(frame) / PlayerTestMovies::kFramesPerSecond);
        ASSERT_TRUE(waitForNewFrame(before));
        // A frame the timer drew before the seek may come first; a burst of
        // seeks ends on the last one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return identifyIn(scene.grab(), QRect(0, 60, 320, 240)).frame == frame; },
                                    test::kHangMs));
        const QImage image = scene.grab();
        EXPECT_EQ(identifyIn(image, QRect(0, 60, 320, 240)).frame, frame);
        EXPECT_EQ(identifyIn(image, QRect(320, 60, 320, 240)).frame, frame);
    }

    // Pressing the middle of the scrubber while playing: paused there.
    handler->togglePlayPause();
    ASSERT_TRUE(handler->isPlaying());
    QQuickItem* scrubber = scene.find("scrubber");
    const int before = renderItem()->framesShown();
    scene.click(scrubber);
    EXPECT_FALSE(handler->isPlaying());
    EXPECT_NEAR(handler->seekPosition(), 0.5, 0.01);
    ASSERT_TRUE(waitForNewFrame(before));
    // A frame the timer drew just before the press may come first; the
    // sought one follows once the seek has run on the engine's queue.
    int shown = -1;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            shown = identifyIn(scene.grab(), QRect(0, 60, 320, 240)).frame;
            return std::abs(shown - 15) <= 1;
        },
        test::kHangMs))
        << "frame " << shown << " shown";
    QTest::qWait(200);
    EXPECT_NE(LumoSpatialEngine::shared().videoRead()->state(), VideoReadState::Playing);
    const QImage image = scene.grab();
    EXPECT_NEAR(identifyIn(image, QRect(0, 60, 320, 240)).frame, 15, 1) << "and it stays";
    EXPECT_EQ(scene.find("positionLabel")->property("text").toString(), QStringLiteral("00:00"));
}

// The scrubber from the keyboard: Tab reaches it, and each arrow moves the
// position by a step that shows (a tenth of this one-second movie), forward
// and back, never past either end. A click still lands where it is pressed,
// not on a step of the arrows.
TEST_F(SpatialVideoPlayerViewTest, TheArrowKeysMoveTheScrubberByAStepThatShows) {
    const std::string path = PlayerTestMovies::twoView();
    ASSERT_FALSE(path.empty());
    SpatialVideoPlayerViewModel model;
    RecordedLoads recorded;
    recorded.attach(model, path);
    PlayerScene scene(&model);
    ASSERT_TRUE(scene.ok()) << scene.errors();
    const int before = renderItem()->framesShown();
    ASSERT_TRUE(recorded.load(model));
    ASSERT_TRUE(waitForNewFrame(before));
    // The window given the keyboard turns the application active, which
    // loads the movie again: that load's first frame, and the time it
    // reports, come before any key, so that no report overtakes a key's seek.
    const size_t loads = recorded.loads.size();
    const int shown = renderItem()->framesShown();
    ASSERT_TRUE(scene.activate()) << "the window never holds the keyboard";
    ASSERT_TRUE(recorded.settle());
    if (recorded.loads.size() > loads)
        ASSERT_TRUE(waitForNewFrame(shown));
    ASSERT_TRUE(test::waitForFrames(scene.window()));
    SpatialEnginePlayerControlHandler* handler = model.playbackControlHandler();
    ASSERT_TRUE(QTest::qWaitFor([&] { return handler->totalDuration() > 0; }, test::kHangMs));
    QQuickItem* scrubber = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (scrubber = scene.find("scrubber")) != nullptr; }, test::kHangMs));
    for (int presses = 0; presses < 10 && !scrubber->hasActiveFocus(); ++presses)
        QTest::keyClick(scene.window(), Qt::Key_Tab);
    ASSERT_TRUE(scrubber->hasActiveFocus()) << "Tab never reaches the scrubber";
    ASSERT_EQ(handler->seekPosition(), 0);

    const struct {
        Qt::Key key;
        double seconds;
    } presses[] = {
        {Qt::Key_Right, 0.1}, {Qt::Key_Right, 0.2}, {Qt::Key_Left, 0.1}, {Qt::Key_Left, 0}, {Qt::Key_Left, 0},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(std::unique_ptr<char[]>(QTest::toString(press.key)).get());
        QTest::keyClick(scene.window(), press.key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(handler->seekPosition() - press.seconds) < 1e-6; },
                                    test::kHangMs))
            << "at " << handler->seekPosition() << " s, not " << press.seconds;
    }
    for (int press = 0; press < 12; ++press)
        QTest::keyClick(scene.window(), Qt::Key_Right);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(handler->seekPosition() - 1.0) < 1e-6; }, test::kHangMs))
        << "at " << handler->seekPosition() << " s, not at the end";

    // 37 hundredths along the track, between its thin handle's half widths.
    const qreal handle = scrubber->property("handle").value<QQuickItem*>()->width();
    const QPointF at(handle / 2 + 0.37 * (scrubber->width() - handle), scrubber->height() / 2);
    QTest::mouseClick(scene.window(), Qt::LeftButton, {}, scrubber->mapToScene(at).toPoint());
    EXPECT_NEAR(handler->seekPosition(), 0.37, 0.005);
}

// Every time the reader has told so far has reached the handler: a mark
// sent the same way (through the main queue, then the GUI thread) arrives.
bool timesTold() {
    auto arrived = std::make_shared<std::atomic<bool>>(false);
    MainQueue::shared().async([arrived] { MainThread::post([arrived] { *arrived = true; }); });
    return QTest::qWaitFor([&] { return arrived->load(); }, test::kHangMs);
}

// What loads the movie again while it stands half-way.
struct Reload {
    const char* name;
    std::function<void(SpatialVideoPlayerViewModel&)> load;
};

// The same movie loaded again stays where it stood: the position and the
// picture (a reload shows the first frame, and said its time, which put the
// scrubber back to the start, as the window turning active again did on
// entering full screen). Another movie starts at its beginning.
TEST_F(SpatialVideoPlayerViewTest, ALoadOfTheSameMovieKeepsItsPlaceAndAnotherStartsAtTheBeginning) {
    const std::string path = PlayerTestMovies::twoView();
    const std::string other = PlayerTestMovies::plain();
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(other.empty());
    const Reload reloads[] = {
        {"the return to the active state",
         [](SpatialVideoPlayerViewModel&) {
             auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
             emit application->applicationStateChanged(Qt::ApplicationInactive);
             emit application->applicationStateChanged(Qt::ApplicationActive);
         }},
        {"the reload notification",
         [](SpatialVideoPlayerViewModel&) { NotificationCenter::defaultCenter().post(QStringLiteral("SpatialLoadVideo")); }},
        {"a new preview mode", [](SpatialVideoPlayerViewModel& model) { model.cyclePreviewMode(); }},
    };
    SpatialVideoPlayerViewModel model;
    RecordedLoads recorded;
    recorded.attach(model, path);
    model.setIsControlVisible(false);
    PlayerScene scene(&model);
    ASSERT_TRUE(scene.ok()) << scene.errors();
    ASSERT_TRUE(recorded.load(model));
    SpatialEnginePlayerControlHandler* handler = model.playbackControlHandler();
    ASSERT_TRUE(QTest::qWaitFor([&] { return handler->totalDuration() > 0; }, test::kHangMs));
    // The first view, or the left half of a pair, fitted into the player.
    const auto frameShown = [&] {
        const QRect region = model.previewMode() == PreviewMode::normal ? QRect(80, 0, 480, 360) : QRect(0, 60, 320, 240);
        return identifyIn(scene.grab(), region).frame;
    };

    int frame = 9;
    for (const Reload& reload : reloads) {
        SCOPED_TRACE(reload.name);
        frame += 3;
        const double place = double(frame) / PlayerTestMovies::kFramesPerSecond;
        handler->seek(place);
        ASSERT_TRUE(QTest::qWaitFor([&] { return frameShown() == frame; }, test::kHangMs)) << "frame " << frameShown();
        const size_t loads = recorded.loads.size();
        const int before = renderItem()->framesShown();
        reload.load(model);
        ASSERT_GT(recorded.loads.size(), loads);
        ASSERT_TRUE(recorded.settle());
        ASSERT_TRUE(waitForNewFrame(before)) << "the load drew nothing";
        ASSERT_TRUE(timesTold());
        EXPECT_TRUE(QTest::qWaitFor([&] { return frameShown() == frame; }, test::kHangMs)) << "frame " << frameShown();
        EXPECT_NEAR(handler->seekPosition(), place, 1e-9);
        EXPECT_EQ(LumoSpatialEngine::shared().videoRead()->state(), VideoReadState::Loaded);
    }

    // Another movie: from its beginning, its first frame's time said.
    model.setAvAssetPath(QString::fromStdString(other));
    const int before = renderItem()->framesShown();
    ASSERT_TRUE(recorded.load(model));
    ASSERT_TRUE(waitForNewFrame(before));
    ASSERT_TRUE(timesTold());
    EXPECT_TRUE(QTest::qWaitFor([&] { return handler->seekPosition() == 0; }, test::kHangMs))
        << "at " << handler->seekPosition();
}

TEST_F(SpatialVideoPlayerViewTest, NonFiniteTimesShowNoScrubberAndGuardedLabels) {
    SpatialVideoPlayerViewModel model;
    PlayerScene scene(&model);
    ASSERT_TRUE(scene.ok()) << scene.errors();
    SpatialEnginePlayerControlHandler* handler = model.playbackControlHandler();
    // A reader that never loaded a movie has no valid length.
    auto reader = std::make_shared<VideoRead>();
    handler->setReader(reader);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::isnan(handler->totalDuration()); }, test::kHangMs));
    ASSERT_TRUE(test::waitForFrames(scene.window()));
    EXPECT_EQ(scene.find("scrubber"), nullptr) << "a length that is not a number counts as none";
    EXPECT_EQ(scene.find("lengthLabel")->property("text").toString(), QStringLiteral("00:00"));

    const struct {
        double position;
        const char* text;
    } positions[] = {
        {std::numeric_limits<double>::quiet_NaN(), "00:00"},
        {-std::numeric_limits<double>::infinity(), "00:00"},
        {std::numeric_limits<double>::infinity(), "--:--"},
        {65, "01:05"},
    };
    for (const auto& p : positions) {
        reader->timeCallback()(p.position);
        EXPECT_EQ(scene.find("positionLabel")->property("text").toString().toStdString(), p.text);
    }
    EXPECT_EQ(scene.find("scrubber"), nullptr);
    scene.grab();  // draws without complaint
}

TEST_F(SpatialVideoPlayerViewTest, APlayerGoneBeforeItsLoadOrWindowHookIgnoresThem) {
    const std::string path = PlayerTestMovies::twoView();
    ASSERT_FALSE(path.empty());
    SpatialVideoPlayerViewModel survivor;
    RecordedLoads survivorLoads;
    survivorLoads.attach(survivor);
    {
        auto gone = std::make_unique<SpatialVideoPlayerViewModel>();
        gone->setAvAssetPath(QString::fromStdString(path));
        gone->setCheckState([] { return true; });
        {
            PlayerScene scene(gone.get());
            ASSERT_TRUE(scene.ok()) << scene.errors();
        }
        gone->loadVideo();
        gone.reset();  // before the engine answers; the render view's hook still names it
    }
    LumoSpatialEngine::shared().dataQueue().sync([] {});
    QTest::qWait(50);
    survivorLoads.settle();
    const size_t before = survivorLoads.loads.size();

    // The render view enters another window, with no player to hook it anew.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Lumo.Transcoding\n"
                      "Window { width: 320; height: 180; visible: true; SpatialPlayViewRep { anchors.fill: parent } }",
                      QUrl());
    std::unique_ptr<QObject> window(component.create());
    ASSERT_TRUE(window) << component.errorString().toStdString();
    ASSERT_TRUE(SpatialPlayViewRep::sharedRenderItem()->window());
    QTest::qWait(50);
    EXPECT_EQ(survivorLoads.loads.size(), before) << "nothing was posted for the player that is gone";
}

TEST_F(SpatialVideoPlayerViewTest, TapsToggleFullScreenOrTheBarAndAHiddenBarTakesNoClicks) {
    const std::string path = PlayerTestMovies::twoView();
    ASSERT_FALSE(path.empty());
    SpatialVideoPlayerViewModel model;
    RecordedLoads recorded;
    recorded.attach(model, path);
    model.setIsSpatialVideo(true);
    PlayerScene scene(&model);
    ASSERT_TRUE(scene.ok()) << scene.errors();
    ASSERT_TRUE(recorded.load(model));
    const QPoint middle(kPlayerWidth / 2, kPlayerHeight / 3);
    // A single click is told from a double one by the player's own timer,
    // which the double click stops: whatever it does happens by its end.
    QObject* singleTap = scene.find("firstPlayer")->findChild<QObject*>(QStringLiteral("singleTapTimer"));
    ASSERT_NE(singleTap, nullptr);
    const auto singleTapOver = [&] { return !singleTap->property("running").toBool(); };

    QTest::mouseDClick(scene.window(), Qt::LeftButton, {}, middle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isFullScreen(); }, test::kHangMs)) << "a double click toggles full screen";
    ASSERT_TRUE(singleTapOver());
    EXPECT_TRUE(model.isControlVisible()) << "and leaves the bar alone";

    QTest::mouseClick(scene.window(), Qt::LeftButton, {}, middle);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.isControlVisible(); }, test::kHangMs))
        << "a single click hides the bar";
    EXPECT_TRUE(model.isFullScreen());
    QQuickItem* bar = scene.find("controlBar");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->opacity() == 0; }, test::kHangMs));

    // A click where the hidden play button sits reaches the player, not the button.
    scene.click(scene.find("playPauseButton"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.isControlVisible(); }, test::kHangMs))
        << "the click showed the bar again";
    EXPECT_FALSE(model.playbackControlHandler()->isPlaying());
    EXPECT_NE(LumoSpatialEngine::shared().videoRead()->state(), VideoReadState::Playing);

    // Visible again, the button plays.
    scene.click(scene.find("playPauseButton"));
    EXPECT_TRUE(model.playbackControlHandler()->isPlaying());
    EXPECT_EQ(scene.find("playPauseIcon")->property("drawnName").toString(), QStringLiteral("pause.circle.fill"));
}

TEST_F(SpatialVideoPlayerViewTest, TheBarIsDrawnWithDoubleContrastForHdrOutput) {
    const std::string path = PlayerTestMovies::twoView();
    ASSERT_FALSE(path.empty());
    VideoInfoModel output(QUuid::createUuid(), MediaSource::fileApp, std::nullopt, Video3DFormat::mvhevc,
                          ProjectionType::flat, 16.0 / 9, ResolutionType::res_1080p, QSizeF(1920, 1080),
                          VideoFPSType::fps_30, 30, 1e7f, VideoBitrateType::best, VideoCodec::h265, 1,
                          QStringLiteral("1 MB"), VideoFileType::MOV, false, std::nullopt, std::nullopt, false);
    SpatialVideoPlayerViewModel model;
    RecordedLoads recorded;
    recorded.attach(model, path);
    model.setOutputVideoTranscodingModel(&output);
    PlayerScene scene(&model);
    ASSERT_TRUE(scene.ok()) << scene.errors();
    ASSERT_TRUE(recorded.load(model));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene.find("unfilledTrack") != nullptr; }, test::kHangMs));
    // The unfilled track's dark grey, away from the thumb.
    const QQuickItem* track = scene.find("unfilledTrack");
    const QPoint inTrack = track->mapToScene(QPointF(track->width() * 3 / 4, track->height() / 2)).toPoint();
    auto trackGrey = [&] { return qGray(scene.grab().pixel(inTrack)); };

    EXPECT_EQ(model.controlContrast(), 1.0);
    const int plain = trackGrey();
    output.setIsHDR(true);
    EXPECT_EQ(model.controlContrast(), 2.0);
    ASSERT_TRUE(test::waitForFrames(scene.window()));
    const int contrasted = trackGrey();
    EXPECT_GT(plain, 30) << "the track is drawn";
    EXPECT_LT(contrasted, plain - 20) << "a dark grey gets darker with contrast 2";
}

}  // namespace
