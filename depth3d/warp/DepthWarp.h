#pragma once

#include "dispatch/CommandQueue.h"
#include "dispatch/SerialQueue.h"
#include "media/Error.h"
#include "media/PixelBuffer.h"
#include "model/DepthAnythingV2SmallF16.h"

#include <opencv2/core/mat.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace lumo {

// Turns one photo into a stereo photo: the depth model runs on a 518 x 392
// copy, the depth is scaled back to the photo, smoothed away from its edges,
// and the photo is warped into a left view (+kIntensity) and a right view
// (-kIntensity), written as a stereo HEIC (left first).
//
// The model loads once, on the warp's own load queue, and reports through
// the callback. Processing needs a loaded model and runs one photo at a time
// (the model input buffer is reused); the kernel passes run on the command
// queue handed in, shared with the engine.
//
// Errors of the warp itself have the domain kErrorDomain with ErrorCode.
class DepthWarp {
public:
    static constexpr const char* kErrorDomain = "LumoAIStereoPair.DepthWarpError";
    enum class ErrorCode {
        MissingResource = 0,        // "DepthWarp handle error": a kernel gave no view
        DepthWarpError = 1,         // "depthWarpError Filter ": depth preparation failed
        MissingFilter = 2,          // "Filter not found in the bundle"
        PixelBufferFatalError = 3,  // "Failed to create pixel buffer"
        ModelNotReady = 4,          // processing before the model has loaded
        UndecodablePhoto = 5,       // the photo data is not an image we can use
        NoOutput = 6,               // the written file is not there
    };

    enum class StateKind { Unset = 0, InitializationError, Uninitialized, Ready, Released };
    struct State {
        StateKind kind = StateKind::Uninitialized;
        std::optional<Error> error;  // with InitializationError
    };
    using Callback = std::function<void(const State& state)>;

    static constexpr double kIntensity = 0.0275;
    static constexpr int kModelInputWidth = DepthAnythingV2SmallF16Input::kWidth;
    static constexpr int kModelInputHeight = DepthAnythingV2SmallF16Input::kHeight;

    // A warp whose passes run on `commandQueue`.
    static Result<std::shared_ptr<DepthWarp>> create(CommandQueueRef commandQueue);
    ~DepthWarp();
    DepthWarp(const DepthWarp&) = delete;
    DepthWarp& operator=(const DepthWarp&) = delete;

    const CommandQueueRef& commandQueue() const { return m_commandQueue; }
    State state() const;
    void setCallback(Callback callback);

    // Starts loading the model at `path` (none: the shipped model) unless a
    // load has started already; returns at once. The callback gets Ready, or
    // InitializationError with the load's error.
    void loadModel(std::optional<std::string> path);
    // Forgets the load started, so the next loadModel starts a new one; a
    // load still running then reports to nobody.
    void cancelModelLoading();

    // Writes the stereo HEIC of a photo at `outputPath` (none: a new file in
    // the temporary directory) and returns its path. Fails with ModelNotReady
    // before the model is loaded and with UndecodablePhoto for data that is
    // not a usable image; the model's, the writer's and our errors pass on.
    Result<std::string> process(std::span<const uint8_t> imageData, std::optional<std::string> outputPath = {});
    Result<std::string> process(const PixelBufferRef& pixelBuffer, std::optional<std::string> outputPath = {});
    // With a ready depth map (CV_32FC1 of the photo's size), skipping the model.
    Result<std::string> process(const PixelBufferRef& pixelBuffer, const cv::Mat& depth,
                                std::optional<std::string> outputPath = {});

    // The left and right views of `photo` for a depth map of its size.
    Result<std::pair<PixelBufferRef, PixelBufferRef>> renderViews(const PixelBufferRef& photo, const cv::Mat& depth);

private:
    explicit DepthWarp(CommandQueueRef commandQueue, PixelBufferRef inputPixelBuffer);
    Result<cv::Mat> predictDepth(const PixelBufferRef& photo);
    Result<std::string> renderStereoPair(const PixelBufferRef& photo, const cv::Mat& depth,
                                         std::optional<std::string> outputPath);
    std::optional<DepthAnythingV2SmallF16> readyModel() const;

    CommandQueueRef m_commandQueue;
    PixelBufferRef m_inputPixelBuffer;  // the model input, reused by every run
    mutable std::mutex m_mutex;         // state, model, callback, load
    State m_state;
    std::optional<DepthAnythingV2SmallF16> m_model;
    std::optional<std::string> m_modelPath;
    Callback m_callback;
    bool m_loadStarted = false;
    uint64_t m_loadGeneration = 0;
    std::mutex m_processMutex;  // one photo at a time
    SerialQueue m_loadQueue{"DepthWarp.modelLoad"};
};

}  // namespace lumo
