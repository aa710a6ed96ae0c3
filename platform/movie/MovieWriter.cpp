/*
 * Writes a QuickTime or MP4 movie from video that is already encoded and from PCM audio, which is
 * encoded to AAC on the way. Inputs are added first; startWriting then opens a temporary file with
 * a muxer over it, startSession sets the source time that becomes zero, and the append methods
 * feed the muxer. finishWriting completes the file on its own thread and renames it to the
 * requested path. The methods ending in Locked expect the caller to hold m_mutex. An error while
 * writing goes through failLocked, which releases the output and deletes the temporary file.
 */
#include "movie/MovieWriter.h"
#include "movie/FFmpegPixelFormats.h"

#include "movie/FFmpegError.h"
#include "movie/FFmpegHandles.h"
#include "boxes/QuickTimeUserData.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/stereo3d.h>
}

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

namespace lumo {

namespace {

// One frame lasts 3750, 3600, 3000, 1500 and 3003 ticks at these rates.
constexpr int kVideoTimescale = 90000;  // exact for 24, 25, 30, 60 and 30000/1001 frames a second
constexpr int kIoBufferBytes = 1 << 16;
constexpr int kDefaultAacBitRatePerChannel = 64000;

// AAC sampling frequencies (ISO/IEC 14496-3 table 1.18) FFmpeg's encoder takes.
constexpr int kAacSampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};

// A full disk, a used-up quota and a file over the size limit become NoSpace; other errno values
// become Io.
Error posixError(int error, const std::string& what) {
    const ErrorKind kind = (error == ENOSPC || error == EDQUOT || error == EFBIG) ? ErrorKind::NoSpace : ErrorKind::Io;
    return Error{kind, "posix", error, what + ": " + std::strerror(error)};
}

// Returns 0 for a rate that can't be used, so callers test for 0: 44100.0 gives 44100, while
// 44100.5, zero, negative values, NaN and rates above 768000 give 0.
int integralRate(double rate) {
    const double rounded = std::round(rate);
    return (rounded == rate && rate > 0 && rate <= 768000) ? int(rounded) : 0;
}

bool isAacRate(int rate) {
    return std::find(std::begin(kAacSampleRates), std::end(kAacSampleRates), rate) != std::end(kAacSampleRates);
}




// One NAL unit of an Annex-B byte string, without start code or trailing zeros.
struct NalUnit {
    // Points into the buffer that was split, so a unit is valid only as long as that buffer is.
    const uint8_t* data;
    size_t size;
};

// Looks for three-byte start codes; bytes before the first one are ignored. The extra zero of a
// four-byte start code looks like the end of the unit before it and is trimmed there, which loses
// nothing because a NAL unit doesn't end in a zero byte. 00 00 00 01 67 42 00 00 00 01 68 gives
// the units 67 42 and 68. Empty units are left out, so input without start codes gives an empty
// list.
std::vector<NalUnit> splitAnnexB(const uint8_t* bytes, size_t size) {
    std::vector<NalUnit> units;
    size_t i = 0;
    auto startCodeAt = [&](size_t at) { return at + 3 <= size && bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1; };
    while (i < size && !startCodeAt(i))
        ++i;
    while (i < size) {
        const size_t begin = i + 3;
        size_t end = begin;
        while (end < size && !startCodeAt(end))
            ++end;
        size_t trimmed = end;
        while (trimmed > begin && bytes[trimmed - 1] == 0)
            --trimmed;
        if (trimmed > begin)
            units.push_back(NalUnit{bytes + begin, trimmed - begin});
        i = end;
    }
    return units;
}

// Reads the type from the first header byte, where the two codecs place it differently: HEVC 0x40
// gives (0x40 >> 1) & 0x3f = 32, a VPS, and H.264 0x67 gives 0x67 & 0x1f = 7, an SPS.
bool isParameterSet(VideoCodecType codec, const NalUnit& unit) {
    if (unit.size == 0)
        return false;
    if (codec == VideoCodecType::HEVC) {
        const int type = (unit.data[0] >> 1) & 0x3f;
        return type == 32 || type == 33 || type == 34;  // VPS, SPS, PPS
    }
    const int type = unit.data[0] & 0x1f;
    return type == 7 || type == 8;  // SPS, PPS
}

// Whether the parameter sets name the layer-1 SPS and PPS an 'lhvC' needs.
bool hasSecondLayerSets(const std::vector<uint8_t>& parameterSets) {
    bool sps = false;
    bool pps = false;
    for (const NalUnit& unit : splitAnnexB(parameterSets.data(), parameterSets.size())) {
        if (unit.size < 2)
            continue;
        // The HEVC layer number spans both header bytes: its top bit is the lowest bit of the
        // first byte, the other five lead the second. 42 09 gives type 0x42 >> 1 = 33 and layer
        // 0x09 >> 3 = 1, an SPS of the second layer.
        const int type = (unit.data[0] >> 1) & 0x3f;
        const int layer = ((unit.data[0] & 1) << 5) | (unit.data[1] >> 3);
        sps |= layer > 0 && type == 33;
        pps |= layer > 0 && type == 34;
    }
    return sps && pps;
}

std::string randomSuffix() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string suffix(8, 'x');
    // sizeof counts the terminating zero of the string, so one is taken off to pick among the 36
    // characters only.
    for (char& c : suffix)
        c = kLetters[device() % (sizeof kLetters - 1)];
    return suffix;
}

// The muxer's write callback. write may take fewer bytes than offered or be interrupted by a
// signal, so it is repeated until the whole buffer is out. An errno goes back as an AVERROR code,
// which lets a full disk reach the caller as NoSpace.
int writeToFile(void* opaque, const uint8_t* buffer, int size) {
    const int fd = *static_cast<int*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t count = write(fd, buffer + done, size_t(size - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return AVERROR(errno);
        done += int(count);
    }
    return size;
}

// The muxer's seek callback, needed because a movie's sizes are filled in after the data they
// describe. AVSEEK_SIZE asks for the file's length and must not move the position. AVSEEK_FORCE is
// FFmpeg's own flag and is removed before lseek sees it.
int64_t seekInFile(void* opaque, int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat info {};
        return fstat(fd, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
    }
    const off_t position = lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : int64_t(position);
}

}  // namespace

