/*
 * Keeps a recording as a file of tagged records while the camera films, and reads it back to make
 * the movie. appendFrame() queues one job per view; worker threads compress each view to JPEG and
 * append it, while appendAudio() writes its samples on the caller's thread. m_mutex guards the
 * queue, the frames and their counts, m_fileMutex the appending of a record. finish() waits for
 * the accepted frames and fills the kept list that readFrame() indexes; for a file left by an
 * earlier run, open() fills that list through readRecords().
 */
#include "recording/RecordingSpool.h"

#include "codec/JpegFrameCodec.h"
#include "dispatch/ProcessorCount.h"
#include "media/Log.h"
#include "media/RegularFile.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <map>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo {

namespace {

// The first eight bytes of the file. readRecords() checks them before it parses anything, and the
// first record follows at offset 8.
constexpr char kMagic[8] = {'L', 'U', 'M', 'O', 'S', 'P', 'L', '1'};
// The tags are stored with the low byte first, so that the name reads forwards in the file:
// 0x43534544 goes out as 44 45 53 43, "DESC".
constexpr uint32_t kDescriptionTag = 0x43534544;  // "DESC"
constexpr uint32_t kViewTag = 0x57454956;         // "VIEW"
constexpr uint32_t kSoundTag = 0x20444e53;        // "SND "
constexpr uint32_t kMadeTag = 0x4544414d;         // "MADE"
// No record is larger: a 4K view's JPEG is a few megabytes.
constexpr uint64_t kMaxRecord = 256u << 20;
// Bounds the memory readRecords() takes for a head, whatever size the file claims.
constexpr uint32_t kMaxHead = 1u << 20;
// A little above 4K UHD, the largest picture the camera records.
constexpr int64_t kMaxViewPixels = 4096 * 2304;
constexpr int kMaxChannels = 32;

// What a view's JPEG can take at most: four bytes a pixel is well above
// what the quality the spool keeps comes to on any picture. The writer
// keeps to it too, so that nothing it writes ends a later reading.
uint64_t maxViewBytes(int width, int height) {
    // Widened before multiplying, so the product is not an int's. A 1920 x 1080 view may take
    // 8,294,400 + 1,048,576 = 9,342,976 bytes; the added mebibyte leaves room for the JPEG's own
    // headers on small pictures. At the largest picture the bound is about 39 million bytes, well
    // below kMaxRecord.
    return uint64_t(width) * uint64_t(height) * 4 + (1u << 20);
}

// Asked by the workers before a view is written and by readRecords() before one is accepted, so
// both sides keep to the same shapes.
bool isKeptFrameShape(PixelFormat format, int width, int height) {
    return (format == PixelFormat::YUV420BiPlanar8 || format == PixelFormat::BGRA32) && width > 0 && height > 0 &&
           int64_t(width) * height <= kMaxViewPixels;
}

// Whether a sound buffer's format and its bytes agree, as written.
bool isKeptSound(AudioData::SampleFormat format, int channels, double sampleRate, int64_t frameCount,
                 uint64_t bytes) {
    // The sample rate is tested in the positive and then negated so that NaN is refused too. A
    // frame count no larger than the byte count keeps the multiplication below from wrapping, as a
    // frame takes at most 32 x 4 bytes.
    if ((format != AudioData::SampleFormat::Int16 && format != AudioData::SampleFormat::Float32) || channels <= 0 ||
        channels > kMaxChannels || !(sampleRate > 0 && sampleRate <= 1e6) || frameCount < 0 ||
        uint64_t(frameCount) > bytes)
        return false;
    const uint64_t bytesPerFrame = uint64_t(channels) * (format == AudioData::SampleFormat::Float32 ? 4 : 2);
    // The match must be exact: 1024 frames of two Float32 channels take 8 bytes each, so 8192
    // bytes and no other count.
    return uint64_t(frameCount) * bytesPerFrame == bytes;
}

// Byte by byte with the lowest first, so the file does not depend on the machine's byte order;
// getU32() is its mirror.
void putU32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

uint32_t getU32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Casts to fixed widths make a time 8 + 4 + 4 + 8 = 24 bytes whatever the members' own types are.
// The reading operator takes the same widths through locals.
QDataStream& operator<<(QDataStream& out, const MediaTime& time) {
    return out << qint64(time.value) << qint32(time.timescale) << quint32(time.flags) << qint64(time.epoch);
}

QDataStream& operator>>(QDataStream& in, MediaTime& time) {
    qint64 value = 0;
    qint32 timescale = 0;
    quint32 flags = 0;
    qint64 epoch = 0;
    in >> value >> timescale >> flags >> epoch;
    time.value = value;
    time.timescale = timescale;
    time.flags = flags;
    time.epoch = epoch;
    return in;
}

QDataStream& operator<<(QDataStream& out, const SampleTiming& timing) {
    return out << timing.duration << timing.presentationTimeStamp << timing.decodeTimeStamp;
}

QDataStream& operator>>(QDataStream& in, SampleTiming& timing) {
    return in >> timing.duration >> timing.presentationTimeStamp >> timing.decodeTimeStamp;
}

// No count is written: the array's size, part of its type, is what the writer and the reader agree
// on.
template <size_t N>
void writeFloats(QDataStream& out, const std::array<float, N>& values) {
    for (float value : values)
        out << value;
}

template <size_t N>
void readFloats(QDataStream& in, std::array<float, N>& values) {
    for (float& value : values)
        in >> value;
}

void writeNumbers(QDataStream& out, const std::map<std::string, double>& numbers) {
    out << quint32(numbers.size());
    for (const auto& [key, value] : numbers)
        out << QByteArray::fromStdString(key) << value;
}

void readNumbers(QDataStream& in, std::map<std::string, double>& numbers) {
    quint32 count = 0;
    in >> count;
    // The status is looked at on each turn, so that a damaged count of billions ends at the last
    // byte of the head instead of running on. The caller then refuses the record by the same
    // status.
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QByteArray key;
        double value = 0;
        in >> key >> value;
        numbers[key.toStdString()] = value;
    }
}

