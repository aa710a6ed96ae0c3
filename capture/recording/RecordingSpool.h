#pragma once

#include "media/CameraCalibrationData.h"
#include "media/Error.h"
#include "media/MediaTime.h"
#include "media/PixelBuffer.h"
#include "media/SampleBuffer.h"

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
// on worker threads as they come; their times, the camera's attachments and
// the calibration beside them in memory; the sound as it came.
//
// appendFrame and appendAudio may come from any thread, one caller at a
// time; reading back starts after finish(). The file is made in the given
// folder but never has a name there: nothing is left behind, whether the
// spool is released or the process killed.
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
        int viewsStored = 0;
        bool failed = false;
    };

    // Opens `path` for writing (a missing or unwritable folder fails with
    // Io). At most `maxPendingFrames` frames wait for compression.
    static Result<std::unique_ptr<RecordingSpool>> create(const QString& path, int maxPendingFrames);
    ~RecordingSpool();  // waits for the workers, closes the file
    RecordingSpool(const RecordingSpool&) = delete;
    RecordingSpool& operator=(const RecordingSpool&) = delete;

    const QString& path() const { return m_path; }
    // Queues one frame's views (all of one format and size) to be kept at
    // `time`. False, and nothing kept, when the waiting frames are at their
    // bound, after finish() or after a write failed.
    bool appendFrame(const std::vector<SampleBufferRef>& views, MediaTime time,
                     std::optional<CameraCalibrationData> calibration = std::nullopt);
    void appendAudio(SampleBufferRef pcm);
    int pendingFrames() const;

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
    const std::vector<SampleBufferRef>& audio() const { return m_audio; }
    uint64_t bytesWritten() const { return m_end.load(); }

private:
    RecordingSpool(QString path, int fd, int maxPendingFrames);
    struct Job {
        std::shared_ptr<Frame> frame;
        int view = 0;
        PixelBufferRef image;
    };
    void work();

    const QString m_path;
    const int m_fd;
    const int m_maxPendingFrames;
    std::atomic<uint64_t> m_end{0};

    mutable std::mutex m_mutex;
    std::condition_variable m_jobsReady;
    std::condition_variable m_frameDone;
    std::deque<Job> m_jobs;
    std::vector<std::shared_ptr<Frame>> m_frames;  // every accepted frame
    int m_pending = 0;  // accepted frames not yet kept
    bool m_finished = false;
    bool m_stopping = false;
    std::optional<Error> m_failure;
    std::vector<SampleBufferRef> m_audio;
    std::vector<std::shared_ptr<Frame>> m_kept;  // after finish()
    std::vector<std::thread> m_workers;
};

}  // namespace lumo
