// What a running stereo recording costs at 1080p and at 4K: pairs painted
// the way the synthetic camera films them for a stereo recording (into its
// pooled buffers, in the stereo camera's format, as the program's own
// measure paints them) and kept by the frame spool (JPEG on its workers), at
// the recorder's own bound, counted over a window once the first bounds have
// gone through (pools and workers warm). A 4K pair holds four times the
// pixels of a 1080p one; the goal is the ratio of the two costs in the same
// run. The machine's load is printed beside each figure: other work on it
// changes both.
//
// Beside them, for comparison, the figure the program itself keeps for each
// size (RecordingCapacity::measureSpool).
//
//   recording_path_cost_bench                the steady state and the program's figures
//   recording_path_cost_bench --real-4k      also a 10 s stereo recording at 4K from the
//                                            synthetic camera in real time, against the
//                                            program's 4K figure

#include "camera/SyntheticFramePainter.h"
#include "media/AllocatorPolicy.h"
#include "recording/MovieRecorder.h"
#include "recording/RecordingCapacity.h"
#include "recording/RecordingSpool.h"
#include "session/CameraSessionManager.h"
#include "support/InstalledPhotoLibrary.h"
#include "support/RunningSyntheticCamera.h"
#include "support/TemporaryDirectory.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace lumo;
using SteadyClock = std::chrono::steady_clock;

constexpr const char* kGoal = "4K at most 4.5 times the cost of 1080p";
constexpr double kMostTimes = 4.5;
constexpr double kWindowSeconds = 3.0;
constexpr int kRounds = 3;

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Pairs a second the spool keeps once warm: the painter paints each pair as
// the camera does, the spool's workers compress the pairs before it.
double steadyPairsPerSecond(const test::TemporaryDirectory& folder, int width, int height) {
    const int bound =
        width >= 3840 ? MovieRecorder::kDefaultMaxFramesInFlight4K : MovieRecorder::kDefaultMaxFramesInFlight;
    auto spool = RecordingSpool::create(QString::fromStdString(folder.file(std::to_string(width) + ".frames")), bound);
    if (!spool.ok()) {
        std::fprintf(stderr, "no spool: %s\n", spool.error().description.c_str());
        std::exit(1);
    }
    SyntheticFramePainter painter;
    int frame = 0;
    const auto appendOne = [&] {
        SampleTiming timing;
        timing.presentationTimeStamp = MediaTime::make(frame, 30);
        timing.duration = MediaTime::make(1, 30);
        const std::vector<SampleBufferRef> views{
            SampleBuffer::makeWithImage(painter.paint(MovieRecorder::kStereoPixelFormat, width, height,
                                                      SyntheticScene::Role::wider,
                                                      CaptureDeviceType::builtInUltraWideCamera, frame),
                                        timing),
            SampleBuffer::makeWithImage(painter.paint(MovieRecorder::kStereoPixelFormat, width, height,
                                                      SyntheticScene::Role::narrower,
                                                      CaptureDeviceType::builtInWideAngleCamera, frame),
                                        timing)};
        while (!spool.value()->appendFrame(views, MediaTime::make(frame, 30)))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++frame;
    };
    // Warm: several bounds through the pools and the workers.
    while (frame < 4 * bound)
        appendOne();
    const auto kept = [&] { return frame - spool.value()->pendingFrames(); };
    const int keptAtStart = kept();
    const auto start = SteadyClock::now();
    while (SteadyClock::now() - start < std::chrono::duration<double>(kWindowSeconds))
        appendOne();
    const int keptAtEnd = kept();
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    (void)spool.value()->finish();
    spool.value()->discard();
    return (keptAtEnd - keptAtStart) / seconds;
}