// Each optional value is preceded by a flag that says whether its fields follow. readAttachments()
// must keep to this order, since everything written after the attachments would shift with it.
void writeAttachments(QDataStream& out, const PixelBufferAttachments& a) {
    out << a.cleanAperture.has_value();
    if (a.cleanAperture)
        out << a.cleanAperture->width << a.cleanAperture->height << a.cleanAperture->horizontalOffset
            << a.cleanAperture->verticalOffset;
    out << qint32(a.colorPrimaries) << qint32(a.transferFunction) << qint32(a.yCbCrMatrix) << a.pixelAspectRatio;
    writeNumbers(out, a.exif);
    writeNumbers(out, a.makerApple);
    out << a.intrinsicMatrix.has_value();
    if (a.intrinsicMatrix)
        writeFloats(out, a.intrinsicMatrix->columns);
}

void readAttachments(QDataStream& in, PixelBufferAttachments& a) {
    bool has = false;
    in >> has;
    if (has) {
        CleanAperture aperture;
        in >> aperture.width >> aperture.height >> aperture.horizontalOffset >> aperture.verticalOffset;
        a.cleanAperture = aperture;
    }
    qint32 primaries = 0;
    qint32 transfer = 0;
    qint32 matrix = 0;
    in >> primaries >> transfer >> matrix >> a.pixelAspectRatio;
    a.colorPrimaries = ColorPrimaries(primaries);
    a.transferFunction = TransferFunction(transfer);
    a.yCbCrMatrix = YCbCrMatrix(matrix);
    readNumbers(in, a.exif);
    readNumbers(in, a.makerApple);
    in >> has;
    if (has) {
        Matrix3x3 intrinsics;
        readFloats(in, intrinsics.columns);
        a.intrinsicMatrix = intrinsics;
    }
}

void writeCalibration(QDataStream& out, const std::optional<CameraCalibrationData>& calibration) {
    out << calibration.has_value();
    if (!calibration)
        return;
    writeFloats(out, calibration->intrinsicMatrix.columns);
    writeFloats(out, calibration->extrinsicMatrix);
    out << calibration->intrinsicMatrixReferenceDimensions.width
        << calibration->intrinsicMatrixReferenceDimensions.height << calibration->lensDistortionCenter.x
        << calibration->lensDistortionCenter.y << calibration->pixelSize;
}

