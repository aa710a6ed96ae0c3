#pragma once

#include "facade/VideoSetting.h"
#include "media/CameraCalibrationData.h"
#include "media/MediaTime.h"
#include "media/SampleBuffer.h"
#include "movie/Asset.h"
#include "movie/CameraMovieWriter.h"
#include "recording/MovieBuildQueue.h"
#include "recording/RecordingDescription.h"
#include "recording/RecordingOutcome.h"
#include "recording/RecordingSpool.h"
#include "timing/Clock.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lumo {

class CameraInfoModel;
class RecordingEncoder;

// One recording: stereo through the engine's two-view encoder, or 2D
// through a plain movie writer. Frames arrive on the capture queue and cross
// to the camera state's (GUI) thread, where the mode decides which are kept
// (every one in video mode, the first of each second in time-lapse). The
// elapsed time shown is the clock's since the start, whatever pace the
// camera's frames come at: the readout moves with every frame and between
// frames.
//
// A CPU cannot encode a movie as fast as the camera films, so a recording
// keeps its frames first (as JPEG in a spool file in the application's
// temporary directory, with the sound) and makes the movie after the stop, on
// the movie build queue, at whatever pace the machine has; the camera is free
// again at once. A 10-bit (HDR) recording, which the spool cannot keep, hands
// its frames to the encoder as they come. Either way the recording has an
// encoder, writer and frame stage of its own (RecordingEncoder): a
// conversion or the player running meanwhile shares nothing with it, and
// neither stops the other.
//
// Either way at most maxFramesInFlight kept frames wait (for compression or
// for the encoder). A frame that does not fit is dropped and counted (the
// camera state's droppedPairCount, the recording's log line and its
// outcome), and so is one the camera could not deliver in time; the movie
// keeps the true times of the frames it has.
//
// Held by shared pointer (the queued hand-offs keep it alive). Create one
// per recording; the camera state must outlive it.
class MovieRecorder : public std::enable_shared_from_this<MovieRecorder> {
public:
    using StopCompletion = std::function<void(const RecordingOutcome& outcome)>;

    // The clock (the camera state's thread's, kept by the caller) times the
    // readout; without one the readout moves with the frames only, on the
    // steady clock.
    static std::shared_ptr<MovieRecorder> create(CameraInfoModel* cameraInfoModel,
                                                 std::weak_ptr<Clock> clock = {});

    CameraInfoModel* cameraInfoModel() const { return m_cameraInfoModel; }
    bool isRecording() const { return m_isRecording.load(); }
    std::optional<MediaTime> startTime() const;
    std::optional<MediaTime> timelapseTimeStamp() const;
    std::optional<QString> outputFileURL() const;
    double lensAngleDegree() const { return m_lensAngleDegree; }
    // Whether the movie is made after the stop from kept frames (fixed when
    // the recording starts); the stop's completion then comes once it is
    // made and saved, while the camera can record again meanwhile.
    bool savesAfterStop() const { return m_spooled; }
    // Whether a recording of the camera state as it is now keeps its frames
    // for later: every 8-bit one.
    static bool keepsFramesForLater(const CameraInfoModel& model);

    // Stereo: pairs handed to the engine and not yet in its movie (by default
    // about a second of 1080p, and fewer 4K pairs, each four times the memory,
    // yet more than the encoder's own look-ahead holds, or nothing would ever
    // come out). 2D: frames waiting for the writer (by default the writer's
    // own bound; its encoder copies what it takes).
    int maxFramesInFlight() const;
    void setMaxFramesInFlight(int frames) { m_maxFramesInFlight = frames; }
    static constexpr int kDefaultMaxFramesInFlight = 30;
    static constexpr int kDefaultMaxFramesInFlight4K = 16;
    // The bound a recording of that picture size has by default.
    static int defaultMaxFramesInFlight(int width, int height);

    // --- Stereo ------------------------------------------------------------
    // The format the stereo camera films its pairs in (without HDR or
    // stabilisation), which a stereo recording keeps: four bytes a pixel,
    // the costliest of the formats a recording keeps.
    static constexpr PixelFormat kStereoPixelFormat = PixelFormat::BGRA32;
    // The engine's description of a stereo recording into `path` with the
    // camera state as it is now (read on the calling thread).
    static std::shared_ptr<VideoSetting> makeVideoSetting(const CameraInfoModel& model, const QString& path,
                                                          double lensAngleDegree);
    // Call on the camera state's thread. Does nothing while recording.
    void startRecording(const QString& outputFileURL);
    // Any thread (the capture queue). Ignored unless recording.
    void appendStereoFrame(SampleBufferRef left, SampleBufferRef right,
                           std::optional<CameraCalibrationData> depthCameraCalibration);
    // The microphone's buffers of a stereo recording (the capture queue).
    void appendStereoAudio(SampleBufferRef sampleBuffer);
    // A frame (stereo: a pair) the camera could not deliver in time, from
    // the capture queue: counted as delivered and dropped, as one the
    // recording could not keep, in video mode (a time-lapse keeps a frame a
    // second and loses none it would keep). Ignored unless recording.
    void appendDroppedFrame();
    // Lets the engine finish, then saves the movie; the completion gets the
    // outcome once, on a worker thread, also when nothing was recording.
    void stopRecording(StopCompletion completion);

