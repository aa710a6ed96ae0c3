/*
 * Draws a composition of video layers frame by frame, encodes the frames and writes them with
 * sound into one movie. The factory checks the preset and composition, then exportAsynchronously
 * starts one thread whose work is run: open writer and encoder, open a reader per layer, then loop
 * over frame times. Each pass advances the readers, paints their pictures on one reused canvas,
 * and hands the encoded samples to the writer, followed by the sound of that span. Status and
 * error are shared under m_mutex; the cancel flag and progress are atomics. Output path and type
 * have no lock, so set them before starting.
 */
#include "movie/ExportSession.h"

#include "movie/AssetReader.h"
#include "media/Log.h"
#include "dispatch/ParallelFor.h"
#include "codec/VideoCompressor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>

namespace lumo {

namespace {

// What each preset writes.
struct PresetChoice {
    ExportPreset preset;
    VideoCodecType codec;
    // On the constant rate factor scale a lower number means better quality and a larger file.
    int constantRateFactor;
    const char* encoderPreset;
};

constexpr PresetChoice kPresets[] = {
    {ExportPreset::HighestQuality, VideoCodecType::H264, 16, "medium"},
    {ExportPreset::HEVCHighestQuality, VideoCodecType::HEVC, 18, "medium"},
};

// Null means the preset has no row in the table; the session factory turns that into Unsupported,
// so run can dereference the result unchecked.
const PresetChoice* choiceFor(ExportPreset preset) {
    for (const PresetChoice& choice : kPresets)
        if (choice.preset == preset)
            return &choice;
    return nullptr;
}

// Rate and channel count go to both the reader's output and the writer's audio input, so the two
// descriptions of the sound must stay equal.
constexpr int kAudioSampleRate = 44100;
constexpr int kAudioChannels = 2;
constexpr int kAudioBitRate = 128000;

// One layer's pictures, read in step with the frames drawn.
struct LayerReader {
    const ExportLayer* layer = nullptr;
    std::shared_ptr<AssetReader> reader;
    std::shared_ptr<AssetReaderTrackOutput> output;
    SampleBufferRef current;
    // One picture of lookahead: its start time tells when `current` stops being the one to show.
    SampleBufferRef next;
    bool ended = false;

