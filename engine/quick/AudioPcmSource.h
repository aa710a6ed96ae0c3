#pragma once

#include "movie/Asset.h"
#include "movie/AssetReader.h"
#include "media/MediaTime.h"

#include <QIODevice>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace lumo {

// A movie's sound track as a stream of interleaved PCM for an audio sink to
// pull, from a chosen time on. Where the track starts later than that time
// (or has a gap), silence fills in, so that byte n of the stream always
// belongs to time start + n / bytes-per-second.
class AudioPcmSource : public QIODevice {
public:
    // Nothing (a null pointer) when `track` is not a sound track or the
    // settings cannot be produced.
    static std::unique_ptr<AudioPcmSource> create(AssetRef asset, const AssetTrack& track, AudioOutputSettings settings);
    ~AudioPcmSource() override;

    const AudioOutputSettings& settings() const { return m_settings; }
    // Restarts the stream at `time` on the movie's time line. False when the
    // track cannot be read; the stream then ends at once.
    bool seekTo(MediaTime time);
    // Where the next byte read belongs.
    MediaTime position() const;
    // Every byte of the track has been read.
    bool isFinished() const;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    AudioPcmSource(AssetRef asset, AssetTrack track, AudioOutputSettings settings);
    // Refills m_chunk; false at the end of the track.
    bool fillChunkLocked();
    size_t bytesPerFrame() const;

    const AssetRef m_asset;
    const AssetTrack m_track;
    const AudioOutputSettings m_settings;
    mutable std::mutex m_mutex;
    std::shared_ptr<AssetReader> m_reader;
    std::shared_ptr<AssetReaderTrackOutput> m_output;
    std::vector<uint8_t> m_chunk;
    size_t m_chunkOffset = 0;
    int64_t m_nextFrame = 0;  // at the output rate: the frame the next byte read belongs to
    bool m_finished = true;
};

}  // namespace lumo
