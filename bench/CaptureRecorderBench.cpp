// Recording throughput through the capture recorder.
//
// Stereo: pairs a second through the movie recorder and the engine, nothing
// dropped, against the x265 command-line encoder with --multiview-config on
// the same frames and settings, in the same run. 2D: frames a second through
// the camera movie writer against the media prefix's ffmpeg encoding the
// same frames with libx265. Each on all cores and on two (taskset -c 0,1).
// Goal (from the issue): at least 0.9 of the reference in every row.
//
//   capture_recorder_bench            both core counts
//   capture_recorder_bench --cores 2  one core count (the parent runs this)

#include "facade/LumoSpatialEngine.h"
#include "saving/PhotoLibraryStorage.h"
#include "movie/CameraMovieWriter.h"
#include "photos/FixedPhotoLibraryAuthorization.h"
#include "photos/PhotoLibrary.h"
#include "recording/MovieRecorder.h"
#include "settings/SettingsModel.h"
#include "state/CameraInfoModel.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TemporaryDirectory.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace lumo;
using Clock = std::chrono::steady_clock;

// Two seconds of video at 30 frames a second. Every rate below is this count divided by a time, so
// each run must really encode all 60.
constexpr int kFrames = 60;
// Painted ahead of the timed loops so that drawing them costs no measured time; each picture is
// used ten times.
constexpr int kPainted = 6;  // distinct pictures, handed over in turn
constexpr double kGoal = 0.9;
constexpr int kRounds = 3;

// Stays empty on all cores. It goes in front of each reference command, while main pins this
// process itself.
std::string g_prefix;  // "taskset -c 0,1 " on two cores

