#include "screen/CameraView.h"

#include "batch/ProgressHud.h"
#include "capturebar/CaptureBarVolumeKeys.h"
#include "saving/TemporaryOutputNames.h"
#include "metrics/DeviceKind.h"
#include "orientation/DeviceOrientationManager.h"
#include "screen/ManagedCameraSession.h"
#include "session/CameraSessionManager.h"
#include "settings/SettingsViewModel.h"
#include "state/CameraInfoModel.h"
#include "system/IdleTimer.h"
#include "vocabulary/Localized.h"
#include "volume/VolumeButtonHandler.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QTimer>

namespace lumo {

namespace {

const QString kMovieType = QStringLiteral("com.apple.quicktime-movie");

}  // namespace

CameraView::Environment CameraView::defaultEnvironment() {
    Environment environment;
    environment.settings = &SettingsViewModel::shared();
    // The screen's own inhibition, released with the screen.
    auto idleTimer = std::make_shared<IdleTimer>();
    environment.setIdleTimerDisabled = [idleTimer](bool disabled) { idleTimer->setIdleTimerDisabled(disabled); };
    environment.startOrientationMonitoring = [] { DeviceOrientationManager::shared().startMonitoring(); };
    environment.stopOrientationMonitoring = [] { DeviceOrientationManager::shared().stopMonitoring(); };
    environment.deviceOrientation = [] { return DeviceOrientationManager::shared().currentOrientation(); };
    environment.fetchLatestAssets = [](CameraInfoModel& model) {
        model.fetchLatestAsset({PhotoMediaType::image, PhotoMediaType::video});
    };
    environment.volumeHandler = &VolumeButtonHandler::shared();
    return environment;
}

CameraView::CameraView(std::unique_ptr<CameraScreenSession> session, bool iPad, Environment environment,
                       QObject* parent)
    : QObject(parent), m_session(std::move(session)), m_iPad(iPad), m_environment(std::move(environment)) {
    if (!m_environment.settings)
        m_environment.settings = &SettingsViewModel::shared();
    if (!m_environment.saves)
        m_environment.saves = &CaptureSaveTracker::shared();
    if (!m_environment.sayAfterLeaving)
        m_environment.sayAfterLeaving = [](const QString& text) { ProgressHud::shared().showFailure(text); };
    if (m_environment.volumeHandler)
        m_volumeKeys = std::make_unique<CaptureBarVolumeKeys>(*m_environment.volumeHandler, *this);
    // A held press is taken once the camera's state lets it; a recording
    // size that changed with the capacity's figures sets the camera up again.
    connect(cameraInfo(), &CameraInfoModel::changed, this, &CameraView::scheduleHeldPresses);
    connect(cameraInfo(), &CameraInfoModel::recordingSizeSettled, this, [this](bool sizeChanged) {
        if (sizeChanged && m_isAppeared)
            requestRebuild(RebuildKind::settingsUpdate);
    });
    std::weak_ptr<bool> alive = m_alive;
    m_session->setRecordingEndedHandler([this, alive](const QString& message) {
        auto flag = alive.lock();
        if (!flag || !*flag)
            return;
        m_recordingMessage = message;
        emit recordingMessageChanged();
    });
}

CameraView::CameraView(QObject* parent)
    : CameraView(std::make_unique<ManagedCameraSession>(std::make_unique<CameraSessionManager>()),
                 DeviceKind::type() == Devicetype::ipad, defaultEnvironment(), parent) {
    // Later orientations of the device, not its current one.
    DeviceOrientationManager& manager = DeviceOrientationManager::shared();
    connect(&manager, &DeviceOrientationManager::currentOrientationChanged, this, &CameraView::orientationChanged);
    // A machine without a motion sensor holds one pose for good, taken when
    // the manager was first started (by the rotation feed, before this screen
    // existed): no later change would ever bring it here.
    if (!manager.isMonitoring() && manager.currentOrientation() == DeviceOrientationManager::kWithoutMotionSensor)
        orientationChanged(manager.currentOrientation());
}

CameraView::~CameraView() {
    // Held presses go with the screen, and the names their photos took.
    refuseHeldPhotos(QStringLiteral("the camera screen closed"));
    refuseHeldRecord(QStringLiteral("the camera screen closed"));
    *m_alive = false;
    m_session->setRecordingEndedHandler({});
    m_volumeKeys.reset();
}

CameraInfoModel* CameraView::cameraInfo() const { return m_session->cameraInfoModel(); }

void CameraView::setDurationOffset(double offset) {
    if (m_durationOffset == offset)
        return;
    m_durationOffset = offset;
    emit durationOffsetChanged();
}

void CameraView::setShowCaptureAnimation(bool value) {
    if (m_showCaptureAnimation == value)
        return;
    m_showCaptureAnimation = value;
    emit showCaptureAnimationChanged();
}

std::function<void()> CameraView::guarded(std::function<void()> work) {
    std::weak_ptr<bool> alive = m_alive;
    return [alive, work = std::move(work)] {
        auto flag = alive.lock();
        if (flag && *flag)
            work();
    };
}

// --- Life cycle --------------------------------------------------------------

void CameraView::appear() {
    if (m_isAppeared)
        return;
    m_isAppeared = true;
    emit isAppearedChanged();
    if (m_environment.setIdleTimerDisabled)
        m_environment.setIdleTimerDisabled(true);
    if (m_volumeKeys)
        m_volumeKeys->start();

    // The appear steps.
    if (m_iPad && m_environment.deviceOrientation)
        cameraInfo()->setOrientation(m_environment.deviceOrientation());
    m_session->flushPreview();
    const uint64_t shown = m_disappearances;
    m_session->startRunning(guarded([this, shown] {
        // Covered meanwhile: the disappearance has stopped what this would start.
        if (shown != m_disappearances)
            return;
        if (m_environment.startOrientationMonitoring)
            m_environment.startOrientationMonitoring();
        if (m_environment.fetchLatestAssets)
            m_environment.fetchLatestAssets(*cameraInfo());
    }));

    // The set-up, independent of the steps above.
    requestRebuild(RebuildKind::setup);
}

void CameraView::disappear() {
    if (!m_isAppeared)
        return;
    m_isAppeared = false;
    ++m_disappearances;
    emit isAppearedChanged();
    // The screen that showed them waiting is gone: the screen the user
    // lands on says so.
    if (refuseHeldPhotos(QStringLiteral("the camera screen closed")))
        m_environment.sayAfterLeaving(
            localized("The photo was not taken: the camera was left before it was ready."));
    if (refuseHeldRecord(QStringLiteral("the camera screen closed")))
        m_environment.sayAfterLeaving(
            localized("The recording did not start: the camera was left before it was ready."));
    m_session->stopRecord(guarded([this] { m_session->stopRunning({}); }));
    if (m_environment.setIdleTimerDisabled)
        m_environment.setIdleTimerDisabled(false);
    if (m_volumeKeys)
        m_volumeKeys->stop();
    if (m_environment.stopOrientationMonitoring)
        m_environment.stopOrientationMonitoring();
}

CameraView::ScenePhase CameraView::scenePhaseFor(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        return ScenePhase::active;
    case Qt::ApplicationInactive:
        return ScenePhase::inactive;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        return ScenePhase::background;
    }
    return ScenePhase::inactive;
}

