#pragma once

#include "media/Error.h"
#include "media/Geometry.h"
#include "media/MediaTime.h"
#include "movie/MovieWriter.h"
#include "movie/MovieWriterInput.h"
#include "media/PixelBuffer.h"
#include "media/SampleBuffer.h"
#include "facade/VideoSetting.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace lumo {

class MetalHandle;

// Writes a packed stereo movie: one ordinary video track whose frames hold
// both eyes side by side or over-under, in the setting's codec (H.264 or
// HEVC), size and average bit rate with BT.709 colour, plus the source's
// sound as AAC. A QuickTime movie, or MPEG-4 when the path ends in .mp4.
//
// One movie at a time: prepareEncode replaces the writer of the last job.
// Its encoder (x265, its frames and threads) goes as soon as the movie is
// finished, cancelled or failed, not with the next job.
// The movie layout converter prepares and starts it, hands it finished
// packed frames, appends sound through audioWriterInput, and finishes or
// cancels it; finishEncode reports exactly once whatever state the writer is in.
class HSBSEncode : public std::enable_shared_from_this<HSBSEncode> {
public:
    using FinishCompletion = std::function<void(std::optional<Error> error)>;

    HSBSEncode();
    ~HSBSEncode();

    // Builds the writer, its inputs and make/model metadata; writes nothing yet.
    void prepareEncode(std::shared_ptr<VideoSetting> setting);
    // Starts writing; isEncoding() says whether it did.
    void startEncode();
    // Encodes and appends one finished packed frame (any size: it is scaled
    // to the setting's). Frames of a writer that is not writing are dropped.
    void convertPixeBuffer(const PixelBufferRef& pixelBuffer, MediaTime timeStamp,
                           MediaTime duration = MediaTime::invalid());
    // Ends the movie. The completion runs once: nothing on success (on the
    // writer's completion thread), 988 when the writer was cancelled, 979
    // when it failed, and the reason it never started when it did not. The
    // encoder is gone by then, whatever the outcome.
    void finishEncode(FinishCompletion completion);
    // Stops writing and removes what was written; the encoder goes.
    void cancel();

    MovieWriterInputRef videoWriterInput() const;
    MovieWriterInputRef audioWriterInput() const;  // null when the sound format cannot be written
    std::shared_ptr<MovieWriter> assetWriter() const;
    std::shared_ptr<VideoSetting> videoSetting() const;
    bool isEncoding() const;
    bool isFixTime() const;

    // --- Frame pairs (a camera pair or two eye frames into one packed frame) ---

    // Waits up to a second for the video input, joins the two frames on the
    // frame stage (side by side, or over-under for a vertical layout) and
    // appends the result; dropped when the input stays busy.
    void appendLeftFrame(const PixelBufferRef& leftFrame, const PixelBufferRef& rightFrame, MediaTime time);
    // A new BGRA frame twice the left frame's width holding both frames side
    // by side; null when a frame is missing, not BGRA, or the heights differ.
    static PixelBufferRef combineLeftFrame(const PixelBufferRef& leftFrame, const PixelBufferRef& rightFrame);
    // A camera pair: the left frame zoomed to match the right one, then
    // appended at the right frame's time measured from the first pair's.
    void encodeMultiImageBuffer(SampleBufferRef leftBuffer, SampleBufferRef rightBuffer);
    static Rect videoCropBuffer(const PixelBufferRef& pixelBuffer, double scaleFactor);
    // Appends when the audio input is ready and writing, else drops.
    void encodeAudioBuffer(const SampleBufferRef& audioBuffer);
    // Waits up to a second for the audio input, then appends or logs why not.
    void convertAudioBuffer(SampleBufferRef audioBuffer);

private:
    struct Session;
    std::shared_ptr<Session> session() const;

    MetalHandle& m_metalHandle;
    mutable std::mutex m_mutex;
    std::shared_ptr<Session> m_session;
    bool m_isFixTime = false;
    MediaTime m_currentPresentationTimeStamp = MediaTime::zero();
};

}  // namespace lumo
