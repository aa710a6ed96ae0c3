/*
 * Drives a MovieRecorder through one whole recording and returns the outcome its stop callback
 * delivers. The model is set up first, then the recorder is created on it, started through its
 * flat or its stereo calls, and fed frame by frame. The calling thread's events are run after each
 * frame and again during the wait, so work posted to that thread is not left standing.
 */
#include "capture/support/FilmedRecording.h"

#include "orientation/VideoTransform.h"
#include "settings/SettingsModel.h"
#include "state/CameraInfoModel.h"
#include "support/MovieProbe.h"
#include "support/SyntheticStereoCamera.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <future>

namespace lumo::test {
namespace {

void pump() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

MovieAudioInputSettings sound() {
    MovieAudioInputSettings settings;
    settings.formatID = MovieAudioInputSettings::kFormatMPEG4AAC;
    settings.numberOfChannels = 2;
    settings.sampleRate = 44100;
    return settings;
}

}  // namespace

RecordingOutcome filmRecording(const QString& movie, const Filming& filming) {
    CameraInfoModel model(SettingsModel::defaultSettings());
    model.setIs2D(filming.flat);
    model.setCameraCompatibilityMode(CameraCompatibilityMode::perfect);
    model.setMode(CameraMode::video);
    model.setRecordResolution(CameraResolution::res_1080);
    model.setPreviewResolution(CameraResolution::res_1080);
    model.setFps(CameraFPS::fps_30);
    model.setOrientation(DeviceOrientation::portrait);
    // The recorder is given a pointer to `model`, which is declared first so that it outlives this
    // handle.
    auto recorder = MovieRecorder::create(&model);
    recorder->setHandOnWatcher(filming.watcher);
    recorder->setSpoolFaults(filming.spoolFaults);
    QDir().mkpath(QFileInfo(movie).path());
    if (filming.flat)
        EXPECT_TRUE(recorder
                        ->setupAssetWriter(movie, MovieRecorder::recommendedVideoSettings(model), sound(),
                                           videoTransform(model.orientation()))
                        .ok());
    else
        recorder->startRecording(movie);
    EXPECT_TRUE(recorder->isRecording());
    SyntheticStereoCamera camera(1920, 1080, 30);
    for (int i = 0; i < filming.frames; ++i) {
        auto [left, right] = camera.nextPair();
        if (filming.flat) {
            recorder->appendVideoSampleBuffer(left);
        } else {
            recorder->appendStereoFrame(left, right, std::nullopt);
        }
        pump();
        // The whole tone goes in after the first frame, timed from the camera's clock start: 8
        // frames at 30 a second take about 0.27 s of sound.
        if (i == 0) {
            for (const auto& buffer : makeSineAudio(filming.frames / 30.0, 44100, 2, 440,
                                                    MediaTime::fromSeconds(camera.clockStartSeconds, 44100)))
                filming.flat ? recorder->appendAudioSampleBuffer(buffer) : recorder->appendStereoAudio(buffer);
        }
    }
    if (filming.beforeStop)
        filming.beforeStop();

    std::promise<RecordingOutcome> stopped;
    const auto done = [&stopped](const RecordingOutcome& outcome) { stopped.set_value(outcome); };
    filming.flat ? recorder->finishRecording(done) : recorder->stopRecording(done);
    auto future = stopped.get_future();
    // The 10 ms timeout keeps this thread running its events; a plain get() would block them, and
    // an outcome that waits on one would never come.
    while (future.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        pump();
    pump();
    return future.get();
}

}  // namespace lumo::test
