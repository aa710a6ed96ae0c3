// The stereo player on screen with a 1920x1080 two-view movie in cross-eyed
// mode, under a display:
//  - unthrottled presentation (the reader's timer off, the next frame asked
//    for as soon as the last one is on screen): frames a second, against the
//    FFmpeg command line decoding both views of the same movie and stacking
//    them side by side, in the same run;
//  - paced playback at 30 frames a second on two cores (taskset): the share
//    of the frames due that reach the screen.
// Run under a display (scripts/test starts a private Xvfb; by hand:
// xvfb-run or DISPLAY=...). The paced part runs as a second process of this
// program, pinned to two cores.

#include "engine/playback/VideoReadTestMovie.h"
#include "facade/LumoSpatialEngine.h"
#include "player/SpatialEnginePlayerControlHandler.h"
#include "player/SpatialPlayViewRep.h"
#include "player/SpatialVideoPlayerViewModel.h"
#include "playback/VideoRead.h"
#include "quick/SpatialPlayViewItem.h"
#include "support/TemporaryDirectory.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

Q_IMPORT_QML_PLUGIN(Lumo_TranscodingPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_EnginePlugin)
Q_IMPORT_QML_PLUGIN(Lumo_UIPlugin)

namespace {

using namespace lumo;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFramesPerSecond = 30;
constexpr int kFrames = 90;

// The player in a window of its own, cross-eyed, loaded.
class PlayerWindow {
public:
    explicit PlayerWindow(const std::string& movie) {
        model.setAvAssetPath(QString::fromStdString(movie));
        model.setIsSpatialVideo(true);
        model.setPreviewMode(PreviewMode::crossEyed);
        component = std::make_unique<QQmlComponent>(&engine);
        component->setData("import QtQuick\nimport Lumo.Transcoding\n"
                           "Window { width: 1280; height: 720; color: \"black\"\n"
                           "    required property SpatialVideoPlayerViewModel player\n"
                           "    SpatialVideoPlayerView { anchors.fill: parent; model: player } }",
                           QUrl(QStringLiteral("qrc:/lumo-bench/Player.qml")));
        if (!component->isReady()) {
            std::fprintf(stderr, "%s\n", qPrintable(component->errorString()));
            return;
        }
        window.reset(qobject_cast<QQuickWindow*>(
            component->createWithInitialProperties({{"player", QVariant::fromValue(&model)}})));
        if (!window)
            return;
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) {
            window.reset();
            return;
        }
        QObject::connect(SpatialPlayViewRep::sharedRenderItem(), &SpatialPlayViewItem::frameShown, [this] {
            ++shown;
            lastShownAt = Clock::now();
        });
        model.loadVideo();
        SpatialEnginePlayerControlHandler* handler = model.playbackControlHandler();
        if (!QTest::qWaitFor([&] { return handler->totalDuration() > 0; }, 30000))
            window.reset();
        QTest::qWait(200);
    }
    bool ok() const { return window != nullptr; }

    SpatialVideoPlayerViewModel model;
    QQmlEngine engine;
    std::unique_ptr<QQmlComponent> component;
    std::unique_ptr<QQuickWindow> window;
    std::atomic<int> shown{0};
    Clock::time_point lastShownAt;  // GUI thread
};

// Runs the event loop until `done` holds (checked every millisecond) or the
// time is up. Unlike QTest::qWaitFor it never sleeps, so the window keeps
// drawing at full speed.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

void printGoal(const char* goal, bool met) {
    std::printf("goal: %s: %s\n", goal, met ? "met" : "NOT met");
}