// The temporary file and the muxer writing into it through our own I/O
// callbacks (so the file can be synced before the rename). Released in the
// order muxer, I/O context, file.
struct MovieWriter::OutputFile {
    // -1 while no file is open, and again once finishLocked has taken the descriptor out to close
    // it itself. The I/O callbacks keep the address of this field, so the object must stay where
    // it is as long as the I/O context exists.
    int fd = -1;
    CustomIOContextPtr io;
    OutputFormatContextPtr format;

    // The muxer points at the I/O context and the context points at fd, so each goes before the
    // thing it refers to.
    ~OutputFile() {
        format.reset();
        io.reset();
        if (fd >= 0)
            close(fd);
    }
};

// PCM in, AAC packets out: a resampler to the track's rate, layout and
// planar float, a FIFO cutting the encoder's 1024-sample frames, and the
// bookkeeping that keeps the audio line continuous.
struct MovieWriter::AudioEncoder {
    CodecContextPtr codec;
    ResamplerPtr resampler;
    AudioFifoPtr fifo;
    FramePtr frame;
    PacketPtr packet;

    // What the resampler was set up for.
    AudioData::SampleFormat inputFormat = AudioData::SampleFormat::Unset;
    int inputChannels = 0;
    int inputRate = 0;

    // The audio line, in samples at the track's rate from the session start:
    // `anchor` is where the resampler's current input began, and
    // `inputFramesSinceAnchor` input frames have gone in since.
    bool started = false;
    int64_t anchor = 0;
    int64_t inputFramesSinceAnchor = 0;
    int64_t nextFramePts = 0;  // of the first sample waiting in the FIFO
    // Set once the encoder has been told that its input ended, after which it accepts no more
    // frames. encodeAudioLocked then returns at once, so markAudioFinished followed by
    // finishWriting flushes only once.
    bool flushed = false;

    int outputRate() const { return codec->sample_rate; }

    // Converts `frames` interleaved input frames into the FIFO; a null
    // `input` takes out what the resampler still holds.
    int convert(const uint8_t* input, int64_t frames) {
        // swr_get_out_samples gives an upper bound that includes samples the resampler has
        // buffered, so the output planes are large enough for this call. The result is 0 on
        // success, also when no samples came out yet, and a negative AVERROR code on failure.
        const int capacity = swr_get_out_samples(resampler.get(), int(frames));
        if (capacity <= 0)
            return capacity;
        std::vector<std::vector<float>> storage(size_t(codec->ch_layout.nb_channels), std::vector<float>(size_t(capacity)));
        std::vector<uint8_t*> planes;
        for (auto& plane : storage)
            planes.push_back(reinterpret_cast<uint8_t*>(plane.data()));
        const uint8_t* inputPlanes[] = {input};
        const int converted =
            swr_convert(resampler.get(), planes.data(), capacity, input ? inputPlanes : nullptr, input ? int(frames) : 0);
        if (converted <= 0)
            return converted;
        // The FIFO grows by itself when it is full. Fewer samples written than converted would
        // leave a hole in the audio, so that counts as an error.
        const int written = av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(planes.data()), converted);
        return written < converted ? (written < 0 ? written : AVERROR(ENOMEM)) : 0;
    }

    // Without a resampler there is nothing to take out, and the answer is 0, success.
    int drainResampler() { return resampler ? convert(nullptr, 0) : 0; }
    // Where the next input frame belongs on the track if nothing is missing. It is worked out from
    // the total since `anchor`, so the rounding of single buffers does not add up: with anchor 0,
    // 44100 frames at 44100 Hz give 48000 at an output rate of 48000. It needs inputRate, so call
    // it only after a resampler has been set up.
    int64_t expectedNext() const {
        return anchor + av_rescale(inputFramesSinceAnchor, outputRate(), inputRate);
    }
};

// Checks the path and the folder early but creates nothing; the file is opened by startWriting. An
// existing file at the path is accepted and stays untouched until the finished movie is renamed
// over it.
Result<std::unique_ptr<MovieWriter>> MovieWriter::create(const std::string& path, MovieFileType type) {
    namespace fs = std::filesystem;
    if (path.empty())
        return Error::make(ErrorKind::InvalidInput, "No movie path given");
    if (type == MovieFileType::Unset)
        return Error::make(ErrorKind::InvalidInput, "No movie file type given for " + path);
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return Error::make(ErrorKind::InvalidInput, "Cannot write the movie " + path + ": it is a folder");

    fs::path folder = fs::path(path).parent_path();
    if (folder.empty())
        folder = ".";
    if (stat(folder.c_str(), &info) != 0)
        return posixError(errno, "Cannot write the movie " + path + ": no folder " + folder.string());
    if (!S_ISDIR(info.st_mode))
        return posixError(ENOTDIR, "Cannot write the movie " + path + ": " + folder.string() + " is not a folder");
    // Creating the temporary file and renaming it both change the folder, which takes write and
    // search permission on the folder itself.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return posixError(errno, "Cannot write the movie " + path + " into " + folder.string());
    return std::unique_ptr<MovieWriter>(new MovieWriter(path, type));
}

MovieWriter::MovieWriter(std::string path, MovieFileType type) : m_path(std::move(path)), m_fileType(type) {}

MovieWriter::~MovieWriter() {
    // The completion thread uses this object, so it has to end first. When the completion callback
    // drops the last owner, the destructor runs on that very thread, which cannot join itself and
    // is detached instead.
    if (m_completionThread.joinable()) {
        if (m_completionThread.get_id() == std::this_thread::get_id())
            m_completionThread.detach();
        else
            m_completionThread.join();
    }
    std::lock_guard lock(m_mutex);
    // Deletes the temporary file of a movie that was never finished. After a successful finish
    // m_temporaryPath is empty, and the movie stays.
    releaseOutputLocked();
}

