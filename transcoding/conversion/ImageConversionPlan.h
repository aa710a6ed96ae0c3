#pragma once
#include "facade/ImageSetting.h"
#include "image/ImageInfoModel.h"
#include "media/Error.h"
#include <QString>
#include <memory>

namespace lumo {

// What one photo conversion does, worked out from the source's and the
// wanted output's information models before anything is written: the file
// name, and either the engine's record (its paths still empty) or the depth
// road for a 2D source, which always writes a stereo HEIC named
// "<title>_SpatialPhoto.heic". `writesHeic` says the output model's
// compression must become HEIC (a stereo HEIC output).
struct ImageConversionPlan {
    QString fileName;
    std::shared_ptr<ImageSetting> setting;  // null on the depth road
    bool depthRoad = false;
    bool writesHeic = false;

    // Fails (in the transcoding domain) for a combination the engine cannot
    // honour: a stereo source to 2D, a packed source to another packed layout.
    static Result<ImageConversionPlan> make(const ImageInfoModel& input, const ImageInfoModel& output, bool inverse,
                                            const QString& title, const QString& maker);

    // "<title>_<layout>.<extension>"; an unknown compression writes HEIC.
    static QString outputFileName(const QString& title, Image3DFormat format, ImageCompressFormat compression);
};

}  // namespace lumo
