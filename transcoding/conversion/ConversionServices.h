#pragma once
#include "facade/LumoSpatialEngine.h"
#include "media/Error.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

namespace lumo {

// The engine and depth-stack calls a conversion makes, in one place so that
// a test can watch them or stand in for one. `shared()` forwards to the
// application's engine, stereo-pair handler and download manager.
struct ConversionServices {
    std::function<void(AssetRef, std::shared_ptr<VideoSetting>, LumoSpatialEngine::ConversionHandler)> convertVideo;
    std::function<void()> cancelConvert;
    std::function<void(std::shared_ptr<ImageSetting>, LumoSpatialEngine::ErrorCompletion)> convertImage;
    // The 2D road, each blocking its worker thread.
    std::function<Status()> setUpDepthWarp;
    // The installed model, else the download; a failure names the missing
    // model and where to install it (TranscodingError::kModelMissing), a
    // cancelled download excepted.
    std::function<Result<QStringList>()> fetchDepthModel;
    // From any thread: stops a running model download.
    std::function<void()> cancelDepthModelFetch;
    std::function<Status(const std::string& modelPath)> loadDepthModelIfNeeded;
    std::function<Result<std::string>(const std::string& path, const std::string& outputPath)> convertDepthImage;

    static ConversionServices shared();
};

}  // namespace lumo