// The checks come before the first assignment, so a refused call leaves the writer as it was and
// can be repeated with other settings. The return type is qualified because Status alone means the
// writer's own state inside this class.
lumo::Status MovieWriter::addVideoInput(const MovieVideoInputSettings& settings) {
    std::lock_guard lock(m_mutex);
    if (m_status != Status::Unknown)
        return Error::make(ErrorKind::InvalidInput, "Cannot add a video input after writing started");
    if (m_videoSettings)
        return Error::make(ErrorKind::InvalidInput, "The movie already has a video input");
    if (settings.codec == VideoCodecType::Unset)
        return Error::make(ErrorKind::InvalidInput, "Video input without a codec");
    if (settings.width <= 0 || settings.height <= 0 || settings.width > 16384 || settings.height > 16384)
        return Error::make(ErrorKind::InvalidInput, "Video input size " + std::to_string(settings.width) + "x" +
                                                        std::to_string(settings.height) + " is out of range");
    const auto units = splitAnnexB(settings.parameterSets.data(), settings.parameterSets.size());
    if (units.empty())
        return Error::make(ErrorKind::InvalidInput, "Video input without Annex-B parameter sets");
    if (settings.multilayer && settings.codec != VideoCodecType::HEVC)
        return Error::make(ErrorKind::Unsupported, "Only HEVC video can have two layers");
    if (settings.multilayer && !hasSecondLayerSets(settings.parameterSets))
        return Error::make(ErrorKind::InvalidInput, "Two-layer video input lacks the second layer's SPS and PPS");
    if (!std::isfinite(settings.rotationDegrees))
        return Error::make(ErrorKind::InvalidInput, "Video rotation is not a number");
    for (const std::string& characteristic : settings.taggedCharacteristics)
        if (characteristic.empty() || characteristic.size() > 1024)
            return Error::make(ErrorKind::InvalidInput, "Tagged characteristic \"" + characteristic +
                                                            "\" is empty or too long");

    // The units point into the caller's settings, so the parameter sets are copied into vectors of
    // our own. withoutRepeatedParameterSets compares samples with them later.
    m_videoSettings = settings;
    m_parameterSetUnits.clear();
    for (const NalUnit& unit : units)
        if (isParameterSet(settings.codec, unit))
            m_parameterSetUnits.emplace_back(unit.data, unit.data + unit.size);
    return {};
}

// integralRate turns an unusable rate into 0, which isAacRate refuses. The bit rate limit allows
// 6144 bits per channel in each 1024-sample frame: at 48000 Hz that is 288000 per channel, or
// 576000 for stereo. A bit rate of 0 is accepted and stands for the default chosen in
// addAudioStreamLocked.
bool MovieWriter::canAddAudioInput(const MovieAudioInputSettings& settings) const {
    std::lock_guard lock(m_mutex);
    const int rate = integralRate(settings.sampleRate);
    return m_status == Status::Unknown && !m_audioSettings &&
           settings.formatID == MovieAudioInputSettings::kFormatMPEG4AAC && isAacRate(rate) &&
           (settings.numberOfChannels == 1 || settings.numberOfChannels == 2) && settings.bitRate >= 0 &&
           settings.bitRate <= 6144 * rate / 1024 * settings.numberOfChannels;
}

lumo::Status MovieWriter::addAudioInput(const MovieAudioInputSettings& settings) {
    // canAddAudioInput locks m_mutex itself, so it is called before the lock is taken here.
    if (!canAddAudioInput(settings))
        return Error::make(ErrorKind::Unsupported,
                           "Cannot add an audio input of format " + std::to_string(settings.formatID) + ", " +
                               std::to_string(settings.numberOfChannels) + " channel(s) at " +
                               std::to_string(settings.sampleRate) + " Hz");
    std::lock_guard lock(m_mutex);
    m_audioSettings = settings;
    return {};
}

// Items set after startWriting are dropped without an error, because the muxer has been given its
// metadata by then.
void MovieWriter::setMetadata(std::vector<MovieMetadataItem> items) {
    std::lock_guard lock(m_mutex);
    if (m_status == Status::Unknown)
        m_metadata = std::move(items);
}

// Works once. A failure while opening leaves the status at Failed, so a second call returns false
// without trying again; the reason is in error().
bool MovieWriter::startWriting() {
    std::lock_guard lock(m_mutex);
    if (m_status != Status::Unknown)
        return false;
    if (!m_videoSettings && !m_audioSettings) {
        failLocked(Error::make(ErrorKind::InvalidInput, "Cannot start writing " + m_path + " without inputs"));
        return false;
    }
    if (!openOutputLocked())
        return false;
    m_status = Status::Writing;
    m_acceptingSamples = true;
    return true;
}

