#pragma once

// Reading movies back in tests: what FFmpeg's demuxer makes of a file, the
// raw boxes it holds, every decoded view as BGRA, and synthetic audio to
// write. Failures are reported through `error` fields (or empty results) so
// a test can assert on them with a message.

#include "media/MediaTime.h"
#include "media/SampleBuffer.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumo::test {

// An AVStereo3D as the demuxer reports it, in the units the boxes use.
struct StereoProbe {
    std::string type;        // av_stereo3d_type_name: "unspecified", "2D", "side by side"...
    std::string view;        // av_stereo3d_view_name: "packed", "left", "right", "unspecified"
    std::string primaryEye;  // av_stereo3d_primary_eye_name: "none", "left", "right"
    bool inverted = false;
    uint32_t baselineMicrometers = 0;
    int32_t horizontalDisparityAdjustment = 0;     // ten-thousandths of the width
    uint32_t horizontalFieldOfViewMillidegrees = 0;
};

struct StreamProbe {
    int index = -1;
    std::string mediaType;  // "video", "audio", ...
    std::string codecName;  // "hevc", "aac"
    std::string codecTag;   // "hvc1", "mp4a"
    int width = 0;
    int height = 0;
    std::string pixelFormat;  // "yuv420p"; empty when unknown
    int timeBaseNumerator = 0;
    int timeBaseDenominator = 1;
    double durationSeconds = 0;  // the stream's own duration (edit lists applied)
    int64_t frameCount = 0;      // packets read
    bool multilayer = false;     // AV_DISPOSITION_MULTILAYER
    // Colour tags of the container ('colr'), else of the bitstream.
    std::string colorPrimaries;  // "bt709", "bt2020", "unknown"
    std::string colorTransfer;   // "bt709", "arib-std-b67"
    std::string colorSpace;      // "bt709", "bt2020nc"
    std::optional<StereoProbe> stereo;
    // Clockwise rotation of the display matrix in [0, 360); none without one.
    std::optional<double> rotationDegrees;
    int sampleRate = 0;
    int channels = 0;
    std::map<std::string, std::string> metadata;
    // Per packet in file order, in the stream's time base.
    std::vector<int64_t> pts;
    std::vector<int64_t> durations;
    std::vector<bool> keyFrames;
    std::vector<bool> discarded;  // AV_PKT_FLAG_DISCARD (priming the edit list hides)

    double seconds(int64_t ticks) const { return double(ticks) * timeBaseNumerator / timeBaseDenominator; }
    // From the first shown packet's start to the last one's end.
    double packetSpanSeconds() const;
};

struct MovieProbe {
    std::string error;  // empty when the file opened
    std::string formatName;
    double durationSeconds = 0;
    std::map<std::string, std::string> metadata;
    std::vector<StreamProbe> streams;

    bool ok() const { return error.empty(); }
    // The first stream of "video" or "audio", or null.
    const StreamProbe* firstStream(const std::string& mediaType) const;
    int count(const std::string& mediaType) const;
};

MovieProbe probeMovie(const std::string& path);

// Box-level access. A box path names boxes from the top of the file, e.g.
// "moov/trak[0]/mdia/minf/stbl/stsd/hvc1/lhvC"; "name[n]" is the n-th sibling
// of that type, plain "name" the first. The walker knows where the children
// of full boxes and sample entries start (stsd, meta, keys, hvc1, mp4a...).
// Payloads exclude the box header.
std::vector<std::string> findBoxPaths(const std::string& path);
std::optional<std::vector<uint8_t>> readBox(const std::string& path, const std::string& boxPath);
// Every box matching the last step of `boxPath` among its siblings:
// readBoxes(file, "moov/trak[0]/udta/tagc").
std::vector<std::vector<uint8_t>> readBoxes(const std::string& path, const std::string& boxPath);
// Big-endian field of a payload.
uint32_t readU32(const std::vector<uint8_t>& payload, size_t offset);

struct DecodedFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;  // width * 4 bytes a row
    int64_t pts = 0;            // in the stream's time base
    StereoView eye = StereoView::Unset;  // from the frame's AVStereo3D, when the decoder says
};

// Decodes the first video stream asking the decoder for every view
// (view_ids = -1), keyed by the view id the decoder attaches (0 without one).
std::map<int, std::vector<DecodedFrame>> decodeAllViews(const std::string& path);

// The first audio stream decoded to interleaved float, priming removed as
// the file's edit list asks; time 0 is the first sample shown.
struct DecodedAudio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;
    double firstSampleSeconds = 0;  // presentation time of samples[0]

    int64_t frameCount() const { return channels ? int64_t(samples.size()) / channels : 0; }
    // Root mean square of one channel between two times (seconds on the movie's time line).
    double rms(double fromSeconds, double toSeconds, int channel = 0) const;
};
DecodedAudio decodeAudio(const std::string& path);

// PSNR of two BGRA images over B, G and R; 100 when identical.
double psnr(const std::vector<uint8_t>& bgraA, const std::vector<uint8_t>& bgraB, int width, int height);

// A sine tone as Audio sample buffers of about 1024 frames, interleaved, the
// same tone on every channel, timed from `startTime` at `sampleRate`.
std::vector<SampleBufferRef> makeSineAudio(double seconds, int sampleRate, int channels, double frequency,
                                           MediaTime startTime,
                                           AudioData::SampleFormat format = AudioData::SampleFormat::Float32);

}  // namespace lumo::test
