#pragma once

#include "media/Error.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace lumo {

// How one recording ended, for the camera screen to tell the user: whether
// the movie went into the library and what happened to its frames (pairs in
// stereo). delivered = encoded + dropped.
struct RecordingOutcome {
    enum class Result { Saved = 0, NothingRecorded, Failed, NotRecording };
    Result result = Result::NotRecording;
    std::optional<Error> error;    // Failed: the encoder's, the writer's or the library's
    std::optional<QString> assetIdentifier;  // Saved
    int64_t delivered = 0;  // frames the recording chose to write, those the camera missed included
    int64_t encoded = 0;    // frames in the movie
    int64_t dropped = 0;    // frames the camera or the encoder could not keep up with
    // One line for the user.
    QString message() const;
};

}  // namespace lumo