// Builds the output from the bottom up: temporary file, muxer, I/O context, streams, header. Each
// step that fails calls failLocked, which undoes the earlier ones, so the caller only has to
// return.
bool MovieWriter::openOutputLocked() {
    namespace fs = std::filesystem;
    const fs::path destination(m_path);
    fs::path folder = destination.parent_path();
    if (folder.empty())
        folder = ".";

    m_output = std::make_unique<OutputFile>();
    // The temporary file lies in the destination's folder because rename cannot cross file
    // systems. O_EXCL makes sure no existing file is opened; a name already taken leads to another
    // random suffix, while any other error ends the attempts. The path is remembered as soon as
    // the file exists, so that releaseOutputLocked can delete it.
    for (int attempt = 0; attempt < 16 && m_output->fd < 0; ++attempt) {
        const std::string candidate = (folder / ("." + destination.filename().string() + "." + randomSuffix() + ".part")).string();
        m_output->fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_output->fd >= 0)
            m_temporaryPath = candidate;
        else if (errno != EEXIST)
            break;
    }
    if (m_output->fd < 0) {
        failLocked(posixError(errno, "Cannot create a temporary file for " + m_path));
        return false;
    }

    AVFormatContext* format = nullptr;
    const char* formatName = m_fileType == MovieFileType::Mpeg4 ? "mp4" : "mov";
    int result = avformat_alloc_output_context2(&format, nullptr, formatName, nullptr);
    if (result < 0 || !format) {
        failLocked(makeFFmpegError(result < 0 ? result : AVERROR_MUXER_NOT_FOUND, "avformat_alloc_output_context2", m_path));
        return false;
    }
    m_output->format.reset(format);
    // The buffer belongs to the I/O context once that exists, and its deleter frees it. If the
    // context could not be made, the buffer is still ours and is freed below.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    m_output->io.reset(buffer ? avio_alloc_context(buffer, kIoBufferBytes, 1, &m_output->fd, nullptr, writeToFile, seekInFile)
                              : nullptr);
    if (!m_output->io) {
        av_free(buffer);
        failLocked(makeFFmpegError(AVERROR(ENOMEM), "avio_alloc_context", m_path));
        return false;
    }
    format->pb = m_output->io.get();
    // Our own I/O; no "encoder" key among the metadata we were given.
    format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
    format->url = av_strdup(m_temporaryPath.c_str());

    // When one of these returns false, failLocked has already destroyed the output, and `format`
    // with it, so nothing may be touched after that.
    if (m_videoSettings && !addVideoStreamLocked())
        return false;
    if (m_audioSettings && !addAudioStreamLocked())
        return false;

    // The time the movie was made goes into the movie, track and media
    // headers; the muxer reads it from this key, which must not stay among
    // the 'mdta' items.
    av_dict_set(&format->metadata, "creation_time", "now", 0);
    for (const MovieMetadataItem& item : m_metadata)
        if (!item.key.empty() && item.key != "creation_time")
            av_dict_set(&format->metadata, item.key.c_str(), item.value.c_str(), 0);

    AVDictionary* options = nullptr;
    if (!m_metadata.empty())
        av_dict_set(&options, "movflags", "+use_metadata_tags", 0);
    // MP4 writes 'vexu' only when told that unofficial boxes are welcome.
    if (m_fileType == MovieFileType::Mpeg4 && m_videoSettings && m_videoSettings->stereo)
        format->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    // Streams and codec parameters have to be complete here. The call may also change a stream's
    // time base, which is why packets are rescaled before they are written.
    result = avformat_write_header(format, &options);
    av_dict_free(&options);
    if (result < 0) {
        failLocked(makeFFmpegError(result, "avformat_write_header", m_path));
        return false;
    }
    // Deleting a key moves the last one into its place: rebuild the items in
    // their order instead.
    AVDictionary* items = nullptr;
    for (const MovieMetadataItem& item : m_metadata)
        if (!item.key.empty() && item.key != "creation_time")
            av_dict_set(&items, item.key.c_str(), item.value.c_str(), 0);
    // The muxer writes these items with the movie header, which av_write_trailer produces, so a
    // dictionary replaced now is the one that ends up in the file. It belongs to the format
    // context from here on.
    av_dict_free(&format->metadata);
    format->metadata = items;
    return true;
}

// Describes the encoded video to the muxer without a codec context, since nothing is encoded here.
// The stream belongs to the format context; m_videoStream is a plain pointer that has to be
// cleared whenever the output is released.
bool MovieWriter::addVideoStreamLocked() {
    const MovieVideoInputSettings& settings = *m_videoSettings;
    AVFormatContext* format = m_output->format.get();
    AVStream* stream = avformat_new_stream(format, nullptr);
    if (!stream) {
        failLocked(makeFFmpegError(AVERROR(ENOMEM), "avformat_new_stream", m_path));
        return false;
    }
    AVCodecParameters* parameters = stream->codecpar;
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    if (settings.codec == VideoCodecType::HEVC) {
        parameters->codec_id = AV_CODEC_ID_HEVC;
        parameters->codec_tag = MKTAG('h', 'v', 'c', '1');
    } else {
        parameters->codec_id = AV_CODEC_ID_H264;
        parameters->codec_tag = MKTAG('a', 'v', 'c', '1');
    }
    parameters->width = settings.width;
    parameters->height = settings.height;
    parameters->color_primaries = toAVPrimaries(settings.color.primaries);
    parameters->color_trc = toAVTransfer(settings.color.transfer);
    parameters->color_space = toAVMatrix(settings.color.matrix);
    parameters->color_range = AVCOL_RANGE_MPEG;

    // Annex-B extradata: the muxer builds hvcC/lhvC (or avcC) from it and
    // turns Annex-B samples into length-prefixed ones.
    parameters->extradata = static_cast<uint8_t*>(av_mallocz(settings.parameterSets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!parameters->extradata) {
        failLocked(makeFFmpegError(AVERROR(ENOMEM), "av_mallocz", m_path));
        return false;
    }
    // FFmpeg's parsers may read past the end of extradata, so the padding must exist and be zero,
    // which av_mallocz provides. extradata_size counts the real bytes only.
    std::memcpy(parameters->extradata, settings.parameterSets.data(), settings.parameterSets.size());
    parameters->extradata_size = int(settings.parameterSets.size());
    if (settings.multilayer)
        stream->disposition |= AV_DISPOSITION_MULTILAYER;

    if (settings.stereo) {
        const StereoVideoMetadata& stereo = *settings.stereo;
        size_t size = 0;
        AVStereo3D* description = av_stereo3d_alloc_size(&size);
        if (!description) {
            failLocked(makeFFmpegError(AVERROR(ENOMEM), "av_stereo3d_alloc_size", m_path));
            return false;
        }
        // Both eyes in one track: what the muxer writes as 'stri' with both bits.
        description->type = AV_STEREO3D_UNSPEC;
        description->view = AV_STEREO3D_VIEW_PACKED;
        description->primary_eye = stereo.heroEye == StereoView::Left    ? AV_PRIMARY_EYE_LEFT
                                   : stereo.heroEye == StereoView::Right ? AV_PRIMARY_EYE_RIGHT
                                                                         : AV_PRIMARY_EYE_NONE;
        description->baseline = stereo.baselineMicrometers;
        // Both values are integers scaled to fractions: an adjustment of 200 becomes 200/10000 =
        // 0.02, and a field of view of 63500 millidegrees becomes 63.5 degrees.
        description->horizontal_disparity_adjustment = AVRational{stereo.horizontalDisparityAdjustment, 10000};
        description->horizontal_field_of_view = AVRational{int(stereo.horizontalFieldOfViewMillidegrees), 1000};
        // On success the stream's side data owns `description`; on failure it is still ours and
        // has to be freed.
        if (!av_packet_side_data_add(&parameters->coded_side_data, &parameters->nb_coded_side_data, AV_PKT_DATA_STEREO3D,
                                     description, size, 0)) {
            av_free(description);
            failLocked(makeFFmpegError(AVERROR(ENOMEM), "av_packet_side_data_add", m_path));
            return false;
        }
    }

    // av_display_rotation_set takes clockwise degrees. Without a rotation no matrix is added, and
    // the track keeps the default one.
    if (settings.rotationDegrees != 0) {
        AVPacketSideData* side = av_packet_side_data_new(&parameters->coded_side_data, &parameters->nb_coded_side_data,
                                                         AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t), 0);
        if (!side) {
            failLocked(makeFFmpegError(AVERROR(ENOMEM), "av_packet_side_data_new", m_path));
            return false;
        }
        av_display_rotation_set(reinterpret_cast<int32_t*>(side->data), settings.rotationDegrees);
    }

    stream->time_base = AVRational{1, kVideoTimescale};
    m_videoStream = stream;
    return true;
}

