#pragma once

#include "codec/DecompressionSession.h"
#include "movie/Asset.h"
#include "movie/AssetReader.h"
#include "movie/SampleBufferGenerator.h"
#include "movie/SampleCursor.h"
#include "movie/SegmentedVideoReader.h"
#include "media/MediaTime.h"
#include "stage/FrameJoin.h"
#include "stage/MetalHandle.h"
#include "dispatch/OperationQueue.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"
#include "playback/PlaybackAudio.h"
#include "playback/VideoFrameBuffer.h"
#include "dispatch/SerialQueue.h"
#include "playback/VideoReadDelegate.h"
#include "facade/VideoRequest.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace lumo {

class SpatialPlayView;

// Where playback stands.
enum class VideoReadState : int64_t {
    Stopped = 0,
    Loaded = 1,   // loaded, or just sought: the picture stands still
    Playing = 2,
    Paused = 3,   // paused, or at the end
};

// Plays a movie into the render view: two-view (MV-HEVC), packed or plain 2D.
// A timer on "com.VideoRead.queue" takes the next frame at the movie's frame
// rate, builds the picture the display code asks for (first view only, or
// the two views packed side by side or over-under, eyes swapped on request)
// and hands it to the view that the delegate names. The movie's sound plays
// through a PlaybackAudio; when that has a clock the picture follows it, so
// the two stay within a frame of each other.
//
// Frames are decoded a few segments at a time (key frame to key frame, each
// segment on a decoder of its own) and handed out in order. When the view
// draws 4:2:0 frames itself, a standard-range movie stays in 4:2:0 from the
// decoder to the screen: the views are joined plane by plane and never
// converted to RGB here.
//
// The reader composes on a frame stage of its own: its work buffers are never
// those of a conversion running on the engine queue, and each picture handed
// to the view is a copy nobody writes afterwards.
//
// Own it through std::shared_ptr (the view's refresh and the seek operations
// hold it weakly). Every operation may be called from any thread; they take
// turns on one lock.
class VideoRead : public std::enable_shared_from_this<VideoRead> {
public:
    using TimeCallback = std::function<void(double seconds)>;
    // Why the movie stopped giving frames, in the reader's words.
    using ErrorCallback = std::function<void(const std::string& description)>;

    // Frame rate used when a track gives none that a timer can run at.
    static constexpr float kFallbackFrameRate = 30;

    VideoRead();
    ~VideoRead();
    VideoRead(const VideoRead&) = delete;
    VideoRead& operator=(const VideoRead&) = delete;

    // The facade; not owned, and must outlive the reader or be cleared.
    void setDelegate(VideoReadDelegate* delegate);
    VideoReadDelegate* delegate() const;

    // Players for the movie's sound; PlaybackAudio::make when unset.
    void setAudioFactory(PlaybackAudio::Factory factory);

    // --- Playback ------------------------------------------------------------

    // Prepares reader, view and sound, draws the first frame and leaves the
    // reader loaded (state Loaded). False, with a console line, when the
    // movie cannot be read, has no video track or does not start.
    bool loadVideoWithRequest(const VideoRequest& request);
    void startReader();   // play
    void cancelReader();  // pause
    void stopReader();    // stop: forgets the movie
    // Seeks and draws the frame at `seconds`; the picture then stands still (state Loaded).
    void seekVideoTime(double seconds);
    // Seeks without drawing.
    void seekReaderTime(double seconds);
    // The facade's seek: tells the time callback at once, then queues the seek
    // on `queue` (one at a time) after cancelling the seeks still waiting
    // there, so a burst of seeks ends on the last one.
    void seekThroughQueue(double seconds, OperationQueue& queue);
    // Lets go of the movie, its sound and the work buffers.
    void clean();

