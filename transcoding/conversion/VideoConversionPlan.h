#pragma once
#include "facade/VideoSetting.h"
#include "media/Error.h"
#include "video/VideoInfoModel.h"
#include <QString>
#include <memory>

namespace lumo {

// What one movie conversion hands the engine, worked out from the source's
// and the wanted output's information models before anything is written:
// the file name, the engine's record (its path still empty) and whether the
// output model's codec must become H.265 (frames wider or taller than 4096).
struct VideoConversionPlan {
    QString fileName;
    std::shared_ptr<VideoSetting> setting;
    bool forcesH265 = false;

    // Fails (in the transcoding domain) for a combination the engine cannot
    // honour, a 2D movie on either side, or a size, frame rate or bit rate
    // that is not a positive 32-bit value. Reads the models only.
    static Result<VideoConversionPlan> make(const VideoInfoModel& input, const VideoInfoModel& output,
                                            const QString& title, const QString& maker);

    // "<title>_<LAYOUT>.<MOV|MP4>"
    static QString outputFileName(const QString& title, Video3DFormat format, VideoFileType fileType);
    static int32_t frameRate(VideoFPSType type);
    static float bitrateFactor(VideoBitrateType type);
};

}  // namespace lumo
