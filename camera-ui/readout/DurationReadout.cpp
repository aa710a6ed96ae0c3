/*
 * Turns one snapshot of the camera state into the readout's texts and flags, keeping nothing
 * between calls; time-lapse swaps in its own counter and adds hundredths.
 */
#include "readout/DurationReadout.h"

#include "controls/DurationText.h"
#include "vocabulary/Localized.h"

namespace lumo {

DurationReadout DurationReadout::make(const Input& input) {
    DurationReadout readout;
    const bool timeLapse = input.mode == CameraMode::timelapse;
    const int value = timeLapse ? input.timeLapseDuration : input.duration;
    readout.timeText = DurationText::millisecondsDurationText(value);
    readout.showsHundredths = timeLapse;
    if (timeLapse) {
        // 12345 ms leaves 345, so the text is ".34", cut rather than rounded. Zero and negative
        // counters give ".00"; a negative remainder would put a minus sign in the text.
        const int hundredths = (value > 0 ? value % 1000 : 0) / 10;
        readout.hundredthsText = QString::asprintf(".%02d", hundredths);
    }
    readout.rowOpacity = input.mode == CameraMode::photo ? 0 : 1;
    readout.isPillRecording = input.isRecording;
    readout.indicatorOpacity = input.isRecording && !input.is2D ? 1 : 0;
    readout.showsCompatibilityBadge = !input.is2D && input.compatibilityMode != CameraCompatibilityMode::perfect;
    if (input.isRecording && input.droppedPairCount > 0)
        readout.droppedPairText = localized("%n dropped", input.droppedPairCount);
    return readout;
}

}  // namespace lumo