// Without the flag the caller's optional is left as it was, and no further bytes are taken from
// the stream.
void readCalibration(QDataStream& in, std::optional<CameraCalibrationData>& calibration) {
    bool has = false;
    in >> has;
    if (!has)
        return;
    CameraCalibrationData data;
    readFloats(in, data.intrinsicMatrix.columns);
    readFloats(in, data.extrinsicMatrix);
    in >> data.intrinsicMatrixReferenceDimensions.width >> data.intrinsicMatrixReferenceDimensions.height >>
        data.lensDistortionCenter.x >> data.lensDistortionCenter.y >> data.pixelSize;
    calibration = data;
}

// The head of a view's record: the frame it belongs to, whole.
QByteArray viewHead(const RecordingSpool::Frame& frame, int view) {
    QByteArray head;
    QDataStream out(&head, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    // Workers may append the views of a pair in either order, so each head repeats the frame's
    // sequence, time, shape and number of views: whichever record comes first in the file is
    // enough to set up the frame on reading. The attachments are the view's own.
    out << quint64(frame.sequence) << quint32(view) << quint32(frame.attachments.size()) << frame.time
        << frame.timing << qint32(frame.format) << qint32(frame.width) << qint32(frame.height);
    writeAttachments(out, frame.attachments[size_t(view)]);
    writeCalibration(out, frame.calibration);
    return head;
}

// The buffer must hold audio, which appendAudio() checks beforehand. The byte count is not written
// here, as the reader gets it from the record's length.
QByteArray soundHead(const SampleBuffer& buffer) {
    QByteArray head;
    QDataStream out(&head, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    const AudioData& audio = *buffer.audioData();
    out << buffer.timing() << qint32(audio.sampleFormat) << qint32(audio.channelCount) << audio.sampleRate
        << qint64(audio.frameCount);
    return head;
}

// Reads errno, so it has to be called before anything else that may change it.
Error ioError(const char* what) {
    return Error::make(errno == ENOSPC ? ErrorKind::NoSpace : ErrorKind::Io,
                       std::string("recording spool: ") + what + ": " + std::strerror(errno));
}

bool writeAll(int fd, const uint8_t* data, size_t size, uint64_t offset) {
    // pwrite() may take fewer bytes than asked, so the loop goes on from where it stopped. An
    // interrupted call is tried again, and a return of zero counts as a failure so that the loop
    // cannot spin.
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

// Fewer bytes than asked, as at the end of the file, count as a failure.
bool readAll(int fd, uint8_t* data, size_t size, uint64_t offset) {
    return readFileAt(fd, data, size, offset) == size;
}

}  // namespace

Result<std::unique_ptr<RecordingSpool>> RecordingSpool::create(const QString& path, int maxPendingFrames,
                                                                const QByteArray& description) {
    // A name already taken belongs to another recording (maybe one an
    // earlier run left to be made again): never written over.
    QString name = path;
    int fd = -1;
    // O_EXCL makes the open fail when the name exists, and the loop then tries the stem with -1,
    // -2 and so on up to -99 before the suffix. Any error other than a taken name ends it at once.
    // O_CLOEXEC keeps the descriptor, and the lock that goes with it, out of programs this process
    // starts.
    for (int attempt = 1; fd < 0; ++attempt) {
        fd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST || attempt > 99)
            break;
        const QString stem = path.endsWith(QLatin1String(kSuffix)) ? path.chopped(int(std::strlen(kSuffix))) : path;
        name = QStringLiteral("%1-%2%3").arg(stem).arg(attempt).arg(QLatin1String(kSuffix));
    }
    if (fd < 0)
        return ioError("the file could not be opened");
    ::flock(fd, LOCK_EX | LOCK_NB);
    // The spool owns the descriptor from here, so the error returns below close it through the
    // destructor. It is given the name that was really opened, which may differ from `path`, so
    // that discard() removes the right file.
    std::unique_ptr<RecordingSpool> spool(new RecordingSpool(name, fd, maxPendingFrames, true));
    spool->m_description = description;
    if (!writeAll(fd, reinterpret_cast<const uint8_t*>(kMagic), sizeof kMagic, 0)) {
        // The error is made before discard(), whose unlink() may overwrite errno.
        const Error error = ioError("the file could not be written");
        spool->discard();
        return error;
    }
    // The magic is not a record, so the end is moved past it by hand; appendRecord() writes at
    // m_end.
    spool->m_end = sizeof kMagic;
    if (!spool->appendRecord(kDescriptionTag, description, nullptr, 0, nullptr)) {
        const Error error = ioError("the file could not be written");
        spool->discard();
        return error;
    }
    return spool;
}

Result<std::unique_ptr<RecordingSpool>> RecordingSpool::open(const QString& path) {
    // Opened for writing too, as recordMadeMovie() may add a record later. O_NOFOLLOW refuses a
    // symbolic link, and O_NONBLOCK keeps the open from waiting on a special file before the
    // fstat() below turns it away.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return ioError("the file could not be opened");
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return Error::make(ErrorKind::InvalidInput, "recording spool: not a regular file");
    }
    // A spool still being written holds this lock through its own descriptor, so the attempt fails
    // at once instead of waiting. The system drops the lock when the writing process ends, however
    // it ends, which is what lets a later run open the file.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        Error error = Error::make(ErrorKind::Io, "recording spool: the file is still being written");
        error.code = kInUse;
        return error;
    }
    // Opened for reading: no workers start and the spool counts as finished, so appendFrame() and
    // appendAudio() take nothing. When the records cannot be read, the descriptor is closed and
    // the file stays on disk.
    std::unique_ptr<RecordingSpool> spool(new RecordingSpool(path, fd, 1, false));
    if (Status read = spool->readRecords(); !read.ok())
        return read.error();
    return spool;
}