    // --- 2D ----------------------------------------------------------------
    // The video settings the camera recommends for the state's resolution,
    // frame rate and mode (time-lapse: key frames only).
    static CameraMovieVideoSettings recommendedVideoSettings(const CameraInfoModel& model);
    // Opens the writer (the file exists from now on); call on the camera
    // state's thread. A recording that keeps its frames takes them from the
    // call on, also while the encoder opens. A writer that cannot be opened
    // fails here: the recorder stays idle, keeps nothing, and the camera
    // state stops showing a recording.
    Status setupAssetWriter(const QString& outputFileURL, const CameraMovieVideoSettings& videoSettings,
                            std::optional<MovieAudioInputSettings> audioSettings, const AffineTransform& transform);
    void appendVideoSampleBuffer(SampleBufferRef sampleBuffer);
    void appendAudioSampleBuffer(SampleBufferRef sampleBuffer);
    // Closes the movie and saves it; the completion (optional) gets the
    // outcome once, on a worker thread, also without a writer.
    void finishRecording(StopCompletion completion = nullptr);

    // --- Recovery ----------------------------------------------------------
    // Makes the movie of a spool an ended process left (RecordingSpool::open)
    // into `outputFileURL`, on the build queue as after a stop, and saves it;
    // the spool goes once the movie is made, else it waits in the pending
    // folder. Fails at once, queueing nothing, when the spool does not say
    // what was recorded or the movie cannot be opened.
    static Status makeMovieFromSpool(std::shared_ptr<RecordingSpool> spool, const QString& outputFileURL,
                                     StopCompletion completion);

    // Saves the movie an ended process made from a spool and did not hand
    // on (RecordingSpool::madeMovie, still where it was made), as after its
    // build; the spool goes once the movie is in the library or pending.
    // The completion runs before this returns.
    static void saveMadeMovie(std::shared_ptr<RecordingSpool> spool, StopCompletion completion);

    // Where the movie of kept frames that is to be `movie` is made: beside
    // it, hidden, under a name no capture has. It takes its own name only
    // once the frames say they made it, so that a process ended at any
    // moment leaves frames that name no movie (and no movie under a
    // capture's name), or frames that name theirs.
    static QString unnamedMoviePath(const QString& movie);
    // Where the movie the frames say was made is now: under its name, or
    // still under the one it was made under (the process ended between the
    // two), wherever a file of its size is; empty when it has gone on (into
    // the library or the pending folder).
    static QString madeMovieLeft(const RecordingSpool::MadeMovie& made);
    // Gives the movie made under unnamedMoviePath(made.path) its name;
    // nothing to do when it has it. The empty file the camera made for the
    // name gives way; any other file there keeps it, and the movie stays
    // where it is.
    static Status nameMadeMovie(const RecordingSpool::MadeMovie& made);

    // The steps of handing on a movie made from kept frames, in order.
    enum class HandOnStep { Unset, Made, Recorded, Named, Saved };
    // Told each step as it is reached, on the thread that reached it (tests
    // look there at what a process killed at that moment leaves). Set
    // before the recording starts.
    void setHandOnWatcher(std::function<void(HandOnStep step)> watcher) { m_handOnWatcher = std::move(watcher); }
    // Failures the recording's kept frames simulate (tests). Set before the
    // recording starts.
    void setSpoolFaults(RecordingSpool::Faults faults) { m_spoolFaults = faults; }

    // --- Shared ------------------------------------------------------------
    // Moves the movie into the photo library (with the capture location
    // when the settings ask for it) and refreshes the state's newest video.
    // `origin`: the kept frames it was made from (CaptureRecovery::spoolOrigin).
    Result<QString> saveRecordedMovie(const QString& fileURL, const QString& origin = {});

    // Counters of the current recording.
    int64_t deliveredFrames() const { return m_delivered.load(); }
    // Stereo pairs encoded as they come: those in the movie so far.
    int64_t encodedFrames() const;
    int64_t droppedFrames() const { return m_dropped.load(); }

private:
    MovieRecorder(CameraInfoModel* cameraInfoModel, std::weak_ptr<Clock> clock);

