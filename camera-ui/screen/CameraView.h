#pragma once

#include "metrics/DeviceOrientation.h"
#include "saving/CaptureSaveTracker.h"
#include "screen/CameraScreenSession.h"
#include "state/CameraMode.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

namespace lumo {

class CameraInfoModel;
class CaptureBarVolumeKeys;
class SettingsViewModel;
class VolumeButtonHandler;

// The camera screen's controller: owns the capture session for as long as
// the screen exists, starts it when the screen appears, stops it when it
// goes, follows the scene phase and the device orientation, and carries out
// the actions of the screen's controls (shutter with self-timer, record
// toggle, settings update). Everything runs on the GUI thread.
//
// Session rebuilds (the first set-up and each settings update) never
// overlap: while one runs, further updates are folded into one follow-up,
// and the updating state is cleared only after the last has started the
// session again. Callbacks arriving after the controller is gone are dropped.
//
// A press of the shutter or the record button is never dropped: one the
// camera cannot take yet (it starts, is set up again, starts or stops a
// recording, or the size of a recording waits for the capacity's measure)
// is held, the button showing that it waits (isPressWaiting), and taken
// once the camera can; a held press the camera can no longer take is
// refused, and said: another mode was chosen (said on the screen), or the
// screen went (said on the window, over the screen the user lands on). A
// held photo counts as a photo on its way into the library: a quit waits
// for it, and the camera takes it once it is ready (a camera not ready
// within heldPressQuitWaitMs of the quit takes none). Once the quit has
// begun no record press is held, nor one held before taken: a press stops
// a recording the camera can stop now and is refused at once in every other
// state of the camera (set up, a recording starting or stopping), the quit
// finishing the recording itself. A photo's name is
// taken at its press, in the process's capture folder, so that a kill from
// then on is said at the next start.
class CameraView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumo::CameraInfoModel* cameraInfo READ cameraInfo CONSTANT)
    Q_PROPERTY(bool iPad READ iPad CONSTANT)
    Q_PROPERTY(bool showCaptureAnimation READ showCaptureAnimation NOTIFY showCaptureAnimationChanged)
    Q_PROPERTY(double durationOffset READ durationOffset WRITE setDurationOffset NOTIFY durationOffsetChanged)
    Q_PROPERTY(bool isAppeared READ isAppeared NOTIFY isAppearedChanged)
    // The line for the user after a recording was saved or failed, until cleared.
    Q_PROPERTY(QString recordingMessage READ recordingMessage NOTIFY recordingMessageChanged)
    // A press of the shutter or the record button waits for the camera.
    Q_PROPERTY(bool isPressWaiting READ isPressWaiting NOTIFY pressWaitingChanged)
public:
    enum class ScenePhase { active, inactive, background };
    Q_ENUM(ScenePhase)

    // What the screen touches outside its session; each hook may be empty.
    struct Environment {
        SettingsViewModel* settings = nullptr;                      // default: SettingsViewModel::shared()
        std::function<void(bool)> setIdleTimerDisabled;             // keeps the display awake
        std::function<void()> startOrientationMonitoring;           // default: the shared manager
        std::function<void()> stopOrientationMonitoring;            // default: the shared manager
        std::function<DeviceOrientation()> deviceOrientation;       // the device's attitude now
        std::function<void(CameraInfoModel&)> fetchLatestAssets;    // thumbnails of the capture bar
        QString temporaryFolder;                                    // default: the application's
        VolumeButtonHandler* volumeHandler = nullptr;               // the volume keys as shutter, if any
        int clearDelayMs = 100;                                     // delay before the updating state clears
        CaptureSaveTracker* saves = nullptr;                        // default: CaptureSaveTracker::shared()
        // What the window says once the screen has gone (a held press it
        // did not take); default: the window's message overlay.
        std::function<void(const QString&)> sayAfterLeaving;
        // How long a held photo keeps a quit waiting for the camera.
        int heldPressQuitWaitMs = 30000;
    };

    // `iPad` chooses the tablet arrangement and the tablet-only rotation steps.
    CameraView(std::unique_ptr<CameraScreenSession> session, bool iPad, Environment environment,
               QObject* parent = nullptr);
    // The screen over a new session manager on the default backend.
    explicit CameraView(QObject* parent = nullptr);
    ~CameraView() override;

    // The environment of the running application.
    static Environment defaultEnvironment();

    CameraScreenSession& session() const { return *m_session; }
    CameraInfoModel* cameraInfo() const;
    bool iPad() const { return m_iPad; }
    bool showCaptureAnimation() const { return m_showCaptureAnimation; }
    double durationOffset() const { return m_durationOffset; }
    void setDurationOffset(double offset);
    bool isAppeared() const { return m_isAppeared; }
    // A rebuild of the session is running.
    bool isRebuilding() const { return m_isRebuilding; }
    bool isPressWaiting() const { return !m_heldPhotos.empty() || m_heldRecord; }

    // --- Life cycle ---------------------------------------------------------
    // The screen is shown: keeps the display awake, starts the session and
    // the orientation monitoring, loads the thumbnails, and runs the set-up.
    Q_INVOKABLE void appear();
    // The screen goes: finishes a recording, then stops the session.
    Q_INVOKABLE void disappear();
    // A change of the scene phase (the first value set triggers nothing).
    void setScenePhase(ScenePhase phase);
    Q_INVOKABLE void setScenePhaseValue(int phase) { setScenePhase(static_cast<ScenePhase>(phase)); }
    // The application's state as the scene phase: active, inactive, or in the
    // background when hidden or suspended. The screen's QML feeds it.
    static ScenePhase scenePhaseFor(Qt::ApplicationState state);
    Q_INVOKABLE void setApplicationState(int state) {
        setScenePhase(scenePhaseFor(static_cast<Qt::ApplicationState>(state)));
    }

    QString recordingMessage() const { return m_recordingMessage; }
    Q_INVOKABLE void clearRecordingMessage();

    // --- Actions of the controls --------------------------------------------
    Q_INVOKABLE void capturePhotoAction();
    Q_INVOKABLE void takePhoto();
    Q_INVOKABLE void toggleRecordAction();
    Q_INVOKABLE void updateCameraSettings();
    Q_INVOKABLE void countdownCompleted();
    Q_INVOKABLE void countdownCancelled();
    void orientationChanged(DeviceOrientation orientation);
    // A volume key: the shutter in photo mode, the record toggle otherwise,
    // held as their presses are. Dropped while the screen is not shown.
    Q_INVOKABLE void volumeKeyPressed();
    // A block for the volume keys that may be called on any thread; the
    // press reaches volumeKeyPressed() on the GUI thread, or nowhere once
    // the screen is gone.
    std::function<void()> volumeKeyBlock();
    Q_INVOKABLE void orientationChangedValue(int orientation) {
        orientationChanged(static_cast<DeviceOrientation>(orientation));
    }

