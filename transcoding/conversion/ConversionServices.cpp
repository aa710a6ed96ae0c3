#include "conversion/ConversionServices.h"
#include "download/LumoODRManager.h"
#include "handler/LumoAIStereoPairHandler.h"
#include "stage/MetalHandle.h"

namespace lumo {
namespace {

constexpr const char* kDepthModelResource = "DepthAnythingV2SmallF16.mlmodelc";

}  // namespace

ConversionServices ConversionServices::shared() {
    ConversionServices services;
    services.convertVideo = [](AssetRef asset, std::shared_ptr<VideoSetting> setting,
                               LumoSpatialEngine::ConversionHandler handler) {
        LumoSpatialEngine::shared().convertVideoWithAsset(std::move(asset), std::move(setting), std::move(handler));
    };
    services.cancelConvert = [] { LumoSpatialEngine::shared().cancelConvert(); };
    services.convertImage = [](std::shared_ptr<ImageSetting> setting, LumoSpatialEngine::ErrorCompletion completion) {
        LumoSpatialEngine::shared().convertImageWithSetting(std::move(setting), std::move(completion));
    };
    services.setUpDepthWarp = [] {
        return LumoAIStereoPairHandler::shared().setUpDepthWarp(
            LumoSpatialEngine::shared().metalHandle().commandQueue());
    };
    services.fetchDepthModel = [] {
        const LumoODRBundle bundle{QString::fromLatin1(kDepthModelResource), std::nullopt,
                                   QStringList{QString::fromLatin1(kDepthModelResource)}};
        return LumoODRManager::shared().fetchResources(bundle);
    };
    services.loadDepthModelIfNeeded = [](const std::string& modelPath) {
        return LumoAIStereoPairHandler::shared().loadRelatedModelsIfNeeded(modelPath);
    };
    services.convertDepthImage = [](const std::string& path, const std::string& outputPath) {
        return LumoAIStereoPairHandler::shared().convertImage(path, outputPath);
    };
    return services;
}

}  // namespace lumo