RecordingSpool::RecordingSpool(QString path, int fd, int maxPendingFrames, bool writing)
    : m_path(std::move(path)), m_fd(fd), m_maxPendingFrames(std::max(1, maxPendingFrames)) {
    if (!writing) {
        m_finished = true;
        return;
    }
    // A 1080p view takes a worker about a 150th of a second: a few keep up
    // with two views at 60 frames a second and leave the camera its share.
    const int workers = std::clamp(availableProcessorCount() - 1, 1, 4);
    for (int i = 0; i < workers; ++i)
        m_workers.emplace_back([this] { work(); });
}

RecordingSpool::~RecordingSpool() {
    {
        // Views still queued are dropped, while a worker in the middle of one completes it. The
        // descriptor is closed only after the joins, since a worker may be appending until then.
        // The file stays on disk unless discard() was called.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_jobsReady.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
    ::close(m_fd);
}

// Removes the name only. The descriptor stays open, so the spool can still be read until it is
// destroyed, and the disk space is given back after that.
void RecordingSpool::discard() {
    ::unlink(QFile::encodeName(m_path).constData());
}

Status RecordingSpool::recordMadeMovie(const MadeMovie& movie) {
    {
        // The frames must be complete first: the file is cut at m_end below, which would take away
        // the bytes of a record still being appended.
        std::lock_guard lock(m_mutex);
        if (!m_finished)
            return Error::make(ErrorKind::InvalidInput, "recording spool: the frames are still being kept");
    }
    QByteArray head;
    QDataStream out(&head, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << movie.path << qint64(movie.size) << movie.origin;
    // A record cut short by an ended process, or one reading stopped at,
    // would hide this one from the next reading.
    if (m_faults.refuseMadeRecord)
        errno = ENOSPC;  // refused as a full disk refuses it
    if (m_faults.refuseMadeRecord || ::ftruncate(m_fd, off_t(m_end.load())) != 0 ||
        !appendRecord(kMadeTag, head, nullptr, 0, nullptr))
        return ioError("where its movie was made could not be written");
    // Set once the record is in the file, so that a failed write does not leave memory claiming a
    // movie the file knows nothing of. When several such records are in a file, readRecords()
    // keeps the last.
    m_madeMovie = movie;
    return {};
}

bool RecordingSpool::appendRecord(uint32_t tag, const QByteArray& head, const uint8_t* body, size_t bodySize,
                                  uint64_t* bodyOffset) {
    // tag, length, then the head's length and the head before the body.
    const uint64_t length = 4 + uint64_t(head.size()) + bodySize;
    // Tested before the casts to 32 bits below, so they cannot cut the value. readRecords()
    // refuses a longer record by the same limit.
    if (length > kMaxRecord)
        return false;
    // The length counts what follows the length field, so the next record starts at this one's
    // offset + 8 + length. A head of 100 bytes and a body of 1000 give a length of 1104 and a
    // record of 1112 bytes.
    std::vector<uint8_t> start(12 + size_t(head.size()));
    putU32(start.data(), tag);
    putU32(start.data() + 4, uint32_t(length));
    putU32(start.data() + 8, uint32_t(head.size()));
    std::memcpy(start.data() + 12, head.constData(), size_t(head.size()));
    // Held over both writes, because workers and the sound's thread append at the same time and a
    // record must lie in one piece.
    std::lock_guard lock(m_fileMutex);
    const uint64_t offset = m_end.load();
    if (!writeAll(m_fd, start.data(), start.size(), offset) ||
        (bodySize > 0 && !writeAll(m_fd, body, bodySize, offset + start.size())))
        return false;
    if (bodyOffset)
        *bodyOffset = offset + start.size();
    // Moved only once the whole record is written. What a failed write left lies past m_end, where
    // the next record overwrites it.
    m_end = offset + start.size() + bodySize;
    return true;
}

bool RecordingSpool::appendFrame(const std::vector<SampleBufferRef>& views, MediaTime time,
                                 std::optional<CameraCalibrationData> calibration) {
    if (views.empty())
        return false;
    auto frame = std::make_shared<Frame>();
    frame->time = time;
    // The first view's timing stands for the whole frame; readFrame() gives it to every view.
    frame->timing = views.front()->timing();
    frame->calibration = std::move(calibration);
    for (const SampleBufferRef& view : views) {
        const PixelBufferRef& image = view ? view->imageBuffer() : nullptr;
        // Nothing is queued yet at this point, so a frame with a missing picture is refused whole
        // and changes no state.
        if (!image)
            return false;
        if (frame->attachments.empty()) {
            frame->format = image->format();
            frame->width = image->width();
            frame->height = image->height();
        }
        frame->attachments.push_back(image->attachments());
    }
    // Each view has its slot from the start, filled by whichever worker stores it. A frame's sizes
    // and offsets mean nothing until viewsStored reaches their number.
    frame->offsets.assign(views.size(), 0);
    frame->sizes.assign(views.size(), 0);
    {
        std::lock_guard lock(m_mutex);
        // The caller is refused, not made to wait, when as many frames as the bound allows are
        // still pending. With a bound of 8, a ninth is turned away until one of them is complete.
        // After a failed file write every later frame is refused.
        if (m_finished || m_failure || m_pending >= m_maxPendingFrames)
            return false;
        // Numbered under the same lock that adds it to m_frames, so the list stays in sequence
        // order. A refused frame uses up no number.
        frame->sequence = m_nextSequence++;
        ++m_pending;
        m_frames.push_back(frame);
        // One job per view, so that two workers can share a pair. The job's reference keeps the
        // picture alive until it is compressed.
        for (size_t i = 0; i < views.size(); ++i)
            m_jobs.push_back(Job{frame, int(i), views[i]->imageBuffer()});
    }
    m_jobsReady.notify_all();
    return true;
}

void RecordingSpool::appendAudio(SampleBufferRef pcm) {
    if (!pcm || !pcm->audioData())
        return;
    {
        // The lock is let go before the file is written, so that appendFrame() and the workers do
        // not wait for the disk.
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
    }
    const AudioData& audio = *pcm->audioData();
    const std::vector<uint8_t>& bytes = audio.bytes;
    if (!isKeptSound(audio.sampleFormat, audio.channelCount, audio.sampleRate, audio.frameCount, bytes.size())) {
        logLine("Recording spool: a sound buffer whose samples do not match its format is left out");
        return;
    }
    Sound sound;
    sound.timing = pcm->timing();
    sound.sampleFormat = audio.sampleFormat;
    sound.channelCount = audio.channelCount;
    sound.sampleRate = audio.sampleRate;
    sound.frameCount = audio.frameCount;
    // The samples go to the file as they are, and only their place and format stay in memory.
    if (appendRecord(kSoundTag, soundHead(*pcm), bytes.data(), bytes.size(), &sound.offset)) {
        sound.size = uint32_t(bytes.size());
    } else {
        logLine("Recording spool: a sound buffer was not written to the file: %s", std::strerror(errno));
        // Held in memory instead, so that readSound() can still give it in this run. It is not in
        // the file, so a later open() does not find it.
        sound.held = std::move(pcm);
    }
    // Looked at again because finish() may have come during the write. The buffer then stays out
    // of m_sound, which readSound() reads without the lock and which must not change any more.
    std::lock_guard lock(m_mutex);
    if (!m_finished)
        m_sound.push_back(std::move(sound));
}

int RecordingSpool::pendingFrames() const {
    std::lock_guard lock(m_mutex);
    // Counts frames, not views: a pair leaves the count when both its views were stored or given
    // up.
    return m_pending;
}

void RecordingSpool::work() {
    // Each worker compresses into memory of its own, grown to the largest
    // picture it met and kept for the next.
    std::vector<uint8_t> output;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_jobsReady.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Stopping is looked at before the queue, so a stopped worker takes no further job.
            // Whoever sets m_stopping empties the queue.
            if (m_stopping)
                return;
            // Taken under the lock but compressed outside it, which is what lets the workers run
            // side by side.
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        std::optional<Error> failure;
        uint64_t offset = 0;
        uint32_t size = 0;
        // The flag lets abandon() cut a compression short; such a view then counts as failed,
        // without a line in the log.
        auto compressed = JpegFrameCodec::compress(*job.image, JpegFrameCodec::kDefaultQuality, output, &m_abandoned);
        job.image.reset();  // the camera may have its buffer back
        if (!compressed.ok()) {
            failure = compressed.error();
        } else {
            const size_t bytes = compressed.value();
            size = uint32_t(bytes);
            // The frame's description is written once its view is ready; it
            // changes no more once accepted.
            if (!isKeptFrameShape(job.frame->format, job.frame->width, job.frame->height) ||
                bytes > maxViewBytes(job.frame->width, job.frame->height))
                failure =
                    Error::make(ErrorKind::Unsupported, "recording spool: the picture is larger than a spool keeps");
            else if (!appendRecord(kViewTag, viewHead(*job.frame, job.view), output.data(), bytes, &offset))
                failure = ioError("a frame could not be written");
        }
        {
            // The result is entered under the lock, since another worker may be storing the other
            // view of the same frame.
            std::lock_guard lock(m_mutex);
            Frame& frame = *job.frame;
            if (failure) {
                // A frame that cannot be compressed is lost alone; a file
                // that cannot be written ends the spool (kept frames stay).
                if (!frame.failed && failure->kind != ErrorKind::Cancelled)
                    logLine("Recording spool: a frame was not kept: %s", failure->description.c_str());
                // One failed view loses the whole frame. The other view may already be in the
                // file, where readRecords() finds the frame incomplete and leaves it out.
                frame.failed = true;
                if (failure->kind == ErrorKind::Io || failure->kind == ErrorKind::NoSpace) {
                    // The first failure of the file is the one finish() reports, and appendFrame()
                    // refuses frames from here on.
                    if (!m_failure)
                        m_failure = failure;
                }
            } else {
                frame.offsets[size_t(job.view)] = offset;
                frame.sizes[size_t(job.view)] = size;
            }
            // Failed views are counted as well: a frame that never reached its number would keep
            // finish() waiting for good. For a pair, the first view makes 1 of 2, and the second
            // makes 2 and lowers m_pending.
            if (++frame.viewsStored == int(frame.offsets.size()))
                --m_pending;
        }
        m_frameDone.notify_all();
    }
}

void RecordingSpool::abandon() {
    // Set before taking the lock, so that a compression under way can stop without waiting for it.
    m_abandoned = true;
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_stopping = true;
        // The views never compressed leave their frames unkept.
        for (const Job& job : m_jobs) {
            // Queued views are counted here as a worker would count them, so that m_pending still
            // comes down to zero. A frame whose other view is being compressed reaches its number
            // when that worker reports.
            Frame& frame = *job.frame;
            frame.failed = true;
            if (++frame.viewsStored == int(frame.offsets.size()))
                --m_pending;
        }
        m_jobs.clear();
    }
    m_jobsReady.notify_all();
    // finish() may already be waiting, and no worker would report the views just removed from the
    // queue.
    m_frameDone.notify_all();
}