signals:
    void showCaptureAnimationChanged();
    void durationOffsetChanged();
    void isAppearedChanged();
    void recordingMessageChanged();
    void pressWaitingChanged();
    // The output file of a recording that was asked to start.
    void recordingRequested(const QString& outputFileURL);
    // An orientation was written that the controls should turn to animated
    // (phones) or at once (tablets).
    void orientationApplied(bool animated);

private:
    enum class RebuildKind { setup, settingsUpdate };
    void requestRebuild(RebuildKind kind);
    void runRebuild(RebuildKind kind);
    void finishRebuild();
    void abandonRebuild();
    void scheduleUpdatingClear();
    void setShowCaptureAnimation(bool value);
    // Whether the camera takes a photo, or the start or stop of a
    // recording, now.
    bool takesPhotoNow() const;
    // Settles the recording's size first when it waits for the capacity.
    bool takesRecordNow();
    void capturePhotoNow(const QString& photoFile);
    void toggleRecordNow();
    // A press of the record button once the quit has begun: answered now.
    void recordPressDuringQuit();
    // Takes the held presses the camera can take now (on the next turn of
    // the event loop after a change of the camera's state).
    void scheduleHeldPresses();
    void takeHeldPresses();
    // The held photos, or the held record press, go unanswered by the
    // camera (`reason` is logged); false when none was held. The names of
    // the photos go, or stay for the next start to say the photos were not
    // taken (`leaveNames`: the quit gave up on them).
    bool refuseHeldPhotos(const QString& reason, bool leaveNames = false);
    bool refuseHeldRecord(const QString& reason);
    // The quit waits for the held photos, at most heldPressQuitWaitMs; a
    // held record press starts nothing.
    void quitWaits();
    // Wraps a completion so it is dropped once the controller is gone.
    std::function<void()> guarded(std::function<void()> work);

    std::unique_ptr<CameraScreenSession> m_session;
    const bool m_iPad;
    Environment m_environment;
    bool m_showCaptureAnimation = false;
    double m_durationOffset = 0;
    bool m_isAppeared = false;
    QString m_recordingMessage;
    bool m_hasScenePhase = false;
    ScenePhase m_scenePhase = ScenePhase::active;
    bool m_isRebuilding = false;
    bool m_rebuildPending = false;
    int m_photoRequests = 0;
    // Presses held until the camera takes them: each photo with the name
    // taken at its press (empty when none could be) and the job that keeps
    // a quit waiting for it, and a record toggle with the mode it was
    // pressed in.
    struct HeldPhoto {
        QString file;
        CaptureSaveTracker::Job job;
    };
    std::vector<HeldPhoto> m_heldPhotos;
    bool m_heldRecord = false;
    CameraMode m_heldRecordMode = CameraMode::video;
    bool m_quitWaits = false;
    bool m_heldPressesScheduled = false;
    // Raised by every event that sets or may clear the updating state, so a
    // delayed clear from an earlier one does nothing.
    uint64_t m_updatingGeneration = 0;
    // Counts the times the screen went away: a step that began before the
    // latest one finds the screen covered and starts nothing.
    uint64_t m_disappearances = 0;
    std::unique_ptr<CaptureBarVolumeKeys> m_volumeKeys;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace lumo
