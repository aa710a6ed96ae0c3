/*
 * Encodes side-by-side pictures with its own compressor and writes them, with optional sound, to a
 * movie. The calls run in the order prepareEncode, startEncode, frames and sound, then
 * finishEncode or cancel. Ready-made pictures and left/right pairs, which are merged first, all
 * end in Session::encode, where encodeMutex admits one frame at a time. Methods work on their own
 * shared reference to the session, so a new prepareEncode cannot destroy it under a running call.
 * m_mutex guards that reference and the time origin, and is not held while encoding.
 */
#include "video/HSBSEncode.h"

#include "media/AllocatorPolicy.h"
#include "media/Log.h"
#include "stage/MetalHandle.h"
#include "facade/SpatialEngineError.h"
#include "codec/VideoCompressor.h"
#include "video/ConversionWriter.h"
#include "video/VideoEncode.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace lumo {

namespace {

// The codecs the packed writer offers, by the setting's codec name.
struct PackedCodec {
    const char* videoCodec;
    VideoCodecType codec;
};

constexpr PackedCodec kPackedCodecs[] = {
    {kVideoCodecTypeHEVC, VideoCodecType::HEVC},
    {kVideoCodecTypeH264, VideoCodecType::H264},
};

constexpr auto kInputWaitStep = std::chrono::milliseconds(1);
constexpr int kInputWaitSteps = 1000;  // about one second

VideoCodecType codecFor(const std::string& videoCodec) {
    // A name outside the table gives Unset, which prepareEncode turns into an Unsupported error.
    for (const PackedCodec& entry : kPackedCodecs)
        if (videoCodec == entry.videoCodec)
            return entry.codec;
    return VideoCodecType::Unset;
}

}  // namespace

// One movie: the writer and its two inputs, and the encoder feeding it.
struct HSBSEncode::Session : ConversionWriter {
    std::mutex encodeMutex;  // the encoder, one frame at a time
    std::unique_ptr<VideoCompressor> compressor;
    bool videoFinished = false;

    // Encodes one frame and appends what the encoder gives back.
    void encode(const PixelBuffer& frame, MediaTime time, MediaTime duration) {
        std::lock_guard lock(encodeMutex);
        // The tests run under the lock, so a frame that waited here while the video was finished
        // or the encoder released is dropped instead of reaching an ended track or a null encoder.
        if (!compressor || videoFinished || !isEncoding || !isWriting())
            return;
        auto samples = compressor->encode(frame, time, duration);
        // A frame that fails to encode is logged and skipped; later frames are still tried.
        if (!samples.ok()) {
            logLine("Failed to encode a packed frame: %s", samples.error().description.c_str());
            return;
        }
        for (const SampleBufferRef& sample : samples.value())
            if (sample && !writer->appendVideo(*sample) && writer->status() != MovieWriter::Status::Writing)
                return;
    }

    // The encoder's delayed frames go in, then the video track ends.
    void finishVideo() {
        std::lock_guard lock(encodeMutex);
        // finishEncode and the input's markFinished hook both lead here, and the flag lets the
        // flush and the end mark happen only once.
        if (videoFinished)
            return;
        // Set under the lock before the flush, so no new frame can follow the delayed ones into
        // the track.
        videoFinished = true;
        // isEncoding is not asked here: delayed frames are flushed as long as the writer is
        // writing.
        if (compressor && isWriting()) {
            auto samples = compressor->flush();
            if (samples.ok()) {
                for (const SampleBufferRef& sample : samples.value())
                    if (sample)
                        writer->appendVideo(*sample);
            } else {
                logLine("Failed to finish the packed video: %s", samples.error().description.c_str());
            }
        }
        if (writer)
            writer->markVideoFinished();
    }

    // Lets the encoder go (x265, its frames and its threads): the movie is
    // finished, cancelled or failed, and takes no more frames. The writer
    // stays for what callers still ask of it.
    void releaseEncoder() {
        // Taking the lock waits for a frame still being encoded. The encoder is then destroyed
        // outside the lock, so other callers are not held up by its teardown. A second call finds
        // nothing to release and does no work.
        std::unique_ptr<VideoCompressor> released;
        {
            std::lock_guard lock(encodeMutex);
            released = std::move(compressor);
        }
        if (released) {
            released.reset();
            AllocatorPolicy::returnFreedMemory();
        }
    }
};

HSBSEncode::HSBSEncode() : m_metalHandle(MetalHandle::sharedInstance()) {}

HSBSEncode::~HSBSEncode() = default;