    // The picture on screen at `time`: the last one starting at or before it.
    void advance(const MediaTime& time) {
        // The first picture is taken whatever its time stamp, so a track that starts late shows it
        // from the first frame on.
        if (!current && !ended) {
            auto sample = output->copyNextSampleBuffer();
            current = sample ? sample->sampleBuffer : nullptr;
            ended = !current;
        }
        // Times must not go backwards between calls, since passed pictures are dropped. With
        // pictures at 0, 0.1 and 0.2 s, a call for 0.15 s leaves 0.1 in `current` and keeps 0.2 in
        // `next`. Several pictures may be skipped in one call when the source is faster than the
        // export. Once the track has ended, `next` stays empty and the last picture is held.
        for (;;) {
            if (!next && !ended) {
                auto sample = output->copyNextSampleBuffer();
                next = sample ? sample->sampleBuffer : nullptr;
                ended = !next;
            }
            if (!next || next->presentationTimeStamp() > time)
                return;
            current = std::move(next);
        }
    }
};

// Draws `picture` through `toFrame` into `canvas`, bilinear, only where the
// picture lands.
void drawLayer(const PixelBuffer& picture, const AffineTransform& toFrame, PixelBuffer& canvas) {
    // Works backwards from each canvas pixel to the picture, so an enlarged picture leaves no
    // holes. A transform without an inverse, such as a scale of zero, draws nothing.
    const auto toPicture = toFrame.inverted();
    if (!toPicture || picture.format() != PixelFormat::BGRA32)
        return;
    const int width = picture.width();
    const int height = picture.height();
    // Each row's pixels depend only on the picture and on `y`, so bands of rows can be drawn in
    // parallel without sharing output.
    parallelFor(canvas.height(), 16, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            uint8_t* row = canvas.row(0, y);
            for (int x = 0; x < canvas.width(); ++x) {
                // Pixel centres lie at half coordinates. At a scale of 2, canvas column 3 has its
                // centre at 3.5, which maps to 1.75 in the picture; taking off 0.5 below gives
                // 1.25, a blend of 75% column 1 and 25% column 2.
                const Point source = toPicture->apply(Point{x + 0.5, y + 0.5});
                if (source.x < 0 || source.y < 0 || source.x >= width || source.y >= height)
                    continue;
                // The clamp keeps the outer half pixel on the edge column: a source of 0.25 would
                // give -0.25 and becomes 0. Together with the `min` on x1 and y1, it keeps all
                // four reads inside the picture.
                const double sx = std::clamp(source.x - 0.5, 0.0, double(width - 1));
                const double sy = std::clamp(source.y - 0.5, 0.0, double(height - 1));
                const int x0 = int(sx);
                const int y0 = int(sy);
                const int x1 = std::min(x0 + 1, width - 1);
                const int y1 = std::min(y0 + 1, height - 1);
                const double fx = sx - x0;
                const double fy = sy - y0;
                const uint8_t* p00 = picture.row(0, y0) + size_t(x0) * 4;
                const uint8_t* p10 = picture.row(0, y0) + size_t(x1) * 4;
                const uint8_t* p01 = picture.row(0, y1) + size_t(x0) * 4;
                const uint8_t* p11 = picture.row(0, y1) + size_t(x1) * 4;
                uint8_t* out = row + size_t(x) * 4;
                // All four channels are overwritten, alpha included, so a later layer replaces
                // what lies under it instead of mixing with it.
                for (int channel = 0; channel < 4; ++channel) {
                    const double top = p00[channel] + (p10[channel] - p00[channel]) * fx;
                    const double bottom = p01[channel] + (p11[channel] - p01[channel]) * fx;
                    out[channel] = uint8_t(std::lround(top + (bottom - top) * fy));
                }
            }
        }
    });
}

}  // namespace

// Without an asset or a video track the result has no layers, which exportSessionWithComposition
// later refuses as InvalidInput.
ExportComposition ExportComposition::compositionWithAsset(const AssetRef& asset, Size renderSize) {
    ExportComposition composition;
    composition.renderSize = renderSize;
    composition.audioSource = asset;
    if (!asset)
        return composition;
    const auto tracks = asset->tracksWithMediaType(MediaType::Video);
    if (tracks.empty())
        return composition;
    const AssetTrack& track = tracks.front();
    // A track at 29.97 frames a second gets a duration of 3003/90000 s. An unknown rate keeps the
    // default of 1/30 s.
    if (track.nominalFrameRate > 0)
        composition.frameDuration = MediaTime::fromSeconds(1.0 / track.nominalFrameRate, 90000);
    // Width and height scale separately: a 1920x1080 track in a 960x960 frame gets 0.5 across and
    // about 0.89 down. A natural size of zero falls back to 1 and avoids the division.
    const double sx = track.naturalSize.width > 0 ? renderSize.width / track.naturalSize.width : 1;
    const double sy = track.naturalSize.height > 0 ? renderSize.height / track.naturalSize.height : 1;
    composition.layers.push_back(ExportLayer{asset, track, AffineTransform::makeScale(sx, sy)});
    return composition;
}

std::vector<ExportPreset> ExportSession::allExportPresets() {
    // Asked of the encoders once: they do not come and go.
    static const std::vector<ExportPreset> presets = [] {
        // Opens a small trial encoder for each preset and keeps those that succeed. The static's
        // initialisation runs once even when several threads arrive together.
        std::vector<ExportPreset> available;
        for (const PresetChoice& choice : kPresets) {
            VideoCompressorSettings settings;
            settings.codec = choice.codec;
            settings.width = 64;
            settings.height = 64;
            if (VideoCompressor::create(settings).ok())
                available.push_back(choice.preset);
        }
        return available;
    }();
    return presets;
}

