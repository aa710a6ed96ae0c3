// Recordings from the synthetic camera in real time through the capture
// session, the way the camera screen records: 10 s of stereo and of 2D at
// 1080p30, and 10 s of stereo at the default capture size. For each: the
// frames the camera produced while recording against the frames in the
// saved movie, the movie's length against the recording's, the time from
// the stop until the movie is in the library against the recording's
// length, and the timer at the stop against the wall clock. Every figure is
// a ratio of two things measured in the same run.
//
//   recording_keeps_up_bench               all cores, then 2 cores (taskset -c 0,1)
//   recording_keeps_up_bench --cores N     one run (the parent runs these)

#include "photos/PhotoLibrary.h"
#include "recording/MovieBuildQueue.h"
#include "recording/MovieRecorder.h"
#include "recording/RecordingCapacity.h"
#include "session/CameraSessionManager.h"
#include "support/InstalledPhotoLibrary.h"
#include "support/MovieProbe.h"
#include "support/RunningSyntheticCamera.h"
#include "support/TemporaryDirectory.h"
#include "system/SettingsStore.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using namespace lumo;
using Clock = std::chrono::steady_clock;

constexpr double kSeconds = 10.0;

constexpr const char* kGoal1 =
    "A 10 s stereo recording at 1080p30 from the synthetic camera in real-time mode, on 2 cores (`taskset -c 0,1`) "
    "and on all cores: the saved MV-HEVC movie holds at least 99 % of the pairs the camera delivered, and its video "
    "duration is within 2 % of the recording's. The same for a 2D recording.";
constexpr const char* kGoal2 =
    "The default capture size: the same on all cores. Where the machine cannot keep a size in full (measure it, for "
    "instance once at first use, and keep the result), do not offer that size silently: fall back to one it keeps "
    "and say why in the settings, or keep every frame by another road.";
constexpr const char* kGoal3 =
    "After stop, the movie is in the library within 3× the recording's length at 1080p on all cores (report the "
    "figure on 2 cores), with progress the user can see, also after leaving the camera screen; a quit during that "
    "time finishes it (see the issue \"Nothing a user makes is lost\").";
constexpr const char* kGoal4 =
    "The timer shows the real elapsed time of the recording (and, for a time-lapse, the length of the movie it "
    "makes), whatever the encoder's pace.";

struct Result {
    int64_t produced = 0;   // frames (pairs) the camera made while recording
    int64_t delivered = 0;  // frames the recorder was handed
    int64_t inMovie = 0;
    double movieSeconds = 0;
    double recordingSeconds = 0;  // first to last filmed frame, plus one frame
    double wallSeconds = 0;       // start to stop
    double timerSeconds = 0;      // the readout just before the stop
    double buildSeconds = 0;      // stop to the movie in the library
    bool saved = false;
    double load = 0;
    QString recordedSize;  // the default-size row: what the camera recorded, and why
};

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : 0;
}

