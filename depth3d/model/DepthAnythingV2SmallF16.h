#pragma once

#include "media/Error.h"
#include "ml/MLModel.h"
#include "model/DepthAnythingV2SmallF16Input.h"
#include "model/DepthAnythingV2SmallF16Output.h"

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace lumo {

// The depth-estimation model (Depth Anything V2, small) as an ONNX file run
// by OpenCV on the CPU. Its contract:
//   "image" in:  float32 [1, 3, 392, 518], RGB / 255, then normalised with
//                the ImageNet mean (0.485, 0.456, 0.406) and deviation
//                (0.229, 0.224, 0.225), built from a 518 x 392 BGRA buffer;
//   "depth" out: float32 [1, 392, 518] or [1, 1, 392, 518], relative inverse
//                depth (nearer is larger), mapped onto 0 to 1 per image (a
//                constant map gives 0).
// A model path is an ONNX file or a model directory
// ("DepthAnythingV2SmallF16.mlmodelc") holding MLModel::kModelFileName.
class DepthAnythingV2SmallF16 {
public:
    using LoadCompletion = std::function<void(Result<DepthAnythingV2SmallF16>)>;

    static constexpr const char* kModelResourceName = "DepthAnythingV2SmallF16";
    static constexpr const char* kModelResourceExtension = "mlmodelc";

    // The model directory in the module's resource bundle; Io when the bundle
    // or the model in it is missing.
    static Result<std::string> shippedModelURL();
    // What the loader needs to know about the model file (the contract above).
    static MLModelDescription modelDescription();

    explicit DepthAnythingV2SmallF16(std::shared_ptr<MLModel> model);

    // The shipped model, or the model at `path`, loaded with `configuration`.
    static Result<DepthAnythingV2SmallF16> create(const MLModelConfiguration& configuration = {});
    static Result<DepthAnythingV2SmallF16> create(const std::string& path,
                                                  const MLModelConfiguration& configuration = {});
    // The same loads off the caller's thread: the completion runs on the
    // model's load queue; the future forms resolve there.
    static void load(const MLModelConfiguration& configuration, LoadCompletion completion);
    static void load(const std::string& path, const MLModelConfiguration& configuration, LoadCompletion completion);
    static std::future<Result<DepthAnythingV2SmallF16>> loadAsync(const MLModelConfiguration& configuration);
    static std::future<Result<DepthAnythingV2SmallF16>> loadAsync(const std::string& path,
                                                                  const MLModelConfiguration& configuration);

    const std::shared_ptr<MLModel>& model() const { return m_model; }

    // One prediction. Fails when the model gives no "depth" image.
    Result<DepthAnythingV2SmallF16Output> predict(const DepthAnythingV2SmallF16Input& input) const;
    Result<DepthAnythingV2SmallF16Output> predict(const DepthAnythingV2SmallF16Input& input,
                                                  const MLPredictionOptions& options) const;
    // The same on the model's prediction queue; the input is copied.
    std::future<Result<DepthAnythingV2SmallF16Output>> predictAsync(DepthAnythingV2SmallF16Input input,
                                                                    const MLPredictionOptions& options) const;
    // A prediction from a 518 x 392 BGRA buffer.
    Result<DepthAnythingV2SmallF16Output> predict(PixelBufferRef image) const;
    // One output per input, in input order.
    Result<std::vector<DepthAnythingV2SmallF16Output>> predictions(
        const std::vector<DepthAnythingV2SmallF16Input>& inputs, const MLPredictionOptions& options) const;

private:
    std::shared_ptr<MLModel> m_model;
};

}  // namespace lumo