Result<std::unique_ptr<ExportSession>> ExportSession::exportSessionWithComposition(ExportComposition composition,
                                                                                    ExportPreset preset) {
    if (!choiceFor(preset))
        return Error::make(ErrorKind::Unsupported, "no such export preset");
    const auto presets = allExportPresets();
    if (std::find(presets.begin(), presets.end(), preset) == presets.end())
        return Error::make(ErrorKind::Unsupported, "this build cannot write the export preset");
    if (composition.layers.empty())
        return Error::make(ErrorKind::InvalidInput, "nothing to export: no video track");
    for (const ExportLayer& layer : composition.layers)
        if (!layer.asset || layer.track.mediaType != MediaType::Video)
            return Error::make(ErrorKind::InvalidInput, "an export layer without a video track");
    // Written as negated comparisons so that a NaN size is refused too. A positive frame duration
    // is needed because run divides by it. The composition's own duration is not checked here,
    // since an invalid one is allowed and run works it out from the tracks.
    if (!(composition.renderSize.width >= 2) || !(composition.renderSize.height >= 2) ||
        !composition.frameDuration.isNumeric() || !(composition.frameDuration > MediaTime::zero()))
        return Error::make(ErrorKind::InvalidInput, "an export needs a frame size and a frame duration");
    return std::unique_ptr<ExportSession>(new ExportSession(std::move(composition), preset));
}

ExportSession::ExportSession(ExportComposition composition, ExportPreset preset)
    : m_composition(std::move(composition)), m_preset(preset) {}

