#pragma once

#include "media/Error.h"
#include "media/MediaTime.h"
#include "media/PixelBuffer.h"
#include "media/SampleBuffer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct AVFormatContext;
struct AVStream;
struct AVPacket;

namespace lumo {

enum class MovieFileType { Unset = 0, QuickTimeMovie, Mpeg4 };
enum class VideoCodecType { Unset = 0, HEVC, H264 };

// The stereo description of a two-view track, written as the sample entry's
// 'vexu' (eyes/stri, hero, cams/blin, cmfy/dadj) and 'hfov' boxes.
struct StereoVideoMetadata {
    StereoView heroEye = StereoView::Unset;
    uint32_t baselineMicrometers = 0;              // 0: no 'cams'
    int32_t horizontalDisparityAdjustment = 0;     // ten-thousandths of the image width; 0: no 'cmfy'
    uint32_t horizontalFieldOfViewMillidegrees = 0;  // 0: no 'hfov'
};

struct VideoColorTags {
    ColorPrimaries primaries = ColorPrimaries::Unset;
    TransferFunction transfer = TransferFunction::Unset;
    YCbCrMatrix matrix = YCbCrMatrix::Unset;
};

// A track of already compressed video; samples are written as they come.
struct MovieVideoInputSettings {
    VideoCodecType codec = VideoCodecType::Unset;
    int width = 0;
    int height = 0;
    // Annex-B VPS/SPS/PPS (for MV-HEVC: the sets of both layers).
    std::vector<uint8_t> parameterSets;
    // Two-layer MV-HEVC: an 'lhvC' beside the 'hvcC' with the second layer's sets.
    bool multilayer = false;
    std::optional<StereoVideoMetadata> stereo;
    // Clockwise rotation for display, written as the track matrix (180: upside down).
    double rotationDegrees = 0;
    VideoColorTags color;
    // Track user data 'tagc' items ("public.contains-stereo-multiview-video").
    std::vector<std::string> taggedCharacteristics;
};

// An AAC track made from the PCM given to appendAudio.
struct MovieAudioInputSettings {
    static constexpr uint32_t kFormatMPEG4AAC = 0x61616320;  // 'aac '

    uint32_t formatID = 0;
    int numberOfChannels = 0;
    double sampleRate = 0;
    int bitRate = 0;  // bits per second; 0 picks 64 kbit/s a channel
};

// One QuickTime metadata item ('mdta' key space, UTF-8 value).
struct MovieMetadataItem {
    std::string key;  // "com.apple.quicktime.make"
    std::string value;
};

// Writes a QuickTime (or MPEG-4) movie with one video track of compressed
// samples and optionally one AAC track encoded here from PCM.
//
// Set-up (inputs, metadata) comes before startWriting, which opens a
// temporary file beside the destination; finishWriting renames it over the
// destination only when every write succeeded. A failed or cancelled writer
// leaves neither file behind. appendVideo and appendAudio may be called from
// two threads at once; the writer serialises them.
class MovieWriter {
public:
    enum class Status { Unknown = 0, Writing, Completed, Failed, Cancelled };

    // Fails with Io for a destination folder that is missing or not writable,
    // InvalidInput for an empty path, a folder as path or no file type.
    static Result<std::unique_ptr<MovieWriter>> create(const std::string& path, MovieFileType type);
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    const std::string& path() const { return m_path; }

    // One video input, before startWriting.
    lumo::Status addVideoInput(const MovieVideoInputSettings& settings);
    // False for formats other than AAC, unsupported rates or channel counts,
    // a second audio input or a writer already started.
    bool canAddAudioInput(const MovieAudioInputSettings& settings) const;
    lumo::Status addAudioInput(const MovieAudioInputSettings& settings);
    // Movie-level metadata, before startWriting; keys in the order given.
    void setMetadata(std::vector<MovieMetadataItem> items);

    // Opens the temporary file and writes the header. False (status Failed,
    // error set) when that fails.
    bool startWriting();
    // After startWriting: sample times are measured from `sourceTime`, and
    // earlier samples are dropped (audio straddling it is cut). Once only.
    void startSession(MediaTime sourceTime);

    bool isReadyForMoreVideo() const;
    bool isReadyForMoreAudio() const;

    // An Encoded sample holding one Annex-B access unit (for MV-HEVC both
    // layers), timed by its presentation (and, with reordering, decode) time.
    // Parameter sets repeated in the samples that equal the track's own are
    // left out, as 'hvc1'/'avc1' keep them in the sample entry only. False
    // when the sample is dropped (not writing, before the session, after the
    // input was marked finished, a decode time not after the previous one) or
    // when writing failed (status Failed).
    bool appendVideo(const SampleBuffer& encodedAccessUnit);
    // An Audio sample of interleaved Int16 or Float32 PCM at any rate and
    // channel count, converted to the input's and encoded to AAC. The audio
    // line is continuous: a gap in the sample times is filled with silence,
    // samples overlapping what was written are dropped.
    bool appendAudio(const SampleBuffer& pcm);

    void markVideoFinished();
    void markAudioFinished();

    // Flushes the audio encoder, writes the trailer and the track user data,
    // syncs and renames the file over `path`. `completion` runs once on the
    // writer's completion thread when the outcome is known (status() then
    // says Completed, Failed or Cancelled). Destroying the writer waits for
    // that thread, unless `completion` itself destroys it. A second call
    // waits for the first outcome and runs its completion on the caller.
    void finishWriting(std::function<void()> completion);
    // Stops writing and removes the temporary file; no-op once completed.
    void cancelWriting();

    Status status() const;
    std::optional<Error> error() const;
    // Video samples written so far (what a producer compares with what it
    // handed over to see how far behind the encoder is).
    int64_t videoSampleCount() const { return m_videoSampleCount.load(); }

private:
    struct AudioEncoder;

    MovieWriter(std::string path, MovieFileType type);

    bool openOutputLocked();
    bool addVideoStreamLocked();
    bool addAudioStreamLocked();
    bool writePacketLocked(AVPacket* packet);
    bool encodeAudioLocked(bool flush);
    bool finishLocked();
    void failLocked(Error error);
    void releaseOutputLocked();
    std::vector<uint8_t> withoutRepeatedParameterSets(const std::vector<uint8_t>& accessUnit) const;

    const std::string m_path;
    const MovieFileType m_fileType;
    std::string m_temporaryPath;

    mutable std::mutex m_mutex;
    Status m_status = Status::Unknown;
    std::optional<Error> m_error;
    std::atomic<bool> m_acceptingSamples{false};
    std::atomic<int64_t> m_videoSampleCount{0};

    std::optional<MovieVideoInputSettings> m_videoSettings;
    std::optional<MovieAudioInputSettings> m_audioSettings;
    std::vector<MovieMetadataItem> m_metadata;
    std::vector<std::vector<uint8_t>> m_parameterSetUnits;

    struct OutputFile;
    std::unique_ptr<OutputFile> m_output;
    AVStream* m_videoStream = nullptr;
    AVStream* m_audioStream = nullptr;
    std::unique_ptr<AudioEncoder> m_audio;

    bool m_sessionStarted = false;
    MediaTime m_sessionStart = MediaTime::invalid();
    bool m_videoFinished = false;
    bool m_audioFinished = false;
    bool m_finishRequested = false;
    int64_t m_lastVideoDts = 0;
    bool m_hasVideoPacket = false;

    std::thread m_completionThread;
};

}  // namespace lumo
