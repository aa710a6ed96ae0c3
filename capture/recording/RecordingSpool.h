#pragma once

#include "media/CameraCalibrationData.h"
#include "media/Error.h"
#include "media/MediaTime.h"
#include "media/PixelBuffer.h"
#include "media/SampleBuffer.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace lumo {

// What a recording filmed, kept while the camera runs so that the movie can
// be made after the stop at whatever pace the machine has: the frames (one
// view, or both of a stereo pair) as JPEG in a file of their own, compressed
// on worker threads as they come, and the sound as it came.
//
// The file describes itself, so that a recording cut by a crash can still be
// made into its movie at the next start: after a head naming the format it
// holds records one after another, each a tag, a length and its bytes: the
// recording's description (given by the recorder, first), one per view of
// a frame (its place in the recording, time, camera timing, pixel format,
// size, attachments, calibration and the JPEG) and one per sound buffer;
// once the movie is made from them, one saying where it was put.
// Records are appended whole, one at a time, so a process killed at any
// moment leaves at most its last record cut short; reading stops there.
// Reading back trusts nothing the file says: a record larger than any the
// spool writes, reaching past the file's end, or whose head does not
// describe what it holds ends the reading, and the records before it stand.
// The sound is read from the file a buffer at a time, as it is used.
//
// The file is locked while a spool has it open: a second process leaves a
// spool still being written alone. It keeps its name until discard() (its
// movie is made) or until it is moved away; releasing the spool leaves it.
//
// appendFrame and appendAudio may come from any thread, one caller at a
// time; reading back starts after finish().
class RecordingSpool {
public:
    struct Frame {
        MediaTime time;          // where the movie puts it
        SampleTiming timing;     // the camera's
        PixelFormat format = PixelFormat::Unset;
        int width = 0;
        int height = 0;
        std::vector<PixelBufferAttachments> attachments;  // by view
        std::optional<CameraCalibrationData> calibration;
        std::vector<uint64_t> offsets;  // by view, in the file
        std::vector<uint32_t> sizes;
        uint64_t sequence = 0;  // its place in the recording
        int viewsStored = 0;
        bool failed = false;
    };

    // The movie made from the frames, as it was when whole: a process ended
    // after it was made leaves the frames with it, and the next start takes
    // that movie instead of making another.
    struct MadeMovie {
        QString path;
        int64_t size = 0;
        QString origin;  // what the library records it was made from
    };

    // Failures a spool simulates (tests): the file refuses the record of
    // where the movie was made, as a full or failing disk would.
    struct Faults {
        bool refuseMadeRecord = false;
    };

    // How a spool's file name ends.
    static constexpr const char* kSuffix = ".frames";

    // Makes a new file at `path` (or, when that name is taken, beside it
    // with "-1", "-2", ... before ".frames"); a missing or unwritable folder
    // fails with Io. At most `maxPendingFrames` frames wait for compression.
    static Result<std::unique_ptr<RecordingSpool>> create(const QString& path, int maxPendingFrames,
                                                          const QByteArray& description = {});
    // Reads back a spool an ended process left: finished, with the whole
    // frames it holds (a frame missing a view, or cut short, is left out).
    // Fails with kInUse (as the error's code) while another spool has the
    // file open, InvalidInput when it is not a spool's file.
    static constexpr int64_t kInUse = 1;
    static Result<std::unique_ptr<RecordingSpool>> open(const QString& path);
    ~RecordingSpool();  // waits for the workers, closes the file (its name stays)
    RecordingSpool(const RecordingSpool&) = delete;
    RecordingSpool& operator=(const RecordingSpool&) = delete;