int paced(const std::string& movie) {
    PlayerWindow player(movie);
    if (!player.ok()) {
        std::fprintf(stderr, "the player did not come up\n");
        return 1;
    }
    SpatialEnginePlayerControlHandler* handler = player.model.playbackControlHandler();
    const int before = player.shown;
    const auto start = Clock::now();
    handler->togglePlayPause();
    if (!waitUntil([&] { return !handler->isPlaying(); }, 60000)) {
        std::fprintf(stderr, "the movie never ended\n");
        return 1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const int shown = player.shown - before;
    const double share = double(shown) / kFrames;
    std::printf("paced playback at %d frames/s on 2 cores: %d of %d frames due shown (%.1f %%) in %.2f s\n",
                kFramesPerSecond, shown, kFrames, share * 100, seconds);
    printGoal("at least 97 % of frames due are shown", share >= 0.97);
    return 0;
}

int unthrottled(const std::string& movie, const char* self) {
    // Reference: FFmpeg decodes both views and stacks them.
    const std::string command = std::string(LUMO_FFMPEG_BIN) + " -nostdin -loglevel error -i " + movie +
                                " -filter_complex \"[0:v:view:0][0:v:view:1]hstack\" -f null -";
    const auto cliStart = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "the FFmpeg command failed: %s\n", command.c_str());
        return 1;
    }
    const double cliSeconds = std::chrono::duration<double>(Clock::now() - cliStart).count();

    double ourRate = 0;
    double readerRate = 0;
    {
        PlayerWindow player(movie);
        if (!player.ok()) {
            std::fprintf(stderr, "the player did not come up\n");
            return 1;
        }
        // The reader's own frame step from a worker, one frame ahead of the screen.
        std::shared_ptr<VideoRead> reader = LumoSpatialEngine::shared().videoRead();
        LumoSpatialEngine::shared().seek(0);
        waitUntil([] { return false; }, 300);
        const int before = player.shown;
        std::atomic<int> produced{0};
        std::atomic<bool> done{false};
        const auto start = Clock::now();
        std::thread worker([&] {
            while (reader->state() != VideoReadState::Paused && produced < kFrames) {
                while (player.shown - before < produced.load() - 1)
                    std::this_thread::yield();
                reader->playVideoBuffer();
                ++produced;
            }
            done = true;
        });
        // Done when the last frame is on screen, or nothing new came for a
        // second (the screen took a newer frame in place of an older one).
        const bool finished = waitUntil(
            [&] {
                return done && (player.shown - before >= produced || Clock::now() - player.lastShownAt > std::chrono::seconds(1));
            },
            120000);
        const double seconds = std::chrono::duration<double>(player.lastShownAt - start).count();
        worker.join();
        const int shown = player.shown - before;
        ourRate = shown / seconds;
        std::printf("frames presented: %d of %d produced%s\n", shown, produced.load(),
                    finished ? "" : " (gave up waiting for the screen)");

        // For comparison: the reader alone, not waiting for the screen.
        LumoSpatialEngine::shared().seek(0);
        waitUntil([] { return false; }, 300);
        std::atomic<int> composed{0};
        const auto aloneStart = Clock::now();
        std::thread alone([&] {
            while (reader->state() != VideoReadState::Paused && composed < kFrames) {
                reader->playVideoBuffer();
                ++composed;
            }
        });
        alone.join();
        readerRate = composed / std::chrono::duration<double>(Clock::now() - aloneStart).count();
    }
    const double cliRate = kFrames / cliSeconds;
    const double ratio = ourRate / cliRate;
    std::printf("unthrottled presentation of a %dx%d two-view movie, cross-eyed, through the player: ours %.1f "
                "frames/s, FFmpeg CLI hstack %.1f frames/s, ratio %.2f\n",
                kWidth, kHeight, ourRate, cliRate, ratio);
    std::printf("the reader alone (no screen): %.1f frames/s; showing through Qt Quick costs %.0f %% of it\n",
                readerRate, readerRate > 0 ? (1 - ourRate / readerRate) * 100 : 0.0);
    printGoal("at least 0.8 (showing through Qt Quick costs at most 20 %)", ratio >= 0.8);
    std::fflush(stdout);

    const std::string pinned = std::string("taskset -c 0,1 '") + self + "' --paced '" + movie + "'";
    return std::system(pinned.c_str()) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Frames are not held back for the display's refresh.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
    QGuiApplication application(argc, argv);

    if (argc == 3 && std::string(argv[1]) == "--paced")
        return paced(argv[2]);

    test::TemporaryDirectory directory;
    const std::string movie = directory.file("stereo1080.MOV");
    test::PlaybackMovieOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.framesPerSecond = kFramesPerSecond;
    options.frames = kFrames;
    const std::string error = test::recordPlaybackMovie(movie, options);
    if (!error.empty()) {
        std::fprintf(stderr, "recording failed: %s\n", error.c_str());
        return 1;
    }
    return unthrottled(movie, argv[0]);
}