void CameraView::clearRecordingMessage() {
    if (m_recordingMessage.isEmpty())
        return;
    m_recordingMessage.clear();
    emit recordingMessageChanged();
}

void CameraView::setScenePhase(ScenePhase phase) {
    const bool initial = !m_hasScenePhase;
    const bool changed = initial || phase != m_scenePhase;
    m_hasScenePhase = true;
    m_scenePhase = phase;
    if (initial || !changed)
        return;
    switch (phase) {
    case ScenePhase::background:
        ++m_updatingGeneration;
        cameraInfo()->setIsUpdatingSettings(true);
        m_session->stopRecord({});
        if (m_environment.stopOrientationMonitoring)
            m_environment.stopOrientationMonitoring();
        break;
    case ScenePhase::active:
        if (m_environment.startOrientationMonitoring)
            m_environment.startOrientationMonitoring();
        m_session->flushPreview();
        // A running rebuild clears the state when it ends.
        if (!m_isRebuilding)
            scheduleUpdatingClear();
        break;
    case ScenePhase::inactive:
        break;
    }
}

// --- Rebuilds ------------------------------------------------------------------

void CameraView::requestRebuild(RebuildKind kind) {
    if (m_isRebuilding) {
        m_rebuildPending = true;
        return;
    }
    runRebuild(kind);
}

