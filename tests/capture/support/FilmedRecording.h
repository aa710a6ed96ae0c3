// A recording filmed with the real recorder from the synthetic stereo camera,
// for the tests that follow its frames and its movie from the stop to the
// library, across a kill or a quit.
#pragma once

#include "recording/MovieRecorder.h"
#include "recording/RecordingOutcome.h"
#include "recording/RecordingSpool.h"
#include "state/CameraInfoModel.h"  // the recorder holds one

#include <QString>

#include <functional>

namespace lumo::test {

struct Filming {
    bool flat = false;  // 2D: the left views only
    int frames = 8;
    // Runs once every frame is handed to the recorder, before the stop.
    std::function<void()> beforeStop;
    // Told each step of handing the movie on.
    std::function<void(MovieRecorder::HandOnStep)> watcher;
    RecordingSpool::Faults spoolFaults;
};

// Films into `movie` (1080p, 30 fps, video mode, with a tone for sound), stops,
// and waits for the outcome (the movie made and saved, or not), running the
// events queued for the calling thread meanwhile. Needs a Qt core application
// object.
RecordingOutcome filmRecording(const QString& movie, const Filming& filming);

}  // namespace lumo::test
