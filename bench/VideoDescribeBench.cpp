// Describing library movies and making their thumbnails, each against a
// plain FFmpeg loop over the same files in the same run:
// - 200 small library movies through the video information extraction
//   (fetch, loader, probing, two-view test, models), against a loop of
//   avformat_open_input and avformat_find_stream_info;
// - thumbnails of 50 1080p movies, against decoding and scaling their first
//   frames with plain libavcodec and libswscale.

#include "library/VideoInfoExtractor.h"
#include "photos/PhotoLibrary.h"
#include "support/RawVideoMovies.h"
#include "support/StereoSourceMovies.h"
#include "support/TemporaryDirectory.h"
#include "video/VideoInfoModel.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace lumo;
using Clock = std::chrono::steady_clock;

constexpr int kDescribeRuns = 15;
constexpr int kThumbnailRuns = 5;
// The four source movies are shared out in turn, so 200 makes 50 library entries of each. A
// describing run also counts as done only when exactly this many models come back.
constexpr int kLibraryMovies = 200;
constexpr int kThumbnailMovies = 50;

// The best of several runs of each, alternating so that a busy machine
// slows both alike, in seconds; the console goes nowhere meanwhile.
std::pair<double, double> bestOfBoth(const std::function<bool()>& ours, const std::function<bool()>& reference,
                                     int runs) {
    // Text already buffered has to leave before descriptor 2 is switched, or it would be written
    // to /dev/null instead of the console.
    std::fflush(stderr);
    // Keeps a second descriptor on the real console, the only way back once dup2 has replaced the
    // original.
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    // Starts far above any real run, so the first measured time always replaces it.
    double fastestOurs = 1e9;
    double fastestReference = 1e9;
    bool ok = true;
    // Lowers `fastest` even when the run fails; that time is never reported, because a failure
    // makes the whole result -1.
    auto time = [](const std::function<bool()>& run, double& fastest) {
        const auto start = Clock::now();
        const bool done = run();
        fastest = std::min(fastest, std::chrono::duration<double>(Clock::now() - start).count());
        return done;
    };
    // The reference goes first in each round, and the first failure of either side skips what is
    // left, including ours in the same round.
    for (int i = 0; i < runs && ok; ++i)
        ok = time(reference, fastestReference) && time(ours, fastestOurs);
    // Flushed while descriptor 2 still points at /dev/null, so nothing the runs left buffered
    // appears on the console after it is restored.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(null);
    // Negative times stand for failure, which report() checks for; one failed run discards the
    // good times before it.
    return ok ? std::pair{fastestOurs, fastestReference} : std::pair{-1.0, -1.0};
}

// The reference for describing: opens and probes each file in turn, one at a time, and gives up at
// the first that fails.
bool probePlainly(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        AVFormatContext* input = nullptr;
        // A failed open leaves `input` null with nothing to close, so returning here leaks
        // nothing.
        if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
            return false;
        // The outcome is kept in a flag so that the input is closed on success and failure alike.
        const bool found = avformat_find_stream_info(input, nullptr) >= 0;
        avformat_close_input(&input);
        if (!found)
            return false;
    }
    return true;
}

