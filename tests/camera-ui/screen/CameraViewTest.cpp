#include "screen/CameraView.h"

#include "camera-ui/support/RecordingCameraSession.h"
#include "capture/support/SessionTestSupport.h"
#include "facade/LumoSpatialEngine.h"
#include "screen/ManagedCameraSession.h"
#include "support/HeldGate.h"
#include "support/MovieProbe.h"
#include "dispatch/ProcessorCount.h"
#include "settings/SettingsStorage.h"
#include "settings/SettingsViewModel.h"
#include "support/ConsoleCapture.h"
#include "support/TemporaryDirectory.h"
#include "system/SettingsStore.h"
#include "transcoding/support/Patience.h"
#include "capture/support/FakeVolumeSource.h"
#include "capture/support/HeldCapacityMeasure.h"
#include "capture/support/ManualClock.h"
#include "volume/VolumeButtonHandler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

namespace lumo::test {
namespace {

using Calls = std::vector<std::string>;

// Hands the screen a session that stays with the test, so held completions
// can be released after the screen is gone.
class ForwardingSession : public CameraScreenSession {
public:
    explicit ForwardingSession(std::shared_ptr<RecordingCameraSession> target) : m_target(std::move(target)) {}
    CameraInfoModel* cameraInfoModel() const override { return m_target->cameraInfoModel(); }
    bool isSessionRunning() const override { return m_target->isSessionRunning(); }
    void setupCamera(SetupCompletion c) override { m_target->setupCamera(std::move(c)); }
    void startRunning(Completion c) override { m_target->startRunning(std::move(c)); }
    void stopRunning(Completion c) override { m_target->stopRunning(std::move(c)); }
    void startRecord(const QString& url, Completion c) override { m_target->startRecord(url, std::move(c)); }
    void stopRecord(Completion c) override { m_target->stopRecord(std::move(c)); }
    void capturePhoto(const QString& file, Completion c) override { m_target->capturePhoto(file, std::move(c)); }
    void updateVideoRotationAngle() override { m_target->updateVideoRotationAngle(); }
    void flushPreview() override { m_target->flushPreview(); }
    void setRecordingEndedHandler(MessageHandler handler) override {
        m_target->setRecordingEndedHandler(std::move(handler));
    }

private:
    std::shared_ptr<RecordingCameraSession> m_target;
};

class CameraViewTest : public ::testing::Test {
protected:
    void SetUp() override { makeView(false); }

    void makeView(bool iPad) {
        view.reset();
        session = std::make_shared<RecordingCameraSession>();
        CameraView::Environment environment;
        environment.settings = &settings;
        environment.setIdleTimerDisabled = [this](bool disabled) {
            session->calls.push_back(disabled ? "idleTimerOff" : "idleTimerOn");
        };
        environment.startOrientationMonitoring = [this] { session->calls.push_back("startMonitoring"); };
        environment.stopOrientationMonitoring = [this] { session->calls.push_back("stopMonitoring"); };
        environment.deviceOrientation = [] { return DeviceOrientation::landscapeLeft; };
        environment.fetchLatestAssets = [this](CameraInfoModel&) { session->calls.push_back("fetchLatestAsset"); };
        environment.temporaryFolder = QString::fromStdString(folder.path().string());
        environment.clearDelayMs = 20;
        environment.saves = &saves;
        environment.sayAfterLeaving = [this](const QString& text) { saidAfterLeaving << text; };
        environment.heldPressQuitWaitMs = heldPressQuitWaitMs;
        view = std::make_unique<CameraView>(std::make_unique<ForwardingSession>(session), iPad, environment);
        QObject::connect(&settings, &SettingsViewModel::settingsChanged, view.get(),
                         [this] { session->calls.push_back("save"); });
    }

    CameraInfoModel& model() { return *session->cameraInfoModel(); }