    MediaTime duration() const;
    VideoReadState state() const { return m_state; }
    float frameRate() const;
    bool isMultiviewVideo() const;
    bool isHDRVideo() const;
    bool inverse() const;
    bool isCoercionBRRA() const;
    TimeCallback timeCallback() const;
    // Told the play time on the main queue.
    void setTimeCallback(TimeCallback timeCallback);
    // Told on the main queue, once, when the movie's frames cannot be read
    // (a movie cut short, a file gone): the failed reader is then let go, so
    // nothing more is drawn or logged until the next load, seek or play.
    // A failure already met is told at once.
    void setErrorCallback(ErrorCallback errorCallback);
    // The failure met since the last load, if any.
    std::optional<std::string> failure() const;

    // --- Frame operations ------------------------------------------------------

    // One timer tick: the next frame (or, with a sound clock, the frame the
    // sound has reached), drawn; at the end, state Paused.
    void playVideoBuffer();
    // Composes and draws one frame: `rightBuffer` null for a single view.
    // With `syncTime` the time callback is told `currentTime`.
    void playSpatialVideoBuffer(const PixelBufferRef& leftBuffer, const PixelBufferRef& rightBuffer,
                                double currentTime, bool syncTime);
    // Hands a frame to the view's HDR road.
    void displayHDRPixelBuffer(const PixelBufferRef& pixelBuffer, double currentTime);
    // The pool for composed HDR frames.
    void refreshBufferPool(int width, int height);
    // A new reader over `timeRange` of the movie, not started. False (logged)
    // when it cannot be made.
    bool setupAssetReaderWithTimeRange(TimeRange timeRange);
    // (Re)starts the frame timer at `frameRate` frames a second.
    void setupReader(float frameRate);

    // 90, 180, 270 for the track's quarter turns, else 0.
    static int degreesFromVideoWithTrack(const AssetTrack& track);
    // How decoded frames are asked for: BGRA, 10-bit 4:2:0 for the HDR road,
    // or 8-bit 4:2:0 when the view draws it; every view of a two-view movie
    // unless only the first is shown (display code 0).
    VideoOutputSettings readerVideoSetting(bool isMultiviewVideo) const;
    // Whether the frames now playing stay in 8-bit 4:2:0 up to the view.
    bool isYCbCrDisplay() const;
    // The rate the timer runs at: the track's nominal rate, else its real
    // rate (samples over duration), else 30.
    static float playbackFrameRate(const AssetTrack& track);

    // --- Sample-generator road -------------------------------------------------
    //
    // A second way through a movie, which the player does not take: its
    // compressed samples, one video and one audio sample at a time, decoded
    // here by a decompression session of our own.

    using FetchBlock = std::function<void(SampleBufferRef videoSample, SampleBufferRef audioSample,
                                          std::optional<Error> error)>;
    using DisplayCompletion = std::function<void(PixelBufferRef leftBuffer, PixelBufferRef rightBuffer,
                                                 SampleBufferRef audioSample, MediaTime presentationTime)>;

    // Opens the movie at `path` on this road: error 985 without a video
    // track (or when its samples cannot be listed), 983 when no decoder can
    // be set up for the video; nothing on success.
    std::optional<Error> loadVideoWithURL(const std::string& path);
    // Hands the next video sample (decode order) and the audio sample playing
    // with it to `block`, then moves both on by a frame. After the last video
    // sample the state is Paused; a fetch past it hands out nothing and an error.
    std::optional<Error> fetchVideoSampleBuffer(const FetchBlock& block);
    // Decodes a video sample and hands its views (left, then right for a
    // two-view movie; the picture alone otherwise) to `completion` with the
    // audio sample and the frame's time.
    void displayFileBuffer(const SampleBufferRef& videoSample, const SampleBufferRef& audioSample,
                           const DisplayCompletion& completion);
    // Whether other samples can be decoded without those before it.
    static bool isKeyFrameBuffer(const SampleBufferRef& sampleBuffer);
    // Playing, once the road has a movie and a decoder.
    void start();
    const VideoFrameBuffer& videoFrameBuffer() const { return m_videoFrameBuffer; }

private:
    using Clock = std::chrono::steady_clock;