// The reference for thumbnails: decodes the first frame on one thread and scales it to fit a
// square of `box` pixels. After a successful open, every failure falls through to the shared
// clean-up at the end, with `done` still false.
bool thumbnailPlainly(const std::string& path, int box) {
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return false;
    bool done = false;
    // A negative index means no video stream; codec and decoder then stay null and the decoding
    // block is skipped.
    const int stream = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = stream >= 0 ? avcodec_find_decoder(input->streams[stream]->codecpar->codec_id) : nullptr;
    AVCodecContext* decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // The comma expression sets the thread count after the parameters are copied and before the
    // codec is opened, as it has no effect on an open decoder.
    if (decoder && avcodec_parameters_to_context(decoder, input->streams[stream]->codecpar) >= 0 &&
        (decoder->thread_count = 1, avcodec_open2(decoder, codec, nullptr) >= 0)) {
        bool got = false;
        // One packet need not yield a frame, so packets are fed until the first frame comes out;
        // those of other streams are only released.
        while (!got && av_read_frame(input, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0)
                got = avcodec_receive_frame(decoder, frame) >= 0;
            av_packet_unref(packet);
        }
        // A null packet tells the decoder that the input has ended. A decoder that holds frames
        // back for reordering gives them up only then, which matters for movies of a single frame.
        if (!got && avcodec_send_packet(decoder, nullptr) >= 0)
            got = avcodec_receive_frame(decoder, frame) >= 0;
        if (got) {
            // The smaller ratio keeps the whole frame inside the box: 1920×1080 in 240 gives
            // min(0.125, 0.222) = 0.125, so 240×135.
            const double scale = std::min(double(box) / frame->width, double(box) / frame->height);
            // Rounds to the nearest pixel and keeps at least one, since a very narrow frame could
            // otherwise round to a width of 0.
            const int width = std::max(1, int(frame->width * scale + 0.5));
            const int height = std::max(1, int(frame->height * scale + 0.5));
            std::vector<uint8_t> bgra(size_t(width) * size_t(height) * 4);
            SwsContext* scaler = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), width,
                                                height, AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr, nullptr);
            uint8_t* planes[4] = {bgra.data(), nullptr, nullptr, nullptr};
            int strides[4] = {width * 4, 0, 0, 0};
            // sws_scale returns the number of rows written, so a positive result means that pixels
            // came out.
            done = scaler && sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) > 0;
            sws_freeContext(scaler);
        }
    }
    // Reached with some of these still null when an earlier step failed; the FFmpeg free functions
    // accept that.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
    return done;
}