    TemporaryDirectory folder;
    SettingsStore store{QString::fromStdString(folder.file("settings.ini"))};
    SettingsViewModel settings{store};
    // The captures a quit waits for, and what the window said once the screen went.
    CaptureSaveTracker saves;
    QStringList saidAfterLeaving;
    int heldPressQuitWaitMs = 30000;
    std::shared_ptr<RecordingCameraSession> session;
    std::unique_ptr<CameraView> view;
};

TEST_F(CameraViewTest, ShutterWithTimerOffTakesOnePhotoAndBlacksOutUntilTheRequestReturns) {
    model().setTimer(CameraTimer::off);
    view->capturePhotoAction();
    EXPECT_EQ(session->calls, Calls{"capturePhoto"});
    EXPECT_TRUE(view->showCaptureAnimation());
    EXPECT_FALSE(model().isCountingDown());
    session->completeAll();
    EXPECT_FALSE(view->showCaptureAnimation());
}

TEST_F(CameraViewTest, ShutterWithTimerTogglesTheCountdownAndTakesNoPhoto) {
    for (CameraTimer timer : {CameraTimer::threeSeconds, CameraTimer::tenSeconds}) {
        model().setTimer(timer);
        view->capturePhotoAction();
        EXPECT_TRUE(model().isCountingDown());
        view->capturePhotoAction();
        EXPECT_FALSE(model().isCountingDown());
    }
    EXPECT_TRUE(session->calls.empty());
    EXPECT_FALSE(view->showCaptureAnimation());

    // The countdown's end takes exactly one photo; a cancel takes none.
    view->capturePhotoAction();
    view->countdownCompleted();
    EXPECT_FALSE(model().isCountingDown());
    EXPECT_EQ(session->calls, Calls{"capturePhoto"});
    view->capturePhotoAction();
    view->countdownCancelled();
    EXPECT_FALSE(model().isCountingDown());
    EXPECT_EQ(session->calls, Calls{"capturePhoto"});
}

// The names photos took at their presses in the test's temporary folder
// (empty files until the photo is written onto them).
QStringList photoNames(const TemporaryDirectory& folder) {
    return QDir(QString::fromStdString(folder.path().string()))
        .entryList({QStringLiteral("*.HEIC")}, QDir::Files, QDir::Name);
}

long callsOf(const RecordingCameraSession& session, const char* call) {
    return long(std::count(session.calls.begin(), session.calls.end(), call));
}

bool pressWaits(const CameraView& view) { return view.property("isPressWaiting").toBool(); }

// A press of the shutter or the record button the camera cannot take yet
// (it is being set up, set up again, or starts or stops a recording) waits,
// the screen saying so, and is taken once the camera can: never dropped. A
// photo's name is taken at its press.
TEST_F(CameraViewTest, APressTheCameraCannotTakeYetWaitsAndIsTakenOnceItCan) {
    struct Case {
        const char* name;
        std::function<void()> hold;  // the camera cannot take a press now
        std::function<void()> free;  // now it can
    };
    const Case cases[] = {
        {"while the camera is set up", [this] { view->appear(); }, [this] { session->completeAll(); }},
        {"while it is set up again",
         [this] {
             view->updateCameraSettings();
             session->completeNext();  // stopped: the set-up is asked for
         },
         [this] { session->completeAll(); }},
        {"while a recording starts or stops", [this] { model().setIsBusy(true); },
         [this] { model().setIsBusy(false); }},
    };
    for (const bool photo : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (photo ? ", the shutter" : ", the record button"));
            makeView(false);
            model().setMode(photo ? CameraMode::photo : CameraMode::video);
            model().setTimer(CameraTimer::off);
            const QStringList namesBefore = photoNames(folder);
            c.hold();
            session->calls.clear();
            if (photo)
                view->capturePhotoAction();
            else
                view->toggleRecordAction();
            runEventsFor(20);
            EXPECT_EQ(callsOf(*session, "capturePhoto") + callsOf(*session, "startRecord"), 0)
                << "the press reached a camera that could not take it";
            EXPECT_TRUE(pressWaits(*view)) << "the screen does not show that the press waits";
            if (photo) {
                EXPECT_EQ(photoNames(folder).size(), namesBefore.size() + 1) << "no name was taken at the press";
            }

            c.free();
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return callsOf(*session, photo ? "capturePhoto" : "startRecord") == 1; }, kHangMs))
                << "the press was dropped";
            runEventsFor(60);
            EXPECT_EQ(callsOf(*session, photo ? "capturePhoto" : "startRecord"), 1);
            EXPECT_FALSE(pressWaits(*view));
            session->completeAll();
        }
    }
}

// A held press the camera can no longer take is refused, and said: the
// user chose another mode (the screen says so), or the screen went (its
// photo's name goes, so that no later start says a photo was lost). A second
// press of the record button takes the waiting one back.
TEST_F(CameraViewTest, AHeldPressTheCameraCanNoLongerTakeIsRefusedAndSaid) {
    model().setMode(CameraMode::photo);
    model().setTimer(CameraTimer::off);
    model().setIsBusy(true);
    view->capturePhotoAction();
    ASSERT_EQ(photoNames(folder).size(), 1);
    model().setMode(CameraMode::video);
    view->updateCameraSettings();
    EXPECT_FALSE(pressWaits(*view));
    EXPECT_TRUE(model().captureError().startsWith(QStringLiteral("The photo was not taken")))
        << model().captureError().toStdString();
    EXPECT_TRUE(photoNames(folder).isEmpty()) << "the name of a photo never taken stays";
    model().setCaptureError({});

    view->toggleRecordAction();
    EXPECT_TRUE(pressWaits(*view));
    view->toggleRecordAction();
    EXPECT_FALSE(pressWaits(*view)) << "a second press does not take the waiting one back";
    model().setIsBusy(false);
    session->completeAll();
    runEventsFor(60);
    EXPECT_EQ(callsOf(*session, "startRecord"), 0);

    EXPECT_TRUE(saidAfterLeaving.isEmpty()) << "said though the screen stays";
}