    std::shared_ptr<SpatialPlayView> playView() const;
    void scheduleTick(uint64_t generation, Clock::time_point start, Clock::duration interval, int64_t index);
    void tick(uint64_t generation, Clock::time_point start, Clock::duration interval, int64_t index);
    void playVideoBufferLocked(bool followAudioClock);
    // Returns the time sought, brought inside the movie.
    double seekReaderTimeLocked(double seconds);
    void drawSampleLocked(const AssetReaderSample& sample, bool syncTime);
    void reachedEndLocked();
    void callTimeCallback(double seconds) const;
    PixelBufferRef copyForDisplayLocked(const PixelBufferRef& composed);
    // A reader of the track's frames over `timeRange`, not started; null (logged, and the reason in
    // `why` when given) when none can be made.
    std::unique_ptr<SegmentedVideoReader> makeFrameReaderLocked(const AssetTrack& track, TimeRange timeRange,
                                                                const char* context, std::string* why = nullptr);
    PixelBufferRef composeLocked(const PixelBufferRef& leftBuffer, const PixelBufferRef& rightBuffer);
    // Nothing of the movie is left to play; a reason, when given, is kept and told.
    void failLoadLocked(const std::optional<std::string>& description);
    // The reader stopped with an error: logged and told once, then let go.
    void failReaderLocked(const std::string& description);
    // As failReaderLocked, for a failure already logged.
    void keepFailureLocked(const std::string& description);
    // Keeps the reason the movie cannot be played and tells the error callback.
    void tellFailureLocked(const std::string& description);

    mutable std::recursive_mutex m_mutex;  // guards everything not atomic

    std::atomic<VideoReadState> m_state{VideoReadState::Stopped};
    std::atomic<VideoReadDelegate*> m_delegate{nullptr};
    bool m_isMultiviewVideo = false;
    bool m_isHDRVideo = false;
    bool m_inverse = false;
    bool m_isCoercionBRRA = false;
    bool m_isYCbCrDisplay = false;  // 8-bit 4:2:0 frames from the decoder to the view
    int64_t m_displayCode = 0;
    float m_frameRate = 0;
    MediaTime m_duration = MediaTime::invalid();
    TimeCallback m_timeCallback;
    ErrorCallback m_errorCallback;
    std::optional<std::string> m_failure;
    PlaybackAudio::Factory m_audioFactory;

    AssetRef m_asset;
    std::unique_ptr<SegmentedVideoReader> m_reader;
    std::shared_ptr<PlaybackAudio> m_audioPlayer;
    // A frame taken from the output but not yet due (the sound is behind it).
    std::optional<AssetReaderSample> m_pendingSample;
    // The movie ended: the next play starts again from the beginning.
    bool m_reachedEnd = false;

    // The sample-generator road.
    std::shared_ptr<SampleBufferGenerator> m_bufferGenerator;
    std::unique_ptr<DecompressionSession> m_decompressionSession;
    std::optional<SampleBufferRequest> m_videoRequest;
    std::optional<SampleBufferRequest> m_audioRequest;
    std::optional<SampleCursor> m_lastCursor;
    int64_t m_videoStep = 0;
    int64_t m_audioStep = 0;
    MediaTime m_audioTime = MediaTime::invalid();  // where the sound should stand
    bool m_generatorEnded = false;
    VideoFrameBuffer m_videoFrameBuffer;

    MetalHandle m_metalHandle;         // the reader's own frame stage
    PixelBufferPoolRef m_bufferPool;   // composed HDR frames
    PixelBufferPoolRef m_displayPool;  // composed frames handed to the view
    std::unique_ptr<FrameJoin> m_displayJoin;  // both views joined for the view

    std::atomic<uint64_t> m_timerGeneration{0};
    // Counts the seeks told to the time callback; play times posted before one are dropped.
    const std::shared_ptr<std::atomic<uint64_t>> m_seeksTold = std::make_shared<std::atomic<uint64_t>>(0);
    // Last: the queue's worker stops before anything it uses goes away.
    SerialQueue m_readerQueue;
};

}  // namespace lumo