    const QString& path() const { return m_path; }
    const QByteArray& description() const { return m_description; }
    // Removes the file's name (the movie is made from it).
    void discard();
    // Says in the file, after its last whole record (what follows that is
    // cut off), that the movie was made; after finish(), or on a spool
    // open() read back.
    Status recordMadeMovie(const MadeMovie& movie);
    void setFaults(Faults faults) { m_faults = faults; }
    // The movie the file says was made from it, if any.
    const std::optional<MadeMovie>& madeMovie() const { return m_madeMovie; }
    // Queues one frame's views (all of one format and size) to be kept at
    // `time`. False, and nothing kept, when the waiting frames are at their
    // bound, after finish() or after a write failed.
    bool appendFrame(const std::vector<SampleBufferRef>& views, MediaTime time,
                     std::optional<CameraCalibrationData> calibration = std::nullopt);
    // Keeps one sound buffer (in the file; in memory only when the file
    // refuses it).
    void appendAudio(SampleBufferRef pcm);
    int pendingFrames() const;

    // Gives up what is not kept yet, at once: the frames waiting are dropped,
    // the pictures being compressed are left within a band of rows, and no
    // more frames are taken (finish() then waits for nothing). The frames
    // kept before stay in the file. Any thread.
    void abandon();

    // Waits until every queued frame is kept (or failed) and stops taking
    // more. The first failure, if any, is returned; the frames kept before
    // it stay readable.
    Status finish();

    // After finish(): the frames that were kept, in the order they came.
    size_t frameCount() const { return m_kept.size(); }
    const Frame& frame(size_t index) const { return *m_kept[index]; }
    // The views of a kept frame, as sample buffers with the camera's timing
    // and attachments. Any thread.
    Result<std::vector<SampleBufferRef>> readFrame(size_t index) const;
    // The sound buffers kept, in the order they came: when each starts, and
    // the buffer itself, read from the file on each call. Any thread.
    size_t soundCount() const { return m_sound.size(); }
    MediaTime soundTime(size_t index) const { return m_sound[index].timing.presentationTimeStamp; }
    Result<SampleBufferRef> readSound(size_t index) const;
    // Reading back: where a record the spool never writes was met, and the
    // reading stopped with whole records still to come; none when the file
    // was read to its end or to a record the end cuts short.
    std::optional<uint64_t> refusedRecordOffset() const { return m_refusedAt; }
    uint64_t bytesWritten() const { return m_end.load(); }

private:
    RecordingSpool(QString path, int fd, int maxPendingFrames, bool writing);
    struct Job {
        std::shared_ptr<Frame> frame;
        int view = 0;
        PixelBufferRef image;
    };
    void work();
    // Appends one record whole; false when the file refuses it.
    bool appendRecord(uint32_t tag, const QByteArray& head, const uint8_t* body, size_t bodySize,
                      uint64_t* bodyOffset);
    Status readRecords();

    const QString m_path;
    QByteArray m_description;
    const int m_fd;
    const int m_maxPendingFrames;
    std::atomic<uint64_t> m_end{0};
    std::mutex m_fileMutex;  // one record written at a time
    uint64_t m_nextSequence = 0;  // under m_mutex

    mutable std::mutex m_mutex;
    std::condition_variable m_jobsReady;
    std::condition_variable m_frameDone;
    std::deque<Job> m_jobs;
    std::vector<std::shared_ptr<Frame>> m_frames;  // every accepted frame
    int m_pending = 0;  // accepted frames not yet kept
    bool m_finished = false;
    bool m_stopping = false;
    std::atomic<bool> m_abandoned{false};  // the compressions in progress stop
    std::optional<Error> m_failure;
    struct Sound {
        SampleTiming timing;
        AudioData::SampleFormat sampleFormat = AudioData::SampleFormat::Unset;
        int channelCount = 0;
        double sampleRate = 0;
        int64_t frameCount = 0;
        uint64_t offset = 0;  // of the samples, in the file
        uint32_t size = 0;
        SampleBufferRef held;  // the buffer itself, when the file refused it
    };
    std::vector<Sound> m_sound;  // only added to before finish()
    std::optional<uint64_t> m_refusedAt;
    std::optional<MadeMovie> m_madeMovie;
    Faults m_faults;
    std::vector<std::shared_ptr<Frame>> m_kept;  // after finish()
    std::vector<std::thread> m_workers;
};

}  // namespace lumo