// Returns a shared reference taken under m_mutex. Callers keep it in a local and test it for null,
// which is what they get before the first prepareEncode.
std::shared_ptr<HSBSEncode::Session> HSBSEncode::session() const {
    std::lock_guard lock(m_mutex);
    return m_session;
}

MovieWriterInputRef HSBSEncode::videoWriterInput() const {
    const auto current = session();
    return current ? current->videoInput : nullptr;
}

MovieWriterInputRef HSBSEncode::audioWriterInput() const {
    const auto current = session();
    return current ? current->audioInput : nullptr;
}

std::shared_ptr<MovieWriter> HSBSEncode::assetWriter() const {
    const auto current = session();
    return current ? current->writer : nullptr;
}

std::shared_ptr<VideoSetting> HSBSEncode::videoSetting() const {
    const auto current = session();
    return current ? current->setting : nullptr;
}

bool HSBSEncode::isEncoding() const {
    const auto current = session();
    return current && current->isEncoding;
}

bool HSBSEncode::isFixTime() const {
    std::lock_guard lock(m_mutex);
    return m_isFixTime;
}

void HSBSEncode::prepareEncode(std::shared_ptr<VideoSetting> setting) {
    auto session = std::make_shared<Session>();
    session->setting = setting;
    {
        std::lock_guard lock(m_mutex);
        // The session is published before its setup is complete, so that when a step below fails,
        // finishEncode can still find the recorded cause.
        m_session = session;
        // A new movie takes its time origin from its own first pair, not from the previous movie.
        m_isFixTime = false;
        m_currentPresentationTimeStamp = MediaTime::zero();
    }
    if (!setting) {
        session->recordFailure(Error::make(ErrorKind::InvalidInput, "初始化参数错误"));
        return;
    }

    if (!session->createWriter())
        return;
    const std::shared_ptr<MovieWriter> writer = session->writer;

    VideoCompressorSettings encoderSettings;
    encoderSettings.codec = codecFor(setting->videoCodec);
    encoderSettings.width = setting->width;
    encoderSettings.height = setting->height;
    // A negative bit rate becomes 0, and a frame rate of 0 or less becomes 30.
    encoderSettings.averageBitRate = std::max(0, setting->bitRate);
    encoderSettings.framesPerSecond = setting->frameRate > 0 ? setting->frameRate : 30;
    encoderSettings.color = {ColorPrimaries::BT709, TransferFunction::BT709, YCbCrMatrix::BT709};
    // An unknown codec becomes an error here without asking VideoCompressor for an encoder, and
    // both cases then share the failure path below.
    auto compressor = encoderSettings.codec == VideoCodecType::Unset
                          ? Result<std::unique_ptr<VideoCompressor>>(Error::make(
                                ErrorKind::Unsupported, "The packed writer cannot encode \"" + setting->videoCodec + "\""))
                          : VideoCompressor::create(encoderSettings);
    if (!compressor.ok()) {
        logLine("Error creating the video input: %s", compressor.error().description.c_str());
        session->recordFailure(compressor.error());
        return;
    }
    MovieVideoInputSettings video;
    video.codec = encoderSettings.codec;
    video.width = setting->width;
    video.height = setting->height;
    // The track is described with the encoder's own parameter sets, so the encoder has to be
    // created before the video input is added.
    video.parameterSets = compressor.value()->parameterSets();
    video.color = encoderSettings.color;
    if (lumo::Status added = writer->addVideoInput(video); !added.ok()) {
        logLine("Error creating the video input: %s", added.error().description.c_str());
        session->recordFailure(added.error());
        return;
    }
    // Handed over only once the writer has accepted the video input. A null compressor in the
    // session therefore tells startEncode that there is no video track to write.
    session->compressor = std::move(compressor.value());

    // The session owns the video input, which holds the hooks, so they refer back to it weakly to
    // avoid a cycle.
    std::weak_ptr<Session> weakSession = session;
    MovieWriterInput::Hooks videoHooks;
    videoHooks.isReady = [weakSession] {
        auto current = weakSession.lock();
        return current && current->isEncoding && current->writer->isReadyForMoreVideo();
    };
    videoHooks.append = [weakSession](const SampleBuffer& sample) {
        auto current = weakSession.lock();
        // False means that the session is gone or the sample holds no picture. True says only that
        // the picture was passed to encode, which may still drop it.
        if (!current || sample.kind() != SampleBuffer::Kind::Image || !sample.imageBuffer())
            return false;
        current->encode(*sample.imageBuffer(), sample.presentationTimeStamp(), sample.duration());
        return true;
    };
    videoHooks.markFinished = [weakSession] {
        if (auto current = weakSession.lock())
            current->finishVideo();
    };
    session->videoInput = MovieWriterInput::make(MediaType::Video, std::move(videoHooks));

    const std::vector<MovieMetadataItem> metadata = {{"com.apple.quicktime.make", setting->appleMake},
                                                     {"com.apple.quicktime.model", setting->appleModel}};
    const MovieAudioInputSettings audio = session->audioSettings();
    // Sound is optional: when the writer refuses it, audioInput stays null, the refusal is logged
    // but not recorded as a failure, and the movie goes on with video alone.
    if (writer->canAddAudioInput(audio) && writer->addAudioInput(audio).ok()) {
        writer->setMetadata(metadata);
        session->audioInput = ConversionWriter::makeAudioInput(session);
    } else {
        logLine("Cannot add audio input to AVAssetWriter");
    }
    session->isEncoding = false;
}

