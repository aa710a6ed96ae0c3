#pragma once

#include "compatibility/CameraCompatibilityMode.h"
#include "state/CameraMode.h"

#include <QString>

namespace lumo {

// What the duration readout shows for a camera state: the time text, the
// hundredths in time-lapse, the pill's colour, the recording indicator, the
// compatibility badge and the dropped-pair count.
struct DurationReadout {
    struct Input {
        CameraMode mode = CameraMode::video;
        int duration = 0;           // milliseconds since the recording started
        int timeLapseDuration = 0;  // the time-lapse counter, milliseconds
        bool isRecording = false;
        bool is2D = false;
        CameraCompatibilityMode compatibilityMode = CameraCompatibilityMode::perfect;
        int droppedPairCount = 0;
    };

    QString timeText;              // "MM:SS" or "H:MM:SS"
    QString hundredthsText;        // ".%02d" in time-lapse, empty otherwise
    bool showsHundredths = false;
    double rowOpacity = 1;         // 0 in photo mode; the row keeps its place
    bool isPillRecording = false;  // red pill, grey otherwise
    double indicatorOpacity = 0;   // the stereo recording indicator
    bool showsCompatibilityBadge = false;
    QString droppedPairText;       // the dropped pairs while recording, empty when none

    static DurationReadout make(const Input& input);
};

}  // namespace lumo