// A stereo recording at 4K30 from the synthetic camera in real time through
// the capture session, as the camera screen records.
void realRecording(double seconds) {
    test::TemporaryDirectory folder;
    const bench::InstalledPhotoLibrary installed(folder.path().string());
    bench::RunningSyntheticCamera camera(bench::RunningSyntheticCamera::videoState(true, CameraResolution::res_4K));
    CameraSessionManager& manager = camera.manager();
    bench::runEventsFor(std::chrono::milliseconds(700));
    std::optional<bool> saved;
    QString said;
    QObject::connect(&manager, &CameraSessionManager::recordingFinished, [&](bool ok, const QString& message) {
        saved = ok;
        said = message;
    });
    bool started = false;
    const std::string loadBefore = loadAverage();
    const auto start = SteadyClock::now();
    manager.startRecord(QString::fromStdString(folder.file("stereo4k.MOV")), [&] { started = true; });
    bench::runEvents([&] { return started && SteadyClock::now() - start > std::chrono::duration<double>(seconds); });
    const double filmed = std::chrono::duration<double>(SteadyClock::now() - start).count();
    const auto recorder = manager.movieRecorder();
    manager.stopRecord();
    const int64_t delivered = recorder->deliveredFrames();
    const int64_t dropped = recorder->droppedFrames();
    const std::string loadAfter = loadAverage();
    bench::runEvents([&] { return saved.has_value(); });
    camera.stopRunning();

    const double moments = filmed * 30;
    const int64_t kept = delivered - dropped;
    std::printf("real stereo recording at 3840x2160, 30 frames a second, %.1f s (load %s, after it %s): %.0f moments "
                "filmed, %lld pairs counted delivered by the recorder, %lld of them dropped, %lld kept: %.1f %% of "
                "the delivered, %.1f %% of the moments, %.1f kept pairs a second; saved %s%s%s\n",
                filmed, loadBefore.c_str(), loadAfter.c_str(), moments, static_cast<long long>(delivered),
                static_cast<long long>(dropped), static_cast<long long>(kept),
                delivered > 0 ? 100.0 * double(kept) / double(delivered) : 0.0, 100.0 * double(kept) / moments,
                double(kept) / filmed, saved && *saved ? "yes" : "NO", said.isEmpty() ? "" : ": ",
                said.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const bool real4K = argc >= 2 && std::strcmp(argv[1], "--real-4k") == 0;
    test::TemporaryDirectory folder;

    // Large blocks are mapped as the application maps them.
    AllocatorPolicy::mapLargeBlocksOnTheirOwn();
    std::printf("Goal: %s\n", kGoal);
    std::printf("(the cost of a pair is the inverse of the steady-state pairs a second of painting it as the synthetic "
                "camera does and keeping it in the frame spool at the recorder's bound, over %.0f s once warm; %d "
                "rounds, 1080p and 4K in turn, the best of each taken, as other work on the machine only lowers "
                "them)\n",
                kWindowSeconds, kRounds);
    std::fflush(stdout);
    double rate1080 = 0;
    double rate4K = 0;
    for (int round = 1; round <= kRounds; ++round) {
        const std::string load1080 = loadAverage();
        const double round1080 = steadyPairsPerSecond(folder, 1920, 1080);
        std::printf("round %d: 1080p: %.1f pairs a second (load %s)\n", round, round1080, load1080.c_str());
        std::fflush(stdout);
        const std::string load4K = loadAverage();
        const double round4K = steadyPairsPerSecond(folder, 3840, 2160);
        std::printf("round %d: 4K: %.1f pairs a second (load %s)\n", round, round4K, load4K.c_str());
        std::fflush(stdout);
        rate1080 = std::max(rate1080, round1080);
        rate4K = std::max(rate4K, round4K);
    }
    std::printf("steady state: 1080p %.1f pairs a second, 4K %.1f pairs a second\n", rate1080, rate4K);
    const double times = rate4K > 0 ? rate1080 / rate4K : 0;
    std::printf("a 4K pair costs %.2f times a 1080p pair (4 times the pixels); goal: %s: %s (load %s)\n", times, kGoal,
                rate4K > 0 && times <= kMostTimes ? "met" : "NOT met", loadAverage().c_str());
    std::fflush(stdout);

    // What the program measures for itself, for comparison.
    for (const auto& [width, height] : {std::pair(1920, 1080), std::pair(3840, 2160)}) {
        const std::string load = loadAverage();
        const auto start = SteadyClock::now();
        const double measured = RecordingCapacity::measureSpool(width, height);
        const double took = std::chrono::duration<double>(SteadyClock::now() - start).count();
        std::printf("the program's measure at %dx%d: %.1f pairs a second, in %.1f s (load %s)\n", width, height,
                    measured, took, load.c_str());
        std::fflush(stdout);
    }
    if (real4K)
        realRecording(10.0);
    return 0;
}