ExportSession::~ExportSession() {
    m_cancelled = true;
    if (m_thread.joinable()) {
        // The completion runs on the export thread and may drop the last owner of the session; a
        // thread cannot join itself, so it is detached. The thread's function must therefore touch
        // no member after the completion returns.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

ExportSession::Status ExportSession::status() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

std::optional<Error> ExportSession::error() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

void ExportSession::cancelExport() {
    // A running export sees this flag at its next frame and sets its own final status. A session
    // not yet started becomes Cancelled here at once, and a later exportAsynchronously then skips
    // run and only calls the completion.
    m_cancelled = true;
    std::lock_guard lock(m_mutex);
    if (m_status == Status::Unknown || m_status == Status::Waiting)
        m_status = Status::Cancelled;
}

void ExportSession::finish(Status status, std::optional<Error> error) {
    std::lock_guard lock(m_mutex);
    m_status = status;
    m_error = std::move(error);
}

void ExportSession::exportAsynchronously(Completion completion) {
    {
        std::lock_guard lock(m_mutex);
        // A joinable thread marks a session that has been started already; a repeated call returns
        // without running its completion.
        if (m_thread.joinable())
            return;
        if (m_status == Status::Unknown)
            m_status = Status::Exporting;
    }
    m_thread = std::thread([this, completion = std::move(completion)] {
        if (status() == Status::Exporting) {
            const lumo::Status outcome = run();
            // Tested before the outcome because a cancelled run returns an error, which would
            // otherwise be reported as Failed.
            if (m_cancelled)
                finish(Status::Cancelled, std::nullopt);
            else if (!outcome.ok())
                finish(Status::Failed, outcome.error());
            else
                finish(Status::Completed, std::nullopt);
        }
        if (completion)
            completion();
    });
}

lumo::Status ExportSession::run() {
    const PresetChoice& choice = *choiceFor(m_preset);
    const ExportComposition& composition = m_composition;
    // Clearing the lowest bit rounds down to an even size: 1081 becomes 1080.
    const int width = std::max(2, int(std::lround(composition.renderSize.width)) & ~1);
    const int height = std::max(2, int(std::lround(composition.renderSize.height)) & ~1);
    // A whole number for the encoder's settings only: 1001/30000 s gives 30. Frame times come from
    // the exact frame duration instead.
    const int framesPerSecond =
        std::max(1, int(std::lround(1.0 / composition.frameDuration.seconds())));

    auto created = MovieWriter::create(m_outputPath, m_outputFileType);
    if (!created.ok())
        return created.error();
    std::shared_ptr<MovieWriter> writer = std::move(created.value());

    VideoCompressorSettings settings;
    settings.codec = choice.codec;
    settings.width = width;
    settings.height = height;
    settings.constantRateFactor = choice.constantRateFactor;
    settings.preset = choice.encoderPreset;
    settings.framesPerSecond = framesPerSecond;
    auto compressor = VideoCompressor::create(settings);
    if (!compressor.ok())
        return compressor.error();
    MovieVideoInputSettings video;
    video.codec = choice.codec;
    video.width = width;
    video.height = height;
    // The encoder has to exist before the video input is added, because the track is described by
    // its parameter sets.
    video.parameterSets = compressor.value()->parameterSets();
    video.color = settings.color;
    if (lumo::Status added = writer->addVideoInput(video); !added.ok())
        return added;

    // The layers' readers, and the sound's.
    std::vector<LayerReader> layers;
    MediaTime duration = composition.duration;
    for (const ExportLayer& layer : composition.layers) {
        // Each layer has its own reader, even when two share an asset, so each can advance at its
        // own pace.
        auto reader = AssetReader::assetReaderWithAsset(layer.asset);
        if (!reader.ok())
            return reader.error();
        auto output = AssetReaderTrackOutput::videoOutput(layer.track, {});
        if (!output || !reader.value()->addOutput(output).ok())
            return Error::make(ErrorKind::InvalidInput, "cannot read the video of " + layer.asset->path());
        if (!reader.value()->startReading())
            return reader.value()->error().value_or(Error::make(ErrorKind::Io, "cannot read " + layer.asset->path()));
        LayerReader layerReader;
        // Points into m_composition, which is const and outlives the run.
        layerReader.layer = &layer;
        layerReader.reader = reader.value();
        layerReader.output = output;
        layers.push_back(std::move(layerReader));
        // Only used when the composition gives no duration: tracks ending at 4 s and 6 s make an
        // export of 6 s.
        const MediaTime end = layer.track.timeRange.end();
        if (!composition.duration.isNumeric() && end.isNumeric() && (!duration.isNumeric() || end > duration))
            duration = end;
    }
    if (!duration.isNumeric() || !(duration > MediaTime::zero()))
        return Error::make(ErrorKind::InvalidInput, "nothing to export: the composition has no length");

    std::shared_ptr<AssetReader> soundReader;
    std::shared_ptr<AssetReaderTrackOutput> sound;
    if (composition.audioSource) {
        const auto tracks = composition.audioSource->tracksWithMediaType(MediaType::Audio);
        MovieAudioInputSettings audio;
        audio.formatID = MovieAudioInputSettings::kFormatMPEG4AAC;
        audio.numberOfChannels = kAudioChannels;
        audio.sampleRate = kAudioSampleRate;
        audio.bitRate = kAudioBitRate;
        // Sound is optional: if any step here fails, `sound` ends up null and the movie is written
        // without it.
        if (!tracks.empty() && writer->canAddAudioInput(audio)) {
            auto reader = AssetReader::assetReaderWithAsset(composition.audioSource);
            AudioOutputSettings output;
            output.channelCount = kAudioChannels;
            output.sampleRate = kAudioSampleRate;
            sound = AssetReaderTrackOutput::audioOutput(tracks.front(), output);
            if (reader.ok() && sound && reader.value()->addOutput(sound).ok()) {
                // Limits the sound to the length of the picture, so this must come after
                // `duration` is settled.
                reader.value()->setTimeRange(TimeRange{MediaTime::zero(), duration});
                if (reader.value()->startReading() && writer->addAudioInput(audio).ok())
                    soundReader = reader.value();
            }
            if (!soundReader)
                sound.reset();
        }
    }

    if (!writer->startWriting())
        return writer->error().value_or(Error::make(ErrorKind::Io, "cannot write " + m_outputPath));
    writer->startSession(MediaTime::zero());

    PixelBufferRef canvas = PixelBuffer::create(PixelFormat::BGRA32, width, height);
    if (!canvas)
        return Error::make(ErrorKind::InvalidInput, "the export frame size is out of range");
    SampleBufferRef pendingSound;
    // Appends sound that starts before `until`, or all that remains when `all` is set. A sample
    // that starts later waits in pendingSound: at 30 frames a second, one at 0.04 s is held after
    // frame 0 (up to 0.033 s) and written after frame 1 (up to 0.067 s). This keeps sound and
    // picture interleaved.
    auto appendSoundUpTo = [&](const MediaTime& until, bool all) {
        while (sound) {
            if (!pendingSound) {
                auto sample = sound->copyNextSampleBuffer();
                if (!sample) {
                    sound.reset();
                    writer->markAudioFinished();
                    return;
                }
                pendingSound = sample->sampleBuffer;
            }
            if (!all && pendingSound->presentationTimeStamp() >= until)
                return;
            writer->appendAudio(*pendingSound);
            pendingSound.reset();
        }
    };
    auto appendVideo = [&](const std::vector<SampleBufferRef>& samples) {
        for (const SampleBufferRef& sample : samples)
            if (sample)
                writer->appendVideo(*sample);
    };

    // Rounds up so that a partial last frame is kept: 1.01 s at 1/30 s is 30.3, so 31 frames. The
    // small subtraction stops floating-point error from turning an exact 30 into 31.
    const int64_t frameCount = int64_t(std::ceil(duration.seconds() / composition.frameDuration.seconds() - 1e-9));
    for (int64_t frame = 0; frame < frameCount && !m_cancelled; ++frame) {
        // Multiplied from the frame number rather than summed, so no rounding error builds up:
        // frame 45 at 1/30 s is exactly 45/30.
        const MediaTime time = MediaTime::make(frame * composition.frameDuration.value, composition.frameDuration.timescale);
        // The canvas still holds the previous frame, and the layers need not cover all of it.
        canvas->clearToBlack();
        for (LayerReader& layer : layers) {
            layer.advance(time);
            if (layer.current && layer.current->imageBuffer())
                drawLayer(*layer.current->imageBuffer(), layer.layer->transform, *canvas);
        }
        auto encoded = compressor.value()->encode(*canvas, time, composition.frameDuration);
        if (!encoded.ok())
            return encoded.error();
        appendVideo(encoded.value());
        appendSoundUpTo(time + composition.frameDuration, false);
        // The append calls above do not report through a result here, so a failed write is noticed
        // by asking the writer once per frame.
        if (writer->status() == MovieWriter::Status::Failed)
            return writer->error().value_or(Error::make(ErrorKind::Io, "cannot write " + m_outputPath));
        // Reaches 1 after the last frame is drawn, before the encoder is flushed and the movie
        // closed; only the status tells that the export has ended.
        m_progress = double(frame + 1) / double(frameCount);
    }
    if (m_cancelled) {
        writer->cancelWriting();
        return Error::make(ErrorKind::Cancelled, "the export was cancelled");
    }
    // The encoder may still hold frames, and these must be appended before the video input is
    // marked finished.
    auto delayed = compressor.value()->flush();
    if (!delayed.ok())
        return delayed.error();
    appendVideo(delayed.value());
    writer->markVideoFinished();
    appendSoundUpTo(MediaTime::positiveInfinity(), true);
    if (soundReader)
        writer->markAudioFinished();

    // Turns the writer's callback into a blocking wait. The callback refers to this local promise,
    // so run must not return before it has fired.
    std::promise<void> finished;
    writer->finishWriting([&] { finished.set_value(); });
    finished.get_future().wait();
    if (writer->status() != MovieWriter::Status::Completed)
        return writer->error().value_or(Error::make(ErrorKind::Io, "cannot finish " + m_outputPath));
    return {};
}

}  // namespace lumo