void HSBSEncode::startEncode() {
    const auto current = session();
    if (!current || !current->writer) {
        // recordFailure keeps an earlier reason, so if prepareEncode already failed, its cause
        // survives this one.
        if (current)
            current->recordFailure(Error::make(ErrorKind::InvalidInput, "先调用 prepareEncode"));
        return;
    }
    // Without a compressor, startWriting is not called and the writer stays unstarted.
    const bool started = current->compressor && current->writer->startWriting();
    // The movie's timeline begins at zero, which matches the times encodeMultiImageBuffer produces
    // by subtracting the first pair's time.
    if (started)
        current->writer->startSession(MediaTime::zero());
    else if (!current->firstFailure())
        current->recordFailure(current->writer->error().value_or(
            Error::make(ErrorKind::Unsupported, "the packed movie has no video input")));
    // Set last, so encode and the input hooks take no samples until the writer's session has
    // started.
    current->isEncoding = started;
}

void HSBSEncode::convertPixeBuffer(const PixelBufferRef& pixelBuffer, MediaTime timeStamp, MediaTime duration) {
    const auto current = session();
    if (!current || !pixelBuffer)
        return;
    current->encode(*pixelBuffer, timeStamp, duration);
}

void HSBSEncode::finishEncode(FinishCompletion completion) {
    const auto current = session();
    // An empty std::function throws when called, so a caller that passes none gets one that does
    // nothing.
    if (!completion)
        completion = [](std::optional<Error>) {};
    if (!current || !current->writer) {
        // Never prepared, or the writer could not be made: say why once.
        std::optional<Error> cause = current ? current->firstFailure() : std::nullopt;
        if (current)
            current->isEncoding = false;
        // Gives the same result as notRunningError: the code says that nothing was running, the
        // kind says why.
        Error error = spatialEngineError(SpatialEngineErrorCode::encoderNotRunning);
        if (cause)
            error.kind = cause->kind;
        completion(error);
        return;
    }
    // The encoder's delayed frames can only be appended while the writer is still writing, so this
    // must come before finish closes it.
    current->finishVideo();
    if (current->videoInput)
        current->videoInput->markAsFinished();
    std::weak_ptr<Session> weakSession = current;
    // The release step stays empty because settled already lets the encoder go on every outcome.
    ConversionWriter::FinishSteps steps;
    // Whatever the outcome, the encoder goes before it is reported: frames
    // are encoded one at a time under the session's lock, so none can
    // still be in it.
    steps.settled = [weakSession] {
        if (auto finished = weakSession.lock()) {
            finished->isEncoding = false;
            finished->releaseEncoder();
        }
    };
    current->finish(std::move(completion), std::move(steps));
}

void HSBSEncode::cancel() {
    const auto current = session();
    if (!current)
        return;
    if (current->writer)
        current->writer->cancelWriting();
    // Waits for a frame in progress. From then on encode returns early, because the compressor is
    // null.
    current->releaseEncoder();
}

void HSBSEncode::appendLeftFrame(const PixelBufferRef& leftFrame, const PixelBufferRef& rightFrame, MediaTime time) {
    const auto current = session();
    if (!current || !current->videoInput)
        return;
    // The wait is bounded by the step count. If the input is still not ready afterwards, the pair
    // is dropped without being merged.
    for (int step = 0; step < kInputWaitSteps && !current->videoInput->isReadyForMoreMediaData(); ++step)
        std::this_thread::sleep_for(kInputWaitStep);
    if (!current->videoInput->isReadyForMoreMediaData())
        return;
    const bool vertical = current->setting && current->setting->isVertical();
    PixelBufferRef merged = m_metalHandle.mergePixelBuffers(leftFrame, rightFrame, vertical);
    // The pair comes with a time but no duration, so an invalid one is passed on.
    if (merged)
        current->encode(*merged, time, MediaTime::invalid());
}

