/*
 * Turns one sound track into a pull stream: readData hands out bytes from a decoded chunk and asks
 * fillChunkLocked for the next one when that is used up. A seek drops the reader and the chunk and
 * builds a new reader, since the time range is set before reading starts. m_nextFrame ties bytes
 * to movie time: a seek sets it, reads advance it, and a refill compares it with each sample's
 * time stamp to add silence or drop overlap. One mutex guards this state, so position and end can
 * be asked from another thread than the one reading.
 */
#include "quick/AudioPcmSource.h"

#include <algorithm>
#include <cstring>

namespace lumo {

namespace {

// Silence filled in at most at once, in seconds of sound.
constexpr int64_t kLongestGapSeconds = 1;

}  // namespace

std::unique_ptr<AudioPcmSource> AudioPcmSource::create(AssetRef asset, const AssetTrack& track,
                                                       AudioOutputSettings settings) {
    // The output built here is thrown away; it only proves that the settings can be produced,
    // before a stream is made for them.
    if (!asset || track.mediaType != MediaType::Audio || !AssetReaderTrackOutput::audioOutput(track, settings))
        return nullptr;
    return std::unique_ptr<AudioPcmSource>(new AudioPcmSource(std::move(asset), track, settings));
}

AudioPcmSource::AudioPcmSource(AssetRef asset, AssetTrack track, AudioOutputSettings settings)
    : m_asset(std::move(asset)), m_track(std::move(track)), m_settings(settings) {
    // Unbuffered: what a reader gets is exactly what the source handed out.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    seekTo(MediaTime::zero());
}

AudioPcmSource::~AudioPcmSource() {
    std::lock_guard lock(m_mutex);
    if (m_reader)
        m_reader->cancelReading();
}

size_t AudioPcmSource::bytesPerFrame() const {
    // Stereo Float32 gives 2 * 4 = 8 bytes, stereo Int16 gives 4.
    return size_t(m_settings.channelCount) * (m_settings.sampleFormat == AudioData::SampleFormat::Float32 ? 4u : 2u);
}

bool AudioPcmSource::seekTo(MediaTime time) {
    std::lock_guard lock(m_mutex);
    if (m_reader)
        m_reader->cancelReading();
    m_reader.reset();
    m_output.reset();
    m_chunk.clear();
    m_chunkOffset = 0;
    // Set before the steps that can fail, so that an early return leaves an ended, empty stream.
    m_finished = true;
    const int rate = int(m_settings.sampleRate);
    if (!time.isNumeric() || time < MediaTime::zero())
        time = MediaTime::zero();
    // Rounded down to a whole output frame: at 48000 Hz, 1.00001 s is frame 48000.48 and becomes
    // 48000. The reader's range below starts at this same frame, so the two agree.
    m_nextFrame = time.convertScale(rate, RoundingMethod::TowardNegativeInfinity).value;

    auto made = AssetReader::assetReaderWithAsset(m_asset);
    if (!made.ok())
        return false;
    std::shared_ptr<AssetReader> reader = made.value();
    reader->setTimeRange(TimeRange{MediaTime::make(m_nextFrame, rate), MediaTime::positiveInfinity()});
    auto output = AssetReaderTrackOutput::audioOutput(m_track, m_settings);
    if (!output || !reader->addOutput(output).ok() || !reader->startReading())
        return false;
    m_reader = std::move(reader);
    m_output = std::move(output);
    m_finished = false;
    return true;
}

MediaTime AudioPcmSource::position() const {
    std::lock_guard lock(m_mutex);
    return MediaTime::make(m_nextFrame, int(m_settings.sampleRate));
}

bool AudioPcmSource::isFinished() const {
    std::lock_guard lock(m_mutex);
    // The flag goes up when a refill finds no more samples. A read that takes exactly the last
    // bytes leaves this false until the next read.
    return m_finished && m_chunkOffset >= m_chunk.size();
}

qint64 AudioPcmSource::bytesAvailable() const {
    std::lock_guard lock(m_mutex);
    const qint64 buffered = qint64(m_chunk.size() - m_chunkOffset);
    // More is decoded on demand until the track ends.
    return buffered + (m_finished ? 0 : qint64(bytesPerFrame()) * qint64(m_settings.sampleRate)) +
           QIODevice::bytesAvailable();
}

// The caller holds m_mutex, which is not recursive. The old chunk must be used up, because
// m_nextFrame is taken as the place of the new chunk's first byte.
bool AudioPcmSource::fillChunkLocked() {
    m_chunk.clear();
    m_chunkOffset = 0;
    if (m_finished || !m_output)
        return false;
    std::optional<AssetReaderSample> sample = m_output->copyNextSampleBuffer();
    if (!sample || !sample->sampleBuffer || !sample->sampleBuffer->audioData()) {
        m_finished = true;
        return false;
    }
    const AudioData& audio = *sample->sampleBuffer->audioData();
    const int rate = int(m_settings.sampleRate);
    const MediaTime start = sample->sampleBuffer->presentationTimeStamp();
    // A sample without a usable time stamp is taken to follow on directly, with neither gap nor
    // overlap.
    const int64_t firstFrame =
        start.isNumeric() ? start.convertScale(rate, RoundingMethod::HalfAwayFromZero).value : m_nextFrame;
    const size_t frameBytes = bytesPerFrame();
    // A late start or a gap: silence up to the sound, so that time keeps its place.
    const int64_t gap = std::clamp<int64_t>(firstFrame - m_nextFrame, 0, int64_t(rate) * kLongestGapSeconds);
    // With m_nextFrame at 0 and sound from frame 480, 480 silent frames go first, which is 1920
    // bytes in stereo Int16.
    m_chunk.assign(size_t(gap) * frameBytes, 0);
    // Sound that overlaps what was already given out is dropped.
    const int64_t overlap = std::clamp<int64_t>(m_nextFrame - firstFrame, 0, audio.frameCount);
    // With m_nextFrame at 1000 and sound from frame 900, the first 100 frames are skipped. If the
    // whole sample overlaps, the chunk stays empty and readData's loop asks for another.
    const size_t skip = size_t(overlap) * frameBytes;
    if (audio.bytes.size() > skip)
        m_chunk.insert(m_chunk.end(), audio.bytes.begin() + ptrdiff_t(skip), audio.bytes.end());
    return true;
}

qint64 AudioPcmSource::readData(char* data, qint64 maxSize) {
    std::lock_guard lock(m_mutex);
    const size_t frameBytes = bytesPerFrame();
    // Whole frames only, so that channels never slip.
    const size_t wanted = size_t(std::max<qint64>(maxSize, 0)) / frameBytes * frameBytes;
    size_t given = 0;
    while (given < wanted) {
        if (m_chunkOffset >= m_chunk.size() && !fillChunkLocked())
            break;
        const size_t count = std::min(wanted - given, m_chunk.size() - m_chunkOffset);
        std::memcpy(data + given, m_chunk.data() + m_chunkOffset, count);
        m_chunkOffset += count;
        given += count;
        m_nextFrame += int64_t(count / frameBytes);
    }
    // A short count, or 0 at the end of the track, is returned rather than an error.
    return qint64(given);
}

qint64 AudioPcmSource::writeData(const char*, qint64) {
    return -1;
}

}  // namespace lumo
