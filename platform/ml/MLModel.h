#pragma once

#include "media/Error.h"
#include "ml/MLFeatureProvider.h"
#include "ml/MLModelConfiguration.h"
#include "ml/MLModelDescription.h"
#include "ml/MLPredictionOptions.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumo {

// A loaded model: an ONNX graph run by OpenCV's DNN module on the CPU, with
// the description that says how its image inputs and float-image outputs
// map onto tensors. Predictions may come from several threads; they run one
// at a time.
//
// Errors carry the domain kErrorDomain: InvalidInput for a file that is not a
// readable model or breaks the description, Io for a file that cannot be
// read, Codec for a failed prediction or an output of the wrong shape.
class MLModel {
public:
    static constexpr const char* kErrorDomain = "MLModel";
    // The file inside a model directory.
    static constexpr const char* kModelFileName = "model.onnx";

    // Loads `path`: an ONNX file, or a model directory holding kModelFileName.
    // Every input and output of `description` must be in the graph.
    static Result<std::shared_ptr<MLModel>> load(const std::string& path, const MLModelDescription& description,
                                                 const MLModelConfiguration& configuration);
    ~MLModel();
    MLModel(const MLModel&) = delete;
    MLModel& operator=(const MLModel&) = delete;

    const MLModelDescription& modelDescription() const { return m_description; }
    const MLModelConfiguration& configuration() const { return m_configuration; }

    // One prediction. Every image input must be given as an image buffer of
    // its size; the result holds every float-image output.
    Result<std::shared_ptr<MLFeatureProvider>> prediction(const MLFeatureProvider& input,
                                                          const MLPredictionOptions& options);
    // One result per input, in input order; the first failure fails the batch.
    Result<std::vector<std::shared_ptr<MLFeatureProvider>>> predictions(
        const std::vector<const MLFeatureProvider*>& inputs, const MLPredictionOptions& options);

    // The input tensor [1, 3, height, width] of a BGRA buffer as `input`
    // describes it; InvalidInput for another format or size.
    static Result<cv::Mat> imageTensor(const MLImageInputDescription& input, const PixelBuffer& buffer);
    // The height x width float image (CV_32FC1, a copy) of an output tensor
    // [1, H, W] or [1, 1, H, W], mapped onto 0 to 1 when `output` says so;
    // Codec for any other shape or type.
    static Result<cv::Mat> floatImage(const MLFloatImageOutputDescription& output, const cv::Mat& tensor);

private:
    struct Graph;  // the OpenCV network
    MLModel(std::unique_ptr<Graph> graph, MLModelDescription description, MLModelConfiguration configuration);
    Result<std::shared_ptr<MLFeatureProvider>> predictLocked(const MLFeatureProvider& input);

    std::mutex m_mutex;
    std::unique_ptr<Graph> m_graph;
    MLModelDescription m_description;
    MLModelConfiguration m_configuration;
};

}  // namespace lumo
