/*
 * Builds samples that carry one payload each, an image, audio or encoded data, along with its
 * timing. The factories return null for a payload they refuse, so callers must check. Payloads are
 * held by shared pointer.
 */
#include "media/SampleBuffer.h"

namespace lumo {

std::shared_ptr<SampleBuffer> SampleBuffer::makeWithImage(PixelBufferRef image, SampleTiming timing) {
    if (!image)
        return nullptr;
    std::shared_ptr<SampleBuffer> sample(new SampleBuffer);
    sample->m_kind = Kind::Image;
    sample->m_image = std::move(image);
    sample->m_timing = timing;
    return sample;
}

std::shared_ptr<SampleBuffer> SampleBuffer::makeWithAudio(std::shared_ptr<const AudioData> audio, SampleTiming timing) {
    // The byte count must match exactly: 1024 frames of stereo Int16 take 1024 * 4 = 4096 bytes. A
    // format other than Float32 counts as 2 bytes a sample.
    if (!audio || audio->channelCount <= 0 || audio->sampleRate <= 0 ||
        audio->bytes.size() != size_t(audio->frameCount) * audio->bytesPerFrame())
        return nullptr;
    std::shared_ptr<SampleBuffer> sample(new SampleBuffer);
    sample->m_kind = Kind::Audio;
    sample->m_audio = std::move(audio);
    sample->m_timing = timing;
    return sample;
}

std::shared_ptr<SampleBuffer> SampleBuffer::makeWithEncoded(std::shared_ptr<const EncodedData> data, SampleTiming timing) {
    if (!data)
        return nullptr;
    std::shared_ptr<SampleBuffer> sample(new SampleBuffer);
    sample->m_kind = Kind::Encoded;
    sample->m_encoded = std::move(data);
    sample->m_timing = timing;
    return sample;
}

std::shared_ptr<SampleBuffer> SampleBuffer::copyWithTiming(SampleTiming timing) const {
    // Copies the pointers, not the payload, so both samples share it.
    std::shared_ptr<SampleBuffer> copy(new SampleBuffer(*this));
    copy->m_timing = timing;
    return copy;
}

}  // namespace lumo
