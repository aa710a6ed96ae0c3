/*
 * Binds the calls a conversion needs to the application's shared engine, stereo-pair handler and
 * download manager. Most entries simply forward their arguments. Finding the depth model takes
 * more work: an installed copy comes first, then a download, and if both fail the two errors are
 * merged into one message about the missing model.
 */
#include "conversion/ConversionServices.h"
#include "conversion/TranscodingError.h"
#include "download/LumoODRManager.h"
#include "handler/LumoAIStereoPairHandler.h"
#include "model/InstalledDepthModel.h"
#include "stage/MetalHandle.h"

#include <QDir>

namespace lumo {
namespace {

constexpr const char* kDepthModelResource = "DepthAnythingV2SmallF16.mlmodelc";

// Whether the download failed only because none is set up: no address, or
// a manifest without the model.
bool isUnconfigured(const Error& error) {
    // The domain is compared first because a code number has a meaning only within its own domain.
    return error.domain == BundleResourceRequest::kErrorDomain &&
           (error.code == int64_t(BundleResourceRequest::ErrorCode::Address) ||
            error.code == int64_t(BundleResourceRequest::ErrorCode::UnknownTag));
}

Result<QStringList> fetchInstalledOrDownloadedModel() {
    const Result<QString> installed = InstalledDepthModel::find();
    // An installed model ends the search here, so no download is started. The one path is wrapped
    // in a list to match what a download returns.
    if (installed.ok())
        return QStringList{installed.value()};
    const LumoODRBundle bundle{QString::fromLatin1(kDepthModelResource), std::nullopt,
                               QStringList{QString::fromLatin1(kDepthModelResource)}};
    Result<QStringList> fetched = LumoODRManager::shared().fetchResources(bundle);
    // A cancelled download is handed back as it is, so that callers can tell it from a missing
    // model.
    if (fetched.ok() || fetched.error().kind == ErrorKind::Cancelled)
        return fetched;
    // The reason stays empty when nothing is installed and no download is set up. An InvalidInput
    // error from the installed search wins over the download's error; otherwise a real download
    // failure is quoted.
    QString reason;
    if (installed.error().kind == ErrorKind::InvalidInput)
        reason = QString::fromStdString(installed.error().description);
    else if (!isUnconfigured(fetched.error()))
        reason = QStringLiteral("the download failed: ") + QString::fromStdString(fetched.error().description);
    // The kind and code are the same whatever the reason, so callers can recognise a missing model
    // without reading the text.
    return TranscodingError::make(ErrorKind::Unsupported, TranscodingError::kModelMissing,
                                  InstalledDepthModel::missingText(reason, QDir::homePath()).toStdString())
        .error();
}

}  // namespace

// Each call builds a new set of functions, so replacing one in a copy leaves other copies alone.
// The lambdas look up the shared objects when they are called, not while the set is built.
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
        // The warp is given the engine's own command queue instead of making one here.
        return LumoAIStereoPairHandler::shared().setUpDepthWarp(
            LumoSpatialEngine::shared().metalHandle().commandQueue());
    };
    services.fetchDepthModel = &fetchInstalledOrDownloadedModel;
    services.cancelDepthModelFetch = [] { LumoODRManager::shared().cancelDownloads(); };
    services.loadDepthModelIfNeeded = [](const std::string& modelPath) {
        return LumoAIStereoPairHandler::shared().loadRelatedModelsIfNeeded(modelPath);
    };
    services.convertDepthImage = [](const std::string& path, const std::string& outputPath) {
        return LumoAIStereoPairHandler::shared().convertImage(path, outputPath);
    };
    return services;
}

}  // namespace lumo