// Opens the AAC encoder first and then describes the stream from it, because the encoder settles
// its frame size and extradata only when opened. `audio` becomes m_audio at the very end, so an
// early return frees a half-built encoder.
bool MovieWriter::addAudioStreamLocked() {
    const MovieAudioInputSettings& settings = *m_audioSettings;
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!encoder) {
        failLocked(makeFFmpegError(AVERROR_ENCODER_NOT_FOUND, "avcodec_find_encoder", "AAC"));
        return false;
    }
    auto audio = std::make_unique<AudioEncoder>();
    audio->codec.reset(avcodec_alloc_context3(encoder));
    audio->frame = makeFrame();
    audio->packet = makePacket();
    if (!audio->codec || !audio->frame || !audio->packet) {
        failLocked(makeFFmpegError(AVERROR(ENOMEM), "avcodec_alloc_context3", "AAC"));
        return false;
    }
    AVCodecContext* codec = audio->codec.get();
    const int rate = integralRate(settings.sampleRate);
    codec->sample_rate = rate;
    codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&codec->ch_layout, settings.numberOfChannels);
    codec->bit_rate = settings.bitRate > 0 ? settings.bitRate : kDefaultAacBitRatePerChannel * settings.numberOfChannels;
    codec->time_base = AVRational{1, rate};
    // MOV and MP4 keep the decoder configuration in the track's description and not in the
    // packets, so the encoder must put it into extradata.
    codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(codec, encoder, nullptr);
    if (result < 0) {
        failLocked(makeFFmpegError(result, "avcodec_open2", "the AAC encoder"));
        return false;
    }
    // Room for four encoder frames to begin with; the FIFO grows when a larger buffer arrives.
    audio->fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.numberOfChannels, codec->frame_size * 4));
    if (!audio->fifo) {
        failLocked(makeFFmpegError(AVERROR(ENOMEM), "av_audio_fifo_alloc", m_path));
        return false;
    }

    AVStream* stream = avformat_new_stream(m_output->format.get(), nullptr);
    if (!stream) {
        failLocked(makeFFmpegError(AVERROR(ENOMEM), "avformat_new_stream", m_path));
        return false;
    }
    result = avcodec_parameters_from_context(stream->codecpar, codec);
    if (result < 0) {
        failLocked(makeFFmpegError(result, "avcodec_parameters_from_context", m_path));
        return false;
    }
    stream->time_base = codec->time_base;
    m_audioStream = stream;
    m_audio = std::move(audio);
    return true;
}

// The first numeric time given while writing wins, and later calls are ignored. The append methods
// refuse samples until it is set, because track times are counted from it.
void MovieWriter::startSession(MediaTime sourceTime) {
    std::lock_guard lock(m_mutex);
    if (m_status != Status::Writing || m_sessionStarted || !sourceTime.isNumeric())
        return;
    m_sessionStart = sourceTime;
    m_sessionStarted = true;
}

bool MovieWriter::isReadyForMoreVideo() const {
    std::lock_guard lock(m_mutex);
    return m_status == Status::Writing && !m_finishRequested && m_videoStream && !m_videoFinished;
}

bool MovieWriter::isReadyForMoreAudio() const {
    std::lock_guard lock(m_mutex);
    return m_status == Status::Writing && !m_finishRequested && m_audioStream && !m_audioFinished;
}

// The parameter sets already stand in the track's description, so exact copies inside a sample are
// left out. A set that differs in any byte stays, since the pictures after it may depend on it.
// The units that remain are written again with four-byte start codes, which the muxer turns into
// lengths. Data holding nothing but known sets gives an empty result.
std::vector<uint8_t> MovieWriter::withoutRepeatedParameterSets(const std::vector<uint8_t>& accessUnit) const {
    const auto units = splitAnnexB(accessUnit.data(), accessUnit.size());
    std::vector<uint8_t> kept;
    kept.reserve(accessUnit.size());
    for (const NalUnit& unit : units) {
        if (isParameterSet(m_videoSettings->codec, unit)) {
            const bool known = std::any_of(m_parameterSetUnits.begin(), m_parameterSetUnits.end(), [&](const auto& set) {
                return set.size() == unit.size && std::equal(set.begin(), set.end(), unit.data);
            });
            if (known)
                continue;
        }
        static constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
        kept.insert(kept.end(), std::begin(kStartCode), std::end(kStartCode));
        kept.insert(kept.end(), unit.data, unit.data + unit.size);
    }
    return kept;
}