// The default-size row goes through the application's choice of capture
// size: measured (once, into a settings file of its own) and fallen back
// from when this machine does not keep it.
Result record(bool stereo, CameraResolution resolution, bool defaultSize) {
    test::TemporaryDirectory folder;
    bench::InstalledPhotoLibrary installed(folder.path().string());

    auto model = bench::RunningSyntheticCamera::videoState(stereo, resolution);
    Result result;
    std::unique_ptr<SettingsStore> store;
    if (defaultSize) {
        store = std::make_unique<SettingsStore>(QString::fromStdString(folder.file("capacity.ini")));
        auto capacity = std::make_shared<RecordingCapacity>(*store);
        RecordingCapacity::install(capacity);
        // Measured here first: the camera's state never waits for a measure.
        (void)capacity->keptOption(ResolutionAndFPSOption::res4K_30FPS);
        model->normalizeCaptureSettings();
        const QString why = capacity->reason(ResolutionAndFPSOption::res4K_30FPS);
        result.recordedSize = (model->recordResolution() == CameraResolution::res_4K ? QStringLiteral("4K30")
                                                                                       : QStringLiteral("1080p30")) +
                              (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
    }
    bench::RunningSyntheticCamera camera(std::move(model));
    CameraSessionManager& manager = camera.manager();
    bench::runEventsFor(std::chrono::milliseconds(700));

    std::optional<bool> saved;
    QObject::connect(&manager, &CameraSessionManager::recordingFinished, [&](bool ok) { saved = ok; });
    bool started = false;
    const int64_t produced0 = camera.backend().framesProduced();
    const auto start = Clock::now();
    manager.startRecord(QString::fromStdString(folder.file(stereo ? "stereo.MOV" : "flat.MOV")),
                        [&] { started = true; });
    bench::runEvents([&] { return started && Clock::now() - start > std::chrono::duration<double>(kSeconds); });
    result.timerSeconds = manager.cameraInfoModel()->duration() / 1000.0;
    const auto recorder = manager.movieRecorder();
    result.produced = camera.backend().framesProduced() - produced0;
    const auto stop = Clock::now();
    result.wallSeconds = std::chrono::duration<double>(stop - start).count();
    manager.stopRecord();
    bench::runEvents([&] { return saved.has_value(); });
    result.buildSeconds = std::chrono::duration<double>(Clock::now() - stop).count();
    result.saved = *saved;
    result.delivered = recorder ? recorder->deliveredFrames() : 0;
    result.load = loadAverage();
    camera.stopRunning();

    const auto videos = installed.library().fetchAssets(PhotoFetchOptions{}).value();
    if (!videos.empty()) {
        const test::MovieProbe probe = test::probeMovie(videos.front().path);
        if (const test::StreamProbe* video = probe.firstStream("video"); video && !video->pts.empty()) {
            result.inMovie = int64_t(video->pts.size());
            result.movieSeconds = video->seconds(video->pts.back() - video->pts.front()) + 1.0 / 30;
        }
    }
    result.recordingSeconds = result.timerSeconds + 1.0 / 30;
    RecordingCapacity::install(nullptr);
    return result;
}

const char* verdict(bool met) {
    return met ? "met" : "NOT met";
}

void runAll(const char* cores) {
    struct Row {
        const char* name;
        bool stereo;
        CameraResolution resolution;
        bool defaultSize;
    };
    const Row rows[] = {{"stereo 1080p30", true, CameraResolution::res_1080, false},
                        {"2D 1080p30", false, CameraResolution::res_1080, false},
                        {"stereo at the default size (4K30)", true, CameraResolution::res_4K, true}};
    for (const Row& row : rows) {
        const Result r = record(row.stereo, row.resolution, row.defaultSize);
        if (row.defaultSize)
            std::printf("%s on %s: the camera records %s\n", row.name, cores, r.recordedSize.toUtf8().constData());
        const double kept = r.produced > 0 ? double(r.inMovie) / double(r.produced) : 0;
        const double length = r.recordingSeconds > 0 ? r.movieSeconds / r.recordingSeconds : 0;
        const double build = r.recordingSeconds > 0 ? r.buildSeconds / r.recordingSeconds : 0;
        const double timer = r.wallSeconds > 0 ? r.timerSeconds / r.wallSeconds : 0;
        std::printf("%s on %s (load %.1f): saved %s; camera %lld, recorder %lld, movie %lld: kept %.3f (%s); movie "
                    "%.2f s of %.2f s: %.3f (%s); in the library %.1f s after the stop: %.2f× the length (%s); timer "
                    "%.2f s at %.2f s of wall time: %.3f (%s)\n",
                    row.name, cores, r.load, r.saved ? "yes" : "NO", static_cast<long long>(r.produced),
                    static_cast<long long>(r.delivered), static_cast<long long>(r.inMovie), kept,
                    verdict(kept >= 0.99), r.movieSeconds, r.recordingSeconds, length,
                    verdict(std::abs(length - 1) <= 0.02), r.buildSeconds, build, verdict(build <= 3.0),
                    r.timerSeconds, r.wallSeconds, timer, verdict(timer >= 0.97 && timer <= 1.01));
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--cores") == 0) {
        runAll(std::strcmp(argv[2], "2") == 0 ? "2 cores" : "all cores");
        return 0;
    }
    std::printf("Goal 1: %s\nGoal 2: %s\nGoal 3: %s\nGoal 4: %s\n", kGoal1, kGoal2, kGoal3, kGoal4);
    std::printf("(Goal 1: the 1080p rows' kept and length figures; goal 2: the default-size rows' kept figure on both "
                "core counts; goal 3: the 1080p stereo row's library figure on all cores, the progress and the quit "
                "are tested, not timed; goal 4: the timer figure, within 3 %% of the wall clock.)\n");
    std::fflush(stdout);
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return 1;
    const std::string exe(path, size_t(length));
    int failures = 0;
    failures += std::system((exe + " --cores all").c_str()) != 0;
    failures += std::system(("taskset -c 0,1 " + exe + " --cores 2").c_str()) != 0;
    return failures;
}
