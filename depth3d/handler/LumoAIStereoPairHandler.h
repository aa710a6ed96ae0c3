#pragma once

#include "dispatch/CommandQueue.h"
#include "media/Error.h"
#include "media/PixelBuffer.h"
#include "warp/DepthWarp.h"

#include <QObject>

#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace lumo {

// The 2D-to-3D controller: owns the one depth warp, loads its model once and
// converts photos into stereo HEIC files. Every operation blocks its caller (a
// worker thread); conversions run one at a time.
//
// isModelLoaded and isModelLoading are written on the GUI thread (loaded
// turns true before loading turns false). A failed load leaves the model not
// loaded and the next call loads again; callers waiting on a running load
// all get its outcome.
//
// Errors of the handler have the domain kErrorDomain: -1 "DepthWarp 未初始化"
// (no warp when converting), -2 "模型未加载", -3 "无法获取图片Data数据",
// -4 "DepthWarp 未初始化" (no warp when loading).
class LumoAIStereoPairHandler : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isModelLoaded READ isModelLoaded NOTIFY isModelLoadedChanged)
    Q_PROPERTY(bool isModelLoading READ isModelLoading NOTIFY isModelLoadingChanged)

public:
    static constexpr const char* kErrorDomain = "LumoAIStereoPairHandler";

    explicit LumoAIStereoPairHandler(QObject* parent = nullptr);
    ~LumoAIStereoPairHandler() override;

    // The one handler of the application, made on first use.
    static LumoAIStereoPairHandler& shared();

    std::shared_ptr<DepthWarp> depthWrap() const;
    bool isModelLoaded() const { return m_modelLoaded; }
    bool isModelLoading() const { return m_modelLoading; }

    // Makes the warp on `commandQueue` unless there is one (then the queue is
    // ignored).
    Status setUpDepthWarp(CommandQueueRef commandQueue);
    // Loads the warp's model from `modelPath` (none: the shipped model).
    Status loadRelatedModels(std::optional<std::string> modelPath);
    // Returns at once when loaded; joins a running load; otherwise loads.
    Status loadRelatedModelsIfNeeded(std::optional<std::string> modelPath);

    // Each writes a stereo HEIC at `outputPath` (none: a new temporary file)
    // and returns where.
    Result<std::string> convertImage(const std::string& path, std::optional<std::string> outputPath = {});
    Result<std::string> convertImageData(std::span<const uint8_t> data, std::optional<std::string> outputPath = {});
    Result<std::string> convertPixelBuffer(const PixelBufferRef& pixelBuffer,
                                           std::optional<std::string> outputPath = {});

signals:
    void isModelLoadedChanged();
    void isModelLoadingChanged();

private:
    Status load(std::optional<std::string> modelPath, bool showLoading);
    Status runWarpLoad(const std::shared_ptr<DepthWarp>& warp, const std::optional<std::string>& modelPath);
    Result<std::shared_ptr<DepthWarp>> readyWarp() const;
    void postFlags(std::optional<bool> loaded, std::optional<bool> loading);

    mutable std::mutex m_mutex;
    std::shared_ptr<DepthWarp> m_depthWarp;
    bool m_loaded = false;  // the truth the flags follow
    std::shared_ptr<std::shared_future<Status>> m_runningLoad;
    std::mutex m_jobMutex;  // one conversion at a time
    // Written on the GUI thread.
    bool m_modelLoaded = false;
    bool m_modelLoading = false;
};

}  // namespace lumo