void CameraView::runRebuild(RebuildKind kind) {
    m_isRebuilding = true;
    ++m_updatingGeneration;
    const uint64_t shown = m_disappearances;
    auto setupAndStart = [this, shown] {
        cameraInfo()->setIsUpdatingSettings(true);
        // A failed set-up has been logged and put on the camera state by the
        // session; the session is started all the same.
        m_session->setupCamera([this, shown, alive = std::weak_ptr<bool>(m_alive)](Status) {
            auto flag = alive.lock();
            if (!flag || !*flag)
                return;
            if (shown != m_disappearances) {
                abandonRebuild();
                return;
            }
            if (m_iPad)
                m_session->updateVideoRotationAngle();
            m_session->startRunning(guarded([this] { finishRebuild(); }));
        });
    };
    if (kind == RebuildKind::setup) {
        setupAndStart();
        return;
    }
    m_session->stopRunning(guarded(setupAndStart));
}

void CameraView::finishRebuild() {
    m_isRebuilding = false;
    if (m_rebuildPending) {
        m_rebuildPending = false;
        runRebuild(RebuildKind::settingsUpdate);
        return;
    }
    if (m_scenePhase != ScenePhase::background || !m_hasScenePhase)
        scheduleUpdatingClear();
}

void CameraView::abandonRebuild() {
    // The screen was covered while the session was being set up: the session
    // stays stopped. Shown again since, the appearance has asked for a set-up.
    m_isRebuilding = false;
    const bool pending = m_rebuildPending;
    m_rebuildPending = false;
    if (pending && m_isAppeared)
        runRebuild(RebuildKind::settingsUpdate);
}

void CameraView::scheduleUpdatingClear() {
    const uint64_t generation = ++m_updatingGeneration;
    QTimer::singleShot(m_environment.clearDelayMs, this, [this, generation] {
        if (generation != m_updatingGeneration || m_isRebuilding)
            return;
        cameraInfo()->setIsUpdatingSettings(false);
    });
}

// --- Actions -------------------------------------------------------------------

void CameraView::capturePhotoAction() {
    CameraInfoModel* model = cameraInfo();
    if (model->timer() == CameraTimer::off) {
        takePhoto();
        return;
    }
    model->setIsCountingDown(!model->isCountingDown());
}

bool CameraView::takesPhotoNow() const {
    const CameraInfoModel* model = cameraInfo();
    return !m_isRebuilding && !model->isUpdatingSettings() && !model->isBusy();
}

bool CameraView::takesRecordNow() {
    // A stop never waits for the capacity's figures; a start ends their
    // measure and records at the size the figures in decide, once the camera
    // is set up at it (a rebuild when that size changed).
    CameraInfoModel* model = cameraInfo();
    if (!model->isRecording())
        model->settleRecordingSizeAtOnce();
    return takesPhotoNow() && (model->isRecording() || !model->awaitsRecordingSize());
}

void CameraView::takePhoto() {
    // Named at the press: a kill from here on leaves the name, and the next
    // start says the photo was lost.
    const QString photoFile =
        TemporaryOutputNames::temporaryPhotoFileURL(QStringLiteral("public.heic"), m_environment.temporaryFolder);
    if (takesPhotoNow() && m_heldPhotos.empty()) {
        capturePhotoNow(photoFile);
        return;
    }
    const bool waiting = isPressWaiting();
    // A quit waits for it as for a photo the camera was asked for.
    QPointer<CameraView> self(this);
    m_heldPhotos.push_back({photoFile, m_environment.saves->begin(QStringLiteral("photo held for the camera"),
                                                                   [self] {
                                                                       if (self)
                                                                           self->quitWaits();
                                                                   },
                                                                   CaptureSaveTracker::Kind::photo)});
    if (!waiting)
        emit pressWaitingChanged();
    scheduleHeldPresses();
}

