/*
 * Picks the one line shown to the user for how a recording ended. The result chooses the sentence,
 * and a saved movie names its loss when frames were dropped: 3 of 300, say.
 */
#include "recording/RecordingOutcome.h"

namespace lumo {

QString RecordingOutcome::message() const {
    switch (result) {
    case Result::Saved:
        if (dropped > 0)
            return QStringLiteral("Video saved; %1 of %2 frames were dropped because this computer could not keep up")
                .arg(dropped)
                .arg(delivered);
        return QStringLiteral("Video saved");
    case Result::NothingRecorded: return QStringLiteral("nothing recorded");
    case Result::Failed:
        return QStringLiteral("The video could not be saved: %1")
            .arg(error ? QString::fromStdString(error->description) : QStringLiteral("unknown error"));
    case Result::NotRecording: return QStringLiteral("Not recording");
    }
    // Reached only by a value outside the enum.
    return {};
}

}  // namespace lumo