// The camera screen left (Escape, its back control) while a press waits
// for the camera: the press is refused, its photo's name goes, and the
// window says so over the screen the user lands on, for the shutter and
// for the record button alike.
TEST_F(CameraViewTest, AHeldPressIsSaidOnTheWindowWhenTheScreenIsLeft) {
    struct Case {
        CameraMode mode;
        const char* said;
    };
    const Case cases[] = {
        {CameraMode::photo, "The photo was not taken: the camera was left before it was ready."},
        {CameraMode::video, "The recording did not start: the camera was left before it was ready."},
        {CameraMode::timelapse, "The recording did not start: the camera was left before it was ready."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        makeView(false);
        saidAfterLeaving.clear();
        model().setMode(c.mode);
        model().setTimer(CameraTimer::off);
        view->appear();  // the set-up held: no press is taken meanwhile
        if (c.mode == CameraMode::photo)
            view->capturePhotoAction();
        else
            view->toggleRecordAction();
        ASSERT_TRUE(pressWaits(*view));
        view->disappear();
        EXPECT_FALSE(pressWaits(*view));
        EXPECT_EQ(saidAfterLeaving, QStringList{QString::fromUtf8(c.said)});
        EXPECT_TRUE(photoNames(folder).isEmpty()) << "the name of a photo never taken stays";
        EXPECT_EQ(saves.pendingCount(), 0) << "a quit would wait for a press refused";
        session->completeAll();
        runEventsFor(60);
        EXPECT_EQ(callsOf(*session, "capturePhoto") + callsOf(*session, "startRecord"), 0);
    }
    // Left with nothing held: nothing is said.
    makeView(false);
    saidAfterLeaving.clear();
    view->appear();
    session->completeAll();
    view->disappear();
    EXPECT_TRUE(saidAfterLeaving.isEmpty());
}

// A record press held while another of the recording modes is chosen
// (video and time-lapse) is refused and said as one held into photo mode
// is: it never starts a recording of a mode nobody pressed it in. A set-up
// that keeps the mode (2D/3D, HDR) keeps the press, which is taken once
// the camera is ready.
TEST_F(CameraViewTest, AHeldRecordPressIsRefusedWhenAnotherModeIsChosen) {
    struct Case {
        CameraMode pressedIn;
        CameraMode chosen;
        bool refused;
    };
    const Case cases[] = {
        {CameraMode::video, CameraMode::timelapse, true},
        {CameraMode::timelapse, CameraMode::video, true},
        {CameraMode::video, CameraMode::photo, true},
        {CameraMode::timelapse, CameraMode::photo, true},
        {CameraMode::video, CameraMode::video, false},
        {CameraMode::timelapse, CameraMode::timelapse, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(cameraMode::rawValue(c.pressedIn).toStdString() + " to " + cameraMode::rawValue(c.chosen).toStdString());
        makeView(false);
        model().setMode(c.pressedIn);
        view->appear();  // held in its set-up
        view->toggleRecordAction();
        ASSERT_TRUE(pressWaits(*view));
        model().setMode(c.chosen);
        view->updateCameraSettings();
        EXPECT_EQ(pressWaits(*view), !c.refused);
        EXPECT_EQ(model().captureError().toStdString(),
                  c.refused ? "The recording did not start: another mode was chosen before the camera was ready."
                            : "");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                session->completeAll();
                return !pressWaits(*view) && !model().isUpdatingSettings();
            },
            kHangMs));
        runEventsFor(60);
        EXPECT_EQ(callsOf(*session, "startRecord"), c.refused ? 0 : 1);
    }
}

// A shutter press held while the camera is set up, then a quit: the press
// counts among the photos the quit waits for (the window says how many),
// and the camera takes it once it is ready, the camera's own request then
// holding the quit. A camera never ready takes none: the quit waits for the
// press no longer than its bound, and the press's name goes.
TEST_F(CameraViewTest, AQuitWaitsForAHeldShutterPressWithinItsBound) {
    for (const bool ready : {true, false}) {
        SCOPED_TRACE(ready ? "the camera gets ready" : "the camera never gets ready");
        heldPressQuitWaitMs = 200;
        makeView(false);
        model().setMode(CameraMode::photo);
        model().setTimer(CameraTimer::off);
        const QStringList namesBefore = photoNames(folder);
        view->appear();  // held in its set-up
        view->capturePhotoAction();
        ASSERT_TRUE(pressWaits(*view));
        EXPECT_EQ(saves.pendingCount(CaptureSaveTracker::Kind::photo), 1) << "a quit would not wait for the press";

        // The quit asks every capture on its way to finish.
        saves.finishAll();
        EXPECT_EQ(saves.pendingCount(CaptureSaveTracker::Kind::photo), 1) << "the quit let go of the press at once";
        if (ready)
            session->completeAll();
        EXPECT_TRUE(QTest::qWaitFor([&] { return saves.pendingCount() == 0; }, kHangMs))
            << "the quit waits for the press without end";
        EXPECT_FALSE(pressWaits(*view));
        EXPECT_EQ(callsOf(*session, "capturePhoto"), ready ? 1 : 0);
        if (!ready) {
            // Its name stays for the next start, which says the photo was not taken.
            const QStringList left = saves.leftForNextStart();
            ASSERT_EQ(left.size(), 1);
            EXPECT_TRUE(QFileInfo(left.front()).isFile()) << "the name was removed";
            EXPECT_EQ(QFileInfo(left.front()).size(), 0);
            EXPECT_EQ(photoNames(folder).size(), namesBefore.size() + 1);
        } else {
            EXPECT_TRUE(saves.leftForNextStart().isEmpty());
        }
        session->completeAll();
    }
}

// The quit stops a recording and starts none, whatever it still waits for.
// Each press of the record button once it has begun is answered at once,
// never held for the camera, whatever the camera does: set up (a press held
// from before the quit is refused with the first), ready, a recording
// starting (the quit itself stops it once it has started: the press asks
// for nothing), running (the press stops it), or stopping. Once the camera
// is free, nothing held is taken: no recording starts, no stop is asked for.
enum class QuitCamera { settingUp, ready, recordingStarts, recording, recordingStops };

struct QuitPressCase {
    const char* name;
    QuitCamera camera;       // when the quit begins
    bool heldBeforeTheQuit;  // a press made while the camera was set up, before the quit
    int presses;             // during the quit
    long stops;              // the stops the presses ask of the camera
};

class CameraViewQuit : public CameraViewTest, public ::testing::WithParamInterface<QuitPressCase> {};