void CameraView::capturePhotoNow(const QString& photoFile) {
    setShowCaptureAnimation(true);
    ++m_photoRequests;
    m_session->capturePhoto(photoFile, guarded([this] {
        if (--m_photoRequests == 0)
            setShowCaptureAnimation(false);
    }));
}

void CameraView::scheduleHeldPresses() {
    if (!isPressWaiting() || m_heldPressesScheduled)
        return;
    m_heldPressesScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_heldPressesScheduled = false;
            takeHeldPresses();
        },
        Qt::QueuedConnection);
}

void CameraView::takeHeldPresses() {
    const bool waiting = isPressWaiting();
    while (!m_heldPhotos.empty() && takesPhotoNow()) {
        const HeldPhoto held = m_heldPhotos.front();
        m_heldPhotos.erase(m_heldPhotos.begin());
        // The camera's own request holds a quit from here.
        capturePhotoNow(held.file);
        held.job.finish();
    }
    if (m_heldRecord && m_environment.saves->quitBegun()) {
        // The quit takes no held record press, whenever it was made.
        refuseHeldRecord(QStringLiteral("the application is quitting"));
        quitWaits();
    } else if (m_heldRecord && takesRecordNow()) {
        m_heldRecord = false;
        toggleRecordNow();
    }
    if (waiting != isPressWaiting())
        emit pressWaitingChanged();
}

bool CameraView::refuseHeldPhotos(const QString& reason, bool leaveNames) {
    if (m_heldPhotos.empty())
        return false;
    const bool waiting = isPressWaiting();
    for (const HeldPhoto& held : m_heldPhotos) {
        qInfo().noquote() << "A press of the shutter the camera had not taken yet takes no photo:" << reason;
        // The name taken at the press, still empty: no photo holds it. The
        // window that could say so is closing: the next start says it.
        if (!held.file.isEmpty() && QFileInfo(held.file).size() == 0) {
            if (leaveNames)
                m_environment.saves->leaveForNextStart(held.file);
            else
                QFile::remove(held.file);
        }
        held.job.finish();
    }
    m_heldPhotos.clear();
    if (waiting != isPressWaiting())
        emit pressWaitingChanged();
    return true;
}

bool CameraView::refuseHeldRecord(const QString& reason) {
    if (!m_heldRecord)
        return false;
    qInfo().noquote() << "A press of the record button the camera had not taken yet starts nothing:" << reason;
    m_heldRecord = false;
    if (!isPressWaiting())
        emit pressWaitingChanged();
    return true;
}

void CameraView::quitWaits() {
    if (m_quitWaits)
        return;
    m_quitWaits = true;
    // The quit stops a recording; it starts none.
    refuseHeldRecord(QStringLiteral("the application is quitting"));
    QTimer::singleShot(m_environment.heldPressQuitWaitMs, this, [this] {
        refuseHeldPhotos(QStringLiteral("the camera was not ready %1 s after the quit")
                             .arg(m_environment.heldPressQuitWaitMs / 1000.0),
                         true);
    });
}

void CameraView::countdownCompleted() {
    cameraInfo()->setIsCountingDown(false);
    takePhoto();
}

void CameraView::countdownCancelled() { cameraInfo()->setIsCountingDown(false); }

void CameraView::toggleRecordAction() {
    if (m_environment.saves->quitBegun()) {
        recordPressDuringQuit();
        return;
    }
    const bool waiting = isPressWaiting();
    if (m_heldRecord) {
        // A second press takes back the one still waiting.
        m_heldRecord = false;
    } else if (takesRecordNow()) {
        toggleRecordNow();
        return;
    } else {
        m_heldRecord = true;
        m_heldRecordMode = cameraInfo()->mode();
        scheduleHeldPresses();
    }
    if (waiting != isPressWaiting())
        emit pressWaitingChanged();
}

