#pragma once
#include "conversion/TranscodingConversion.h"
#include "media/Error.h"
#include "player/SpatialVideoPlayerViewModel.h"
#include "video/VideoInfoModel.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace lumo {

class SettingsStore;

// The single movie conversion screen behind VideoTranscodingView.qml: the
// player over the input movie, the export road of the "Transcoding" button
// and the screen's life cycle.
//
// The export road: one job at a time, guarded on the GUI thread (a second
// press while a job runs starts nothing, and the button is disabled); the
// conversion with the output settings under a date title, its progress on
// the card; then the move of the finished movie into the photo library, off
// the GUI thread. The outcome shows in the progress HUD: "Saved To Photo
// Album" once the library holds the movie, "Transcoding Failed" when the
// conversion failed, was cancelled or produced nothing, or when the library
// refused it (the movie then waits in the library's pending folder). Under
// the form the screen then says why: the conversion's own words, that the
// library refused the movie, or that it was cancelled (a cancel is no
// failure; the line says so in its own colour). Either way the screen goes
// back to idle and posts "SpatialLoadVideo", which reloads the player; while
// a job runs the player does not reload by itself.
//
// Appearing keeps the display awake and may ask for a rating
// (ReviewPromptRule); disappearing lets the display sleep, cleans the
// engine (which stops the player) and, for a movie picked on its own, gives
// up the access to its file. A conversion keeps running while the window is
// minimised or hidden: a desktop does not suspend the application. Full screen allows the landscape orientations, leaving it
// locks portrait again. Everything runs on the GUI thread.
class VideoTranscodingViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumo::VideoInfoModel* inputVideoTranscodingModel READ inputVideoTranscodingModel WRITE
                   setInputVideoTranscodingModel NOTIFY modelsChanged)
    Q_PROPERTY(lumo::VideoInfoModel* outputVideoTranscodingModel READ outputVideoTranscodingModel WRITE
                   setOutputVideoTranscodingModel NOTIFY modelsChanged)
    Q_PROPERTY(bool isSingle READ isSingle WRITE setIsSingle NOTIFY isSingleChanged)
    Q_PROPERTY(lumo::SpatialVideoPlayerViewModel* player READ player CONSTANT)
    Q_PROPERTY(bool isFullScreen READ isFullScreen NOTIFY isFullScreenChanged)
    Q_PROPERTY(bool isTranscoding READ isTranscoding NOTIFY isTranscodingChanged)
    Q_PROPERTY(float transcodingProgress READ transcodingProgress NOTIFY transcodingProgressChanged)
    Q_PROPERTY(QString progressPercent READ progressPercent NOTIFY transcodingProgressChanged)
    Q_PROPERTY(QString exportTitle READ exportTitle CONSTANT)
    Q_PROPERTY(QUrl outputFileURL READ outputFileURLValue NOTIFY outputFileURLChanged)
    // Why the last job did not save a movie; empty once the next job starts
    // or when it saved one.
    Q_PROPERTY(QString failureReason READ failureReason NOTIFY failureReasonChanged)
    // The last job ended by a cancel (failureReason says so).
    Q_PROPERTY(bool wasCancelled READ wasCancelled NOTIFY failureReasonChanged)

public:
    using ProgressBlock = TranscodingConversion::ProgressBlock;
    using SaveResult = Result<QString>;

    // What the screen touches outside itself; an empty hook does nothing.
    struct Environment {
        std::function<QFuture<std::optional<QUrl>>(VideoInfoModel& input, VideoInfoModel& output,
                                                   const QString& title, ProgressBlock progress)>
            transcodingVideo;
        std::function<void()> cancelConvert;
        std::function<void()> cleanEngine;
        // Moves the file into the library; called off the GUI thread.
        std::function<SaveResult(const QString& path, std::optional<GeoLocation> location,
                                 std::optional<QDateTime> creationDate)>
            saveToPhotoLibrary;
        std::function<void(bool disabled)> setIdleTimerDisabled;
        std::function<void()> requestReview;
        std::function<QString()> appVersion;
        SettingsStore* store = nullptr;  // default: the shared store
        // Gives up the access to a file picked from outside the application.
        std::function<void(const QUrl& file)> stopAccessingFile;
        std::function<QDateTime()> now;
    };

    static constexpr const char* kExportTitleKey = "Exoprting...";
    static constexpr const char* kSavedText = "Saved To Photo Album";
    static constexpr const char* kFailedText = "Transcoding Failed";
    static constexpr const char* kCancelledText = "Transcoding was cancelled: no movie was saved.";
    static constexpr const char* kNothingToReadText = "The movie cannot be read: there is nothing to convert.";
    static constexpr const char* kNotSavedText = "The movie was converted, but the photo library did not take it "
                                                 "(it waits in the pending folder): %1";

    // The running application's: the shared conversion entry, engine,
    // library, settings store and review action.
    static Environment defaultEnvironment();

    explicit VideoTranscodingViewModel(QObject* parent = nullptr);
    VideoTranscodingViewModel(Environment environment, QObject* parent = nullptr);
    ~VideoTranscodingViewModel() override;

    VideoInfoModel* inputVideoTranscodingModel() const { return m_input; }
    // Also gives the player the input's movie (an empty one when it has none)
    // and whether it is two-view.
    void setInputVideoTranscodingModel(VideoInfoModel* model);
    VideoInfoModel* outputVideoTranscodingModel() const { return m_output; }
    void setOutputVideoTranscodingModel(VideoInfoModel* model);
    bool isSingle() const { return m_isSingle; }
    void setIsSingle(bool isSingle);
    SpatialVideoPlayerViewModel* player() const { return m_player; }
    bool isFullScreen() const;
    bool isTranscoding() const { return m_isTranscoding; }
    float transcodingProgress() const { return m_transcodingProgress; }
    QString progressPercent() const;
    QString exportTitle() const;
    const std::optional<QUrl>& outputFileURL() const { return m_outputFileURL; }
    const QString& failureReason() const { return m_failureReason; }
    bool wasCancelled() const { return m_wasCancelled; }

    // The "Transcoding" button. Returns whether a job started.
    Q_INVOKABLE bool transcode();
    // The card's "Cancel": the running conversion ends, cancelled.
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();

signals:
    void modelsChanged();
    void isSingleChanged();
    void isFullScreenChanged();
    void isTranscodingChanged();
    void transcodingProgressChanged();
    void outputFileURLChanged();
    void failureReasonChanged();
    // The job's end, after the HUD message: `saved` when the library took the movie.
    void transcodingFinished(bool saved);

private:
    void setIsTranscoding(bool transcoding);
    void setTranscodingProgress(float progress);
    void setOutputFileURL(std::optional<QUrl> url);
    void setFailureReason(const QString& reason, bool cancelled = false);
    // The job's end: the HUD message, idle again, the player's reload.
    static void finish(QPointer<VideoTranscodingViewModel> self, bool saved);
    QUrl outputFileURLValue() const { return m_outputFileURL.value_or(QUrl()); }

    Environment m_environment;
    QPointer<VideoInfoModel> m_input;
    QPointer<VideoInfoModel> m_output;
    bool m_isSingle = false;
    SpatialVideoPlayerViewModel* m_player;
    bool m_isTranscoding = false;
    float m_transcodingProgress = 0;
    std::optional<QUrl> m_outputFileURL;
    QString m_failureReason;
    bool m_wasCancelled = false;
};

}  // namespace lumo
