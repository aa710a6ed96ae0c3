/*
 * Builds a test movie by writing raw 4:2:0 frames to a scratch folder, encoding them to HEVC with
 * a command-line tool, then muxing the result, with an optional tone, without encoding the video
 * again. Two-view movies give x265 one raw file per eye; packed ones are first put together from
 * scaled eye pictures. Movies with B-frames are encoded by FFmpeg instead of x265, so that
 * presentation times survive. The steps hand over through files, so each file must be closed
 * before the next tool starts. Failures come back as text.
 */
#include "support/StereoSourceMovies.h"

#include "movie/FFmpegHandles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace lumo::test {

namespace {

// Quotes text for the shell that std::system starts. A single quote can't be escaped inside single
// quotes, so it closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// x265's frame-type choices: B-frames, and key frames at a fixed interval.
std::string gopArguments(const SourceMovieOptions& options) {
    std::string arguments = " --bframes " + std::to_string(std::max(0, options.bFrames));
    // Equal upper and lower limits with scene cuts off leave the encoder no freedom: an interval
    // of 12 gives --keyint 12 --min-keyint 12 --no-scenecut. At 0 or below nothing is added and
    // x265 decides.
    if (options.keyFrameInterval > 0)
        arguments += " --keyint " + std::to_string(options.keyFrameInterval) + " --min-keyint " +
                     std::to_string(options.keyFrameInterval) + " --no-scenecut";
    return arguments;
}

// The tool's own output is thrown away, so `failure` holds the whole command to run again by hand.
// The status is the raw one from std::system: on Linux an exit code of 1 shows as 256.
bool run(const std::string& command, std::string& failure) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    if (status != 0) {
        failure = "command failed (" + std::to_string(status) + "): " + command;
        return false;
    }
    return true;
}

// Writes the lowest byte first whatever the host's byte order: 300 in 2 bytes goes out as 0x2C,
// 0x01.
void putLittle(std::ofstream& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.put(char((value >> (8 * i)) & 0xff));
}

// BGRA (tightly packed) to planar 4:2:0, BT.709 video range, appended to `out`.
bool appendI420(const std::vector<uint8_t>& bgra, int width, int height, std::ofstream& out) {
    // Same size in and out, so this only changes the pixel format. Width and height should be
    // even, since the chroma planes have half of each.
    ScalerPtr scaler(sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P,
                                    SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler)
        return false;
    const int* table = sws_getCoefficients(SWS_CS_ITU709);
    // The 1 marks the BGRA side as full range and the 0 the YUV side as video range; 1 << 16 is
    // 1.0 in fixed point, leaving contrast and saturation alone.
    sws_setColorspaceDetails(scaler.get(), table, 1, table, 0, 0, 1 << 16, 1 << 16);
    // Room past the last plane: the scaler's vector code may write a little beyond it.
    std::vector<uint8_t> planes(size_t(width) * height * 3 / 2 + 64);
    // Y, U and V lie back to back. For 64 x 48, Y takes 3072 bytes, U starts at 3072, V at 3840,
    // and the frame ends at 4608.
    uint8_t* destination[4] = {planes.data(), planes.data() + size_t(width) * height,
                               planes.data() + size_t(width) * height * 5 / 4, nullptr};
    const int destinationStrides[4] = {width, width / 2, width / 2, 0};
    const uint8_t* source[4] = {bgra.data(), nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {width * 4, 0, 0, 0};
    if (sws_scale(scaler.get(), source, sourceStrides, 0, height, destination, destinationStrides) != height)
        return false;
    // Leaves out the 64 spare bytes: the encoders find each frame in the raw file by its size
    // alone, so padding would shift all later frames.
    out.write(reinterpret_cast<const char*>(planes.data()), std::streamsize(size_t(width) * height * 3 / 2));
    return bool(out);
}

}  // namespace

const char* layoutName(StereoLayout layout) {
    switch (layout) {
    case StereoLayout::TwoView: return "TwoView";
    case StereoLayout::HalfSideBySide: return "HalfSideBySide";
    case StereoLayout::FullSideBySide: return "FullSideBySide";
    case StereoLayout::HalfOverUnder: return "HalfOverUnder";
    case StereoLayout::FullOverUnder: return "FullOverUnder";
    }
    return "?";
}