    struct Frame;
    void handOffStereoPair(const std::shared_ptr<Frame>& frame);  // GUI thread
    void handOff2DFrame(const std::shared_ptr<Frame>& frame);     // GUI thread
    // The elapsed-time rule shared by both roads; returns whether the frame
    // is kept by the mode and writes the state's duration.
    struct Step {
        bool keep = false;
        int64_t second = 0;
    };
    Step decide(const Frame& frame) const;
    void finishDuration(const Frame& frame);
    // The readout: from the start of the recording, and on every tick.
    void startReadout();
    void showElapsed();
    std::chrono::milliseconds now() const;
    void countDrop();
    std::shared_ptr<RecordingEncoder> encoder() const;
    void complete(RecordingOutcome outcome, std::optional<QString> movie, const StopCompletion& completion,
                  const std::shared_ptr<RecordingSpool>& spool = nullptr);
    // Keeps a frame's views in the spool at `time`; counts a drop otherwise.
    bool spoolFrame(const std::vector<SampleBufferRef>& views, MediaTime time,
                    std::optional<CameraCalibrationData> calibration);
    // The sound of a recording that keeps its frames, once its first frame came.
    void spoolAudio(SampleBufferRef sampleBuffer);
    // The recording's spool, which the recorder no longer holds.
    std::shared_ptr<RecordingSpool> takeSpool();
    bool openSpool(const QString& outputFileURL, RecordingDescription description);
    // On the build queue: the movie from the spool. A build that cannot get
    // the memory (or a thread) it needs fails like any other, and says so:
    // the spool waits in the pending folder.
    void buildStereoMovie(const std::shared_ptr<RecordingSpool>& spool, const MovieBuildQueue::Progress& progress,
                          const StopCompletion& completion);
    void makeStereoMovie(const std::shared_ptr<RecordingSpool>& spool, const MovieBuildQueue::Progress& progress,
                         const std::function<void(RecordingOutcome)>& report);
    void build2DMovie(const std::shared_ptr<RecordingSpool>& spool, const std::shared_ptr<CameraMovieWriter>& writer,
                      const MovieBuildQueue::Progress& progress, const StopCompletion& completion);
    // `failure`: why the movie is not whole, whatever the writer made of it.
    void finish2DMovie(const std::shared_ptr<CameraMovieWriter>& writer, const StopCompletion& completion,
                       std::shared_ptr<RecordingSpool> spool = nullptr, std::optional<Error> failure = std::nullopt);
    void logCounts(const RecordingOutcome& outcome) const;
    // Writes into the spool that `movie` was made from it (once), before
    // the movie has that name; what it wrote, or why the spool refused it
    // (the movie then never takes that name: its frames would not know it).
    static Result<RecordingSpool::MadeMovie> markMovieMade(RecordingSpool& spool, const QString& movie);
    void reach(HandOnStep step) const;

    QPointer<CameraInfoModel> m_cameraInfoModel;
    const std::weak_ptr<Clock> m_clock;
    // The camera state's thread only:
    std::chrono::milliseconds m_readoutStart{0};
    int64_t m_lastSecond = 0;  // of the last frame handled, on the camera's clock
    std::atomic<bool> m_isRecording{false};
    mutable std::mutex m_mutex;  // guards the optionals below, the spool and the encoder
    std::optional<MediaTime> m_startTime;
    std::optional<MediaTime> m_timelapseTimeStamp;
    std::optional<QString> m_outputFileURL;
    double m_lensAngleDegree = 0;
    bool m_isTimeLapse = false;   // fixed at start
    bool m_is60fps = false;       // fixed at start
    bool m_isAwkward = false;     // fixed at start
    std::shared_ptr<CameraMovieWriter> m_assetWriter;  // 2D
    bool m_spooled = false;                            // fixed at start
    std::shared_ptr<RecordingSpool> m_spool;           // while recording
    std::shared_ptr<VideoSetting> m_setting;           // stereo, fixed at start
    bool m_holdsEngine = false;                        // stereo, frames handed over as they come
    std::shared_ptr<RecordingEncoder> m_encoder;       // stereo, frames handed over as they come, until the finish
    std::atomic<int> m_maxFramesInFlight{0};  // 0: by the recording size
    std::atomic<bool> m_is4K{false};          // fixed at start
    // Bumped by every stop: hand-offs of an earlier generation are dropped.
    std::atomic<uint64_t> m_generation{0};
    std::atomic<int64_t> m_delivered{0};
    std::atomic<int64_t> m_handed{0};  // stereo: pairs given to the engine
    std::atomic<int64_t> m_dropped{0};
    std::atomic<bool> m_stopping{false};
    std::function<void(HandOnStep)> m_handOnWatcher;
    RecordingSpool::Faults m_spoolFaults;
};

}  // namespace lumo