// Returns wall time, including the start of the shell and the program. A failing command ends the
// whole run, since its time would make a meaningless reference.
double runCommand(const std::string& command) {
    const auto start = Clock::now();
    if (std::system((g_prefix + command).c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Appends one picture as planar 4:2:0: the full Y plane, then U and V at a quarter of its size. At
// 1280x720, Y takes 921600 bytes, U starts there, V starts at 1152000 and the picture ends at
// 1382400. Width and height must be even for these offsets to hold.
void appendYuv(std::ofstream& out, const PixelBuffer& bgra) {
    const int w = bgra.width();
    const int h = bgra.height();
    // Source and target sizes are equal, so only the pixel format changes. The context is built
    // anew for each picture, which is fine because this runs outside the timed parts.
    SwsContext* context =
        sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    std::vector<uint8_t> yuv(size_t(w) * h * 3 / 2);
    uint8_t* planes[4] = {yuv.data(), yuv.data() + w * h, yuv.data() + w * h * 5 / 4, nullptr};
    int strides[4] = {w, w / 2, w / 2, 0};
    const uint8_t* source[4] = {bgra.data(), nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {int(bgra.bytesPerRow()), 0, 0, 0};
    sws_scale(context, source, sourceStrides, 0, h, planes, strides);
    sws_freeContext(context);
    out.write(reinterpret_cast<const char*>(yuv.data()), std::streamsize(yuv.size()));
}

// Writes row by row because a buffer's rows may be padded, while raw video input expects exactly
// width x 4 bytes for each.
void appendBgra(std::ofstream& out, const PixelBuffer& bgra) {
    for (int y = 0; y < bgra.height(); ++y)
        out.write(reinterpret_cast<const char*>(bgra.row(0, y)), std::streamsize(bgra.width()) * 4);
}

// The painted buffers come round every six frames and would bring their old times with them. This
// gives each use its own presentation time, counted from 1000 s: frame 3 at 30 a second gets
// 1000.1 s. The other timing fields stay as they were.
SampleBufferRef retimed(const SampleBufferRef& buffer, double seconds) {
    SampleTiming timing = buffer->timing();
    timing.presentationTimeStamp = MediaTime::fromSeconds(1000.0 + seconds, 1000000000);
    return buffer->copyWithTiming(timing);
}

void report(const char* what, int width, int height, const char* cores, double ours, double reference,
            const char* referenceName) {
    // The verdict uses the unrounded ratio, so 0.898 prints as 0.90 and is still NOT MET.
    const double ratio = ours / reference;
    std::printf("%-6s %dx%d on %s: ours %.2f/s, %s %.2f/s, ratio %.2f (goal: at least %.1f of the reference) %s\n",
                what, width, height, cores, ours, referenceName, reference, ratio, kGoal,
                ratio >= kGoal ? "MET" : "NOT MET");
    // Pushes each row out as soon as it is known, even when the output is a pipe and would be
    // buffered.
    std::fflush(stdout);
}

// Stereo through the recorder at 1080p (its smallest size), or through the
// facade the recorder calls when the size is one the recorder cannot ask for.
void benchStereo(int width, int height, const char* cores) {
    test::TemporaryDirectory folder;
    test::SyntheticStereoCamera camera(width, height, 30);
    std::vector<std::pair<SampleBufferRef, SampleBufferRef>> painted;
    for (int i = 0; i < kPainted; ++i)
        painted.push_back(camera.nextPair());
    {
        // These streams live in a block of their own so that they are flushed and closed before
        // x265 opens the files.
        std::ofstream left(folder.file("left.yuv"), std::ios::binary);
        std::ofstream right(folder.file("right.yuv"), std::ios::binary);
        // Same picture order as in the timed loops below, so the reference encodes the same
        // sequence.
        for (int i = 0; i < kFrames; ++i) {
            appendYuv(left, *painted[size_t(i % kPainted)].first->imageBuffer());
            appendYuv(right, *painted[size_t(i % kPainted)].second->imageBuffer());
        }
        std::ofstream config(folder.file("multiview.cfg"));
        config << "--num-views 2\n--format 0\n--input " << folder.file("left.yuv") << "\n--input "
               << folder.file("right.yuv") << "\n";
    }
    // The machine is shared: the best of three alternating rounds of each.
    double bestOurs = 0;
    double bestFacade = 0;
    double bestCli = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Only the multiview file names the inputs, left view first. The core restriction is not
        // part of this string; runCommand adds it.
        const std::string x265 = std::string(LUMO_X265_BIN) + " --input-res " + std::to_string(width) + "x" +
                                 std::to_string(height) +
                                 " --fps 30 --preset superfast --bframes 0 --crf 20 --log-level error"
                                 " --no-progress --multiview-config " +
                                 folder.file("multiview.cfg") + " -o " + folder.file("reference.hevc");
        // A run of 4 s gives 60 / 4 = 15 pairs a second.
        const double cli = kFrames / runCommand(x265);

        LumoSpatialEngine& engine = LumoSpatialEngine::shared();
        double ours = 0;
        double facade = 0;
        // At other heights the recorder is skipped, ours stays 0 and no stereo row is printed;
        // only the engine is measured.
        if (height == 1080) {
            PhotoLibrary::Options options;
            // A fresh library folder for each round, so that a round does not start with the
            // movies of the one before.
            options.folder = folder.file("library" + std::to_string(round));
            options.authorization =
                std::make_shared<FixedPhotoLibraryAuthorization>(PhotoAuthorizationStatus::authorized);
            PhotoLibraryStorage::setLibrary(PhotoLibrary::open(options).value());
            // The recorder is given a pointer to this model. Declared first, the model is
            // destroyed after the recorder.
            CameraInfoModel model(SettingsModel::defaultSettings());
            model.setIs2D(false);
            model.setCameraCompatibilityMode(CameraCompatibilityMode::perfect);
            model.setMode(CameraMode::video);
            model.setRecordResolution(CameraResolution::res_1080);
            model.setPreviewResolution(CameraResolution::res_1080);
            model.setVideoAspectRatio(CameraAspectRatio::ratio_16_9);
            model.setOrientation(DeviceOrientation::portrait);
            auto recorder = MovieRecorder::create(&model);
            recorder->setMaxFramesInFlight(kFrames);  // nothing dropped: the encoder's own pace
            recorder->startRecording(QString::fromStdString(folder.file("ours.MOV")));
            // Waits for an empty task on the data queue, so that set-up queued ahead of it stays
            // out of the measured time.
            engine.dataQueue().sync([] {});
            const auto start = Clock::now();
            for (int i = 0; i < kFrames; ++i) {
                const auto& [left, right] = painted[size_t(i % kPainted)];
                // Both eyes get the same time stamp, as they form one pair.
                recorder->appendStereoFrame(retimed(left, i / 30.0), retimed(right, i / 30.0), std::nullopt);
                // No event loop runs here, so calls posted to this thread are delivered only when
                // asked for.
                QCoreApplication::sendPostedEvents();
            }
            std::promise<RecordingOutcome> done;
            // The callback holds a reference to the local promise, so this scope must not be left
            // before the outcome has arrived.
            recorder->stopRecording([&](const RecordingOutcome& outcome) { done.set_value(outcome); });
            auto future = done.get_future();
            // Polls in 5 ms steps instead of blocking, so that events posted to this thread are
            // still delivered while the recorder finishes.
            while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
                QCoreApplication::sendPostedEvents();
            // The engine closes the movie half a second after draining, by design.
            ours = kFrames / (std::chrono::duration<double>(Clock::now() - start).count() - 0.5);
            // The rate assumes all 60 pairs were encoded. A dropped pair would make it look faster
            // than it was, so any drop or failed save ends the run.
            const RecordingOutcome outcome = future.get();
            if (outcome.result != RecordingOutcome::Result::Saved || outcome.dropped != 0) {
                std::fprintf(stderr, "recording: %s\n", outcome.message().toUtf8().constData());
                std::exit(1);
            }
            // Lets go of this round's library before the next round sets its own and before the
            // temporary folder is removed.
            PhotoLibraryStorage::setLibrary(nullptr);
        }
        {
            auto setting = VideoSetting::initWithWidth(width, height, 30, kAudioFormatMPEG4AAC, 2, 44100.0f,
                                                       128000, folder.file("ours.MOV"), 200, 10, 0, 2,
                                                       kVideoCodecTypeHEVC, false, 19000000, "Lumo", "");
            // The shared engine is set up again in every round; clean() at the end of the block
            // pairs with this.
            engine.prepareEncodeWithSetting(setting);
            engine.startEncode();
            engine.dataQueue().sync([] {});
            const auto start = Clock::now();
            for (int i = 0; i < kFrames; ++i) {
                const auto& [left, right] = painted[size_t(i % kPainted)];
                // Called directly, with no recorder and no library save in between, so the engine
                // row shows the cost of encoding and writing alone.
                engine.encodeStereoWithLeftBuffer(retimed(left, i / 30.0), retimed(right, i / 30.0), std::nullopt);
            }
            std::promise<std::optional<Error>> finished;
            engine.finishEncodeWithCompletionHandler([&](std::optional<Error> error) { finished.set_value(error); });
            // Blocks without delivering events, unlike the recorder's wait, so the handler must
            // not depend on this thread's event queue.
            const auto error = finished.get_future().get();
            // Takes off the same closing half second as the recorder's figure: 4.5 s of wall time
            // counts as 4 s, or 15 pairs a second.
            facade = kFrames / (std::chrono::duration<double>(Clock::now() - start).count() - 0.5);
            if (error) {
                std::fprintf(stderr, "recording: %s\n", error->description.c_str());
                std::exit(1);
            }
            engine.clean();
        }
        // Each best is kept on its own, so the final ratio may set one round's time against
        // another's. That evens out a round slowed by other load.
        bestOurs = std::max(bestOurs, ours);
        bestFacade = std::max(bestFacade, facade);
        bestCli = std::max(bestCli, cli);
    }
    if (height == 1080)
        report("stereo", width, height, cores, bestOurs, bestCli, "x265 CLI");
    report("engine", width, height, cores, bestFacade, bestCli, "x265 CLI");
}

void bench2D(int width, int height, const char* cores) {
    test::TemporaryDirectory folder;
    test::SyntheticStereoCamera camera(width, height, 30);
    std::vector<PixelBufferRef> painted;
    // Only the left picture of each pair is used.
    for (int i = 0; i < kPainted; ++i)
        painted.push_back(camera.nextPair().first->imageBuffer());
    {
        // Kept as BGRA so that ffmpeg, like the writer, starts from the camera's format and has to
        // convert it too. At 1080p the file comes to 497,664,000 bytes.
        std::ofstream raw(folder.file("frames.bgra"), std::ios::binary);
        for (int i = 0; i < kFrames; ++i)
            appendBgra(raw, *painted[size_t(i % kPainted)]);
    }
    // One set of settings for both sides: the writer takes it whole, and the ffmpeg command reads
    // its preset and bit rate.
    const auto settings = CameraMovieVideoSettings::recommended(width, height, 30);
    double bestOurs = 0;
    double bestCli = 0;
    for (int round = 0; round < kRounds; ++round) {
        const double cli = kFrames / runCommand(
            std::string(LUMO_FFMPEG_BIN) + " -v error -y -f rawvideo -pix_fmt bgra -s " + std::to_string(width) + "x" +
            std::to_string(height) + " -r 30 -i " + folder.file("frames.bgra") + " -c:v libx265 -preset " +
            settings.preset + " -b:v " + std::to_string(settings.averageBitRate) +
            " -x265-params log-level=warning:bframes=0 -pix_fmt yuv420p -f mov " + folder.file("reference.mov"));

        // Like the command line's, our time includes opening the encoder and the file.
        const auto start = Clock::now();
        auto writer = CameraMovieWriter::create(folder.file("ours" + std::to_string(round) + ".MOV"), settings,
                                                std::nullopt, AffineTransform{}, kFrames);
        if (!writer.ok()) {
            std::fprintf(stderr, "writer: %s\n", writer.error().description.c_str());
            std::exit(1);
        }
        // The session starts at zero because frame i is stamped i/30 s, so the first frame falls
        // exactly on the start.
        writer.value()->startSession(MediaTime::zero());
        for (int i = 0; i < kFrames; ++i)
            if (!writer.value()->appendVideo(painted[size_t(i % kPainted)], MediaTime::make(i, 30))) {
                // A refused frame would leave fewer than 60 encoded and overstate the rate.
                std::fprintf(stderr, "a frame was refused\n");
                std::exit(1);
            }
        std::promise<CameraMovieWriter::Outcome> done;
        writer.value()->finishWriting([&](const CameraMovieWriter::Outcome& outcome) { done.set_value(outcome); });
        // Waiting here, before the clock is read, counts the encoding of waiting frames and the
        // closing of the file. Nothing is taken off, unlike in the stereo runs.
        const auto outcome = done.get_future().get();
        const double ours = kFrames / std::chrono::duration<double>(Clock::now() - start).count();
        if (outcome.status != CameraMovieWriter::Status::Completed) {
            std::fprintf(stderr, "2D movie failed\n");
            std::exit(1);
        }
        bestOurs = std::max(bestOurs, ours);
        bestCli = std::max(bestCli, cli);
    }
    report("2D", width, height, cores, bestOurs, bestCli, "ffmpeg libx265");
}

void runAll(const char* cores) {
    // Gives five rows for each core count: engine and 2D at 720p, then stereo, engine and 2D at
    // 1080p.
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
        benchStereo(w, h, cores);
        bench2D(w, h, cores);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // With --cores the process does the measuring; without it, it only starts two copies of
    // itself, one for each core count. Pinning lasts for the life of a process, so each count gets
    // its own.
    if (argc >= 3 && std::strcmp(argv[1], "--cores") == 0) {
        if (std::strcmp(argv[2], "2") == 0) {
            // Pinned before any encoder exists, because new threads inherit the mask of the thread
            // that creates them. This also makes a direct call with --cores 2 work without
            // taskset.
            cpu_set_t two;
            CPU_ZERO(&two);
            CPU_SET(0, &two);
            CPU_SET(1, &two);
            sched_setaffinity(0, sizeof(two), &two);
            g_prefix = "taskset -c 0,1 ";
            runAll("2 cores");
        } else {
            runAll("all cores");
        }
        // A missed goal shows only in the printed rows; the exit status tells whether the runs
        // could be completed.
        return 0;
    }
    std::printf("Goal: pairs per second through recorder and engine without a drop, at 720p and 1080p, at least 0.9 "
                "of the x265 CLI with --multiview-config on the same frames and settings; the 2D path at least 0.9 "
                "of ffmpeg with libx265 on the same frames. (stereo rows: the recorder and the engine, the "
                "library save included; engine rows: the engine facade that the recorder calls, alone -- 720p is "
                "below the recorder's smallest size.)\n");
    // The children write to the same output, so the goal text must leave this process's buffer
    // first to come out above their rows.
    std::fflush(stdout);
    // Resolved to a real path here, since inside the shell that std::system starts, this link
    // would point to the shell.
    const std::string self = "/proc/self/exe";
    char path[4096] = {};
    // readlink adds no terminating zero, so the string below is built from the returned length.
    const ssize_t length = readlink(self.c_str(), path, sizeof(path) - 1);
    if (length <= 0)
        return 1;
    const std::string exe(path, size_t(length));
    int failures = 0;
    // Each comparison adds 0 or 1, so the exit status is the number of child runs that failed,
    // from 0 to 2.
    failures += std::system((exe + " --cores all").c_str()) != 0;
    failures += std::system(("taskset -c 0,1 " + exe + " --cores 2").c_str()) != 0;
    return failures;
}