// Only the full side-by-side layout widens the frame: eyes 320 wide give 640 there, while the half
// layout stays at 320 and squeezes each eye into 160.
int frameWidth(StereoLayout layout, int eyeWidth) {
    return layout == StereoLayout::FullSideBySide ? eyeWidth * 2 : eyeWidth;
}

int frameHeight(StereoLayout layout, int eyeHeight) {
    return layout == StereoLayout::FullOverUnder ? eyeHeight * 2 : eyeHeight;
}

// The second half of a 320 x 240 side-by-side frame is {160, 0, 160, 240}; over-under gives {0,
// 120, 320, 120}. A two-view frame holds a single eye, so both parts are the whole of it.
Region eyeRegion(StereoLayout layout, int width, int height, bool firstPart) {
    switch (layout) {
    case StereoLayout::HalfSideBySide:
    case StereoLayout::FullSideBySide:
        return Region{firstPart ? 0 : width / 2, 0, width / 2, height};
    case StereoLayout::HalfOverUnder:
    case StereoLayout::FullOverUnder:
        return Region{0, firstPart ? 0 : height / 2, width, height / 2};
    case StereoLayout::TwoView:
        break;
    }
    return Region{0, 0, width, height};
}

// The region must lie inside the image, as nothing here checks it. If no scaler can be made, the
// result has the right size but is all zero bytes.
std::vector<uint8_t> resampleBgra(const std::vector<uint8_t>& bgra, int width, int /*height*/, Region region,
                                  int outputWidth, int outputHeight) {
    std::vector<uint8_t> out(size_t(outputWidth) * outputHeight * 4);
    const uint8_t* origin = bgra.data() + (size_t(region.y) * width + region.x) * 4;
    // At equal size the rows are copied as they are, so full layouts keep the painted pixels
    // exact, with no filtering.
    if (region.width == outputWidth && region.height == outputHeight) {
        for (int y = 0; y < outputHeight; ++y)
            std::copy_n(origin + size_t(y) * width * 4, size_t(outputWidth) * 4, out.begin() + ptrdiff_t(size_t(y) * outputWidth * 4));
        return out;
    }
    ScalerPtr scaler(sws_getContext(region.width, region.height, AV_PIX_FMT_BGRA, outputWidth, outputHeight,
                                    AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler)
        return out;
    // The scaler's vector code may write a little past the last pixel.
    out.resize(out.size() + 64);
    const uint8_t* source[4] = {origin, nullptr, nullptr, nullptr};
    // The stride is that of the whole image, not the region, so each step down lands on the same
    // column of the next row.
    const int sourceStrides[4] = {width * 4, 0, 0, 0};
    uint8_t* destination[4] = {out.data(), nullptr, nullptr, nullptr};
    const int destinationStrides[4] = {outputWidth * 4, 0, 0, 0};
    sws_scale(scaler.get(), source, sourceStrides, 0, region.height, destination, destinationStrides);
    // Drops the spare bytes again, so the caller gets exactly width * height * 4.
    out.resize(size_t(outputWidth) * outputHeight * 4);
    return out;
}

bool writeToneWav(const std::string& path, double seconds, double onsetSeconds, int sampleRate) {
    std::ofstream out(path, std::ios::binary);
    const int channels = 2;
    const uint32_t frames = uint32_t(std::lround(seconds * sampleRate));
    const uint32_t dataBytes = frames * channels * 2;
    out.write("RIFF", 4);
    // The RIFF size counts all that follows it: 4 bytes for WAVE, 24 for the format chunk and 8
    // for the data chunk's header make 36. One second at 44100 Hz has 176400 data bytes, so 176436
    // is written.
    putLittle(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    putLittle(out, 16, 4);
    putLittle(out, 1, 2);  // PCM
    putLittle(out, channels, 2);
    putLittle(out, uint32_t(sampleRate), 4);
    putLittle(out, uint32_t(sampleRate * channels * 2), 4);
    putLittle(out, channels * 2, 2);
    putLittle(out, 16, 2);
    out.write("data", 4);
    putLittle(out, dataBytes, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / sampleRate;
        // The sine starts at phase zero on the onset, so there is no click, and it peaks at half
        // of full scale. It passes 0.1 about 0.07 ms later, which is how late toneOnsetSeconds
        // finds it with its default threshold.
        const double value = t >= onsetSeconds ? 0.5 * std::sin(2 * std::numbers::pi * 440 * (t - onsetSeconds)) : 0.0;
        const int16_t sample = int16_t(std::lround(value * 32767));
        for (int c = 0; c < channels; ++c)
            putLittle(out, uint16_t(sample), 2);
    }
    return bool(out);
}

double toneOnsetSeconds(const std::vector<float>& interleaved, int channels, int sampleRate, double threshold) {
    if (channels <= 0 || sampleRate <= 0)
        return -1;
    // Any channel may cross the threshold first; the whole-number division turns a sample index
    // into a frame. In stereo at 44100 Hz, index 44101 is frame 22050, so 0.5 s.
    for (size_t i = 0; i < interleaved.size(); ++i)
        if (std::fabs(interleaved[i]) > threshold)
            return double(i / size_t(channels)) / sampleRate;
    return -1;
}

std::string makeSourceMovie(const std::string& path, StereoLayout layout, const SourceMovieOptions& options) {
    namespace fs = std::filesystem;
    // For out/a.mov the scratch folder is out/a.mov.parts. Making it also makes the movie's own
    // folder. It is removed only on success, so after a failed command the inputs are still there
    // to look at.
    const fs::path work = fs::path(path).parent_path() / (fs::path(path).filename().string() + ".parts");
    fs::create_directories(work);
    SyntheticStereoCamera camera(options.eyeWidth, options.eyeHeight, options.framesPerSecond);
    const int width = frameWidth(layout, options.eyeWidth);
    const int height = frameHeight(layout, options.eyeHeight);
    const Region whole{0, 0, options.eyeWidth, options.eyeHeight};

    std::string failure;
    const std::string hevc = (work / "video.hevc").string();
    const std::string reorderedVideo = (work / "video.mov").string();
    const bool reordered = options.bFrames > 0;
    // The two-view branch ends in a raw HEVC stream, which can't carry the presentation times that
    // reordered frames need.
    if (reordered && layout == StereoLayout::TwoView)
        return "two-view movies with B-frames cannot be made here";
    if (layout == StereoLayout::TwoView) {
        const std::string leftPath = (work / "left.yuv").string();
        const std::string rightPath = (work / "right.yuv").string();
        std::ofstream left(leftPath, std::ios::binary);
        std::ofstream right(rightPath, std::ios::binary);
        for (int frame = 0; frame < options.frameCount; ++frame) {
            if (!appendI420(camera.expectedBgra(StereoView::Left, frame), width, height, left) ||
                !appendI420(camera.expectedBgra(StereoView::Right, frame), width, height, right))
                return "cannot write the raw views";
        }
        // Closing flushes the last frames to disk; x265 would otherwise read files cut short.
        left.close();
        right.close();
        // The stream writing this file is a temporary, closed at the end of its statement and so
        // before x265 starts. The left path is listed first, which makes it view 0.
        const std::string config = (work / "multiview.cfg").string();
        // x265 reads the paths as they stand, without quotes.
        std::ofstream(config) << "--num-views 2\n--format 0\n--input " << leftPath << "\n--input " << rightPath << "\n";
        if (!run(quoted(options.x265) + " --multiview-config " + quoted(config) + " --input-res " +
                     std::to_string(width) + "x" + std::to_string(height) + " --fps " +
                     std::to_string(options.framesPerSecond) + " --preset " + options.x265Preset +
                     gopArguments(options) + " --colorprim bt709 --transfer bt709 --colormatrix bt709 -o " + quoted(hevc),
                 failure))
            return failure;
    } else {
        const std::string rawPath = (work / "packed.yuv").string();
        std::ofstream raw(rawPath, std::ios::binary);
        for (int frame = 0; frame < options.frameCount; ++frame) {
            std::vector<uint8_t> packed(size_t(width) * height * 4);
            // The left eye fills the left or top part. For half over-under at 320 x 240, the right
            // eye is scaled to 320 x 120 and its row y goes to row 120 + y.
            for (bool first : {true, false}) {
                const Region region = eyeRegion(layout, width, height, first);
                const auto eye = resampleBgra(camera.expectedBgra(first ? StereoView::Left : StereoView::Right, frame),
                                              options.eyeWidth, options.eyeHeight, whole, region.width, region.height);
                for (int y = 0; y < region.height; ++y)
                    std::copy_n(eye.begin() + ptrdiff_t(size_t(y) * region.width * 4), size_t(region.width) * 4,
                                packed.begin() + ptrdiff_t((size_t(region.y + y) * width + region.x) * 4));
            }
            if (!appendI420(packed, width, height, raw))
                return "cannot write the raw packed frames";
        }
        raw.close();
        if (options.bFrames > 0) {
            // x265's raw stream carries no presentation times, which
            // reordered frames need: FFmpeg's own libx265 encoder keeps them.
            if (!run(quoted(options.ffmpeg) + " -y -loglevel error -f rawvideo -pix_fmt yuv420p -s " +
                         std::to_string(width) + "x" + std::to_string(height) + " -r " +
                         std::to_string(options.framesPerSecond) + " -i " + quoted(rawPath) +
                         " -c:v libx265 -preset " + options.x265Preset + " -x265-params log-level=error:bframes=" +
                         std::to_string(options.bFrames) +
                         (options.keyFrameInterval > 0
                              ? ":keyint=" + std::to_string(options.keyFrameInterval) +
                                    ":min-keyint=" + std::to_string(options.keyFrameInterval) + ":scenecut=0"
                              : std::string()) +
                         " -color_primaries bt709 -color_trc bt709 -colorspace bt709 " + quoted(reorderedVideo),
                     failure))
                return failure;
        } else if (!run(quoted(options.x265) + " --input " + quoted(rawPath) + " --input-res " + std::to_string(width) + "x" +
                     std::to_string(height) + " --fps " + std::to_string(options.framesPerSecond) + " --preset " +
                     options.x265Preset + gopArguments(options) + " --colorprim bt709 --transfer bt709 --colormatrix bt709 -o " + quoted(hevc),
                 failure))
            return failure;
    }

    // The last step only copies the video. The B-frame movie already has its times; the raw stream
    // has none, so -r and +genpts make them from the frame rate.
    std::string command = quoted(options.ffmpeg) + " -y -loglevel error";
    if (reordered)
        command += " -i " + quoted(reorderedVideo);
    else
        command += " -fflags +genpts -r " + std::to_string(options.framesPerSecond) + " -i " + quoted(hevc);
    const bool sound = options.toneOnsetSeconds >= 0;
    if (sound) {
        const std::string wav = (work / "tone.wav").string();
        // The sound lasts as long as the pictures: 30 frames at 30 a second give 1 s. An onset
        // past that leaves a silent track.
        const double seconds = double(options.frameCount) / options.framesPerSecond;
        if (!writeToneWav(wav, seconds, options.toneOnsetSeconds, 44100))
            return "cannot write the sound";
        // With two inputs, the maps state that video comes from the first and audio from the
        // second.
        command += " -i " + quoted(wav) + " -map 0:v -map 1:a -c:a aac -b:a 128k";
    }
    command += " -c:v copy -tag:v hvc1";
    // Tells the muxer that the copied stream holds more than one layer; packed movies have just
    // one.
    if (layout == StereoLayout::TwoView)
        command += " -disposition:v:0 +multilayer";
    if (options.faststart)
        command += " -movflags +faststart";
    command += " " + quoted(path);
    if (!run(command, failure))
        return failure;
    // A failed clean-up is ignored, because the movie itself is already complete.
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return {};
}

}  // namespace lumo::test