PixelBufferRef HSBSEncode::combineLeftFrame(const PixelBufferRef& leftFrame, const PixelBufferRef& rightFrame) {
    // Both pictures must be BGRA32 and equally high, since rows are copied one to one at 4 bytes
    // per pixel. Widths may differ.
    if (!leftFrame || !rightFrame || leftFrame->format() != PixelFormat::BGRA32 ||
        rightFrame->format() != PixelFormat::BGRA32 || leftFrame->height() != rightFrame->height())
        return nullptr;
    PixelBufferRef combined = PixelBuffer::create(PixelFormat::BGRA32, leftFrame->width() * 2, leftFrame->height());
    if (!combined) {
        logLine("Unable to create pixel buffer");
        return nullptr;
    }
    // Each source steps by its own row length; the right frame's pixels
    // start where the left frame's end, and never run past the row.
    const size_t leftBytes = size_t(leftFrame->width()) * 4;
    // The output is twice the left width. For a left width of 4 and a right width of 6, a row has
    // 32 bytes: 16 from the left, then min(24, 32 - 16) = 16 from the right, which cuts its last
    // two pixels.
    const size_t rightBytes = std::min(size_t(rightFrame->width()) * 4, size_t(combined->width()) * 4 - leftBytes);
    for (int y = 0; y < leftFrame->height(); ++y) {
        uint8_t* row = combined->row(0, y);
        std::memcpy(row, leftFrame->row(0, y), leftBytes);
        std::memcpy(row + leftBytes, rightFrame->row(0, y), rightBytes);
    }
    return combined;
}

void HSBSEncode::encodeMultiImageBuffer(SampleBufferRef leftBuffer, SampleBufferRef rightBuffer) {
    if (!leftBuffer || !rightBuffer || !leftBuffer->imageBuffer() || !rightBuffer->imageBuffer())
        return;
    double factor = m_metalHandle.scaleBufferFactor(leftBuffer, rightBuffer);
    // Written as a negated comparison so that NaN is caught too, since NaN > 0 is false. Infinity
    // passes that test and is caught by isfinite.
    if (!(factor > 0) || !std::isfinite(factor))
        factor = 1.0;  // no focal lengths to match: no zoom
    const PixelBufferRef& left = leftBuffer->imageBuffer();
    const Rect crop = videoCropBuffer(left, factor);
    // Only the left picture is zoomed and cropped; the right one goes on unchanged. A failure here
    // returns before the time origin is set, so a dropped first pair does not become the start of
    // the movie.
    PixelBufferRef leftFrame = m_metalHandle.resizeAndCropPixelBuffer(left, factor, crop);
    if (!leftFrame)
        return;
    MediaTime time;
    {
        std::lock_guard lock(m_mutex);
        const MediaTime rightTime = rightBuffer->presentationTimeStamp();
        if (!rightTime.isNumeric())
            return;
        // The first pair with a numeric time sets the origin: right-hand times of 5.0 s and 5.5 s
        // become 0 and 0.5 s. The lock makes the test and the set one step.
        if (!m_isFixTime) {
            m_isFixTime = true;
            m_currentPresentationTimeStamp = rightTime;
        }
        time = rightTime - m_currentPresentationTimeStamp;
    }
    // Called after m_mutex is released, because it may wait for the input and takes the same mutex
    // again through session().
    appendLeftFrame(leftFrame, rightBuffer->imageBuffer(), time);
}

Rect HSBSEncode::videoCropBuffer(const PixelBufferRef& pixelBuffer, double scaleFactor) {
    return MetalHandle::videoCropBuffer(pixelBuffer, scaleFactor);
}

void HSBSEncode::encodeAudioBuffer(const SampleBufferRef& audioBuffer) {
    const auto current = session();
    // Unlike convertAudioBuffer, this path does not wait for the input to be ready, and it drops
    // sound that arrives while the session is not encoding.
    if (!current || !audioBuffer || !current->audioInput || !current->isEncoding)
        return;
    current->audioInput->appendSampleBuffer(*audioBuffer);
}

void HSBSEncode::convertAudioBuffer(SampleBufferRef audioBuffer) {
    const auto current = session();
    if (!current || !audioBuffer)
        return;
    // Blocks the calling thread while the input is not ready, up to the step limit. A session
    // without an audio input returns at once.
    current->appendAudioWaiting(*audioBuffer);
}

}  // namespace lumo
