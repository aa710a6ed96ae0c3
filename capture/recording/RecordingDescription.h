#pragma once

#include "facade/VideoSetting.h"
#include "movie/Asset.h"
#include "movie/CameraMovieWriter.h"
#include "movie/MovieWriter.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace lumo {

// What a recording's movie is made of besides its frames and sound: enough
// to make it again from a spool left on disk by a process that ended before
// the movie was made. Kept at the head of the spool's file.
struct RecordingDescription {
    enum class Kind { Stereo = 1, Flat = 2 };

    Kind kind = Kind::Stereo;
    // The capture's file name ("20240102030405.MOV").
    QString captureName;
    bool isTimeLapse = false;
    int maxFramesInFlight = 0;  // 0: by the recording size
    // Stereo: the engine's job (its path is set where the movie is made)
    // and whether the pair is diagonal (turned by the lens angle).
    std::shared_ptr<VideoSetting> setting;
    bool isAwkward = false;
    // 2D: the writer's settings.
    CameraMovieVideoSettings video;
    std::optional<MovieAudioInputSettings> audio;
    AffineTransform transform;

    QByteArray toBytes() const;
    // Nothing for bytes that do not describe a recording.
    static std::optional<RecordingDescription> fromBytes(const QByteArray& bytes);
};

}  // namespace lumo