void CameraView::recordPressDuringQuit() {
    // The application is quitting: it stops a recording and starts none,
    // also while it waits for the captures on their way. A press is answered
    // now and never held, whatever the camera does: a press held before is
    // refused with it, a recording the camera can stop now stops, and a
    // recording that is starting or stopping is left to the quit, which has
    // asked it to finish.
    refuseHeldRecord(QStringLiteral("the application is quitting"));
    CameraInfoModel* model = cameraInfo();
    if (model->isRecording() && takesRecordNow())
        toggleRecordNow();
    else if (model->isRecording())
        qInfo() << "A press of the record button during the quit stops nothing now: the camera is busy, and the "
                   "quit stops the recording itself";
    else
        qInfo() << "A press of the record button during the quit starts nothing";
    quitWaits();
}

void CameraView::toggleRecordNow() {
    CameraInfoModel* model = cameraInfo();
    if (model->isRecording()) {
        m_session->stopRecord({});
        return;
    }
    const QString url = TemporaryOutputNames::temporaryVideoFileURL(kMovieType, m_environment.temporaryFolder);
    if (url.isEmpty()) {
        qWarning().noquote() << "startRecord ❌ the temporary folder cannot be written";
        model->setCaptureError(localized("The recording could not start: there is no room for its file."));
        return;
    }
    emit recordingRequested(url);
    // A request the session refuses (busy, or a writer that cannot open)
    // leaves no empty movie behind.
    m_session->startRecord(url, [model = QPointer<CameraInfoModel>(model), url] {
        if (model && !model->isRecording() && QFileInfo(url).size() == 0)
            QFile::remove(url);
    });
}

void CameraView::updateCameraSettings() {
    CameraInfoModel* model = cameraInfo();
    SettingsViewModel& settings = *m_environment.settings;
    const CameraMode mode = model->mode();
    const bool hdr = model->videoHDR();
    const bool stabilization = model->videoStabilization();
    settings.update([mode](SettingsModel& record) { record.lastCameraMode = mode; });
    settings.update([hdr](SettingsModel& record) { record.videoHDR = hdr; });
    settings.update([stabilization](SettingsModel& record) { record.videoStabilization = stabilization; });
    // A press waiting for the camera was one of the mode left: a shutter
    // press of photos, a record press of video or time-lapse, whichever it
    // was pressed in.
    if (mode != CameraMode::photo && refuseHeldPhotos(QStringLiteral("another mode was chosen")))
        model->setCaptureError(
            localized("The photo was not taken: another mode was chosen before the camera was ready."));
    if (mode != m_heldRecordMode && refuseHeldRecord(QStringLiteral("another mode was chosen")))
        model->setCaptureError(
            localized("The recording did not start: another mode was chosen before the camera was ready."));
    requestRebuild(RebuildKind::settingsUpdate);
}

void CameraView::orientationChanged(DeviceOrientation orientation) {
    CameraInfoModel* model = cameraInfo();
    if (model->isAwkwardMode()) {
        model->setOrientation(DeviceOrientation::portrait);
        return;
    }
    if (model->isRecording())
        return;
    model->setOrientation(orientation);
    emit orientationApplied(!m_iPad);
    if (m_iPad)
        m_session->updateVideoRotationAngle();
}

void CameraView::volumeKeyPressed() {
    CameraInfoModel* model = cameraInfo();
    if (!m_isAppeared)
        return;
    if (model->mode() == CameraMode::photo)
        capturePhotoAction();
    else
        toggleRecordAction();
}

std::function<void()> CameraView::volumeKeyBlock() {
    QPointer<CameraView> self(this);
    return [self] {
        // Queued when called off the GUI thread; the pointer is only read there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self)
                    self->volumeKeyPressed();
            },
            Qt::AutoConnection);
    };
}

}  // namespace lumo