TEST_P(CameraViewQuit, ARecordPressStartsNothingOnceTheQuitBegan) {
    const QuitPressCase& c = GetParam();
    model().setMode(CameraMode::video);
    view->appear();  // held in its set-up
    if (c.heldBeforeTheQuit) {
        view->toggleRecordAction();
        ASSERT_TRUE(pressWaits(*view));
    }
    if (c.camera != QuitCamera::settingUp) {
        session->completeAll();  // the camera is ready
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model().isUpdatingSettings(); }, kHangMs));
    }
    // The recording's state as the session has it: a 3D start waiting for
    // the engine is recording and busy, a stop under way is busy.
    model().setIsRecording(c.camera == QuitCamera::recordingStarts || c.camera == QuitCamera::recording);
    model().setIsBusy(c.camera == QuitCamera::recordingStarts || c.camera == QuitCamera::recordingStops);
    runEventsFor(60);
    session->calls.clear();

    ConsoleCapture console;
    saves.beginQuit();
    for (int press = 1; press <= c.presses; ++press) {
        SCOPED_TRACE("press " + std::to_string(press));
        view->toggleRecordAction();
        EXPECT_FALSE(pressWaits(*view)) << "the press waits for the camera";
        if (callsOf(*session, "stopRecord") > 0 && model().isRecording()) {
            // The session stops as it does: the camera is busy until the movie is out.
            model().setIsRecording(false);
            model().setIsBusy(true);
        }
        runEventsFor(60);
        EXPECT_FALSE(pressWaits(*view)) << "the press waits for the camera";
    }
    // The camera is free: a start that waited is complete, then the quit's
    // own stop of it, and any set-up is over.
    session->completeAll();
    model().setIsBusy(false);
    runEventsFor(60);
    model().setIsRecording(false);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            session->completeAll();
            return !model().isUpdatingSettings();
        },
        kHangMs));
    runEventsFor(60);
    EXPECT_FALSE(pressWaits(*view));
    EXPECT_EQ(callsOf(*session, "startRecord"), 0);
    EXPECT_EQ(callsOf(*session, "stopRecord"), c.stops);
    EXPECT_TRUE(session->recordUrls.empty()) << "a movie was named";
    // Each refusal is in the log: the presses that did not stop a recording,
    // and the press held from before the quit.
    const QStringList lines = console.lines();
    const QRegularExpression refused(
        QStringLiteral("^A press of the record button during the quit (starts|stops) nothing"));
    EXPECT_EQ(lines.filter(refused).size(), c.presses - c.stops) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("had not taken yet starts nothing: the application is quitting")).size(),
              c.heldBeforeTheQuit ? 1 : 0)
        << lines.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Presses, CameraViewQuit,
    ::testing::Values(QuitPressCase{"HeldWhenTheQuitBegan", QuitCamera::settingUp, true, 0, 0},
                      QuitPressCase{"HeldWhenTheQuitBeganThenPressedAgain", QuitCamera::settingUp, true, 3, 0},
                      QuitPressCase{"MadeWhileTheCameraIsSetUp", QuitCamera::settingUp, false, 3, 0},
                      QuitPressCase{"MadeDuringTheQuitsWait", QuitCamera::ready, false, 3, 0},
                      QuitPressCase{"MadeWhileARecordingStarts", QuitCamera::recordingStarts, false, 3, 0},
                      QuitPressCase{"MadeDuringARecordingStopsIt", QuitCamera::recording, false, 3, 1},
                      QuitPressCase{"MadeWhileARecordingStops", QuitCamera::recordingStops, false, 3, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The same on the synthetic camera, where a recording is starting for a
// while: a 3D recording with HDR video starts on the engine's queue, held
// here as a busy engine holds it. The quit begins during that start and asks
// the recording to finish; the record button pressed again and again
// meanwhile is answered each time and nothing waits for the camera. Once the
// engine lets the start through, the quit's stop ends the recording and no
// other starts: one movie in the library, its frames those filmed.
class CameraViewOnTheCamera : public SessionFixture {};

TEST_F(CameraViewOnTheCamera, RecordPressesDuringAStereoHdrStartAtTheQuitStartNothing) {
    SettingsStore store{QString::fromStdString(m_folder.file("settings.ini"))};
    SettingsViewModel settings{store};
    // The quit as the screen reads it; the session's recording is a capture
    // of the process's tracker, which the quit asks to finish.
    CaptureSaveTracker screenSaves;
    CaptureSaveTracker& saves = CaptureSaveTracker::shared();
    CameraView::Environment environment;
    environment.settings = &settings;
    environment.temporaryFolder = QString::fromStdString(m_folder.path().string());
    environment.saves = &screenSaves;
    environment.clearDelayMs = 20;
    environment.sayAfterLeaving = [](const QString&) {};
    auto manager = makeManager([](CameraInfoModel& model) { model.setVideoHDR(true); });
    CameraSessionManager& session = *manager;
    auto view = std::make_unique<CameraView>(std::make_unique<ManagedCameraSession>(std::move(manager)), false,
                                             environment);
    CameraInfoModel& model = *view->cameraInfo();
    int requested = 0;
    QObject::connect(view.get(), &CameraView::recordingRequested, [&] { ++requested; });
    int saved = 0;
    QObject::connect(&session, &CameraSessionManager::recordingFinished, [&](bool ok) { saved += ok ? 1 : 0; });
    view->appear();
    ASSERT_TRUE(waitUntil([&] { return session.isSessionRunning() && !model.isUpdatingSettings(); }));

    HeldGate engine;
    LumoSpatialEngine::shared().dataQueue().async(engine.waiter());
    struct LetGo {
        HeldGate& gate;
        ~LetGo() { gate.release(); }
    } letGo{engine};
    ASSERT_TRUE(engine.waitUntilEntered());
    view->toggleRecordAction();
    ASSERT_EQ(requested, 1);
    ASSERT_TRUE(model.isRecording() && model.isBusy()) << "the start does not wait for the engine";

    screenSaves.beginQuit();
    saves.finishAll();
    constexpr int kFrames = 4;
    for (int press = 1; press <= kFrames; ++press) {
        SCOPED_TRACE("press " + std::to_string(press));
        m_backend->emitFrames(1);
        view->toggleRecordAction();
        EXPECT_FALSE(view->isPressWaiting()) << "the press waits for the camera";
        runEventsFor(30);
        EXPECT_FALSE(view->isPressWaiting()) << "the press waits for the camera";
        EXPECT_TRUE(model.isBusy()) << "the start went through while the engine was held";
    }

    engine.release();
    ASSERT_TRUE(waitUntil([&] { return saved == 1 && saves.waitForAll(std::chrono::milliseconds(0)); }))
        << "the recording was not saved: " << saves.pending().join(u',').toStdString();
    // The camera is free: whatever had been held would be taken now.
    ASSERT_TRUE(waitUntil([&] { return !model.isBusy(); }));
    m_backend->emitFrames(2);
    runEventsFor(200);
    EXPECT_FALSE(view->isPressWaiting());
    EXPECT_EQ(requested, 1) << "a second recording was asked for";
    EXPECT_FALSE(model.isRecording());
    EXPECT_EQ(saves.pendingCount(), 0) << saves.pending().join(u',').toStdString();
    EXPECT_EQ(saved, 1);
    const auto videos = assets(PhotoMediaType::video);
    ASSERT_EQ(videos.size(), 1u);
    const MovieProbe probe = probeMovie(videos[0].path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    EXPECT_TRUE(probe.firstStream("video")->multilayer);
    const auto views = decodeAllViews(videos[0].path);
    ASSERT_EQ(views.size(), 2u);
    for (const auto& [id, frames] : views)
        EXPECT_EQ(frames.size(), size_t(kFrames)) << "view " << id;
    view.reset();
}

// The record button pressed while the recording sizes are being measured
// (the start's measure, held here as a busy machine holds it): the press
// records at once, never waiting for the measure, which it ends: at 1080p
// where no size has a figure yet, or at the size the figures in allow, once
// the camera is set up again at it. The measure goes on to no other size;
// what it had not measured is measured at the next start.
TEST_F(CameraViewTest, ARecordPressWhileTheSizesAreMeasuredRecordsAtOnce) {
    struct Case {
        const char* name;
        std::optional<double> stored4K;  // kept by an earlier start: only 1080p is measured
        CameraResolution recorded;
        int setups;  // of the camera, before the recording
    };
    const Case cases[] = {{"no size measured yet", std::nullopt, CameraResolution::res_1080, 0},
                          {"4K measured before", 80, CameraResolution::res_4K, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory storeFolder;
        const QString path = QString::fromStdString(storeFolder.file("capacity.ini"));
        if (c.stored4K) {
            SettingsStore store(path);
            store.setValue(QStringLiteral("recording/measuredProcessors"), availableProcessorCount());
            store.setValue(QStringLiteral("recording/keptPairsPerSecond/3840x2160"), *c.stored4K);
            store.setValue(QStringLiteral("recording/measuredAt/3840x2160"), QStringLiteral("2026-03-02T09:30:00Z"));
        }
        // Let go of and taken away however the case ends.
        HeldCapacityMeasure measure(path, 10.0, 90.0, HeldCapacityMeasure::Start::inBackground);
        HeldGate& gate = measure.gate();
        ASSERT_TRUE(gate.waitUntilEntered());

        makeView(false);
        view->appear();
        session->completeAll();
        runEventsFor(60);
        session->calls.clear();
        model().setMode(CameraMode::video);
        model().setRecordResolution(CameraResolution::res_4K);
        model().setPreviewResolution(CameraResolution::res_4K);
        model().normalizeCaptureSettings();
        ASSERT_TRUE(model().awaitsRecordingSize());
        EXPECT_EQ(model().recordResolution(), CameraResolution::res_1080) << "filmed at 1080p while measured";

        view->toggleRecordAction();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                session->completeAll();
                return callsOf(*session, "startRecord") == 1;
            },
            kHangMs))
            << "the press was dropped";
        EXPECT_TRUE(gate.holding()) << "the recording waited for the measure";
        EXPECT_EQ(model().recordResolution(), c.recorded);
        EXPECT_EQ(model().previewResolution(), c.recorded);
        const auto start = std::find(session->calls.begin(), session->calls.end(), "startRecord");
        EXPECT_EQ(std::count(session->calls.begin(), start, "setupCamera"), c.setups)
            << "the camera was not set up at the size recorded first";
        EXPECT_FALSE(pressWaits(*view));
        view.reset();

        measure.end();
        EXPECT_EQ(measure.measuresBegun(), 1) << "the measure went on to the next size";
        SettingsStore store(path);
        EXPECT_FALSE(store.contains(QStringLiteral("recording/keptPairsPerSecond/1920x1080")));
        EXPECT_FALSE(store.contains(QStringLiteral("recording/measuredAt/1920x1080"))) << "not due at the next start";
        EXPECT_EQ(store.contains(QStringLiteral("recording/measuredAt/3840x2160")), c.stored4K.has_value());
    }
}

TEST_F(CameraViewTest, RecordToggleNamesTheMovieByLocalTimeInTheTemporaryFolder) {
    view->toggleRecordAction();
    view->toggleRecordAction();  // still not recording: a second start, a second name
    ASSERT_EQ(session->recordUrls.size(), 2u);
    const QRegularExpression pattern(QStringLiteral("^\\d{14}(-\\d+)?\\.MOV$"));
    for (const QString& url : session->recordUrls) {
        const QFileInfo file(url);
        EXPECT_TRUE(pattern.match(file.fileName()).hasMatch()) << url.toStdString();
        EXPECT_EQ(QDir(file.absolutePath()).canonicalPath(),
                  QDir(QString::fromStdString(folder.path().string())).canonicalPath());
    }
    EXPECT_NE(session->recordUrls[0], session->recordUrls[1]);

    model().setIsRecording(true);
    view->toggleRecordAction();
    EXPECT_EQ(session->calls, (Calls{"startRecord", "startRecord", "stopRecord"}));
}

// The movie's file is made before the session is asked; a request the
// session refuses (busy with an earlier start or stop) must not leave it.
TEST_F(CameraViewTest, ARecordRequestTheSessionRefusesLeavesNoEmptyMovie) {
    const std::pair<const char*, bool> cases[] = {{"refused", false}, {"started", true}};
    for (const auto& [name, starts] : cases) {
        SCOPED_TRACE(name);
        session->recordUrls.clear();
        model().setIsRecording(false);
        view->toggleRecordAction();
        ASSERT_EQ(session->recordUrls.size(), 1u);
        const QString url = session->recordUrls.front();
        EXPECT_TRUE(QFileInfo::exists(url));
        model().setIsRecording(starts);
        session->completeAll();
        EXPECT_EQ(QFileInfo::exists(url), starts) << url.toStdString();
    }
}

TEST_F(CameraViewTest, RecordToggleWithAnUnwritableFolderReportsAndStartsNothing) {
    makeView(false);
    // A folder under a plain file can be neither made nor written.
    QFile blocker(QString::fromStdString(folder.file("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString missing = QString::fromStdString(folder.file("blocker/deeper"));
    CameraView::Environment environment;
    environment.settings = &settings;
    environment.temporaryFolder = missing;
    view = std::make_unique<CameraView>(std::make_unique<ForwardingSession>(session), false, environment);
    view->toggleRecordAction();
    EXPECT_TRUE(session->recordUrls.empty());
    EXPECT_FALSE(model().captureError().isEmpty());
}

TEST_F(CameraViewTest, SettingsUpdateSavesThreeTimesBeforeTheRebuildAndClearsUpdatingAfterIt) {
    model().setMode(CameraMode::timelapse);
    model().setVideoHDR(true);
    model().setVideoStabilization(false);
    view->updateCameraSettings();
    EXPECT_EQ(session->calls, (Calls{"save", "save", "save", "stopRunning"}));
    EXPECT_EQ(settings.settings().lastCameraMode, CameraMode::timelapse);
    EXPECT_TRUE(settings.settings().videoHDR);
    EXPECT_FALSE(settings.settings().videoStabilization);
    EXPECT_FALSE(model().isUpdatingSettings());  // set once the session has stopped
    session->completeNext();
    EXPECT_TRUE(model().isUpdatingSettings());
    session->completeAll();
    EXPECT_EQ(session->calls, (Calls{"save", "save", "save", "stopRunning", "setupCamera", "startRunning"}));
    EXPECT_TRUE(model().isUpdatingSettings());  // cleared a moment after the start
    runEventsFor(60);
    EXPECT_FALSE(model().isUpdatingSettings());
}

TEST_F(CameraViewTest, ThrowingSetupStillStartsTheSessionAndEndsUpdating) {
    session->failSetup = true;
    view->updateCameraSettings();
    session->completeAll();
    EXPECT_TRUE(session->isSessionRunning());
    runEventsFor(60);
    EXPECT_FALSE(model().isUpdatingSettings());
}

TEST_F(CameraViewTest, QuickUpdatesNeverInterleaveAndFoldIntoOneFollowUp) {
    view->updateCameraSettings();
    view->updateCameraSettings();
    view->updateCameraSettings();
    // Only the first chain has asked anything of the session so far.
    EXPECT_EQ(session->pendingCount(), 1u);
    while (session->completeNext())
        EXPECT_LE(session->pendingCount(), 1u);  // one step at a time
    Calls rebuildCalls;
    for (const auto& call : session->calls)
        if (call != "save")
            rebuildCalls.push_back(call);
    EXPECT_EQ(rebuildCalls, (Calls{"stopRunning", "setupCamera", "startRunning", "stopRunning", "setupCamera",
                                   "startRunning"}));
    runEventsFor(60);
    EXPECT_FALSE(model().isUpdatingSettings());
}

TEST_F(CameraViewTest, TheFirstRebuildsDelayedClearDoesNotEnableTheScreenDuringTheNext) {
    view->updateCameraSettings();
    session->completeAll();  // first rebuild done: its clear is scheduled
    view->updateCameraSettings();
    session->completeNext();  // the second has stopped the session and set updating
    runEventsFor(60);
    EXPECT_TRUE(model().isUpdatingSettings());
    session->completeAll();
    runEventsFor(60);
    EXPECT_FALSE(model().isUpdatingSettings());
}

TEST_F(CameraViewTest, ADestroyedScreenGetsNoCallbacks) {
    view->appear();
    view->capturePhotoAction();  // held: the camera is being set up
    view.reset();
    session->completeAll();  // completions after the screen is gone do nothing
    runEventsFor(40);
    EXPECT_EQ(session->calls, (Calls{"idleTimerOff", "flushPreview", "startRunning", "setupCamera"}));
}

struct LifeCycleCase {
    const char* name;
    bool iPad;
    Calls afterAppear;
};

TEST_F(CameraViewTest, LifeCycle) {
    for (const LifeCycleCase& c :
         {LifeCycleCase{"phone", false,
                        {"idleTimerOff", "flushPreview", "startRunning", "setupCamera", "startMonitoring",
                         "fetchLatestAsset", "startRunning"}},
          LifeCycleCase{"tablet", true,
                        {"idleTimerOff", "flushPreview", "startRunning", "setupCamera", "startMonitoring",
                         "fetchLatestAsset", "updateVideoRotationAngle", "startRunning"}}}) {
        SCOPED_TRACE(c.name);
        makeView(c.iPad);
        const DeviceOrientation before = model().orientation();
        view->appear();
        EXPECT_TRUE(model().isUpdatingSettings());
        session->completeAll();
        EXPECT_EQ(session->calls, c.afterAppear);
        EXPECT_EQ(model().orientation(), c.iPad ? DeviceOrientation::landscapeLeft : before);
        runEventsFor(60);
        EXPECT_FALSE(model().isUpdatingSettings());

        session->calls.clear();
        view->disappear();
        // The idle timer and the monitoring go at once; the session stops after the recording.
        EXPECT_EQ(session->calls, (Calls{"stopRecord", "idleTimerOn", "stopMonitoring"}));
        session->completeAll();
        EXPECT_EQ(session->calls, (Calls{"stopRecord", "idleTimerOn", "stopMonitoring", "stopRunning"}));
    }
}

TEST_F(CameraViewTest, AScreenCoveredWhileSettingUpStartsNothingAfterwards) {
    view->appear();
    // Covered before the session has answered anything.
    view->disappear();
    session->calls.clear();
    session->completeAll();
    // Only the disappearance's stop: no start, no monitoring left running.
    EXPECT_EQ(session->calls, Calls{"stopRunning"});
    EXPECT_FALSE(session->isSessionRunning());
    EXPECT_FALSE(view->isRebuilding());

    // Shown again while the earlier set-up is still out: one running session.
    makeView(false);
    view->appear();
    view->disappear();
    view->appear();
    session->calls.clear();
    session->completeAll();
    EXPECT_TRUE(session->isSessionRunning());
    EXPECT_EQ(std::count(session->calls.begin(), session->calls.end(), "startMonitoring"), 1);
    EXPECT_EQ(session->calls.back(), "startRunning");
    runEventsFor(60);
    EXPECT_FALSE(model().isUpdatingSettings());

    // A settings update whose set-up returns after the screen went away.
    makeView(false);
    view->appear();
    session->completeAll();
    view->updateCameraSettings();
    session->completeNext();  // stopped, set-up asked for
    view->disappear();
    session->calls.clear();
    session->completeAll();
    EXPECT_EQ(session->calls, Calls{"stopRunning"});
    EXPECT_FALSE(session->isSessionRunning());
}

struct PhaseCase {
    CameraView::ScenePhase phase;
    Calls calls;
    bool updatingAtOnce;
    bool updatingLater;
};

TEST_F(CameraViewTest, ScenePhases) {
    // The initial value triggers nothing.
    view->setScenePhase(CameraView::ScenePhase::background);
    EXPECT_TRUE(session->calls.empty());
    EXPECT_FALSE(model().isUpdatingSettings());
    view->setScenePhase(CameraView::ScenePhase::active);
    session->calls.clear();
    runEventsFor(40);

    for (const PhaseCase& c : {PhaseCase{CameraView::ScenePhase::inactive, {}, false, false},
                               PhaseCase{CameraView::ScenePhase::background, {"stopRecord", "stopMonitoring"}, true, true},
                               PhaseCase{CameraView::ScenePhase::active, {"startMonitoring", "flushPreview"}, true, false}}) {
        SCOPED_TRACE(static_cast<int>(c.phase));
        session->calls.clear();
        view->setScenePhase(c.phase);
        EXPECT_EQ(session->calls, c.calls);
        EXPECT_EQ(model().isUpdatingSettings(), c.updatingAtOnce);
        session->completeAll();
        runEventsFor(60);
        EXPECT_EQ(model().isUpdatingSettings(), c.updatingLater);
    }
}

TEST_F(CameraViewTest, ApplicationStatesDriveTheScenePhase) {
    struct Case {
        Qt::ApplicationState state;
        CameraView::ScenePhase phase;
    } cases[] = {{Qt::ApplicationActive, CameraView::ScenePhase::active},
                 {Qt::ApplicationInactive, CameraView::ScenePhase::inactive},
                 {Qt::ApplicationHidden, CameraView::ScenePhase::background},
                 {Qt::ApplicationSuspended, CameraView::ScenePhase::background}};
    for (const Case& c : cases)
        EXPECT_EQ(CameraView::scenePhaseFor(c.state), c.phase) << c.state;

    // The first state, whatever it is, triggers nothing.
    view->setApplicationState(Qt::ApplicationHidden);
    EXPECT_TRUE(session->calls.empty());
    EXPECT_FALSE(model().isUpdatingSettings());
    view->setApplicationState(Qt::ApplicationActive);
    EXPECT_EQ(session->calls, (Calls{"startMonitoring", "flushPreview"}));
    session->calls.clear();
    // Hidden sends it to the background: a recording ends and the screen waits.
    view->setApplicationState(Qt::ApplicationHidden);
    EXPECT_EQ(session->calls, (Calls{"stopRecord", "stopMonitoring"}));
    EXPECT_TRUE(model().isUpdatingSettings());
    session->completeAll();
    session->calls.clear();
    // Suspended after hidden is the same phase: nothing more.
    view->setApplicationState(Qt::ApplicationSuspended);
    EXPECT_TRUE(session->calls.empty());
    view->setApplicationState(Qt::ApplicationActive);
    runEventsFor(60);
    EXPECT_FALSE(model().isUpdatingSettings());
}

TEST_F(CameraViewTest, TheRecordingsMessageStaysUntilClearedAndStopsWithTheScreen) {
    ASSERT_TRUE(session->recordingEnded);
    int changes = 0;
    QObject::connect(view.get(), &CameraView::recordingMessageChanged, [&] { ++changes; });
    const QString line = QStringLiteral("Video saved; 4 of 120 frames were dropped because the encoder could not keep up");
    session->recordingEnded(line);
    EXPECT_EQ(view->recordingMessage(), line);
    view->clearRecordingMessage();
    EXPECT_TRUE(view->recordingMessage().isEmpty());
    view->clearRecordingMessage();
    EXPECT_EQ(changes, 2);
    view.reset();
    EXPECT_FALSE(session->recordingEnded);
}

struct OrientationCase {
    const char* name;
    bool iPad;
    bool awkward;
    bool recording;
    DeviceOrientation expected;
    bool rotates;
};

TEST_F(CameraViewTest, OrientationHandler) {
    for (const OrientationCase& c : {
             OrientationCase{"phone", false, false, false, DeviceOrientation::landscapeRight, false},
             OrientationCase{"tablet", true, false, false, DeviceOrientation::landscapeRight, true},
             OrientationCase{"phone recording", false, false, true, DeviceOrientation::portraitUpsideDown, false},
             OrientationCase{"tablet recording", true, false, true, DeviceOrientation::portraitUpsideDown, false},
             OrientationCase{"awkward", false, true, false, DeviceOrientation::portrait, false},
             OrientationCase{"awkward tablet recording", true, true, true, DeviceOrientation::portrait, false},
         }) {
        SCOPED_TRACE(c.name);
        makeView(c.iPad);
        model().setOrientation(DeviceOrientation::portraitUpsideDown);
        model().setIs2D(false);
        model().setCameraCompatibilityMode(c.awkward ? CameraCompatibilityMode::awkward
                                                     : CameraCompatibilityMode::perfect);
        model().setIsRecording(c.recording);
        view->orientationChanged(DeviceOrientation::landscapeRight);
        EXPECT_EQ(model().orientation(), c.expected);
        EXPECT_EQ(session->calls, c.rotates ? Calls{"updateVideoRotationAngle"} : Calls{});
    }
}

TEST_F(CameraViewTest, VolumeKeysReachTheScreenOnTheGuiThreadAndWaitWhileBusy) {
    VolumeButtonHandler handler(std::make_shared<FakeVolumeSource>(0.5f), std::make_shared<ManualClock>());
    CameraView::Environment environment;
    environment.settings = &settings;
    environment.temporaryFolder = QString::fromStdString(folder.path().string());
    environment.volumeHandler = &handler;
    environment.clearDelayMs = 0;
    view = std::make_unique<CameraView>(std::make_unique<ForwardingSession>(session), false, environment);
    model().setMode(CameraMode::photo);
    model().setTimer(CameraTimer::off);

    auto pressOffThread = [&] {
        std::thread([&] { handler.upBlock()(); }).join();
        runEventsFor(20);
    };
    EXPECT_FALSE(handler.isStarted());
    view->appear();
    EXPECT_TRUE(handler.isStarted());
    session->completeAll();
    runEventsFor(20);
    session->calls.clear();

    pressOffThread();
    EXPECT_EQ(session->calls, Calls{"capturePhoto"});
    EXPECT_TRUE(session->onGuiThread);
    session->completeAll();

    // Held while the camera is busy or set up, and taken once it is not.
    session->calls.clear();
    model().setIsBusy(true);
    pressOffThread();
    model().setIsUpdatingSettings(true);
    model().setIsBusy(false);
    handler.downBlock()();
    runEventsFor(20);
    EXPECT_TRUE(session->calls.empty());
    model().setIsUpdatingSettings(false);
    runEventsFor(20);
    EXPECT_EQ(session->calls, (Calls{"capturePhoto", "capturePhoto"}));
    session->completeAll();
    session->calls.clear();

    model().setMode(CameraMode::video);
    handler.downBlock()();
    runEventsFor(20);
    EXPECT_EQ(session->calls, Calls{"startRecord"});

    view->disappear();
    EXPECT_FALSE(handler.isStarted());
    session->calls.clear();
    pressOffThread();
    EXPECT_TRUE(session->calls.empty());
    // A press after the screen is gone goes nowhere.
    auto block = handler.upBlock();
    view.reset();
    block();
    runEventsFor(20);
}

}  // namespace
}  // namespace lumo::test