// False can mean two things: a sample that doesn't fit is refused and the writer goes on, whereas
// a failed allocation or write sets the status to Failed. Look at status() to tell them apart.
bool MovieWriter::appendVideo(const SampleBuffer& sample) {
    if (!m_acceptingSamples)
        return false;
    std::lock_guard lock(m_mutex);
    if (m_status != Status::Writing || m_finishRequested || !m_videoStream || m_videoFinished || !m_sessionStarted)
        return false;
    if (sample.kind() != SampleBuffer::Kind::Encoded || !sample.encodedData() || sample.encodedData()->bytes.empty())
        return false;
    const MediaTime presentation = sample.presentationTimeStamp();
    if (!presentation.isNumeric() || presentation < m_sessionStart)
        return false;

    // Track time counts from the session start in 1/90000 s: a sample presented 0.5 s after it
    // gets pts 45000. Without a decode time dts equals pts, which fits video without reordered
    // pictures. With one, dts may be negative for pictures decoded before the session starts.
    const int64_t pts = (presentation - m_sessionStart).convertScale(kVideoTimescale).value;
    int64_t dts = pts;
    if (sample.timing().decodeTimeStamp.isNumeric())
        dts = (sample.timing().decodeTimeStamp - m_sessionStart).convertScale(kVideoTimescale).value;
    // The muxer needs decode times that rise strictly, and no picture can be shown before it is
    // decoded. Checking here turns a bad sample into a refusal, where av_interleaved_write_frame
    // would report an error and end the movie.
    if (dts > pts || (m_hasVideoPacket && dts <= m_lastVideoDts))
        return false;
    // 0 tells FFmpeg that the duration is unknown.
    int64_t duration = 0;
    if (sample.duration().isNumeric() && sample.duration() > MediaTime::zero())
        duration = sample.duration().convertScale(kVideoTimescale).value;

    std::vector<uint8_t> bytes = withoutRepeatedParameterSets(sample.encodedData()->bytes);
    if (bytes.empty())
        return false;
    PacketPtr packet = makePacket();
    if (!packet || av_new_packet(packet.get(), int(bytes.size())) < 0) {
        failLocked(makeFFmpegError(AVERROR(ENOMEM), "av_new_packet", m_path));
        return false;
    }
    std::memcpy(packet->data, bytes.data(), bytes.size());
    packet->pts = pts;
    packet->dts = dts;
    packet->duration = duration;
    packet->time_base = AVRational{1, kVideoTimescale};
    if (sample.encodedData()->isKeyFrame)
        packet->flags |= AV_PKT_FLAG_KEY;
    packet->stream_index = m_videoStream->index;
    // Changes the times in the packet only. The local `dts` stays in 1/90000 s, the unit in which
    // m_lastVideoDts is compared with the next sample.
    av_packet_rescale_ts(packet.get(), AVRational{1, kVideoTimescale}, m_videoStream->time_base);
    if (!writePacketLocked(packet.get()))
        return false;
    m_videoSampleCount.fetch_add(1);
    m_hasVideoPacket = true;
    m_lastVideoDts = dts;
    return true;
}

// Places a PCM buffer on the audio line, converts it to the track's format and encodes whatever
// makes whole frames. The encoder numbers its samples without gaps, so a hole or overlap in the
// source times has to be evened out here, before the samples go into the resampler.
bool MovieWriter::appendAudio(const SampleBuffer& sample) {
    if (!m_acceptingSamples)
        return false;
    std::lock_guard lock(m_mutex);
    if (m_status != Status::Writing || m_finishRequested || !m_audio || m_audioFinished || !m_sessionStarted)
        return false;
    const std::shared_ptr<const AudioData>& pcm = sample.audioData();
    if (sample.kind() != SampleBuffer::Kind::Audio || !pcm || pcm->frameCount <= 0)
        return false;
    const int inputRate = integralRate(pcm->sampleRate);
    // convert reads frameCount frames without knowing the size of the buffer, so a buffer shorter
    // than it claims is refused here.
    if (inputRate == 0 || pcm->channelCount <= 0 || pcm->channelCount > 8 ||
        pcm->sampleFormat == AudioData::SampleFormat::Unset ||
        pcm->bytes.size() < size_t(pcm->frameCount) * pcm->bytesPerFrame())
        return false;
    const MediaTime presentation = sample.presentationTimeStamp();
    if (!presentation.isNumeric())
        return false;

    AudioEncoder& audio = *m_audio;
    const int outputRate = audio.outputRate();
    const MediaTime offset = presentation - m_sessionStart;
    int64_t skipFrames = 0;
    // Cuts off what lies before the session start: a 48000 Hz buffer that begins 10 ms early loses
    // its first 480 frames. One that ends before the session is refused whole.
    if (offset < MediaTime::zero()) {
        skipFrames = (m_sessionStart - presentation).convertScale(inputRate).value;
        if (skipFrames >= pcm->frameCount)
            return false;
    }
    // `start` is in samples at the track's rate, `skipFrames` in frames at the input's rate; the
    // two must not be mixed when the rates differ.
    int64_t start = std::max<int64_t>(0, offset.convertScale(outputRate).value);

    // A new input format needs a new resampler; what the old one holds goes first.
    if (!audio.resampler || audio.inputFormat != pcm->sampleFormat || audio.inputChannels != pcm->channelCount ||
        audio.inputRate != inputRate) {
        if (audio.resampler) {
            if (const int result = audio.drainResampler(); result < 0) {
                failLocked(makeFFmpegError(result, "swr_convert", m_path));
                return false;
            }
            // Has to happen before the input fields change, because expectedNext still needs the
            // old rate and frame count. The new resampler then continues where the old one ended.
            audio.anchor = audio.expectedNext();
        }
        AVChannelLayout inputLayout{};
        av_channel_layout_default(&inputLayout, pcm->channelCount);
        SwrContext* resampler = nullptr;
        const AVSampleFormat inputFormat =
            pcm->sampleFormat == AudioData::SampleFormat::Float32 ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
        int result = swr_alloc_set_opts2(&resampler, &audio.codec->ch_layout, AV_SAMPLE_FMT_FLTP, outputRate,
                                         &inputLayout, inputFormat, inputRate, 0, nullptr);
        av_channel_layout_uninit(&inputLayout);
        audio.resampler.reset(resampler);
        // Mono goes to both channels at full level and stereo to mono as the
        // mean, where the resampler's own downmix would lower or raise it.
        const int outputChannels = audio.codec->ch_layout.nb_channels;
        // The matrix has one row per output channel and one column per input channel, and the last
        // argument is the row length. For the mean, 0.8 on the left and 0.4 on the right give 0.6.
        // It has to be set before swr_init.
        if (result >= 0 && pcm->channelCount == 1 && outputChannels == 2) {
            const double upmix[] = {1.0, 1.0};
            result = swr_set_matrix(resampler, upmix, 1);
        } else if (result >= 0 && pcm->channelCount == 2 && outputChannels == 1) {
            const double downmix[] = {0.5, 0.5};
            result = swr_set_matrix(resampler, downmix, 2);
        }
        if (result >= 0)
            result = swr_init(resampler);
        if (result < 0) {
            failLocked(makeFFmpegError(result, "swr_init", m_path));
            return false;
        }
        audio.inputFormat = pcm->sampleFormat;
        audio.inputChannels = pcm->channelCount;
        audio.inputRate = inputRate;
        audio.inputFramesSinceAnchor = 0;
        // The first audio may come after the session start. It then simply gets a later first
        // timestamp, with no silence written before it; a later change of input format must not
        // move the line again.
        if (!audio.started) {
            audio.anchor = start;
            audio.nextFramePts = start;
            audio.started = true;
        }
    }

    // Keep the line continuous: fill a gap with silence, drop what overlaps.
    const int64_t tolerance = outputRate / 50;
    const int64_t expected = audio.expectedNext();
    int64_t silenceFrames = 0;
    if (skipFrames == 0 && start > expected + tolerance) {
        // Silence is counted in input frames because it passes through the resampler like real
        // audio. With 48000 Hz on both sides, an expected position of 48000 and a start of 50000
        // give 2000 frames.
        silenceFrames = av_rescale(start - expected, inputRate, outputRate);
    } else if (start < expected - tolerance) {
        skipFrames = std::max(skipFrames, av_rescale(expected - start, inputRate, outputRate));
        if (skipFrames >= pcm->frameCount)
            return false;
    }

    const size_t bytesPerFrame = pcm->bytesPerFrame();
    std::vector<uint8_t> silence;
    if (silenceFrames > 0) {
        // Zero bytes are silence in both sample formats, 16-bit integer and 32-bit float.
        silence.assign(size_t(silenceFrames) * bytesPerFrame, 0);
        if (int result = audio.convert(silence.data(), silenceFrames); result < 0) {
            failLocked(makeFFmpegError(result, "swr_convert", m_path));
            return false;
        }
        audio.inputFramesSinceAnchor += silenceFrames;
    }
    const int64_t frames = pcm->frameCount - skipFrames;
    if (int result = audio.convert(pcm->bytes.data() + size_t(skipFrames) * bytesPerFrame, frames); result < 0) {
        failLocked(makeFFmpegError(result, "swr_convert", m_path));
        return false;
    }
    // Counts the frames that went in, not those that came out, so samples the resampler is still
    // holding are already part of the expected position.
    audio.inputFramesSinceAnchor += frames;
    return encodeAudioLocked(false);
}

