/*
 * Records live camera frames and PCM audio into a QuickTime movie, compressing the frames to HEVC
 * on the way. Callers create the writer, start the session, append samples and then finish or
 * cancel. These calls check shared flags and put the real work on one serial queue, where the
 * encoder and the movie are used in the order the calls were queued. The status is checked by the
 * caller and again on the queue, so work queued before a failure or a cancel does nothing when its
 * turn comes.
 */
#include "movie/CameraMovieWriter.h"

#include "codec/VideoCompressor.h"
#include "dispatch/SerialQueue.h"
#include "media/Log.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <new>
#include <numbers>

namespace lumo {

namespace {

// The recommended average bit rates of a live HEVC recording at 30 frames
// a second, by the picture's longer side; 60 frames a second take half again.
struct BitRateRow {
    int longSide;
    int64_t bitsPerSecond;
};
// Rows must stay in ascending order of longSide, because the lookup takes the first one that fits.
constexpr BitRateRow kBitRates[] = {
    {1280, 4'000'000},
    {1920, 8'000'000},
    {2880, 16'000'000},
    {3840, 24'000'000},
};

}  // namespace

// A frame rate of zero or less becomes 30. The longer side picks the row, so portrait and
// landscape get the same rate: 1920 x 1080 at 60 frames a second finds 8,000,000 and returns
// 12,000,000.
CameraMovieVideoSettings CameraMovieVideoSettings::recommended(int width, int height, int framesPerSecond) {
    CameraMovieVideoSettings settings;
    settings.width = width;
    settings.height = height;
    settings.framesPerSecond = framesPerSecond > 0 ? framesPerSecond : 30;
    const int longSide = std::max(width, height);
    // Starts from the last row, which therefore also serves pictures larger than the table covers.
    int64_t rate = kBitRates[std::size(kBitRates) - 1].bitsPerSecond;
    for (const BitRateRow& row : kBitRates) {
        if (longSide <= row.longSide) {
            rate = row.bitsPerSecond;
            break;
        }
    }
    settings.averageBitRate = settings.framesPerSecond > 30 ? rate * 3 / 2 : rate;
    return settings;
}

CameraMovieVideoSettings CameraMovieVideoSettings::timeLapse(int width, int height) {
    CameraMovieVideoSettings settings;
    settings.width = width;
    settings.height = height;
    settings.framesPerSecond = 30;
    settings.averageBitRate = 0;
    settings.keyFramesOnly = true;
    return settings;
}

// Snaps the transform's angle to a quarter turn from 0 to 270. With a = 0 and b = -1, atan2 gives
// -90, and adding 360 before fmod turns that into 270.
double CameraMovieWriter::rotationDegrees(const AffineTransform& transform) {
    double degrees = std::atan2(transform.b, transform.a) * 180.0 / std::numbers::pi;
    degrees = std::round(degrees / 90.0) * 90.0;
    degrees = std::fmod(degrees + 360.0, 360.0);
    return degrees == 360.0 ? 0.0 : degrees;
}

// At least one frame may be pending; with a limit of zero, appendVideo would refuse every frame.
CameraMovieWriter::CameraMovieWriter(std::string path, int maxPendingFrames)
    : m_path(std::move(path)),
      m_maxPendingFrames(std::max(1, maxPendingFrames)),
      m_queue(std::make_unique<SerialQueue>("com.lumo.cameraMovieWriter")) {}

CameraMovieWriter::~CameraMovieWriter() {
    cancelWriting();
    // Released here, before the members that queued blocks reach through this are destroyed.
    m_queue.reset();
}

Result<std::unique_ptr<CameraMovieWriter>> CameraMovieWriter::create(const std::string& path,
                                                                      const CameraMovieVideoSettings& video,
                                                                      std::optional<MovieAudioInputSettings> audio,
                                                                      const AffineTransform& transform,
                                                                      int maxPendingFrames) {
    auto movie = MovieWriter::create(path, MovieFileType::QuickTimeMovie);
    if (!movie.ok())
        return movie.error();

    VideoCompressorSettings compression;
    compression.codec = VideoCodecType::HEVC;
    compression.width = video.width;
    compression.height = video.height;
    // Key-frame-only movies use these fixed values whatever rate the settings carry, and an
    // interval of 1 below.
    compression.framesPerSecond = video.keyFramesOnly ? 30 : video.framesPerSecond;
    compression.averageBitRate = video.keyFramesOnly ? 0 : video.averageBitRate;
    compression.preset = video.preset;
    compression.maxKeyFrameInterval = video.keyFramesOnly ? 1 : 0;
    auto compressor = VideoCompressor::create(compression);
    if (!compressor.ok())
        return compressor.error();

    MovieVideoInputSettings track;
    track.codec = VideoCodecType::HEVC;
    track.width = video.width;
    track.height = video.height;
    // The track needs the encoder's parameter sets, which is why the compressor is created before
    // the track is added.
    track.parameterSets = compressor.value()->parameterSets();
    track.rotationDegrees = rotationDegrees(transform);
    track.color = compression.color;
    std::shared_ptr<MovieWriter> writer(std::move(movie.value()));
    if (auto added = writer->addVideoInput(track); !added.ok())
        return added.error();
    if (audio) {
        if (!writer->canAddAudioInput(*audio))
            return Error::make(ErrorKind::InvalidInput, "camera movie: the audio settings cannot be written");
        if (auto added = writer->addAudioInput(*audio); !added.ok())
            return added.error();
    }
    if (!writer->startWriting())
        return writer->error().value_or(Error::make(ErrorKind::Io, "camera movie: the file could not be opened"));

    std::unique_ptr<CameraMovieWriter> result(new CameraMovieWriter(path, maxPendingFrames));
    result->m_compressor = std::move(compressor.value());
    result->m_movie = std::move(writer);
    result->m_hasAudio = audio.has_value();
    // Set only once both tracks are added and the file is open; appends are refused in any other
    // status.
    result->m_status = Status::Writing;
    return result;
}

void CameraMovieWriter::startSession(MediaTime sourceTime) {
    // Only the first call sets the start; later ones are ignored.
    if (m_sessionStarted.exchange(true))
        return;
    // The encoder rounds every frame time to its ticks: the session starts
    // at the first frame's time rounded the same way, or a first frame
    // rounded down would sit before the start and be refused (and with it
    // the only key frame the later ones refer to).
    const MediaTime start = sourceTime.convertScale(VideoCompressor::kTicksPerSecond);
    m_queue->async([this, start] {
        if (m_status == Status::Writing)
            m_movie->startSession(start);
    });
}

// True means the frame was queued, not that it was written: an encoding or writing error shows up
// later in the status.
bool CameraMovieWriter::appendVideo(PixelBufferRef frame, MediaTime presentationTime) {
    if (!frame || m_status != Status::Writing || !m_sessionStarted || m_finishRequested)
        return false;
    // fetch_add returns the count before this frame. With a limit of 2, the third frame sees 2,
    // takes its increment back and is refused, so a slow encoder costs frames instead of growing
    // memory.
    if (m_pendingFrames.fetch_add(1) >= m_maxPendingFrames) {
        m_pendingFrames.fetch_sub(1);
        return false;
    }
    m_queue->async([this, frame = std::move(frame), presentationTime] {
        // Nothing may leave the queue by an exception: a frame that finds no
        // memory fails the movie.
        try {
            if (m_status == Status::Writing)
                writeSamples(m_compressor->encode(*frame, presentationTime, MediaTime::invalid()));
        } catch (const std::bad_alloc&) {
            fail(Error::make(ErrorKind::NoSpace, "camera movie: no memory to encode a frame"));
        }
        // Lowered only after encoding, so the frame being encoded counts towards the limit too.
        m_pendingFrames.fetch_sub(1);
    });
    return true;
}

// Audio has no pending limit. Readiness is asked on the queue, and a buffer the movie is not ready
// for is dropped even though the caller got true.
bool CameraMovieWriter::appendAudio(SampleBufferRef pcm) {
    if (!pcm || !m_hasAudio || m_status != Status::Writing || !m_sessionStarted || m_finishRequested)
        return false;
    m_queue->async([this, pcm = std::move(pcm)] {
        if (m_status == Status::Writing && m_movie->isReadyForMoreAudio())
            m_movie->appendAudio(*pcm);
    });
    return true;
}

// One encode may yield no samples or several; an empty list is a success.
bool CameraMovieWriter::writeSamples(const Result<std::vector<SampleBufferRef>>& samples) {
    if (!samples.ok()) {
        fail(samples.error());
        return false;
    }
    for (const SampleBufferRef& sample : samples.value()) {
        if (!m_movie->appendVideo(*sample)) {
            // A refused sample ends the recording only if the movie itself failed; otherwise it is
            // skipped and left out of the count.
            if (m_movie->status() == MovieWriter::Status::Failed) {
                fail(m_movie->error().value_or(Error::make(ErrorKind::Io, "camera movie: writing failed")));
                return false;
            }
            logLine("camera movie: a frame out of order was not written");
            continue;
        }
        m_framesWritten.fetch_add(1);
    }
    return true;
}

void CameraMovieWriter::fail(Error error) {
    logLine("camera movie: %s", error.description.c_str());
    // Stored before the status changes, so that whoever sees Failed on the queue finds the reason
    // in place.
    m_error = std::move(error);
    m_status = Status::Failed;
    m_movie->cancelWriting();
}

void CameraMovieWriter::finishWriting(FinishCompletion completion) {
    // The first call does the closing. A later one queues behind it on the serial queue and so
    // sees its result.
    if (m_finishRequested.exchange(true)) {
        // A second finish reports what the first one found.
        m_queue->async([this, completion = std::move(completion)] {
            if (completion)
                completion(Outcome{m_status, m_error, m_framesWritten, m_path});
        });
        return;
    }
    m_queue->async([this, completion = std::move(completion)]() mutable {
        auto report = [this, &completion] {
            if (completion)
                completion(Outcome{m_status, m_error, m_framesWritten, m_path});
        };
        // Frames the encoder still holds have to be written before the video track is marked
        // finished.
        if (m_status == Status::Writing)
            writeSamples(m_compressor->flush());
        // Covers an earlier failure or cancel as well as a flush that has just failed.
        if (m_status != Status::Writing) {
            report();
            return;
        }
        // A movie without a single frame is discarded and reported as Cancelled, for instance when
        // finishing right after the session starts.
        if (m_framesWritten == 0) {
            m_movie->cancelWriting();
            m_error = Error::make(ErrorKind::InvalidInput, "nothing recorded");
            m_status = Status::Cancelled;
            report();
            return;
        }
        m_movie->markVideoFinished();
        if (m_hasAudio)
            m_movie->markAudioFinished();
        // The movie's own completion thread closes the file; this queue waits
        // so that the outcome is reported from here, in order.
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        m_movie->finishWriting([&] {
            std::lock_guard lock(mutex);
            finished = true;
            // Notified under the lock, so the waiting block cannot return and destroy these locals
            // while the callback still uses them.
            done.notify_all();
        });
        {
            std::unique_lock lock(mutex);
            // The predicate covers a completion that comes before the wait begins, as well as
            // spurious wakeups.
            done.wait(lock, [&] { return finished; });
        }
        if (m_movie->status() == MovieWriter::Status::Completed) {
            m_status = Status::Completed;
        } else {
            m_error = m_movie->error().value_or(Error::make(ErrorKind::Io, "camera movie: the file was not closed"));
            m_status = Status::Failed;
        }
        report();
    });
}

void CameraMovieWriter::cancelWriting() {
    // Appends are refused from here on, and a later finishWriting only reports the outcome.
    m_finishRequested = true;
    Status expected = Status::Writing;
    // Succeeds only from Writing, so a movie that already completed or failed keeps its outcome.
    if (!m_status.compare_exchange_strong(expected, Status::Cancelled))
        return;
    // The movie is cancelled on the queue, so this cannot overlap an append running there.
    m_queue->async([this] {
        if (!m_error)
            m_error = Error::make(ErrorKind::Cancelled, "camera movie: cancelled");
        m_movie->cancelWriting();
    });
}

}  // namespace lumo