// Prints the times and whether the ratio is within `goal`. Ours at 1.2 s against 1.0 s gives 1.20,
// which meets a goal of 1.3.
void report(const char* what, double ours, double reference, double goal, const char* goalText) {
    if (ours < 0 || reference < 0) {
        std::printf("%s: a run failed\n  goal: %s -> missed\n", what, goalText);
        return;
    }
    const double ratio = ours / reference;
    // The goal is checked against the unrounded ratio: 1.304 is printed as 1.30 and still misses
    // 1.3.
    std::printf("%s: ours %.3f s, reference %.3f s, ratio %.2f\n  goal: %s -> %s\n", what, ours, reference, ratio,
                goalText, ratio <= goal ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
    // "describe" or "thumbnails" runs one half only.
    const std::string only = argc > 1 ? argv[1] : "";
    test::TemporaryDirectory directory;

    // Sources: small packed movies of both codecs and a two-view one.
    std::vector<std::string> sources;
    for (const auto& [name, width, height, encoder, tag] :
         std::vector<std::tuple<std::string, int, int, std::string, std::string>>{
             {"hsbs.mov", 128, 64, "libx264", "avc1"},
             {"fsbs.mov", 256, 64, "libx265", "hvc1"},
             {"fou.mp4", 64, 128, "libx264", "avc1"}}) {
        test::RawVideoMovieOptions options;
        options.width = width;
        options.height = height;
        options.encoder = encoder;
        options.tag = tag;
        options.frameCount = 4;
        const std::string path = directory.file(name);
        if (const std::string failure = test::makeRawVideoMovie(path, options); !failure.empty()) {
            std::fprintf(stderr, "%s\n", failure.c_str());
            return 1;
        }
        sources.push_back(path);
    }
    {
        test::SourceMovieOptions options;
        options.eyeWidth = 128;
        options.eyeHeight = 128;
        options.frameCount = 4;
        options.toneOnsetSeconds = -1;
        const std::string path = directory.file("two-view.mov");
        if (const std::string failure = test::makeSourceMovie(path, test::StereoLayout::TwoView, options);
            !failure.empty()) {
            std::fprintf(stderr, "%s\n", failure.c_str());
            return 1;
        }
        sources.push_back(path);
    }

    PhotoLibrary::Options libraryOptions;
    libraryOptions.folder = (directory.path() / "library").string();
    auto library = PhotoLibrary::open(libraryOptions);
    if (!library.ok()) {
        std::fprintf(stderr, "%s\n", library.error().description.c_str());
        return 1;
    }
    // The extraction is handed identifiers alone, without a library, so this one is made the
    // shared one before any run.
    PhotoLibrary::setShared(library.value());
    QStringList identifiers;
    std::vector<std::string> libraryPaths;
    for (int i = 0; i < kLibraryMovies; ++i) {
        AssetCreationRequest request;
        request.resourceType = AssetResourceType::video;
        // Takes the sources in turn: with four of them, movie 5 is a copy of source 1.
        request.filePath = sources[size_t(i) % sources.size()];
        // Dates one millisecond apart, 1000 to 1199, so no two movies share one.
        request.creationDateMs = 1000 + i;
        auto identifier = library.value()->createAsset(request);
        if (!identifier.ok()) {
            std::fprintf(stderr, "%s\n", identifier.error().description.c_str());
            return 1;
        }
        identifiers << QString::fromStdString(identifier.value());
    }
    PhotoFetchOptions all;
    all.mediaType = PhotoMediaType::video;
    // The reference reads the paths the library recorded, not the sources, so both sides work on
    // the same files.
    for (const PhotoAssetRecord& record : library.value()->fetchAssets(all).valueOr({}))
        libraryPaths.push_back(record.path);

    // Each half is left out only when the other is named, so no argument, or any other word, runs
    // both.
    const bool describing = only != "thumbnails";
    const bool thumbnailing = only != "describe";
    // The zero pair only gives both branches the same type; it is never reported, as the report
    // below is guarded by the same flag.
    const auto [describeOurs, describeReference] =
        !describing ? std::pair{0.0, 0.0}
                    : bestOfBoth(
                          [&] {
                              return int(VideoInfoExtractor::extractVideoInfos(std::nullopt, identifiers)
                                             .models.size()) == kLibraryMovies;
                          },
                          [&] { return probePlainly(libraryPaths); }, kDescribeRuns);

    if (describing)
        report("Describing 200 small library movies", describeOurs, describeReference, 1.3,
               "Describing 200 small library movies, against a plain loop of avformat_open_input and "
               "avformat_find_stream_info over the same files in the same run: at most 1.3× its time.");
    if (!thumbnailing) {
        // Drops the shared library while its folder still exists. The local `library` goes before
        // `directory` too, since locals are destroyed in reverse order.
        PhotoLibrary::setShared(nullptr);
        return 0;
    }

    // One 1080p frame a movie.
    test::RawVideoMovieOptions fullHd;
    fullHd.width = 1920;
    fullHd.height = 1080;
    fullHd.frameCount = 1;
    fullHd.paint = [](int, std::vector<uint8_t>& bgra) {
        // Gives neighbouring bytes different values and changes the pattern every 2048 bytes, so
        // the picture is not flat: byte 0 is 0, and byte 2048 is 0 ^ 1 = 1.
        for (size_t i = 0; i < bgra.size(); ++i)
            bgra[i] = uint8_t((i * 7) ^ (i >> 11));
    };
    const std::string first = directory.file("hd-0.mov");
    if (const std::string failure = test::makeRawVideoMovie(first, fullHd); !failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    std::vector<std::string> hdPaths{first};
    for (int i = 1; i < kThumbnailMovies; ++i) {
        const std::string path = directory.file("hd-" + std::to_string(i) + ".mov");
        // The movie is encoded once and copied 49 times, so all 50 files hold the same content
        // under different paths. This overload throws if a copy fails.
        std::filesystem::copy_file(first, path);
        hdPaths.push_back(path);
    }
    const auto [thumbnailOurs, thumbnailReference] = bestOfBoth(
        [&] {
            // Stops at the first movie without a thumbnail, which makes the whole run count as
            // failed.
            return std::all_of(hdPaths.begin(), hdPaths.end(), [](const std::string& path) {
                return VideoInfoModel::thumbnailImage(Asset::assetWithPath(path), QSize(240, 240)).has_value();
            });
        },
        [&] {
            // The same 240-pixel box as the 240×240 size asked of our side.
            return std::all_of(hdPaths.begin(), hdPaths.end(),
                               [](const std::string& path) { return thumbnailPlainly(path, 240); });
        },
        kThumbnailRuns);

    report("Thumbnails of 50 1080p movies", thumbnailOurs, thumbnailReference, 1.2,
           "Thumbnails of 50 1080p movies against decoding and scaling their first frames with plain "
           "libavcodec and libswscale: at most 1.2×.");
    PhotoLibrary::setShared(nullptr);
    return 0;
}