// Sends every whole frame waiting in the FIFO to the encoder and writes what
// comes out. With `flush`, the resampler's tail, the last partial frame and
// the encoder's delayed packets follow.
bool MovieWriter::encodeAudioLocked(bool flush) {
    AudioEncoder& audio = *m_audio;
    AVCodecContext* codec = audio.codec.get();
    if (audio.flushed)
        return true;

    if (flush) {
        // The resampler's tail goes into the FIFO before the loop below, so that it still becomes
        // part of the last frames.
        if (const int result = audio.drainResampler(); result < 0) {
            failLocked(makeFFmpegError(result, "swr_convert", m_path));
            return false;
        }
    }

    // Takes packets until the encoder wants more input or has ended. Emptying it after each frame
    // keeps avcodec_send_frame from answering EAGAIN, which would be treated as a failure. The
    // packet can be used again each time, because av_interleaved_write_frame takes over its data
    // and leaves it blank.
    auto drainPackets = [&]() {
        for (;;) {
            const int received = avcodec_receive_packet(codec, audio.packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return true;
            if (received < 0) {
                failLocked(makeFFmpegError(received, "avcodec_receive_packet", "the AAC encoder"));
                return false;
            }
            audio.packet->stream_index = m_audioStream->index;
            av_packet_rescale_ts(audio.packet.get(), codec->time_base, m_audioStream->time_base);
            if (!writePacketLocked(audio.packet.get()))
                return false;
        }
    };

    const int frameSize = codec->frame_size;
    // With 2500 samples waiting and a frame size of 1024, two frames are sent and 452 samples wait
    // for the next buffer. On a flush those 452 follow as a short last frame, the only place where
    // the encoder accepts one.
    while (av_audio_fifo_size(audio.fifo.get()) >= frameSize ||
           (flush && av_audio_fifo_size(audio.fifo.get()) > 0)) {
        const int count = std::min(frameSize, av_audio_fifo_size(audio.fifo.get()));
        AVFrame* frame = audio.frame.get();
        // The encoder may still hold a reference to the previous buffer, so each round lets go of
        // it and gets a new one.
        av_frame_unref(frame);
        frame->nb_samples = count;
        frame->format = codec->sample_fmt;
        frame->sample_rate = codec->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
        int result = av_frame_get_buffer(frame, 0);
        if (result >= 0)
            result = av_audio_fifo_read(audio.fifo.get(), reinterpret_cast<void**>(frame->data), count) == count
                         ? 0
                         : AVERROR_BUG;
        if (result < 0) {
            failLocked(makeFFmpegError(result, "av_audio_fifo_read", m_path));
            return false;
        }
        // Timestamps come from counting samples and not from the source times, so they follow each
        // other exactly: 0, 1024, 2048 when the line starts at 0.
        frame->pts = audio.nextFramePts;
        audio.nextFramePts += count;
        result = avcodec_send_frame(codec, frame);
        if (result < 0) {
            failLocked(makeFFmpegError(result, "avcodec_send_frame", "the AAC encoder"));
            return false;
        }
        if (!drainPackets())
            return false;
    }
    if (flush) {
        // A null frame marks the end of the input and makes the encoder give out the packets it
        // was holding back.
        const int result = avcodec_send_frame(codec, nullptr);
        if (result < 0 && result != AVERROR_EOF) {
            failLocked(makeFFmpegError(result, "avcodec_send_frame", "the AAC encoder"));
            return false;
        }
        if (!drainPackets())
            return false;
        audio.flushed = true;
    }
    return true;
}

// The muxer holds packets back until it can write them ordered by decode time across the tracks,
// so an error reported here may belong to an earlier packet. On failure the output and m_audio are
// gone when this returns, and callers must not use them again.
bool MovieWriter::writePacketLocked(AVPacket* packet) {
    const int result = av_interleaved_write_frame(m_output->format.get(), packet);
    if (result < 0) {
        failLocked(makeFFmpegError(result, "av_interleaved_write_frame", m_path));
        return false;
    }
    return true;
}

void MovieWriter::markVideoFinished() {
    std::lock_guard lock(m_mutex);
    m_videoFinished = true;
}

// Flushes right away, so that the muxer gets the last audio packets and need not wait for the end.
// If no audio was ever accepted, there is nothing to flush.
void MovieWriter::markAudioFinished() {
    std::lock_guard lock(m_mutex);
    if (m_audioFinished)
        return;
    m_audioFinished = true;
    if (m_status == Status::Writing && m_audio && m_audio->started)
        encodeAudioLocked(true);
}

// The first call starts the thread and returns at once. From then on samples are refused, even
// while the thread is still waiting for the lock. The lock is held during the whole finish, so
// status() and error() wait until the outcome is known.
void MovieWriter::finishWriting(std::function<void()> completion) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_finishRequested) {
            m_finishRequested = true;
            m_acceptingSamples = false;
            m_completionThread = std::thread([this, completion = std::move(completion)] {
                pthread_setname_np(pthread_self(), "MovieWriter");
                {
                    std::lock_guard lock(m_mutex);
                    if (m_status == Status::Unknown)
                        failLocked(Error::make(ErrorKind::InvalidInput, "Movie " + m_path + " was finished before it started"));
                    else if (m_status == Status::Writing)
                        finishLocked();
                }
                // Runs on the completion thread after the lock is released, so the callback may
                // call status() or error(). It also runs after a failure or a cancel, so it has to
                // check the status.
                if (completion)
                    completion();
            });
            return;
        }
    }
    // A second request learns the outcome of the first.
    if (m_completionThread.joinable() && m_completionThread.get_id() != std::this_thread::get_id())
        m_completionThread.join();
    // Runs on the calling thread. A call made from inside the first completion skips the join, as
    // a thread cannot wait for itself.
    if (completion)
        completion();
}

