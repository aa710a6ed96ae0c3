#include "recording/RecordingSpool.h"

#include "codec/JpegFrameCodec.h"
#include "dispatch/ProcessorCount.h"
#include "media/Log.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace lumo {

namespace {

Error ioError(const char* what) {
    return Error::make(errno == ENOSPC ? ErrorKind::NoSpace : ErrorKind::Io,
                       std::string("recording spool: ") + what + ": " + std::strerror(errno));
}

bool writeAll(int fd, const uint8_t* data, size_t size, uint64_t offset) {
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
        offset += uint64_t(written);
    }
    return true;
}

bool readAll(int fd, uint8_t* data, size_t size, uint64_t offset) {
    while (size > 0) {
        const ssize_t read = ::pread(fd, data, size, off_t(offset));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return false;
        data += read;
        size -= size_t(read);
        offset += uint64_t(read);
    }
    return true;
}

}  // namespace

Result<std::unique_ptr<RecordingSpool>> RecordingSpool::create(const QString& path, int maxPendingFrames) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return ioError("the file could not be opened");
    // The file has no name from the start: the space it takes goes back
    // when the spool closes it, however the process ends.
    ::unlink(QFile::encodeName(path).constData());
    return std::unique_ptr<RecordingSpool>(new RecordingSpool(path, fd, maxPendingFrames));
}

RecordingSpool::RecordingSpool(QString path, int fd, int maxPendingFrames)
    : m_path(std::move(path)), m_fd(fd), m_maxPendingFrames(std::max(1, maxPendingFrames)) {
    // A 1080p view takes a worker about a 150th of a second: a few keep up
    // with two views at 60 frames a second and leave the camera its share.
    const int workers = std::clamp(availableProcessorCount() - 1, 1, 4);
    for (int i = 0; i < workers; ++i)
        m_workers.emplace_back([this] { work(); });
}

RecordingSpool::~RecordingSpool() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_jobsReady.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
    ::close(m_fd);
}

bool RecordingSpool::appendFrame(const std::vector<SampleBufferRef>& views, MediaTime time,
                                 std::optional<CameraCalibrationData> calibration) {
    if (views.empty())
        return false;
    auto frame = std::make_shared<Frame>();
    frame->time = time;
    frame->timing = views.front()->timing();
    frame->calibration = std::move(calibration);
    for (const SampleBufferRef& view : views) {
        const PixelBufferRef& image = view ? view->imageBuffer() : nullptr;
        if (!image)
            return false;
        if (frame->attachments.empty()) {
            frame->format = image->format();
            frame->width = image->width();
            frame->height = image->height();
        }
        frame->attachments.push_back(image->attachments());
    }
    frame->offsets.assign(views.size(), 0);
    frame->sizes.assign(views.size(), 0);
    {
        std::lock_guard lock(m_mutex);
        if (m_finished || m_failure || m_pending >= m_maxPendingFrames)
            return false;
        ++m_pending;
        m_frames.push_back(frame);
        for (size_t i = 0; i < views.size(); ++i)
            m_jobs.push_back(Job{frame, int(i), views[i]->imageBuffer()});
    }
    m_jobsReady.notify_all();
    return true;
}

void RecordingSpool::appendAudio(SampleBufferRef pcm) {
    if (!pcm)
        return;
    std::lock_guard lock(m_mutex);
    if (!m_finished)
        m_audio.push_back(std::move(pcm));
}

int RecordingSpool::pendingFrames() const {
    std::lock_guard lock(m_mutex);
    return m_pending;
}

void RecordingSpool::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_jobsReady.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        std::optional<Error> failure;
        uint64_t offset = 0;
        uint32_t size = 0;
        auto compressed = JpegFrameCodec::compress(*job.image, JpegFrameCodec::kDefaultQuality);
        job.image.reset();  // the camera may have its buffer back
        if (!compressed.ok()) {
            failure = compressed.error();
        } else {
            const std::vector<uint8_t>& bytes = compressed.value();
            size = uint32_t(bytes.size());
            offset = m_end.fetch_add(bytes.size());
            if (!writeAll(m_fd, bytes.data(), bytes.size(), offset))
                failure = ioError("a frame could not be written");
        }
        {
            std::lock_guard lock(m_mutex);
            Frame& frame = *job.frame;
            if (failure) {
                // A frame that cannot be compressed is lost alone; a file
                // that cannot be written ends the spool (kept frames stay).
                if (!frame.failed)
                    logLine("Recording spool: a frame was not kept: %s", failure->description.c_str());
                frame.failed = true;
                if (failure->kind == ErrorKind::Io || failure->kind == ErrorKind::NoSpace) {
                    if (!m_failure)
                        m_failure = failure;
                }
            } else {
                frame.offsets[size_t(job.view)] = offset;
                frame.sizes[size_t(job.view)] = size;
            }
            if (++frame.viewsStored == int(frame.offsets.size()))
                --m_pending;
        }
        m_frameDone.notify_all();
    }
}

Status RecordingSpool::finish() {
    std::unique_lock lock(m_mutex);
    m_finished = true;
    m_frameDone.wait(lock, [this] { return m_pending == 0; });
    m_kept.clear();
    for (const auto& frame : m_frames)
        if (!frame->failed)
            m_kept.push_back(frame);
    if (m_failure)
        return *m_failure;
    return {};
}

Result<std::vector<SampleBufferRef>> RecordingSpool::readFrame(size_t index) const {
    if (index >= m_kept.size())
        return Error::make(ErrorKind::InvalidInput, "recording spool: no such frame");
    const Frame& frame = *m_kept[index];
    std::vector<SampleBufferRef> views;
    std::vector<uint8_t> bytes;
    for (size_t view = 0; view < frame.offsets.size(); ++view) {
        bytes.resize(frame.sizes[view]);
        if (!readAll(m_fd, bytes.data(), bytes.size(), frame.offsets[view]))
            return ioError("a frame could not be read back");
        auto image = JpegFrameCodec::decompress(bytes.data(), bytes.size(), frame.format, frame.width, frame.height);
        if (!image.ok())
            return image.error();
        image.value()->attachments() = frame.attachments[view];
        views.push_back(SampleBuffer::makeWithImage(image.value(), frame.timing));
    }
    return views;
}

}  // namespace lumo
