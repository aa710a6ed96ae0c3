#pragma once

#include "dispatch/MainQueue.h"

// Stereo movies for the playback tests and benchmark, recorded through the
// engine facade from the synthetic stereo camera (distinct eye patterns, a
// frame counter burnt in), with a tone that starts at a known time.

#include "facade/LumoSpatialEngine.h"
#include "support/MovieProbe.h"
#include "support/SyntheticStereoCamera.h"
#include "facade/VideoSetting.h"

#include <chrono>
#include <cmath>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumo::test {

struct PlaybackMovieOptions {
    int width = 320;
    int height = 240;
    int framesPerSecond = 30;
    int frames = 30;
    // A 440 Hz tone from this time to the end; silence before it. No sound
    // track when negative.
    double toneStartSeconds = -1;
    bool hdr = false;
    float rotateAngle = 0;
};

// Interleaved 16-bit stereo at 44.1 kHz, in buffers of 1024 frames, stamped
// on the camera's clock.
inline std::vector<SampleBufferRef> makeToneAudio(double seconds, double toneStartSeconds, double clockStartSeconds) {
    constexpr int kRate = 44100;
    constexpr int kChunk = 1024;
    std::vector<SampleBufferRef> buffers;
    const auto total = int64_t(std::llround(seconds * kRate));
    for (int64_t first = 0; first < total; first += kChunk) {
        auto audio = std::make_shared<AudioData>();
        audio->sampleFormat = AudioData::SampleFormat::Int16;
        audio->channelCount = 2;
        audio->sampleRate = kRate;
        audio->frameCount = std::min<int64_t>(kChunk, total - first);
        audio->bytes.resize(size_t(audio->frameCount) * audio->bytesPerFrame());
        auto* samples = reinterpret_cast<int16_t*>(audio->bytes.data());
        for (int64_t i = 0; i < audio->frameCount; ++i) {
            const double t = double(first + i) / kRate;
            const double value = t >= toneStartSeconds ? 0.5 * std::sin(2 * M_PI * 440 * t) : 0.0;
            samples[2 * i] = samples[2 * i + 1] = int16_t(std::lround(value * 32767));
        }
        SampleTiming timing;
        timing.presentationTimeStamp = MediaTime::fromSeconds(clockStartSeconds, kRate) + MediaTime::make(first, kRate);
        timing.duration = MediaTime::make(audio->frameCount, kRate);
        buffers.push_back(SampleBuffer::makeWithAudio(std::move(audio), timing));
    }
    return buffers;
}

// Records the movie; an error text, empty on success.
inline std::string recordPlaybackMovie(const std::string& path, const PlaybackMovieOptions& options) {
    using namespace std::chrono_literals;
    auto setting = VideoSetting::initWithWidth(options.width, options.height, options.framesPerSecond,
                                               kAudioFormatMPEG4AAC, 2, 44100.0f, 128000, path, 200, 19240, 0, 0,
                                               kVideoCodecTypeHEVC, true, 0, "Lumo", "StereoShooter");
    setting->isVideoHDR = options.hdr;
    setting->rotateAngle = options.rotateAngle;
    SyntheticStereoCamera camera(options.width, options.height, options.framesPerSecond,
                                 options.hdr ? PixelFormat::YUV420BiPlanar10 : PixelFormat::BGRA32);
    const std::vector<SampleBufferRef> audio =
        options.toneStartSeconds >= 0
            ? makeToneAudio(double(options.frames) / options.framesPerSecond, options.toneStartSeconds,
                            camera.clockStartSeconds)
            : std::vector<SampleBufferRef>{};

    LumoSpatialEngine& engine = LumoSpatialEngine::shared();
    engine.prepareEncodeWithSetting(setting);
    engine.startEncode();
    for (int i = 0; i < options.frames; ++i) {
        auto [left, right] = camera.nextPair();
        engine.encodeStereoWithLeftBuffer(left, right, std::nullopt);
        if (i == 0) {
            engine.dataQueue().sync([] {});
            for (const SampleBufferRef& buffer : audio)
                engine.encodeStereoWithAudioBuffer(buffer);
        }
    }
    std::promise<std::optional<Error>> finished;
    engine.finishEncodeWithCompletionHandler([&](std::optional<Error> error) { finished.set_value(error); });
    auto future = finished.get_future();
    if (future.wait_for(120s) != std::future_status::ready)
        return "the recording never finished";
    const std::optional<Error> outcome = future.get();
    return outcome ? outcome->description : std::string();
}

// Which camera pattern each eye of a recorded movie shows, as the decoder
// names the views: the recording decides which camera becomes which eye.
inline std::map<StereoView, StereoView> patternOfEyes(const std::string& path) {
    std::map<StereoView, StereoView> patterns;
    for (const auto& [viewId, frames] : decodeAllViews(path)) {
        if (frames.empty())
            continue;
        const DecodedFrame& frame = frames.front();
        patterns[frame.eye] =
            SyntheticStereoCamera::identify(frame.bgra.data(), frame.width, frame.height, size_t(frame.width) * 4).eye;
    }
    return patterns;
}

// A region of a BGRA picture brought back to `width` x `height` (nearest
// pixel), so that a squeezed eye reads like a whole one.
inline std::vector<uint8_t> regionAtSize(const uint8_t* bgra, size_t bytesPerRow, int x0, int y0, int regionWidth,
                                         int regionHeight, int width, int height) {
    std::vector<uint8_t> out(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const int sourceY = y0 + int((int64_t(y) * regionHeight) / height);
        for (int x = 0; x < width; ++x) {
            const int sourceX = x0 + int((int64_t(x) * regionWidth) / width);
            const uint8_t* p = bgra + size_t(sourceY) * bytesPerRow + size_t(sourceX) * 4;
            std::copy(p, p + 4, out.data() + (size_t(y) * width + x) * 4);
        }
    }
    return out;
}

// Lets the main queue run everything posted to it so far. Tests whose time
// callbacks capture their locals call this (after clearing the callback)
// before those locals go.
inline void drainMainQueue() {
    std::promise<void> drained;
    MainQueue::shared().async([&] { drained.set_value(); });
    drained.get_future().wait();
}

}  // namespace lumo::test