Status RecordingSpool::finish() {
    std::unique_lock lock(m_mutex);
    // Set before the wait, which releases the lock: no frame is accepted meanwhile, so the pending
    // count can only fall.
    m_finished = true;
    m_frameDone.wait(lock, [this] { return m_pending == 0; });
    // Built anew from m_frames, so a second call gives the same list instead of doubling it.
    m_kept.clear();
    for (const auto& frame : m_frames)
        if (!frame->failed)
            m_kept.push_back(frame);
    // Returned after the list is filled, so that the frames stored before the failure can still be
    // read.
    if (m_failure)
        return *m_failure;
    return {};
}

Status RecordingSpool::readRecords() {
    struct stat status = {};
    if (::fstat(m_fd, &status) != 0)
        return ioError("the file could not be read");
    const uint64_t fileSize = uint64_t(status.st_size);
    char magic[sizeof kMagic] = {};
    if (fileSize < sizeof kMagic || !readAll(m_fd, reinterpret_cast<uint8_t*>(magic), sizeof magic, 0) ||
        std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        return Error::make(ErrorKind::InvalidInput, "recording spool: not a spool's file");

    // Views by the frame they belong to, in the order the frames came.
    std::map<uint64_t, std::shared_ptr<Frame>> frames;
    bool described = false;
    uint64_t offset = sizeof kMagic;
    // Set when the reading stopped at a record inside the file.
    bool refusal = false;
    // The fixed start of a record takes 12 bytes; a shorter rest at the end of the file is not
    // looked at.
    while (offset + 12 <= fileSize) {
        uint8_t start[12];
        if (!readAll(m_fd, start, sizeof start, offset))
            break;
        const uint32_t tag = getU32(start);
        // Kept in 64 bits, so that offset + 8 + length cannot wrap on a length near the 32-bit
        // limit.
        const uint64_t length = getU32(start + 4);
        const uint32_t headSize = getU32(start + 8);
        // A record cut short (the process ended while writing it) ends the
        // reading; everything before it stands. So does one the spool never
        // writes, and with it whatever follows.
        if (offset + 8 + length > fileSize)
            break;
        // The length is tested against 4 first because the subtraction after it is unsigned and
        // would wrap. Past this check the head lies within the record and the body's size below
        // cannot go under zero.
        if (length < 4 || length > kMaxRecord || headSize > kMaxHead || headSize > length - 4) {
            refusal = true;
            break;
        }
        QByteArray head(qsizetype(headSize), Qt::Uninitialized);
        if (!readAll(m_fd, reinterpret_cast<uint8_t*>(head.data()), headSize, offset + 12))
            break;
        const uint64_t bodyOffset = offset + 12 + headSize;
        const uint64_t bodySize = length - 4 - headSize;
        // The first description stands. A further one matches none of the branches below and is
        // passed over without ending the reading.
        if (tag == kDescriptionTag && !described) {
            m_description = head;
            described = true;
        } else if (tag == kViewTag) {
            QDataStream in(head);
            in.setVersion(QDataStream::Qt_6_4);
            quint64 sequence = 0;
            quint32 view = 0;
            quint32 views = 0;
            Frame read;
            qint32 format = 0;
            qint32 width = 0;
            qint32 height = 0;
            in >> sequence >> view >> views >> read.time >> read.timing >> format >> width >> height;
            PixelBufferAttachments attachments;
            readAttachments(in, attachments);
            readCalibration(in, read.calibration);
            // A frame has one or two views, and `view` indexes its slots below, so it must be less
            // than `views`. An empty body is refused because a size of 0 marks a slot not filled
            // yet.
            if (in.status() != QDataStream::Ok || views == 0 || views > 2 || view >= views ||
                !isKeptFrameShape(PixelFormat(format), width, height) || bodySize == 0 ||
                bodySize > maxViewBytes(width, height)) {
                refusal = true;
                break;
            }
            // The first record met for a sequence sets up the frame. Workers append in the order
            // they finish, so a view of frame 7 may lie before one of frame 6; the map puts them
            // back in order.
            auto& frame = frames[sequence];
            if (!frame) {
                frame = std::make_shared<Frame>(std::move(read));
                frame->sequence = sequence;
                frame->format = PixelFormat(format);
                frame->width = width;
                frame->height = height;
                frame->attachments.resize(views);
                frame->offsets.assign(views, 0);
                frame->sizes.assign(views, 0);
            }
            // The views of one frame share its shape.
            if (frame->offsets.size() == views && frame->sizes[view] == 0 && frame->format == PixelFormat(format) &&
                frame->width == width && frame->height == height) {
                frame->attachments[view] = attachments;
                frame->offsets[view] = bodyOffset;
                frame->sizes[view] = uint32_t(bodySize);
                ++frame->viewsStored;
            }
        } else if (tag == kSoundTag) {
            QDataStream in(head);
            in.setVersion(QDataStream::Qt_6_4);
            Sound sound;
            qint32 sampleFormat = 0;
            qint32 channels = 0;
            qint64 frameCount = 0;
            in >> sound.timing >> sampleFormat >> channels >> sound.sampleRate >> frameCount;
            sound.sampleFormat = AudioData::SampleFormat(sampleFormat);
            sound.channelCount = channels;
            sound.frameCount = frameCount;
            // The body's size must agree with the format the head claims, so readSound() can later
            // size its buffer by it.
            if (in.status() != QDataStream::Ok ||
                !isKeptSound(sound.sampleFormat, channels, sound.sampleRate, frameCount, bodySize)) {
                refusal = true;
                break;
            }
            // Read when the movie is made, a buffer at a time.
            sound.offset = bodyOffset;
            sound.size = uint32_t(bodySize);
            m_sound.push_back(std::move(sound));
        } else if (tag == kMadeTag) {
            QDataStream in(head);
            in.setVersion(QDataStream::Qt_6_4);
            MadeMovie made;
            qint64 size = -1;
            in >> made.path >> size >> made.origin;
            // This record is all head, so any body is refused. The size starts at -1, which no
            // written movie has.
            if (in.status() != QDataStream::Ok || made.path.isEmpty() || size < 0 || bodySize != 0) {
                refusal = true;
                break;
            }
            made.size = size;
            m_madeMovie = std::move(made);
        } else if (tag != kDescriptionTag) {
            refusal = true;
            break;
        }
        offset += 8 + length;
    }
    // Set only for a record that lies whole in the file but is not accepted; one cut short by the
    // end of the file leaves it unset.
    if (refusal)
        m_refusedAt = offset;
    if (!described)
        return Error::make(ErrorKind::InvalidInput, "recording spool: the file does not say what was recorded");
    // The end of the last record accepted. recordMadeMovie() cuts the file here and appends, so
    // its record follows directly on those the next reading will accept.
    m_end = offset;
    for (auto& [sequence, frame] : frames) {
        // A process that ended between the two views of a pair leaves one of them alone in the
        // file.
        if (frame->viewsStored == int(frame->offsets.size()))
            m_frames.push_back(frame);
        else
            logLine("Recording spool: frame %llu is missing a view; it is left out",
                    static_cast<unsigned long long>(sequence));
    }
    m_kept = m_frames;
    return {};
}

Result<SampleBufferRef> RecordingSpool::readSound(size_t index) const {
    if (index >= m_sound.size())
        return Error::make(ErrorKind::InvalidInput, "recording spool: no such sound buffer");
    const Sound& sound = m_sound[index];
    // The buffer whose write failed is given back as it came, since its offset and size point at
    // nothing.
    if (sound.held)
        return sound.held;
    auto audio = std::make_shared<AudioData>();
    audio->sampleFormat = sound.sampleFormat;
    audio->channelCount = sound.channelCount;
    audio->sampleRate = sound.sampleRate;
    audio->frameCount = sound.frameCount;
    audio->bytes.resize(sound.size);
    if (!readAll(m_fd, audio->bytes.data(), audio->bytes.size(), sound.offset))
        return ioError("a sound buffer could not be read back");
    return SampleBuffer::makeWithAudio(std::move(audio), sound.timing);
}

Result<std::vector<SampleBufferRef>> RecordingSpool::readFrame(size_t index) const {
    // The index counts kept frames, not sequence numbers: when frame 1 failed, index 1 is frame 2.
    // The list is empty until finish() or open() has filled it.
    if (index >= m_kept.size())
        return Error::make(ErrorKind::InvalidInput, "recording spool: no such frame");
    const Frame& frame = *m_kept[index];
    std::vector<SampleBufferRef> views;
    std::vector<uint8_t> bytes;
    for (size_t view = 0; view < frame.offsets.size(); ++view) {
        bytes.resize(frame.sizes[view]);
        if (!readAll(m_fd, bytes.data(), bytes.size(), frame.offsets[view]))
            return ioError("a frame could not be read back");
        // The pixel format comes from the frame's description, so the picture returns in the
        // layout the camera delivered and not one chosen by the JPEG.
        auto image = JpegFrameCodec::decompress(bytes.data(), bytes.size(), frame.format, frame.width, frame.height);
        if (!image.ok())
            return image.error();
        // The attachments were kept beside the JPEG, in the record's head, and are put back on the
        // new buffer here.
        image.value()->attachments() = frame.attachments[view];
        views.push_back(SampleBuffer::makeWithImage(image.value(), frame.timing));
    }
    return views;
}

}  // namespace lumo