// Makes the file complete and durable before it appears under its final name: last audio, trailer,
// flush, tags, fsync, close, rename. If a step up to the rename fails, failLocked deletes the
// temporary file, and a file already at m_path stays as it was.
bool MovieWriter::finishLocked() {
    if (m_audio && m_audio->started && !encodeAudioLocked(true))
        return false;
    AVFormatContext* format = m_output->format.get();
    int result = av_write_trailer(format);
    if (result < 0) {
        failLocked(makeFFmpegError(result, "av_write_trailer", m_path));
        return false;
    }
    // Data may still sit in the I/O buffer, and a failed write shows up only in pb->error. The
    // tags below are written through the descriptor directly, so the buffer has to be empty by
    // then.
    avio_flush(format->pb);
    if (format->pb->error < 0) {
        failLocked(makeFFmpegError(format->pb->error, "avio_flush", m_path));
        return false;
    }

    // A movie without video samples has no video track to tag.
    if (m_hasVideoPacket && !m_videoSettings->taggedCharacteristics.empty()) {
        QuickTimeUserData userData(QuickTimeUserData::kVideoHandler);
        for (const std::string& characteristic : m_videoSettings->taggedCharacteristics)
            userData.addTaggedCharacteristic(characteristic);
        if (lumo::Status written = userData.writeInto(m_output->fd, m_temporaryPath); !written.ok()) {
            failLocked(written.error());
            return false;
        }
    }

    // Comes after the last write and before the rename; otherwise a power cut could leave the
    // final name on a file whose contents never reached the disk.
    if (fsync(m_output->fd) != 0) {
        failLocked(posixError(errno, "Cannot save the movie " + m_path));
        return false;
    }
    // Taking the descriptor out keeps ~OutputFile from closing it a second time. It is closed here
    // instead because close can still report a write error, which the destructor would lose.
    const int fd = m_output->fd;
    m_output->fd = -1;
    m_output.reset();
    m_videoStream = nullptr;
    m_audioStream = nullptr;
    if (close(fd) != 0) {
        failLocked(posixError(errno, "Cannot save the movie " + m_path));
        return false;
    }
    // Replaces an existing movie in one step, so other programs see either the old file or the
    // complete new one. The temporary path is cleared only afterwards, so that a failed rename
    // still gets its file deleted.
    if (rename(m_temporaryPath.c_str(), m_path.c_str()) != 0) {
        failLocked(posixError(errno, "Cannot move the finished movie to " + m_path));
        return false;
    }
    m_temporaryPath.clear();
    // The rename itself becomes durable with the folder.
    std::filesystem::path folder = std::filesystem::path(m_path).parent_path();
    if (folder.empty())
        folder = ".";
    if (const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folderFd >= 0) {
        // The movie is already in place, so a failure here does not change the outcome.
        fsync(folderFd);
        close(folderFd);
    }
    m_audio.reset();
    m_status = Status::Completed;
    return true;
}

// Does nothing once the movie is completed, failed or cancelled. If it gets the lock before the
// completion thread, that thread finds Cancelled, writes nothing and still calls its completion.
void MovieWriter::cancelWriting() {
    std::lock_guard lock(m_mutex);
    if (m_status != Status::Unknown && m_status != Status::Writing)
        return;
    m_acceptingSamples = false;
    m_status = Status::Cancelled;
    releaseOutputLocked();
}

// Only the first failure is kept, because later ones are usually its consequences. The release
// destroys m_audio and m_output, so references and pointers taken from them are dead on return and
// the caller has to leave at once.
void MovieWriter::failLocked(Error error) {
    m_acceptingSamples = false;
    if (m_status == Status::Failed || m_status == Status::Cancelled || m_status == Status::Completed)
        return;
    m_status = Status::Failed;
    m_error = std::move(error);
    releaseOutputLocked();
}

// Can be called more than once, since each part is empty after the first time. The stream pointers
// are cleared because the streams are freed with the format context. The file is closed before its
// name is removed.
void MovieWriter::releaseOutputLocked() {
    m_audio.reset();
    m_output.reset();
    m_videoStream = nullptr;
    m_audioStream = nullptr;
    if (!m_temporaryPath.empty()) {
        unlink(m_temporaryPath.c_str());
        m_temporaryPath.clear();
    }
}

MovieWriter::Status MovieWriter::status() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

std::optional<Error> MovieWriter::error() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

}  // namespace lumo
