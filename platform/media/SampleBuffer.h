#pragma once

#include "media/MediaTime.h"
#include "media/PixelBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumo {

struct SampleTiming {
    MediaTime duration = MediaTime::invalid();
    MediaTime presentationTimeStamp = MediaTime::invalid();
    MediaTime decodeTimeStamp = MediaTime::invalid();
};

// Interleaved PCM: `frameCount` frames of `channelCount` samples.
struct AudioData {
    enum class SampleFormat { Unset = 0, Int16, Float32 };
    SampleFormat sampleFormat = SampleFormat::Unset;
    int channelCount = 0;
    double sampleRate = 0;
    int64_t frameCount = 0;
    std::vector<uint8_t> bytes;

    size_t bytesPerFrame() const {
        return size_t(channelCount) * (sampleFormat == SampleFormat::Float32 ? 4 : 2);
    }
};

// One compressed access unit (both layers for MV-HEVC).
struct EncodedData {
    std::vector<uint8_t> bytes;
    bool isKeyFrame = false;
};

// A timed media sample: an image, PCM audio, or compressed video. Shared by
// reference (SampleBufferRef); the payload is not copied when the timing changes.
class SampleBuffer {
public:
    enum class Kind { Unset = 0, Image, Audio, Encoded };

    static std::shared_ptr<SampleBuffer> makeWithImage(PixelBufferRef image, SampleTiming timing);
    static std::shared_ptr<SampleBuffer> makeWithAudio(std::shared_ptr<const AudioData> audio, SampleTiming timing);
    static std::shared_ptr<SampleBuffer> makeWithEncoded(std::shared_ptr<const EncodedData> data, SampleTiming timing);

    Kind kind() const { return m_kind; }
    const SampleTiming& timing() const { return m_timing; }
    MediaTime presentationTimeStamp() const { return m_timing.presentationTimeStamp; }
    MediaTime duration() const { return m_timing.duration; }

    const PixelBufferRef& imageBuffer() const { return m_image; }
    const std::shared_ptr<const AudioData>& audioData() const { return m_audio; }
    const std::shared_ptr<const EncodedData>& encodedData() const { return m_encoded; }

    // The same payload with other timing.
    std::shared_ptr<SampleBuffer> copyWithTiming(SampleTiming timing) const;

private:
    SampleBuffer() = default;

    Kind m_kind = Kind::Unset;
    SampleTiming m_timing;
    PixelBufferRef m_image;
    std::shared_ptr<const AudioData> m_audio;
    std::shared_ptr<const EncodedData> m_encoded;
};

using SampleBufferRef = std::shared_ptr<SampleBuffer>;

// Which eye a view of a stereo frame shows.
enum class StereoView { Unset = 0, Left, Right };

// One view of a multi-image frame with its tags.
struct TaggedBuffer {
    int64_t videoLayerId = -1;
    StereoView eye = StereoView::Unset;
    PixelBufferRef buffer;
};

using TaggedBufferGroup = std::vector<TaggedBuffer>;

}  // namespace lumo
